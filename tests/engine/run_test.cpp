// Whole runs over a small state: the child/woman ratio, the checks before the
// projection, cancelling, short inputs and the seven steps end to end.
#include "engine_fixture.h"

#include "results/charts.h"
#include "results/indicators.h"
#include "results/run_summary.h"

#include <chrono>
#include <map>
#include <regex>

namespace demovia::test {
namespace {

// Information text shown when a run completes; several tests compare it exactly against the dialog
// log.
const char* kDone = "Processo concluído. Clique em FECHAR para fechar a tela";

// Every measure and reason of two check lists, to the last digit.
void expectSameChecks(const std::vector<MunicipalityCheck>& a, const std::vector<MunicipalityCheck>& b)
{
    // Sizes are asserted first so the loop never indexes past the shorter list.
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Every field is compared with EXPECT_EQ, not within a tolerance, so two routes to the
        // checks must agree bit for bit; the municipality code is streamed after each failure to
        // name the row.
        EXPECT_EQ(a[i].mun, b[i].mun);
        EXPECT_EQ(a[i].negativeCells, b[i].negativeCells) << a[i].mun;
        EXPECT_EQ(a[i].smallestInterpolated, b[i].smallestInterpolated) << a[i].mun;
        EXPECT_EQ(a[i].kMaleMin, b[i].kMaleMin) << a[i].mun;
        EXPECT_EQ(a[i].kMaleMax, b[i].kMaleMax) << a[i].mun;
        EXPECT_EQ(a[i].kFemaleMin, b[i].kFemaleMin) << a[i].mun;
        EXPECT_EQ(a[i].kFemaleMax, b[i].kFemaleMax) << a[i].mun;
        EXPECT_EQ(a[i].largestGrowth, b[i].largestGrowth) << a[i].mun;
        EXPECT_EQ(a[i].largestGrowthYear, b[i].largestGrowthYear) << a[i].mun;
        EXPECT_EQ(a[i].implausibleSexRatios, b[i].implausibleSexRatios) << a[i].mun;
        EXPECT_EQ(a[i].worstSexRatio, b[i].worstSexRatio) << a[i].mun;
        EXPECT_EQ(a[i].sexRatioFar, b[i].sexRatioFar) << a[i].mun;
        EXPECT_EQ(a[i].negativePersons, b[i].negativePersons) << a[i].mun;
        EXPECT_EQ(a[i].worstNegative, b[i].worstNegative) << a[i].mun;
        EXPECT_EQ(a[i].reasons, b[i].reasons) << a[i].mun;
        EXPECT_EQ(a[i].severity, b[i].severity) << a[i].mun;
        EXPECT_EQ(a[i].worst, b[i].worst) << a[i].mun;
    }
}
// Warning text a cancelled run ends with, compared exactly.
const char* kCancelled = "Processo cancelado. Clique em FECHAR para fechar a tela";

TEST(ChildWomanStep, IdfAgainstTheState)
{
    EngineProject p;
    // (children 0-4, women 15-39): (100, 400), (300, 600), and one without
    // any women of those ages.
    std::vector<Row> rows;
    // Writes 17 age groups for one municipality: group 1 carries the boys and girls, groups 4 to 8
    // share the women equally, and other groups hold 33 women; every non-first group has 7 men.
    auto block = [&](const char* mun, double boys, double girls, double women) {
        for (int g = 1; g <= 17; ++g) {
            // Example: 400 women put 80 in each of groups 4 to 8, which sum back to 400.
            const double w = g >= 4 && g <= 8 ? women / 5 : 33;
            rows.push_back(Row{"35", mun, age3(g), 1.0, 1.0, g == 1 ? boys : 7.0, g == 1 ? girls : w});
        }
    };
    // For 0010, children 60 + 40 = 100 over 400 women gives 0.25, and the state's 400 children
    // over 1000 women gives 0.4, hence idf 0.25 / 0.4 = 0.625.
    block("0010", 60, 40, 400);
    // For 0020, 300 children over 600 women gives 0.5, so idf 0.5 / 0.4 = 1.25.
    block("0020", 150, 150, 600);
    // No children and no women aged 15-39, so the municipal ratio has a zero denominator.
    block("0030", 0, 0, 0);
    p.write("Tot_UFM.dbf", rows);

    auto step = p.step();
    calculo::stepChildWoman(step);
    // The step must log exactly one line and open no dialog.
    EXPECT_EQ(p.monitor.log, std::vector<std::string>{"Relação criança / mulher..."});
    EXPECT_TRUE(p.dialogs.log.empty()) << p.dialogs.lastText();

    const Table rcm = p.read("rcm.dbf");
    // Maps each municipality code to its row, so the assertions do not depend on the row order of
    // rcm.dbf.
    std::map<std::string, std::size_t> at;
    for (std::size_t r = 0; r < rcm.size(); ++r)
        at[text(rcm, r, "mun")] = r;
    ASSERT_TRUE(at.count("0010") && at.count("0020"));
    EXPECT_NEAR(num(rcm, at["0010"], "rcm_amaior"), 0.4, 1e-12);
    EXPECT_NEAR(num(rcm, at["0010"], "rcm_amenor"), 0.25, 1e-12);
    EXPECT_NEAR(num(rcm, at["0010"], "idf"), 0.625, 1e-12);
    EXPECT_NEAR(num(rcm, at["0020"], "idf"), 1.25, 1e-12);
    EXPECT_EQ(num(rcm, at["0020"], "cam_amaior"), 400);
    EXPECT_EQ(num(rcm, at["0020"], "mul_amaior"), 1000);
    ASSERT_TRUE(at.count("0030"));
    // The null cells are checked directly because num would not tell a blank from a number.
    EXPECT_TRUE(rcm.rows[at["0030"]][rcm.field("idf")].isNull()); // no idf rather than an impossible number
    EXPECT_TRUE(rcm.rows[at["0030"]][rcm.field("rcm_amenor")].isNull());

    // Step 4 gives it no fertility rates, so the checks will leave it out.
    p.write("tx_fec.dbf", {Row{"35", 0.02, 0.08, 0.07, 0.05, 0.03, 0.01, 0.004},
                           Row{"35", 0.02, 0.08, 0.07, 0.05, 0.03, 0.01, 0.004}});
    // Step 4 reads rcm.dbf together with the two rows of state rates written above.
    calculo::stepFertility(step);
    const Table tef = p.read("tef_mun.dbf");
    // Two rows: one for each municipality that has an idf.
    ASSERT_EQ(tef.size(), 2u);
    for (std::size_t r = 0; r < tef.size(); ++r)
        EXPECT_NE(text(tef, r, "mun"), "0030");
}

// Runs steps 1 to 5 on the small state; the projection step is then called
// on its own, after the test has changed its inputs.
void prepare(EngineProject& p, int municipalities, int years)
{
    // Builds the inputs and runs steps 1 to 5, then clears the dialog log and swaps in a fresh
    // monitor, so later assertions see only what the projection step produces.
    writeTinyState(p, municipalities, years);
    p.ctx.settings.stepsToRun = 5;
    p.run();
    ASSERT_TRUE(p.dialogs.saw("information", kDone));
    p.dialogs.log.clear();
    p.monitor = RecordingMonitor();
    // Set to 6 before the test calls stepProjection itself.
    p.ctx.settings.stepsToRun = 6;
}

// Keeps the rows for which keep(row) is true.
void filter(EngineProject& p, const std::string& file, const std::function<bool(const Table&, const Row&)>& keep)
{
    // Rewrites the file in place, keeping its fields and only the accepted rows in their order.
    Table t = p.read(file);
    std::vector<Row> kept;
    for (const auto& r : t.rows)
        if (keep(t, r))
            kept.push_back(r);
    t.rows = kept;
    writeTable(p.dir / file, t);
}

class ChecksBeforeProjection : public ::testing::TestWithParam<bool> {};

TEST_P(ChecksBeforeProjection, MisalignedMunicipalitiesAreListedAndLeftOut)
{
    // The parameter is the answer the recording dialogs give to the projection's confirm prompt.
    const bool goOn = GetParam();
    EngineProject p;
    prepare(p, 4, 3);
    // 0020 lacks age 80 in the interpolation, 0030 every K factor, 0010 the
    // fertility of 2002.
    filter(p, "interp.dbf", [](const Table& t, const Row& r) {
        // Dropping the age-80 row of 0020 leaves that municipality with a wrong number of ages in
        // interp.dbf.
        return !(r[t.field("mun")].toText() == "0020" && r[t.field("idade")].toDouble() == 80);
    });
    filter(p, "fator_k.dbf", [](const Table& t, const Row& r) { return r[t.field("mun")].toText() != "0030"; });
    filter(p, "tef_mun.dbf", [](const Table& t, const Row& r) {
        return !(r[t.field("mun")].toText() == "0010" && r[t.field("ano")].toText() == "2002");
    });
    // Queued answer that the recording dialogs return to the first confirm.
    p.dialogs.confirmAnswers = {goOn};

    auto step = p.step();
    calculo::stepProjection(step);
    ASSERT_GE(p.dialogs.log.size(), 1u);
    EXPECT_EQ(p.dialogs.log[0].kind, "confirm");
    // One heading per kind of gap, each followed by the municipalities it affects, in the order
    // checked: interpolation, K factor, fertility.
    EXPECT_EQ(p.dialogs.log[0].text, "Um ou mais municípios não poderão ser projetados.\n\n"
                                     "Verifique a lista a seguir:\n"
                                     "Número de idades incorreto em interpolação\n0020 (80), \n"
                                     "Fator K em falta\n0030 (0), \n"
                                     "Fecundidades\n0010,\n\nContinuar");
    // Declining the prompt is not recorded on the monitor as a stop.
    EXPECT_FALSE(p.monitor.stopped());
    if (!goOn) {
        EXPECT_FALSE(p.monitor.logged("Projeção..."));
        // With the answer no, no year table is written at all.
        EXPECT_FALSE(p.has("2001.dbf"));
        return;
    }
    EXPECT_EQ(p.dialogs.log.size(), 1u);
    for (const char* year : {"2001.dbf", "2002.dbf", "2003.dbf"}) {
        const Table t = p.read(year);
        // 81 rows, ages 0 to 80 of the one municipality left, 0040, since the other three are
        // excluded.
        ASSERT_EQ(t.size(), 81u) << year;
        EXPECT_EQ(text(t, 0, "mun"), "0040");
        EXPECT_EQ(text(t, 80, "mun"), "0040");
    }
    // One births row per projected year for 0040.
    EXPECT_EQ(p.read("NascSexo.dbf").size(), 3u);
    EXPECT_EQ(p.outcome.projectedYears, (std::vector<int>{2001, 2002, 2003}));
}

INSTANTIATE_TEST_SUITE_P(Answers, ChecksBeforeProjection, ::testing::Values(true, false));

TEST(ChecksBeforeProjection, AllCompleteAsksNothing)
{
    EngineProject p;
    prepare(p, 2, 2);
    auto step = p.step();
    calculo::stepProjection(step);
    EXPECT_TRUE(p.dialogs.log.empty()) << p.dialogs.lastText();
    // Two municipalities times 81 ages.
    EXPECT_EQ(p.read("2002.dbf").size(), 162u);
    EXPECT_EQ(p.monitor.log[0], "Projeção...");
    EXPECT_EQ(p.monitor.log[1], "Verificando arquivos...");
}

TEST(YearTables, AYearThatCannotBeWrittenEndsTheStepKeepingTheYearsBefore)
{
    EngineProject p;
    prepare(p, 2, 3);
    // A directory at the table's path makes the write of 2002 fail.
    fs::create_directories(p.dir / "2002.dbf"); // a folder where the table should go
    auto step = p.step();
    calculo::stepProjection(step);
    // The cause carries the project directory, the year's file name without extension, and the
    // system's error text.
    EXPECT_EQ(p.outcome.cause, "Não foi possível copiar o arquivo " + (p.dir.path() / "").string() +
                                        "2002\n\nEle pode estar em uso por outra aplicação.\n\n"
                                        "Não será possível continuar\n\nErro original: Is a directory");
    // 2001 was written before the failure and stays complete.
    EXPECT_EQ(p.read("2001.dbf").size(), 162u);
    EXPECT_FALSE(p.has("2003.dbf"));
    // Two municipalities, one year.
    EXPECT_EQ(p.read("NascSexo.dbf").size(), 2u); // the births of 2001
    EXPECT_EQ(p.outcome.projectedYears, std::vector<int>{2001});
    // The failing write ends the step before its closing log line.
    EXPECT_FALSE(p.monitor.logged("Saindo... ")); // the step ended at once
    EXPECT_TRUE(p.outcome.stopped() && p.outcome.tableNotWritten);
}

// A named way to cut an input short, the steps to run, and the prefix the stop cause must start
// with.
struct ShortCase {
    const char* name;
    int steps;
    std::function<void(EngineProject&)> shorten;
    const char* message;
};

TEST(ShortInputs, StopBeforeAnyYearTable)
{
    const std::vector<ShortCase> cases = {
        {"no year to project", 6,
         [](EngineProject& p) { p.write("relnas_m.dbf", {}, "rel_nas.dbf"); },
         "Não há anos a projetar"},
        {"fertility up to the base year only", 6,
         [](EngineProject& p) {
             // Removing every municipal fertility row leaves no municipality to project.
             filter(p, "tef_mun.dbf", [](const Table&, const Row&) { return false; });
         },
         "Nenhum município disponível para projeção no arquivo de\ntaxas específicas de fecundidade"},
    };
    for (const auto& c : cases) {
        EngineProject p;
        prepare(p, 2, 3);
        c.shorten(p);
        p.ctx.settings.stepsToRun = c.steps;
        auto step = p.step();
        calculo::stepProjection(step);
        EXPECT_TRUE(p.outcome.stopped()) << c.name;
        // rfind at position 0 returning 0 is a prefix test on the stop cause.
        EXPECT_EQ(p.outcome.cause.rfind(c.message, 0), 0u) << c.name << ": " << p.outcome.cause;
        EXPECT_FALSE(p.has("2001.dbf")) << c.name;
        EXPECT_TRUE(p.outcome.projectedYears.empty()) << c.name;
    }
}

// A run refused by what it reads before projecting leaves the earlier run's
// year tables and births as they were.
TEST(ShortInputs, ARefusalKeepsTheEarlierRun)
{
    EngineProject p;
    prepare(p, 2, 3);
    {
        auto step = p.step();
        calculo::stepProjection(step);
    }
    ASSERT_TRUE(p.has("2001.dbf")) << p.dialogs.lastText();
    const Table year = p.read("2001.dbf"), births = p.read("NascSexo.dbf");
    // An empty averaged survival table leaves no year to project, which refuses the second run.
    p.write("relnas_m.dbf", {}, "rel_nas.dbf");
    auto step = p.step();
    calculo::stepProjection(step);
    EXPECT_EQ(p.outcome.cause.rfind("Não há anos a projetar", 0), 0u) << p.outcome.cause;
    ASSERT_TRUE(p.has("2001.dbf"));
    // Same row counts as before the refusal show the earlier year table and births were left in
    // place.
    EXPECT_EQ(p.read("2001.dbf").size(), year.size());
    EXPECT_EQ(p.read("NascSexo.dbf").size(), births.size());
}

// The state inputs with and without their years: the run goes as far as all
// three go, and says which one set the end.
struct HorizonCase {
    // The change to apply to the inputs, the years the run must project, and the inputs its log
    // must name as setting the end.
    const char* name;
    std::function<void(EngineProject&)> change;
    std::vector<int> years;
    const char* reason;
};

// Rewrites a state table with ANO from first on; rows is how many to keep.
void giveYears(EngineProject& p, const std::string& file, int first, std::size_t rows)
{
    // Keeps at most rows rows, repeats the last row until there are rows of them, then numbers ANO
    // upward; for example first 2000 and rows 3 give 2000, 2001 and 2002.
    Table t = p.read(file);
    t.rows.resize(std::min(rows, t.rows.size()), t.rows.empty() ? Row{} : t.rows.back());
    while (t.rows.size() < rows)
        t.rows.push_back(t.rows.back());
    for (std::size_t r = 0; r < t.rows.size(); ++r)
        t.rows[r][t.field("ano")] = Value(static_cast<double>(first + static_cast<int>(r)));
    writeTable(p.dir / file, t);
}

TEST(StateInputYears, TheShortestInputSetsTheHorizon)
{
    // The expected reason names every input whose last year equals the final projected year, in a
    // fixed order.
    const std::vector<HorizonCase> cases = {
        {"all of the same length", [](EngineProject&) {}, {2001, 2002, 2003},
         "as taxas de fecundidade da UF (tx_fec.dbf), a população projetada da UF (pop_proj.dbf) e as relações de "
         "sobrevivência ao nascer (rel_nas.dbf)"},
        {"state projection shorter", [](EngineProject& p) { giveYears(p, "pop_proj.dbf", 2000, 3); }, {2001, 2002},
         "a população projetada da UF (pop_proj.dbf)"},
        {"fertility shorter, without years",
         [](EngineProject& p) {
             // Two rows with no ANO field, read as the base year and one more, so only 2001 is
             // projected.
             Table t = p.read("tx_fec.dbf");
             t.rows.resize(2);
             writeTable(p.dir / "tx_fec.dbf", t);
         },
         {2001}, "as taxas de fecundidade da UF (tx_fec.dbf)"},
        {"survival shorter", [](EngineProject& p) { giveYears(p, "rel_nas.dbf", 2000, 3); giveYears(p, "relnas_m.dbf", 2000, 2); },
         {2001, 2002}, "as relações de sobrevivência ao nascer (rel_nas.dbf)"},
        // Years before census 2 are passed over; longer inputs stop nothing.
        {"fertility from before census 2 and longer",
         [](EngineProject& p) { giveYears(p, "tx_fec.dbf", 1995, 12); giveYears(p, "pop_proj.dbf", 2000, 4); },
         {2001, 2002, 2003},
         "a população projetada da UF (pop_proj.dbf) e as relações de sobrevivência ao nascer (rel_nas.dbf)"},
    };
    for (const auto& c : cases) {
        EngineProject p;
        writeTinyState(p, 2, 3);
        c.change(p);
        const RunOutcome out = p.run();
        EXPECT_EQ(out.projectedYears, c.years) << c.name << ": " << p.dialogs.lastText();
        // The verb agrees in number: "vão" when the reason joins several inputs with " e ", and
        // "vai" for one.
        const std::string line = "Último ano projetado: " + std::to_string(c.years.back()) +
                                 (std::string(c.reason).find(" e ") != std::string::npos ? ", até onde vão "
                                                                                         : ", até onde vai ") +
                                 c.reason;
        EXPECT_TRUE(p.monitor.logged(line)) << c.name << ": " << line;
        EXPECT_TRUE(p.dialogs.saw("information", kDone)) << c.name << ": " << p.dialogs.lastText();
    }
}

TEST(StateInputYears, AnInputStartingAfterCensus2IsRefusedNamingBothYears)
{
    // The projected population is refused with a different phrasing from the other two, and a
    // change to relnas_m.dbf is reported under rel_nas.dbf's name.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"pop_proj.dbf", "A população projetada da UF (pop_proj.dbf) começa em 2001, e não no ano do censo 2, 2000."},
        {"tx_fec.dbf", "As taxas de fecundidade da UF (tx_fec.dbf) começam em 2001, depois do ano do censo 2, 2000."},
        {"relnas_m.dbf",
         "As relações de sobrevivência ao nascer (rel_nas.dbf) começam em 2001, depois do ano do censo 2, 2000."},
    };
    for (const auto& [file, message] : cases) {
        EngineProject p;
        writeTinyState(p, 2, 3);
        // Four rows numbered 2001 to 2004, so the input starts one year after census 2.
        giveYears(p, file, 2001, 4);
        const RunOutcome out = p.run();
        EXPECT_TRUE(p.dialogs.saw("warning", message)) << file << ": " << p.dialogs.lastText();
        EXPECT_TRUE(out.projectedYears.empty()) << file;
        EXPECT_FALSE(p.has("2001.dbf")) << file;
    }
}

TEST(StateInputYears, AFirstYearFarFromCensus2IsNamedAndTheRunGoesOn)
{
    EngineProject p;
    writeTinyState(p, 2, 3);
    Table t = p.read("pop_proj.dbf");
    // Columns 1 to 162 of the year-2000 row are the 81 male and 81 female ages; scaling them by
    // 1.02 puts the state total 2% above census 2.
    for (int i = 1; i <= 162; ++i)
        t.rows[0][i] = Value(t.rows[0][i].toDouble() * 1.02);
    writeTable(p.dir / "pop_proj.dbf", t);
    const RunOutcome out = p.run();
    ASSERT_FALSE(p.dialogs.log.empty());
    const std::string& warning = p.dialogs.log.front().text;
    EXPECT_EQ(p.dialogs.log.front().kind, "warning");
    // Counts use '.' for thousands and the percentage uses ',' for decimals; the warning must be
    // the first dialog.
    EXPECT_TRUE(std::regex_search(warning, std::regex("^A população projetada da UF \\(pop_proj\\.dbf\\) em 2000, "
                                                      "[0-9]+\\.[0-9]{3} pessoas, difere em 2,0% do total da UF no "
                                                      "censo 2, [0-9]+\\.[0-9]{3} pessoas\\.")))
        << warning;
    // The warning does not stop the run: all three years are still projected.
    EXPECT_EQ(out.projectedYears, (std::vector<int>{2001, 2002, 2003}));

    // Within 1% nothing is said.
    EngineProject q;
    writeTinyState(q, 2, 3);
    q.run();
    // Unchanged inputs differ from census 2 by less than 1%, so no such warning appears.
    EXPECT_FALSE(q.dialogs.saw("warning", "A população projetada da UF")) << q.dialogs.lastText();
}

TEST(RunDriver, CancelDuringProjectionKeepsTheYearsDone)
{
    EngineProject p;
    writeTinyState(p, 2, 4);
    // Step 5 lets events through 34 times (17 rows each); the next time is
    // after the first projected year.
    p.monitor.onEvents = [](RecordingMonitor& m) {
        // Cancels once, on event 35, the first event after the first year is written.
        if (m.events == 35)
            m.requestCancel();
    };
    const RunOutcome out = p.run();
    EXPECT_TRUE(out.cancelled());
    // Only 2001 is kept; 2002 never appears.
    EXPECT_EQ(out.projectedYears, std::vector<int>{2001});
    EXPECT_EQ(out.firstProjectedYear, 2001);
    EXPECT_TRUE(p.has("2001.dbf"));
    EXPECT_FALSE(p.has("2002.dbf"));
    EXPECT_EQ(p.read("NascSexo.dbf").size(), 2u);
    ASSERT_GE(p.monitor.log.size(), 3u);
    const auto n = p.monitor.log.size();
    // A cancelled run still logs its start time, end time and exit line as its last three entries.
    EXPECT_EQ(p.monitor.log[n - 3].rfind("Horário inicial: ", 0), 0u);
    EXPECT_EQ(p.monitor.log[n - 2].rfind("Horário final: ", 0), 0u);
    EXPECT_EQ(p.monitor.log[n - 1], "Saindo... ");
    EXPECT_EQ(p.dialogs.lastText(), kCancelled);
    EXPECT_EQ(p.dialogs.log.back().kind, "warning");
}

// A cancel that arrives once the last year is written stops nothing: the run
// says it finished, lists every year and makes its checks.
TEST(RunDriver, ACancelAfterTheLastYearSaysTheRunFinished)
{
    EngineProject whole;
    writeTinyState(whole, 2, 4);
    const RunOutcome full = whole.run();
    ASSERT_FALSE(full.cancelled());
    ASSERT_GE(full.projectedYears.size(), 2u);
    // Event count of an uncancelled run, so a cancel on that event arrives after the last year is
    // written.
    const int lastEvent = whole.monitor.events;

    EngineProject p;
    writeTinyState(p, 2, 4);
    p.monitor.onEvents = [lastEvent](RecordingMonitor& m) {
        if (m.events == lastEvent)
            m.requestCancel();
    };
    const RunOutcome out = p.run();
    EXPECT_TRUE(p.monitor.cancelRequested());
    // A cancel was requested, yet the outcome is not marked cancelled.
    EXPECT_FALSE(out.cancelled());
    EXPECT_EQ(out.projectedYears, full.projectedYears);
    EXPECT_EQ(out.checks.size(), full.checks.size());
    EXPECT_EQ(p.dialogs.lastText(), "Processo concluído: o cancelamento chegou depois do último ano. "
                                    "Clique em FECHAR para fechar a tela");
    EXPECT_EQ(p.dialogs.log.back().kind, "information");

    // One event earlier the last year is not yet written: a cancel as before.
    EngineProject q;
    writeTinyState(q, 2, 4);
    // One event earlier: the cancel lands before the last year is written.
    q.monitor.onEvents = [lastEvent](RecordingMonitor& m) {
        if (m.events == lastEvent - 1)
            m.requestCancel();
    };
    const RunOutcome early = q.run();
    EXPECT_TRUE(early.cancelled());
    EXPECT_LT(early.projectedYears.size(), full.projectedYears.size());
    EXPECT_EQ(q.dialogs.lastText(), kCancelled);
}

TEST(EndToEnd, SevenStepsAddUpToTheStateProjection)
{
    EngineProject p;
    const int years = 4;
    writeTinyState(p, 3, years);
    // A birth sex ratio of 105, which the births check below relies on.
    p.ctx.sexRatioText = "105";
    const RunOutcome out = p.run();

    // Exactly one dialog, the completion message.
    ASSERT_EQ(p.dialogs.log.size(), 1u) << p.dialogs.log[0].text;
    EXPECT_EQ(p.dialogs.log[0].text, kDone);
    EXPECT_TRUE(out.finished());
    EXPECT_EQ(out.projectedYears, (std::vector<int>{2001, 2002, 2003, 2004}));
    EXPECT_EQ(out.firstProjectedYear, 2001);
    // The first seven log lines, one per step, in run order.
    const std::vector<std::string> steps(p.monitor.log.begin(), p.monitor.log.begin() + 7);
    EXPECT_EQ(steps, (std::vector<std::string>{"Projeção...", "Verificando arquivos...", "Interpolação...",
                                               "Fecundidade...", "Relação criança / mulher...", "Fator K...",
                                               "Coeficiente de crescimento..."}));
    // The projection's last line, then the plausibility checks' count.
    ASSERT_GE(p.monitor.log.size(), 2u);
    EXPECT_EQ(p.monitor.log[p.monitor.log.size() - 2], "Saindo... ");
    // The last line reports the plausibility checks.
    EXPECT_EQ(p.monitor.log.back(), "Verificações: 0 municípios sinalizados de 3.");

    const Table state = p.read("pop_proj.dbf");
    for (int y = 1; y <= years; ++y) {
        const Table t = p.read(std::to_string(2000 + y) + ".dbf");
        // Three municipalities times 81 ages in each year table.
        ASSERT_EQ(t.size(), 3u * 81u);
        double men[81] = {}, women[81] = {};
        for (std::size_t r = 0; r < t.size(); ++r) {
            const int a = static_cast<int>(num(t, r, "idade"));
            // Each integer column is the round-half-even of its decimal column.
            EXPECT_EQ(num(t, r, "hom_int"), roundHalfEven(num(t, r, "hom_dec")));
            EXPECT_EQ(num(t, r, "mul_int"), roundHalfEven(num(t, r, "mul_dec")));
            men[a] += num(t, r, "hom_int");
            women[a] += num(t, r, "mul_int");
        }
        for (int a = 0; a < 81; ++a) {
            // Row y of pop_proj.dbf is year 2000 + y, men in columns 1 to 81 and women in 82 to
            // 162; at each age the municipal integers must add up to the rounded state value.
            EXPECT_EQ(men[a], roundHalfEven(state.rows[y][1 + a].toDouble())) << 2000 + y << " men " << a;
            EXPECT_EQ(women[a], roundHalfEven(state.rows[y][82 + a].toDouble())) << 2000 + y << " women " << a;
        }
    }
    const Table births = p.read("NascSexo.dbf");
    // Four years times three municipalities, ordered by year and then municipality, so row 11 is
    // 0030's last year.
    ASSERT_EQ(births.size(), 12u);
    EXPECT_EQ(text(births, 0, "ano"), "2001");
    EXPECT_EQ(text(births, 11, "mun"), "0030");
    EXPECT_GT(num(births, 0, "hom"), num(births, 0, "mul")); // 105 boys to 100 girls

    // The run checks the populations it holds; read back from its year tables
    // they give the same checks, to the last digit.
    const std::vector<MunicipalityCheck> read = checkRun(p.ctx.projectDir, out.projectedYears, CheckThresholds{});
    // A present largest growth ensures the comparison below covers real values.
    ASSERT_TRUE(read[0].largestGrowth);
    expectSameChecks(out.checks, read);
}

void expectSameIndicators(const ProjectIndicators& a, const ProjectIndicators& b)
{
    ASSERT_EQ(a.municipalities, b.municipalities);
    // Compares every indicator of every label exactly, with the area named on failure.
    auto same = [](const std::vector<Indicators>& x, const std::vector<Indicators>& y, const std::string& area) {
        ASSERT_EQ(x.size(), y.size()) << area;
        for (std::size_t i = 0; i < x.size(); ++i) {
            EXPECT_EQ(x[i].label, y[i].label) << area;
            for (std::size_t k = 0; k < indicatorList().size(); ++k)
                EXPECT_EQ(indicatorValue(x[i], k), indicatorValue(y[i], k)) << area << " " << x[i].label << " " << k;
        }
    };
    // The state series is compared under kStateArea, then each municipality under its code.
    same(a.state, b.state, kStateArea);
    for (const std::string& m : a.municipalities)
        same(a.byMunicipality.at(m), b.byMunicipality.at(m), m);
}

// After a run, the checks and the totals chart read what the run kept (its
// checks, its summary) and give what the year tables give; a table changed
// since, or other sex-ratio limits, send them back to the year tables.
TEST(EndToEnd, KeptChecksAndSummaryGiveWhatTheYearTablesGive)
{
    EngineProject p;
    writeTinyState(p, 3, 4);
    const RunOutcome out = p.run();
    ASSERT_EQ(out.projectedYears.size(), 4u);
    ASSERT_TRUE(p.has("resumo.dbf") && p.has("verif.dbf"));
    const std::vector<int>& years = out.projectedYears;
    const fs::path& dir = p.ctx.projectDir;

    ChartRequest chart;
    chart.appDir = p.ctx.appDir;
    chart.projectDir = dir;
    chart.uf = "35";
    chart.firstProjectedYear = years.front();
    // Census years the chart needs for its marks.
    chart.census1Year = 1991; // a chart draws the census marks of known years
    chart.census2Year = 2000;
    // Flattens a chart into men, women, years, then one vector per census mark, so whole charts
    // compare with ==.
    auto totals = [&](const std::string& mun) {
        chart.mun = mun;
        const TotalChart c = projectTotals(chart);
        std::vector<std::vector<double>> out{c.men, c.women, std::vector<double>(c.years.begin(), c.years.end())};
        for (const CensusMark& m : c.censuses)
            out.push_back({static_cast<double>(m.year), m.men, m.women, m.both});
        return out;
    };
    const auto state = totals(""), second = totals("0020");
    CheckThresholds strict;
    // Ten men per woman at every age: beyond chance wherever a few persons live.
    for (SexRatioBand& band : strict.sexRatioBands)
        band.min = 1000, band.max = 1000;
    // One person is enough for a ratio to be checked.
    strict.sexRatioMinPersons = 1;
    // projectChecks must match both the run's own checks with default thresholds and checkRun with
    // the strict ones.
    expectSameChecks(projectChecks(dir, years, CheckThresholds{}), out.checks);
    const auto strictChecks = checkRun(dir, years, strict);
    ASSERT_GT(strictChecks[0].implausibleSexRatios, 0);
    expectSameChecks(projectChecks(dir, years, strict), strictChecks);

    // The indicators from the summary's profiles are those of the single ages
    // of the year tables, to the last bit, census 2 and the state included.
    ASSERT_TRUE(readRunSummary(dir, years, true));
    // A census 2 by single age, in quarter persons (a census's counts can be fractional).
    Table census(readSchema(p.ctx.appDir / "DBVazio" / "CENSO2.dbf"));
    // 82 ages, 0 to 81, per municipality, with fractional counts such as 100.25 and 99.5.
    for (const char* mun : {"0010", "0020", "0030"})
        for (int a = 0; a <= 81; ++a)
            census.rows.push_back({"35", mun, std::to_string(a), 100.25 + a, 99.5 + 2 * a});
    writeTable(dir / "CENSO2.dbf", census);
    const ProjectIndicators fromTables = computeProjectIndicators(dir, 2000, years, true);
    // One state entry per projected year plus census 2.
    ASSERT_EQ(fromTables.state.size(), years.size() + 1);
    expectSameIndicators(computeProjectIndicators(dir, 2000, years), fromTables);
    // The text made one area at a time, by either road, is that of the rows kept.
    const NumberFormat comma{',', '.'};
    for (const bool tables : {false, true}) {
        const ProjectProfiles profiles(dir, 2000, years, tables);
        // Places follow the municipality order, so 0020 is second and an unknown code has none.
        EXPECT_EQ(profiles.place("0020"), std::optional<std::size_t>(1));
        EXPECT_FALSE(profiles.place("9999"));
        // Four selections: everything, one year, one municipality, and census 2 for the state.
        for (const auto& [year, mun] : std::initializer_list<std::pair<std::optional<int>, std::optional<std::string>>>{
                 {std::nullopt, std::nullopt}, {years[1], std::nullopt}, {std::nullopt, "0020"},
                 {2000, std::string(kStateArea)}}) {
            std::size_t streamed = 0, kept = 0;
            EXPECT_EQ(indicatorsText(profiles, year, mun, comma, "\r\n", &streamed),
                      indicatorsText(fromTables, year, mun, comma, "\r\n", &kept));
            // Both routes must report the same number of rows written.
            EXPECT_EQ(streamed, kept);
            EXPECT_GT(streamed, 0u);
        }
    }

    // Without the summary, the year tables.
    fs::rename(dir / "resumo.dbf", dir / "resumo.bak");
    EXPECT_EQ(totals(""), state);
    EXPECT_EQ(totals("0020"), second);
    fs::rename(dir / "resumo.bak", dir / "resumo.dbf");
    // A summary without the state's rows: its municipalities summed, the same totals.
    const Table summary = p.read("resumo.dbf");
    Table municipalities(summary.fields);
    for (const Row& r : summary.rows)
        if (r[1].toText() != kStateArea)
            municipalities.rows.push_back(r);
    // The summary holds one state row per projected year.
    ASSERT_EQ(municipalities.rows.size() + years.size(), summary.rows.size());
    writeTable(dir / "resumo.dbf", municipalities);
    // With the state rows removed, the chart sums the municipalities and gets the same totals.
    EXPECT_EQ(totals(""), state);
    writeTable(dir / "resumo.dbf", summary);
    EXPECT_EQ(totals(""), state);
    EXPECT_EQ(totals("0020"), second);
    // The census marks kept beside the summary are interp.dbf's to the last bit.
    ASSERT_TRUE(p.has("resumo_c.dbf"));
    // Three series and two census marks.
    ASSERT_EQ(state.size(), 5u); // the three series and both censuses
    fs::rename(dir / "resumo_c.dbf", dir / "resumo_c.bak");
    EXPECT_EQ(totals(""), state);
    EXPECT_EQ(totals("0020"), second);
    fs::rename(dir / "resumo_c.bak", dir / "resumo_c.dbf");
    // interp.dbf written after the run: the marks follow it, not what was kept.
    const Table original = p.read("interp.dbf");
    Table interp = original;
    for (Row& r : interp.rows)
        if (r[1].toText() == "0020")
            r[4] = r[4].toDouble() + 1;
    // Moving resumo_c.dbf five seconds back makes the interp.dbf written next newer than it.
    fs::last_write_time(dir / "resumo_c.dbf", fs::last_write_time(dir / "resumo_c.dbf") - std::chrono::seconds(5));
    writeTable(dir / "interp.dbf", interp);
    // Entry 3 is the first census mark; adding 1 to each of 0020's 81 interpolated rows raises its
    // men by 81.
    EXPECT_NEAR(totals("0020")[3][1], second[3][1] + 81, 1e-6);
    writeTable(dir / "interp.dbf", original);
    EXPECT_EQ(totals("0020"), second);

    // A year table written after the run: what the run kept is stale.
    Table y = p.read("2003.dbf");
    for (Row& r : y.rows)
        if (r[1].toText() == "0020")
            r[4] = r[4].toDouble() * 3;
    // Both kept files are moved back so the rewritten 2003 table is newer than them.
    fs::last_write_time(dir / "resumo.dbf", fs::last_write_time(dir / "resumo.dbf") - std::chrono::seconds(5));
    fs::last_write_time(dir / "verif.dbf", fs::last_write_time(dir / "verif.dbf") - std::chrono::seconds(5));
    writeTable(dir / "2003.dbf", y);
    const auto changed = checkRun(dir, years, CheckThresholds{});
    // Entry 1 is 0020, whose tripled 2003 must change its largest growth.
    ASSERT_NE(changed[1].largestGrowth, out.checks[1].largestGrowth);
    expectSameChecks(projectChecks(dir, years, CheckThresholds{}), changed);
    EXPECT_NE(totals("0020"), second);
    // Entry [0][2] is men in the third projected year, 2003, exactly tripled.
    EXPECT_EQ(totals("0020")[0][2], 3 * second[0][2]);
    const ProjectIndicators stale = computeProjectIndicators(dir, 2000, years);
    // Entry 0 of an area is census 2, so entry 3 is 2003.
    EXPECT_EQ(stale.byMunicipality.at("0020")[3].men, 3 * fromTables.byMunicipality.at("0020")[3].men);
    expectSameIndicators(stale, computeProjectIndicators(dir, 2000, years, true));
}

// The counted censuses' totals the run keeps beside its summary give the
// chart the marks it sums from contado1/2.dbf, to the last bit: fractional
// counts, zeros, the undeclared age, a deleted row, a municipality counted
// twice. A census imported after the run, or a table from before they were
// kept, sends the chart back to the counts.
TEST(EndToEnd, KeptCountedCensusTotalsGiveTheMarksOfTheCounts)
{
    EngineProject p;
    writeTinyState(p, 3, 2);
    const fs::path& dir = p.ctx.projectDir;
    // Writes four rows with 0020 twice; ages whose position modulo 7 is 3 are zero, and the others
    // are scale × (0.1 + age) × (sex + 1) plus the municipality's third digit over 3, giving
    // fractional counts.
    const auto writeCounted = [&](const std::string& file, double scale) {
        Table t(readSchema(p.ctx.appDir / "DBVazio" / "CENSO1.db"));
        for (const char* mun : {"0010", "0020", "0030", "0020"}) {
            Row r{"35", mun};
            for (int sex = 0; sex < 2; ++sex)
                for (int a = 0; a <= 81; ++a)
                    r.push_back(Value(a % 7 == 3 ? 0.0 : scale * (0.1 + a) * (sex + 1) + (mun[2] - '0') / 3.0));
            t.rows.push_back(std::move(r));
        }
        writeTable(dir / file, t);
    };
    writeCounted("contado1.dbf", 1.0);
    writeCounted("contado2.dbf", 1.3);
    const RunOutcome out = p.run();
    ASSERT_EQ(out.projectedYears.size(), 2u) << p.dialogs.lastText();
    ASSERT_TRUE(p.has("resumo_c.dbf"));

    ChartRequest chart;
    chart.appDir = p.ctx.appDir;
    chart.projectDir = dir;
    chart.uf = "35";
    chart.firstProjectedYear = out.projectedYears.front();
    chart.census1Year = 1991;
    chart.census2Year = 2000;
    const auto marks = [&](const std::string& mun) {
        chart.mun = mun;
        std::vector<std::vector<double>> m;
        for (const CensusMark& c : projectTotals(chart).censuses)
            m.push_back({static_cast<double>(c.year), c.men, c.women, c.both});
        return m;
    };
    // Hides the kept totals so the chart has to sum the counts itself, then puts them back.
    const auto summed = [&](const std::string& mun) {
        const fs::path kept = dir / "resumo_c.dbf", aside = dir / "resumo_c.bak";
        fs::rename(kept, aside);
        const auto m = marks(mun);
        fs::rename(aside, kept);
        return m;
    };
    // The state and two municipalities, including the one counted twice.
    for (const std::string mun : {"", "0010", "0020"}) {
        SCOPED_TRACE("mun '" + mun + "'");
        ASSERT_TRUE(readCountedCensusTotals(dir, mun));
        const auto fromCounts = summed(mun);
        ASSERT_EQ(fromCounts.size(), 2u);
        EXPECT_EQ(marks(mun), fromCounts);
    }
    // Entry [1][1] is census 2's men.
    EXPECT_EQ(readCountedCensusTotals(dir, "0020")->men2, summed("0020")[1][1]);

    // Census 2 imported again after the run: the chart follows the new counts.
    const auto before = marks("");
    // The kept totals are moved back so the rewritten census 2 is newer than them.
    fs::last_write_time(dir / "resumo_c.dbf", fs::last_write_time(dir / "resumo_c.dbf") - std::chrono::seconds(5));
    Table t2 = p.read("contado2.dbf");
    // The last cell of the last row is women aged 81 of the second 0020 row, so census 2 women
    // rise by 1000.
    t2.rows.back().back() = Value(t2.rows.back().back().toDouble() + 1000);
    writeTable(dir / "contado2.dbf", t2);
    // A census newer than the kept totals makes them unusable.
    EXPECT_FALSE(readCountedCensusTotals(dir, ""));
    EXPECT_NEAR(marks("")[1][2], before[1][2] + 1000, 1e-6);
    EXPECT_EQ(marks(""), summed(""));

    // A deleted row counts in neither road.
    {
        const fs::path file = dir / "contado1.dbf";
        std::string bytes = readBytes(file);
        // A dBase header stores its length as a little-endian 16-bit value at bytes 8 and 9; the
        // first record follows at that offset, and its first byte is the deletion flag.
        const auto headerLength = static_cast<std::size_t>(static_cast<unsigned char>(bytes[8]) |
                                                           static_cast<unsigned char>(bytes[9]) << 8);
        bytes[headerLength] = '*'; // the first record, municipality 0010
        writeBytes(file, bytes);
    }
    ASSERT_TRUE(p.run().finished()) << p.dialogs.lastText();
    ASSERT_TRUE(readCountedCensusTotals(dir, "0010"));
    EXPECT_EQ(marks(""), summed(""));
    EXPECT_EQ(marks("0010"), summed("0010"));
    // 0010's only census-1 row is deleted, so only census 2 gives it a mark.
    EXPECT_EQ(marks("0010").size(), 1u); // census 1 has no persons there now: no mark

    // A table written before the counted totals were kept: the counts are summed.
    Table old(readSchema(p.ctx.appDir / "DBVazio" / "resumo_c.dbf"));
    // Keeping only the first five fields builds a summary table without the counted-total columns.
    old.fields.resize(5);
    for (const Row& r : p.read("resumo_c.dbf").rows)
        old.rows.push_back(Row(r.begin(), r.begin() + 5));
    writeTable(dir / "resumo_c.dbf", old);
    EXPECT_FALSE(readCountedCensusTotals(dir, ""));
    EXPECT_EQ(marks(""), summed(""));
    // No counted censuses: the columns stay blank and the marks are interp.dbf's.
    fs::remove(dir / "contado1.dbf");
    ASSERT_TRUE(p.run().finished()) << p.dialogs.lastText();
    // Column 5 stays blank when a counted census is missing.
    EXPECT_EQ(p.read("resumo_c.dbf").rows.front()[5].toText(), "");
    // Both marks still appear, taken from interp.dbf.
    EXPECT_EQ(marks("").size(), 2u);
}

} // namespace
} // namespace demovia::test

namespace demovia::test {

// Inputs the projection cannot take stop the run before step 1 replaces any
// table: the earlier run's year tables and every other file stay as they were.
TEST(RunDriver, ImpossibleInputsAreRefusedBeforeTheEarlierResultsAreTouched)
{
    EngineProject p;
    writeTinyState(p, 2, 2);
    ASSERT_TRUE(p.run().finished()) << p.dialogs.lastText();
    ASSERT_TRUE(p.has("2002.dbf"));
    // Snapshot of every file's bytes after a good run, used to restore the inputs between cases.
    std::map<std::string, std::string> before;
    for (const auto& e : fs::directory_iterator(p.dir.path()))
        before[e.path().filename().string()] = readBytes(e.path());

    // Replaces one cell and rewrites the file.
    const auto setCell = [&](const std::string& file, std::size_t row, const std::string& field, Value v) {
        Table t = p.read(file);
        t.rows[row][static_cast<std::size_t>(t.field(field))] = std::move(v);
        writeTable(p.dir / file, t);
    };
    struct Case {
        const char* name;
        std::function<void()> damage;
        std::string message;
    };
    const Case cases[] = {
        {"sex ratio 0", [&] { p.ctx.sexRatioText = "0"; },
         "A razão de sexo ao nascimento não pode ser usada: 0 está fora da faixa: a razão de sexo ao nascimento vai "
         "de 90 a 120"},
        {"sex ratio 999", [&] { p.ctx.sexRatioText = "999"; }, "999 está fora da faixa"},
        {"sex ratio -5", [&] { p.ctx.sexRatioText = "-5"; }, "'-5' não é um número inteiro"},
        {"survival at birth 0", [&] { setCell("rel_nas.dbf", 1, "HOM", Value(0.0)); },
         "rel_nas.dbf tem um valor fora da faixa no registro 2, campo HOM: 0 está fora da faixa"},
        {"averaged survival -1", [&] { setCell("relnas_m.dbf", 0, "MUL", Value(-1.0)); },
         "relnas_m.dbf tem um valor fora da faixa no registro 1, campo MUL"},
        {"a negative fertility rate", [&] { setCell("tx_fec.dbf", 0, "TRF_2", Value(-0.08)); },
         "tx_fec.dbf tem um valor fora da faixa no registro 1, campo trf_2: -0,08 está fora da faixa"},
        {"a negated state projection", [&] { setCell("pop_proj.dbf", 2, "HOM_5", Value(-100.0)); },
         "pop_proj.dbf tem um valor fora da faixa no registro 3"},
        {"a blank state projection cell", [&] { setCell("pop_proj.dbf", 1, "MUL_80", Value()); },
         "Arquivo danificado"},
        {"a negative census count", [&] { setCell("Tot_UFM.dbf", 20, "MUL2", Value(-3.0)); },
         "Tot_UFM.dbf tem um valor fora da faixa no registro 21, campo MUL2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset first so that only this case's change is wrong.
        p.ctx.sexRatioText = "100";
        c.damage();
        std::map<std::string, std::string> damaged;
        for (const auto& e : fs::directory_iterator(p.dir.path()))
            damaged[e.path().filename().string()] = readBytes(e.path());
        p.dialogs.log.clear();
        // With this set, the refused run's outcome must still list the earlier run's years, 2001
        // and 2002.
        p.ctx.earlierFirstYear = 2001;
        const RunOutcome out = p.run();
        EXPECT_TRUE(out.stopped());
        EXPECT_EQ(out.projectedYears, (std::vector<int>{2001, 2002})); // the earlier run's, still whole
        ASSERT_EQ(p.dialogs.log.size(), 1u);
        // Row indices are zero-based, so row 1 is reported as record 2.
        EXPECT_NE(p.dialogs.lastText().find(c.message), std::string::npos) << p.dialogs.lastText();
        std::map<std::string, std::string> after;
        for (const auto& e : fs::directory_iterator(p.dir.path()))
            after[e.path().filename().string()] = readBytes(e.path());
        // The refused run must leave every file byte for byte as the damage left it.
        EXPECT_TRUE(after == damaged);
        // Put the input back for the next case.
        for (const auto& [name, bytes] : before)
            writeBytes(p.dir / name, bytes);
    }
    EXPECT_TRUE(p.has("2002.dbf"));
}

} // namespace demovia::test
