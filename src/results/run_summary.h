#pragma once
#include "data/table.h"
#include "data/table_catalogue.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace demovia {

// The run's summary: whole persons by year and municipality, men and women,
// written by the projection once its years are done. Readers that need only
// totals take it instead of reading every year table.
inline constexpr const char* kRunSummaryTable = tables::kResumo;
// The plausibility checks of the last run, with the sex-ratio limits they were made with.
inline constexpr const char* kRunChecksTable = tables::kVerif;

// True when the file exists and none of the sources (those that exist) was
// written after it: what the run derived from them still holds.
bool upToDate(const fs::path& file, const std::vector<fs::path>& sources);

// The code the summary (and the indicator tables) give the whole state in the
// municipality column.
inline constexpr const char* kStateArea = "UF";

// What the indicators need of a population by single age (0..80, 80 and over
// taken as [80, 85)), accumulated in age order so that the indicators come out
// the same whether computed from the ages or from this.
struct AgeProfile {
    double men = 0, women = 0;
    double totalByAge = 0; // men plus women summed age by age: the base of the next row's growth
    double young = 0, adult = 0, old = 0; // both sexes: 0-14, 15-64, 65+
    std::array<double, 3> menGroups{}, womenGroups{}; // the same groups by sex
    double ageSum = 0;  // persons times the middle of their age interval
    int medianAge = -1; // the age where half the population is reached; -1: none
    double beforeMedian = 0, atMedian = 0; // persons below that age, and at it
};
AgeProfile ageProfile(const double* men, const double* women);

struct SummaryRow {
    int year = 0;
    std::string mun; // kStateArea: the sum of the municipalities
    double men = 0, women = 0;
    AgeProfile profile;
};

// Summary rows of one year, from its whole persons: 81 ages per municipality,
// in muns' order, then the state's row.
void addSummaryYear(std::vector<SummaryRow>& rows, int year, const std::vector<std::string>& muns,
                    const double* men, const double* women);
// Writes the summary (atomically) with the fields of its template in DBVazio.
void writeRunSummary(const fs::path& file, const fs::path& templ, const std::vector<SummaryRow>& rows);

// The summary's records, opened only when they cover exactly the listed years
// (as readRunSummary below says), for readers that take a few of its cells
// row by row and keep none: nothing is decoded until asked for.
class RunSummaryRecords {
public:
    // nullptr when the summary does not hold (or with profiles, lacks them).
    static std::unique_ptr<RunSummaryRecords> open(const fs::path& projectDir, const std::vector<int>& years,
                                                   bool profiles);
    std::size_t size() const { return m_table.size(); }
    bool deleted(std::size_t r) const { return m_table.deleted(r); }
    int year(std::size_t r) const;
    std::string_view rawYear(std::size_t r) const { return m_table.rawText(r, m_year); }
    std::string_view mun(std::size_t r) const { return m_table.rawText(r, m_mun); } // kStateArea: the state
    double men(std::size_t r) const { return m_table.number(r, m_men); }
    double women(std::size_t r) const { return m_table.number(r, m_women); }
    AgeProfile profile(std::size_t r) const; // opened with profiles only

private:
    explicit RunSummaryRecords(const fs::path& file) : m_table(file) {}
    RecordBytes m_table;
    int m_year = -1, m_mun = -1, m_men = -1, m_women = -1;
    std::vector<int> m_profile;
};

// Men and women of one municipality (empty: the state, the sum of the
// municipalities) year by year, from the summary while it holds (nullopt
// otherwise, as readRunSummary).
struct SummaryTotals {
    int year = 0;
    double men = 0, women = 0;
};
std::optional<std::vector<SummaryTotals>> readSummaryTotals(const fs::path& projectDir, const std::vector<int>& years,
                                                            const std::string& mun);

// The summary of the project, when it covers exactly the listed years (a
// project run before the summary existed, or a run stopped before writing
// it, has none: nullopt, and the reader goes to the year tables). The state's
// rows and the age profiles only with profiles, and only from a summary that
// holds them (one written before them gives nullopt).
std::optional<std::vector<SummaryRow>> readRunSummary(const fs::path& projectDir, const std::vector<int>& years,
                                                      bool profiles = false);

// The census populations of interp.dbf (fields MUN, IDADE, HOM1, MUL1, HOM2,
// MUL2) summed as the total chart sums them: each age over the rows in file
// order, then the ages in order; for every municipality and, as kStateArea,
// for all rows. Empty when an age is out of 0..80 (the chart then reads
// interp.dbf and says so).
struct CensusTotals {
    std::string mun;
    double men1 = 0, women1 = 0, men2 = 0, women2 = 0;
};
std::vector<CensusTotals> censusTotals(const Table& interp);
inline constexpr const char* kCensusTotalsTable = tables::kResumoCensos;
// A row per entry of rows; beside each, the counted censuses' totals of the
// same municipality when counted has it (blank otherwise: see
// countedCensusTotals in results/charts.h).
void writeCensusTotals(const fs::path& file, const fs::path& templ, const std::vector<CensusTotals>& rows,
                       const std::vector<CensusTotals>& counted = {});
// The totals of mun (empty: the state) while the table is not older than
// interp.dbf; nullopt otherwise. A municipality the table lacks has zeros.
std::optional<CensusTotals> readCensusTotals(const fs::path& projectDir, const std::string& mun);
// The counted censuses' totals of mun (empty: the state) while the table is
// not older than contado1.dbf and contado2.dbf; nullopt otherwise, and for a
// municipality it lacks, a blank or a table written before it kept them.
std::optional<CensusTotals> readCountedCensusTotals(const fs::path& projectDir, const std::string& mun);

} // namespace demovia
