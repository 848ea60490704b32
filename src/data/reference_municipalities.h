#pragma once
#include "data/table.h"

#include <string>
#include <utility>
#include <vector>

namespace demovia {

// The municipalities of state uf (its code, "12") in the reference table
// DBPadrao/mun.dbf, in the table's order: the 4-digit code inside the state
// ("0040") and the name as stored. Empty when the table cannot be read.
std::vector<std::pair<std::string, std::string>> referenceMunicipalities(const fs::path& appDir,
                                                                         const std::string& uf);

} // namespace demovia
