/*
 * Tests the census import and grouping, each against a scratch project folder P. censusText builds
 * census files from CensusLine rows whose counts come from a function of sex and age. importCensus
 * writes the wide table CENSO<n>.db, the count table contado<n>.dbf and a long table with one row
 * per municipality and age, and groupCensuses pairs census 1 with census 2 into age-group tables.
 * Every refusal must name the file and the line, and must leave the tables written earlier byte
 * for byte as they were.
 */
#include "data/atomic_file.h"
#include "data/census.h"
#include "data/error.h"
#include "data/scripted_dialogs.h"
#include "data/text_util.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <functional>

using namespace demovia;

namespace {

// count(sex, age) for one municipality; sex 0 men, 1 women; age 0..81.
using CountFn = std::function<long long(int, int)>;

// uf and mun are written as given, so tests can feed codes that still need normalising, such as
// "0100" or "3550308".
struct CensusLine {
    std::string uf, mun;
    CountFn count;
};

// Ages 0 to 81 give 82 counts per sex, so each line has 2 + 164 = 166 fields, the count that the
// wide tables and the length refusals expect. Lines end in CRLF.
std::string censusText(const std::vector<CensusLine>& lines)
{
    std::string text;
    for (const auto& l : lines) {
        text += l.uf + ";" + l.mun;
        for (int s = 0; s < 2; ++s)
            for (int a = 0; a <= 81; ++a)
                text += ";" + std::to_string(l.count(s, a));
        text += "\r\n";
    }
    return text;
}

// A municipality whose counts tell where they came from.
CountFn counts(int base) { return [base](int s, int a) { return static_cast<long long>(base + 100 * s + a); }; }

class CensusTest : public ::testing::Test {
protected:
    test::TempDir dir;
    fs::path project = dir.path() / "P";
    // The first separator is the decimal one: the refusal of "0.012" below expects ','.
    NumberFormat fmt{',', '.'};
    ScriptedDialogs dialogs;

    void SetUp() override { fs::create_directories(project); }

    // Writes c<census>.txt and runs the import through the scripted dialogs. Its result is empty
    // when the import is declined with a dialog rather than a throw.
    std::optional<CensusImport> import(int census, const std::vector<CensusLine>& lines, const std::string& uf = "35")
    {
        fs::path file = dir / ("c" + std::to_string(census) + ".txt");
        test::writeBytes(file, censusText(lines));
        return test::shownBy(dialogs, [&] { return importCensus(test::appDir(), project, uf, census, file, fmt); });
    }
};

} // namespace

TEST_F(CensusTest, ImportNormalisesCodesAndCountsAndKeepsOnlyTheState)
{
    // Only men at age 0 count 0; every other count is 12 plus the age, so HOM_1 is 13.
    CountFn withZero = [](int s, int a) -> long long { return s == 0 && a == 0 ? 0 : 12 + a; };
    auto r = import(1, {{"35", "50", withZero}, {"33", "1", counts(7)}, {"35", "0100", counts(1000)},
                        {"35", "7", counts(2000)}});
    ASSERT_TRUE(r) << dialogs.lastText();
    // The state-33 line is dropped, leaving 3 municipalities and 3 × 81 = 243 records.
    EXPECT_EQ(r->municipalities, 3);
    EXPECT_EQ(r->recordCount, "243");

    Table wide = readTable(project / "CENSO1.db");
    ASSERT_EQ(wide.size(), 3u);
    EXPECT_EQ(wide.fields.size(), 166u);
    EXPECT_EQ(wide.rows[0][0].toText(), "35");
    // Both "50" and "7" are padded to four digits, and rows keep the file's order (0050, 0100,
    // 0007), not sorted order.
    EXPECT_EQ(wide.rows[0][1].toText(), "0050");
    EXPECT_EQ(wide.rows[0][2].toDouble(), 1.0); // HOM_0 was 0
    EXPECT_EQ(wide.rows[0][3].toDouble(), 13.0);
    EXPECT_EQ(wide.rows[2][1].toText(), "0007");
    // Beside them, the counts as they were: the 0 is kept.
    Table counted = readTable(project / "contado1.dbf");
    ASSERT_EQ(counted.size(), 3u);
    EXPECT_EQ(counted.fields.size(), 166u);
    EXPECT_EQ(counted.rows[0][1].toText(), "0050");
    EXPECT_EQ(counted.rows[0][2].toDouble(), 0.0);
    EXPECT_EQ(counted.rows[0][3].toDouble(), 13.0);
    // Row 2 comes from counts(2000), and its last field is MUL_81: 2000 + 100 + 81 = 2181.
    EXPECT_EQ(counted.rows[2][165].toDouble(), 2181.0);

    // Age by age, each age in the wide table's row order.
    Table longT = readTable(project / "censo1.dbf");
    // That is 3 municipalities × 82 ages. Row i holds age i / 3 and municipality i % 3 in
    // wide-table order; for example, row 4 is age 1 of 0100, whose HOM is 1000 + 1 = 1001.
    ASSERT_EQ(longT.size(), 246u);
    const int fMun = longT.field("MUN"), fAge = longT.field("IDADE"), fH = longT.field("HOM"), fM = longT.field("MUL");
    const char* order[] = {"0050", "0100", "0007"};
    for (std::size_t i = 0; i < longT.size(); ++i) {
        const Row& row = longT.rows[i];
        int age = static_cast<int>(i / 3);
        ASSERT_EQ(row[static_cast<std::size_t>(fAge)].toText(), formatMask(age, "000")) << i;
        ASSERT_EQ(row[static_cast<std::size_t>(fMun)].toText(), order[i % 3]) << i;
    }
    EXPECT_EQ(longT.rows[4][static_cast<std::size_t>(fH)].toDouble(), 1001.0); // 0100, age 1
    EXPECT_EQ(longT.rows[245][static_cast<std::size_t>(fM)].toDouble(), 2181.0); // 0007, age 81
}

TEST_F(CensusTest, AFileWithoutTheStateOrWithABadValueKeepsTheCensusImportedBefore)
{
    ASSERT_TRUE(import(2, {{"35", "1", counts(10)}, {"35", "2", counts(20)}}));
    const std::string wide = test::readBytes(project / "CENSO2.db"), longT = test::readBytes(project / "CENSO2.dbf");

    // A file with only state-33 lines is declined with a warning, whereas the bad value in bad.txt
    // throws; both must leave census 2 untouched.
    EXPECT_FALSE(import(2, {{"33", "1", counts(10)}, {"33", "2", counts(20)}}));
    EXPECT_TRUE(dialogs.saw("warning", "Esse arquivo não possui registro para a UF escolhida."));

    test::writeBytes(dir / "bad.txt", "35;1;12;x\r\n");
    EXPECT_THROW(importCensus(test::appDir(), project, "35", 2, dir / "bad.txt", fmt), Error);

    EXPECT_EQ(test::readBytes(project / "CENSO2.db"), wide);
    EXPECT_EQ(test::readBytes(project / "CENSO2.dbf"), longT);
}

TEST(CensusMunicipality, FourDigitsOrTheIbgeCodeOfTheRowsState)
{
    struct Case {
        const char* field;
        int uf;
        const char* want;  // the code, or nullptr when refused
        const char* error; // part of the refusal
    };
    // Four digits or fewer are padded. Six digits are the UF followed by four digits, and seven
    // are an IBGE code whose first two digits must match the UF and whose last digit is the check
    // digit. For example, "3550308" with UF 35 drops the 35 and the final 8 to give "5030"; with
    // UF 33 the same code is refused as not fitting.
    const Case cases[] = {
        {"50", 35, "0050", nullptr},
        {" 0100 ", 35, "0100", nullptr},
        {"9999", 35, "9999", nullptr},
        {"355030", 35, "5030", nullptr},   // DATASUS: UF + 4 digits
        {"3550308", 35, "5030", nullptr},  // IBGE with its check digit
        {"2201919", 22, "0191", nullptr},  // official digit that the usual formula would not give
        {"3550309", 35, nullptr, "o dígito verificador do código IBGE 3550309 não confere (o oficial é 8)"},
        {"3599990", 35, nullptr, "o código IBGE 3599990 não consta da lista oficial"},
        {"3550308", 33, nullptr, "'3550308' não cabe nos 4 dígitos do código de município"},
        {"10000", 35, nullptr, "'10000' não cabe nos 4 dígitos"},
        {"9999999999999", 35, nullptr, "não cabe nos 4 dígitos"},
        {"", 35, nullptr, "'' não é um código de município"},
        {"12a", 35, nullptr, "'12a' não é um código de município"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        if (c.want) {
            EXPECT_EQ(censusMunicipality(c.field, c.uf), c.want);
            continue;
        }
        try {
            censusMunicipality(c.field, c.uf);
            ADD_FAILURE() << "aceito";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
    }
}

TEST_F(CensusTest, AnIbgeCodeBecomesTheMunicipalityCode)
{
    // "350010" has six digits, so its prefix 35 is dropped and "0010" is kept.
    auto r = import(1, {{"35", "3550308", counts(10)}, {"35", "350010", counts(20)}});
    ASSERT_TRUE(r) << dialogs.lastText();
    Table wide = readTable(project / "CENSO1.db");
    ASSERT_EQ(wide.size(), 2u);
    EXPECT_EQ(wide.rows[0][1].toText(), "5030");
    EXPECT_EQ(wide.rows[1][1].toText(), "0010");
}

// Every refusal names file, line and, where one is at fault, the field; the
// census imported before stays as it was.
TEST_F(CensusTest, RowsOutsideTheLayoutAreRefusedNamingLineAndField)
{
    // The bytes of census 1 are kept so that each refusal below can be checked against them.
    ASSERT_TRUE(import(1, {{"35", "1", counts(10)}, {"35", "2", counts(20)}}));
    const std::string wide = test::readBytes(project / "CENSO1.db"), longT = test::readBytes(project / "CENSO1.dbf");

    const std::string good = censusText({{"35", "1", counts(10)}});
    const std::string good2 = censusText({{"35", "2", counts(20)}});
    // Cuts a line just before its n-th ';' and puts back CRLF; fields(good2, 10) keeps UF, MUN and
    // 8 counts.
    const auto fields = [](const std::string& line, int n) { // the first n fields of a line
        std::size_t p = 0;
        for (int i = 0; i < n; ++i)
            p = line.find(';', p) + 1;
        return line.substr(0, p - 1) + "\r\n";
    };
    struct Case {
        const char* name;
        std::string text;
        std::string error;
    };
    // good.substr(4) drops the leading "35;1", so each case supplies its own UF and MUN.
    // good.substr(good.find(';', 5)) starts after HOM_0, so the case supplies that count. The
    // projection-like row is "35" plus 162 ";1", which is 163 fields. "35;0001" normalises to the
    // same code as "1", which makes the duplicate. The length-7 constructor keeps the embedded NUL
    // bytes that a plain literal would stop at.
    const Case cases[] = {
        {"a row of ten fields", good + fields(good2, 10),
         "c1.txt, linha 2: linha curta: tem 10 campos e são esperados 166 (UF;MUN;HOM_0 … HOM_81;MUL_0 … MUL_81)"},
        {"a row of 167 fields", good2.substr(0, good2.size() - 2) + ";5\r\n", "linha 1: linha longa: tem 167 campos"},
        {"a state projection taken for a census", "35" + std::string(";1") + [] {
             std::string s;
             for (int i = 0; i < 161; ++i)
                 s += ";1";
             return s + "\r\n";
         }(), "linha 1: linha curta: tem 163 campos e são esperados 166"},
        {"a code that does not fit", "35;99999999" + good.substr(4), "linha 1, campo 2 (MUN): '99999999' não cabe"},
        {"a wrong check digit", "35;3550309" + good.substr(4), "linha 1, campo 2 (MUN): o dígito verificador"},
        {"a municipality twice", good + good2 + "35;0001" + good.substr(4),
         "linha 3: o município 0001 aparece mais de uma vez no arquivo (linhas 1 e 3)"},
        {"NUL bytes in the first separators", std::string("35\0\0;1", 7) + good.substr(4),
         "tem um byte nulo (NUL) na linha 1"},
        {"a Ctrl-Z before the last line", good + "\x1A" + good2,
         "termina antes do fim: na linha 2 há um caractere de fim de arquivo (Ctrl-Z)"},
        {"a NUL inside the second line", good + good2.substr(0, 20) + std::string(1, '\0') + good2.substr(21),
         "tem um byte nulo (NUL) na linha 2"},
        {"comma as separator", "35,1,2,3\r\n", "linha 1, campo 1 (UF): '35,1,2,3' não é um código de UF"},
        {"a count that is no number", "35;1;x" + good.substr(good.find(';', 5)), "linha 1, campo 3 (HOM_0): 'x'"},
        {"a negative count", "35;1;-3" + good.substr(good.find(';', 5)),
         "linha 1, campo 3 (HOM_0): -3 está fora da faixa: uma contagem de pessoas deve ser maior ou igual a 0"},
        {"a decimal point read as thousands", "35;1;0.012" + good.substr(good.find(';', 5)),
         "linha 1, campo 3 (HOM_0): '0.012' usa o separador decimal '.' e o esperado é ','"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is cleared for each case, so a dialog left by an earlier case cannot be taken
        // for this one.
        dialogs.log.clear();
        test::writeBytes(dir / "c1.txt", c.text);
        try {
            importCensus(test::appDir(), project, "35", 1, dir / "c1.txt", fmt);
            ADD_FAILURE() << "imported";
        } catch (const Error& e) {
            // The file first (with its line), then the cause.
            const std::string said = e.what();
            // Two forms of refusal are allowed: one naming the file and its line, and one about
            // the whole file.
            EXPECT_TRUE(said.rfind("Arquivo " + (dir / "c1.txt").string() + ", linha ", 0) == 0 ||
                        said.rfind("O arquivo " + (dir / "c1.txt").string() + " ", 0) == 0)
                << said;
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
        EXPECT_EQ(test::readBytes(project / "CENSO1.db"), wide);
        EXPECT_EQ(test::readBytes(project / "CENSO1.dbf"), longT);
    }

    // A final ";" opens no field, rows of other states are not checked, and a
    // Ctrl-Z followed only by line ends is the end of an old DOS file.
    test::writeBytes(dir / "c1.txt",
                     "33;1;2\r\n" + good.substr(0, good.size() - 2) + ";\r\n" + "11;1\r\n\x1A\r\n\x1A");
    auto r = test::shownBy(dialogs, [&] { return importCensus(test::appDir(), project, "35", 1, dir / "c1.txt", fmt); });
    ASSERT_TRUE(r) << dialogs.lastText();
    EXPECT_EQ(r->municipalities, 1);
}

TEST_F(CensusTest, GroupingPairsTheMunicipalitiesOfBothCensuses)
{
    // 0003 only in census 1, 0004 only in census 2: both are dropped.
    ASSERT_TRUE(import(1, {{"35", "1", counts(10)}, {"35", "2", counts(20)}, {"35", "3", counts(30)}}));
    ASSERT_TRUE(import(2, {{"35", "4", counts(40)}, {"35", "2", counts(25)}, {"35", "1", counts(15)}}));
    UnpairedMunicipalities unpaired;
    // Census 1 has 0001, 0002 and 0003, and census 2 has 0004, 0002 and 0001, so only 0001 and
    // 0002 are paired.
    ASSERT_NO_THROW(unpaired = groupCensuses(test::appDir(), project, dialogs));
    // Named, not silently dropped.
    EXPECT_EQ(unpaired.onlyIn1, std::vector<std::string>{"0003"});
    EXPECT_EQ(unpaired.onlyIn2, std::vector<std::string>{"0004"});
    EXPECT_EQ(unpaired.notice().rfind("Municípios presentes em um só censo ficaram fora do agrupamento e não serão "
                                      "projetados: 0003 (só no censo 1); 0004 (só no censo 2).",
                                      0),
              0u)
        << unpaired.notice();
    EXPECT_TRUE(dialogs.log.empty()) << dialogs.lastText(); // the caller tells it

    Table t1 = readTable(project / "TCensos1.dbf");
    // Two municipalities × 81 ages: age 081 and the unpaired 0003 are left out.
    EXPECT_EQ(t1.size(), 2u * 81u);
    for (const auto& r : t1.rows) {
        EXPECT_NE(r[static_cast<std::size_t>(t1.field("IDADE"))].toText(), "081");
        EXPECT_NE(r[static_cast<std::size_t>(t1.field("MUN"))].toText(), "0003");
    }

    Table uf = readTable(project / "Tot_UF.dbf");
    ASSERT_EQ(uf.size(), 17u);
    // Group 1 (ages 0..4) of men, census 1: municipalities 0001 and 0002.
    const auto sum = [](int base, int first, int last) {
        double s = 0;
        for (int a = first; a <= last; ++a)
            s += base + a;
        return s;
    };
    EXPECT_EQ(uf.rows[0][static_cast<std::size_t>(uf.field("FAIXA"))].toText(), "001");
    // Men in group 1 (ages 0 to 4) of census 1: 10 + … + 14 = 60 from 0001 plus 20 + … + 24 = 110
    // from 0002, which is 170.
    EXPECT_EQ(uf.rows[0][static_cast<std::size_t>(uf.field("HOM1"))].toDouble(), sum(10, 0, 4) + sum(20, 0, 4));
    EXPECT_EQ(uf.rows[16][static_cast<std::size_t>(uf.field("FAIXA"))].toText(), "017");
    // Group 17 is age 80 alone; women of census 2.
    EXPECT_EQ(uf.rows[16][static_cast<std::size_t>(uf.field("MUL2"))].toDouble(), (115 + 80) + (125 + 80));

    Table ufm = readTable(project / "Tot_UFM.dbf");
    // Two municipalities × 17 groups, 0001 first even though census 2 listed 0002 before it.
    ASSERT_EQ(ufm.size(), 34u);
    for (std::size_t i = 0; i < ufm.size(); ++i) {
        EXPECT_EQ(ufm.rows[i][static_cast<std::size_t>(ufm.field("MUN"))].toText(), i < 17 ? "0001" : "0002");
        EXPECT_EQ(ufm.rows[i][static_cast<std::size_t>(ufm.field("FAIXA"))].toText(), formatMask(static_cast<long long>(i % 17 + 1), "000"));
    }
    // Row 18 is 0002's group 2, ages 5 to 9. Its men in census 2 come from counts(25): 30 + … + 34
    // = 160.
    EXPECT_EQ(ufm.rows[18][static_cast<std::size_t>(ufm.field("HOM2"))].toDouble(), sum(25, 5, 9));
}

TEST_F(CensusTest, ACensusWithTheCountsOfTheOtherIsRefused)
{
    ASSERT_TRUE(import(1, {{"35", "1", counts(10)}, {"35", "2", counts(20)}}));
    ASSERT_TRUE(import(2, {{"35", "1", counts(15)}, {"35", "2", counts(25)}}));
    const std::string wide = test::readBytes(project / "CENSO2.db"), longT = test::readBytes(project / "CENSO2.dbf");

    // The same file, or the same counts in another row order: refused, census 2 as it was.
    for (const auto& lines : {std::vector<CensusLine>{{"35", "1", counts(10)}, {"35", "2", counts(20)}},
                              std::vector<CensusLine>{{"35", "2", counts(20)}, {"35", "1", counts(10)}}}) {
        dialogs.log.clear();
        // Census 2 built from census 1's counts is declined whatever the row order, so the
        // comparison does not depend on row position.
        EXPECT_FALSE(import(2, lines));
        EXPECT_TRUE(dialogs.saw("warning", "O censo 2 tem as mesmas contagens do censo 1 já importado (CENSO1.db)"))
            << dialogs.lastText();
        EXPECT_EQ(test::readBytes(project / "CENSO2.db"), wide);
        EXPECT_EQ(test::readBytes(project / "CENSO2.dbf"), longT);
    }
    // One count apart is another census.
    CountFn oneApart = [](int s, int a) -> long long { return s == 1 && a == 80 ? 999 : 20 + 100 * s + a; };
    EXPECT_TRUE(import(2, {{"35", "1", counts(10)}, {"35", "2", oneApart}})) << dialogs.lastText();
}

// A full disk at any write of the grouping or of a census import names the
// system's cause first and leaves the tables as they were.
TEST_F(CensusTest, AFullDiskIsNamedAsSuch)
{
    ASSERT_TRUE(import(1, {{"35", "1", counts(10)}, {"35", "2", counts(20)}}));
    ASSERT_TRUE(import(2, {{"35", "1", counts(15)}, {"35", "2", counts(25)}}));
    ASSERT_NO_THROW(groupCensuses(test::appDir(), project, dialogs));
    const std::string totals = test::readBytes(project / "Tot_UFM.dbf"), census = test::readBytes(project / "CENSO2.db");
    // The import job uses counts 16 and 26, which differ from what census 2 holds, so any write
    // that got through would show up in the byte comparison.
    const std::function<void()> jobs[] = {
        [&] { groupCensuses(test::appDir(), project, dialogs); },
        [&] { (void)import(2, {{"35", "1", counts(16)}, {"35", "2", counts(26)}}); },
    };
    for (const auto& job : jobs) {
        int failed = 0;
        for (int write = 1; write <= 8; ++write) {
            SCOPED_TRACE("write " + std::to_string(write));
            dialogs.log.clear();
            // Write number `write` fails, and the fault is cleared right after the job so that the
            // reads and the next round run normally.
            setWriteFault(WriteFault::Fail, write);
            std::string said;
            try {
                job();
            } catch (const Error& e) {
                said = e.what();
            }
            setWriteFault(WriteFault::Fail, 0);
            // A failure may arrive as a thrown Error or as a dialog; when neither appears, the job
            // made fewer than `write` writes and finished.
            if (said.empty() && !dialogs.log.empty())
                said = dialogs.lastText();
            if (said.empty())
                break; // the job wrote fewer files than that, and is done
            ++failed;
            EXPECT_EQ(said.rfind("Não foi possível gravar o arquivo ", 0), 0u) << said;
            EXPECT_NE(said.find(": No space left on device"), std::string::npos) << said;
            EXPECT_NE(said.find("Confira o espaço livre no disco"), std::string::npos) << said;
            EXPECT_EQ(test::readBytes(project / "Tot_UFM.dbf"), totals);
            EXPECT_EQ(test::readBytes(project / "CENSO2.db"), census);
        }
        // At least two different failing writes must be checked for each job.
        EXPECT_GE(failed, 2);
    }
}

TEST_F(CensusTest, GroupingIsRefusedWhenTheCensusesDifferInRows)
{
    ASSERT_TRUE(import(1, {{"35", "1", counts(10)}, {"35", "2", counts(20)}}));
    const auto refusal = [&] {
        try {
            groupCensuses(test::appDir(), project, dialogs);
        } catch (const Error& e) {
            EXPECT_EQ(e.shown(), Error::Shown::Warning);
            return std::string(e.what());
        }
        return std::string("grouped");
    };
    // With only census 1 imported, grouping is refused, and the refusal is shown as a warning.
    EXPECT_EQ(refusal(), "Os dois censos devem ser importados antes do agrupamento");

    ASSERT_TRUE(import(2, {{"35", "1", counts(10)}}));
    // A census 2 of one row against census 1's two rows is refused, and Tot_UF.dbf is never
    // written.
    EXPECT_EQ(refusal(), "O número de linhas importadas nos dois censos deve ser o mesmo");
    EXPECT_FALSE(fileExists(project / "Tot_UF.dbf"));
}

TEST(CensusYear, BoxIsWrittenWithFourDigits)
{
    // Spaces are trimmed and zeros are padded to four digits, so "91" becomes "0091"; a non-digit
    // throws.
    EXPECT_EQ(normaliseCensusYear("91"), "0091");
    EXPECT_EQ(normaliseCensusYear(" 7 "), "0007");
    EXPECT_EQ(normaliseCensusYear(""), "0000");
    EXPECT_EQ(normaliseCensusYear("2010"), "2010");
    EXPECT_THROW(normaliseCensusYear("20x0"), Error);
}

namespace {

fs::path publishedFixture(const std::string& name) { return test::sourceDir() / "tests/data/published" / name; }

// A project of Acre with its details file, for the recorded import.
class PublishedCensusTest : public CensusTest {
protected:
    void SetUp() override
    {
        CensusTest::SetUp();
        // The recorded import records into the project's details, whose census1 fields are read
        // back below, so a details file must already exist.
        writeProjectDetails(projectDetailsFile(project), ProjectDetails{});
    }
    // Month 6 and the year passed in go in as the typed details, with UF 12 and census 1 fixed. An
    // empty year lets the file decide.
    std::optional<CensusImport> importRecorded(const fs::path& file, const std::string& year, const fs::path& into)
    {
        CensusDetails typed;
        typed.mes = 6;
        typed.ano = year;
        return test::shownBy(dialogs,
                             [&] { return importCensusRecorded(test::appDir(), into, "12", 1, file, typed, fmt); });
    }
};

} // namespace

// The published file and the same numbers written in the program's layout
// give the same tables, cell for cell.
TEST_F(PublishedCensusTest, DatasusGivesTheTablesOfItsNumbersInTheFixedLayout)
{
    const fs::path zip = publishedFixture("datasus_ac.zip");
    // The file has 22 municipalities × 81 = 1782 records, and the same count is recorded in the
    // details as census1.registros.
    auto r = importRecorded(zip, "2000", project);
    ASSERT_TRUE(r) << dialogs.lastText();
    EXPECT_EQ(r->municipalities, 22);
    EXPECT_EQ(r->recordCount, std::to_string(81 * 22));
    EXPECT_EQ(r->year, "2000");
    EXPECT_EQ(r->report.men, 295975);
    EXPECT_EQ(r->report.women, 291351);
    const std::string report = r->report.text();
    for (const char* part : {"DATASUS", "Municípios: 22", "Ano: 2000", "outras UFs", "gravadas como 1"})
        EXPECT_NE(report.find(part), std::string::npos) << part << "\n" << report;

    // The published file's own numbers are rewritten in the program's layout, imported into a
    // second project F, and compared with the first import cell by cell.
    std::string text;
    for (const auto& m : readCensusFile(zip, 12, 2000).municipalities) {
        text += "12;" + m.mun;
        for (const auto* sex : {&m.men, &m.women})
            for (double v : *sex)
                text += ";" + std::to_string(static_cast<long long>(v));
        text += "\r\n";
    }
    test::writeBytes(dir / "fixo.txt", text);
    const fs::path fixed = dir.path() / "F";
    fs::create_directories(fixed);
    writeProjectDetails(projectDetailsFile(fixed), ProjectDetails{});
    auto f = importRecorded(dir / "fixo.txt", "2000", fixed);
    ASSERT_TRUE(f) << dialogs.lastText();
    EXPECT_EQ(f->report.men, r->report.men);
    for (const char* table : {"CENSO1.db", "CENSO1.dbf"}) {
        const Table a = readTable(project / table), b = readTable(fixed / table);
        ASSERT_EQ(a.size(), b.size()) << table;
        ASSERT_EQ(a.fields.size(), b.fields.size()) << table;
        for (std::size_t i = 0; i < a.size(); ++i)
            for (std::size_t c = 0; c < a.fields.size(); ++c)
                ASSERT_EQ(a.rows[i][c].toText(), b.rows[i][c].toText()) << table << " row " << i << " field " << c;
    }
    EXPECT_EQ(readProjectDetails(projectDetailsFile(project)).census1.registros, std::to_string(81 * 22));
}

// The year typed picks one of a file's years and must be the year of a file
// that has one; none typed takes the file's own year. Foreign or damaged files
// are refused naming the file and what was expected, and nothing changes.
TEST_F(PublishedCensusTest, YearAgreementAndForeignFilesLeaveTheProjectAsItWas)
{
    // A year typed for a file that holds several years picks that year and is recorded as
    // census1.ano.
    ASSERT_TRUE(importRecorded(publishedFixture("datasus_ac.zip"), "2010", project)) << dialogs.lastText();
    EXPECT_EQ(readProjectDetails(projectDetailsFile(project)).census1.ano, "2010");

    const std::string zip = test::readBytes(publishedFixture("datasus_ac.zip"));
    // Keeping only the first half of the zip's bytes gives a damaged archive.
    test::writeBytes(dir / "cortado.zip", zip.substr(0, zip.size() / 2));
    const struct {
        fs::path file;
        std::string year;
        std::vector<std::string> said;
    } refused[] = {
        {publishedFixture("datasus_ac.zip"), "", {"vários anos", "2000", "2010"}},
        {publishedFixture("datasus_ac.zip"), "2022", {"não tem o ano 2022", "2000", "2010"}},
        {publishedFixture("sidra_grupos.csv"), "", {"sidra_grupos.csv", "idade simples"}},
        {publishedFixture("outra_tabela.zip"), "", {"outra_tabela.zip", "esperado"}},
        {dir / "cortado.zip", "", {"cortado.zip"}},
    };
    const std::string wide = test::readBytes(project / "CENSO1.db"), long_ = test::readBytes(project / "CENSO1.dbf");
    const std::string details = test::readBytes(projectDetailsFile(project));
    // Each refusal must come as an "error" dialog that holds every expected part, leaving both
    // tables and the details file byte for byte as they were.
    for (const auto& c : refused) {
        SCOPED_TRACE(c.file.filename().string() + " " + c.year);
        EXPECT_FALSE(importRecorded(c.file, c.year, project));
        ASSERT_TRUE(dialogs.saw("error", c.said.front())) << dialogs.lastText();
        for (const auto& part : c.said)
            EXPECT_NE(dialogs.lastText().find(part), std::string::npos) << dialogs.lastText();
        EXPECT_EQ(test::readBytes(project / "CENSO1.db"), wide);
        EXPECT_EQ(test::readBytes(project / "CENSO1.dbf"), long_);
        EXPECT_EQ(test::readBytes(projectDetailsFile(project)), details);
    }

    // A SIDRA download of one year: its year when none is typed, refused when
    // another is.
    const fs::path sidra = publishedFixture("sidra_sexo_idade.csv");
    auto r = importRecorded(sidra, "", project);
    ASSERT_TRUE(r) << dialogs.lastText();
    ASSERT_EQ(r->report.years.size(), 1u);
    EXPECT_EQ(r->year, year4(r->report.years.front()));
    EXPECT_EQ(readProjectDetails(projectDetailsFile(project)).census1.ano, r->year);
    // The year after the file's one year is refused, and the message must name both the typed year
    // and the file's own.
    const std::string other = std::to_string(r->report.years.front() + 1);
    EXPECT_FALSE(importRecorded(sidra, other, project));
    EXPECT_NE(dialogs.lastText().find(other), std::string::npos) << dialogs.lastText();
    EXPECT_NE(dialogs.lastText().find(r->year), std::string::npos) << dialogs.lastText();
}
