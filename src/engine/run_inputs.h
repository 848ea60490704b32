#pragma once
#include "engine/run.h"

#include <optional>
#include <string>

namespace demovia {

// What the chosen steps will read, checked before a run replaces any table
// of the earlier one: the cells of the state projection, the grouped
// censuses, the fertility rates and the survival at birth, read strictly
// (a blank or damaged cell is a damaged file) and within their ranges, and
// the sex ratio at birth. A table that is missing is left to the step that
// needs it, which says so. Returns the reason the run cannot start.
std::optional<std::string> runInputsProblem(const RunContext& ctx);

} // namespace demovia
