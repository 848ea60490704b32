/*
 * Tests importText, which reads a semicolon-separated text file into a table shaped by a template,
 * along with parseRegionalNumber and splitFields. Each test builds a Folders fixture holding two
 * empty templates, the input text and an output folder. It then compares the imported rows as
 * texts, the exact error message and the set of files in the output folder. The failure and cancel
 * tests require that any existing target stays byte for byte and that no file is added to the
 * output folder.
 */
#include "data/error.h"
#include "data/scripted_dialogs.h"
#include "data/table.h"
#include "data/text_exchange.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>

using namespace demovia;
using demovia::test::readBytes;
using demovia::test::TempDir;
using demovia::test::writeBytes;

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Two small templates: codes and numbers (A), and texts ending with a number (T).
const std::vector<FieldDef> kFieldsA = {{"uf", 'C', 2, 0},  {"mun", 'C', 4, 0}, {"a", 'N', 8, 0},
                                        {"b", 'N', 12, 3}, {"c", 'N', 8, 0},   {"d", 'C', 6, 0}};
const std::vector<FieldDef> kFieldsT = {{"t1", 'C', 5, 0}, {"t2", 'C', 5, 0}, {"t3", 'C', 5, 0}, {"n", 'N', 4, 0}};

// Each instance has its own TempDir, so cases share no files. The templates hold no rows, only the
// schema importText copies.
struct Folders {
    TempDir dir;
    fs::path tplA, tplT, text, out;
    Folders()
    {
        fs::create_directories(dir / "tpl");
        fs::create_directories(dir / "out");
        tplA = dir / "tpl" / "a.dbf";
        tplT = dir / "tpl" / "t.dbf";
        text = dir / "in.txt";
        out = dir / "out";
        writeTable(tplA, Table(kFieldsA));
        writeTable(tplT, Table(kFieldsT));
    }
    // Names are kept in a set, so comparisons ignore directory order and reveal any stray file.
    std::set<std::string> outFiles() const
    {
        std::set<std::string> s;
        for (const auto& e : fs::directory_iterator(out))
            s.insert(e.path().filename().string());
        return s;
    }
};

// Numeric cells are compared by their text, so a number missing from a line shows as "0" and a
// fraction as "2.5".
Rows textsOf(const Table& t)
{
    Rows r;
    for (const auto& row : t.rows) {
        std::vector<std::string> v;
        for (const auto& c : row)
            v.push_back(c.toText());
        r.push_back(v);
    }
    return r;
}

// The table already in place before a failed import.
Table oldTable(const std::vector<FieldDef>& f)
{
    Table t(f);
    Row r(f.size());
    for (std::size_t i = 0; i < f.size(); ++i)
        r[i] = f[i].isNumeric() ? Value(9.0) : Value("zz");
    t.append(r);
    return t;
}

// skip is the number of heading lines to drop. want holds the expected rows as texts, one per
// imported line.
struct ImportCase {
    const char* name;
    char tpl; // 'A' or 'T'
    std::string bytes;
    int skip;
    Rows want;
};

} // namespace

TEST(TextImport, LinesFieldsQuotesAndNumbersBecomeRows)
{
    const NumberFormat comma{',', '.'};
    // Missing numeric fields become 0 and missing texts stay empty. Splitting happens before
    // quotes are stripped, so "x;y" gives two fields. Widths count characters, so "São P" fits a
    // 5-wide field.
    const std::vector<ImportCase> cases = {
        {"line ending with ';' fills four columns", 'A', "35;0050;\"12\";7;\r\n", 0,
         {{"35", "0050", "12", "7", "0", ""}}},
        {"a final ';' opens no field", 'A', "35;0050;\r\n", 0, {{"35", "0050", "0", "0", "0", ""}}},
        {"a;;b gives three fields", 'T', "a;;b\r\n", 0, {{"a", "", "b", "0"}}},
        {"quoted x;y splits, each losing its own quote", 'T', "\"x;y\"\r\n", 0, {{"x", "y", "", "0"}}},
        {"quotes removed at each end independently", 'T', "\"ab;cd\";\"a\"b\"\r\n", 0, {{"ab", "cd", "a\"b", "0"}}},
        {"text up to its width, counted in characters", 'T', "abcde;São P\r\n", 0, {{"abcde", "São P", "", "0"}}},
        {"fields beyond the last column ignored", 'T', "a;b;c;1;x;y\r\n", 0, {{"a", "b", "c", "1"}}},
        {"a shorter line inherits nothing", 'T', "a;b;c;1\r\nz\r\n", 0, {{"a", "b", "c", "1"}, {"z", "", "", "0"}}},
        {"blank lines add no row", 'T', "a\r\n\r\n  \t\r\nb\r\n", 0, {{"a", "", "", "0"}, {"b", "", "", "0"}}},
        {"last line without line end", 'T', "a\r\nb", 0, {{"a", "", "", "0"}, {"b", "", "", "0"}}},
        {"trailing empty lines add nothing", 'T', "a\r\n\r\n\r\n", 0, {{"a", "", "", "0"}}},
        {"LF alone ends a line", 'T', "a\nb\n", 0, {{"a", "", "", "0"}, {"b", "", "", "0"}}},
        {"CR alone ends a line", 'T', "a\rb\r", 0, {{"a", "", "", "0"}, {"b", "", "", "0"}}},
        {"a final Ctrl-Z, line ends after it", 'T', "a\r\nb\x1A\r\n\x1A", 0, {{"a", "", "", "0"}, {"b", "", "", "0"}}},
        {"heading line skipped", 'A', "uf;mun;a;b\r\n35;0050;1;2,5", 1, {{"35", "0050", "1", "2.5", "0", ""}}},
        {"regional numbers: sign, grouping, blanks, exponent", 'A', "35;1; -1.234 ;1.234,567; 3E2 ;x", 0,
         {{"35", "1", "-1234", "1234.567", "300", "x"}}},
        {"Windows-1252 text", 'T', "S\xE3o;Jos\xE9\r\n", 0, {{"São", "José", "", "0"}}},
        {"UTF-8 text with byte order mark", 'T', "\xEF\xBB\xBFSão;José\r\n", 0, {{"São", "José", "", "0"}}},
        {"empty file gives an empty table", 'T', "", 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Folders f;
        writeBytes(f.text, c.bytes);
        const fs::path target = f.out / "x.dbf";
        try {
            // The returned count must equal the number of expected rows. An empty file imports
            // zero rows and still creates the table.
            EXPECT_EQ(importText(f.text, target, c.tpl == 'A' ? f.tplA : f.tplT, c.skip, comma), c.want.size());
        } catch (const Error& e) {
            ADD_FAILURE() << e.what();
            continue;
        }
        Table t = readTable(target);
        EXPECT_EQ(t.fields.size(), (c.tpl == 'A' ? kFieldsA : kFieldsT).size());
        EXPECT_EQ(textsOf(t), c.want);
        // Only the target is written into the output folder. No temporary or extra file may
        // remain.
        EXPECT_EQ(f.outFiles(), std::set<std::string>{"x.dbf"});
    }
}

TEST(TextImport, ReplacesAnOldTargetWhenTheWholeFileWasRead)
{
    Folders f;
    const fs::path target = f.out / "X.DBF";
    writeTable(target, oldTable(kFieldsT));
    writeBytes(f.text, "novo\r\n");
    // The name is matched without regard to case, and the file keeps its own.
    ASSERT_EQ(importText(f.text, f.out / "x.dbf", f.tplT, 0, NumberFormat{}), 1u);
    EXPECT_EQ(textsOf(readTable(target)), (Rows{{"novo", "", "", "0"}}));
    // The old file keeps its own upper-case name rather than taking the case passed to importText.
    EXPECT_EQ(f.outFiles(), std::set<std::string>{"X.DBF"});
}

TEST(TextImport, AFailedReadLeavesTheTargetByteForByte)
{
    // Each message begins with the file and line, then the cause, and says what to fix.
    struct FailCase {
        const char* name;
        std::string bytes;
        std::string errorPart;
    };
    const std::vector<FailCase> cases = {
        {"heading line read as data", "uf;mun;a;b\r\n35;0050;1;2\r\n",
         "in.txt, linha 1, campo 3 (a): 'a': a linha parece ser de títulos, não de dados; apague-a do arquivo ou "
         "mande pular uma linha de títulos"},
        {"a name in a later line is no heading", "35;0050;1;2\r\n35;0050;abc;2\r\n",
         "in.txt, linha 2, campo 3 (a): 'abc' não é um número no formato regional"},
        {"bad line in the middle", "35;0050;1;2\r\n\r\n35;0050;x;2\r\n35;0050;1;2\r\n",
         "in.txt, linha 3, campo 3 (a): 'x' não é um número no formato regional"},
        {"empty numeric field", "35;0050;;\r\n", "linha 1, campo 3 (a): o campo está vazio; é esperado um número"},
        {"number too wide for its field", "35;0050;123456789\r\n", "linha 1, campo 3 (a): O valor 123456789 não cabe"},
        {"decimal point under a decimal comma", "35;0050;1;0.5\r\n",
         "linha 1, campo 4 (b): '0.5' usa o separador decimal '.' e o esperado é ','; troque o separador no arquivo "
         "ou escolha o separador decimal '.'"},
        {"UTF-16 named as such", std::string("\xFF\xFE" "3\0" "5\0;\0" "1\0\r\0\n\0", 14),
         "in.txt está gravado em UTF-16, uma codificação de texto que a importação não lê.\n\nGrave-o de novo como "
         "texto UTF-8 ou Windows-1252"},
        {"UTF-16 without byte order mark", std::string("3\0" "5\0;\0" "0\0" "0\0" "5\0" "0\0;\0" "1\0\r\0\n\0", 22),
         "in.txt está gravado em UTF-16"},
        {"Windows-1252 bytes shown readable", "35;0050;S\xE3o\r\n", "linha 1, campo 3 (a): 'São' não é um número"},
        {"number out of range", "35;0050;1e999\r\n", "linha 1, campo 3 (a)"},
        {"a code longer than its field is refused, never cut", "35;1234567;1\r\n",
         "linha 1, campo 2 (mun): '1234567' tem 7 caracteres e o campo comporta 4"},
        {"comma as separator", "35,0050,1,2\r\n", "linha 1, campo 1 (uf): '35,0050,1,2' tem 11 caracteres"},
        {"tab as separator", "35\t0050\t1\t2\r\n", "linha 1, campo 1 (uf): '35\\x090050\\x091\\x092' tem 11 caracteres"},
        {"NUL bytes in a code", std::string("35\0\0;0050;1;2\r\n", 17), "in.txt tem um byte nulo (NUL) na linha 1"},
        {"binary garbage", "35;0050;1;2\r\n" + std::string("35;0050;\x01\xFF\x00\x7F;2\r\n", 16),
         "in.txt tem um byte nulo (NUL) na linha 2"},
        {"binary garbage without NUL", "35;0050;\x01\xFF\x7F;2\r\n", "linha 1, campo 3 (a): '\\x01ÿ\\x7F'"},
        {"a Ctrl-Z with data after it", "35;0050;1;2\r\n\r\n35;0050;1;2\x1A\r\n35;0050;3;4\r\n",
         "in.txt termina antes do fim: na linha 3 há um caractere de fim de arquivo (Ctrl-Z)"},
    };
    for (const auto& c : cases) {
        // Each case runs twice, once with an old target in place and once with none.
        for (bool targetExisted : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (targetExisted ? " (old target)" : " (no target)"));
            Folders f;
            const fs::path target = f.out / "x.dbf";
            std::string before;
            if (targetExisted) {
                writeTable(target, oldTable(kFieldsA));
                before = readBytes(target);
            }
            writeBytes(f.text, c.bytes);
            try {
                importText(f.text, target, f.tplA, 0, NumberFormat{',', '.'});
                ADD_FAILURE() << "imported";
            } catch (const Error& e) {
                const std::string text = e.what();
                // Every failure is shown as a warning, whatever its cause.
                EXPECT_EQ(e.shown(), Error::Shown::Warning);
                // The message begins either with "Arquivo " and the text file's path or with "O
                // arquivo ".
                EXPECT_TRUE(text.rfind("Arquivo " + f.text.string(), 0) == 0 || text.rfind("O arquivo ", 0) == 0)
                    << text;
                EXPECT_NE(text.find(c.errorPart), std::string::npos) << text;
                EXPECT_EQ(text.find("outra aplicação"), std::string::npos) << text;
            }
            // An existing target keeps its bytes and remains alone in the folder. With no old
            // target, nothing may be created.
            if (targetExisted) {
                EXPECT_EQ(readBytes(target), before);
                EXPECT_EQ(f.outFiles(), std::set<std::string>{"x.dbf"});
            } else {
                EXPECT_TRUE(f.outFiles().empty());
            }
        }
    }
}

TEST(TextImport, FilesThatCannotBeUsedStopBeforeAnythingChanges)
{
    struct FailCase {
        const char* name;
        // Adjusts the folders; returns {text file, target, template}.
        std::function<std::array<fs::path, 3>(Folders&)> setup;
        // The whole message, from the paths.
        std::function<std::string(const std::array<fs::path, 3>&)> message;
    };
    // setup may alter the folders and returns the text file, target and template paths. message
    // builds the expected text from those paths.
    const std::vector<FailCase> cases = {
        {"missing text file",
         [](Folders& f) { return std::array<fs::path, 3>{f.dir / "nada.txt", f.out / "x.dbf", f.tplT}; },
         [](const auto& p) {
             return "Arquivo não encontrado: " + p[0].string() + "\n\nConfira o nome e a pasta do arquivo.";
         }},
        {"text file is a folder",
         [](Folders& f) { return std::array<fs::path, 3>{f.out, f.out / "x.dbf", f.tplT}; },
         [](const auto& p) {
             return "Não é um arquivo: " + p[0].string() + "\n\nEscolha um arquivo de texto, não uma pasta.";
         }},
        {"missing template",
         [](Folders& f) { return std::array<fs::path, 3>{f.text, f.out / "x.dbf", f.dir / "tpl" / "nada.dbf"}; },
         [](const auto& p) { return "A tabela modelo " + p[2].string() + " não pôde ser lida: "; }},
        {"damaged template",
         [](Folders& f) {
             writeBytes(f.dir / "tpl" / "ruim.dbf", "not a table");
             return std::array<fs::path, 3>{f.text, f.out / "x.dbf", f.dir / "tpl" / "ruim.dbf"};
         },
         [](const auto& p) { return "A tabela modelo " + p[2].string() + " não pôde ser lida: "; }},
        {"target folder missing",
         [](Folders& f) { return std::array<fs::path, 3>{f.text, f.dir / "naoha" / "x.dbf", f.tplT}; },
         [](const auto& p) {
             return "Não é possível gravar na pasta " + p[1].parent_path().string() +
                    ": a pasta não existe.\n\nConfira se a pasta existe e se há permissão de gravação e espaço nela.";
         }},
        {"target is a folder",
         [](Folders& f) {
             fs::create_directories(f.out / "x.dbf");
             return std::array<fs::path, 3>{f.text, f.out / "x.dbf", f.tplT};
         },
         [](const auto& p) {
             return "O destino " + p[1].string() + " não é um arquivo de tabela.\n\nEscolha outro nome para a "
                    "tabela importada.";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Folders f;
        writeBytes(f.text, "a;b;c;1\r\n");
        // An unrelated table in the output folder must survive every failure unchanged.
        writeTable(f.out / "outra.dbf", oldTable(kFieldsT));
        const std::string other = readBytes(f.out / "outra.dbf");
        auto p = c.setup(f);
        // Taken after setup, so a folder setup creates counts as already there.
        const auto setUp = f.outFiles();
        try {
            importText(p[0], p[1], p[2], 0, NumberFormat{});
            ADD_FAILURE() << "imported";
        } catch (const Error& e) {
            // The whole message, or its beginning where the system's words follow.
            const std::string want = c.message(p);
            // A trailing space marks a prefix where the system's own error text follows.
            if (want.back() == ' ')
                EXPECT_EQ(std::string(e.what()).rfind(want, 0), 0u) << e.what();
            else
                EXPECT_EQ(e.what(), want);
        }
        EXPECT_EQ(f.outFiles(), setUp);
        EXPECT_EQ(readBytes(f.out / "outra.dbf"), other);
    }
}

TEST(RegionalNumbers, AcceptedAndRefusedNotations)
{
    struct Case {
        const char* text;
        NumberFormat fmt;
        std::optional<double> want; // nullopt: refused
    };
    const NumberFormat comma{',', '.'};
    const NumberFormat point{'.', ','};
    // After an optional first group of one to three digits not starting with 0, thousands groups
    // have exactly three digits, and the decimal separator must be the chosen one. Exponents are
    // accepted, while nan, inf, hex and overflowing values are refused.
    const std::vector<Case> cases = {
        {"0,5", comma, 0.5},
        {"1.234,5", comma, 1234.5},
        {"12.345.678", comma, 12345678},
        {" -3,25\t", comma, -3.25},
        {"+7", comma, 7},
        {",5", comma, 0.5},
        {"5,", comma, 5},
        {"1,5E-3", comma, 0.0015},
        {"2e+2", comma, 200},
        {"1,234.5", point, 1234.5},
        {"0.5", point, 0.5},
        {"", comma, std::nullopt},
        {"   ", comma, std::nullopt},
        {"0.5", comma, std::nullopt},      // a decimal point is not a comma
        {"1.23,4", comma, std::nullopt},   // groups are of three digits
        {"1234.567", comma, std::nullopt}, // a first group has at most three
        {"1.234", comma, 1234},
        {"0.056", comma, std::nullopt},    // "0" never opens a group of thousands
        {"00.056", comma, std::nullopt},
        {"012.345", comma, std::nullopt},
        {"12.34", comma, std::nullopt},
        {"1.2345", comma, std::nullopt},
        {"0,972", comma, 0.972},
        {"0,056", point, std::nullopt},
        {"1,000", point, 1000},
        {"0,5", point, std::nullopt},
        {"1,2,3", comma, std::nullopt},
        {"--1", comma, std::nullopt},
        {"- 1", comma, std::nullopt},
        {"1e", comma, std::nullopt},
        {"12 34", comma, std::nullopt},
        {"abc", comma, std::nullopt},
        {"nan", comma, std::nullopt},
        {"inf", comma, std::nullopt},
        {"0x10", comma, std::nullopt},
        {"1e999", comma, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.want) {
            EXPECT_DOUBLE_EQ(parseRegionalNumber(c.text, c.fmt), *c.want);
        } else {
            EXPECT_THROW(parseRegionalNumber(c.text, c.fmt), Error);
        }
    }
}

TEST(FieldSplitter, SplitsLikeTheImportButKeepsQuotes)
{
    struct Case {
        const char* line;
        bool result;
        std::vector<std::string> want; // the first entries after the call
    };
    // Surrounding blanks are trimmed, quotes are kept, and a final separator opens no field. A
    // blank line returns false, and entries past the filled ones keep their old contents.
    const std::vector<Case> cases = {
        {"  a;b  ", true, {"a", "b", "old"}},
        {"a;;b", true, {"a", "", "b", "old"}},
        {"a;b;", true, {"a", "b", "old"}},
        {"\"x;y\"", true, {"\"x", "y\"", "old"}},
        {";", true, {"", "old"}},
        {" \t ", false, {"old", "old"}},
        {"", false, {"old"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        FieldArray fields;
        fields.fill("old");
        EXPECT_EQ(splitFields(c.line, fields), c.result);
        for (std::size_t i = 0; i < c.want.size(); ++i)
            EXPECT_EQ(fields[i], c.want[i]) << "entry " << i;
    }

    // At most 200 fields are filled; the rest of a longer line is dropped.
    std::string longLine;
    for (int i = 0; i < 250; ++i)
        longLine += std::to_string(i) + ";";
    FieldArray fields;
    // Still true for a line cut to 200 fields. The 201st and later numbers are dropped.
    ASSERT_TRUE(splitFields(longLine, fields));
    EXPECT_EQ(fields[0], "0");
    EXPECT_EQ(fields[199], "199");
}

namespace {
// Records the progress reported and asks to cancel once it passes a share of the file.
class RecordingFeedback : public Feedback {
public:
    explicit RecordingFeedback(double cancelAt) : m_cancelAt(cancelAt) {}
    void setProgress(long long done, long long total) override
    {
        progress.emplace_back(done, total);
        // Compares done as a share of total. A cancelAt above 1 cancels only if done passes the
        // total.
        if (total > 0 && static_cast<double>(done) / static_cast<double>(total) >= m_cancelAt)
            requestCancel();
    }
    void jobEnded() override { ++ended; }

    std::vector<std::pair<long long, long long>> progress;
    int ended = 0;

private:
    double m_cancelAt;
};
} // namespace

// A long import tells how far it is in bytes of the file; a cancel stops it
// with the old table untouched.
TEST(TextImport, ProgressToTheEndAndCancelKeepsTheOldTable)
{
    Folders f;
    std::string text;
    // 2000 lines of three texts and a number under 1000, which fits the 4-wide field n.
    for (int i = 0; i < 2000; ++i)
        text += "ab;cd;ef;" + std::to_string(i % 1000) + "\r\n";
    writeBytes(f.text, text);
    // Progress is measured in bytes of the text file, so the expected total is its size.
    const long long size = static_cast<long long>(text.size());
    const fs::path target = f.out / "x.dbf";
    writeTable(target, oldTable(kFieldsT));
    const std::string before = readBytes(target);

    RecordingFeedback whole(2.0); // never cancels
    ASSERT_EQ(importText(f.text, target, f.tplT, 0, NumberFormat{}, &whole), 2000u);
    EXPECT_EQ(readTable(target).size(), 2000u);
    // From the second report on, every total is the file size and done never decreases. The last
    // report reaches the full size.
    ASSERT_GE(whole.progress.size(), 3u);
    for (std::size_t i = 1; i < whole.progress.size(); ++i) {
        EXPECT_EQ(whole.progress[i].second, size);
        EXPECT_LE(whole.progress[i - 1].first, whole.progress[i].first);
    }
    EXPECT_EQ(whole.progress.back().first, size);
    // jobEnded is called exactly once per import, and the cancel below expects the same.
    EXPECT_EQ(whole.ended, 1);

    // Restores the old target. Comparing it with before relies on writeTable giving the same bytes
    // for the same table.
    writeTable(target, oldTable(kFieldsT));
    RecordingFeedback half(0.5);
    EXPECT_THROW(importText(f.text, target, f.tplT, 0, NumberFormat{}, &half), ImportCancelled);
    EXPECT_EQ(readBytes(target), before);
    EXPECT_EQ(f.outFiles(), std::set<std::string>{"x.dbf"});
    EXPECT_EQ(half.ended, 1);
    // The cancelled import stopped before the last byte of the file was reported.
    EXPECT_LT(half.progress.back().first, size);
}
