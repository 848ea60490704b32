/*
 * Checks IniFile reading and in-place writing, the system configuration kept in conf.ini, the sex
 * ratio a new project takes, and the project details file. Each case works in its own TempDir.
 * ScriptedDialogs records warnings in its log instead of showing them, and the tests assert on
 * that log. Section and key names match without regard to case, but blanks inside a section name
 * must match as written. Writing replaces or adds only the lines it needs and keeps the file's
 * line ends and encoding.
 */
#include "data/error.h"
#include "data/ini_file.h"
#include "data/project_details.h"
#include "data/scripted_dialogs.h"
#include "shell/configuration.h"
#include "test_util.h"

#include <gtest/gtest.h>

using namespace demovia;
using demovia::test::readBytes;
using demovia::test::TempDir;
using demovia::test::writeBytes;

namespace {
// A Windows-1252 file with CR LF line ends, a comment and a section name with a blank.
const std::string kOldFile = "; coment\xE1rio\r\n"
                             "[Censo Inicial]\r\n"
                             " MES = 3 \r\n"
                             "ano=1991\r\n"
                             "\r\n"
                             "[censo  inicial]\r\n"
                             "ano=1800\r\n"
                             "[outra]\r\n"
                             "x = S\xE3o\r\n";
} // namespace

// kOldFile has two sections that differ only by a doubled blank. "censo inicial" finds the first
// one, and "censo  inicial" finds the second.
TEST(IniFile, ReadsSectionsAndKeysWithoutCaseAndValuesTrimmed)
{
    TempDir d;
    writeBytes(d / "a.ini", kOldFile);
    IniFile ini = IniFile::load(d / "a.ini");
    EXPECT_EQ(ini.value("censo inicial", "mes"), "3");
    EXPECT_EQ(ini.readInt("CENSO INICIAL", "Mes", -9), 3);
    EXPECT_EQ(ini.value("censo inicial", "ano"), "1991");
    EXPECT_EQ(ini.value("censo  inicial", "ano"), "1800"); // its own section, blanks as written
    // The file stores the Windows-1252 byte 0xE3, yet the value compares equal to the literal
    // "São". Loading therefore converts the file's encoding.
    EXPECT_EQ(ini.value("outra", "X"), "São");
    EXPECT_EQ(ini.value("outra", "ano"), std::nullopt);
    EXPECT_EQ(ini.read("nenhuma", "x", "?"), "?");
    EXPECT_EQ(ini.readInt("outra", "x", 7), 7); // not a whole number
    // A missing file loads as empty and gives the default. A directory in the file's place throws
    // Error.
    EXPECT_EQ(IniFile::load(d / "nada.ini").read("a", "b", "def"), "def");
    fs::create_directories(d / "pasta.ini");
    EXPECT_THROW(IniFile::load(d / "pasta.ini"), Error);
}

TEST(IniFile, WritingChangesOnlyItsLinesAndKeepsTheFilesForm)
{
    TempDir d;
    writeBytes(d / "a.ini", kOldFile);
    IniFile ini = IniFile::load(d / "a.ini");
    // Replaces only the line "ano=1991" in the first matching section and writes the key as the
    // caller spelled it, "ANO". The second "censo  inicial" section keeps "ano=1800".
    ini.write("censo inicial", "ANO", "2000");
    // A new key goes after the section's last key and before its trailing blank line.
    ini.write("censo inicial", "novo", "v");
    // A new section is added at the end after a blank line. Its header is written back as
    // Windows-1252 bytes, and the line breaks in the value become single spaces so the value stays
    // on one line.
    ini.write("nova seção", "k", "linha um\r\nlinha dois\nfim");
    ini.save(d / "a.ini");
    EXPECT_EQ(readBytes(d / "a.ini"), "; coment\xE1rio\r\n"
                                      "[Censo Inicial]\r\n"
                                      " MES = 3 \r\n"
                                      "ANO=2000\r\n"
                                      "novo=v\r\n"
                                      "\r\n"
                                      "[censo  inicial]\r\n"
                                      "ano=1800\r\n"
                                      "[outra]\r\n"
                                      "x = S\xE3o\r\n"
                                      "\r\n"
                                      "[nova se\xE7\xE3o]\r\n"
                                      "k=linha um linha dois fim\r\n");
    // Only a.ini is left after the save, so any file used while writing is removed.
    for (const auto& e : fs::directory_iterator(d.path()))
        EXPECT_EQ(e.path().filename(), "a.ini"); // no temporary left

    // A UTF-8 file stays UTF-8.
    writeBytes(d / "u.ini", "[s]\na=ç\n");
    IniFile u = IniFile::load(d / "u.ini");
    u.write("s", "b", "ã");
    u.save(d / "u.ini");
    EXPECT_EQ(readBytes(d / "u.ini"), "[s]\na=ç\nb=ã\n");
}

TEST(Configuration, DefaultsDependOnWhetherTheFileOrTheKeyIsMissing)
{
    struct Case {
        const char* name;
        std::optional<std::string> file; // nullopt: no conf.ini
        std::string want;
    };
    // With no file the default is 105, but a file without the key gives 100. Any text found, such
    // as "9x", is kept without checks.
    const std::vector<Case> cases = {
        {"no file", std::nullopt, "105"},
        {"file without the key", "[popproj]\nOutra=1\n", "100"},
        {"key in any case, blanks around", "[PopProj]\r\ned_qtdhom = 98 \r\n", "98"},
        {"any text is kept", "[popproj]\nEd_QtdHom=9x\n", "9x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir d;
        if (c.file)
            writeBytes(d / "conf.ini", *c.file);
        ScriptedDialogs dialogs;
        EXPECT_EQ(loadConfiguration(d.path(), dialogs).sexRatio, c.want);
        EXPECT_TRUE(dialogs.log.empty());
    }

    // conf.ini as a directory makes the read fail. The defaults are loaded, and exactly one
    // warning starts with the fixed text and then the original error. rfind(..., 0) == 0 is a
    // prefix test.
    TempDir d;
    fs::create_directories(d / "conf.ini");
    ScriptedDialogs dialogs;
    EXPECT_EQ(loadConfiguration(d.path(), dialogs).sexRatio, "105");
    ASSERT_EQ(dialogs.log.size(), 1u);
    EXPECT_EQ(dialogs.log[0].kind, "warning");
    EXPECT_EQ(dialogs.log[0].text.rfind("Não foi possível ler o arquivo de configuração do sistema.\n"
                                        "Os valores-padrão foram carregados.\n\nErro original: ",
                                        0),
              0u);
}

// A new project takes the configured sex ratio when it is one; anything else
// gives the default 105 and a warning naming conf.ini and the key, not an
// option the user never typed.
TEST(Configuration, ANewProjectTakesAValidSexRatioOrTheDefaultWithAWarning)
{
    struct Case {
        const char* file;
        const char* want;
        bool warned;
    };
    // A missing file and a missing key both pass without a warning and keep 105 and 100. The bound
    // 120 is accepted. Non-numbers, an empty value and numbers out of range all fall back to 105
    // with a warning.
    const Case cases[] = {
        {nullptr, "105", false},
        {"[popproj]\r\nEd_QtdHom=98\r\n", "98", false},
        {"[popproj]\r\n", "100", false},
        {"[popproj]\r\nEd_QtdHom=9x\r\n", "105", true},
        {"[popproj]\r\nEd_QtdHom=1050\r\n", "105", true},
        {"[popproj]\r\nEd_QtdHom=999\r\n", "105", true}, // outside 90..120
        {"[popproj]\r\nEd_QtdHom=0\r\n", "105", true},
        {"[popproj]\r\nEd_QtdHom=120\r\n", "120", false},
        {"[popproj]\r\nEd_QtdHom=\r\n", "105", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "sem conf.ini");
        test::TempDir d;
        if (c.file)
            test::writeBytes(d / "conf.ini", c.file);
        ScriptedDialogs dialogs;
        EXPECT_EQ(newProjectSexRatio(d.path(), dialogs), c.want);
        ASSERT_EQ(dialogs.log.size(), c.warned ? 1u : 0u);
        if (c.warned) {
            EXPECT_EQ(dialogs.log[0].kind, "warning");
            // The warning must name the key, the section and the full path of conf.ini.
            EXPECT_NE(dialogs.log[0].text.find("da chave Ed_QtdHom da seção [popproj] do arquivo " +
                                               (d / "conf.ini").string()),
                      std::string::npos)
                << dialogs.log[0].text;
            EXPECT_NE(dialogs.log[0].text.find("foi usado o valor-padrão 105"), std::string::npos);
        }
    }
}

TEST(Configuration, SavingCreatesTheSectionAndKeepsTheRest)
{
    TempDir d;
    ScriptedDialogs dialogs;
    // Saving the defaults when no conf.ini exists creates a file with only [popproj] and its key,
    // using LF ends.
    saveConfiguration(d.path(), loadConfiguration(d.path(), dialogs));
    EXPECT_EQ(readBytes(d / "conf.ini"), "[popproj]\nEd_QtdHom=105\n");

    // The existing section "[POPPROJ]" is reused despite its case. Its key is rewritten as
    // "Ed_QtdHom", and the other sections are untouched. "9x" is written as it is and reads back
    // unchanged.
    writeBytes(d / "conf.ini", "[outra]\na=1\n[POPPROJ]\ned_qtdhom=100\n");
    saveConfiguration(d.path(), Configuration{"9x"});
    EXPECT_EQ(readBytes(d / "conf.ini"), "[outra]\na=1\n[POPPROJ]\nEd_QtdHom=9x\n");
    EXPECT_EQ(loadConfiguration(d.path(), dialogs).sexRatio, "9x");
}

TEST(ProjectDetails, WrittenInOrderAndReadBack)
{
    TempDir d;
    ProjectDetails p;
    p.uf = "35";
    p.obs = "Projeção teste\r\nsegunda linha";
    // The census fields are mes, ano, arquivo and registros, in that order, as the expected file
    // and the reads below show.
    p.census1 = {8, "1991", "/dados/c1.txt", "5570"};
    p.census2 = {-1, "2000", "/dados/c2.txt", "5571"};
    p.rsnHom = "105";
    p.ano1Proj = 2001;
    const fs::path file = projectDetailsFile(d.path());
    writeProjectDetails(file, p);
    // "uf= 35" keeps the blank after the equals sign. The line break in obs becomes a blank,
    // sections are separated by blank lines, and the accented letters are written in Windows-1252.
    EXPECT_EQ(readBytes(file), "[projeto]\n"
                               "uf= 35\n"
                               "obs=Proje\xE7\xE3o teste segunda linha\n"
                               "\n"
                               "[censo inicial]\n"
                               "mes=8\n"
                               "ano=1991\n"
                               "arquivo=/dados/c1.txt\n"
                               "registros=5570\n"
                               "\n"
                               "[censo final]\n"
                               "mes=-1\n"
                               "ano=2000\n"
                               "arquivo=/dados/c2.txt\n"
                               "registros=5571\n"
                               "\n"
                               "[projecao]\n"
                               "rsn-hom=105\n"
                               "ano1_proj=2001\n");
    ProjectDetails r = readProjectDetails(file);
    EXPECT_EQ(r.uf, "35");
    EXPECT_EQ(r.obs, "Projeção teste segunda linha");
    EXPECT_EQ(r.census1.mes, 8);
    EXPECT_EQ(r.census1.arquivo, "/dados/c1.txt");
    EXPECT_EQ(r.census2.mes, -1);
    EXPECT_EQ(r.census2.ano, "2000");
    EXPECT_EQ(r.census2.registros, "5571");
    EXPECT_EQ(r.rsnHom, "105");
    EXPECT_EQ(r.ano1Proj, 2001);

    // Rewriting replaces the values in place.
    p.ano1Proj = 0;
    writeProjectDetails(file, p);
    EXPECT_EQ(readProjectDetails(file).ano1Proj, 0);
    EXPECT_NE(readBytes(file).find("\nano1_proj=0\n"), std::string::npos);
}

TEST(ProjectDetails, MissingKeysReadAsTheirDefaults)
{
    TempDir d;
    // uf is the only value given. mes is not a number and ano1_proj is empty, so both read as 0.
    // nada.ini does not exist, so text fields fall back to "?" or "0000" and numbers to 0.
    writeBytes(d / "detalhes.ini", "[projeto]\nuf= 12\n[censo inicial]\nmes=x\n[projecao]\nano1_proj=\n");
    for (const fs::path& file : {d / "detalhes.ini", d / "nada.ini"}) {
        ProjectDetails r = readProjectDetails(file);
        EXPECT_EQ(r.uf, file.filename() == "nada.ini" ? "?" : "12");
        EXPECT_EQ(r.obs, "?");
        for (const CensusDetails* c : {&r.census1, &r.census2}) {
            EXPECT_EQ(c->mes, 0);
            EXPECT_EQ(c->ano, "0000");
            EXPECT_EQ(c->arquivo, "?");
            EXPECT_EQ(c->registros, "?");
        }
        EXPECT_EQ(r.rsnHom, "0000");
        EXPECT_EQ(r.ano1Proj, 0);
    }
}
