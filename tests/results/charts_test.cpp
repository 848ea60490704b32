// The charts as data: pyramid bars, percentages, the compare outline, the
// age-group mode, an empty area, the total-population series and the axes.
#include "results/charts.h"

#include "data/error.h"
#include "data/schema.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

using namespace demovia;

namespace {

// The first separator is the decimal mark and the second the thousands mark, as chartNumber shows
// below: 1234567.891 with two decimals becomes "1.234.567,89".
const NumberFormat kComma{',', '.'};

// Two municipalities: 0010 with men = age + 1 and women = 2 * (age + 1) at
// every age; 0020 with 7 men and 3 women at age 80 only.
Table smallYear(int shift = 0)
{
    // Values go in the template's field order: year, municipality, a code, age at index 3, whole
    // men, whole women, then two decimal columns. The decimals differ from the whole counts (a +
    // 1.25 against a + 1), so a chart built from the wrong column is caught.
    Table t(templateDef("PsFinais.dbf").fields);
    for (int a = 0; a <= 80; ++a)
        t.append({Value("2011"), Value("0010"), Value("001"), Value(a), Value(a + 1 + shift), Value(2 * (a + 1)),
                  Value(a + 1.25), Value(2.0 * (a + 1))});
    // Only the state total sees this row, which adds 7 men and 3 women at the open age.
    t.append({Value("2011"), Value("0020"), Value("017"), Value(80), Value(7), Value(3), Value(7.0), Value(3.0)});
    return t;
}

// The 0.0 start keeps the running sum in double. An int start would truncate the percentage bars.
double sum(const std::vector<double>& v) { return std::accumulate(v.begin(), v.end(), 0.0); }

} // namespace

// An empty municipality code sums every row of the year. A code sums only its own rows.
TEST(PyramidChart, BarsPerAgeAndSexOfOneMunicipalityOrTheState)
{
    const Table year = smallYear();
    const PyramidChart c =
        pyramidChart(yearPopulation(year, "0010"), nullptr, {}, "Teste (0010) - AC", "2011", "", kComma);
    ASSERT_TRUE(c.message.empty());
    ASSERT_EQ(c.labels.size(), 81u);
    EXPECT_EQ(c.labels.front(), "0");
    EXPECT_EQ(c.labels.back(), "80+");
    ASSERT_EQ(c.men.size(), 81u);
    EXPECT_EQ(c.men[0], 1);
    EXPECT_EQ(c.women[0], 2);
    EXPECT_EQ(c.men[80], 81); // whole persons, not the decimals
    EXPECT_FALSE(c.hasCompare);
    EXPECT_EQ(c.title, "Pirâmide etária - Teste (0010) - AC");
    // The widest bar is women at 80, 2 * 81 = 162. The axis end is the next round value, 170,
    // rather than the next tick at 200.
    EXPECT_EQ(c.axisMax, 170); // the round value just above 162
    EXPECT_EQ(c.ticks.front().value, 0);
    EXPECT_LE(c.ticks.back().value, c.axisMax);

    const AgeSexPopulation state = yearPopulation(year, "");
    EXPECT_EQ(state.men[80], 81 + 7);
    EXPECT_EQ(state.women[80], 162 + 3);
}

TEST(PyramidChart, PercentSumsToAHundredAndTheOutlineHasItsOwnValues)
{
    const Table year = smallYear();
    // The shift adds 10 to men only, so men at 0 become 11 and men at 80 become 91. Women at 5
    // stay 2 * 6 = 12.
    const Table later = smallYear(10); // ten more men at every age
    const AgeSexPopulation a = yearPopulation(year, "0010"), b = yearPopulation(later, "0010");
    for (bool groups : {false, true}) {
        SCOPED_TRACE(groups);
        // The options pair is {age groups, percent}. Each series, main or outline, is divided by
        // its own grand total, so each sums to 100.
        const PyramidChart c = pyramidChart(a, &b, {groups, true}, "T", "2011", "2040", kComma);
        EXPECT_NEAR(sum(c.men) + sum(c.women), 100.0, 1e-9);
        ASSERT_TRUE(c.hasCompare);
        EXPECT_NEAR(sum(c.compareMen) + sum(c.compareWomen), 100.0, 1e-9);
        EXPECT_EQ(c.compareLegend, "2040");
        EXPECT_EQ(c.ticks.back().label.back(), '%');
    }
    // In persons the outline holds the second year's counts.
    const PyramidChart c = pyramidChart(a, &b, {}, "T", "2011", "2040", kComma);
    EXPECT_EQ(c.compareMen[0], 11);
    EXPECT_EQ(c.compareMen[80], 91);
    EXPECT_EQ(c.compareWomen[5], 12);
    EXPECT_NE(c.subtitle.find("2040 em contorno"), std::string::npos);
}

TEST(PyramidChart, SeventeenGroupsTheLastBeingEightyAndOver)
{
    const PyramidChart c = pyramidChart(yearPopulation(smallYear(), "0010"), nullptr, {true, false}, "T", "2011", "",
                                        kComma);
    ASSERT_EQ(c.men.size(), 17u);
    ASSERT_EQ(c.labels.size(), 17u);
    EXPECT_EQ(c.labels[0], "0-4");
    EXPECT_EQ(c.labels[15], "75-79");
    EXPECT_EQ(c.labels[16], "80+");
    // Group 0 adds ages 0 to 4, so men are 1 + 2 + 3 + 4 + 5 = 15. Group 16 holds age 80 alone,
    // because the table stops there.
    EXPECT_EQ(c.men[0], 1 + 2 + 3 + 4 + 5);
    EXPECT_EQ(c.men[16], 81);
    EXPECT_EQ(c.women[16], 162);
    // All 17 groups together keep every man: 1 + 2 + ... + 81 = 3321.
    EXPECT_EQ(sum(c.men), 81.0 * 82 / 2);
}

TEST(PyramidChart, AreaWithoutPopulationGivesAMessageAndNoBars)
{
    // Code 0099 matches no row, so every count is zero.
    const AgeSexPopulation none = yearPopulation(smallYear(), "0099");
    for (bool percent : {false, true}) {
        const PyramidChart c = pyramidChart(none, nullptr, {false, percent}, "Vazio (0099) - AC", "2011", "", kComma);
        EXPECT_FALSE(c.message.empty());
        EXPECT_NE(c.message.find("Vazio (0099)"), std::string::npos);
        EXPECT_TRUE(c.men.empty());
        EXPECT_TRUE(c.women.empty());
        // With no bars, the axis still needs a finite positive end to be drawn.
        EXPECT_TRUE(std::isfinite(c.axisMax));
        EXPECT_GT(c.axisMax, 0);
    }
    // An outline without population is left out rather than divided by zero.
    const AgeSexPopulation some = yearPopulation(smallYear(), "0010");
    const PyramidChart c = pyramidChart(some, &none, {false, true}, "T", "2011", "2040", kComma);
    EXPECT_FALSE(c.hasCompare);
    EXPECT_TRUE(c.message.empty());
}

TEST(TotalChart, SeriesOfMenWomenAndBothWithTheCensusesMarked)
{
    // The years are given out of order, and the chart sorts them. Both sexes are summed per year,
    // e.g. 100 + 105 = 205. The earliest census, 2000, sets firstYear.
    const std::vector<YearTotals> years{{2012, 110, 120}, {2011, 100, 105}, {2013, 115, 130}};
    const std::vector<CensusMark> censuses{{2000, "Censo 1 (2000)", 80, 82, 162}, {2010, "Censo 2 (2010)", 95, 99, 194}};
    const TotalChart c = totalChart(years, censuses, "Teste (0010) - AC", kComma);
    ASSERT_TRUE(c.message.empty());
    EXPECT_EQ(c.years, (std::vector<int>{2011, 2012, 2013}));
    EXPECT_EQ(c.men, (std::vector<double>{100, 110, 115}));
    EXPECT_EQ(c.women, (std::vector<double>{105, 120, 130}));
    EXPECT_EQ(c.both, (std::vector<double>{205, 230, 245}));
    ASSERT_EQ(c.censuses.size(), 2u);
    EXPECT_EQ(c.censuses[1].label, "Censo 2 (2010)");
    EXPECT_EQ(c.firstYear, 2000);
    EXPECT_EQ(c.lastYear, 2013);
    EXPECT_GE(c.axisMax, 245);
    // The year ticks step by five from firstYear and stay within lastYear 2013.
    EXPECT_EQ(c.yearTicks, (std::vector<int>{2000, 2005, 2010}));
    EXPECT_FALSE(totalChart({}, censuses, "T", kComma).message.empty());
    // A year whose men and women are both zero counts as no data.
    EXPECT_FALSE(totalChart({{2011, 0, 0}}, {}, "T", kComma).message.empty());
}

TEST(ChartAxis, RoundStepsWithRegionalSeparators)
{
    struct Case {
        double max;
        bool percent;
        std::string last;
        std::size_t count;
    };
    // Each case is {max, percent, last tick label, tick count}. With 162, the step is 50, so the
    // ticks run 0, 50, ..., 200, which is five ticks. With 0, the axis falls back to 0..10 in
    // steps of 2, which is six ticks.
    const Case cases[] = {{12345, false, "15.000", 4}, {162, false, "200", 5}, {3.2, true, "4%", 5},
                          {0.37, true, "0,4%", 5},     {0, false, "10", 6},    {1234567, false, "1.500.000", 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.max);
        const auto ticks = axisTicks(c.max, c.percent, kComma);
        EXPECT_EQ(ticks.back().label, c.last);
        EXPECT_EQ(ticks.size(), c.count);
        EXPECT_GE(ticks.back().value, c.max);
    }
    EXPECT_EQ(chartNumber(1234567.891, 2, kComma), "1.234.567,89");
    // Rounding to no decimals carries -999.5 away from zero to -1.000.
    EXPECT_EQ(chartNumber(-999.5, 0, kComma), "-1.000");
    EXPECT_EQ(chartNumber(1500, 0, NumberFormat{'.', ','}), "1,500");
}

TEST(ChartAxis, EndsAtTheRoundValueJustAboveTheData)
{
    struct Case {
        double max;
        double end;
        const char* lastTick;
    };
    const Case cases[] = {{410000, 450000, "400.000"}, {400000, 400000, "400.000"}, {12345, 13000, "10.000"},
                          {162, 170, "150"},           {3.2, 3.5, "3"},            {0, 10, "10"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.max);
        std::vector<AxisTick> ticks = axisTicks(c.max, false, kComma);
        // roundAxisEnd takes ticks by reference and drops those past the end it returns. That is
        // why the last tick for 162 is 150, not 200. The label check must follow this call.
        EXPECT_DOUBLE_EQ(roundAxisEnd(c.max, ticks), c.end);
        EXPECT_EQ(ticks.back().label, c.lastTick);
    }
}

TEST(PyramidChart, AgeOutsideTheTableIsRefused)
{
    Table t = smallYear();
    // Index 3 is the age column. Age 81 is past the open age 80, and the table has no row for it.
    t.rows.back()[3] = Value(81);
    EXPECT_THROW(yearPopulation(t, ""), Error);
}
