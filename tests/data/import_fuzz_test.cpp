// Random text files thrown at the import: whatever the bytes, it must not
// crash, and it must either fill the table or fail leaving the old one intact.
#include "data/scripted_dialogs.h"
#include "data/table.h"
#include "data/text_exchange.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

using namespace demovia;
using demovia::test::readBytes;
using demovia::test::TempDir;
using demovia::test::writeBytes;

namespace {

// Builds random import files from one seeded generator, so the same seed always yields the same
// sequence of files. Each file has 0 to 12 rows, and about one row in eight is a very wide line.
// Line ends vary, and a 0x1A byte is sometimes added.
class LineMaker {
public:
    explicit LineMaker(unsigned seed) : m_rng(seed) {}

    std::string file()
    {
        std::string s;
        int lines = pick(0, 12);
        for (int i = 0; i < lines; ++i) {
            s += chance(8) ? longLine() : line();
            static const char* const ends[] = {"\r\n", "\n", "\r", "\r\n\r\n", ""};
            // Only the last row can draw index 4, the empty ending. Every earlier row ends with CR
            // LF, LF, CR or a doubled CR LF, so rows never run together.
            s += ends[pick(0, i + 1 == lines ? 4 : 3)];
        }
        // Happens one time in ten. Because the position may equal the size, the byte can also land
        // at the very end.
        if (chance(10))
            s.insert(static_cast<std::size_t>(pick(0, static_cast<int>(s.size()))), 1, '\x1A');
        return s;
    }

private:
    // The distribution includes both ends, so pick(0, 12) has 13 possible results.
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_rng); }
    bool chance(int oneIn) { return pick(1, oneIn) == 1; }

    std::string number()
    {
        std::string s;
        if (chance(5))
            s += "-";
        // Gives an optional minus, 0 to 99999, and sometimes a comma with up to three digits. For
        // example, "-123,45".
        s += std::to_string(pick(0, 99999));
        if (chance(3))
            s += "," + std::to_string(pick(0, 999));
        return s;
    }

    std::string junk()
    {
        static const std::string alphabet = "0123456789;;;\"\",.-+eE aZ\t\xE3\xC3\xA7\x80\xFF";
        std::string s;
        int n = pick(0, 10);
        for (int i = 0; i < n; ++i)
            s += chance(20) ? static_cast<char>(pick(0, 255)) : alphabet[pick(0, static_cast<int>(alphabet.size()) - 1)];
        return s;
    }

    // Mostly well-formed rows for the template (text, text, number, number, text), some spoiled.
    std::string line()
    {
        std::string s;
        // Rows have 0 to 7 fields, so they can have fewer or more than the template's five. Fields
        // 2 and 3 usually hold numbers, matching the template's numeric columns.
        int fields = pick(0, 7);
        for (int f = 0; f < fields; ++f) {
            if (f)
                s += ';';
            if (chance(6))
                s += junk();
            else if (f == 2 || f == 3)
                s += number();
            else
                s += chance(3) ? "\"" + junk() + "\"" : "S\xE3o";
        }
        if (chance(4))
            s += ';';
        return s;
    }

    std::string longLine()
    {
        // Has 150 to 400 fields, far beyond the template's five columns.
        std::string s = "a;b";
        int fields = pick(150, 400);
        for (int f = 2; f < fields; ++f)
            s += ";" + std::to_string(pick(0, 999));
        return s;
    }

    std::mt19937 m_rng;
};

} // namespace

TEST(ImportFuzz, RandomFilesEitherImportOrLeaveTheTargetAlone)
{
    TempDir d;
    fs::create_directories(d / "out");
    const fs::path tpl = d / "modelo.dbf";
    // The template has five fields: two character fields, two numeric fields (b with three
    // decimals) and one more character field.
    writeTable(tpl, Table({{"uf", 'C', 2, 0}, {"mun", 'C', 4, 0}, {"a", 'N', 8, 0}, {"b", 'N', 12, 3},
                           {"t", 'C', 6, 0}}));
    // This one-row table is written as the target on even iterations. A failed import must leave
    // those exact bytes behind.
    Table old(readSchema(tpl));
    old.append({Value("zz"), Value("0001"), Value(1.0), Value(2.5), Value("velho")});
    const fs::path target = d / "out" / "x.dbf";
    const fs::path text = d / "in.txt";

    // The fixed seed makes the same 300 files on every run, so a failing iteration can be
    // reproduced.
    LineMaker maker(20240611);
    int succeeded = 0, failed = 0;
    for (int i = 0; i < 300; ++i) {
        const std::string bytes = maker.file();
        SCOPED_TRACE("iteration " + std::to_string(i));
        writeBytes(text, bytes);
        // Even iterations start with a target present, odd ones without. The error_code lets
        // remove pass quietly when the file is absent.
        const bool hadTarget = i % 2 == 0;
        std::error_code ec;
        fs::remove(target, ec);
        std::string before;
        if (hadTarget) {
            writeTable(target, old);
            before = readBytes(target);
        }
        // When i % 3 is nonzero the first format is used, so two iterations in three use {',',
        // '.'}.
        const NumberFormat fmt = i % 3 ? NumberFormat{',', '.'} : NumberFormat{'.', ','};
        bool ok = true;
        std::string message;
        try {
            // The fourth argument is 1 on every fifth iteration and 0 otherwise.
            importText(text, target, tpl, i % 5 == 0 ? 1 : 0, fmt);
        } catch (const Error& e) {
            ok = false;
            message = e.what();
        }

        // Listing the output directory catches any temporary or partial file left next to the
        // target.
        std::set<std::string> files;
        for (const auto& e : fs::directory_iterator(d / "out"))
            files.insert(e.path().filename().string());
        if (ok) {
            ++succeeded;
            Table t = readTable(target);
            // Each row needs a line, and k CR or LF bytes split a file into at most k + 1 lines. A
            // CR LF pair counts twice, which only loosens the bound.
            const std::size_t lineEnds = std::count(bytes.begin(), bytes.end(), '\r') +
                                         std::count(bytes.begin(), bytes.end(), '\n');
            EXPECT_LE(t.size(), lineEnds + 1);
            EXPECT_EQ(files, std::set<std::string>{"x.dbf"});
        } else {
            ++failed;
            EXPECT_FALSE(message.empty());
            // A failure must leave a previous target unchanged byte for byte. Without a previous
            // target, it must leave the directory empty.
            if (hadTarget) {
                EXPECT_EQ(readBytes(target), before);
                EXPECT_EQ(files, std::set<std::string>{"x.dbf"});
            } else {
                EXPECT_TRUE(files.empty());
            }
        }
    }
    // The maker must reach both ways out, or the test proves little.
    EXPECT_GT(succeeded, 40) << failed;
    EXPECT_GT(failed, 40) << succeeded;
}
