/*
 * Loads each reference table from DBPadrao at start, in the order referenceTables lists them, and
 * returns one status line per table for display. When a table is missing, the person may pick a
 * text file to import it from. A table that cannot be read stops the program with an Error. One
 * that is read but has the wrong shape only brings a warning and is marked as not loaded.
 */
#include "shell/reference_loader.h"

#include "data/error.h"
#include "data/text_util.h"
#include "shell/reference_data.h"

namespace demovia {

std::vector<std::string> loadReferenceTables(const fs::path& appDir, const NumberFormat& fmt, Dialogs& dialogs)
{
    std::vector<std::string> lines;
    const fs::path padrao = appDir / "DBPadrao";
    for (const auto& ref : referenceTables()) {
        const fs::path file = padrao / ref.file;
        std::string status = "carregado";
        if (!fileExists(file)) {
            dialogs.warning(std::string("O arquivo de ") + ref.description + " não existe.\n\nVocê deverá encontrá-lo agora");
            auto chosen = dialogs.chooseOpenFile(std::string("Abrir arquivo de ") + ref.description);
            if (chosen && !chosen->empty()) {
                try {
                    BusyGuard busy(dialogs);
                    // importText gets the chosen file, the destination, the table of the same name
                    // under DBVazio, and fmt; BusyGuard lasts only for the import.
                    importText(*chosen, file, appDir / "DBVazio" / ref.file, 0, fmt);
                } catch (const Error& e) {
                    dialogs.show(e);
                    // A failed import is shown to the person and skips the read below, instead of
                    // stopping the program.
                    status = "não carregado";
                }
            }
        }
        if (status == "carregado") {
            Table t;
            try {
                t = readTable(file, {}, BlankCells::Empty); // edited by hand; the run reads them strictly
            } catch (const std::exception& e) {
                throw Error("Erro ao tentar abrir o arquivo\n" + file.string() + "\n\nErro original: " + e.what() +
                            "\n\nA aplicação será fechada");
            }
            // A table that opens but has not the shape the steps read is not
            // taken for loaded: its results would look right and not be.
            const std::string problem = referenceShapeProblem(ref.file, t);
            if (!problem.empty()) {
                status = "não carregado";
                dialogs.warning(std::string("O arquivo de ") + ref.description + "\n" + file.string() +
                                "\nnão está como o sistema precisa: " + problem +
                                ".\n\nCorrija-o ou importe-o de novo antes de projetar.");
            }
        }
        // Inserting at the front lists the tables in reverse, the last of referenceTables first;
        // only the path's last 30 characters are shown.
        lines.insert(lines.begin(), status + " - " + lastChars(file.string(), 30));
    }
    return lines;
}

} // namespace demovia
