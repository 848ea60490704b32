#pragma once
#include "data/dialogs.h"
#include "data/sql_engine.h"
#include "data/table.h"

#include <array>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace demovia {

// The sex ratio (men per 100 women) plausible at the ages of a band.
inline constexpr int kSexRatioBands = 4;
struct SexRatioBand {
    int firstAge, lastAge; // lastAge 80: 80 and over
    double min, max;
};

// When a municipality's run is flagged. Kept in conf.ini, section
// [verificacoes]; a missing key takes the default.
struct CheckThresholds {
    int maxNegativeCells = 0;     // negativos_max: negative interpolated cells allowed
    double kMin = 0.5;            // k_min, k_max: the K factors' plausible range
    double kMax = 2.0;
    double maxGrowth = 10.0;      // crescimento_max: largest |annual growth| in %
    // razao_sexo_0_14_min, razao_sexo_0_14_max, ... razao_sexo_80_min, razao_sexo_80_max.
    // Boys outnumber girls at birth by about 105 to 100 and keep close to it
    // through childhood; from 15 to 59 migration moves the ratio (mining and
    // frontier towns above, state capitals below); from 60 on women's longer
    // lives bring it down, to 50-80 men per 100 women at 80 and over in the
    // Brazilian censuses. The ranges leave room for the chance of small
    // municipalities.
    std::array<SexRatioBand, kSexRatioBands> sexRatioBands{{
        {0, 14, 90, 115}, {15, 59, 80, 125}, {60, 79, 60, 110}, {80, 80, 30, 100}}};
    double sexRatioMinPersons = 100; // razao_sexo_pessoas: ages with fewer persons are not judged
};

// Reads the thresholds from {application folder}conf.ini. A value that is not
// a number keeps its default and is reported through dialogs, naming file and key.
CheckThresholds loadCheckThresholds(const fs::path& appDir, Dialogs& dialogs);

// How bad a finding is: a warning asks for a look; an error is a number that
// cannot be right (negative persons, a sex ratio far outside its band, a
// growth of more than twice the limit).
enum class Severity { None, Warning, Error };
const char* severityText(Severity s); // "", "aviso", "erro"

// The checks of one municipality after a run.
struct MunicipalityCheck {
    std::string mun;
    int negativeCells = 0;              // interp.dbf cells below zero among those the projection reads
    std::optional<double> smallestInterpolated;
    std::optional<double> kMaleMin, kMaleMax, kFemaleMin, kFemaleMax;
    std::optional<double> largestGrowth; // % a year, the signed value of largest magnitude
    int largestGrowthYear = 0;
    int negativePersons = 0;            // year-table cells (whole persons) below zero
    std::optional<double> smallestPersons;
    std::string worstNegative;          // "2015, homens de 78 anos: -17"
    int implausibleSexRatios = 0;       // (year, age) outside its band's range beyond chance
    std::string worstSexRatio;          // "2015, 5 anos: 60,0"
    bool sexRatioFar = false;           // the worst one is far outside its band
    std::vector<std::string> reasons;   // why it is flagged; empty when it is not
    Severity severity = Severity::None;
    std::string worst;                  // the worst case of the gravest reason
    bool flagged() const { return !reasons.empty(); }
};

// The part of the checks that comes from the projected years (growth of the
// totals, sex ratios by single age, negative persons), fed one year at a time in
// year order: from the year tables, or by the run from the populations it holds.
class YearChecks {
public:
    explicit YearChecks(const CheckThresholds& limits);
    const CheckThresholds& limits() const { return m_limits; }
    // The run's layout: 81 cells (ages 0..80) per municipality, in muns' order, whole persons.
    void addYear(int year, const std::vector<std::string>& muns, const double* men, const double* women);
    // A year table as written by the run (mun, idade, hom_int, mul_int).
    void addYear(int year, const Table& yearTable);
    // With interp.dbf and fator_k.dbf of the project (read when present) and
    // the reasons each municipality is flagged; every municipality seen, in
    // the order first seen.
    std::vector<MunicipalityCheck> finish(const fs::path& projectDir);
    // interp.dbf and fator_k.dbf as the run read them: finish takes these
    // instead of reading the files again.
    void holdInputs(Table interp, Table fatorK);
    // What finish takes of the tables held, taken now and the tables let go:
    // the run does it once its last year is counted, while its summary is
    // being written. Nothing when they are not both held.
    void measureHeldInputs();

private:
    std::size_t of(const std::string& mun);
    void cell(int year, std::size_t m, long long age, double men, double women);
    void endYear(int year);
    void measureInterp(const Table& interp);
    void measureFatorK(const Table& fatorK);

    CheckThresholds m_limits;
    // Worked out once for the millions of cells: each age's band (-1: none)
    // and each band's range as shares of men.
    std::array<int, 81> m_bandOfAge{};
    std::array<double, kSexRatioBands> m_shareMin{}, m_shareMax{};
    std::vector<MunicipalityCheck> m_out;
    std::unordered_map<std::string, std::size_t> m_index;
    std::vector<double> m_previousTotal, m_total; // by position in m_out
    std::vector<double> m_worstSexRatio; // how far outside, in band widths
    std::vector<char> m_hadPrevious, m_seen;
    bool m_first = true;
    bool m_inputsMeasured = false;
    std::optional<Table> m_interp, m_fatorK;
};

// Every municipality of the year tables, in their order. years: the run's
// year list; interp.dbf and fator_k.dbf are read when present.
std::vector<MunicipalityCheck> checkRun(const fs::path& projectDir, const std::vector<int>& years,
                                        const CheckThresholds& limits);

// Keeps a run's checks in the project ({project folder}verif.dbf, its fields
// from templ) with the sex-ratio limits they were counted under. Throws Error
// when the table cannot be written.
void storeChecks(const fs::path& projectDir, const fs::path& templ, const std::vector<MunicipalityCheck>& checks,
                 const CheckThresholds& limits);
// The checks of the project's years: those the run kept, with the run's
// summary for the growth, while no table they come from has changed since and
// the sex-ratio limits are the same; else checkRun over the year tables.
std::vector<MunicipalityCheck> projectChecks(const fs::path& projectDir, const std::vector<int>& years,
                                             const CheckThresholds& limits);

// The checks as every caller asks for them, with the limits of the
// application's conf.ini. After a run, `fed` holds what the run counted year by
// year (nothing when it did not): its checks are finished and kept in the
// project, when the project can take them. Otherwise projectChecks.
std::vector<MunicipalityCheck> checkProject(const fs::path& appDir, const fs::path& projectDir,
                                            const std::vector<int>& years, Dialogs& dialogs);
std::vector<MunicipalityCheck> checkFinishedRun(const fs::path& appDir, const fs::path& projectDir,
                                                const std::vector<int>& years, YearChecks* fed, Dialogs& dialogs);

std::size_t flaggedCount(const std::vector<MunicipalityCheck>& checks);
// The step log's last line of a run.
std::string checksSummaryLine(const std::vector<MunicipalityCheck>& checks);

// One row per municipality; only the flagged ones when onlyFlagged.
ResultSet checksResult(const std::vector<MunicipalityCheck>& checks, bool onlyFlagged = false);

} // namespace demovia
