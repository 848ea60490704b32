// The about box's figures, the desktop shortcut and the reading of the help
// documents.
#include "data/error.h"
#include "shell/about_info.h"
#include "test_util.h"

#include <gtest/gtest.h>

using namespace demovia;
using demovia::test::readBytes;
using demovia::test::TempDir;

namespace {

// Below 1024 bytes the count is shown as is; from 1024 up to 1073741823 it is divided by 1024 with
// two decimals, so 1073741823 rounds to 1048576.00 Kbytes rather than changing unit; from
// 1073741824 it is Gbytes, so 3.5 times that gives 3.50.
TEST(About, DiskSpaceUnits)
{
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0 bytes"},
        {500, "500 bytes"},
        {512, "512 bytes"},
        {1023, "1023 bytes"},
        {1024, "1.00 Kbytes"},
        {5ull * 1024 * 1024, "5120.00 Kbytes"},
        {1073741823, "1048576.00 Kbytes"},
        {1073741824, "1.00 Gbytes"},
        {3ull * 1073741824 + 536870912, "3.50 Gbytes"},
    };
    for (auto [bytes, text] : cases)
        EXPECT_EQ(formatDiskSpace(bytes), text) << bytes;
    // In the regional form the windows show.
    EXPECT_EQ(formatDiskSpace(80435493929ull, ','), "74,91 Gbytes");
    EXPECT_EQ(formatDiskSpace(1024, ','), "1,00 Kbytes");
}

TEST(About, MemoryFigures)
{
    // The separator given is put every three digits from the right: 16384000 becomes 16.384.000,
    // and 999 gets none.
    EXPECT_EQ(formatKilobytes(16384000, "."), "16.384.000 KB");
    EXPECT_EQ(formatKilobytes(999, "."), "999 KB");
    EXPECT_EQ(formatKilobytes(1000, ","), "1,000 KB");

    // Only MemTotal and MemAvailable feed the result, not MemFree; availablePercent is 2000000 of
    // 8000000, that is 25.
    auto m = parseMeminfo("MemTotal:        8000000 kB\nMemFree:  100 kB\nMemAvailable:    2000000 kB\n");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->totalKb, 8000000u);
    EXPECT_EQ(m->availableKb, 2000000u);
    EXPECT_EQ(m->availablePercent(), 25);
    // Without a MemAvailable line no figures are returned.
    EXPECT_FALSE(parseMeminfo("MemTotal: 10 kB\n"));
}

// The first call writes a shortcut to /opt/velho/, and the second must overwrite the same
// Demovia.desktop. That leaves one file in the folder and no trace of the old path.
TEST(About, DesktopShortcutIsReplacedNotDoubled)
{
    TempDir dir;
    const fs::path desk = dir / "Desktop";
    fs::create_directories(desk);
    const fs::path app = dir / "meu app$";
    createDesktopShortcut(desk, app / "demovia", "/opt/velho/");
    const fs::path f = createDesktopShortcut(desk, app / "demovia", app.string() + "/");
    EXPECT_EQ(f, desk / "Demovia.desktop");
    EXPECT_EQ(std::distance(fs::directory_iterator(desk), fs::directory_iterator()), 1);
    const std::string text = readBytes(f);
    // The Exec value is quoted, and the dollar sign in the folder name is escaped with a doubled
    // backslash. Path and Icon are written unquoted and without the trailing slash of the folder
    // passed in.
    EXPECT_NE(text.find("Exec=\"" + dir.path().string() + "/meu app\\\\$/demovia\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Path=" + app.string() + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Icon=" + app.string() + "/demovia.svg\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("/opt/velho"), std::string::npos);
    // The shortcut must be executable by its owner.
    EXPECT_NE(fs::status(f).permissions() & fs::perms::owner_exec, fs::perms::none);

    // A desktop folder that does not exist gives an Error.
    EXPECT_THROW(createDesktopShortcut(dir / "nao-existe", app / "demovia", app), Error);
}

} // namespace
