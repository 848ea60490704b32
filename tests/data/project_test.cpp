/*
 * Drives project creation, listing, opening, deletion and the reading of detalhes.ini the way the
 * windows call the core, each test inside its own temporary application folder. The fixture points
 * an AppState at that folder and sends every thrown Error to ScriptedDialogs. A test can therefore
 * check both whether a call succeeded and the kind and text of the message a person would have
 * seen. Tests that need nothing open use a fresh AppState sharing the same appDir.
 */
#include "data/project.h"
#include "data/scripted_dialogs.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace demovia;

namespace {

class ProjectTest : public ::testing::Test {
protected:
    test::TempDir app;
    AppState state;
    ScriptedDialogs dialogs;

    // Appending an empty component gives appDir a trailing separator.
    void SetUp() override { state.appDir = app.path() / ""; }

    // As the windows call the core: what it throws is shown.
    bool create(std::string name, std::string description = "Projeto de teste", const std::string& uf = "12")
    {
        ProjectDetails d;
        // The name is taken by value, so the trimming createProject does on its string argument
        // reaches only this copy.
        return shown([&] { createProject(state, uf, name, description, d); });
    }
    std::optional<ProjectDetails> open(AppState& s, const std::string& name, const LeaveProject& leave = {})
    {
        std::optional<ProjectDetails> d;
        // d stays empty when openProject throws, which is how callers tell a refusal from an
        // opened project.
        shown([&] { d = openProject(s, name, dialogs, leave); });
        return d;
    }
    std::optional<DeleteOutcome> remove(const std::string& name)
    {
        std::optional<DeleteOutcome> r;
        shown([&] { r = deleteProject(state, name, dialogs); });
        return r;
    }
    template <class F>
    bool shown(F&& f)
    {
        // Only Error is caught and logged; any other exception escapes and fails the test.
        try {
            f();
            return true;
        } catch (const Error& e) {
            dialogs.show(e);
            return false;
        }
    }
    // Sorted here, so comparisons do not depend on the order listProjects returns.
    std::vector<std::string> names()
    {
        std::vector<std::string> n;
        for (const auto& p : listProjects(state.appDir))
            n.push_back(p.name);
        std::sort(n.begin(), n.end());
        return n;
    }
};

} // namespace

TEST_F(ProjectTest, CreateMakesAFolderWithDetailsOnlyAndOpensIt)
{
    EXPECT_TRUE(listProjects(state.appDir).empty());
    // Listing an application folder that has no Trabalho folder creates it.
    EXPECT_TRUE(fs::is_directory(app / "Trabalho")); // listing makes the work folder

    // createProject trims name and description in place, so the caller's strings change after the
    // call.
    std::string name = " AC2010 ", description = "  Acre, censos 2000 e 2010 ";
    ProjectDetails d;
    d.rsnHom = "105";
    ASSERT_NO_THROW(createProject(state, "12", name, description, d));
    EXPECT_EQ(name, "AC2010");
    EXPECT_EQ(description, "Acre, censos 2000 e 2010");
    EXPECT_TRUE(state.projectOpen());
    EXPECT_EQ(state.caption, "Demovia - AC2010");
    EXPECT_EQ(state.ufCode(), "12");
    EXPECT_TRUE(state.newProjectMark);

    const fs::path folder = app / "Trabalho" / "AC2010";
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(folder))
        files.push_back(e.path().filename().string());
    // A new project folder holds only detalhes.ini; tables arrive later through imports.
    EXPECT_EQ(files, std::vector<std::string>{"detalhes.ini"});
    const std::string ini = test::readBytes(folder / "detalhes.ini");
    // The state code is written with a space after the equals sign, unlike the other keys.
    EXPECT_NE(ini.find("uf= 12"), std::string::npos) << ini;
    EXPECT_NE(ini.find("obs=Acre, censos 2000 e 2010"), std::string::npos) << ini;
    EXPECT_NE(ini.find("rsn-hom=105"), std::string::npos) << ini;
}

TEST_F(ProjectTest, NamesAreCheckedBeforeAnythingIsWritten)
{
    ASSERT_TRUE(create("ABC"));
    struct Case {
        std::string uf, name, description, message;
    };
    // Empty or blank fields, names longer than 8, names with a dash or lower case letters, and an
    // existing name must each throw a Warning.
    const Case cases[] = {
        {"", "NOVO", "x", "Os três campos são obrigatórios"},
        {"12", "  ", "x", "Os três campos são obrigatórios"},
        {"12", "NOVO", " ", "Os três campos são obrigatórios"},
        {"12", "ABCDEFGHI", "x", "de 1 a 8 caracteres"},
        {"12", "A-B", "x", "de 1 a 8 caracteres"},
        {"12", "abc", "x", "de 1 a 8 caracteres"},
        {"12", "ABC", "x", "Um nome como o digitado já existe.\n\nEscolha outro"},
    };
    for (const auto& c : cases) {
        std::string name = c.name, description = c.description;
        ProjectDetails d;
        try {
            createProject(state, c.uf, name, description, d);
            ADD_FAILURE() << c.name << ": created";
        } catch (const Error& e) {
            EXPECT_EQ(e.shown(), Error::Shown::Warning) << c.name;
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
        }
    }
    // Failed attempts create no folder and leave ABC open.
    EXPECT_EQ(names(), std::vector<std::string>{"ABC"});
    EXPECT_EQ(state.caption, "Demovia - ABC");

    // projectNameKey maps a keystroke to the accepted character or 0. For "a1-b" it gives 'A',
    // '1', 0 and 'B', so typed becomes "A1B".
    std::string typed;
    for (char k : std::string("a1-b"))
        if (char c = projectNameKey(k))
            typed += c;
    EXPECT_EQ(typed, "A1B");
}

// Only folders holding detalhes.ini are projects; a non-empty folder of the
// same name is not taken over by a new project.
TEST_F(ProjectTest, FoldersWithoutDetailsAreNoProjects)
{
    ASSERT_TRUE(create("UM", "Primeiro"));
    // LIXO holds a file but no details, VAZIA is empty, and solto.ini is a loose file; only UM
    // should be listed.
    fs::create_directories(app / "Trabalho" / "LIXO");
    test::writeBytes(app / "Trabalho" / "LIXO" / "2011.dbf", "x");
    fs::create_directories(app / "Trabalho" / "VAZIA");
    test::writeBytes(app / "Trabalho" / "solto.ini", "x");
    auto list = listProjects(state.appDir);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, "UM");
    EXPECT_EQ(list[0].uf, "12");
    EXPECT_EQ(list[0].description, "Primeiro");

    // LIXO can be neither opened nor used by a new project, but the empty VAZIA can be taken over.
    EXPECT_FALSE(open(state, "LIXO"));
    EXPECT_FALSE(create("LIXO"));
    EXPECT_NE(dialogs.lastText().find("não é um projeto"), std::string::npos);
    EXPECT_TRUE(create("VAZIA"));

    // Listed by name, whatever order the folder gives.
    ASSERT_TRUE(create("ZETA"));
    ASSERT_TRUE(create("ALFA"));
    std::vector<std::string> names;
    for (const auto& p : listProjects(state.appDir))
        names.push_back(p.name);
    // ZETA and ALFA were created last, yet the list comes back sorted by name.
    EXPECT_EQ(names, (std::vector<std::string>{"ALFA", "UM", "VAZIA", "ZETA"}));
}

TEST_F(ProjectTest, OpenReadsDetailsWithDefaultsAndLeavesTheOpenProjectFirst)
{
    ASSERT_TRUE(create("UM"));
    ASSERT_TRUE(create("DOIS", "Segundo", "35"));
    // Replaces the details with CRLF lines that set only the final census, so every other value
    // must come from the defaults.
    test::writeBytes(app / "Trabalho" / "DOIS" / "detalhes.ini",
                     "[projeto]\r\nuf= 35\r\nobs=Segundo\r\n[censo final]\r\nano=2010\r\nmes=7\r\n");

    int left = 0;
    // DOIS, the last project created, is still open here, so the leave callback runs exactly once
    // before it is reopened.
    auto d = open(state, "DOIS", [&] { ++left; });
    ASSERT_TRUE(d);
    EXPECT_EQ(left, 1);
    EXPECT_EQ(state.caption, "Demovia - DOIS");
    EXPECT_EQ(state.ufCode(), "35");
    EXPECT_EQ(state.statusDescription, "Segundo");
    EXPECT_EQ(d->census2.ano, "2010");
    EXPECT_EQ(d->census2.mes, 7);
    // Keys that are absent fall back to "0000", "?" or 0.
    EXPECT_EQ(d->census1.ano, "0000");
    EXPECT_EQ(d->census1.arquivo, "?");
    EXPECT_EQ(d->rsnHom, "0000");
    EXPECT_EQ(d->ano1Proj, 0);

    AppState fresh;
    fresh.appDir = state.appDir;
    ASSERT_TRUE(open(fresh, "UM", [&] { ++left; }));
    EXPECT_EQ(left, 1); // nothing was open

    for (const char* y : {"2001.dbf", "2002.dbf", "2004.dbf"})
        test::writeBytes(app / "Trabalho" / "DOIS" / y, "x");
    // Only the unbroken run of year tables starting at 2001 counts. 2003.dbf is missing, so 2004
    // is left out.
    EXPECT_EQ(projectedYears(state.projectDir, 2001), (std::vector<int>{2001, 2002}));
    // A first projected year of 0 means there is no projection, whatever files exist.
    EXPECT_TRUE(projectedYears(state.projectDir, 0).empty());
}

TEST_F(ProjectTest, DeleteAsksAndRefusesTheOpenProject)
{
    ASSERT_TRUE(create("UM", "Primeiro"));
    ASSERT_TRUE(create("DOIS", "Segundo"));
    ASSERT_TRUE(create("TRES", "Terceiro"));
    test::writeBytes(app / "Trabalho" / "DOIS" / "2011.dbf", "x");

    // TRES was created last and is therefore the open project.
    EXPECT_FALSE(remove("TRES")); // open
    EXPECT_NE(dialogs.lastText().find("está aberto"), std::string::npos);

    // The first confirmation is answered no and the second yes, so the two remove calls below
    // decline and then delete.
    dialogs.confirmAnswers = {false, true};
    EXPECT_EQ(remove("DOIS"), DeleteOutcome::Declined);
    EXPECT_TRUE(fs::exists(app / "Trabalho" / "DOIS" / "2011.dbf"));
    EXPECT_EQ(remove("DOIS"), DeleteOutcome::Deleted);
    EXPECT_EQ(dialogs.log.back().text, "Você está para excluir o projeto DOIS.\n\nContinuar");
    EXPECT_FALSE(fs::exists(app / "Trabalho" / "DOIS"));

    auto list = listProjects(state.appDir);
    ASSERT_EQ(list.size(), 2u);
    for (const auto& p : list)
        EXPECT_EQ(p.description, p.name == "UM" ? "Primeiro" : "Terceiro");
    const std::size_t asked = dialogs.log.size();
    // Neither ".." nor an already deleted name reaches the question; each adds only its error to
    // the log.
    EXPECT_FALSE(remove(".."));
    EXPECT_FALSE(remove("DOIS"));
    ASSERT_EQ(dialogs.log.size(), asked + 2); // no question for what is no project
    EXPECT_EQ(dialogs.log.back().text, "Projeto não encontrado: DOIS");
}

TEST_F(ProjectTest, ADeletionCutShortIsFinishedByTheNextListing)
{
    ASSERT_TRUE(create("UM", "Primeiro"));
    // What a crash right after the rename leaves: the whole folder aside, details and all.
    const fs::path aside = app / "Trabalho" / "~excluindo.DOIS";
    fs::create_directories(aside / "sub");
    test::writeBytes(aside / "detalhes.ini", "[projeto]\nuf=12\nobs=Segundo\n");
    test::writeBytes(aside / "sub" / "2011.dbf", "x");

    // Listing skips the aside folder and removes it.
    EXPECT_EQ(names(), std::vector<std::string>{"UM"}); // never listed, and removed
    EXPECT_FALSE(fs::exists(aside));
    // The name is free again.
    EXPECT_TRUE(create("DOIS", "Outra vez"));
}

TEST(ProjectUfList, LinesCarryTheCodeAfterTheAbbreviation)
{
    auto lines = ufChoices(test::appDir());
    // The list has 27 entries, and entry 1 is Acre with code 12 in parentheses.
    ASSERT_EQ(lines.size(), 27u);
    EXPECT_EQ(lines[1], "AC (12)");
    // ufOfChoice takes back the code from inside the parentheses.
    EXPECT_EQ(ufOfChoice(lines[1]), "12");
}

// A value that is not what its key holds is named with file, section and key:
// months and the first projected year fall back to their defaults with a
// warning; a state code, which has none, keeps the project closed.
TEST_F(ProjectTest, BadValuesInTheDetailsAreNamed)
{
    // The state registry is copied in so that the uf value is checked against the states it holds.
    fs::create_directories(app / "DBPadrao");
    fs::copy_file(test::appDir() / "DBPadrao" / "uf.dbf", app / "DBPadrao" / "uf.dbf");
    ASSERT_TRUE(create("UM"));
    const fs::path ini = app / "Trabalho" / "UM" / "detalhes.ini";
    struct Case {
        const char* name;
        std::string text;
        bool opens;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"good values", "[projeto]\r\nuf= 12\r\n[censo inicial]\r\nmes=-1\r\n[projecao]\r\nano1_proj=2011\r\n", true, {}},
        {"month 99 and a year of letters",
         "[projeto]\r\nuf= 12\r\n[censo inicial]\r\nmes=99\r\n[projecao]\r\nano1_proj=zz\r\n",
         true,
         {"O valor '99' da chave mes da seção [censo inicial] do arquivo " + ini.string() +
              " não é um mês (0 para janeiro a 11 para dezembro); foi usado 0 (janeiro). Corrija o arquivo.",
          "O valor 'zz' da chave ano1_proj da seção [projecao] do arquivo " + ini.string() +
              " não é um ano (quatro algarismos); foi usado 0 (nenhuma projeção). Corrija o arquivo."}},
        {"a K damping outside 0 to 1", "[projeto]\r\nuf= 12\r\n[projecao]\r\namortecimento_k=1,5\r\n", true,
         {"O valor '1,5' da chave amortecimento_k da seção [projecao] do arquivo " + ini.string() +
          " não é um expoente entre 0 e 1; foi usado 1. Corrija o arquivo."}},
        {"a state that is not in the registry", "[projeto]\r\nuf= 99\r\n", false,
         {"O projeto UM não pode ser aberto: o valor '99' da chave uf da seção [projeto] do arquivo " + ini.string() +
          " não é o código de uma UF cadastrada. Corrija o arquivo (por exemplo: uf= 35)."}},
        {"a state code of letters", "[projeto]\r\nuf= x\r\n", false, {"o valor 'x' da chave uf"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::writeBytes(ini, c.text);
        // The log is cleared each round, so the count below covers only this open.
        dialogs.log.clear();
        AppState fresh;
        fresh.appDir = state.appDir;
        auto d = open(fresh, "UM");
        EXPECT_EQ(d.has_value(), c.opens);
        ASSERT_EQ(dialogs.log.size(), c.messages.size());
        for (std::size_t i = 0; i < c.messages.size(); ++i) {
            // A project that opens reports its bad values as warnings; one that stays closed
            // reports an error.
            EXPECT_EQ(dialogs.log[i].kind, c.opens ? "warning" : "error");
            EXPECT_NE(dialogs.log[i].text.find(c.messages[i]), std::string::npos) << dialogs.log[i].text;
        }
        // After a warning, the month, the first projected year and the K damping hold their
        // defaults of 0, 0 and 1.
        if (d && !c.messages.empty()) {
            EXPECT_EQ(d->census1.mes, 0);
            EXPECT_EQ(d->ano1Proj, 0);
            EXPECT_EQ(d->kDamping, 1.0);
        }
    }
}
