// Results as people read them: captions, labels, names, fixed decimals and
// the state's totals, and the publication export beside the raw one.
#include "results/presentation.h"

#include "data/encoding.h"
#include "data/schema.h"
#include "data/scripted_dialogs.h"
#include "data/text_util.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace demovia;

namespace {

// Decimal comma with dot grouping, as in "223.240,12". The first member is the decimal mark and
// the second the thousands separator, as the "1,500" case below shows.
const NumberFormat kComma{',', '.'};

Table yearRows()
{
    Table t(templateDef("PsFinais.dbf").fields);
    auto add = [&](const char* mun, const char* faixa, int idade, int h, int m, double hd, double md) {
        t.append({Value("2011"), Value(mun), Value(faixa), Value(idade), Value(h), Value(m), Value(hd), Value(md)});
    };
    // Large enough to need grouping, with an unrounded value whose extra digits must be cut to two
    // places.
    add("0040", "001", 0, 223240, 30000, 223240.123456789, 29999.5);
    add("0040", "017", 80, 12, 15, 11.6666666, 15.25);
    // The tiny negative unrounded count checks that rounding to zero prints without a minus sign.
    add("0013", "004", 17, 3, 4, 3.004, -0.001);
    return t;
}

// Maps municipality codes to names for the inserted "Município" column and supplies the state name
// used in "Acre (total)" rows.
PresentationContext acre()
{
    PresentationContext c;
    c.names = {{"0040", "Rio Branco"}, {"0013", "Cruzeiro do Sul"}};
    c.stateName = "Acre";
    return c;
}

} // namespace

// fieldLook takes a field name and its stored decimals. For the same name, the stored decimals can
// change the result: hom2 with 10 gets 2 decimals, and with 0 gets none. An unknown name keeps
// itself as caption and keeps its stored decimals.
TEST(Presentation, CaptionsKindsAndDecimals)
{
    struct Case {
        const char* field;
        int stored;
        const char* caption;
        FieldKind kind;
        int decimals;
    };
    const Case cases[] = {
        {"hom_int", 0, "Homens", FieldKind::Persons, 0},
        {"MUL_DEC", 10, "Mulheres (não arredondado)", FieldKind::Persons, 2},
        {"hom2", 10, "Homens (censo 2)", FieldKind::Persons, 2}, // interpolated: unrounded
        {"hom2", 0, "Homens (censo 2)", FieldKind::Persons, 0},  // counted census
        {"cresc_pct", -1, "Crescimento anual (%)", FieldKind::Percent, 3},
        {"razao_sexo", -1, "Razão de sexo (homens por 100 mulheres)", FieldKind::Ratio, 2},
        {"k_hom", 10, "K homens", FieldKind::Factor, 4},
        {"cr_mul", 10, "CR mulheres", FieldKind::Ratio, 6},
        {"trf_0", 10, "TEF 15–19", FieldKind::Rate, 5},
        {"trf_6", 10, "TEF 45–49", FieldKind::Rate, 5},
        {"faixa", -1, "Faixa etária", FieldKind::AgeGroup, -1},
        {"campo_novo", 3, "campo_novo", FieldKind::Ratio, 3},
        // The checks, the K modifiers, the registry and the larger area's inputs.
        {"neg_pessoas", -1, "Pessoas negativas", FieldKind::Ratio, 0},
        {"k_hom_min", 6, "K homens mín.", FieldKind::Factor, 4},
        {"pior_caso", -1, "Pior caso", FieldKind::Text, -1},
        {"operacao", -1, "Operação", FieldKind::Text, -1},
        {"valor", -1, "Valor", FieldKind::Factor, -1},
        {"municipio", -1, "Código", FieldKind::Code, -1},
        {"ds_mun", -1, "Município", FieldKind::Text, -1},
        {"HOM_0", 0, "Homens 0", FieldKind::Persons, 0},
        {"MUL_80", 0, "Mulheres 80+", FieldKind::Persons, 0},
        {"HOM_81", 4, "Homens idade ignorada", FieldKind::Persons, 2}, // the census's undeclared age
        {"hom_82", 0, "hom_82", FieldKind::Ratio, 0},                 // no such age: kept as stored
    };
    // The trace names the field and stored decimals so a failing row of the table can be
    // identified.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + "/" + std::to_string(c.stored));
        const FieldLook l = fieldLook(c.field, c.stored);
        EXPECT_EQ(l.caption, c.caption);
        EXPECT_EQ(l.kind, c.kind);
        EXPECT_EQ(l.decimals, c.decimals);
    }
}

// Group codes 001 to 017 become five-year ranges, with 017 open as 80+. Codes outside that range,
// such as 018 or "x", come back unchanged. Single ages lose leading zeros, 080 reads 80+ and 081
// reads Ignorada.
TEST(Presentation, AgeLabelsAndFixedNumbers)
{
    const std::pair<const char*, const char*> groups[] = {
        {"001", "0–4"}, {"002", "5–9"}, {"016", "75–79"}, {"017", "80+"}, {"018", "018"}, {"x", "x"}};
    for (const auto& [in, out] : groups)
        EXPECT_EQ(ageGroupLabel(in), out) << in;
    const std::pair<const char*, const char*> ages[] = {{"000", "0"}, {"079", "79"}, {"080", "80+"}, {"081", "Ignorada"}};
    for (const auto& [in, out] : ages)
        EXPECT_EQ(ageLabel(in), out) << in;

    struct Num {
        double v;
        int decimals;
        bool grouped;
        NumberFormat fmt;
        const char* text;
    };
    // 999.995 at two places carries into a new thousands group ("1.000,00"). With grouped false no
    // separator appears, and the reversed NumberFormat swaps both marks.
    const Num nums[] = {
        {223240, 0, true, kComma, "223.240"},
        {223240.123456789, 2, true, kComma, "223.240,12"},
        {1234567.5, 2, false, kComma, "1234567,50"},
        {999.995, 2, true, kComma, "1.000,00"},
        {-0.001, 2, true, kComma, "0,00"}, // never "-0,00"
        {-12345.678, 1, true, kComma, "-12.345,7"},
        {1500, 0, true, NumberFormat{'.', ','}, "1,500"},
        {0.087123456, 5, true, kComma, "0,08712"},
    };
    for (const Num& n : nums)
        EXPECT_EQ(fixedNumber(n.v, n.decimals, n.fmt, n.grouped), n.text) << n.v;
}

TEST(Presentation, NamesLabelsAndOneStateRowPerYear)
{
    // Four data rows over two years, so the presented table should end with two state rows.
    Table t = yearRows();
    // A second year: the state's totals are per year, never summed across years.
    t.append({Value("2012"), Value("0013"), Value("001"), Value(0), Value(100), Value(200), Value(100.4), Value(199.6)});
    // The nine captions come from eight fields because a "Município" name column is inserted after
    // the code column. Rows are the four data rows plus one state row per year.
    const PresentedTable p = presentTable(t, acre());

    std::vector<std::string> captions;
    for (const auto& c : p.columns)
        captions.push_back(c.caption);
    EXPECT_EQ(captions, (std::vector<std::string>{"Ano", "Código", "Município", "Faixa etária", "Idade", "Homens",
                                                  "Mulheres", "Homens (não arredondado)",
                                                  "Mulheres (não arredondado)"}));
    ASSERT_EQ(p.rows.size(), 6u);
    // Arguments are row, column, number format and whether to group thousands.
    EXPECT_EQ(presentedText(p, 0, 2, kComma, true), "Rio Branco");
    EXPECT_EQ(presentedText(p, 0, 3, kComma, true), "0–4");
    EXPECT_EQ(presentedText(p, 0, 5, kComma, true), "223.240");
    EXPECT_EQ(presentedText(p, 0, 7, kComma, true), "223.240,12");
    EXPECT_EQ(presentedText(p, 1, 4, kComma, true), "80+");
    // Row 2, column 8 is mul_dec of -0.001, printed as "0,00".
    EXPECT_EQ(presentedText(p, 2, 8, kComma, true), "0,00");

    // State rows close the table: 2011 first, then 2012, each its own sums.
    EXPECT_FALSE(p.stateRow[3]);
    ASSERT_TRUE(p.stateRow[4] && p.stateRow[5]);
    EXPECT_EQ(presentedText(p, 4, 0, kComma, false), "2011");
    EXPECT_EQ(presentedText(p, 4, 2, kComma, false), "Acre (total)");
    // Ungrouped here, so the 2011 sums appear as plain digits: 223255, 30019, and 223254,79 from
    // 223254.794.
    EXPECT_EQ(presentedText(p, 4, 5, kComma, false), "223255");
    EXPECT_EQ(presentedText(p, 4, 6, kComma, false), "30019");
    EXPECT_EQ(presentedText(p, 4, 7, kComma, false), "223254,79");
    EXPECT_EQ(presentedText(p, 5, 0, kComma, false), "2012");
    // The 2012 total takes only its own row's 100, not the 2011 rows.
    EXPECT_EQ(presentedText(p, 5, 5, kComma, false), "100");
    EXPECT_EQ(presentedText(p, 4, 3, kComma, false), ""); // no age group in a total
}

TEST(Presentation, NoTotalWhereItMeansNothing)
{
    // K factors are no persons; the indicators carry the state's own rows.
    ResultSet k;
    k.columns = {"mun", "idade", "k_hom", "k_mul"};
    k.rows = {{Value("0040"), Value("000"), Value(1.023456789), Value(0.98)}};
    // K factors are not persons, so no state row is added. Column 2 is the inserted name, so k_hom
    // sits at 3 and k_mul at 4, each with four decimals: 1.023456789 gives "1,0235".
    const PresentedTable pk = presentRows(k, acre());
    EXPECT_EQ(pk.rows.size(), 1u);
    EXPECT_EQ(presentedText(pk, 0, 4, kComma, true), "0,9800");
    EXPECT_EQ(presentedText(pk, 0, 3, kComma, true), "1,0235");

    ResultSet ind;
    ind.columns = {"mun", "periodo", "ano", "homens"};
    // The "UF" code marks a row that already is the state's, so it is flagged and named rather
    // than a new total being appended.
    ind.rows = {{Value("UF"), Value("2011"), Value(2011), Value(400000.0)},
                {Value("0099"), Value("2011"), Value(2011), Value(10.0)}};
    const PresentedTable pi = presentRows(ind, acre());
    ASSERT_EQ(pi.rows.size(), 2u);
    EXPECT_TRUE(pi.stateRow[0]);
    EXPECT_EQ(presentedText(pi, 0, 1, kComma, true), "Acre (total)");
    EXPECT_EQ(presentedText(pi, 1, 1, kComma, true), ""); // a code the registry lacks: no name made up
    // The year column stays "2011" even with grouping on, while the count 400000 is grouped as
    // "400.000".
    EXPECT_EQ(presentedText(pi, 0, 3, kComma, true), "2011");
    EXPECT_EQ(presentedText(pi, 0, 4, kComma, true), "400.000");
}

TEST(Presentation, ExportOffersRawAndPublication)
{
    test::TempDir dir;
    Table t = yearRows();
    writeTable(dir.path() / "2011.dbf", t);
    const std::string statement = "select * from " + quotedTable(dir.path() / "2011.dbf") + ";";

    // The save-file paths are taken in order, one per export: raw CSV, publication CSV, then the
    // spreadsheet.
    ScriptedDialogs d;
    d.saveFiles.push_back((dir.path() / "bruta.csv").string());
    d.saveFiles.push_back((dir.path() / "pub.csv").string());
    ASSERT_TRUE(exportStatementChosen(statement, acre(), kComma, d).written());
    // The same statement is exported again, now as the publication form with captions, names,
    // labels and the state row.
    d.exportPublication = true;
    ASSERT_TRUE(exportStatementChosen(statement, acre(), kComma, d).written());

    // The file is read in binary and a trailing '\r' is stripped from each line, so CRLF and LF
    // endings compare the same.
    const auto lines = [](const fs::path& f) {
        std::ifstream in(f, std::ios::binary);
        std::vector<std::string> out;
        for (std::string l; std::getline(in, l);)
            out.push_back(l.substr(0, l.size() - (!l.empty() && l.back() == '\r')));
        return out;
    };
    const auto raw = lines(dir.path() / "bruta.csv");
    // The raw form is the heading plus the three stored rows, with field names each ending in ';'
    // and no state row.
    ASSERT_EQ(raw.size(), 4u);
    EXPECT_EQ(raw[0], "ano;mun;faixa;idade;hom_int;mul_int;hom_dec;mul_dec;");

    const auto pub = lines(dir.path() / "pub.csv");
    ASSERT_EQ(pub.size(), 5u); // heading, three rows, the state
    // Windows-1252 on disk: the en dash is one byte, 0x96.
    EXPECT_EQ(pub[0], utf8ToCp1252("Ano;Código;Município;Faixa etária;Idade;Homens;Mulheres;"
                                   "Homens (não arredondado);Mulheres (não arredondado);"));
    EXPECT_EQ(pub[1], utf8ToCp1252("2011;0040;Rio Branco;0–4;0;223240;30000;223240,12;29999,50;"));
    // The state row carries the "UF" code, empty age group and age cells, and the 30014,75
    // rounding of 30014.749.
    EXPECT_EQ(pub[4], utf8ToCp1252("2011;UF;Acre (total);;;223255;30019;223254,79;30014,75;"));

    // The spreadsheet keeps numbers as numbers.
    d.saveFiles.push_back((dir.path() / "pub.xlsx").string());
    ASSERT_TRUE(exportStatementChosen(statement, acre(), kComma, d).written());
    // The spreadsheet is only checked for having been written with some content.
    EXPECT_GT(fs::file_size(dir.path() / "pub.xlsx"), 1000u);
}

// The same field name means other things in other tables: the birth survival
// ratios' HOM and MUL are ratios near 1, which rounded as persons would all
// read 1.
TEST(Presentation, ATableOwnLooksComeBeforeTheFieldsCommonOnes)
{
    // Without table looks, HOM and MUL fall back to the common person caption "Homens".
    ResultSet rs;
    rs.columns = {"UF", "HOM", "MUL"};
    rs.decimals = {-1, 4, 4};
    rs.rows = {{Value("12"), Value(0.96804), Value(0.973)}};
    PresentationContext ctx = acre();
    const PresentedTable asPersons = presentRows(rs, ctx);
    EXPECT_EQ(asPersons.columns[1].caption, "Homens");
    // The table's own looks replace both the captions and the rounding, so 0.96804 with four
    // decimals prints "0,9680".
    ctx.looks = birthSurvivalLooks();
    const PresentedTable t = presentRows(rs, ctx);
    ASSERT_EQ(t.columns.size(), 3u);
    EXPECT_EQ(t.columns[1].caption, "Sobrevivência ao nascer, homens");
    EXPECT_EQ(t.columns[2].caption, "Sobrevivência ao nascer, mulheres");
    EXPECT_EQ(presentedText(t, 0, 1, kComma, true), "0,9680");
    EXPECT_EQ(presentedText(t, 0, 2, kComma, true), "0,9730");
    // With no municipality column, no name column is inserted and no state row is added.
    EXPECT_EQ(t.rows.size(), 1u); // no municipality, no total

    // The censuses' counts are whole in tables that keep four decimals.
    ResultSet census;
    census.columns = {"UF", "MUN", "IDADE", "HOM", "MUL", "HOM_81"};
    census.decimals = {-1, -1, -1, 4, 4, 4};
    census.rows = {{Value("12"), Value("0040"), Value("080"), Value(1348.0), Value(1313.0), Value(2.0)}};
    // These looks print counts whole even though the table stores four decimals. stateTotal false
    // turns off the total row.
    ctx.looks = wholeCountLooks();
    ctx.stateTotal = false;
    const PresentedTable c = presentRows(census, ctx);
    // Six fields plus the inserted name column after MUN, which shifts HOM to 4 and HOM_81 to 6.
    ASSERT_EQ(c.columns.size(), 7u);
    EXPECT_EQ(presentedText(c, 0, 2, kComma, true), "Rio Branco");
    EXPECT_EQ(presentedText(c, 0, 3, kComma, true), "80+");
    EXPECT_EQ(c.columns[4].caption, "Homens");
    EXPECT_EQ(presentedText(c, 0, 4, kComma, true), "1.348");
    EXPECT_EQ(presentedText(c, 0, 6, kComma, true), "2");
    EXPECT_EQ(c.rows.size(), 1u);
}
