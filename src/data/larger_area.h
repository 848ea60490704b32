#pragma once
#include "data/error.h"
#include "data/feedback.h"
#include "data/published/published.h"
#include "data/text_exchange.h"

#include <optional>

#include <string>

namespace demovia {

// The three tables of the state (the larger area), one row per year. ANO keeps
// the year the file gave; without it the rows follow one a year from the year
// of census 2.
enum class LargerAreaTable { PopProj, TxFec, RelNas };

const char* largerAreaFile(LargerAreaTable t); // "pop_proj.dbf", "tx_fec.dbf", "rel_nas.dbf"
int largerAreaValues(LargerAreaTable t);       // numeric columns after UF: 162, 7, 2
std::string largerAreaLayout(LargerAreaTable t); // the fields as messages name them

// Reads a published file of the state uf, recognised by its content (the IBGE
// projection or indicators workbook, or the fixed layout with or without
// ANO), imports it into {project folder}{file} and, for rel_nas.dbf, derives
// relnas_m.dbf. fromInfantMortality derives the survival at birth from the
// infant mortality of the indicators workbook. A file that is not what the
// table wants, or has no row of the state, is refused before anything is
// touched. Returns what was read; throws Error naming the cause, and the
// project's tables are then as they were.
ReadReport importLargerArea(const fs::path& appDir, const fs::path& projectDir, const std::string& uf,
                            LargerAreaTable table, const fs::path& file, const NumberFormat& fmt,
                            Feedback* feedback = nullptr, bool fromInfantMortality = false);

// relnas_m.dbf: row i holds the means of rows i and i+1 of rel_nas.dbf, so it
// has one row fewer; its ANO is that of row i, the interval's start. Throws
// Error when the table cannot be made.
void buildAveragedSurvival(const fs::path& appDir, const fs::path& projectDir, const std::string& uf);

} // namespace demovia
