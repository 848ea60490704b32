#include "shell/app_folder.h"
#include "test_util.h"

#include <gtest/gtest.h>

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
