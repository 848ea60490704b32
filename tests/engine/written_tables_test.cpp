// What a run keeps of the tables it writes must be, cell for cell and bit for
// bit, what a later step would have read back from the file.
#include "engine/written_tables.h"
#include "data/text_util.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <utility>
#include <random>

using namespace demovia;
using demovia::calculo::WrittenTables;

namespace {

bool sameCell(const Value& a, const Value& b)
{
    if (a.isNumber() && b.isNumber()) {
        const double x = a.toDouble(), y = b.toDouble();
        return std::memcmp(&x, &y, sizeof x) == 0; // the sign of a zero too
    }
    return a == b;
}

void expectAsRead(const Table& kept, const fs::path& file)
{
    const Table read = readTable(file);
    ASSERT_EQ(kept.rows.size(), read.rows.size());
    for (std::size_t r = 0; r < read.rows.size(); ++r)
        for (std::size_t c = 0; c < read.fields.size(); ++c)
            ASSERT_TRUE(sameCell(kept.rows[r][c], read.rows[r][c]))
                << "linha " << r << ", campo " << read.fields[c].name << ": " << kept.rows[r][c].toText()
                << " / " << read.rows[r][c].toText();
}

} // namespace

// Values of every scale, ties at the last decimal, negative zeros and tiny
// negatives, through fields of 0 to 12 decimals.
TEST(WrittenTables, KeepsWhatTheFileReadsBack)
{
    test::TempDir dir;
    std::mt19937_64 rng(20261213);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-12, 3); // within every field's width and exact scaling
    Table t({{"mun", 'C', 4, 0}, {"idade", 'C', 3, 0}, {"n0", 'N', 12, 0}, {"n3", 'N', 14, 3},
             {"n10", 'N', 19, 10}, {"n12", 'N', 19, 12}});
    for (int i = 0; i < 20000; ++i) {
        Row row{mun4(i % 9000 + 1), i % 81};
        for (int c = 0; c < 4; ++c) {
            double v = unit(rng) * std::pow(10.0, exponent(rng));
            if (i % 17 == 0)
                v = (std::floor(v * 1000) + 0.5) / 1000; // a tie at the third decimal
            if (i % 29 == 0)
                v = -0.0;
            if (i % 31 == 0)
                v = -1e-13;
            row.push_back(c == 0 ? std::round(v) : v);
        }
        t.append(row);
    }
    const fs::path file = dir / "t.dbf";
    writeTable(file, t);
    Table kept = t;
    ASSERT_TRUE(WrittenTables::asRead(kept));
    expectAsRead(kept, file);

    WrittenTables written;
    written.write(dir / "u.dbf", t);
    expectAsRead(written.take(dir / "U.DBF"), dir / "u.dbf"); // the name as the file system matches it
}

// What cannot be told without the file is not kept: the reader reads the file.
TEST(WrittenTables, LeavesToTheFileWhatItCannotTell)
{
    const struct {
        const char* what;
        FieldDef field;
        Value value;
    } cases[] = {
        {"empty number", {"n", 'N', 10, 2}, Value()},
        {"text in a number", {"n", 'N', 10, 2}, Value("12")},
        {"beyond exact scaling", {"n", 'N', 19, 10}, Value(1e6)},
        {"accented text", {"t", 'C', 10, 0}, Value("São")},
        {"trailing blank", {"t", 'C', 10, 0}, Value("ab ")},
        {"empty text", {"t", 'C', 10, 0}, Value()},
        {"logical field", {"l", 'L', 1, 0}, Value("T")},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        Table t({c.field});
        t.append({c.value});
        EXPECT_FALSE(WrittenTables::asRead(t)) << c.what;

        // Taken or read, the same cell or the same refusal (a blank number
        // is damage to the strict reader).
        WrittenTables written;
        const fs::path file = dir / "c.dbf";
        written.write(file, t);
        const auto outcome = [](const auto& read) -> std::pair<std::optional<Value>, std::string> {
            try {
                const Table back = read();
                return {back.rows.at(0).at(0), ""};
            } catch (const Error& e) {
                return {std::nullopt, e.what()};
            }
        };
        const auto taken = outcome([&] { return written.take(file); });
        const auto read = outcome([&] { return readTable(file); });
        EXPECT_EQ(taken.second, read.second) << c.what;
        ASSERT_EQ(taken.first.has_value(), read.first.has_value()) << c.what;
        if (taken.first)
            EXPECT_TRUE(sameCell(*taken.first, *read.first)) << c.what;
    }
}

// A file replaced by other means is read again.
TEST(WrittenTables, ForgetsAReplacedFile)
{
    test::TempDir dir;
    Table t({{"n", 'N', 6, 0}});
    t.append({Value(1.0)});
    WrittenTables written;
    written.write(dir / "f.dbf", t);
    t.rows[0][0] = Value(2.0);
    writeTable(dir / "f.dbf", t);
    written.forget(dir / "f.dbf");
    EXPECT_EQ(written.take(dir / "f.dbf").rows[0][0].toDouble(), 2.0);
}
