#pragma once
#include "data/dialogs.h"
#include "data/project_details.h"
#include "data/published/published.h"
#include "data/text_exchange.h"

#include <optional>
#include <string>
#include <vector>

namespace demovia {

// What the census window shows of a census once it is imported.
struct CensusImport {
    std::string file;        // the text file imported
    std::string recordCount; // 81 for every municipality kept
    long long municipalities = 0;
    std::string year;        // the census year recorded (typed, or the file's own)
    ReadReport report;       // what was read, for the person to check
};

// The census year box on leaving it: trimmed, "0" when empty, then the whole
// number with four digits ("91" -> "0091"). Throws Error when it is not a
// whole number.
std::string normaliseCensusYear(const std::string& typed);

// The 4-digit municipality code of a census MUN field of state uf: up to four
// digits ("50" is "0050"), or the IBGE code of 6 digits (UF + municipality, as
// DATASUS publishes it) or of 7 (with the check digit, which must be the
// official one). Throws Error saying why when the field is none of these:
// a code is never cut.
std::string censusMunicipality(std::string_view field, int uf);

// Imports census n (1 or 2) into the project's wide table CENSO{n}.db, keeps
// only the municipalities of the state uf, and builds the long table
// CENSO{n}.dbf. The file is the program's semicolon layout or a published one
// recognised by its content (DATASUS zip or dbf, SIDRA CSV or XLSX by sex and
// single age); year chooses among the years of a published file and must be
// the year of a file that has one. Throws Error naming the cause (a file of
// another kind is named with what was expected), ImportCancelled when feedback
// asked to cancel; both tables are then as they were before the call.
CensusImport importCensus(const fs::path& appDir, const fs::path& projectDir, const std::string& uf, int census,
                          const fs::path& textFile, const NumberFormat& fmt, std::optional<int> year = std::nullopt,
                          Feedback* feedback = nullptr);

// The census import as one change of the project: the wide and long tables of
// census n and its details in detalhes.ini (typed: month and year as chosen;
// file and record count are filled in from the import) are replaced together.
// A failure, or a kill at any moment, leaves the old census with its details
// (the next writer to open the project rolls an interrupted import back).
// A year typed (not blank nor 0) is passed on as the year to import; with
// none, a file of one year gives the census year recorded.
// Throws as importCensus does.
CensusImport importCensusRecorded(const fs::path& appDir, const fs::path& projectDir, const std::string& uf,
                                  int census, const fs::path& textFile, const CensusDetails& typed,
                                  const NumberFormat& fmt, Feedback* feedback = nullptr);

// The age-group table (faixas.dbf) as the grouping and the steps need it:
// groups "001" to "017" in order, group n the ages 5n-5 to 5n-1 and group 17
// age 80, as three-digit texts. Returns what is wrong, or an empty text.
std::string ageGroupsProblem(const Table& faixas);

// Rows of the wide table of census n; -1 when it has not been imported.
long long censusRows(const fs::path& projectDir, int census);

// The municipalities present in one census only (codes in ascending order):
// the grouping pairs the censuses by municipality, so these are left out of
// the grouped tables and cannot be projected. Empty lists when a census has
// not been imported.
struct UnpairedMunicipalities {
    std::vector<std::string> onlyIn1, onlyIn2;
    bool empty() const { return onlyIn1.empty() && onlyIn2.empty(); }
    // "0010, 0020 (só no censo 1); 0030 (só no censo 2)".
    std::string text() const;
    // The warning shown after a grouping that left them out; empty when none.
    std::string notice() const;
};
UnpairedMunicipalities unpairedMunicipalities(const fs::path& projectDir);

// "Agrupa": pairs the two long tables and writes TCensos0, TCensos1, Tot_UF and
// Tot_UFM, all four or none. Throws Error: refused (a warning) when a census is
// missing or the two wide tables differ in rows; an error box when the age
// groups or the grouping itself fail. dialogs only shows the busy pointer;
// feedback, when given, sees the rows of census 1 go by.
// Municipalities present in one census only are returned: told (notice()),
// not refused, by the caller once the grouping is done.
UnpairedMunicipalities groupCensuses(const fs::path& appDir, const fs::path& projectDir, Dialogs& dialogs,
                                     Feedback* feedback = nullptr);

} // namespace demovia
