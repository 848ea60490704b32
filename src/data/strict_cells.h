#pragma once
// The tables the calculation writes and reads hold a number in every numeric
// cell. readTable (unless told BlankCells::Empty) and RecordBytes read them
// strictly: a blank or non-numeric cell, or records the header does not
// count, is a damaged file named with its record and field. A table the
// user edits by hand is read with BlankCells::Empty.
#include <filesystem>
#include <string_view>

namespace demovia {

// Numeric columns a table read strictly may leave blank: the year of the
// larger-area tables, empty when the file imported had none, and the
// child/woman ratios and fertility index of a municipality without women.
// (The births, appended in place, are not checked for records past their
// count: recovery cuts a torn append.)
bool optionalNumericField(const std::filesystem::path& file, std::string_view field);

} // namespace demovia
