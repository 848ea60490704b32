// Every statement the system runs, as it writes it, over small tables: the rows
// that come back (or that land in the changed table) and their order.
#include "data/error.h"
#include "data/sql_engine.h"
#include "data/text_util.h"
#include "sql_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

using namespace demovia;
using namespace demovia::test;

namespace {

// A check: the rows of a table file after the statements ("{project folder}x.dbf"),
// or the rows returned by statement k ("#k"); in their order unless the
// statement defines none.
struct Check {
    // Either "#k", meaning the rows returned by statement k with k counted from 0 in
    // Case::statements, or a placeholder path that the test fills and reads back with readTable;
    // the test tells them apart by the first character being '#'.
    std::string what;
    // Expected rows as text, compared with texts() of what came back; a field that no row value
    // sets shows as "", as the empty FAIXA of TCensos0 and the empty ANO of pop_proj show.
    Texts rows;
    // When true, both the rows got and the rows wanted are sorted before the comparison, so only
    // the rows and how often each appears count, not their order.
    bool anyOrder = false;
};

// One test parameter; its name becomes the gtest test name through the lambda of
// INSTANTIATE_TEST_SUITE_P, so every name must be distinct and made of letters, digits or
// underscores.
struct Case {
    std::string name;
    // Writes the input tables into the fresh workspace before the engine runs a single statement.
    std::function<void(const Workspace&)> setup;
    // Run in this order, each with its placeholders filled; a later statement sees the tables as
    // the earlier ones left them.
    std::vector<std::string> statements;
    std::vector<Check> checks;
    // When true, an SqlBatch is built over the engine before the first statement and committed
    // after the last, before any check reads a file.
    bool batch = false;
};

// gtest finds this overload by argument-dependent lookup and uses it to print the parameter in
// failure output, so a failing case shows its name rather than raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Builds a table with the field layout of the template named templ, fills it with the given rows
// and writes it to file; rows is taken by value and moved on.
void put(const fs::path& file, const std::string& templ, std::vector<Row> rows)
{
    writeTable(file, fromTemplate(templ, std::move(rows)));
}

// ---- reference tables ----------------------------------------------------

void references(const Workspace& w)
{
    // The file order RJ, SP, MG is the order every unordered read of uf.dbf is expected to return.
    put(w.reference("uf.dbf"), "uf.dbf", {{33, "RJ", "Rio de Janeiro"}, {35, "SP", "São Paulo"}, {31, "MG", "Minas Gerais"}});
    // The codes 10 and 50 each occur in more than one state, so a statement that matches only
    // id_mun would touch rows of other states; the cases below depend on this.
    put(w.reference("mun.dbf"), "mun.dbf",
        {{35, 10, "Campinas"}, {33, 50, "Niterói"}, {35, 50, "Santos"}, {31, 50, "Betim"}, {35, 20, "Sorocaba"},
         {33, 10, "Campos"}});
    // The age groups that the range join of censusGrouping reads through IDADE0 and IDADE1.
    writeTable(w.reference("faixas.dbf"), ageGroups());
}

// The references as the statements write them; the checks expect w.fill to turn these into the
// same files that references() wrote with w.reference.
const std::string kUf = "{application folder}DBPadrao/uf.dbf";
const std::string kMun = "{application folder}DBPadrao/mun.dbf";

// Registry cases, each starting from the three reference tables; some check the changed files,
// others the returned rows.
std::vector<Case> registryCases()
{
    // The uf rows as text in file order, reused as expected rows so an untouched state must keep
    // its place.
    const Texts ufs = {{"33", "RJ", "Rio de Janeiro"}, {"35", "SP", "São Paulo"}, {"31", "MG", "Minas Gerais"}};
    // Municipalities go before their state; "0050" must match the number 50 and remove only the
    // Santos row of state 35; an insert appends at the end of the file, while an update keeps the
    // row where it was; a query matching nothing gives an empty result, not an error; the joins
    // are checked in any order.
    return {
        {"RegistryDeleteStateThenItsMunicipalities",
         references,
         {"delete from \"" + kMun + "\" where id_uf = 35;", "delete from \"" + kUf + "\" where id_uf = 35;"},
         {{kUf, {{"33", "RJ", "Rio de Janeiro"}, {"31", "MG", "Minas Gerais"}}},
          {kMun, {{"33", "50", "Niterói"}, {"31", "50", "Betim"}, {"33", "10", "Campos"}}}}},
        {"RegistryDeleteOneMunicipalityKeepsSameCodeOfOtherStates",
         references,
         {"delete from \"" + kMun + "\" where id_uf = 35 and id_mun = 0050;"},
         {{kMun,
           {{"35", "10", "Campinas"}, {"33", "50", "Niterói"}, {"31", "50", "Betim"}, {"35", "20", "Sorocaba"},
            {"33", "10", "Campos"}}}}},
        {"RegistryChangeStateCodeMovesItsMunicipalities",
         references,
         {"update \"" + kUf + "\" set id_uf = 36, sigla = \"SP\", ds_uf = \"São Paulo\" where id_uf = 35;",
          "update \"" + kMun + "\"set id_uf = 36 where id_uf = 35;"},
         {{kUf, {{"33", "RJ", "Rio de Janeiro"}, {"36", "SP", "São Paulo"}, {"31", "MG", "Minas Gerais"}}},
          {kMun,
           {{"36", "10", "Campinas"}, {"33", "50", "Niterói"}, {"36", "50", "Santos"}, {"31", "50", "Betim"},
            {"36", "20", "Sorocaba"}, {"33", "10", "Campos"}}}}},
        {"RegistryConflictQueries",
         references,
         {// a new state equal in all three fields to an existing one
          "select * from \"" + kUf + "\" where id_uf =35 and  sigla =\"SP\" and  ds_uf =\"São Paulo\";",
          // a new state repeating only the code
          "select * from \"" + kUf + "\" where id_uf =35 and  sigla =\"PR\" and  ds_uf =\"Paraná\";",
          // RJ renamed to a name another state has: unchanged fields with <>
          "select * from \"" + kUf + "\" where id_uf <>33 and  sigla <>\"RJ\" and  ds_uf =\"São Paulo\";",
          // a municipality renamed to a name of another code, in any state
          "select * from \"" + kMun + "\" where id_mun <>0010 and  ds_mun =\"Santos\";"},
         {{"#0", {{"35", "SP", "São Paulo"}}},
          {"#1", {}},
          {"#2", {{"35", "SP", "São Paulo"}}},
          {"#3", {{"35", "50", "Santos"}}}}},
        {"RegistryIncludeAndAlterAppendOrKeepPlace",
         references,
         {"insert into \"" + kUf + "\" values (41, \"PR\", \"Paraná\");",
          "insert into \"" + kMun + "\" values (35, 0070, \"Jundiaí\");",
          "update \"" + kMun + "\" set id_mun = 60, ds_mun = \"Santos d'Oeste\" where id_uf = 35 and id_mun = 50;"},
         {{kUf, {ufs[0], ufs[1], ufs[2], {"41", "PR", "Paraná"}}},
          {kMun,
           {{"35", "10", "Campinas"}, {"33", "50", "Niterói"}, {"35", "60", "Santos d'Oeste"}, {"31", "50", "Betim"},
            {"35", "20", "Sorocaba"}, {"33", "10", "Campos"}, {"35", "70", "Jundiaí"}}}}},
        {"RegistryExports",
         references,
         {"select * from \"" + kUf + "\";", "select * from \"" + kMun + "\";",
          "select u.id_uf, u.sigla, m.id_mun, m.ds_mun from \"" + kUf + "\"  as u,\"" + kMun +
              "\" as m where u.id_uf = m.id_uf and   u.id_uf = 35",
          "select u.id_uf, u.sigla, m.id_mun, m.ds_mun from \"" + kUf + "\"  as u,\"" + kMun +
              "\" as m where u.id_uf = m.id_uf;"},
         {{"#0", ufs},
          {"#1",
           {{"35", "10", "Campinas"}, {"33", "50", "Niterói"}, {"35", "50", "Santos"}, {"31", "50", "Betim"},
            {"35", "20", "Sorocaba"}, {"33", "10", "Campos"}}},
          // The two joins of the export have no defined order.
          {"#2", {{"35", "SP", "10", "Campinas"}, {"35", "SP", "50", "Santos"}, {"35", "SP", "20", "Sorocaba"}}, true},
          {"#3",
           {{"33", "RJ", "50", "Niterói"}, {"33", "RJ", "10", "Campos"}, {"35", "SP", "10", "Campinas"},
            {"35", "SP", "50", "Santos"}, {"35", "SP", "20", "Sorocaba"}, {"31", "MG", "50", "Betim"}},
           true}}},
    };
}

// ---- census ----------------------------------------------------------------

// A wide census row: HOM_a = base + a, MUL_a = base + 100 + a.
Row wideRow(const char* uf, const char* mun, int base)
{
    // UF and MUN come first, followed by 82 HOM cells and 82 MUL cells, 166 cells in all; for base
    // 1000, HOM_0 is 1000, HOM_81 is 1081, MUL_0 is 1100 and MUL_81 is 1181.
    Row r{uf, mun};
    // Ages 0 to 81 inclusive, one column per age and sex.
    for (int a = 0; a <= 81; ++a)
        r.push_back(base + a);
    for (int a = 0; a <= 81; ++a)
        r.push_back(base + 100 + a);
    return r;
}

// The delete keeps the two rows of state 35, in file order 0020 then 0010. Then 82 insert-selects
// each copy one age's HOM/MUL pair from every remaining row into the long table, which ends with
// 82 × 2 = 164 rows grouped by age.
Case censusImport()
{
    Case c;
    c.name = "CensusImportWideToLong";
    // Only this case runs as a batch: 84 statements that change the same two files.
    c.batch = true;
    c.setup = [](const Workspace& w) {
        put(w.inProject("CENSO1.db"), "CENSO1.db",
            {wideRow("35", "0020", 1), wideRow("33", "0099", 500), wideRow("35", "0010", 1000)});
        // The long table starts empty but with its template layout, so the inserts have a target
        // with the five named fields.
        put(w.inProject("CENSO1.dbf"), "CENSO1.dbf", {});
    };
    // The inserts name censo1.db and censo1.dbf in lower case, while the setup and the checks use
    // CENSO1; the test expects them to reach the same files.
    c.statements = {"delete from \"{project folder}CENSO1.db\" where UF <> \"35\";",
                    "select * from \"{project folder}CENSO1.db\";"};
    // The age literal is formatted with the same mask the expected rows use, so it lands in IDADE
    // exactly as checked.
    for (int a = 0; a <= 81; ++a)
        c.statements.push_back("INSERT INTO \"{project folder}censo1.dbf\" ( UF, MUN, idade, HOM, MUL ) SELECT UF AS "
                               "Expr1, MUN AS Expr2, \"" +
                               formatMask(a, "000") + "\" AS Expr3, HOM_" + std::to_string(a) + " AS Expr4, MUL_" +
                               std::to_string(a) + " AS Expr5 FROM \"{project folder}censo1.db\";");
    // The rows left after the delete, as both the select #1 and the file itself must give them.
    Texts wide = {texts(wideRow("35", "0020", 1)), texts(wideRow("35", "0010", 1000))};
    Texts longRows;
    // Age is the outer loop because each insert appends both remaining rows in file order before
    // the next age. For age 5: {"35","0020","…","6","106"}, then {"35","0010","…","1005","1105"}.
    for (int a = 0; a <= 81; ++a)
        for (int base : {1, 1000})
            longRows.push_back({"35", base == 1 ? "0020" : "0010", formatMask(a, "000"), std::to_string(base + a),
                                std::to_string(base + 100 + a)});
    // #1 is the select that runs after the delete and before any insert; the .db file is checked
    // again after all statements.
    c.checks = {{"#1", wide}, {"{project folder}CENSO1.db", wide}, {"{project folder}CENSO1.dbf", longRows}};
    return c;
}

// The two censuses are joined into TCensos0, given an age group in TCensos1, then summed per state
// and per municipality; each step inserts into a table the setup created empty.
Case censusGrouping()
{
    Case c;
    c.name = "CensusGroupingAppendsGroupsInOrder";
    c.setup = [](const Workspace& w) {
        // The references supply the faixas table that the second statement joins on.
        references(w);
        // Neither census is sorted; 0030 is only in census 1, 0040 only in census 2.
        put(w.inProject("CENSO1.dbf"), "CENSO1.dbf",
            {{"35", "0020", "080", 5, 6},
             {"35", "0020", "000", 10, 11},
             {"35", "0010", "081", 1, 1},
             {"35", "0010", "004", 20, 21},
             {"35", "0030", "000", 7, 7},
             {"35", "0010", "000", 30, 31},
             {"35", "0020", "005", 40, 41},
             {"35", "0010", "080", 50, 51}});
        // The inner join on UF, MUN and IDADE drops 0030 and 0040, and its rows come in census 1
        // order, as the expected TCensos0 shows.
        put(w.inProject("CENSO2.dbf"), "CENSO2.dbf",
            {{"35", "0010", "000", 32, 33},
             {"35", "0010", "004", 22, 23},
             {"35", "0010", "080", 52, 53},
             {"35", "0010", "081", 2, 2},
             {"35", "0020", "000", 12, 13},
             {"35", "0020", "005", 42, 43},
             {"35", "0020", "080", 6, 7},
             {"35", "0040", "000", 9, 9}});
        // Both work tables share the Censos.dbf layout; the first insert leaves FAIXA unset, so it
        // reads back as "".
        for (const char* f : {"TCensos0.dbf", "TCensos1.dbf"})
            put(w.inProject(f), "Censos.dbf", {});
        put(w.inProject("Tot_UF.dbf"), "Tot_UF.dbf", {});
        put(w.inProject("Tot_UFM.dbf"), "Tot_UFM.dbf", {});
    };
    // The second statement excludes age "081" with NOT, so the 0010/081 row reaches TCensos0 but
    // not TCensos1. The checked results put ages 000 and 004 in group 001, 005 in 002 and 080 in
    // 017.
    c.statements = {
        "INSERT INTO \"{project folder}tcensos0.dbf\" ( UF, MUN, IDADE, HOM1, MUL1, HOM2, MUL2 ) SELECT A.UF, A.MUN, "
        "A.IDADE, A.HOM, A.MUL, B.HOM, B.MUL FROM \"{project folder}censo1.dbf\" AS A, \"{project folder}censo2.dbf\" "
        "AS B WHERE A.IDADE = B.IDADE AND A.MUN = B.MUN AND A.UF = B.UF;",
        "INSERT INTO \"{project folder}TCensos1.dbf\" ( UF, MUN, IDADE, FAIXA, HOM1, MUL1, HOM2, MUL2 ) SELECT A.UF, "
        "A.MUN, A.IDADE, B.FAIXA, A.HOM1, A.MUL1, A.HOM2, A.MUL2 FROM \"{project folder}TCensos0.dbf\" AS A, "
        "\"{application folder}DBPadrao/Faixas.dbf\" AS B WHERE A.IDADE >= B.IDADE0 AND A.IDADE <= B.IDADE1 AND NOT "
        "A.IDADE = \"081\";",
        "INSERT INTO \"{project folder}Tot_UF.dbf\" ( UF, FAIXA, HOM1, MUL1, HOM2, MUL2 ) Select UF, FAIXA, SUM (HOM1) "
        "As HOM1, SUM (MUL1) As MUL1, SUM (HOM2) As HOM2, SUM (MUL2) As MUL2 From \"{project folder}TCensos1.dbf\" "
        "GROUP BY UF, FAIXA;",
        "INSERT INTO \"{project folder}Tot_UFM.dbf\" ( UF, MUN, FAIXA, HOM1, MUL1, HOM2, MUL2 ) Select UF, MUN, FAIXA, "
        "SUM (HOM1) As HOM1, SUM (MUL1) As MUL1, SUM (HOM2) As HOM2, SUM (MUL2) As MUL2 From \"{project "
        "folder}TCensos1.dbf\" GROUP BY UF, MUN, FAIXA;"};
    // Tot_UF group 001 sums ages 000 and 004 of both municipalities: HOM1 10+20+30 = 60 and MUL2
    // 13+23+33 = 69. Group 017 gives HOM1 5+50 = 55. Grouped rows come out in key order (001, 002,
    // 017), even though TCensos1 begins with a 017 row.
    c.checks = {
        {"{project folder}TCensos0.dbf",
         {{"35", "0020", "080", "", "5", "6", "6", "7"},
          {"35", "0020", "000", "", "10", "11", "12", "13"},
          {"35", "0010", "081", "", "1", "1", "2", "2"},
          {"35", "0010", "004", "", "20", "21", "22", "23"},
          {"35", "0010", "000", "", "30", "31", "32", "33"},
          {"35", "0020", "005", "", "40", "41", "42", "43"},
          {"35", "0010", "080", "", "50", "51", "52", "53"}}},
        {"{project folder}TCensos1.dbf",
         {{"35", "0020", "080", "017", "5", "6", "6", "7"},
          {"35", "0020", "000", "001", "10", "11", "12", "13"},
          {"35", "0010", "004", "001", "20", "21", "22", "23"},
          {"35", "0010", "000", "001", "30", "31", "32", "33"},
          {"35", "0020", "005", "002", "40", "41", "42", "43"},
          {"35", "0010", "080", "017", "50", "51", "52", "53"}}},
        {"{project folder}Tot_UF.dbf",
         {{"35", "001", "60", "63", "66", "69"}, {"35", "002", "40", "41", "42", "43"},
          {"35", "017", "55", "57", "58", "60"}}},
        {"{project folder}Tot_UFM.dbf",
         {{"35", "0010", "001", "50", "52", "54", "56"},
          {"35", "0010", "017", "50", "51", "52", "53"},
          {"35", "0020", "001", "10", "11", "12", "13"},
          {"35", "0020", "002", "40", "41", "42", "43"},
          {"35", "0020", "017", "5", "6", "6", "7"}}}};
    return c;
}

// ---- larger area and step 1 --------------------------------------------------

Case largerAreaDelete()
{
    // Two deletes keep only state 35 in two project tables, and the kept rows must stay in file
    // order.
    Case c;
    c.name = "LargerAreaKeepsTheProjectStateInFileOrder";
    // A population row: UF followed by 162 numbers from base to base + 161.
    auto popRow = [](const char* uf, int base) {
        Row r{uf};
        for (int k = 0; k < 162; ++k)
            r.push_back(base + k);
        return r;
    };
    c.setup = [popRow](const Workspace& w) {
        // The state 33 row sits between two state 35 rows, so the check shows whether the
        // survivors keep their relative order.
        put(w.inProject("pop_proj.dbf"), "pop_proj.dbf", {popRow("35", 100), popRow("33", 200), popRow("35", 300)});
        put(w.inProject("rel_nas.dbf"), "rel_nas.dbf",
            {{"35", 0.95, 0.96}, {"33", 0.5, 0.5}, {"35", 0.97, 0.98}, {"35", 0.99, 0.995}});
    };
    // UF is compared with the text "35", as the system writes it.
    c.statements = {"delete from \"{project folder}pop_proj.dbf\" where UF <> \"35\";",
                    "delete from \"{project folder}rel_nas.dbf\" where UF <> \"35\";"};
    // ANO, last, stays empty: these rows carry no year.
    auto withoutYear = [popRow](const char* uf, int base) {
        // texts() gives the expected text of each number, for example 100 as "100".
        auto t = texts(popRow(uf, base));
        t.push_back("");
        return t;
    };
    // 0.995 must read back as "0.995": the test expects the decimals to survive the rewrite of
    // rel_nas.
    c.checks = {{"{project folder}pop_proj.dbf", {withoutYear("35", 100), withoutYear("35", 300)}},
                {"{project folder}rel_nas.dbf",
                 {{"35", "0.95", "0.96", ""}, {"35", "0.97", "0.98", ""}, {"35", "0.99", "0.995", ""}}}};
    return c;
}

// Files hold group 002 before 001 and 0020 before 0010; a select * without ORDER BY must return
// file order, not key order.
Case stepOneReads()
{
    Case c;
    c.name = "GrowthStepReadsGroupedTotalsInFileOrder";
    c.setup = [](const Workspace& w) {
        put(w.inProject("Tot_UF.dbf"), "Tot_UF.dbf", {{"35", "002", 1, 2, 3, 4}, {"35", "001", 5, 6, 7, 8}});
        put(w.inProject("Tot_UFM.dbf"), "Tot_UFM.dbf",
            {{"35", "0020", "001", 1, 2, 3, 4}, {"35", "0010", "001", 5, 6, 7, 8}});
    };
    // The names are lower case and each statement ends in a space with no semicolon; both forms
    // must run.
    c.statements = {"select * from \"{project folder}tot_uf.dbf\" ", "select * from \"{project folder}tot_ufm.dbf\" "};
    c.checks = {{"#0", {{"35", "002", "1", "2", "3", "4"}, {"35", "001", "5", "6", "7", "8"}}},
                {"#1", {{"35", "0020", "001", "1", "2", "3", "4"}, {"35", "0010", "001", "5", "6", "7", "8"}}}};
    return c;
}

// ---- step 3 ----------------------------------------------------------------

const std::vector<std::string> kRcmStatements = {
    "insert into \"{project folder}rcm_mmen.dbf\" select uf, mun, sum (mul2) as mul_amenor from \"{project "
    "folder}tot_ufm.dbf\" where faixa = \"004\" or faixa = \"005\" or faixa = \"006\" or faixa = \"007\" or faixa = "
    "\"008\" group by uf, mun;",
    "insert into \"{project folder}rcm_cmen.dbf\" select uf, mun, hom2 + mul2 as soma from \"{project "
    "folder}tot_ufm.dbf\" where faixa = \"001\";",
    "insert into \"{project folder}rcm_mmai.dbf\" select uf, sum (mul2) as mul_amenor from \"{project "
    "folder}tot_ufm.dbf\" where faixa = \"004\" or faixa = \"005\" or faixa = \"006\" or faixa = \"007\" or faixa = "
    "\"008\" group by uf;",
    "insert into \"{project folder}rcm_cmai.dbf\" select uf, sum (hom2 + mul2) as soma from \"{project "
    "folder}tot_ufm.dbf\" where faixa = \"001\" group by uf;",
    "insert into \"{project folder}rcm.dbf\" select a.uf, a.mun, d.cam_amaior, c.mul_amaior, d.cam_amaior / "
    "c.mul_amaior, b.cam_amenor, a.mul_amenor, b.cam_amenor / a.mul_amenor, (b.cam_amenor / a.mul_amenor) / "
    "(d.cam_amaior / c.mul_amaior) from \"{project folder}rcm_mmen.dbf\" as a inner join \"{project "
    "folder}rcm_cmen.dbf\" as b on a.uf = b.uf and a.mun = b.mun inner join \"{project folder}rcm_mmai.dbf\" as c on "
    "a.uf = c.uf inner join \"{project folder}rcm_cmai.dbf\" as d on a.uf = d.uf;"};

// Creates each of the five outputs empty from the template of the same name, so the insert-selects
// of kRcmStatements have targets.
void rcmTemplates(const Workspace& w)
{
    for (const char* f : {"rcm.dbf", "rcm_cmen.dbf", "rcm_mmen.dbf", "rcm_cmai.dbf", "rcm_mmai.dbf"})
        put(w.inProject(f), f, {});
}

// Tot_UFM rows of one municipality: children (boys, girls) in group 001, the
// women of groups 004 to 008, and a group 002 that no statement should count.
std::vector<Row> rcmRows(const char* mun, int boys, int girls, std::vector<int> women)
{
    // Group 001 holds the children (HOM2 = boys, MUL2 = girls). Group 002 carries 999 in both
    // fields, so any statement that counted it would visibly break the sums.
    std::vector<Row> rows{{"35", mun, "001", 0, 0, boys, girls}, {"35", mun, "002", 0, 0, 999, 999}};
    // The women's counts go in order into the groups counted from 4, matching the 004 to 008
    // filter of the statements; each row also carries 7 men, which no statement reads.
    for (std::size_t k = 0; k < women.size(); ++k)
        rows.push_back({"35", mun, formatMask(static_cast<long long>(k + 4), "00#"), 0, 0, 7, women[k]});
    return rows;
}

// For 0010: women 5×80 = 400 and children 40+60 = 100. For 0020: women 600 and children 300. State
// totals: women 1000 and children 400, so the state ratio is 0.4. 0010: 100/400 = 0.25, index
// 0.25/0.4 = 0.625. 0020: 300/600 = 0.5, index 1.25.
Case rcmExample()
{
    Case c;
    c.name = "ChildWomanRatioOfTwoMunicipalities";
    c.setup = [](const Workspace& w) {
        rcmTemplates(w);
        // 0020 first in the file: the grouped work table still comes out in code order.
        auto rows = rcmRows("0020", 150, 150, {120, 120, 120, 120, 120});
        for (auto& r : rcmRows("0010", 40, 60, {80, 80, 80, 80, 80}))
            rows.push_back(r);
        put(w.inProject("Tot_UFM.dbf"), "Tot_UFM.dbf", rows);
    };
    c.statements = kRcmStatements;
    // The grouped rcm_mmen comes out in code order (0010 first), while the ungrouped rcm_cmen
    // keeps file order (0020 first).
    c.checks = {{"{project folder}rcm_mmen.dbf", {{"35", "0010", "400"}, {"35", "0020", "600"}}},
                {"{project folder}rcm_cmen.dbf", {{"35", "0020", "300"}, {"35", "0010", "100"}}},
                {"{project folder}rcm_mmai.dbf", {{"35", "1000"}}},
                {"{project folder}rcm_cmai.dbf", {{"35", "400"}}},
                {"{project folder}rcm.dbf",
                 {{"35", "0010", "400", "1000", "0.4", "100", "400", "0.25", "0.625"},
                  {"35", "0020", "400", "1000", "0.4", "300", "600", "0.5", "1.25"}}}};
    return c;
}

// State totals: women 100 + 0 + 100 = 200, counting 0040, and children 100 + 20 = 120, since 0040
// has no group 001 row; ratio 0.6. 0010: 100/100 = 1, index 1/0.6 = 1.666666666667.
Case rcmEdges()
{
    Case c;
    c.name = "ChildWomanRatioWithoutWomenOrWithoutChildren";
    c.setup = [](const Workspace& w) {
        rcmTemplates(w);
        auto rows = rcmRows("0010", 50, 50, {100});
        for (auto& r : rcmRows("0030", 10, 10, {0}))
            rows.push_back(r);
        auto noChildren = rcmRows("0040", 0, 0, {100});
        // rcmRows puts the group 001 row first, so erasing the first element removes only the
        // children.
        noChildren.erase(noChildren.begin()); // no group 001 at all
        for (auto& r : noChildren)
            rows.push_back(r);
        put(w.inProject("Tot_UFM.dbf"), "Tot_UFM.dbf", rows);
    };
    c.statements = kRcmStatements;
    // 0030 has no women: its ratio and index are left empty; 0040 has no
    // children's row and gets no row.
    c.checks = {{"{project folder}rcm.dbf",
                 {{"35", "0010", "120", "200", "0.6", "100", "100", "1", "1.666666666667"},
                  {"35", "0030", "120", "200", "0.6", "20", "0", "", ""}}}};
    return c;
}

// ---- step 6 and the checks before it ----------------------------------------

void stepSixInputs(const Workspace& w)
{
    // IDADE is a number: 10 comes after 2.
    put(w.inProject("interp.dbf"), "interp.dbf",
        {{"35", "0020", "003", 10, 1, 1, 20.5, 21.5},
         {"35", "0010", "001", 2, 1, 1, 12, 13},
         {"35", "0030", "001", 0, 1, 1, 99, 99},
         {"35", "0010", "003", 10, 1, 1, 110, 111},
         {"35", "0010", "001", 0, 1, 1, 100, 101}});
    // Rows are deliberately out of key order (2011 before 2010, 001 before 000), so the ORDER BY
    // ano, idade in stepSixReads is what puts them in order.
    put(w.inProject("CR_UFP.dbf"), "CR_UFP.dbf",
        {{"2011", "001", 1.01, 1.02}, {"2010", "001", 1.03, 1.04}, {"2010", "000", 1.05, 1.06}});
    put(w.inProject("fator_k.dbf"), "fator_k.dbf",
        {{"0020", "010", 1.1, 1.2}, {"0010", "010", 1.3, 1.4}, {"0030", "000", 9, 9}, {"0010", "000", 1.5, 1.6}});
    // Stored with the rel_nas layout; the select has no ORDER BY, so 0.97 must come before 0.95,
    // as in the file.
    put(w.inProject("relnas_m.dbf"), "rel_nas.dbf", {{"35", 0.97, 0.98}, {"35", 0.95, 0.96}});
    // 2012 comes first in the file but must come last under ORDER BY ano; it is also the value
    // max(ano) returns.
    put(w.inProject("tef_mun.dbf"), "tef_mun.dbf",
        {{"2012", "0010", 0.01, 0.02, 0.03, 0.04, 0.05, 0.06, 0.07, 1.4},
         {"2011", "0020", 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 14},
         {"2011", "0010", 0.11, 0.12, 0.13, 0.14, 0.15, 0.16, 0.17, 4.4},
         {"2011", "0030", 1, 1, 1, 1, 1, 1, 1, 35}});
}

Case stepSixReads()
{
    // The IN list excludes 0030 from every read that uses it.
    const std::string sel = " where mun in (\"0010\", \"0020\")";
    Case c;
    c.name = "ProjectionReadsItsInputs";
    c.setup = stepSixInputs;
    // The last statement has an empty IN list; it must run without error and return no rows.
    c.statements = {
        "select mun, idade, hom2, mul2 from \"{project folder}interp.dbf\" " + sel + " order by mun, idade;",
        "select ano, idade, cr_hom, cr_mul from \"{project folder}cr_ufp.dbf\" order by ano, idade;",
        "select mun, idade, k_hom, k_mul from \"{project folder}fator_k.dbf\" " + sel + " order by mun, idade;",
        "select hom, mul from \"{project folder}relnas_m.dbf\";",
        "select ano, mun, trf_0, trf_1, trf_2, trf_3, trf_4, trf_5, trf_6, tft from \"{project folder}tef_mun.dbf\" " +
            sel + " order by ano ,mun;",
        "select max (ano) as ano from \"{project folder}tef_mun.dbf\";",
        "select mun, idade, hom2, mul2 from \"{project folder}interp.dbf\"  where mun in () order by mun, idade;"};
    // In #0, IDADE sorts as a number and is returned without padding: 0, 2, 10. Within 0010 the
    // file order was 2, 10, 0.
    c.checks = {
        {"#0", {{"0010", "0", "100", "101"}, {"0010", "2", "12", "13"}, {"0010", "10", "110", "111"}, {"0020", "10", "20.5", "21.5"}}},
        {"#1", {{"2010", "000", "1.05", "1.06"}, {"2010", "001", "1.03", "1.04"}, {"2011", "001", "1.01", "1.02"}}},
        {"#2", {{"0010", "000", "1.5", "1.6"}, {"0010", "010", "1.3", "1.4"}, {"0020", "010", "1.1", "1.2"}}},
        {"#3", {{"0.97", "0.98"}, {"0.95", "0.96"}}},
        {"#4",
         {{"2011", "0010", "0.11", "0.12", "0.13", "0.14", "0.15", "0.16", "0.17", "4.4"},
          {"2011", "0020", "0.1", "0.2", "0.3", "0.4", "0.5", "0.6", "0.7", "14"},
          {"2012", "0010", "0.01", "0.02", "0.03", "0.04", "0.05", "0.06", "0.07", "1.4"}}},
        {"#5", {{"2012"}}},
        {"#6", {}}};
    return c;
}

// The counts run without a filter, so 0030 appears. tef_mun lists 0010 twice, once each for 2011
// and 2012, because nothing is distinct there.
Case projectionChecks()
{
    Case c;
    c.name = "PreProjectionChecksCountAgesPerMunicipality";
    c.setup = stepSixInputs;
    c.statements = {
        "select mun, count (*) as qtd_idades from \"{project folder}interp.dbf\" group by mun order by mun;",
        "select mun, count (*) as qtd_idades from \"{project folder}fator_k.dbf\" group by mun order by mun;",
        "select mun from \"{project folder}tef_mun.dbf\" order by mun;"};
    // interp holds three rows for 0010 (ages 0, 2, 10) and fator_k holds two.
    c.checks = {{"#0", {{"0010", "3"}, {"0020", "1"}, {"0030", "1"}}},
                {"#1", {{"0010", "2"}, {"0020", "1"}, {"0030", "1"}}},
                {"#2", {{"0010"}, {"0010"}, {"0020"}, {"0030"}}}};
    return c;
}

// ---- results, modifiers, adapter -----------------------------------------------

// A year table: (mun, faixa, idade, hom_int, mul_int, hom_dec, mul_dec) per row.
void yearTable(const fs::path& file, const char* year, std::vector<std::vector<Value>> rows)
{
    // Each given row gets the year as its first cell; the result is written with the PsFinais.dbf
    // layout.
    std::vector<Row> out;
    for (auto& r : rows) {
        Row row{year};
        row.insert(row.end(), r.begin(), r.end());
        out.push_back(std::move(row));
    }
    put(file, "PsFinais.dbf", std::move(out));
}

// 0020 comes before 0010, and 0010's ages are out of order (0, 10, 2), so any ordered output below
// comes from the statements, not the file.
const std::vector<std::vector<Value>> kYear = {
    {"0020", "001", 0, 10, 11, 10.2, 10.9},  {"0020", "001", 1, 20, 21, 20.4, 21.1},
    {"0020", "002", 5, 30, 31, 29.6, 31.2},  {"0010", "001", 0, 1, 2, 1.25, 2.25},
    {"0010", "003", 10, 3, 4, 3.25, 4.25},   {"0010", "001", 2, 5, 6, 5.25, 6.25}};

// 0010/001 sums ages 0 and 2: hom_int 1+5 = 6 and hom_dec 1.25+5.25 = 6.5. 0020/001 gives hom_dec
// 10.2+20.4, expected as "30.6". The per-municipality totals for 0010 are 6+3 = 9 and 8.5+4.25 =
// 12.75.
Case resultsBrowser()
{
    Case c;
    c.name = "ResultsBrowserSumsAgeGroupsAndTotals";
    c.setup = [](const Workspace& w) { yearTable(w.inProject("2011.dbf"), "2011", kYear); };
    c.statements = {"select ano, mun, faixa, sum (hom_int) as hom_int, sum (mul_int) as mul_int, sum (hom_dec) as "
                    "hom_dec, sum (mul_dec) as mul_dec from \"{project folder}2011.dbf\" group by ano, mun, faixa "
                    "order by ano, mun, faixa;",
                    "select ano, mun, sum (hom_int) as hom_int, sum (mul_int) as mul_int, sum (hom_dec) as hom_dec, "
                    "sum (mul_dec) as mul_dec from \"{project folder}2011.dbf\" group by ano, mun order by ano, mun;"};
    c.checks = {{"#0",
                 {{"2011", "0010", "001", "6", "8", "6.5", "8.5"},
                  {"2011", "0010", "003", "3", "4", "3.25", "4.25"},
                  {"2011", "0020", "001", "30", "32", "30.6", "32"},
                  {"2011", "0020", "002", "30", "31", "29.6", "31.2"}}},
                {"#1", {{"2011", "0010", "9", "12", "9.75", "12.75"}, {"2011", "0020", "60", "63", "60.2", "63.2"}}}};
    return c;
}

// The join casts MUN to an integer and keeps only state 35, so 0050 reads Santos and not Niterói
// or Betim; 0030 has no match and gets "". DISTINCT keeps the order of first appearance: 0050
// occurs twice but shows once, first.
Case modifierMunicipalities()
{
    Case c;
    c.name = "ModifierListNamesOnlyTheProjectStatesMunicipalities";
    c.setup = [](const Workspace& w) {
        references(w); // id_mun 10 and 50 exist in several states
        put(w.inProject("Tot_UFM.dbf"), "Tot_UFM.dbf",
            {{"35", "0050", "001", 1, 1, 1, 1},
             {"35", "0050", "002", 1, 1, 1, 1},
             {"35", "0030", "001", 1, 1, 1, 1},
             {"35", "0010", "001", 1, 1, 1, 1}});
        // Model B occurs twice and A once; the expected distinct list keeps B, A in the order they
        // first appear.
        put(w.inProject("k_mod.dbf"), "k_mod.dbf",
            {{"B", "0010", "HOMEM", "SOMA", "1", "001"},
             {"A", "0050", "AMBOS", "SOMA", "2", "TODAS"},
             {"B", "0050", "MULHER", "SOMA", "3", "002"}});
    };
    c.statements = {"select distinct a.mun, b.ds_mun from \"{project folder}tot_ufm.dbf\" a left join \"{application "
                    "folder}DBPadrao/mun.dbf\" b on cast (a.mun as integer) = b.id_mun and id_uf = \"35\";",
                    "select distinct modelo from \"{project folder}k_mod.dbf\";"};
    c.checks = {{"#0", {{"0050", "Santos"}, {"0030", ""}, {"0010", "Campinas"}}}, {"#1", {{"B"}, {"A"}}}};
    return c;
}

// After the state 33 row is deleted: 0010's total is (1+2)+(3+4)+(5+6) = 21 and 0020's is
// (10+11)+(20+21)+(30+31) = 123. The 2011 join pairs each year row with its municipality's pop:
// 1000 for 0010, 500 for 0020.
Case externalAdapter()
{
    Case c;
    c.name = "ExternalAdapterStatements";
    c.setup = [](const Workspace& w) {
        put(w.inProject("externo.dbf"), "externo.dbf",
            {{"35", "2012", "0010", 1100},
             {"33", "2009", "0010", 5},
             {"35", "2011", "0020", 500},
             {"35", "2011", "0010", 1000},
             {"35", "2010", "0020", 400}});
        yearTable(w.inProject("2011.dbf"), "2011", kYear);
        // An identical copy under another name; its grouped sums must match those of the results
        // browser case.
        yearTable(w.inProject("2011_ext.dbf"), "2011", kYear);
    };
    c.statements = {
        "delete from \"{project folder}externo.dbf\" where UF <> \"35\";",
        "select distinct ano from \"{project folder}externo.dbf\" order by ano;",
        "select mun, sum (hom_int + mul_int) as tot from \"{project folder}2011.dbf\" group by mun order by mun;",
        "select a.mun, b.idade, a.pop, b.hom_int, b.mul_int from \"{project folder}externo.dbf\" as a, \"{project "
        "folder}2011.dbf\" as b where a.ano = \"2011\" and a.ano = b.ano and a.mun = b.mun order by a.mun, b.idade;",
        "select ano, mun, faixa, sum (hom_int) as hom_int, sum (mul_int) as mul_int, sum (hom_dec) as hom_dec, sum "
        "(mul_dec) as mul_dec from \"{project folder}2011_ext.dbf\" group by ano, mun, faixa order by ano, mun, faixa;"};
    c.checks = {{"{project folder}externo.dbf",
                 {{"35", "2012", "0010", "1100"},
                  {"35", "2011", "0020", "500"},
                  {"35", "2011", "0010", "1000"},
                  {"35", "2010", "0020", "400"}}},
                {"#1", {{"2010"}, {"2011"}, {"2012"}}},
                {"#2", {{"0010", "21"}, {"0020", "123"}}},
                {"#3",
                 {{"0010", "0", "1000", "1", "2"},
                  {"0010", "2", "1000", "5", "6"},
                  {"0010", "10", "1000", "3", "4"},
                  {"0020", "0", "500", "10", "11"},
                  {"0020", "1", "500", "20", "21"},
                  {"0020", "5", "500", "30", "31"}}},
                {"#4",
                 {{"2011", "0010", "001", "6", "8", "6.5", "8.5"},
                  {"2011", "0010", "003", "3", "4", "3.25", "4.25"},
                  {"2011", "0020", "001", "30", "32", "30.6", "32"},
                  {"2011", "0020", "002", "30", "31", "29.6", "31.2"}}}};
    return c;
}

// Registry cases come first; every case is built once, when the suite is instantiated.
std::vector<Case> allCases()
{
    std::vector<Case> all = registryCases();
    for (auto c : {censusImport(), censusGrouping(), largerAreaDelete(), stepOneReads(), rcmExample(), rcmEdges(),
                   stepSixReads(), projectionChecks(), resultsBrowser(), modifierMunicipalities(), externalAdapter()})
        all.push_back(std::move(c));
    return all;
}

class Statements : public ::testing::TestWithParam<Case> {};

TEST_P(Statements, GiveTheRowsInTheirOrder)
{
    const Case& c = GetParam();
    // A fresh workspace and engine per case, so no case sees the files or state of another.
    Workspace w;
    c.setup(w);
    SqlEngine sql;
    std::vector<ResultSet> results;
    {
        // The batch lives inside this block and is committed before the block ends, before any
        // check reads a file.
        std::optional<SqlBatch> batch;
        if (c.batch)
            batch.emplace(sql);
        for (const auto& s : c.statements) {
            try {
                // Results are pushed in statement order, so results[k] answers a "#k" check.
                results.push_back(sql.run(w.fill(s)));
            } catch (const Error& e) {
                // FAIL() ends the test at the first statement the engine rejects and reports it
                // with its placeholders filled.
                FAIL() << e.what() << "\n" << w.fill(s);
            }
        }
        if (batch)
            batch->commit();
    }
    for (const auto& check : c.checks) {
        SCOPED_TRACE(check.what);
        if (check.what[0] == '#') {
            // The digits after '#' give the statement index.
            const std::size_t k = std::stoul(check.what.substr(1));
            // A fatal assertion, so results[k] is never read out of range.
            ASSERT_LT(k, results.size());
            Texts got = texts(results[k].rows), want = check.rows;
            if (check.anyOrder) {
                std::sort(got.begin(), got.end());
                std::sort(want.begin(), want.end());
            }
            EXPECT_EQ(got, want);
        } else {
            // The file is read only after every statement has run, so this checks its final
            // contents.
            EXPECT_EQ(texts(readTable(w.fill(check.what)).rows), check.rows);
        }
    }
}

// Each case's name becomes its test name, which lets a single case be selected with a gtest
// filter.
INSTANTIATE_TEST_SUITE_P(AsTheSystemWritesThem, Statements, ::testing::ValuesIn(allCases()),
                         [](const auto& info) { return info.param.name; });

} // namespace
