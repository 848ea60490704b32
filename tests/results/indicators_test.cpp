#include "data/schema.h"
#include "data/table.h"
#include "data/text_util.h"
#include "results/indicators.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <random>

using namespace demovia;

namespace {

struct Cell {
    int age;
    double men, women;
};

AgeSexPopulation population(std::initializer_list<Cell> cells)
{
    AgeSexPopulation p;
    for (const Cell& c : cells) {
        p.men[static_cast<std::size_t>(c.age)] = c.men;
        p.women[static_cast<std::size_t>(c.age)] = c.women;
    }
    return p;
}

void expectNear(const std::optional<double>& got, double want, const char* what)
{
    ASSERT_TRUE(got.has_value()) << what;
    EXPECT_NEAR(*got, want, 1e-9) << what;
}

} // namespace

// 20 children (age 0), 50 adults (age 20), 30 old (age 70): every indicator
// worked out by hand.
TEST(Indicators, EveryIndicatorOfAHandMadePopulation)
{
    const AgeSexPopulation p = population({{0, 10, 10}, {20, 30, 20}, {70, 10, 20}});
    const AgeSexPopulation before = population({{0, 40, 40}});
    const Indicators i = computeIndicators(p, &before);
    EXPECT_EQ(i.men, 50);
    EXPECT_EQ(i.women, 50);
    EXPECT_EQ(i.total, 100);
    expectNear(i.growth, 25.0, "growth from 80 to 100");
    expectNear(i.sexRatio, 100.0, "sex ratio");
    expectNear(i.meanAge, (20 * 0.5 + 50 * 20.5 + 30 * 70.5) / 100, "mean age");
    expectNear(i.medianAge, 20 + (50.0 - 20) / 50, "median inside age 20");
    expectNear(i.share0_14, 20, "0-14");
    expectNear(i.share15_64, 50, "15-64");
    expectNear(i.share65, 30, "65+");
    expectNear(i.dependencyYoung, 40, "young dependency");
    expectNear(i.dependencyOld, 60, "old dependency");
    expectNear(i.dependencyTotal, 100, "total dependency");
    expectNear(i.ageingIndex, 150, "ageing index");

    // Growth over two years is compounded to one: 80 -> 100 in two years.
    expectNear(computeIndicators(p, &before, 2).growth, (std::sqrt(100.0 / 80) - 1) * 100, "two-year growth");
}

TEST(Indicators, MedianAtABorderAndInTheOpenAge)
{
    // Half the people are aged 10, the other half 30: the median is the end of age 10.
    expectNear(computeIndicators(population({{10, 25, 25}, {30, 25, 25}})).medianAge, 11, "border");
    // Everyone 80 and over: the interval [80, 85).
    const Indicators old = computeIndicators(population({{80, 3, 5}}));
    expectNear(old.medianAge, 82.5, "median of 80+");
    expectNear(old.meanAge, 82.5, "mean of 80+");
}

TEST(Indicators, ZeroDenominatorsGiveEmptyCells)
{
    // Nobody aged 15 to 64: no dependency ratio, but an ageing index.
    const Indicators noAdults = computeIndicators(population({{5, 10, 10}, {70, 5, 5}}));
    EXPECT_FALSE(noAdults.dependencyYoung || noAdults.dependencyOld || noAdults.dependencyTotal);
    expectNear(noAdults.ageingIndex, 50, "ageing index without adults");

    // Growth from an empty year, and an empty year itself.
    const AgeSexPopulation empty;
    const Indicators fromZero = computeIndicators(population({{1, 1, 1}}), &empty);
    EXPECT_FALSE(fromZero.growth);
    const Indicators none = computeIndicators(empty, &empty);
    EXPECT_EQ(none.total, 0);
    EXPECT_FALSE(none.growth || none.sexRatio || none.meanAge || none.medianAge || none.share0_14 ||
                 none.dependencyTotal || none.ageingIndex);
    // Nor any infinite or undefined value in the rows written out.
    ProjectIndicators pi;
    pi.state = {none};
    const ResultSet rows = indicatorsResult(pi);
    for (const Value& v : rows.rows.at(0))
        EXPECT_FALSE(v.isNumber() && !std::isfinite(v.toDouble()));
}

// Two municipalities over census 2 and two projected years: each series and
// the state's, which is their sum.
TEST(Indicators, ProjectSeriesAndTheState)
{
    test::TempDir dir;
    const fs::path p = dir.path();
    auto yearTable = [&](int year, double scale) {
        Table t(templateDef("PsFinais.dbf").fields);
        for (const char* mun : {"0010", "0020"})
            for (int a = 0; a <= 80; ++a)
                t.append({year4(year), mun, age3(std::min(a / 5 + 1, 17)), a,
                          std::string(mun) == "0010" ? scale : 0.0, std::string(mun) == "0010" ? scale : 0.0, 0.0,
                          0.0});
        writeTable(p / (year4(year) + ".dbf"), t);
    };
    yearTable(2011, 1);
    yearTable(2012, 2);
    Table census(templateDef("CENSO2.dbf").fields);
    for (int a = 0; a <= 81; ++a)
        for (const char* mun : {"0010", "0020", "0030"}) // 0030 was not projected
            census.append({"12", mun, age3(a), 1.0, 1.0});
    writeTable(p / "CENSO2.dbf", census);

    const ProjectIndicators pi = computeProjectIndicators(p, 2010, {2011, 2012});
    ASSERT_EQ(pi.municipalities, (std::vector<std::string>{"0010", "0020"}));
    const auto& m10 = pi.byMunicipality.at("0010");
    ASSERT_EQ(m10.size(), 3u);
    EXPECT_EQ(m10[0].label, "Censo 2");
    EXPECT_EQ(m10[0].total, 162); // ages 0..80, the age not declared left out
    EXPECT_FALSE(m10[0].growth);
    expectNear(m10[1].growth, (162.0 / 162 - 1) * 100, "census 2 to 2011");
    expectNear(m10[2].growth, 100, "2011 to 2012");
    const auto& m20 = pi.byMunicipality.at("0020");
    EXPECT_EQ(m20[1].total, 0);
    EXPECT_FALSE(m20[2].growth); // from nobody
    ASSERT_EQ(pi.state.size(), 3u);
    EXPECT_EQ(pi.state[0].total, 324); // 0030 is not in the state's sum
    EXPECT_EQ(pi.state[2].total, 324);

    const ResultSet one = indicatorsResult(pi, 2012, std::string("0010"));
    ASSERT_EQ(one.rows.size(), 1u);
    EXPECT_EQ(one.rows[0][0].toText(), "0010");
    EXPECT_EQ(one.rows[0][5].toDouble(), 324);
    EXPECT_EQ(indicatorsResult(pi, std::nullopt, std::string(kStateArea)).rows.size(), 3u);
    EXPECT_EQ(indicatorsResult(pi).rows.size(), 9u);
}

// The census row of the indicators, the census marks of the total chart and
// the pyramid's census 2 outline show the censuses as imported: 0020 counted 44 persons (zeros at most ages),
// which the calculation's tables hold as 1 at every age.
TEST(Indicators, TheCensusRowAndTheChartMarksShowTheCensusAsCounted)
{
    test::TempDir dir;
    const fs::path p = dir.path();
    Table year(templateDef("PsFinais.dbf").fields);
    for (int a = 0; a <= 80; ++a)
        year.append({"2011", "0020", age3(std::min(a / 5 + 1, 17)), a, 1.0, 1.0, 1.0, 1.0});
    writeTable(p / "2011.dbf", year);
    Table raised(templateDef("CENSO2.dbf").fields);
    Table interp(templateDef("interp.dbf").fields);
    for (int a = 0; a <= 81; ++a) {
        raised.append({"12", "0020", age3(a), 1.0, 1.0});
        if (a <= 80)
            interp.append({"12", "0020", age3(std::min(a / 5 + 1, 17)), a, 1.0, 1.0, 1.0, 1.0});
    }
    writeTable(p / "CENSO2.dbf", raised);
    writeTable(p / "interp.dbf", interp);
    // Census 2: 20 men of 30, 20 women of 31, 4 women of undeclared age;
    // census 1: 30 men of 10.
    for (int census : {1, 2}) {
        Table counted(templateDef(census == 1 ? "CENSO1.db" : "CENSO2.db").fields);
        Row r(counted.fields.size(), Value(0.0));
        r[0] = Value("12");
        r[1] = Value("0020");
        if (census == 2) {
            r[static_cast<std::size_t>(counted.field("HOM_30"))] = Value(20.0);
            r[static_cast<std::size_t>(counted.field("MUL_31"))] = Value(20.0);
            r[static_cast<std::size_t>(counted.field("MUL_81"))] = Value(4.0);
        } else {
            r[static_cast<std::size_t>(counted.field("HOM_10"))] = Value(30.0);
        }
        counted.append(r);
        if (census == 2) { // a municipality the projection does not have
            Row other(counted.fields.size(), Value(0.0));
            other[0] = Value("12");
            other[1] = Value("0030");
            other[static_cast<std::size_t>(counted.field("HOM_5"))] = Value(7.0);
            counted.append(other);
        }
        writeTable(p / (census == 1 ? "contado1.dbf" : "contado2.dbf"), counted);
    }

    const ProjectIndicators pi = computeProjectIndicators(p, 2010, {2011});
    const auto& m20 = pi.byMunicipality.at("0020");
    ASSERT_EQ(m20.size(), 2u);
    EXPECT_EQ(m20[0].label, "Censo 2");
    EXPECT_EQ(m20[0].total, 40); // the undeclared age is left out, as before
    expectNear(m20[0].sexRatio, 100, "census 2 sex ratio");
    EXPECT_EQ(pi.municipalities, std::vector<std::string>{"0020"});
    EXPECT_EQ(pi.state[0].total, 40); // 0030 left out of the state's census row

    ChartRequest chart;
    chart.appDir = test::appDir();
    chart.projectDir = p;
    chart.uf = "12";
    chart.mun = "0020";
    chart.firstProjectedYear = 2011;
    chart.census1Year = 2000;
    chart.census2Year = 2010;
    const TotalChart c = projectTotals(chart);
    ASSERT_EQ(c.censuses.size(), 2u);
    EXPECT_EQ(c.censuses[0].both, 30);
    EXPECT_EQ(c.censuses[1].men, 20);
    EXPECT_EQ(c.censuses[1].women, 24);

    chart.year = 2011;
    chart.compare = CompareWith::Census2;
    const PyramidChart outline = projectPyramid(chart);
    ASSERT_TRUE(outline.hasCompare);
    EXPECT_EQ(outline.compareMen[30], 20);
    EXPECT_EQ(outline.compareWomen[31], 20);
    EXPECT_EQ(outline.compareMen[0], 0); // a zero stays a zero
    EXPECT_EQ(std::accumulate(outline.compareWomen.begin(), outline.compareWomen.end(), 0.0), 20);

    // A project imported before the counts were kept shows what it has.
    fs::remove(p / "contado1.dbf");
    fs::remove(p / "contado2.dbf");
    EXPECT_EQ(computeProjectIndicators(p, 2010, {2011}).byMunicipality.at("0020")[0].total, 162);
    EXPECT_EQ(projectTotals(chart).censuses[1].both, 162);
    EXPECT_EQ(projectPyramid(chart).compareMen[0], 1);
}

// The command line writes the indicators straight to text: the same bytes as
// the export of their rows, for values of every size and sign, rounding
// halves, empty cells, and each choice of year and area.
TEST(Indicators, TextIsTheExportOfTheRows)
{
    std::mt19937_64 random(12);
    std::uniform_real_distribution<double> unit(-1, 1);
    std::uniform_int_distribution<int> power(-6, 16);
    const double edges[] = {0.0,     -0.0,    0.004,   -0.004,   0.005,  -0.005, 0.0005, 0.125,   2.675,
                            1.005,   99.995,  -0.001,  1e15,     1e13 + 0.5, 123456789012.345, 9.999999, 1e300,
                            -1e-300, 0.8405,  100,     -100.001, 1e18,   3.5e17};
    std::size_t e = 0;
    auto value = [&]() -> std::optional<double> {
        if (e < std::size(edges))
            return edges[e++];
        if (random() % 13 == 0)
            return std::nullopt;
        return unit(random) * std::pow(10.0, power(random));
    };
    auto series = [&](int n) {
        std::vector<Indicators> rows;
        for (int i = 0; i < n; ++i) {
            Indicators r;
            r.year = i == 0 ? 2010 : 2010 + i;
            r.label = i == 0 ? "Censo 2" : std::to_string(r.year);
            r.men = std::round(std::fabs(unit(random)) * 1e6);
            r.women = i == 1 ? 0.5 : std::round(std::fabs(unit(random)) * 1e6);
            r.total = r.men + r.women;
            for (std::optional<double>* v : {&r.growth, &r.sexRatio, &r.meanAge, &r.medianAge, &r.share0_14,
                                             &r.share15_64, &r.share65, &r.dependencyYoung, &r.dependencyOld,
                                             &r.dependencyTotal, &r.ageingIndex})
                *v = value();
            rows.push_back(r);
        }
        return rows;
    };
    ProjectIndicators pi;
    pi.state = series(40);
    for (const char* m : {"0010", "0020", "0030"}) {
        pi.municipalities.push_back(m);
        pi.byMunicipality[m] = series(40);
    }
    struct Case {
        std::optional<int> year;
        std::optional<std::string> mun;
    };
    const Case cases[] = {{std::nullopt, std::nullopt}, {2012, std::nullopt}, {std::nullopt, std::string(kStateArea)},
                          {2010, std::string("0020")},  {1999, std::nullopt}};
    for (const Case& c : cases)
        for (char decimal : {',', '.'}) {
            SCOPED_TRACE(std::to_string(c.year.value_or(0)) + " " + c.mun.value_or("-") + " " + decimal);
            NumberFormat fmt;
            fmt.decimal = decimal;
            const ResultSet rows = indicatorsResult(pi, c.year, c.mun);
            std::size_t count = 99;
            EXPECT_EQ(indicatorsText(pi, c.year, c.mun, fmt, "\r\n", &count), exportText(rows, fmt, "\r\n"));
            EXPECT_EQ(count, rows.rows.size());
        }
}

// The text handed out in pieces as it is made (41 areas over 20 years, more
// than one piece): each piece whole lines, together the text made at once,
// which is that of the rows kept; no piece at all when no row is chosen.
TEST(Indicators, TextInPiecesIsTheWholeText)
{
    test::TempDir dir;
    const fs::path p = dir.path();
    std::vector<int> years;
    for (int year = 2011; year <= 2030; ++year) {
        Table t(templateDef("PsFinais.dbf").fields);
        for (int m = 1; m <= 40; ++m)
            for (int a = 0; a <= 80; ++a)
                t.append({year4(year), mun4(m * 10), age3(std::min(a / 5 + 1, 17)), a,
                          static_cast<double>((m * 7 + a * 3 + year) % 97), static_cast<double>((m + a + year) % 89),
                          0.0, 0.0});
        writeTable(p / (year4(year) + ".dbf"), t);
        years.push_back(year);
    }
    const ProjectProfiles profiles(p, 0, years);
    const NumberFormat comma{',', '.'};
    for (const std::optional<int> year : {std::optional<int>(), std::optional<int>(2020)}) {
        std::vector<std::string> pieces;
        std::size_t count = 0;
        writeIndicatorsText(profiles, year, std::nullopt, comma, "\r\n",
                            [&](std::string_view piece) { pieces.emplace_back(piece); }, &count);
        std::string joined;
        for (const std::string& piece : pieces) {
            EXPECT_TRUE(piece.ends_with("\r\n"));
            joined += piece;
        }
        EXPECT_EQ(count, year ? 41u : 41u * 20);
        EXPECT_EQ(pieces.size() > 1, !year);
        EXPECT_EQ(joined, indicatorsText(profiles, year, std::nullopt, comma, "\r\n"));
        EXPECT_EQ(joined, indicatorsText(profiles.indicators(), year, std::nullopt, comma, "\r\n"));
    }
    std::size_t count = 1;
    writeIndicatorsText(profiles, 1999, std::nullopt, comma, "\r\n", [](std::string_view) { ADD_FAILURE(); }, &count);
    EXPECT_EQ(count, 0u);
}
