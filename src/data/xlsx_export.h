#pragma once
#include "data/error.h"
#include "data/feedback.h"
#include "data/sql_engine.h"
#include "data/table.h"

#include <string>
#include <utility>
#include <vector>

namespace demovia {

// True when the file name asks for a spreadsheet (ends in .xlsx, any case).
bool isSpreadsheetName(const fs::path& file);

// Writes the rows as one sheet of an Office Open XML workbook: numbers as
// numbers, formatted with their field's decimals where the column is a table
// field (the shortest form otherwise); texts as texts, so codes keep their
// leading zeros; the heading row bold and frozen; columns as wide as their
// widest text. The sheet is named sheetName (cut to what a sheet name allows).
// The file is written through the atomic door. Throws Error; ExportCancelled
// (nothing written) when feedback, seeing the rows go by, asked to cancel.
void writeXlsxFile(const fs::path& file, const ResultSet& rows, const std::string& sheetName,
                   Feedback* feedback = nullptr);
// As writeXlsxFile, one sheet per table, in order. Sheet names must differ.
void writeXlsxWorkbook(const fs::path& file, const std::vector<std::pair<std::string, const ResultSet*>>& sheets,
                       Feedback* feedback = nullptr);

// The person's cancel of an export: nothing is written.
class ExportCancelled : public Error {
public:
    ExportCancelled() : Error("Exportação cancelada") {}
};

} // namespace demovia
