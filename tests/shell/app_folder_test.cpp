#include "shell/app_folder.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include "data/error.h"

#include <cstdlib>
#include <optional>
#include <set>
#include <string>

using namespace demovia;
namespace fs = std::filesystem;

// Tables an interrupted session left ("_*.db*", any case) go at start; every
// other file, and a folder of that name, stays.
TEST(AppFolder, LeftoverTablesAndNothingElseAreDeleted)
{
    test::TempDir app;
    for (const char* f : {"_tmp.dbf", "_X.DBT", "_y.db", "uf.dbf", "_", "_nota.txt", "a_b.dbf"})
        test::writeBytes(app / f, "x");
    fs::create_directories(app / "_pasta.dbf");
    deleteLeftoverTables(app.path());
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(app.path()))
        left.insert(e.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"uf.dbf", "_", "_nota.txt", "a_b.dbf", "_pasta.dbf"}));

    EXPECT_FALSE(hasHelpPages(app.path()));
    fs::create_directories(app / "Ajuda");
    test::writeBytes(app / "Ajuda" / "Indice.HTML", "<html>");
    EXPECT_TRUE(hasHelpPages(app.path()));
}

namespace {

// Sets an environment variable (or unsets it, for nullptr) for one test.
class EnvVar {
public:
    EnvVar(const char* name, const char* value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    ~EnvVar() { m_old ? setenv(m_name, m_old->c_str(), 1) : unsetenv(m_name); }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

// An installed tree: PREFIX/bin and PREFIX/share/demovia with what ships.
fs::path makeInstalled(const fs::path& prefix)
{
    const fs::path share = prefix / "share" / "demovia";
    fs::create_directories(prefix / "bin");
    fs::create_directories(share / "DBVazio");
    fs::create_directories(share / "Ajuda");
    fs::create_directories(share / "Amostra");
    fs::create_directories(share / "DBPadrao");
    for (const char* t : {"uf.dbf", "mun.dbf", "kking.dbf", "sprague.dbf", "faixas.dbf"})
        test::writeBytes(share / "DBPadrao" / t, std::string("instalado ") + t);
    test::writeBytes(share / "DBVazio" / "CENSO1.dbf", "modelo");
    test::writeBytes(share / "conf.ini", "[popproj]\nEd_QtdHom=105\n");
    test::writeBytes(share / "demovia.svg", "<svg/>");
    return share;
}

} // namespace

// Installed, each user gets a folder of their own from the installed copies:
// the tables a user edits and conf.ini copied, the rest linked, nothing the
// user changed replaced on the next start.
TEST(AppFolder, PersonalFolderIsMadeFromTheInstalledCopiesAndKeepsTheUsersFiles)
{
    test::TempDir tmp;
    const fs::path share = makeInstalled(tmp / "usr");
    const fs::path home = tmp / "casa";
    const fs::path mine = home / "dados" / "demovia";

    preparePersonalFolder(share, mine);
    EXPECT_TRUE(fs::is_directory(mine / "Trabalho"));
    for (const char* t : {"uf.dbf", "mun.dbf", "kking.dbf", "sprague.dbf"}) {
        EXPECT_FALSE(fs::is_symlink(mine / "DBPadrao" / t)) << t;
        EXPECT_EQ(test::readBytes(mine / "DBPadrao" / t), std::string("instalado ") + t);
    }
    EXPECT_FALSE(fs::is_symlink(mine / "conf.ini"));
    EXPECT_EQ(test::readBytes(mine / "conf.ini"), "[popproj]\nEd_QtdHom=105\n");
    for (const char* l : {"DBVazio", "Ajuda", "Amostra", "demovia.svg", "DBPadrao/faixas.dbf"}) {
        ASSERT_TRUE(fs::is_symlink(mine / l)) << l;
        EXPECT_EQ(fs::read_symlink(mine / l), share / l) << l;
    }
    EXPECT_EQ(test::readBytes(mine / "DBVazio" / "CENSO1.dbf"), "modelo");

    // The user's edits and projects stay; a link of an install elsewhere is
    // pointed here again; a table removed by the user comes back.
    test::writeBytes(mine / "DBPadrao" / "mun.dbf", "editado");
    test::writeBytes(mine / "conf.ini", "[popproj]\nEd_QtdHom=103\n");
    fs::create_directories(mine / "Trabalho" / "AC");
    fs::remove(mine / "Ajuda");
    fs::create_symlink(tmp / "antigo" / "Ajuda", mine / "Ajuda");
    fs::remove(mine / "DBPadrao" / "uf.dbf");
    preparePersonalFolder(share, mine);
    EXPECT_EQ(test::readBytes(mine / "DBPadrao" / "mun.dbf"), "editado");
    EXPECT_EQ(test::readBytes(mine / "conf.ini"), "[popproj]\nEd_QtdHom=103\n");
    EXPECT_TRUE(fs::is_directory(mine / "Trabalho" / "AC"));
    EXPECT_EQ(fs::read_symlink(mine / "Ajuda"), share / "Ajuda");
    EXPECT_EQ(test::readBytes(mine / "DBPadrao" / "uf.dbf"), "instalado uf.dbf");
}

// Which folder a program works in, by where its executable is and what the
// environment and --app-dir say.
TEST(AppFolder, ApplicationFolderByPlaceOfTheExecutable)
{
    test::TempDir tmp;
    const fs::path share = makeInstalled(tmp / "usr");
    const fs::path installedBin = tmp / "usr" / "bin";
    const fs::path buildTree = tmp / "build" / "app";
    fs::create_directories(buildTree / "DBVazio");
    const fs::path elsewhere = tmp / "solto";
    fs::create_directories(elsewhere);
    const std::string home = (tmp / "casa").string(), xdg = (tmp / "xdg").string();

    struct Case {
        const char* what;
        fs::path exeDir, chosen;
        const char *home, *xdg;
        fs::path expected;
        bool prepared;
    };
    const Case cases[] = {
        {"build tree", buildTree, {}, home.c_str(), nullptr, buildTree, false},
        {"build tree, --app-dir", buildTree, elsewhere, home.c_str(), nullptr, elsewhere, false},
        {"no templates anywhere", elsewhere, {}, home.c_str(), nullptr, elsewhere, false},
        {"installed, HOME", installedBin, {}, home.c_str(), nullptr, tmp / "casa/.local/share/demovia", true},
        {"installed, XDG_DATA_HOME", installedBin, {}, home.c_str(), xdg.c_str(), tmp / "xdg/demovia", true},
        {"installed, relative XDG_DATA_HOME", installedBin, {}, home.c_str(), "rel", tmp / "casa/.local/share/demovia", true},
        {"installed, --app-dir", installedBin, tmp / "escolhida", home.c_str(), nullptr, tmp / "escolhida", true},
    };
    for (const Case& c : cases) {
        EnvVar h("HOME", c.home), x("XDG_DATA_HOME", c.xdg);
        const fs::path got = applicationFolder(c.exeDir, c.chosen);
        EXPECT_EQ(got, c.expected / "") << c.what;
        EXPECT_EQ(fs::is_symlink(c.expected / "DBVazio"), c.prepared) << c.what;
        EXPECT_EQ(fs::is_regular_file(c.expected / "DBPadrao" / "uf.dbf"), c.prepared) << c.what;
    }

    // Installed with no home to work in: refused, saying how to go on.
    EnvVar h("HOME", nullptr), x("XDG_DATA_HOME", nullptr);
    try {
        applicationFolder(installedBin, {});
        FAIL() << "no HOME was taken";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("--app-dir"), std::string::npos) << e.what();
    }
    EXPECT_EQ(applicationFolder(installedBin, tmp / "outra"), tmp / "outra" / "");
}
