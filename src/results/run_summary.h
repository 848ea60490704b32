#pragma once
#include "data/table.h"
#include "data/table_catalogue.h"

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

struct SummaryRow {
    int year = 0;
    std::string mun;
    double men = 0, women = 0;
};

// Summary rows of one year, from its whole persons: 81 ages per municipality,
// in muns' order.
void addSummaryYear(std::vector<SummaryRow>& rows, int year, const std::vector<std::string>& muns,
                    const double* men, const double* women);
// Writes the summary (atomically) with the fields of its template in DBVazio.
void writeRunSummary(const fs::path& file, const fs::path& templ, const std::vector<SummaryRow>& rows);

// The summary of the project, when it covers exactly the listed years (a
// project run before the summary existed, or a run stopped before writing
// it, has none: nullopt, and the reader goes to the year tables).
std::optional<std::vector<SummaryRow>> readRunSummary(const fs::path& projectDir, const std::vector<int>& years);

} // namespace demovia
