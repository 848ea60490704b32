/*
 * Tests of SqlEngine against small dBase tables written into a fresh temporary directory by each
 * test. They cover parameters bound as values, a missing table, values too wide for their field,
 * blank numeric cells in calculation tables, comparison and conversion between numbers and texts,
 * batches, one file reached by several spellings of its path, and statements that are refused.
 * Most failure cases first save the table's bytes and compare them afterwards, so a failed
 * statement must leave the disk untouched. Some also query again to show that the engine's
 * in-memory copy was rolled back.
 */
#include "data/error.h"
#include "data/sql_engine.h"
#include "sql_fixture.h"

#include <gtest/gtest.h>

using namespace demovia;
using namespace demovia::test;

namespace {

// uf.dbf with three states and a small table of text codes beside it.
struct Tables {
    // dir is declared first, so it is constructed before uf and codes, whose initialisers build
    // paths inside it.
    TempDir dir;
    std::string uf = (dir / "uf.dbf").string();
    std::string codes = (dir / "codes.dbf").string();

    Tables()
    {
        // The third state, code 9 ("XX"), sorts first as a number but last as text, which the
        // comparison test relies on.
        writeTable(uf, fromTemplate("uf.dbf", {{33, "RJ", "Rio de Janeiro"}, {35, "SP", "São Paulo"}, {9, "XX", "Nove"}}));
        // Codes "9" and "009" share n = 9, so text and numeric comparisons give different rows.
        Table c({{"cod", 'C', 3, 0}, {"n", 'N', 5, 0}});
        c.append({"10", 10});
        c.append({"9", 9});
        c.append({"009", 9});
        writeTable(codes, c);
    }
    // Double quotes let a full path stand as the table name in a statement.
    std::string q(const std::string& path) const { return "\"" + path + "\""; }
};

const Texts kStates = {{"33", "RJ", "Rio de Janeiro"}, {"35", "SP", "São Paulo"}, {"9", "XX", "Nove"}};

TEST(SqlEngine, ParametersAreStoredAsGivenNeverReadAsStatementText)
{
    Tables t;
    SqlEngine sql;
    // A value holding quotes and a whole delete statement must be stored as plain text. It has to
    // fit the 30 characters ds_uf holds (31 fail below).
    const std::string name = "x\"; delete from \"uf.dbf\"; --'";
    ASSERT_LE(name.size(), 30u);
    // execute returns the number of rows affected.
    EXPECT_EQ(sql.execute("insert into " + t.q(t.uf) + " values (?, ?, ?);", {41, "P\"", name}), 1);

    Texts want = kStates;
    want.push_back({"41", "P\"", name});
    EXPECT_EQ(texts(readTable(t.uf).rows), want);
    ResultSet found = sql.query("select sigla from " + t.q(t.uf) + " where ds_uf = ? and id_uf = ?", {name, 41});
    EXPECT_EQ(texts(found.rows), (Texts{{"P\""}}));
    // Column lookup ignores case: the statement says sigla.
    EXPECT_EQ(found.column("SIGLA"), 0);

    // One placeholder with no parameter, and one placeholder with two, are both refused.
    EXPECT_THROW(sql.query("select * from " + t.q(t.uf) + " where id_uf = ?"), Error);
    EXPECT_THROW(sql.query("select * from " + t.q(t.uf) + " where id_uf = ?", {1, 2}), Error);
}

TEST(SqlEngine, MissingTableIsNamedAndNothingChanges)
{
    Tables t;
    const std::string before = readBytes(t.uf);
    const std::string missing = (t.dir / "nao_existe.dbf").string();
    // One insert, one delete and one join, each naming the missing file. A fresh engine per
    // statement keeps earlier reads from affecting the next.
    for (const std::string& s : {"insert into " + t.q(t.uf) + " select * from " + t.q(missing) + ";",
                                 "delete from " + t.q(missing) + " where id_uf = 35;",
                                 "select * from " + t.q(t.uf) + " as a, " + t.q(missing) + " as b"}) {
        SqlEngine sql;
        try {
            sql.run(s);
            ADD_FAILURE() << "no error for " << s;
        } catch (const Error& e) {
            // The message is exactly the prefix and the path as written in the statement.
            EXPECT_EQ(std::string(e.what()), "Tabela não encontrada: " + missing);
        }
        EXPECT_EQ(readBytes(t.uf), before);
    }
}

TEST(SqlEngine, ValueThatDoesNotFitFailsAndTheFileStaysAsItWas)
{
    Tables t;
    const std::string before = readBytes(t.uf);
    struct Case {
        std::string statement;
        std::vector<std::string> inMessage;
    };
    const std::vector<Case> cases = {
        {"insert into " + t.q(t.uf) + " values (123, \"PR\", \"Paraná\")", {"123", "id_uf"}},
        {"insert into " + t.q(t.uf) + " values (41, \"PRX\", \"Paraná\")", {"PRX", "sigla"}},
        {"update " + t.q(t.uf) + " set ds_uf = \"" + std::string(31, 'x') + "\" where id_uf = 35", {"ds_uf"}},
        {"update " + t.q(t.uf) + " set id_uf = \"abc\" where id_uf = 35", {"abc", "id_uf"}},
        {"insert into " + t.q(t.uf) + " select id_uf * 100, sigla, ds_uf from " + t.q(t.uf), {"id_uf"}},
    };
    SqlEngine sql;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statement);
        try {
            sql.execute(c.statement);
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            for (const auto& part : c.inMessage)
                EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << e.what();
        }
        EXPECT_EQ(readBytes(t.uf), before);
        // Memory went back too: the next statement sees the table as it is on disk.
        EXPECT_EQ(texts(sql.query("select * from " + t.q(t.uf)).rows), kStates);
    }
}

// The tables the calculation writes and reads hold a number in every numeric
// cell (the larger-area tables' year excepted): a blank one is a damaged file
// and no statement may leave one. Other tables keep their empty cells.
TEST(SqlEngine, CalculationTablesHoldANumberInEveryNumericCell)
{
    Tables t;
    // The second row's value in the men position is the one the error names hom_int; passing
    // Value() leaves it blank.
    const auto year = [](const Value& men) {
        return fromTemplate("PsFinais.dbf", {{"2011", "0010", "001", 0, 5, 6, 5.0, 6.0},
                                             {"2011", "0010", "001", 1, men, 7, 4.0, 7.0}});
    };
    // Both 2011.dbf and 2011_ext.dbf must be treated as calculation tables.
    const std::string y2011 = (t.dir / "2011.dbf").string(), adapted = (t.dir / "2011_ext.dbf").string();
    const std::string proj = (t.dir / "pop_proj.dbf").string();
    writeTable(y2011, year(Value()));
    writeTable(adapted, year(Value()));
    // 164 cells of 1.0 with the state in the first. The last is left blank and read back below as
    // ano, the one numeric cell allowed to be empty.
    Row noYear(164, Value(1.0));
    noYear[0] = Value("12");
    noYear[163] = Value();
    writeTable(proj, fromTemplate("pop_proj.dbf", {noYear}));
    // A table of the user's with an empty number.
    writeTable(t.codes, [] {
        Table c({{"cod", 'C', 3, 0}, {"n", 'N', 5, 0}});
        c.append({"10", Value()});
        return c;
    }());

    SqlEngine sql;
    // Reading a damaged calculation table fails at once, even for count(*), and names the record
    // and field.
    for (const std::string& damaged : {y2011, adapted}) {
        try {
            sql.query("select count(*) from " + t.q(damaged));
            ADD_FAILURE() << damaged << " lido";
        } catch (const Error& e) {
            // rfind(..., 0) == 0 checks that the message starts with this text.
            EXPECT_EQ(std::string(e.what()).rfind("Arquivo danificado: " + damaged + "\nO registro 2 tem o campo "
                                                  "numérico hom_int em branco.", 0), 0u) << e.what();
        }
    }
    // The user's table and the projection's blank year are read as NULL, not refused.
    EXPECT_EQ(texts(sql.query("select n is null from " + t.q(t.codes)).rows), (Texts{{"1"}}));
    EXPECT_EQ(texts(sql.query("select ano is null, hom_0 from " + t.q(proj)).rows), (Texts{{"1", "1"}}));

    writeTable(y2011, year(Value(3)));
    const std::string before = readBytes(y2011);
    // Blanking hom_int by update, and an insert that omits it, must both be refused.
    for (const std::string& s : {"update " + t.q(y2011) + " set hom_int = null where idade = 1",
                                 "insert into " + t.q(y2011) + " (ano, mun, faixa, idade) values ('2011', '0020', '001', 0)"}) {
        SCOPED_TRACE(s);
        // Run both outside and inside a batch. In a batch the refusal may come at execute or at
        // commit, so either must throw and write nothing.
        for (bool batch : {false, true}) {
            try {
                if (batch)
                    sql.beginBatch();
                sql.execute(s);
                if (batch)
                    sql.commitBatch();
                ADD_FAILURE() << "gravado";
            } catch (const Error& e) {
                EXPECT_NE(std::string(e.what()).find("O campo numérico hom_int ficaria em branco"), std::string::npos)
                    << e.what();
                EXPECT_NE(std::string(e.what()).find("tabela 2011.dbf, registro"), std::string::npos) << e.what();
            }
            // A batch left open after a failure is rolled back so the next pass begins outside a
            // batch.
            if (sql.inBatch())
                sql.rollbackBatch();
            EXPECT_EQ(readBytes(y2011), before);
        }
    }
    // The same nulls are accepted where a blank is allowed; each update touches one row.
    EXPECT_EQ(sql.execute("update " + t.q(t.codes) + " set n = null"), 1);
    EXPECT_EQ(sql.execute("update " + t.q(proj) + " set ano = null"), 1);
}

TEST(SqlEngine, NumbersCompareAsNumbersTextsAsTexts)
{
    Tables t;
    SqlEngine sql;
    struct Case {
        std::string statement;
        Texts rows;
    };
    const std::vector<Case> cases = {
        {"select sigla from " + t.q(t.uf) + " where id_uf = \"35\"", {{"SP"}}},
        {"select sigla from " + t.q(t.uf) + " where id_uf = '09'", {{"XX"}}},
        {"select sigla from " + t.q(t.uf) + " where id_uf < 10", {{"XX"}}},
        {"select sigla from " + t.q(t.uf) + " order by id_uf", {{"XX"}, {"RJ"}, {"SP"}}},
        {"select cod from " + t.q(t.codes) + " where cod > \"010\"", {{"10"}, {"9"}}},
        {"select cod from " + t.q(t.codes) + " where cod = 9", {{"9"}}}, // as the text "9"
        {"select cod from " + t.q(t.codes) + " where n = \"9\" order by cod", {{"009"}, {"9"}}},
        {"select cod from " + t.q(t.codes) + " order by cod", {{"009"}, {"10"}, {"9"}}},
        {"select n / 4, 1 / 4, cast (cod as integer) = n from " + t.q(t.codes) + " where cod = \"10\"",
         {{"2.5", "0.25", "1"}}},
        // grouping without an order comes in the order of the groups
        {"select cod, count (*) from " + t.q(t.codes) + " group by cod", {{"009", "1"}, {"10", "1"}, {"9", "1"}}},
        {"select n, count (*) as qtd from " + t.q(t.codes) + " group by n -- por valor", {{"9", "2"}, {"10", "1"}}},
        {"select a.cod, b.sigla from " + t.q(t.codes) + " a join " + t.q(t.uf) + " b on b.id_uf = a.n",
         {{"9", "XX"}, {"009", "XX"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(texts(sql.query(c.statement).rows), c.rows) << c.statement;

    // Into the file: a number in a text field is its plain text, a numeric text
    // in a numeric field is that number.
    sql.execute("insert into " + t.q(t.codes) + " values (35, \"0050\")");
    // A column list maps by name: n gets the text "7" stored as the number 7, cod gets 2.5 as the
    // text "2.5".
    sql.execute("insert into " + t.q(t.codes) + " (n, cod) values (?, ?)", {"7", 2.5});
    const Table codes = readTable(t.codes);
    EXPECT_EQ(texts(codes.rows[3]), (std::vector<std::string>{"35", "50"}));
    EXPECT_EQ(texts(codes.rows[4]), (std::vector<std::string>{"2.5", "7"}));
    EXPECT_TRUE(codes.rows[4][1].isNumber());
}

TEST(SqlEngine, BatchWritesAtCommitAndRollbackDropsTheChanges)
{
    Tables t;
    const std::string before = readBytes(t.uf);
    SqlEngine sql;
    const std::string insert = "insert into " + t.q(t.uf) + " values (?, ?, ?);";
    const std::string all = "select * from " + t.q(t.uf) + ";";

    sql.beginBatch();
    // Batches do not nest; a second begin is refused.
    EXPECT_THROW(sql.beginBatch(), Error);
    sql.execute(insert, {41, "PR", "Paraná"});
    // 420 does not fit id_uf. Only this statement is undone, and the batch goes on.
    EXPECT_THROW(sql.execute(insert, {420, "SC", "Santa Catarina"}), Error); // alone undone
    sql.execute(insert, {43, "RS", "Rio Grande do Sul"});
    sql.execute("delete from " + t.q(t.uf) + " where id_uf = 33");
    EXPECT_EQ(readBytes(t.uf), before); // nothing written yet
    // Statements in a batch see the batch's own changes: 33 is gone and 41 and 43 are appended.
    const Texts inBatch = {{"35", "SP", "São Paulo"}, {"9", "XX", "Nove"}, {"41", "PR", "Paraná"},
                           {"43", "RS", "Rio Grande do Sul"}};
    EXPECT_EQ(texts(sql.query(all).rows), inBatch);
    sql.commitBatch();
    EXPECT_FALSE(sql.inBatch());
    EXPECT_EQ(texts(readTable(t.uf).rows), inBatch);

    const std::string committed = readBytes(t.uf);
    sql.beginBatch();
    sql.execute("delete from " + t.q(t.uf));
    EXPECT_TRUE(sql.query(all).rows.empty());
    sql.rollbackBatch();
    EXPECT_EQ(texts(sql.query(all).rows), inBatch);
    EXPECT_EQ(readBytes(t.uf), committed);

    // SqlBatch closes the batch when it goes out of scope. Leaving by an exception rolls it back,
    // so both memory and disk stay as committed.
    try {
        SqlBatch batch(sql);
        sql.execute("delete from " + t.q(t.uf));
        throw Error("interrompido");
    } catch (const Error&) {
    }
    EXPECT_FALSE(sql.inBatch());
    EXPECT_EQ(texts(sql.query(all).rows), inBatch);
    EXPECT_EQ(readBytes(t.uf), committed);
}

TEST(SqlEngine, OneFileWhateverItsSpellingReadAgainWhenItChanges)
{
    Tables t;
    SqlEngine sql;
    // The same file by an upper-case name and by a path with a doubled slash.
    const std::string upper = (t.dir / "UF.DBF").string();
    const std::string doubled = t.dir.path().string() + "//uf.dbf";
    sql.execute("delete from \"" + upper + "\" where id_uf = 9");
    // The delete made through UF.DBF is seen through the other spelling, so both name one table.
    EXPECT_EQ(texts(sql.query("select sigla from \"" + doubled + "\"").rows), (Texts{{"RJ"}, {"SP"}}));

    // Rewritten by another writer with the same size: seen at the next statement.
    writeTable(t.uf, fromTemplate("uf.dbf", {{33, "RX", "Rio de Janeiro"}, {35, "SP", "São Paulo"}}));
    EXPECT_EQ(texts(sql.query("select sigla from \"" + t.uf + "\"").rows), (Texts{{"RX"}, {"SP"}}));
    std::filesystem::remove(t.uf);
    // Once the file is gone, the engine refuses to query it.
    EXPECT_THROW(sql.query("select sigla from \"" + t.uf + "\""), Error);
}

TEST(SqlEngine, BadStatementsFailWithAnError)
{
    Tables t;
    const std::string before = readBytes(t.uf);
    const std::string uf = t.q(t.uf);
    SqlEngine sql;
    struct Case {
        std::string statement;
        std::string inMessage;
    };
    // Each case must fail with the phrase given, whether it is a syntax error, more than one
    // statement, an unsupported command, an unclosed quote or parenthesis, an empty statement, or
    // an update naming no table file.
    const std::vector<Case> cases = {
        {"select * from " + uf + " where id_uf = = 1", "syntax error"},
        {"select nada from " + uf, "no such column: nada"},
        {"insert into " + uf + " values (1, 2)", "3 columns but 2 values"},
        {"select * from " + uf + "; delete from " + uf, "um comando"},
        {"selec * from " + uf, "não suportado"},
        {"drop table x", "não suportado"},
        {"attach database 'x.db' as x", "não suportado"},
        {"select * from \"" + t.uf, "aspas"},
        {"select (1 from " + uf, "parênteses"},
        {"  ;", "vazio"},
        {"update sigla set id_uf = 1", "tabela"},
    };
    for (const auto& c : cases) {
        try {
            sql.run(c.statement);
            ADD_FAILURE() << "no error for " << c.statement;
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.inMessage), std::string::npos) << e.what();
        }
    }
    // query accepts only a select and execute only a change; each refuses the other.
    EXPECT_THROW(sql.query("delete from " + uf), Error);
    EXPECT_THROW(sql.execute("select * from " + uf), Error);
    // None of the refused statements touched the file or the engine's copy.
    EXPECT_EQ(readBytes(t.uf), before);
    EXPECT_EQ(texts(sql.query("select * from " + uf).rows), kStates);
}

} // namespace
