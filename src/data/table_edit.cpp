/*
 * Writes an edited table, synced to disk, and rewraps any std::exception as an Error that names
 * the file.
 */
#include "data/table_edit.h"

#include "data/error.h"

namespace demovia {

void saveEditedTable(const fs::path& file, const Table& table)
{
    try {
        writeTable(file, table, Durability::Synced);
    } catch (const std::exception& e) {
        // The original e.what() is appended after the file name, so the person still sees the
        // underlying cause.
        throw Error("Não foi possível gravar a tabela " + file.string() + ".\n\nErro original: " + e.what());
    }
}

} // namespace demovia
