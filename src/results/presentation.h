#pragma once
#include "data/sql_engine.h"
#include "data/table.h"
#include "data/text_exchange.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace demovia {

// How results are shown to people: captions instead of field names, age
// groups as "0–4" … "80+", the municipality's name beside its code, numbers
// with the decimals their kind needs and a state-total row. The stored tables
// keep their layouts; this is only what grids, printed reports, publication
// exports and the command line's text show.

enum class FieldKind {
    Text,    // shown as stored
    Code,    // UF or municipality code, a text with its zeros
    Year,
    Age,     // "000".."080" -> 0 .. 80+
    AgeGroup,// "001".."017" -> 0–4 .. 80+
    Persons, // summed in the state-total row
    Ratio,   // growth coefficients, child/woman ratios, indices
    Factor,  // K
    Rate,    // fertility rates
    Percent,
};

struct FieldLook {
    std::string caption;
    FieldKind kind = FieldKind::Text;
    int decimals = -1; // -1: as stored (texts, codes, years)
};

// The caption, kind and decimals of a field (any case). storedDecimals is
// the field's own (-1 unknown): persons stored with decimals are unrounded and
// show two. A field not known keeps its name as caption.
FieldLook fieldLook(std::string_view field, int storedDecimals = -1);

// The censuses and the published projection count whole persons, although
// their tables keep room for decimals.
std::map<std::string, FieldLook> wholeCountLooks();
// The child/woman table: the state's children and women repeat on every row
// (no sum for them in the total row) and all the counts are whole.
std::map<std::string, FieldLook> childWomanLooks();
// The birth survival ratios' HOM and MUL, which elsewhere are persons.
std::map<std::string, FieldLook> birthSurvivalLooks();

// "001" -> "0–4", "016" -> "75–79", "017" -> "80+"; anything else as it is.
std::string ageGroupLabel(std::string_view faixa);
// "000" -> "0", "080" -> "80+", "081" -> "Ignorada"; anything else as it is.
std::string ageLabel(std::string_view idade);

// A number with exactly the decimals given, the regional separator and, when
// grouped, the thousands grouped ("12.345,67").
std::string fixedNumber(double v, int decimals, const NumberFormat& fmt, bool grouped);

// What the presentation needs to know about the project.
struct PresentationContext {
    std::map<std::string, std::string> names; // 4-digit code -> municipality name
    std::string stateName;                    // "Acre"; empty: "UF"
    bool stateTotal = true;                   // add the state-total row(s)
    // Looks that replace fieldLook's for this table (field in lower case):
    // the same field name means another thing in another table.
    std::map<std::string, FieldLook> looks;
};
// The names of the state's municipalities and the state's name, from the
// reference tables; codes alone when they cannot be read.
PresentationContext presentationContext(const fs::path& appDir, const std::string& uf);

struct PresentedColumn {
    std::string caption;
    std::string field;  // the source field; empty for the name column
    FieldKind kind = FieldKind::Text;
    int decimals = -1;
    int source = -1;    // column of the source rows; -1: the name column
};

// The rows as people read them. Numbers keep their value (rounded to their
// decimals); age groups and ages become their labels; the name column follows
// the code column. A table with municipalities and persons gets one
// state-total row per year (one in all when it has no year), its persons
// summed over the municipalities.
struct PresentedTable {
    std::vector<PresentedColumn> columns;
    std::vector<Row> rows;
    std::vector<bool> stateRow; // per row: a state-total row
    int nameColumn = -1;        // -1: no municipality column
};
PresentedTable presentRows(const ResultSet& rs, const PresentationContext& ctx);
PresentedTable presentTable(const Table& t, const PresentationContext& ctx);

// A cell as shown: numbers fixed to their column's decimals.
std::string presentedText(const PresentedTable& t, std::size_t row, std::size_t column, const NumberFormat& fmt,
                          bool grouped);

// The publication table: captions as headings, numbers as numbers with their
// decimals (grouped in a spreadsheet).
ResultSet publicationResult(const PresentedTable& t);
// As semicolon text: captions, fixed decimals, no thousands separator (so a
// spreadsheet reads the numbers back), or grouped for a person at a terminal.
std::string publicationText(const PresentedTable& t, const NumberFormat& fmt, std::string_view lineEnd,
                            bool grouped = false);
// Writes the publication table through the atomic door: a spreadsheet when
// the name ends in .xlsx, else semicolon text in Windows-1252. Throws Error.
void writePublicationFile(const fs::path& file, const PresentedTable& t, const NumberFormat& fmt,
                          const std::string& sheetName);

// The export of a grid with the choice of the save dialog: the raw table, as
// the export always wrote it, or the publication table. As exportStatement:
// true when written; failures and the empty result told through dialogs.
ExportOutcome exportStatementChosen(const std::string& statement, const PresentationContext& ctx,
                                    const NumberFormat& fmt, Dialogs& dialogs, Feedback* feedback = nullptr);

} // namespace demovia
