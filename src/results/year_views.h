#pragma once
#include "data/table.h"

#include <optional>
#include <string>
#include <vector>

namespace demovia {

// The three views of one projected year that the results window shows and
// `demovia-cli show` prints: the year table itself (single ages), its sums
// per age group and its sums per municipality.

// {project folder}{yyyy}.dbf for the year as listed ("000#").
fs::path yearTableFile(const fs::path& projectDir, const std::string& yearText);

// The statements of the two aggregate views: what export and print run.
std::string ageGroupViewStatement(const fs::path& yearFile);
std::string totalsViewStatement(const fs::path& yearFile);

// Sums hom_int, mul_int, hom_dec and mul_dec of the year table per ano, mun
// and faixa (the age-group view) or per ano and mun (the totals), in one pass
// over the rows, ordered by those fields as texts: the rows the two
// statements above return. Throws Error when a field is missing.
Table ageGroupView(const Table& year);
Table totalsView(const Table& year);

struct YearViews {
    fs::path file; // the year table as found on disk
    Table ages;
    Table groups;
    Table totals;
};

// Reads the year table once and builds the three views. Throws Error when the
// file is missing or cannot be read.
YearViews readYearViews(const fs::path& projectDir, const std::string& yearText);

// One year as the results window shows it: whatever could be had, each view
// with the text of its own failure. When the year table cannot be read nothing
// else is set; when the age groups fail the totals are not tried.
struct YearViewsShown {
    fs::path file; // the year table as found on disk
    std::optional<Table> ages, groups, totals;
    std::string agesFailure, groupsFailure, totalsFailure;
};
YearViewsShown loadYearViews(const fs::path& projectDir, const std::string& yearText);

// The tables of the run's steps listed in the results window, in the order of
// tables::kResultGrids that have a file, read on two threads: each entry the
// table, nothing when the file does not exist, or the text of its failure.
struct StepTable {
    std::optional<Table> table;
    std::string failure;
};
std::vector<StepTable> readStepTables(const fs::path& projectDir);

} // namespace demovia
