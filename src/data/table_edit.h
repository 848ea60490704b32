#pragma once
#include "data/table.h"

namespace demovia {

// The editable grids' one write: the table as edited replaces its file. A
// failure leaves the file as it was and throws Error with the text the
// person is shown.
void saveEditedTable(const fs::path& file, const Table& table);

} // namespace demovia
