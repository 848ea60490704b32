#include "results/evaluation.h"

#include "data/error.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <cmath>

namespace demovia {
namespace {

using test::TempDir;
using test::writeBytes;

constexpr double kTol = 1e-9;

TEST(EvaluationMethods, ShareOfGrowthAndConstantShare)
{
    // Three municipalities: one grew fast, one a little, one lost people.
    const MunicipalTotals c1 = {{"0010", 1000}, {"0020", 2000}, {"0030", 3000}};
    const MunicipalTotals c2 = {{"0010", 1500}, {"0020", 2100}, {"0030", 2900}};
    struct Case {
        const char* what;
        MunicipalTotals census1;
        double state;
        bool growth; // share of growth, else constant share
        MunicipalTotals expected;
    };
    const Case cases[] = {
        // a = 1, 0.2, -0.2; b = -5000, 800, 4200
        {"share of growth", c1, 7000, true, {{"0010", 2000}, {"0020", 2200}, {"0030", 2800}}},
        // 0010 would be -1000: it becomes 0 and 1600 and 3400 are scaled by 4000 / 5000
        {"negative share of growth", c1, 4000, true, {{"0010", 0}, {"0020", 1280}, {"0030", 2720}}},
        {"constant share", c1, 6500 * 2, false, {{"0010", 3000}, {"0020", 4200}, {"0030", 5800}}},
        // the state did not change between the censuses: shares of growth are undefined
        {"no state growth", {{"0010", 2000}, {"0020", 2000}, {"0030", 2500}}, 13000, true,
         {{"0010", 3000}, {"0020", 4200}, {"0030", 5800}}},
    };
    for (const auto& k : cases) {
        const MunicipalTotals got = k.growth ? shareOfGrowth(k.census1, c2, k.state) : constantShare(c2, k.state);
        ASSERT_EQ(got.size(), k.expected.size()) << k.what;
        double sum = 0;
        for (const auto& [mun, v] : k.expected) {
            EXPECT_NEAR(got.at(mun), v, 1e-6) << k.what << " " << mun;
            sum += got.at(mun);
        }
        EXPECT_NEAR(sum, k.state, 1e-6) << k.what;
    }
}

TEST(EvaluationMethods, HamiltonPerryOnATinyState)
{
    // Two municipalities, ten years between the censuses, five years after census 2.
    MunicipalPopulation c1, c2;
    // A: men 20 -> 30 grew by 1.2; B has no men of 20 in census 1 and takes the
    // state's ratio (150 / 100).
    c1["0001"].men[20] = 100;
    c2["0001"].men[30] = 120;
    c2["0001"].men[20] = 50;
    c2["0002"].men[30] = 30;
    c2["0002"].men[20] = 40;
    // A: the open age from 70 and over.
    c1["0001"].men[75] = 50;
    c2["0001"].men[80] = 20;
    c2["0001"].men[72] = 10;
    // A: women 15 -> 25 doubled; the boys of 0 per woman of 15 to 49.
    c1["0001"].women[15] = 100;
    c2["0001"].women[15] = 50;
    c2["0001"].women[25] = 200;
    c2["0001"].men[0] = 40;
    // B: no women of 25 in census 2 and none of 15 in census 1: the state's
    // ratio (2) gives 60 ahead.
    c2["0002"].women[15] = 30;
    AgeSexPopulation state;
    state.men[30] = 1000;
    state.men[80] = 24;
    state.men[0] = 7;
    state.women[25] = 300;

    const MunicipalPopulation p = hamiltonPerry(c1, c2, 10, 5, state);
    const double t = 0.5; // H / n
    // Men of 30: A 120 (60/120)^t, B 30 (60/30)^t, then both scaled to the state's 1000.
    const double a30 = 120 * std::pow(60.0 / 120, t), b30 = 30 * std::pow(60.0 / 30, t);
    EXPECT_NEAR(p.at("0001").men[30], a30 * 1000 / (a30 + b30), kTol);
    EXPECT_NEAR(p.at("0002").men[30], b30 * 1000 / (a30 + b30), kTol);
    // Open age: 20 / 50 of the 30 of 70 and over; A alone holds it.
    EXPECT_NEAR(p.at("0001").men[80], 24, kTol);
    EXPECT_NEAR(p.at("0002").men[80], 0, kTol);
    // Women of 25: A 200 (100/200)^t; B held nobody in census 2, so it goes
    // linearly half way to its 60.
    const double a25 = 200 * std::pow(100.0 / 200, t), b25 = 0 + 60 * t;
    EXPECT_NEAR(p.at("0001").women[25], a25 * 300 / (a25 + b25), kTol);
    EXPECT_NEAR(p.at("0002").women[25], b25 * 300 / (a25 + b25), kTol);
    // Men of 20 ahead are nobody (no boys of 10), and the state has none: 0.
    EXPECT_NEAR(p.at("0001").men[20], 0, kTol);
    // Boys of 0: A 40 per 250 women, times its 100 women of 15 to 49 ahead;
    // B has women but no boys.
    EXPECT_NEAR(p.at("0001").men[0], 7, kTol);
    EXPECT_NEAR(p.at("0002").men[0], 0, kTol);

    // Child/woman ratios where a municipality had no women of 15 to 49 in
    // census 2: it takes the state's. H = n, so the year is the step ahead.
    MunicipalPopulation d1, d2;
    d1["0001"].women[10] = 10;
    d2["0001"].women[20] = 15; // girls of 10 grew by 1.5 into women of 20
    d2["0001"].women[10] = 40; // 60 women of 20 ahead
    d2["0001"].men[0] = 30;    // 30 boys per 15 women: 120 ahead
    d2["0004"].women[10] = 20; // the state's 1.5: 30 women ahead
    d2["0004"].men[0] = 5;     // 35 boys per 15 women in the state: 70 ahead
    AgeSexPopulation boys;
    boys.men[0] = 380;
    boys.women[20] = 90;
    const MunicipalPopulation q = hamiltonPerry(d1, d2, 10, 10, boys);
    EXPECT_NEAR(q.at("0001").men[0], 240, kTol);
    EXPECT_NEAR(q.at("0004").men[0], 140, kTol);
    EXPECT_NEAR(q.at("0004").women[20], 30, kTol);

    EXPECT_THROW(hamiltonPerry(c1, c2, 0, 5, state), Error);
}

TEST(EvaluationMeasures, SizeClassBoundsGoUp)
{
    const std::pair<double, int> cases[] = {{0, 0},      {4999.5, 0}, {5000, 1},  {19999, 1},
                                            {20000, 2},  {99999, 2},  {100000, 3}, {2.5e6, 3}};
    for (const auto& [observed, cls] : cases)
        EXPECT_EQ(sizeClassOf(observed), cls) << observed;
}

TEST(EvaluationMeasures, MeanMedianAndWeightedErrors)
{
    auto row = [](double p, double o) {
        MunicipalError e;
        e.projected = p, e.observed = o, e.difference = p - o, e.error = 100 * (p - o) / o;
        return e;
    };
    // Errors 10, -10, 6, -5 %.
    const ErrorMeasures m = measuresOf({row(110, 100), row(90, 100), row(5300, 5000), row(19000, 20000)});
    EXPECT_EQ(m.municipalities, 4);
    EXPECT_NEAR(m.mape, 7.75, kTol);
    EXPECT_NEAR(m.malpe, 0.25, kTol);
    EXPECT_NEAR(m.mdape, 8, kTol); // between 6 and 10
    EXPECT_NEAR(m.wape, 100.0 * 1320 / 25200, kTol);
    EXPECT_NEAR(measuresOf({row(110, 100), row(90, 100), row(5300, 5000)}).mdape, 10, kTol);
    EXPECT_EQ(measuresOf({}).municipalities, 0);
}

TEST(EvaluationMeasures, LeavesOutWhatCannotBeComparedAndRanksTheErrors)
{
    MunicipalPopulation projected, observed;
    projected["0001"].men[0] = 10, projected["0001"].women[40] = 990;    // 1000 against 800
    projected["0002"].men[2] = 5, projected["0002"].women[80] = 6000;    // 6005 against 6000
    projected["0003"].men[10] = 100;                                     // not observed
    projected["0004"].men[10] = 100;                                     // observed as nobody
    observed["0001"].men[0] = 8, observed["0001"].women[40] = 792;
    observed["0002"].women[80] = 6000;                                   // no boys: that cell is left out
    observed["0004"];
    observed["0005"].men[1] = 10;                                        // not projected

    const Evaluation e = evaluateMethods({{"aibi", projected}, {recommendedMethod, projected}}, observed, 2022);
    ASSERT_EQ(e.methods.size(), 2u);
    const MethodEvaluation& m = e.methods[0];
    EXPECT_FALSE(m.recommended);
    EXPECT_TRUE(e.methods[1].recommended);
    EXPECT_EQ(m.leftOut, (std::vector<std::string>{"0003", "0004", "0005"}));
    ASSERT_EQ(m.municipalities.size(), 2u);
    EXPECT_NEAR(m.municipalities[0].error, 25, kTol);
    EXPECT_EQ(m.municipalities[0].sizeClass, 0);
    EXPECT_EQ(m.municipalities[1].sizeClass, 1);
    EXPECT_NEAR(m.state.mape, (25 + 100.0 * 5 / 6000) / 2, kTol);
    EXPECT_EQ(m.bySize[0].municipalities, 1);
    EXPECT_EQ(m.bySize[3].municipalities, 0);
    // Boys of 0-4: 0001 alone (10 against 8); 0002 observed none there.
    EXPECT_EQ(m.ageCells[0][0], 1);
    EXPECT_NEAR(*m.ageMape[0][0], 25, kTol);
    // Women of 80 and over: 0 against 0 is no cell; 6000 against 6000 is 0 %.
    EXPECT_EQ(m.ageCells[1][16], 1);
    EXPECT_NEAR(*m.ageMape[1][16], 0, kTol);
    EXPECT_FALSE(m.ageMape[0][5]);
    ASSERT_EQ(m.largest.size(), 2u);
    EXPECT_EQ(m.largest[0].mun, "0001");

    // The summary opens the tables, one row per method, the recommended marked.
    const auto tables = evaluationTables(e);
    ASSERT_EQ(tables.size(), 5u);
    const ResultSet& summary = tables[0].second;
    EXPECT_EQ(summary.columns,
              (std::vector<std::string>{"metodo", "municipios", "mape", "malpe", "mdape", "wape", "recomendado"}));
    ASSERT_EQ(summary.rows.size(), 2u);
    EXPECT_EQ(summary.rows[0][6].toText(), "N");
    EXPECT_EQ(summary.rows[1][6].toText(), "S");
    EXPECT_NE(evaluationNote(e).find("3 município(s)"), std::string::npos);
}

TEST(EvaluationReader, LaterPopulationInTheCensusLayout)
{
    TempDir d;
    auto line = [](const std::string& uf, const std::string& mun, int men0, const std::string& women80) {
        std::string s = uf + ";" + mun;
        for (int a = 0; a <= 81; ++a)
            s += ";" + std::to_string(a == 0 ? men0 : a == 81 ? 7 : 1);
        for (int a = 0; a <= 81; ++a)
            s += ";" + (a == 80 ? women80 : std::string(a == 81 ? "7" : "0,5"));
        return s + "\n";
    };
    const fs::path good = d / "pop.txt";
    // A row of another state, an IBGE code of 7 digits and one of 6.
    writeBytes(good, line("11", "0015", 3, "2") + line("12", "1200013", 40, "12,5") + line("12", "120005", 0, "0"));
    const MunicipalPopulation p = readLaterPopulation(good, "12", NumberFormat{});
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p.at("0001").men[0], 40);
    EXPECT_EQ(p.at("0001").men[80], 1);
    EXPECT_EQ(p.at("0001").women[80], 12.5);
    // The age not declared is left out; no count is raised to one person.
    EXPECT_NEAR(p.at("0005").total(), 80 + 80 * 0.5, kTol);

    const std::pair<std::string, std::string> bad[] = {
        {line("12", "0001", 1, "1") + line("12", "1200013", 1, "1"), "mais de uma vez"},
        {"12;0001;1;2;3\n", "campos"},
        {line("11", "0001", 1, "1"), "não possui registro"},
    };
    for (const auto& [text, message] : bad) {
        writeBytes(good, text);
        try {
            readLaterPopulation(good, "12", NumberFormat{});
            ADD_FAILURE() << message;
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
        }
    }
}

} // namespace
} // namespace demovia

namespace demovia {
namespace {

// The later population from a published file, read as a census is: the year
// asked picks it, and a year the file does not have is refused naming both.
TEST(EvaluationReader, LaterPopulationFromTheDatasusFile)
{
    const fs::path zip = test::sourceDir() / "tests/data/published/datasus_ac.zip";
    ReadReport read;
    const MunicipalPopulation p = readLaterPopulation(zip, "12", NumberFormat{}, 2010, &read);
    ASSERT_EQ(p.size(), 22u);
    double total = 0;
    for (const auto& [mun, pop] : p)
        total += pop.total();
    EXPECT_EQ(total, 384014 + 381007);
    EXPECT_EQ(read.years, std::vector<int>{2010});
    try {
        readLaterPopulation(zip, "12", NumberFormat{}, 2022);
        ADD_FAILURE() << "2022 is not in the file";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("não tem o ano 2022"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("2000"), std::string::npos) << e.what();
    }
}

} // namespace
} // namespace demovia
