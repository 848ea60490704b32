// The yearly projection core, the pro-rating, the checks' findings and the
// run driver.
#include "data/sql_engine.h"
#include "engine_fixture.h"

#include <array>
#include <random>

namespace demovia::test {
namespace {

// ---- pro-rating ---------------------------------------------------------------

// values[m] of one age (age 0 of every municipality), the other ages left at 0.
std::vector<double> oneAge(const std::vector<double>& values)
{
    // Lays the values out as the projection vectors do, one block of 81 ages per municipality, so
    // municipality m's age a sits at m * 81 + a; only age 0 of each block is set.
    std::vector<double> v(values.size() * 81, 0.0);
    for (std::size_t m = 0; m < values.size(); ++m)
        v[m * 81] = values[m];
    return v;
}

// Each case runs on age 0 alone; cases with scale go through prorate, the others through
// adjustToTarget only, and every case must end with values whose half-even roundings add up to the
// target exactly.
TEST(Prorating, ScalesThenAdjustsWholePersons)
{
    struct Case {
        const char* name;
        std::vector<double> values;
        double target;
        bool scale;
        std::vector<double> expected;
    };
    // Worked cases: 10.4 and 20.4 round to 30, and 33 / 30 = 1.1 gives 11.44 and 22.44, which
    // round to 33 with nothing left to move; 50, 30 and 20 lack 2 of 102, all given to the 50; 40,
    // 10 and 40 hold 3 too many for 87, so the tied 40s lose 2 and 1; 10.5 and 10.5 round
    // half-even to 20, so only the first goes to 11 to reach 21.
    const std::vector<Case> cases = {
        {"scaled, nothing left over", {10.4, 20.4}, 33, true, {11.44, 22.44}},
        {"the largest takes what is missing", {50, 30, 20}, 102, false, {52, 30, 20}},
        {"two tied share, the first takes the rest", {40, 10, 40}, 87, false, {38, 10, 39}},
        {"a state with nobody of the age", {3.2, 7.7}, 0, true, {0, 0}},
        {"a half never moves two persons at once", {10.5, 10.5}, 21, false, {11, 10.5}},
    };
    for (const auto& c : cases) {
        auto v = oneAge(c.values);
        std::vector<double> target(81, 0.0);
        target[0] = c.target;
        if (c.scale)
            calculo::prorate(v.data(), c.values.size(), target.data(), 2001, false);
        else
            calculo::adjustToTarget(v.data(), c.values.size(), target.data());
        // Sums the half-even roundings, not the stored values, so 10.5 counts as 10 and 11.44 as
        // 11, the same rounding that turns 12.5 into 12 in the year tables below.
        double rounded = 0;
        for (std::size_t m = 0; m < c.values.size(); ++m) {
            EXPECT_NEAR(v[m * 81], c.expected[m], 1e-12) << c.name << " municipality " << m;
            rounded += roundHalfEven(v[m * 81]);
        }
        EXPECT_EQ(rounded, c.target) << c.name;
    }
}

// Five municipalities over all 81 ages, checked age by age after prorate runs with its last
// argument set to true.
TEST(Prorating, RoundedValuesAddUpAtEveryAge)
{
    const std::size_t n = 5;
    std::vector<double> v(n * 81), target(81);
    for (int a = 0; a < 81; ++a) {
        for (std::size_t m = 0; m < n; ++m)
            v[m * 81 + a] = 3.7 + 41.3 * m + 0.37 * a * (m + 1);
        target[a] = 300 + 3 * a;
    }
    calculo::prorate(v.data(), n, target.data(), 2010, true);
    for (int a = 0; a < 81; ++a) {
        double sum = 0;
        for (std::size_t m = 0; m < n; ++m)
            sum += roundHalfEven(v[m * 81 + a]);
        EXPECT_EQ(sum, target[a]) << a;
    }
}

// Many municipalities of 50 to 300 persons projected through the pro-rating:
// a few persons per age and sex, some ages with nobody, K factors far from 1
// and a state that does not follow them. The scaling then leaves far more
// persons over at some ages than the largest municipality holds; whatever
// the draw, no year table may hold a negative person, and every age and sex
// must add up exactly to the state.
TEST(Prorating, SmallMunicipalitiesNeverGetNegativePersons)
{
    // Six projected years per draw; each seed gives a fixed, repeatable draw, since mt19937 yields
    // the same sequence for the same seed.
    const int years = 6;
    for (unsigned seed = 1; seed <= 12; ++seed) {
        std::mt19937 rng(seed);
        // A fresh distribution per call drawing from the one engine, so every value depends on the
        // seed and on the order of the calls.
        auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
        calculo::ProjectionInput in;
        // From 50 municipalities at seed 1 to 160 at seed 12.
        const std::size_t n = 40 + seed * 10;
        std::vector<double> stateNow(2 * 81, 0.0);
        for (std::size_t m = 0; m < n; ++m) {
            in.muns.push_back(formatMask(static_cast<long long>(m + 1), "0000"));
            const double people = uniform(50, 300);
            // A share per age that falls with age; interpolation leaves
            // fractions and, now and then, a small negative value.
            for (int a = 0; a < 81; ++a) {
                const double weight = std::exp(-a / 30.0) * uniform(0, 2);
                for (auto* pop : {&in.popMale, &in.popFemale}) {
                    // Summed over the 81 ages, exp(-a / 30) comes to about 28.5, so with the
                    // uniform factor averaging 1 each sex gets close to people / 2 in all.
                    double v = people / 2 * weight / 28.0;
                    // About one cell in twenty is replaced by a negative of at most half a person.
                    if (uniform(0, 1) < 0.05)
                        v = -uniform(0, 0.5);
                    pop->push_back(v);
                }
            }
            for (int a = 0; a < 81; ++a) {
                in.kMale.push_back(uniform(0.3, 2.5));
                in.kFemale.push_back(uniform(0.3, 2.5));
                // The state's base counts take only the positive part of each cell, so the
                // negative cells do not lower them.
                stateNow[static_cast<std::size_t>(a)] += std::max(in.popMale[m * 81 + static_cast<std::size_t>(a)], 0.0);
                stateNow[81 + static_cast<std::size_t>(a)] +=
                    std::max(in.popFemale[m * 81 + static_cast<std::size_t>(a)], 0.0);
            }
        }
        // 80 growth values per projected year, first filled with 1 and then each drawn between 0.9
        // and 1.05.
        in.crMale.assign(80 * years, 1.0);
        in.crFemale.assign(80 * years, 1.0);
        for (double& c : in.crMale)
            c = uniform(0.9, 1.05);
        for (double& c : in.crFemale)
            c = uniform(0.9, 1.05);
        in.birthMale.assign(years, 0.98);
        in.birthFemale.assign(years, 0.985);
        // Every one of the n * years entries gets the same seven rates.
        in.rates.assign(n * years, {0.03, 0.08, 0.09, 0.07, 0.04, 0.02, 0.005});
        in.years = years;
        in.maleShare = calculo::maleShareOfBirths("105");
        // With prorate on, each projected year is brought to its state row in in.larger; the loops
        // at the end check that against hom_int and mul_int.
        in.prorate = true;
        // The state's rows: about the municipalities' persons, off by up to a
        // third at each age, never below one person.
        for (int y = 0; y <= years; ++y) {
            // years + 1 rows, index y serving the table of 2000 + y; each row holds men of ages 0
            // to 80 in cells 0 to 80 and women in cells 81 to 161, the layout stateNow and the
            // sums below use.
            std::array<double, 2 * 81> row{};
            for (std::size_t c = 0; c < row.size(); ++c)
                row[c] = std::max(1.0, std::round(stateNow[c] * uniform(0.67, 1.33)));
            in.larger.push_back(row);
        }

        EngineProject p;
        p.ctx.settings.baseYear = 2000;
        p.ctx.settings.stepsToRun = 7;
        // The births table is created fresh before the projection, which adds each projected
        // year's births to it.
        ASSERT_TRUE(p.step().freshTable("NascSexo.dbf", "NascSexo.dbf"));
        auto step = p.step();
        calculo::projectYears(step, in);
        // projectedYears lists every year table written; all six must be there for the checks
        // below to read them.
        ASSERT_EQ(p.outcome.projectedYears.size(), static_cast<std::size_t>(years)) << "seed " << seed;

        // For each year table, every whole and decimal cell must be zero or more, and the whole
        // persons of each age and sex must add up exactly to that year's state row.
        for (int y = 1; y <= years; ++y) {
            const Table t = p.read(std::to_string(2000 + y) + ".dbf");
            const int fa = t.field("idade");
            std::array<double, 2 * 81> sum{};
            for (std::size_t r = 0; r < t.size(); ++r) {
                // The age is read from idade rather than from the row index, since the rows span
                // every municipality.
                const auto a = static_cast<std::size_t>(t.rows[r][static_cast<std::size_t>(fa)].toInt());
                for (const char* f : {"hom_int", "mul_int", "hom_dec", "mul_dec"})
                    ASSERT_GE(num(t, r, f), 0) << "seed " << seed << ", " << 2000 + y << ", row " << r << ", " << f;
                sum[a] += num(t, r, "hom_int");
                sum[81 + a] += num(t, r, "mul_int");
            }
            for (std::size_t c = 0; c < sum.size(); ++c)
                ASSERT_EQ(sum[c], in.larger[static_cast<std::size_t>(y)][c])
                    << "seed " << seed << ", " << 2000 + y << (c < 81 ? ", men " : ", women ") << c % 81;
        }
    }
}

// ---- projection core ------------------------------------------------------------

TEST(SexRatio, ShareOfBoys)
{
    EXPECT_DOUBLE_EQ(calculo::maleShareOfBirths("105"), 105.0 / 205.0);
    // Spaces around the ratio are ignored; a letter inside it or an empty text throws.
    EXPECT_DOUBLE_EQ(calculo::maleShareOfBirths(" 100 "), 0.5);
    EXPECT_THROW(calculo::maleShareOfBirths("1o5"), Error);
    EXPECT_THROW(calculo::maleShareOfBirths(""), Error);
}

// One municipality, K = 1, growth 1, survival at birth 1: every cohort moves
// up one age unchanged.
calculo::ProjectionInput steadyInput(int years)
{
    calculo::ProjectionInput in;
    in.muns = {"0010"};
    in.popMale.assign(81, 1.0);
    in.popFemale.assign(81, 100.0);
    // 12.5 and 13.5 are halves, so a year later the whole persons show the half-even rounding:
    // 12.5 becomes 12 and 13.5 becomes 14.
    in.popMale[10] = 12.5;
    in.popMale[20] = 13.5;
    in.kMale.assign(81, 1.0);
    in.kFemale.assign(81, 1.0);
    in.crMale.assign(80 * years, 1.0);
    in.crFemale.assign(80 * years, 1.0);
    in.birthMale.assign(years, 1.0);
    in.birthFemale.assign(years, 1.0);
    // One entry of seven rates per year, as there is one municipality.
    in.rates.assign(years, {0.05, 0.05, 0.05, 0.05, 0.05, 0.05, 0.05});
    in.years = years;
    in.maleShare = calculo::maleShareOfBirths("105");
    return in;
}

TEST(ProjectionCore, YearTablesBirthsAndHalfEvenRounding)
{
    EngineProject p;
    p.ctx.settings.baseYear = 2000;
    p.ctx.settings.stepsToRun = 6;
    ASSERT_TRUE(p.step().freshTable("NascSexo.dbf", "NascSexo.dbf"));
    auto in = steadyInput(2);
    auto step = p.step();
    calculo::projectYears(step, in);

    // Years follow baseYear: 2000 with two years gives 2001 and 2002.
    EXPECT_EQ(p.outcome.projectedYears, (std::vector<int>{2001, 2002}));
    EXPECT_EQ(p.outcome.firstProjectedYear, 2001);
    // Progress counts one per projected year.
    EXPECT_EQ(p.monitor.progressMax, 2);
    EXPECT_EQ(p.monitor.progress, 2);
    ASSERT_GE(p.monitor.log.size(), 3u);
    // rfind at position 0 matches only at the start, so these check that the lines begin with the
    // prefix whatever time follows.
    EXPECT_EQ(p.monitor.log[p.monitor.log.size() - 3].rfind("Horário inicial: ", 0), 0u);
    EXPECT_EQ(p.monitor.log[p.monitor.log.size() - 2].rfind("Horário final: ", 0), 0u);
    EXPECT_EQ(p.monitor.log.back(), "Saindo... ");

    const Table y = p.read("2001.dbf");
    // One municipality gives 81 rows, the row index equal to the age.
    ASSERT_EQ(y.size(), 81u);
    EXPECT_EQ(text(y, 11, "ano"), "2001");
    EXPECT_EQ(text(y, 11, "mun"), "0010");
    EXPECT_EQ(num(y, 11, "idade"), 11);
    // Age 11 falls in group 11 / 5 + 1 = 3, written "003"; age 80 falls in group 17.
    EXPECT_EQ(text(y, 11, "faixa"), "003");
    EXPECT_EQ(text(y, 80, "faixa"), "017");
    // Age 11 in 2001 holds the 12.5 men of age 10 in 2000, kept as they are in hom_dec and rounded
    // half-even to 12 in hom_int; 13.5 at age 21 rounds up to 14.
    EXPECT_EQ(num(y, 11, "hom_dec"), 12.5);
    EXPECT_EQ(num(y, 11, "hom_int"), 12);
    EXPECT_EQ(num(y, 21, "hom_dec"), 13.5);
    EXPECT_EQ(num(y, 21, "hom_int"), 14);
    EXPECT_EQ(num(y, 80, "mul_dec"), 200); // 79 and 80-and-over together

    // Mothers: 7 groups of 500 women, rate 0.05 each: 175 births, 105 boys to 100 girls.
    EXPECT_NEAR(num(y, 0, "hom_dec"), 175.0 * 105 / 205, 1e-8);
    EXPECT_NEAR(num(y, 0, "mul_dec"), 175.0 * 100 / 205, 1e-8);
    const Table births = p.read("NascSexo.dbf");
    ASSERT_EQ(births.size(), 2u);
    EXPECT_EQ(text(births, 0, "ano"), "2001");
    EXPECT_EQ(text(births, 0, "mun"), "0010");
    // Boys 175 * 105 / 205 = 89.63 round to 90 and girls 85.37 round to 85, still adding up to
    // 175.
    EXPECT_EQ(num(births, 0, "hom"), 90);
    EXPECT_EQ(num(births, 0, "mul"), 85);

    const Table y2 = p.read("2002.dbf");
    // In 2002 the same men have reached age 12, and age 1 holds the boys born in 2001.
    EXPECT_EQ(num(y2, 12, "hom_dec"), 12.5);
    EXPECT_NEAR(num(y2, 1, "hom_dec"), 175.0 * 105 / 205, 1e-8);
}

TEST(ProjectionCore, CancelKeepsTheYearsCompleted)
{
    EngineProject p;
    p.ctx.settings.baseYear = 2000;
    ASSERT_TRUE(p.step().freshTable("NascSexo.dbf", "NascSexo.dbf"));
    // The cancel is requested each time events are processed, yet the first year still finishes
    // and is kept with its births row; no later year begins.
    p.monitor.onEvents = [](RecordingMonitor& m) { m.requestCancel(); };
    auto in = steadyInput(3);
    auto step = p.step();
    calculo::projectYears(step, in);

    EXPECT_EQ(p.outcome.projectedYears, std::vector<int>{2001});
    EXPECT_TRUE(p.has("2001.dbf"));
    EXPECT_FALSE(p.has("2002.dbf"));
    EXPECT_EQ(p.read("NascSexo.dbf").size(), 1u);
    EXPECT_TRUE(p.monitor.logged("Horário inicial: "));
    EXPECT_TRUE(p.monitor.logged("Horário final: "));
    EXPECT_EQ(p.monitor.log.back(), "Saindo... ");
}

// The year's rows are formatted in chunks by two threads: of two persons too
// many for the table, in rows thousands apart, the first row's is the one told.
TEST(ProjectionCore, APopulationTooLargeForTheTableNamesItsFirstRow)
{
    EngineProject p;
    p.ctx.settings.baseYear = 2000;
    ASSERT_TRUE(p.step().freshTable("NascSexo.dbf", "NascSexo.dbf"));
    calculo::ProjectionInput in = steadyInput(2);
    const auto oneRates = in.rates;
    in.muns.clear();
    for (int m = 0; m < 40; ++m) { // 3,240 rows
        // Codes run from 10 to 400 in steps of 10.
        in.muns.push_back(mun4(10 * (m + 1)));
        if (m > 0) {
            // Each further municipality repeats the first one's 81 values of population and K, and
            // its two yearly rate entries.
            for (auto* v : {&in.popMale, &in.popFemale, &in.kMale, &in.kFemale})
                v->insert(v->end(), v->begin(), v->begin() + 81);
            in.rates.insert(in.rates.end(), oneRates.begin(), oneRates.end());
        }
    }
    // Age 10 of municipalities 6 and 31 turns 11 as five billion men: the
    // whole persons fit their field (12 digits), the decimal ones do not.
    in.popMale[5 * 81 + 10] = 5e9;
    // The second bad row, zero-based 2,441, lies far past the first, zero-based 416, the one the
    // message must name.
    in.popMale[30 * 81 + 10] = 5e9;
    auto step = p.step();
    try {
        calculo::projectYears(step, in);
        FAIL() << "a population too large was written";
    } catch (const Error& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("não cabe no campo hom_dec"), std::string::npos) << what;
        // Rows count from 1 in the message: municipality 5 at age 11 is row 5 * 81 + 11 + 1 = 417.
        EXPECT_NE(what.find("registro " + std::to_string(5 * 81 + 11 + 1)), std::string::npos) << what;
    }
    // The failing year is not counted as projected and leaves no table behind.
    EXPECT_TRUE(p.outcome.projectedYears.empty());
    EXPECT_FALSE(p.has("2001.dbf"));
}

TEST(ProjectionCore, RemainingTimeText)
{
    EXPECT_EQ(calculo::clockText(0), "00:00:00");
    EXPECT_EQ(calculo::clockText(3 * 3600 + 7 * 60 + 9), "03:07:09");
    // Hours are not wrapped at 24 nor held to two digits: 100 hours shows as 100.
    EXPECT_EQ(calculo::clockText(100 * 3600 + 1), "100:00:01");
}

// ---- the checks' findings ----------------------------------------------------------

ResultSet counts(const std::vector<std::pair<std::string, int>>& rows)
{
    // A result of municipality codes and counts in columns mun and qtd_idades, the shape
    // interpolated and kFactors take.
    ResultSet r;
    r.columns = {"mun", "qtd_idades"};
    for (const auto& [mun, n] : rows)
        r.rows.push_back(Row{mun, n});
    return r;
}

ResultSet muns(const std::vector<std::string>& codes)
{
    // A one-column result of codes; a code may repeat, as 0010 and 0030 do below.
    ResultSet r;
    r.columns = {"mun"};
    for (const auto& c : codes)
        r.rows.push_back(Row{c});
    return r;
}

TEST(Checks, ReportSelectionAndQuestion)
{
    calculo::Checks c;
    // 0020 has 80 ages instead of 81, so it is marked and listed with its count.
    ASSERT_TRUE(c.interpolated(counts({{"0010", 81}, {"0020", 80}, {"0030", 81}, {"0040", 81}, {"0050", 81}})));
    // 0040 has no K factors at all; 0099 is not interpolated and is ignored.
    ASSERT_TRUE(c.kFactors(counts({{"0010", 81}, {"0020", 81}, {"0030", 81}, {"0050", 81}, {"0099", 5}})));
    // 0050 lacks a projected year of fertility.
    ASSERT_TRUE(c.fertility(muns({"0010", "0010", "0030", "0030", "0040", "0050"}),
                            [](const std::string& mun) { return mun != "0050"; }));
    // 0040 has no K rows, so it is listed with 0; 0020 is missing from the fertility rows and 0050
    // fails the predicate, so both are listed under fertility; each item ends with a comma and a
    // space, each section with a newline.
    EXPECT_EQ(c.report(), "Número de idades incorreto em interpolação\n0020 (80), \n"
                          "Fator K em falta\n0040 (0), \n"
                          "Fecundidades\n0020, 0050, \n");
    EXPECT_TRUE(c.anyMarked());
    // Only municipalities marked in no section stay selected, here 0010 and 0030.
    EXPECT_EQ(c.selected(), (std::vector<std::string>{"0010", "0030"}));
    // The selection is a where clause with the codes in double quotes.
    EXPECT_EQ(c.selection(), " where mun in (\"0010\", \"0030\")");
    // The question repeats the report with the last item's trailing space and newline dropped,
    // then asks whether to continue.
    EXPECT_EQ(c.confirmation(), "Um ou mais municípios não poderão ser projetados.\n\nVerifique a lista a seguir:\n"
                                "Número de idades incorreto em interpolação\n0020 (80), \n"
                                "Fator K em falta\n0040 (0), \n"
                                "Fecundidades\n0020, 0050,\n\nContinuar");
}

TEST(Checks, MunicipalitiesOfOneCensusOnlyAskTheQuestion)
{
    // Every interpolated municipality complete: only the census pairing left some out.
    calculo::Checks c;
    ASSERT_TRUE(c.interpolated(counts({{"0010", 81}, {"0020", 81}})));
    ASSERT_TRUE(c.kFactors(counts({{"0010", 81}, {"0020", 81}})));
    // An empty predicate is accepted here, and with both codes present nothing is marked.
    ASSERT_TRUE(c.fertility(muns({"0010", "0020"}), {}));
    EXPECT_FALSE(c.anyMarked());
    // An empty text marks nothing.
    c.singleCensus("");
    EXPECT_FALSE(c.anyMarked());
    c.singleCensus("0030 (só no censo 1); 0040 (só no censo 2)");
    EXPECT_TRUE(c.anyMarked());
    // The single-census text marks the run and gets its own section, but removes no code from the
    // selection.
    EXPECT_EQ(c.selected(), (std::vector<std::string>{"0010", "0020"}));
    EXPECT_NE(c.confirmation().find("Presentes em um só censo\n0030 (só no censo 1); 0040 (só no censo 2)\n\nContinuar"),
              std::string::npos)
        << c.confirmation();
}

TEST(Checks, LongReportIsCutAtFiveHundredCharacters)
{
    calculo::Checks c;
    std::vector<std::pair<std::string, int>> rows;
    for (int m = 1; m <= 100; ++m)
        rows.push_back({mun4(m), 80});
    ASSERT_TRUE(c.interpolated(counts(rows)));
    const std::string q = c.confirmation();
    const std::string head = "Um ou mais municípios não poderão ser projetados.\n\nVerifique a lista a seguir:\n";
    // Strips the fixed head and the closing "\n\nContinuar" to keep only the listed report.
    const std::string listed = q.substr(head.size(), q.size() - head.size() - std::string("\n\nContinuar").size());
    // 500 characters, two of them written with two bytes ("ú", "ç", "ã": three here).
    EXPECT_EQ(listed.size(), 500u + 3u);
    // All 100 municipalities are marked, so none is selected and the list in the clause is empty.
    EXPECT_EQ(c.selection(), " where mun in ()");
}

TEST(Checks, EmptyStatementsEndTheStep)
{
    calculo::Checks a;
    // Each stage returns false on an empty result and records why in emptyMessage; each object
    // runs the stages in order up to the one under test.
    EXPECT_FALSE(a.interpolated(counts({})));
    EXPECT_EQ(a.emptyMessage, "Nenhum município disponível para projeção no arquivo interpolado");
    calculo::Checks b;
    ASSERT_TRUE(b.interpolated(counts({{"0010", 81}})));
    EXPECT_FALSE(b.kFactors(counts({})));
    EXPECT_EQ(b.emptyMessage, "Nenhum município disponível para projeção no arquivo de fatores K");
    calculo::Checks c;
    ASSERT_TRUE(c.interpolated(counts({{"0010", 81}})));
    ASSERT_TRUE(c.kFactors(counts({{"0010", 81}})));
    // A null predicate with an empty list still ends the step with the fertility message.
    EXPECT_FALSE(c.fertility(muns({}), nullptr));
    EXPECT_EQ(c.emptyMessage, "Nenhum município disponível para projeção no arquivo de\n"
                              "taxas específicas de fecundidade para cada município");
}

// ---- the run driver -------------------------------------------------------------

const char* kDone = "Processo concluído. Clique em FECHAR para fechar a tela";
// Final dialog texts for a completed and a cancelled run; a stop by the engine ends with its own
// line instead.
const char* kCancelled = "Processo cancelado. Clique em FECHAR para fechar a tela";

// A stop by the engine is one message: its cause, then that the run stopped;
// never the cancel's message, which is the person's.
TEST(RunDriver, MissingLargerAreaProjectionStopsTheRunWithItsCause)
{
    EngineProject p;
    writeTinyState(p, 2, 2);
    // Without the state projection the run stops before any step logs a line.
    std::filesystem::remove(p.dir / "pop_proj.dbf");
    const RunOutcome out = p.run();
    EXPECT_TRUE(out.stopped());
    // The stop is not reported as a table left unwritten.
    EXPECT_FALSE(out.tableNotWritten);
    const std::string cause = "Você deve especificar o arquivo da população projetada da UF.\n\n"
                              "Abra a janela \"Projeção do censo\" e, com a guia \"Projeções\"\n"
                              "selecionada, clique no botão \"Importa\"";
    EXPECT_EQ(out.cause, cause);
    EXPECT_FALSE(p.monitor.cancelRequested()); // the engine stopped, not the person
    EXPECT_EQ(p.monitor.stopReason(), RunMonitor::StopReason::InputMissing);
    EXPECT_TRUE(p.monitor.log.empty()); // no step began
    ASSERT_EQ(p.dialogs.log.size(), 1u);
    EXPECT_EQ(p.dialogs.log[0].kind, "warning");
    // The single warning joins the cause and the stop line with a blank line.
    EXPECT_EQ(p.dialogs.log[0].text, cause + "\n\nProcesso interrompido. Clique em FECHAR para fechar a tela");
}

TEST(RunDriver, OneStepOnlyThenCompletion)
{
    EngineProject p;
    writeTinyState(p, 2, 2);
    // With stepsToRun = 1 only the first step's output appears, and fator_k.dbf is never written.
    p.ctx.settings.stepsToRun = 1;
    const RunOutcome out = p.run();
    EXPECT_TRUE(out.finished());
    EXPECT_EQ(p.monitor.endedWithCancel, 0); // told before the flag is set and the message shown
    EXPECT_EQ(p.monitor.stopReason(), RunMonitor::StopReason::Ended);
    EXPECT_EQ(p.monitor.log, std::vector<std::string>{"Coeficiente de crescimento..."});
    EXPECT_EQ(p.read("CR_UFM.dbf").size(), 34u);
    EXPECT_FALSE(p.has("fator_k.dbf"));
    ASSERT_EQ(p.dialogs.log.size(), 1u);
    EXPECT_EQ(p.dialogs.log[0].kind, "information");
    EXPECT_EQ(p.dialogs.log[0].text, kDone);
}

TEST(RunDriver, MissingFertilityRatesStopBeforeStepFour)
{
    EngineProject p;
    writeTinyState(p, 2, 2);
    // Without the fertility rates the run logs "Relação criança / mulher..." first and stops
    // before "Fecundidade...", leaving no interp.dbf.
    std::filesystem::remove(p.dir / "tx_fec.dbf");
    const RunOutcome out = p.run();
    EXPECT_TRUE(out.stopped());
    EXPECT_EQ(p.monitor.log.front(), "Relação criança / mulher...");
    EXPECT_FALSE(p.monitor.logged("Fecundidade..."));
    EXPECT_FALSE(p.has("interp.dbf"));
    ASSERT_EQ(p.dialogs.log.size(), 1u);
    EXPECT_TRUE(p.dialogs.saw("warning", "Você deve especificar o arquivo das taxas de fecundidade."));
    EXPECT_NE(p.dialogs.lastText().find("Processo interrompido."), std::string::npos);
}

TEST(RunDriver, CancelDuringInterpolation)
{
    EngineProject p;
    writeTinyState(p, 3, 2);
    // The press is seen at the twentieth census row: the second municipality.
    p.monitor.onEvents = [](RecordingMonitor& m) {
        if (m.events == 20)
            m.requestCancel();
    };
    const RunOutcome out = p.run();
    EXPECT_TRUE(out.cancelled());
    EXPECT_EQ(p.monitor.log.front(), "Interpolação...");
    EXPECT_FALSE(p.monitor.logged("Verificando arquivos..."));
    const Table interp = p.read("interp.dbf");
    ASSERT_EQ(interp.size(), 81u); // the first municipality, complete
    EXPECT_EQ(text(interp, 80, "MUN"), "0010");
    EXPECT_FALSE(p.has("2001.dbf"));
    EXPECT_EQ(p.dialogs.lastText(), kCancelled);
    // A cancelled run reports no projected years.
    EXPECT_TRUE(out.projectedYears.empty());
}

TEST(RunDriver, AnErrorInAStepEndsTheRun)
{
    EngineProject p;
    writeTinyState(p, 2, 2);
    // The grouped census disappears after step 2: step 3 cannot compute the
    // ratios and says so; step 4 then has no ratios to read, which ends the run.
    p.ctx.offerKModifiers = [&](RunMonitor&) { std::filesystem::remove(p.dir / "Tot_UFM.dbf"); };
    // The step's error leaves run() as an exception, and the monitor is not marked stopped, unlike
    // a stop for missing input.
    EXPECT_THROW(p.run(), Error);
    EXPECT_FALSE(p.monitor.stopped());
    ASSERT_EQ(p.dialogs.log.size(), 1u);
    EXPECT_EQ(p.dialogs.log[0].kind, "warning");
    // The warning starts with the step's own text, followed by the text of the caught error.
    EXPECT_EQ(p.dialogs.log[0].text.rfind("Não foi possível calcular o IDF.\n\nErro original: ", 0), 0u);
    EXPECT_EQ(p.monitor.log.front(), "Fecundidade...");
    // tef_mun.dbf is either absent or empty.
    EXPECT_FALSE(p.has("tef_mun.dbf") && p.read("tef_mun.dbf").size() > 0);
}

TEST(RunDriver, MultiplierTablesTooShortAreAnError)
{
    TempDir app;
    std::filesystem::create_directories(app / "DBPadrao");
    // The schema comes from the application's own kking.dbf; the copy in the temporary directory
    // holds only 14 rows.
    Table kk(readSchema(appDir() / "DBPadrao" / "kking.dbf"));
    for (int r = 0; r < 14; ++r)
        kk.append(Row{0.1, 0.1, 0.0});
    writeTable(app / "DBPadrao" / "kking.dbf", kk);
    // loadMultipliers reads the temporary directory's DBPadrao and throws Error on a table this
    // short.
    EXPECT_THROW(calculo::loadMultipliers(app.path()), Error);
}

} // namespace
} // namespace demovia::test
