/*
 * Tests the text export: formatRegionalNumber's shortest form with a chosen decimal separator, the
 * bytes writeExportFile produces, the round trip through importText, and exportStatement and
 * exportQuery with their dialogs, progress and cancel. ScriptedDialogs supplies the save path a
 * person would choose and logs each message with its kind, so a test can check that exactly one
 * message was shown. Every end-to-end test also checks that no .tmp file remains, whether the
 * export succeeded, failed or was cancelled.
 */
#include "data/error.h"
#include "data/scripted_dialogs.h"
#include "data/table.h"
#include "data/text_exchange.h"
#include "data/text_util.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace demovia;
using demovia::test::readBytes;
using demovia::test::TempDir;
using demovia::test::writeBytes;

TEST(RegionalNumbers, ShortestGeneralFormWithTheRegionalSeparator)
{
    struct Case {
        double v;
        char decimal;
        const char* want;
    };
    // Numbers print in the shortest form within 15 significant digits: 0.1 + 0.2 gives 0,3 and 1/3
    // gives fifteen 3s. Very small and very large magnitudes switch to exponent form, and -0.0
    // prints as 0.
    const std::vector<Case> cases = {
        {0.5, ',', "0,5"},
        {1234.5, ',', "1234,5"},
        {1234.5, '.', "1234.5"},
        {2010, ',', "2010"},
        {-2.5, ',', "-2,5"},
        {-0.0, ',', "0"},
        {0.1 + 0.2, ',', "0,3"},
        {1.0 / 3, ',', "0,333333333333333"},
        {1e15, ',', "1000000000000000"},
        {123456789012.25, ',', "123456789012,25"},
        {0.00001, ',', "1e-05"},
        {1.5e20, ',', "1,5e+20"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatRegionalNumber(c.v, NumberFormat{c.decimal, c.decimal == ',' ? '.' : ','}), c.want) << c.v;
    // What the export writes, the import reads back to 15 digits.
    const NumberFormat comma{',', '.'};
    for (double v : {1.0 / 3, 1e-5, -1.5e20, 98765.4321, std::pow(1.1, 0.1)}) {
        // Formatting then parsing must return each value within one part in 10^14, matching the 15
        // digits the export keeps.
        double back = parseRegionalNumber(formatRegionalNumber(v, comma), comma);
        EXPECT_NEAR(back / v, 1.0, 1e-14) << v;
    }
}

TEST(TextExport, HeadingRowsSemicolonsCrLfAndWindows1252)
{
    TempDir d;
    ResultSet one;
    one.columns = {"v"};
    one.rows = {{Value(0.5)}};
    writeExportFile(d / "um.csv", one, NumberFormat{',', '.'});
    // Every line, the heading included, ends with ';' followed by CRLF.
    EXPECT_EQ(readBytes(d / "um.csv"), "v;\r\n0,5;\r\n");

    ResultSet rs;
    rs.columns = {"x", "nome", "n"};
    // Row two has a null, a text containing ';' written without quotes, and a negative fraction.
    // Row three is short, and its missing cells are written empty.
    rs.rows = {{Value(0.5), Value("São João"), Value(2010)}, {Value(), Value("a;b"), Value(-1.25)}, {Value(7)}};
    writeExportFile(d / "dois.csv", rs, NumberFormat{',', '.'});
    // Text is converted to Windows-1252, so each accented letter becomes a single byte, as in
    // S\xE3o.
    EXPECT_EQ(readBytes(d / "dois.csv"), "x;nome;n;\r\n"
                                         "0,5;S\xE3o Jo\xE3o;2010;\r\n"
                                         ";a;b;-1,25;\r\n"
                                         "7;;;\r\n");
}

TEST(TextExport, AnExportedFileImportsBackWithOneHeadingLine)
{
    TempDir d;
    const std::vector<FieldDef> fields = {{"uf", 'C', 2, 0}, {"mun", 'C', 4, 0}, {"pop", 'N', 12, 0},
                                          {"k", 'N', 19, 12}, {"nome", 'C', 20, 0}};
    // An empty template gives importText the schema for the table it builds.
    writeTable(d / "modelo.dbf", Table(fields));
    ResultSet rs;
    rs.columns = {"uf", "mun", "pop", "k", "nome"};
    rs.rows = {{Value("35"), Value("0050"), Value(1234567), Value(1.0095765827), Value("Açaí")},
               {Value("12"), Value("0001"), Value(0), Value(-0.000012345), Value("d'Aliança")}};
    for (char decimal : {',', '.'}) {
        SCOPED_TRACE(decimal);
        const NumberFormat fmt{decimal, decimal == ',' ? '.' : ','};
        writeExportFile(d / "t.csv", rs, fmt);
        // Skipping one line drops the heading. The returned count is the number of rows imported.
        ASSERT_EQ(importText(d / "t.csv", d / "t.dbf", d / "modelo.dbf", 1, fmt), 2u);
        Table t = readTable(d / "t.dbf");
        ASSERT_EQ(t.size(), 2u);
        for (std::size_t r = 0; r < 2; ++r) {
            EXPECT_EQ(t.rows[r][0].toText(), rs.rows[r][0].toText());
            EXPECT_EQ(t.rows[r][1].toText(), rs.rows[r][1].toText());
            EXPECT_EQ(t.rows[r][2].toDouble(), rs.rows[r][2].toDouble());
            // k has 12 decimals, so a value written with up to 15 digits comes back within 1e-12.
            EXPECT_NEAR(t.rows[r][3].toDouble(), rs.rows[r][3].toDouble(), 1e-12);
            EXPECT_EQ(t.rows[r][4].toText(), rs.rows[r][4].toText());
        }
    }
}

TEST(TextExport, StatementAsksForTheFileRunsAndReports)
{
    TempDir d;
    const std::vector<FieldDef> fields = {{"v", 'N', 10, 3}, {"nome", 'C', 10, 0}};
    Table t(fields);
    t.append({Value(0.5), Value("São")});
    writeTable(d / "t.dbf", t);
    writeTable(d / "vazia.dbf", Table(fields));
    // Builds a select over a quoted absolute path, so paths with spaces reach the engine intact.
    auto selectFrom = [&](const char* file) { return "select * from \"" + (d / file).string() + "\";"; };
    const std::string out = (d / "saida.csv").string();
    // A project's table chosen as the output file: refused, whatever window chose it.
    fs::create_directories(d / "P");
    // A folder holding detalhes.ini is treated as a project, and none of its tables may become an
    // export's output.
    writeBytes(d / "P" / "detalhes.ini", "[geral]\r\n");
    writeTable(d / "P" / "2015.dbf", t);
    const std::string projectTable = readBytes(d / "P" / "2015.dbf");

    struct Case {
        const char* name;
        std::string statement;
        std::optional<std::string> chosen; // nullopt: the person cancels
        bool result;
        std::string kind, message;         // the one message, if any
        std::optional<std::string> file;   // what saida.csv holds afterwards
    };
    // Each case shows at most one message. message is its beginning, since paths and the engine's
    // or system's text follow.
    const std::vector<Case> cases = {
        {"cancelled", selectFrom("t.dbf"), std::nullopt, false, "", "", std::nullopt},
        {"written", selectFrom("t.dbf"), out, true, "information", "Arquivo " + out + "\ncriado com sucesso",
         std::string("v;nome;\r\n0,5;S\xE3o;\r\n")},
        {"no rows", selectFrom("vazia.dbf"), out, false, "warning", "Sem registros a exportar", std::nullopt},
        {"missing table", selectFrom("nada.dbf"), out, false, "warning",
         "A consulta das informações a exportar falhou: ", std::nullopt},
        {"write refused", selectFrom("t.dbf"), (d / "naoha" / "saida.csv").string(), false, "error",
         "Não foi possível gravar o arquivo " + (d / "naoha" / "saida.csv").string() +
             ": No such file or directory.\n\nConfira o espaço livre no disco e a permissão de gravação da pasta.",
         std::nullopt},
        {"a project's table", selectFrom("t.dbf"), (d / "P" / "2015.dbf").string(), false, "warning",
         "O arquivo de saída " + (d / "P" / "2015.dbf").string() + " é uma tabela do projeto P", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        // Removes any output from the previous case. ec absorbs the error when there is nothing to
        // remove.
        fs::remove(out, ec);
        SqlEngine sql;
        ScriptedDialogs dialogs;
        // One queued answer for the save dialog, where nullopt stands for a cancel.
        dialogs.saveFiles.push_back(c.chosen);
        // The window's way: the outcome shown, or what was thrown.
        try {
            const ExportOutcome outcome = exportStatement(sql, c.statement, NumberFormat{',', '.'}, dialogs);
            EXPECT_EQ(outcome.written(), c.result);
            showExportOutcome(outcome, dialogs);
        } catch (const Error& e) {
            EXPECT_FALSE(c.result);
            // Thrown errors go to the dialogs as the window would show them, so the log is checked
            // the same way for both outcomes.
            dialogs.show(e);
        }
        if (c.kind.empty()) {
            EXPECT_TRUE(dialogs.log.empty());
        } else {
            ASSERT_EQ(dialogs.log.size(), 1u);
            EXPECT_EQ(dialogs.log[0].kind, c.kind);
            EXPECT_EQ(dialogs.log[0].text.substr(0, c.message.size()), c.message);
            if (c.name == std::string("missing table"))
                EXPECT_GT(dialogs.log[0].text.size(), c.message.size()); // the engine's own words follow
        }
        if (c.file)
            EXPECT_EQ(readBytes(out), *c.file);
        else
            EXPECT_FALSE(fs::exists(out));
        // Checked after every case, success included: no .tmp file may remain in the folder.
        for (const auto& e : fs::directory_iterator(d.path()))
            EXPECT_NE(e.path().extension(), ".tmp") << e.path(); // no half-written file left
    }
    // After all cases, the project table chosen as output still holds its original bytes.
    EXPECT_EQ(readBytes(d / "P" / "2015.dbf"), projectTable);
}

namespace {
// Records the progress and asks to cancel once it passes a share of the rows.
class CancelAt : public Feedback {
public:
    explicit CancelAt(double share) : m_share(share) {}
    void setProgress(long long done, long long total) override
    {
        last = {done, total};
        // The total > 0 check keeps a zero or unknown total from triggering a cancel.
        if (total > 0 && static_cast<double>(done) >= m_share * static_cast<double>(total))
            requestCancel();
    }
    std::pair<long long, long long> last{-1, -1};

private:
    double m_share;
};
} // namespace

// Text and spreadsheet exports report their rows to the end; a cancel leaves
// neither the file nor a temporary behind.
TEST(TextExport, ProgressToTheLastRowAndCancelWritesNothing)
{
    TempDir d;
    Table t({{"mun", 'C', 4, 0}, {"pop", 'N', 12, 0}});
    for (int i = 0; i < 3000; ++i)
        t.append({Value(mun4(i % 10000)), Value(static_cast<double>(i))});
    writeTable(d / "t.dbf", t);
    const std::string statement = "select * from \"" + (d / "t.dbf").string() + "\";";
    for (const char* name : {"saida.csv", "saida.xlsx"}) {
        SCOPED_TRACE(name);
        const fs::path out = d / name;
        SqlEngine sql;
        CancelAt never(2.0);
        const ExportOutcome done = exportQuery(sql, statement, out, NumberFormat{',', '.'}, &never);
        EXPECT_TRUE(done.written());
        EXPECT_EQ(done.rows, 3000u);
        // The last report must be 3000 of 3000, so progress reaches the final row and not just the
        // last batch.
        EXPECT_EQ(never.last, (std::pair<long long, long long>{3000, 3000}));
        ASSERT_TRUE(fs::exists(out));
        fs::remove(out);

        CancelAt half(0.5);
        // Cancelling at half throws ExportCancelled, and the last report seen stays short of the
        // end.
        EXPECT_THROW(exportQuery(sql, statement, out, NumberFormat{',', '.'}, &half), ExportCancelled);
        EXPECT_LT(half.last.first, 3000);
        // A cancelled export leaves neither the output file nor a temporary, for both the text and
        // the spreadsheet format.
        EXPECT_FALSE(fs::exists(out));
        for (const auto& e : fs::directory_iterator(d.path()))
            EXPECT_NE(e.path().extension(), ".tmp") << e.path();
    }
}
