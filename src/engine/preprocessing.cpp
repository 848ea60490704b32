/*
 * Builds the statement that exports every row of one of three project tables, picked by tab index,
 * from the project folder.
 */
#include "engine/preprocessing.h"

#include "data/error.h"
#include "data/project.h"
#include "data/sql_engine.h"
#include "data/table_catalogue.h"

namespace demovia {

std::string preprocessingExportStatement(const fs::path& projectDir, int tab)
{
    static const char* const files[] = {tables::kTotUf, tables::kTotUfm, tables::kTCensos1};
    // Tabs outside 0 to 2 throw instead of indexing past the end of files.
    if (tab < 0 || tab > 2)
        throw Error("Aba sem tabela a exportar");
    return "select * from " + quotedTable(folderText(projectDir) + files[tab]) + ";";
}

} // namespace demovia
