// Readers of the published files. The fixtures in tests/data/published are
// real rows of Acre cut down from the published files (make_fixtures.py);
// the expected figures were summed independently from those files.
#include "data/published/published.h"
#include "test_util.h"

#include "data/error.h"

#include <gtest/gtest.h>

#include <functional>
#include <numeric>

using namespace demovia;
using namespace demovia::test;

namespace {

// Fixtures are found from the source tree, not the working directory, so the tests run from any
// build directory.
fs::path fixture(const std::string& name) { return sourceDir() / "tests/data/published" / name; }

// The arrays hold 82 age slots: 0 to 79 as single years, 80 as 80 and over (the SIDRA test sums
// the older bins into it), and 81 as undeclared age, which DATASUS leaves at zero.
double sum(const std::array<double, 82>& a) { return std::accumulate(a.begin(), a.end(), 0.0); }

// Throws std::runtime_error, not demovia's Error, so inside errorOf a wrong municipality escapes
// and gtest reports it as an unexpected exception.
const MunicipalCounts& find(const CensusRead& c, const std::string& mun)
{
    for (const auto& m : c.municipalities)
        if (m.mun == mun)
            return m;
    throw std::runtime_error("municipality " + mun + " not read");
}

// Returns the message of a demovia Error; other exception types propagate. When f does not throw,
// "(no error)" is returned, so every later find() of an expected phrase fails and the test reports
// it.
std::string errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Error& e) {
        return e.what();
    }
    return "(no error)";
}

} // namespace

TEST(Published, RecognisesFormatsByContent)
{
    // Each fixture is copied under a neutral ".bin" name, so recognise() can only go by the bytes.
    TempDir tmp;
    // A name that says nothing: the content decides.
    const auto renamed = [&](const std::string& name) {
        const fs::path p = tmp / ("arquivo_" + name + ".bin");
        fs::copy_file(fixture(name), p);
        return p;
    };
    // One semicolon-separated line with comma decimals and a CRLF ending is enough to count as the
    // fixed text layout.
    writeBytes(tmp / "fixo.txt", "12;0,97;0,98\r\n");
    writeBytes(tmp / "lixo.bin", std::string("\x01\x02\x03\x04 nada", 10));
    // The last case is a path that does not exist, which must give Unknown rather than throw.
    const std::pair<fs::path, PublishedFormat> cases[] = {
        {renamed("datasus_ac.zip"), PublishedFormat::DatasusZip},
        {renamed("sidra_sexo_idade.csv"), PublishedFormat::SidraCsv},
        {renamed("sidra_sexo_idade.xlsx"), PublishedFormat::SidraXlsx},
        {renamed("projecao_ac.xls"), PublishedFormat::IbgeProjection},
        {renamed("indicadores_ac.xls"), PublishedFormat::IbgeIndicators},
        {tmp / "fixo.txt", PublishedFormat::FixedText},
        {tmp / "lixo.bin", PublishedFormat::Unknown},
        {tmp / "nao_existe.zip", PublishedFormat::Unknown},
    };
    for (const auto& [file, expected] : cases)
        EXPECT_EQ(recognise(file), expected) << file;

    // The dBase table itself, out of its zip.
    const std::string unzipped = (tmp / "popac").string();
    // Needs the unzip command on the PATH. ASSERT stops the test if extraction fails, since the
    // lines below read the extracted table.
    ASSERT_EQ(std::system(("unzip -q -o " + fixture("datasus_ac.zip").string() + " -d " + unzipped).c_str()), 0);
    EXPECT_EQ(recognise(fs::path(unzipped) / "popac.dbf"), PublishedFormat::DatasusDbf);
    // The bare table read for 2000 must give the same total of men as the zipped fixture in the
    // next test.
    const CensusRead dbf = readCensusFile(fs::path(unzipped) / "popac.dbf", 12, 2000);
    EXPECT_EQ(dbf.report.men, 295975);
}

TEST(Published, DatasusKeepsTheStateAndTheYearChosen)
{
    // The fixture holds Acre in 2000 and 2010 and five rows of Rondônia.
    const struct {
        int year;
        long long municipalities;
        double men, women;
    } cases[] = {{2000, 22, 295975, 291351}, {2010, 22, 384014, 381007}};
    // Each run keeps only the chosen year. The report's totals, its municipality count and the sum
    // of every municipality's arrays must all agree.
    for (const auto& c : cases) {
        const CensusRead r = readCensusFile(fixture("datasus_ac.zip"), 12, c.year);
        EXPECT_EQ(r.report.municipalities, c.municipalities);
        EXPECT_EQ(r.municipalities.size(), static_cast<std::size_t>(c.municipalities));
        EXPECT_EQ(r.report.men, c.men) << c.year;
        EXPECT_EQ(r.report.women, c.women) << c.year;
        double men = 0, women = 0;
        for (const auto& m : r.municipalities) {
            men += sum(m.men);
            women += sum(m.women);
            EXPECT_EQ(m.men[81], 0); // DATASUS has no undeclared age
        }
        EXPECT_EQ(men, c.men);
        EXPECT_EQ(women, c.women);
        EXPECT_EQ(r.report.years, std::vector<int>{c.year});
        const std::string text = r.report.text();
        EXPECT_NE(text.find("DATASUS"), std::string::npos) << text;
        // The report names the source and counts what it dropped: the five Rondônia rows, and the
        // 22 municipalities of the other year.
        EXPECT_NE(text.find("5 registros de outras UFs"), std::string::npos) << text;
        EXPECT_NE(text.find("municípios de outros anos deixados de fora (22)"), std::string::npos) << text;
    }
    // Rio Branco (1200401) keeps its code within the state.
    const CensusRead r = readCensusFile(fixture("datasus_ac.zip"), 12, 2010);
    // The municipality key is the code within the state. The expectations show 1200401 stored as
    // "0040", and the fixed-layout test shows "13" padded to "0013".
    EXPECT_GT(sum(find(r, "0040").men), 100000);

    // With no year given, a file holding two years is refused and the message lists them. Asking
    // for an absent year or an absent state is also refused.
    const std::string several = errorOf([] { readCensusFile(fixture("datasus_ac.zip"), 12, std::nullopt); });
    EXPECT_NE(several.find("vários anos (2000, 2010)"), std::string::npos) << several;
    const std::string missing = errorOf([] { readCensusFile(fixture("datasus_ac.zip"), 12, 2022); });
    EXPECT_NE(missing.find("não tem o ano 2022"), std::string::npos) << missing;
    const std::string other = errorOf([] { readCensusFile(fixture("datasus_ac.zip"), 41, 2010); });
    EXPECT_NE(other.find("não possui registro para a UF 41 (PR)"), std::string::npos) << other;
}

TEST(Published, SidraBySexAndSingleAgeMatchesDatasus)
{
    // The SIDRA fixture was written from the same 2010 rows, 80+ spread over
    // "80 anos", "81 anos", "85 anos" and "100 anos ou mais", with "-" and ".." cells.
    const CensusRead datasus = readCensusFile(fixture("datasus_ac.zip"), 12, 2010);
    // CSV and XLSX must both give, for each municipality, exactly DATASUS's arrays, including slot
    // 80 built from the scattered older bins.
    for (const char* name : {"sidra_sexo_idade.csv", "sidra_sexo_idade.xlsx"}) {
        SCOPED_TRACE(name);
        const CensusRead sidra = readCensusFile(fixture(name), 12, std::nullopt);
        ASSERT_EQ(sidra.municipalities.size(), 2u);
        for (const auto& m : sidra.municipalities) {
            const auto& d = find(datasus, m.mun);
            EXPECT_EQ(m.men, d.men) << m.mun;
            EXPECT_EQ(m.women, d.women) << m.mun;
        }
        EXPECT_EQ(sidra.report.years, std::vector<int>{2010});
        const std::string text = sidra.report.text();
        // The report counts the municipality of another state that was left out, the bins folded
        // into 80 and over, and the ".." marks taken as zero.
        EXPECT_NE(text.find("1 municípios de outras UFs"), std::string::npos) << text;
        EXPECT_NE(text.find("somadas a 80 e mais"), std::string::npos) << text;
        EXPECT_NE(text.find("marcas (..) lidas como 0"), std::string::npos) << text;
    }
}

TEST(Published, SidraWithSexAndAgeInRows)
{
    // Sex and age as row dimensions, their merged cells left blank; the year
    // the only column dimension. Men of age a are a + 1, women twice that.
    const auto table = [](int leftOut) {
        std::string s = "\"Tabela 1 - População residente, por sexo e idade\";;;;\n"
                        "\"Variável - População residente (Pessoas)\";;;;\n"
                        "\"Cód.\";\"Município\";\"Sexo\";\"Idade\";\"Ano\"\n;;;;\"2010\"\n";
        bool firstLine = true;
        for (const char* sex : {"Total", "Homens", "Mulheres"}) {
            for (int a = 0; a <= 80; ++a) {
                if (a == leftOut)
                    continue;
                const std::string age = a == 0 ? "Menos de 1 ano" : a == 1 ? "1 ano" : a == 80 ? "80 anos ou mais"
                                                                                    : std::to_string(a) + " anos";
                // Total rows carry 3(a + 1) = men + women, so a reader that added them to either
                // sex would break the per-age checks below.
                const int n = std::string(sex) == "Mulheres" ? 2 * (a + 1) : std::string(sex) == "Homens" ? a + 1 : 3 * (a + 1);
                // Only the very first data line carries the code and name, and each sex label
                // appears only on its age-0 line; the reader must carry them down like merged
                // cells.
                s += std::string(firstLine ? "\"1200401\";\"Rio Branco (AC)\";" : ";;") +
                     (a == 0 ? "\"" + std::string(sex) + "\"" : "") + ";\"" + age + "\";" + std::to_string(n) + "\n";
                firstLine = false;
            }
        }
        return s + "\"Fonte: IBGE - Censo Demográfico\";;;;\n";
    };
    TempDir tmp;
    writeBytes(tmp / "linhas.csv", table(-1));
    const CensusRead r = readCensusFile(tmp / "linhas.csv", 12, 2010);
    ASSERT_EQ(r.municipalities.size(), 1u);
    EXPECT_EQ(r.municipalities[0].mun, "0040");
    for (std::size_t a = 0; a <= 80; ++a) {
        EXPECT_EQ(r.municipalities[0].men[a], static_cast<double>(a + 1)) << a;
        EXPECT_EQ(r.municipalities[0].women[a], static_cast<double>(2 * (a + 1))) << a;
    }
    // Men sum to 1 + 2 + … + 81 = 81·82/2 = 3321; Total rows must not be counted.
    EXPECT_EQ(r.report.men, 3321);

    // Dropping age 37 must be refused with the missing age named, not read as zero.
    writeBytes(tmp / "sem_idade.csv", table(37));
    const std::string e = errorOf([&] { readCensusFile(tmp / "sem_idade.csv", 12, 2010); });
    EXPECT_NE(e.find("sem a idade 37"), std::string::npos) << e;
}

TEST(Published, ForeignOrDamagedFilesAreRefusedNamingFileAndExpectation)
{
    TempDir tmp;
    const std::string zip = readBytes(fixture("datasus_ac.zip"));
    // Keeps the first 60% of the bytes, losing the zip's central directory at the end.
    writeBytes(tmp / "cortado.zip", zip.substr(0, zip.size() * 6 / 10));
    // Damaged inside the compressed table, the zip's directory intact.
    std::string damaged = zip;
    // XORs 64 bytes from the middle, inside the compressed member, while the directory at the end
    // stays readable.
    for (std::size_t i = zip.size() / 2; i < zip.size() / 2 + 64; ++i)
        damaged[i] = static_cast<char>(damaged[i] ^ 0x5A);
    writeBytes(tmp / "estragado.zip", damaged);
    // A download cut short: the zip's directory at its end is lost.
    writeBytes(tmp / "texto.txt", "Linha qualquer de um relatório\n");
    // The dBase table itself cut short: its header still counts every row.
    ASSERT_EQ(std::system(("unzip -q -o " + fixture("datasus_ac.zip").string() + " -d " + tmp.path().string()).c_str()),
              0);
    const std::string dbf = readBytes(tmp / "popac.dbf");
    writeBytes(tmp / "cortado.dbf", dbf.substr(0, dbf.size() / 2));

    const struct {
        std::string file;
        std::function<void(const fs::path&)> read;
        std::string expected;
    } cases[] = {
        {(tmp / "cortado.zip").string(), [](const fs::path& f) { readCensusFile(f, 12, 2010); },
         "); esperado: a população do DATASUS"},
        {(tmp / "cortado.dbf").string(), [](const fs::path& f) { readCensusFile(f, 12, 2010); },
         "não é uma tabela dBase íntegra"},
        {(tmp / "estragado.zip").string(), [](const fs::path& f) { readCensusFile(f, 12, 2010); },
         "está danificado: o membro popac.dbf não pôde ser lido"},
        {fixture("outra_tabela.zip").string(), [](const fs::path& f) { readCensusFile(f, 12, 2010); },
         "são esperados COD_MUN, ANO, SEXO, IDADE e POP"},
        {fixture("sidra_grupos.csv").string(), [](const fs::path& f) { readCensusFile(f, 12, 2010); },
         "por grupos de idade (\"0 a 4 anos\")"},
        {fixture("sidra_totais_municipio.csv").string(), [](const fs::path& f) { readCensusFile(f, 11, 2022); },
         "com só o total de sexo ou de idade; é esperada a população por município, sexo e idade simples"},
        {(tmp / "texto.txt").string(), [](const fs::path& f) { readCensusFile(f, 12, 2010); },
         "esperado: a população do DATASUS"},
        {fixture("projecao_sem_ac.xls").string(), [](const fs::path& f) { readStateProjection(f, 12); },
         "não tem a planilha da UF 12 (AC)"},
        {fixture("projecao_ac.xls").string(), [](const fs::path& f) { readCensusFile(f, 12, 2010); },
         "não é um arquivo de população por município reconhecido"},
        {fixture("projecao_ac.xls").string(), [](const fs::path& f) { readFertility(f, 12); },
         "esperado: os indicadores da projeção do IBGE"},
        {fixture("datasus_ac.zip").string(), [](const fs::path& f) { readSurvival(f, 12, true); },
         "não traz a mortalidade infantil por sexo"},
    };
    // Every refusal must name the file and say what was expected, so a user can tell which input
    // is wrong.
    for (const auto& c : cases) {
        const std::string e = errorOf([&] { c.read(c.file); });
        EXPECT_NE(e.find(c.file), std::string::npos) << e;
        EXPECT_NE(e.find(c.expected), std::string::npos) << e;
    }
}

TEST(Published, IbgeWorkbooks)
{
    // Acre's sheet, 2010–2012: men 384,406 in 2010 of whom 3,297 aged 80 to 89 or 90+.
    const StateSeriesRead p = readStateProjection(fixture("projecao_ac.xls"), 12);
    EXPECT_EQ(p.years, (std::vector<int>{2010, 2011, 2012}));
    ASSERT_EQ(p.men.size(), 3u);
    EXPECT_EQ(std::accumulate(p.men[0].begin(), p.men[0].end(), 0.0), 384406);
    EXPECT_EQ(std::accumulate(p.women[2].begin(), p.women[2].end(), 0.0), 394613);
    EXPECT_EQ(p.men[0][80], 3297);
    EXPECT_EQ(p.women[1][80], 3391);
    EXPECT_EQ(p.men[0][0], 8603);
    EXPECT_NE(p.report.text().find("Anos: 2010–2012"), std::string::npos) << p.report.text();

    const FertilityRead f = readFertility(fixture("indicadores_ac.xls"), 12);
    EXPECT_EQ(f.years, (std::vector<int>{2010, 2011, 2012}));
    // Indexes are [year][age group], seven groups; rates[0][0] is 2010's first group and
    // rates[x][6] the last.
    EXPECT_DOUBLE_EQ(f.rates[0][0], 0.1062);
    EXPECT_DOUBLE_EQ(f.rates[0][6], 0.0033);
    EXPECT_DOUBLE_EQ(f.rates[2][6], 0.0018);

    // Derived from infant mortality; the published derived file gives Acre
    // 0,978540 / 0,982298 in 2010 and 0,980396 / 0,983776 in 2012.
    const SurvivalRead s = readSurvival(fixture("indicadores_ac.xls"), 12, true);
    ASSERT_EQ(s.ratios.size(), 3u);
    EXPECT_NEAR(s.ratios[0][0], 0.978540, 5e-7);
    EXPECT_NEAR(s.ratios[0][1], 0.982298, 5e-7);
    EXPECT_NEAR(s.ratios[2][0], 0.980396, 5e-7);
    EXPECT_NEAR(s.ratios[2][1], 0.983776, 5e-7);
}

TEST(Published, FixedLayoutsWithAndWithoutYear)
{
    TempDir tmp;
    // Builds one line: head followed by n copies of value, each after a semicolon, ending in CRLF.
    const auto row = [](const std::string& head, int n, const std::string& value) {
        std::string s = head;
        for (int i = 0; i < n; ++i)
            s += ";" + value;
        return s + "\r\n";
    };
    // Three-field rows without a year, one of them of state 11, which must be skipped and counted
    // in the report.
    writeBytes(tmp / "sobrev.txt", "11;0,9;0,9\r\n12;0,97;0,98\r\n12;0,971;0,981\r\n");
    writeBytes(tmp / "sobrev_ano.txt", "12;2010;0,97;0,98\r\n11;2010;0,9;0,9\r\n12;2011;0,971;0,981\r\n");
    writeBytes(tmp / "fec_ano.txt", row("12;2010", 7, "0,1") + row("12;2011", 7, "0,2"));
    writeBytes(tmp / "proj.txt", row("12", 162, "10") + row("12", 162, "11"));
    writeBytes(tmp / "proj_ano.txt", row("12;2010", 162, "10") + row("12;2011", 162, "11"));
    // Years must run one by one: after 2010, 2012 is refused because 2011 was expected.
    writeBytes(tmp / "anos_saltados.txt", "12;2010;0,97;0,98\r\n12;2012;0,971;0,981\r\n");
    // Five fields fit neither survival layout.
    writeBytes(tmp / "campos.txt", "12;0,97;0,98;0,99;1\r\n");

    // Both layouts give two rows for state 12. Only the one with a year fills years; the other
    // leaves it empty.
    for (const char* name : {"sobrev.txt", "sobrev_ano.txt"}) {
        const SurvivalRead s = readSurvival(tmp / name, 12, false);
        ASSERT_EQ(s.ratios.size(), 2u) << name;
        EXPECT_DOUBLE_EQ(s.ratios[1][1], 0.981);
        const std::vector<int> years = std::string(name) == "sobrev.txt" ? std::vector<int>{} : std::vector<int>{2010, 2011};
        EXPECT_EQ(s.years, years);
        EXPECT_NE(s.report.text().find("1 linhas de outras UFs"), std::string::npos) << s.report.text();
    }
    const FertilityRead f = readFertility(tmp / "fec_ano.txt", 12);
    EXPECT_EQ(f.years, (std::vector<int>{2010, 2011}));
    EXPECT_DOUBLE_EQ(f.rates[1][6], 0.2);
    // 162 values are 81 men and 81 women; the report's men cover only the first year, hence 810.
    for (const char* name : {"proj.txt", "proj_ano.txt"}) {
        const StateSeriesRead p = readStateProjection(tmp / name, 12);
        ASSERT_EQ(p.men.size(), 2u) << name;
        EXPECT_EQ(p.women[1][80], 11);
        EXPECT_EQ(p.report.men, 810); // 81 ages of 10 in the first year
    }
    EXPECT_NE(errorOf([&] { readSurvival(tmp / "anos_saltados.txt", 12, false); }).find("2011 era esperado"),
              std::string::npos);
    const std::string fields = errorOf([&] { readSurvival(tmp / "campos.txt", 12, false); });
    EXPECT_NE(fields.find("são esperados 3 (UF;HOM;MUL) ou 4 (UF;ANO;HOM;MUL)"), std::string::npos) << fields;

    // The census layout: UF;MUN;HOM_0…HOM_81;MUL_0…MUL_81.
    writeBytes(tmp / "censo.txt", row("11;0015", 164, "1") + row("12;1200401", 164, "2") + row("12;13", 164, "3"));
    const CensusRead c = readCensusFile(tmp / "censo.txt", 12, std::nullopt);
    ASSERT_EQ(c.municipalities.size(), 2u);
    EXPECT_EQ(c.municipalities[0].mun, "0040");
    EXPECT_EQ(c.municipalities[1].mun, "0013");
    EXPECT_EQ(c.municipalities[1].women[81], 3);
    EXPECT_EQ(c.report.men, 82 * 2 + 82 * 3);
}

TEST(Published, RealNationalFiles)
{
    const fs::path dir = "/work/shared/realdata";
    // Runs only where the national DATASUS files are present; otherwise the test is skipped rather
    // than failed.
    if (!fs::exists(dir / "POPSBR10.zip") || !fs::exists(dir / "POPSBR00.zip"))
        GTEST_SKIP() << "the real DATASUS files are not on this machine";
    // Summed independently from the dBase tables.
    const struct {
        const char* file;
        int uf;
        long long municipalities;
        double men, women;
    } cases[] = {
        {"POPSBR00.zip", 12, 22, 295975, 291351},   {"POPSBR10.zip", 12, 22, 384014, 381007},
        {"POPSBR00.zip", 41, 399, 4807323, 4904036}, {"POPSBR10.zip", 41, 399, 5245700, 5419496},
        {"POPSBR00.zip", 31, 853, 8981127, 9230285}, {"POPSBR10.zip", 31, 853, 9784660, 10101649},
    };
    for (const auto& c : cases) {
        // With no year given, each file's single year is taken.
        const CensusRead r = readCensusFile(dir / c.file, c.uf, std::nullopt);
        EXPECT_EQ(r.report.municipalities, c.municipalities) << c.file << " " << c.uf;
        EXPECT_EQ(r.report.men, c.men) << c.file << " " << c.uf;
        EXPECT_EQ(r.report.women, c.women) << c.file << " " << c.uf;
    }
}

TEST(Published, RealIbgeFiles)
{
    const fs::path dir = "/work/shared/realdata";
    const fs::path projection = dir / "projecoes_2018_populacao_idade_simples_2010_2060_20201209.xls";
    const fs::path indicators = dir / "projecoes_2018_indicadores.xls";
    const fs::path survival = dir / "sobrevivencia_nascer_2010_2060.txt";
    if (!fs::exists(projection) || !fs::exists(indicators) || !fs::exists(survival))
        GTEST_SKIP() << "the real IBGE files are not on this machine";
    // The sheets' TOTAL rows of 2010 and 2060, read with another tool.
    const struct {
        int uf;
        double men2010, women2010, men2060, women2060;
    } cases[] = {{12, 384406, 380919, 588924, 603723},
                 {41, 5238772, 5414504, 5992920, 6349442},
                 {31, 9828254, 10129190, 10373273, 10786732}};
    for (const auto& c : cases) {
        const StateSeriesRead p = readStateProjection(projection, c.uf);
        // 51 years from 2010 to 2060, so index 50 is 2060.
        ASSERT_EQ(p.years.size(), 51u);
        EXPECT_EQ(p.years.back(), 2060);
        EXPECT_EQ(std::accumulate(p.men[0].begin(), p.men[0].end(), 0.0), c.men2010) << c.uf;
        EXPECT_EQ(std::accumulate(p.women[0].begin(), p.women[0].end(), 0.0), c.women2010) << c.uf;
        EXPECT_EQ(std::accumulate(p.men[50].begin(), p.men[50].end(), 0.0), c.men2060) << c.uf;
        EXPECT_EQ(std::accumulate(p.women[50].begin(), p.women[50].end(), 0.0), c.women2060) << c.uf;
    }
    // Survival at birth derived here agrees with the published derivation for every state and year.
    for (int uf : {11, 12, 13, 14, 15, 16, 17, 21, 22, 23, 24, 25, 26, 27, 28, 29, 31, 32, 33, 35, 41, 42, 43, 50,
                   51, 52, 53}) {
        const SurvivalRead derived = readSurvival(indicators, uf, true);
        const SurvivalRead published = readSurvival(survival, uf, false);
        ASSERT_EQ(derived.ratios.size(), published.ratios.size()) << uf;
        for (std::size_t y = 0; y < derived.ratios.size(); ++y)
            for (int s = 0; s < 2; ++s)
                EXPECT_NEAR(derived.ratios[y][s], published.ratios[y][s], 5e-7) << uf << " " << derived.years[y];
    }
    // SIDRA table 9514 as published holds only totals by municipality.
    for (const char* name : {"tabela9514.csv", "tabela9514.xlsx"}) {
        const std::string e = errorOf([&] { readCensusFile(dir / name, 12, std::nullopt); });
        EXPECT_NE(e.find("com só o total de sexo ou de idade"), std::string::npos) << e;
    }
}
