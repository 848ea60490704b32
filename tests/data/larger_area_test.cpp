#include "data/larger_area.h"
#include "data/scripted_dialogs.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace demovia;

namespace {

class LargerAreaTest : public ::testing::Test {
protected:
    test::TempDir dir;
    fs::path project = dir.path() / "P";
    NumberFormat fmt{',', '.'};
    ScriptedDialogs dialogs;

    void SetUp() override { fs::create_directories(project); }

    bool import(LargerAreaTable t, const std::string& text)
    {
        test::writeBytes(dir / "in.txt", text);
        return test::shownBy(dialogs, [&] { return importLargerArea(test::appDir(), project, "12", t, dir / "in.txt", fmt); })
            .has_value();
    }
};

// A line of the state: UF then n values v, v+1, ...
std::string line(const std::string& uf, int n, int v)
{
    std::string s = uf;
    for (int i = 0; i < n; ++i)
        s += ";" + std::to_string(v + i);
    return s + "\r\n";
}

} // namespace

TEST_F(LargerAreaTest, SurvivalAtBirthKeepsTheStateAndAveragesConsecutiveRows)
{
    std::string text;
    for (int i = 0; i < 21; ++i)
        text += "12;0,97" + std::to_string(10 + i) + ";0,98" + std::to_string(10 + i) + "\r\n" + "11;0,5;0,5\r\n";
    ASSERT_TRUE(import(LargerAreaTable::RelNas, text)) << dialogs.lastText();

    Table rel = readTable(project / "rel_nas.dbf");
    ASSERT_EQ(rel.size(), 21u);
    EXPECT_DOUBLE_EQ(rel.rows[20][static_cast<std::size_t>(rel.field("HOM"))].toDouble(), 0.9730);
    Table avg = readTable(project / "relnas_m.dbf");
    ASSERT_EQ(avg.size(), 20u);
    EXPECT_EQ(avg.rows[0][0].toText(), "12");
    EXPECT_NEAR(avg.rows[0][static_cast<std::size_t>(avg.field("HOM"))].toDouble(), (0.9710 + 0.9711) / 2, 1e-12);
    EXPECT_NEAR(avg.rows[19][static_cast<std::size_t>(avg.field("MUL"))].toDouble(), (0.9829 + 0.9830) / 2, 1e-12);

    // Rows of another state are neither checked nor kept: a short one passes.
    ASSERT_TRUE(import(LargerAreaTable::RelNas, "11;0,5\r\n12;0,97;0,98;\r\n11;1;2;3;4\r\n")) << dialogs.lastText();
    EXPECT_EQ(readTable(project / "rel_nas.dbf").size(), 1u);
    EXPECT_EQ(readTable(project / "relnas_m.dbf").size(), 0u);
}

TEST_F(LargerAreaTest, ProjectionKeepsTheStateRowsInFileOrder)
{
    ASSERT_TRUE(import(LargerAreaTable::PopProj, line("11", 162, 5) + line("12", 162, 100) + line("11", 162, 6) +
                                                     line("12", 162, 200)))
        << dialogs.lastText();
    Table t = readTable(project / "pop_proj.dbf");
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t.fields.size(), 164u); // UF, the 162 counts, ANO
    EXPECT_EQ(t.rows[0][1].toDouble(), 100.0);
    EXPECT_EQ(t.rows[1][162].toDouble(), 361.0);
    EXPECT_FALSE(fileExists(project / "tx_fec.dbf"));
}

// Files the tables cannot take are refused before anything is replaced.
TEST_F(LargerAreaTest, BadFilesLeaveTheTablesAsTheyWere)
{
    ASSERT_TRUE(import(LargerAreaTable::PopProj, line("12", 162, 100)));
    ASSERT_TRUE(import(LargerAreaTable::TxFec, "12;0,05;0,1;0,1;0,07;0,04;0,015;0,004\r\n"));
    ASSERT_TRUE(import(LargerAreaTable::RelNas, "12;0,97;0,98\r\n12;0,98;0,99\r\n"));
    const char* files[] = {"pop_proj.dbf", "tx_fec.dbf", "rel_nas.dbf", "relnas_m.dbf"};
    std::vector<std::string> before;
    for (const char* f : files)
        before.push_back(test::readBytes(project / f));

    struct Case {
        LargerAreaTable table;
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        // Each fixed layout: a row of the state with a field too few or too many.
        {LargerAreaTable::PopProj, line("12", 162, 1) + line("12", 161, 1),
         "linha 2: linha curta: tem 162 campos e são esperados 163 (UF;HOM_0 … HOM_80;MUL_0 … MUL_80)"},
        // One field more is read as a year after the state code.
        {LargerAreaTable::PopProj, line("12", 163, 1), "linha 1, campo 2 (ANO): o ano deve ter quatro algarismos"},
        {LargerAreaTable::TxFec, "12;0,05;0,1;0,1;0,07;0,04;0,015\r\n",
         "linha 1: linha curta: tem 7 campos e são esperados 8 (UF;TX_15 … TX_45) ou 9 (UF;ANO;TX_15 … TX_45)"},
        {LargerAreaTable::TxFec, "12;0,05;0,1;0,1;0,07;0,04;0,015;0,004;0,001\r\n",
         "linha 1, campo 2 (ANO): o ano deve ter quatro algarismos"},
        {LargerAreaTable::RelNas, "12;0,97\r\n", "linha 1: linha curta: tem 2 campos e são esperados 3 (UF;HOM;MUL)"},
        // The cause first: the other decimal separator, bytes of Windows-1252, UTF-16.
        {LargerAreaTable::TxFec, "12;0.05;0,1;0,1;0,07;0,04;0,015;0,004\r\n",
         "linha 1, campo 2 (TX_15): '0.05' usa o separador decimal '.' e o esperado é ','"},
        {LargerAreaTable::RelNas, "12;0,97;Jos\xE9\r\n", "linha 1, campo 3 (MUL): 'José' não é um número no formato regional"},
        {LargerAreaTable::RelNas, std::string("\xFF\xFE" "1\0" "2\0;\0" "1\0\r\0\n\0", 14),
         "in.txt está gravado em UTF-16, uma codificação de texto que a importação não lê"},
        {LargerAreaTable::RelNas, "11;0,5;0,5\r\n12;0,97;0,98;0,99\r\n", "linha 2, campo 2 (ANO): o ano deve ter"},
        // A fertility file taken for survival ratios.
        {LargerAreaTable::RelNas, "12;0,05;0,1;0,1;0,07;0,04;0,015;0,004\r\n", "linha longa: tem 8 campos e são esperados 3"},
        {LargerAreaTable::TxFec, "", "não é uma tabela de fecundidade da UF (formato desconhecido)"},
        {LargerAreaTable::TxFec, "\r\n  \r\n", "não é uma tabela de fecundidade da UF (formato desconhecido)"},
        {LargerAreaTable::RelNas, "11;0,97;0,98\r\n", "não possui registro para a UF 12 (AC)"},
        {LargerAreaTable::RelNas, "12;0,97;x\r\n", "linha 1, campo 3 (MUL): 'x' não é um número no formato regional"},
        // A decimal point under the decimal comma is neither a decimal nor thousands.
        {LargerAreaTable::TxFec, "12;0,05;0.056;0,1;0,07;0,04;0,015;0,004\r\n",
         "linha 1, campo 3 (TX_20): '0.056' usa o separador decimal '.' e o esperado é ','"},
        {LargerAreaTable::RelNas, "12;0.972;0,98\r\n", "linha 1, campo 2 (HOM): '0.972' usa o separador decimal '.'"},
        // Values the projection cannot take.
        {LargerAreaTable::TxFec, "12;0,05;-0,1;0,1;0,07;0,04;0,015;0,004\r\n",
         "linha 1, campo 3 (TX_20): -0,1 está fora da faixa: uma taxa de fecundidade vai de 0 a 0,5"},
        {LargerAreaTable::TxFec, "12;0,05;0,1;0,1;0,07;0,04;0,015;0,6\r\n", "campo 8 (TX_45): 0,6 está fora da faixa"},
        {LargerAreaTable::RelNas, "12;0,97;0,98\r\n12;-1;0,98\r\n",
         "linha 2, campo 2 (HOM): -1 está fora da faixa: uma razão de sobrevivência ao nascer deve ser maior que 0 e "
         "no máximo 1"},
        {LargerAreaTable::RelNas, "12;0,97;0\r\n", "campo 3 (MUL): 0 está fora da faixa"},
        {LargerAreaTable::RelNas, "12;0,97;1,01\r\n", "campo 3 (MUL): 1,01 está fora da faixa"},
        {LargerAreaTable::PopProj, line("12", 162, 1) + line("12", 161, 1).substr(0, 2) + ";-673370" +
                                       line("12", 161, 1).substr(2),
         "linha 2, campo 2 (HOM_0): -673370 está fora da faixa: uma contagem de pessoas deve ser maior ou igual a 0"},
        {LargerAreaTable::RelNas, "12,0,97,0,98\r\n", "não é uma tabela de sobrevivência ao nascer da UF"},
    };
    for (const auto& c : cases) {
        dialogs.log.clear();
        EXPECT_FALSE(import(c.table, c.text)) << c.text;
        EXPECT_NE(dialogs.lastText().find(c.message), std::string::npos) << dialogs.lastText();
    }
    for (std::size_t i = 0; i < std::size(files); ++i)
        EXPECT_EQ(test::readBytes(project / files[i]), before[i]) << files[i];
}

// The published files, recognised by their content, land in the tables with
// the year of each row; the report says what was read.
TEST_F(LargerAreaTest, PublishedFilesKeepTheirYears)
{
    const fs::path published = test::sourceDir() / "tests/data/published";
    const auto import = [&](LargerAreaTable t, const fs::path& file, bool fromInfantMortality = false) {
        auto report = test::shownBy(dialogs, [&] {
            return importLargerArea(test::appDir(), project, "12", t, file, fmt, nullptr, fromInfantMortality);
        });
        EXPECT_TRUE(report) << file << ": " << dialogs.lastText();
        return report ? report->text() : std::string();
    };
    const auto years = [&](const char* file) {
        Table t = readTable(project / file);
        std::vector<int> out;
        for (const auto& r : t.rows)
            out.push_back(r[static_cast<std::size_t>(t.field("ANO"))].isNull()
                              ? 0
                              : static_cast<int>(r[static_cast<std::size_t>(t.field("ANO"))].toDouble()));
        return out;
    };

    std::string report = import(LargerAreaTable::PopProj, published / "projecao_ac.xls");
    EXPECT_NE(report.find("Anos: 2010–2012"), std::string::npos) << report;
    EXPECT_EQ(years("pop_proj.dbf"), (std::vector<int>{2010, 2011, 2012}));
    Table proj = readTable(project / "pop_proj.dbf");
    EXPECT_EQ(proj.rows[0][1].toDouble(), 8603); // men of age 0 in 2010, by position from the second field
    EXPECT_EQ(proj.rows[0][81].toDouble(), 3297); // men of 80 and over, 80 to 89 and 90+ folded

    // The workbook's rates are per woman, as the fertility step takes them:
    // five times their sum is the workbook's own total fertility (2,4516 in
    // 2010, from rates it publishes rounded to four decimals).
    report = import(LargerAreaTable::TxFec, published / "indicadores_ac.xls");
    EXPECT_EQ(years("tx_fec.dbf"), (std::vector<int>{2010, 2011, 2012}));
    Table tx = readTable(project / "tx_fec.dbf");
    double sum = 0;
    for (int k = 0; k < 7; ++k)
        sum += tx.rows[0][static_cast<std::size_t>(tx.field("trf_" + std::to_string(k)))].toDouble();
    EXPECT_NEAR(5 * sum, 2.4516, 5 * 7 * 0.00005);

    // Survival from the infant mortality only when asked for.
    EXPECT_FALSE(test::shownBy(dialogs, [&] {
        return importLargerArea(test::appDir(), project, "12", LargerAreaTable::RelNas,
                                published / "indicadores_ac.xls", fmt);
    }));
    EXPECT_NE(dialogs.lastText().find("não é uma tabela de sobrevivência ao nascer"), std::string::npos);
    report = import(LargerAreaTable::RelNas, published / "indicadores_ac.xls", true);
    EXPECT_NE(report.find("mortalidade infantil"), std::string::npos) << report;
    EXPECT_EQ(years("rel_nas.dbf"), (std::vector<int>{2010, 2011, 2012}));
    EXPECT_EQ(years("relnas_m.dbf"), (std::vector<int>{2010, 2011})); // each interval by its first year

    // The fixed layout with a year after the state code; without one, no year.
    test::writeBytes(dir / "in.txt", "12;2011;0,97;0,98\r\n12;2012;0,975;0,985\r\n11;2011;0,5;0,5\r\n");
    report = import(LargerAreaTable::RelNas, dir / "in.txt");
    EXPECT_NE(report.find("Anos: 2011–2012"), std::string::npos) << report;
    EXPECT_EQ(years("rel_nas.dbf"), (std::vector<int>{2011, 2012}));
    test::writeBytes(dir / "in.txt", "12;0,97;0,98\r\n12;0,975;0,985\r\n");
    report = import(LargerAreaTable::RelNas, dir / "in.txt");
    EXPECT_EQ(report.find("Anos"), std::string::npos) << report;
    EXPECT_EQ(years("rel_nas.dbf"), (std::vector<int>{0, 0}));
}

// A value out of range in a published workbook is refused naming the file,
// the year and the field, and the table stays as it was. The fixtures are
// the committed workbooks with one cell's bytes changed.
TEST_F(LargerAreaTest, AWorkbookValueOutOfRangeIsRefusedAndNothingChanges)
{
    const fs::path published = test::sourceDir() / "tests/data/published";
    const auto bytesOf = [](auto v) { return std::string(reinterpret_cast<const char*>(&v), sizeof v); };
    struct Case {
        LargerAreaTable table;
        const char* workbook;
        std::string cell, changed; // the cell's bytes in the workbook, and what they become
        const char* message;
    };
    const Case cases[] = {
        // 0,1062, the rate of women aged 15 to 19 in 2010, stored as a double.
        {LargerAreaTable::TxFec, "indicadores_ac.xls", bytesOf(0.1062), bytesOf(0.7),
         ", ano 2010, campo TX_15: 0,7 está fora da faixa: uma taxa de fecundidade vai de 0 a 0,5. Corrija o valor "
         "no arquivo."},
        // 8603 boys of age 0 in 2010, stored as a whole number (RK: value << 2, flag 2).
        {LargerAreaTable::PopProj, "projecao_ac.xls", bytesOf(std::int32_t{8603 * 4 + 2}),
         bytesOf(std::int32_t{-8603 * 4 + 2}),
         ", ano 2010, campo HOM_0: -8603 está fora da faixa: uma contagem de pessoas deve ser maior ou igual a 0. "
         "Corrija o valor no arquivo."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.workbook);
        const std::string table = largerAreaFile(c.table);
        ASSERT_TRUE(test::shownBy(dialogs, [&] {
            return importLargerArea(test::appDir(), project, "12", c.table, published / c.workbook, fmt);
        })) << dialogs.lastText();
        const std::string before = test::readBytes(project / table);

        std::string bytes = test::readBytes(published / c.workbook);
        const std::size_t at = bytes.find(c.cell);
        ASSERT_NE(at, std::string::npos);
        ASSERT_EQ(bytes.find(c.cell, at + 1), std::string::npos); // the one cell
        bytes.replace(at, c.cell.size(), c.changed);
        const fs::path changed = dir / c.workbook;
        test::writeBytes(changed, bytes);
        EXPECT_FALSE(test::shownBy(dialogs, [&] {
            return importLargerArea(test::appDir(), project, "12", c.table, changed, fmt);
        }));
        EXPECT_EQ(dialogs.lastText(), "Arquivo " + changed.string() + c.message);
        EXPECT_EQ(test::readBytes(project / table), before);
    }
}

TEST_F(LargerAreaTest, AWorkbookWithoutTheStateIsRefusedAndNothingChanges)
{
    ASSERT_TRUE(import(LargerAreaTable::PopProj, line("12", 162, 100)));
    const std::string before = test::readBytes(project / "pop_proj.dbf");
    const fs::path workbook = test::sourceDir() / "tests/data/published/projecao_sem_ac.xls";
    EXPECT_FALSE(test::shownBy(dialogs, [&] {
        return importLargerArea(test::appDir(), project, "12", LargerAreaTable::PopProj, workbook, fmt);
    }));
    EXPECT_NE(dialogs.lastText().find(workbook.string()), std::string::npos) << dialogs.lastText();
    EXPECT_NE(dialogs.lastText().find("não tem a planilha da UF 12 (AC)"), std::string::npos) << dialogs.lastText();
    EXPECT_EQ(test::readBytes(project / "pop_proj.dbf"), before);
}
