// The fixed-point writing of numbers in dBase fields must give the very
// digits of the exact decimal expansion, rounded half to even; a table image
// rewritten in place reads back as the values last set.
#include "data/error.h"
#include "data/table.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

namespace demovia {
namespace {

std::string reference(double v, int decimals)
{
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    std::string s = buf;
    if (s[0] == '-' && s.find_first_of("123456789") == std::string::npos)
        s.erase(0, 1);
    return s;
}

TEST(NumberFormat, SameDigitsAsTheExactExpansion)
{
    std::mt19937_64 rng(12345);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> exp10(-12, 16);
    std::vector<double> values = {0.0, -0.0, 0.5, 1.5, 2.5, -2.5, 0.125, 0.375, 1.0 / 512, 12.5, 13.5,
                                  1e-9, -1e-9, 0.1, 0.7, 1.005, 2.675, 999999.999999995, 4.5e14, 1e15};
    for (int i = 0; i < 40000; ++i)
        values.push_back(unit(rng) * std::pow(10.0, exp10(rng)));
    for (double p = 1; p < 1e16; p *= 10) // every count of digits, and the nines below it
        for (double v : {p, p - 1, p + 1, -p, 3 * p})
            values.push_back(v);
    for (int i = 0; i < 10000; ++i) // ties and near-ties: multiples of small powers of two
        values.push_back(std::ldexp(static_cast<double>(static_cast<long long>(rng() % 2000000) - 1000000),
                                    -static_cast<int>(rng() % 12)));
    const std::vector<int> widths = {8, 12, 19, 25, 32};
    for (int decimals : {0, 1, 2, 4, 8, 9, 10, 12, 15}) {
        // The cell writer of the year tables, a cell at a time: the same
        // digits, right-aligned, or a refusal when they do not fit.
        std::vector<TableImage> images;
        for (int width : widths)
            images.emplace_back(std::vector<FieldDef>{{"v", 'N', width, decimals}}, values.size());
        for (std::size_t r = 0; r < values.size(); ++r) {
            const double v = values[r];
            const std::string expected = reference(v, decimals);
            ASSERT_EQ(formatNumericField(v, FieldDef{"v", 'N', 60, decimals}), expected) << v << " with " << decimals;
            for (std::size_t w = 0; w < widths.size(); ++w) {
                const int width = widths[w];
                const bool fits = static_cast<int>(expected.size()) <= width;
                ASSERT_EQ(images[w].setNumbers(0, r, 1, &v), fits) << v << " in " << width;
                if (fits)
                    ASSERT_EQ(std::string(images[w].cell(r, 0), static_cast<std::size_t>(width)),
                              std::string(static_cast<std::size_t>(width) - expected.size(), ' ') + expected)
                        << v << " in " << width;
            }
        }
    }
}

// The image formats its cells on a road of its own: its file must be the one
// the generic writer makes from the same values, byte for byte.
TEST(TableImage, SameBytesAsTheGenericWriter)
{
    test::TempDir dir;
    std::mt19937_64 rng(2026);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> exp10(-11, 6);
    std::vector<double> values = {0.0, -0.0, 0.5, -0.5, 2.5, 1e-11, -1e-11, 5e-11, -4e-11, 0.00000000005,
                                  99999999.99999999, 399999.9999999999, 400000.0, 123456789.5, -99999.25};
    for (int i = 0; i < 20000; ++i)
        values.push_back(unit(rng) * std::pow(10.0, exp10(rng)));
    for (int i = 0; i < 5000; ++i) // ties at the last decimal kept
        values.push_back(std::ldexp(static_cast<double>(static_cast<long long>(rng() % 2000000) - 1000000), -30));
    const std::vector<FieldDef> fields = {{"whole", 'N', 12, 0}, {"pop", 'N', 19, 10}, {"two", 'N', 9, 2},
                                          {"many", 'N', 20, 15}};
    TableImage image(fields, values.size());
    Table table(fields);
    for (std::size_t r = 0; r < values.size(); ++r) {
        Row& row = table.append();
        for (int f = 0; f < static_cast<int>(fields.size()); ++f) {
            const double v = values[r];
            try {
                image.setNumber(r, f, v);
                row[static_cast<std::size_t>(f)] = v;
            } catch (const Error&) {
                // Too wide for the field here: the generic writer must refuse it too.
                EXPECT_THROW(formatNumericField(v, fields[static_cast<std::size_t>(f)]), Error) << v;
            }
        }
    }
    // Whole columns at once, as the run writes its year tables: where a column
    // holds a number too wide, the writer stops and the column is written a
    // cell at a time, as the run falls back; the same bytes either way.
    TableImage columns(fields, values.size());
    for (int f = 0; f < static_cast<int>(fields.size()); ++f)
        if (!columns.setNumbers(f, 0, values.size(), values.data()))
            for (std::size_t r = 0; r < values.size(); ++r)
                try {
                    columns.setNumber(r, f, values[r]);
                } catch (const Error&) {
                }
    image.write(dir / "image.dbf");
    columns.write(dir / "columns.dbf");
    EXPECT_EQ(readFileBytes(dir / "columns.dbf"), readFileBytes(dir / "image.dbf"));
    writeTable(dir / "generic.dbf", table);
    const std::string a = readFileBytes(dir / "image.dbf"), b = readFileBytes(dir / "generic.dbf");
    ASSERT_EQ(a.size(), b.size());
    const std::size_t firstDifference = std::mismatch(a.begin(), a.end(), b.begin()).first - a.begin();
    EXPECT_EQ(firstDifference, a.size());
}

TEST(TableImage, RewrittenCellsReadBackAsLastSet)
{
    test::TempDir dir;
    TableImage image({{"ano", 'C', 4, 0}, {"mun", 'C', 4, 0}, {"idade", 'N', 3, 0}, {"dec", 'N', 19, 8}}, 3);
    for (std::size_t r = 0; r < 3; ++r) {
        image.setText(r, 1, "00" + std::to_string(r + 1) + "0");
        image.setNumber(r, 2, static_cast<double>(r));
    }
    image.setText(0, 0, "2001");
    image.setNumber(0, 3, -123456.123456789);
    image.write(dir / "2001.dbf");
    // Shorter values over longer ones leave no trace of the old digits.
    image.setText(0, 0, "02");
    image.setNumber(0, 3, 7.5);
    image.setText(1, 1, "São");
    image.write(dir / "2002.dbf");

    const Table first = readTable(dir / "2001.dbf", {}, BlankCells::Empty); // cells never set are blank
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first.rows[0][0].toText(), "2001");
    EXPECT_DOUBLE_EQ(first.rows[0][3].toDouble(), -123456.12345679);
    EXPECT_TRUE(first.rows[1][3].isNull());
    const Table second = readTable(dir / "2002.dbf", {}, BlankCells::Empty);
    EXPECT_EQ(second.rows[0][0].toText(), "02");
    EXPECT_EQ(second.rows[0][3].toDouble(), 7.5);
    EXPECT_EQ(second.rows[1][1].toText(), "São");
    EXPECT_EQ(second.rows[2][1].toText(), "0030");
    EXPECT_EQ(second.rows[2][2].toDouble(), 2);
    EXPECT_EQ(second.fields[3].decimals, 8);

    EXPECT_THROW(image.setNumber(0, 2, 1000), Error);
    EXPECT_THROW(image.setNumber(0, 3, std::nan("")), Error);
    EXPECT_THROW(image.setText(0, 1, "12345"), Error);
}

} // namespace
} // namespace demovia
