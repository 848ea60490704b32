#pragma once
// The calculation steps of a run and the arithmetic they share. Internal to
// the engine: the driver (run_driver.cpp) calls the steps; the tests call the
// arithmetic directly.
#include "engine/run.h"
#include "engine/written_tables.h"
#include "data/sql_engine.h"
#include "results/run_summary.h"

#include <array>
#include <cmath>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace demovia {
struct ResultSet;
}

namespace demovia::calculo {

constexpr int kGroups = 17; // five-year groups, the last being 80 and over
constexpr int kAges = 81;   // single ages 0..80, the last being 80 and over
constexpr int kRates = 7;   // fertility groups 15-19 .. 45-49

using Groups = std::array<double, kGroups>;
using Ages = std::array<double, kAges>;

// The interpolation multipliers, KK[c][r] and SP[c][r]: column c, row r.
struct Multipliers {
    double kk[3][15] = {};
    double sp[5][25] = {};
};
// Reads the first 15 rows (3 fields) of DBPadrao/kking.dbf and the first 25
// rows (5 fields) of DBPadrao/sprague.dbf, by position.
Multipliers loadMultipliers(const fs::path& appDir);

// Step 5's rows, computed from Tot_UFM.dbf alone (see interpolateAhead).
struct InterpolatedRows {
    std::vector<FieldDef> fields; // the template's, which the rows were checked against
    Table rows;                   // every municipality's, in Tot_UFM's order
    std::size_t ufmRows = 0;      // Tot_UFM's rows (17 a municipality)
    // Per municipality: the rows taken once it is done, and the error that
    // cut it short (empty when none).
    std::vector<std::size_t> ends;
    std::vector<std::string> errors;
    // Computed ahead, the rows are formatted ahead too: then the table is
    // written from these records, and rows holds what a reader of the file
    // finds when readBack is true (WrittenTables::asRead).
    std::optional<AppendedTable> records;
    bool readBack = false;
};

// Step 5's rows, computed and formatted ahead of the step: they depend only
// on Tot_UFM.dbf, which no step writes, the method and the multipliers.
// Throws what reading Tot_UFM.dbf throws (kept for step 5 to report).
InterpolatedRows interpolateEarly(const RunContext& ctx, const Multipliers& multipliers);

// Step 3's engine with Tot_UFM.dbf already read into it: reading it is most
// of the step's work, and no file is touched. A table that cannot be read is
// left for the step's statements, which report it as they would have.
std::unique_ptr<SqlEngine> ratioEngineEarly(const RunContext& ctx);

// The counted censuses' totals for the run's summary (countedCensusTotals);
// nullopt when the project has none or they cannot be read.
std::optional<std::vector<CensusTotals>> countedTotalsOf(const fs::path& projectDir);

struct Step;
// What the run works out on the other core while steps 1 to 4 run, one piece
// after the other in the order the steps need them (step 3's engine, step 5's
// rows, the counted censuses' totals for the summary), each handed to its
// step through the futures of step. Started only for the steps to be run.
void startEarlyWork(Step& step);

// What the driver hands every step.
struct Step {
    const RunContext& ctx;
    RunMonitor& monitor;
    Dialogs& dialogs;
    const Multipliers& multipliers;
    RunOutcome& outcome;

    // What a failed step leaves behind for the later ones: tables it did not
    // make are not read as if it had.
    struct State {
        bool growthMissing = false; // step 1 stopped: no growth coefficients for step 2
        bool ratioMissing = false;  // step 3 stopped: no child/woman ratios for step 4
    } state{};

    fs::path table(const std::string& file) const { return ctx.projectDir / file; }
    bool has(const std::string& file) const { return fileExists(table(file)); }
    // The project folder as the messages show it, ending with the separator.
    std::string folderText() const;
    // Replaces the project table by an empty copy of its template from DBVazio
    // and returns the template's fields; nullopt when the copy failed, the
    // system's cause then in writeError.
    std::optional<std::vector<FieldDef>> freshTable(const std::string& templ, const std::string& target) const;
    mutable std::string writeError{};
    // The tables this run wrote, for the later steps that read them.
    mutable WrittenTables written{};
    // The checks of the years projected, fed by the year loop from the
    // populations it holds, so that no year table is read back.
    std::unique_ptr<YearChecks> yearChecks{};
    bool lastYearWritten = false; // step 6 wrote its last year (a cancel after it came too late)
    // Step 5's rows, when they were computed ahead (interpolateEarly).
    std::future<InterpolatedRows> interpolation{};
    // Step 3's engine, when it was prepared ahead (ratioEngineEarly).
    std::future<std::unique_ptr<SqlEngine>> ratioEngine{};
    // The counted censuses' totals, when summed ahead (nullopt: the project
    // has no counted censuses, or they cannot be read).
    std::future<std::optional<std::vector<CensusTotals>>> countedTotals{};
    // A table could not be written: the run stops, its cause the step's
    // message followed by the system's ("Erro original: ...").
    void writeFailed(const std::string& message) const;
    // An input of the step is missing or does not fit: the run stops with
    // the cause given, before anything else is replaced.
    void stop(const std::string& cause) const;
    // The thread of startEarlyWork; last, so that it is waited for before
    // the futures it fills go.
    std::future<void> early{};
};

void stepGrowth(Step& step);        // 1
void stepKFactor(Step& step);       // 2
void stepChildWoman(Step& step);    // 3
void stepFertility(Step& step);     // 4
void stepInterpolation(Step& step); // 5
void stepProjection(Step& step);    // 6, with 7 inside

// The state's projection pop_proj.dbf, one array per year: fields 2..163 by
// position, men 0..80 then women 0..80.
std::vector<std::array<double, 2 * kAges>> readLargerArea(const fs::path& file);

// The year of each row of a table of the state (pop_proj, tx_fec, rel_nas,
// relnas_m): its ANO, or, for a table without years (a file that gave none,
// or an older project's table), one a year from base. Years that do not
// follow one a year, or an ANO on some rows only, throw Error naming the table.
std::vector<int> stateRowYears(const Table& t, int base, const std::string& name);

// ---- arithmetic ---------------------------------------------------------

// a / b; a zero divisor throws ArithmeticError("Divisão por zero: " + where).
double divide(double a, double b, const std::string& where);
// base to the power exp; a negative base with a fractional exponent, or any
// result that is not a finite number, throws ArithmeticError naming where.
double power(double base, double exp, const std::string& where);
// The same, with the place told by a function called only when there is an
// error: loops over every cell build no text.
template <class Where>
double divideAt(double a, double b, const Where& where)
{
    const double r = a / b;
    return b == 0 || !std::isfinite(b) || !std::isfinite(r) ? divide(a, b, where()) : r;
}
template <class Where>
double powerAt(double base, double exp, const Where& where)
{
    const double r = std::pow(base, exp);
    return (base < 0 && exp != std::floor(exp)) || !std::isfinite(r) ? power(base, exp, where()) : r;
}

// Step 1: growth of the cohorts between the censuses for one area (17 groups
// of census 1 and census 2). Position 16 stays 0. where names the area.
Groups censusGrowth(const Groups& census1, const Groups& census2, int shift, const std::string& where);

// Step 2: the 17 yearly K factors of one municipality and sex from its growth
// coefficients and the state's.
Groups kFactors(const Groups& municipal, const Groups& state, int shift, double exponent, const std::string& where);

// Step 5: single ages 0..80 from the 17 groups.
Ages interpolate(const Groups& groups, InterpolationMethod method, const Multipliers& m);

// Step 7 for one sex of one year: values[m * 81 + a] is municipality m, age a;
// target[a] the state's whole persons of age a. Afterwards the rounded values
// of every age add up to the target.
void prorate(double* values, std::size_t municipalities, const double* target, int year, bool female);
// Its two halves: the scaling of every age by target / (sum of the rounded
// values), and the whole persons still missing or left over given to the
// largest municipality (shared among those tied).
void scaleToTarget(double* values, std::size_t municipalities, const double* target, int year, bool female);
void adjustToTarget(double* values, std::size_t municipalities, const double* target);

// R / (R + 100) from the sex ratio at birth as typed; throws Error when the
// text is not a number.
double maleShareOfBirths(const std::string& sexRatioText);

// The column of a statement's result by name; throws Error when absent.
int column(const ResultSet& rows, const std::string& name);

// ---- pre-projection checks ----------------------------------------------

// Builds the findings of the three checks from their statements' rows.
class Checks {
public:
    // Each returns false (and sets emptyMessage) when its rows are none: the
    // projection step ends with that message.
    bool interpolated(const ResultSet& rows);  // mun, qtd_idades
    bool kFactors(const ResultSet& rows);      // mun, qtd_idades
    // mun per fertility row. complete(mun), when given, tells whether the
    // municipality has a fertility row for every year to project.
    bool fertility(const ResultSet& rows, const std::function<bool(const std::string&)>& complete);
    // Municipalities of one census only (as the census grouping names them):
    // never in the tables read, told in a section of their own.
    void singleCensus(const std::string& listed);

    bool anyMarked() const;
    std::vector<std::string> selected() const; // unmarked, in list order
    std::string selection() const;             // " where mun in (\"0010\", \"0020\")"
    std::string confirmation() const;          // the question put before going on
    const std::string& report() const { return m_report; }

    std::string emptyMessage;

private:
    struct Entry {
        std::string mun;
        bool marked = false;
    };
    Entry* find(const std::string& mun);
    std::vector<Entry> m_list;
    std::unordered_map<std::string, std::size_t> m_index;
    std::string m_report;
    bool m_outsideList = false; // municipalities left out that are not in the list
};

// ---- projection core ----------------------------------------------------

// Everything the yearly loop reads, aligned by municipality.
struct ProjectionInput {
    std::vector<std::string> muns;      // selected municipalities, in order
    std::vector<double> popMale, popFemale; // 81 per municipality: census 2
    std::vector<double> kMale, kFemale;     // 81 per municipality
    std::vector<double> crMale, crFemale;   // 80 per projected year
    std::vector<double> birthMale, birthFemale; // survival at birth, one per projected year
    std::vector<std::array<double, kRates>> rates; // [m * years + s]
    std::vector<std::array<double, 2 * kAges>> larger; // state rows from the base year (pro-rating only)
    int years = 0;
    double maleShare = 0.5;
    bool prorate = false;
    // interp.dbf's census totals, written beside the run's summary for the
    // total chart; empty: none written. With them, the counted censuses'
    // totals, summed on a thread of their own while the years are projected
    // (nullopt: the project has no counted censuses, or they cannot be read,
    // and the chart sums them itself).
    std::vector<CensusTotals> censusTotals;
    std::future<std::optional<std::vector<CensusTotals>>> countedTotals;
    // interp.dbf and fator_k.dbf as read, for the checks at the end of the run.
    Table interp, fatorK;
    // The earlier run's tables being removed, on a thread of their own, and the
    // first year being recorded after them: what failed (the message and the
    // system's cause), if anything. Waited for before the first year is written.
    struct ClearFailure {
        std::string message, cause;
    };
    std::future<std::optional<ClearFailure>> clearing;
};

// Step 6 in three parts. Reading: the checks before the projection and every
// input placed by municipality; nullopt when the step stops there (the
// message already shown). The year loop: input.years years from the base
// year, year tables and NascSexo.dbf, the year list; it ends with the log's
// closing lines (endProjection). NascSexo.dbf must already be a fresh copy of
// its template.
std::optional<ProjectionInput> readProjectionInput(Step& step);
void projectYears(Step& step, ProjectionInput& input);
void endProjection(Step& step, const std::string& startText);

// "hh:mm:ss" of hours, minutes and seconds (hours may take three digits).
std::string clockText(long long seconds);

} // namespace demovia::calculo
