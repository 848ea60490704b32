#pragma once
#include <filesystem>
#include <string>

namespace demovia {

// What the program checks and tidies in the application folder as it starts.
bool hasHelpPages(const std::filesystem::path& appDir);        // a file Ajuda/*.htm*
void deleteLeftoverTables(const std::filesystem::path& appDir); // files "_*.db*"; one in use stays

// The program's version, as the build sets it ("2.0").
const char* programVersion();

// ---- where the application folder is -------------------------------------------
//
// In the build tree (or any folder holding the executables with DBVazio beside
// them) the application folder is the executables' folder, as it always was.
// Installed, the executables are in PREFIX/bin and what ships with them in
// PREFIX/share/demovia, which no user writes: each user then works in a folder
// of their own, the XDG data home's "demovia" (~/.local/share/demovia/), made on
// first start from the installed copies:
//   Trabalho/                       the projects (created empty)
//   conf.ini                        copied, then the user's
//   DBPadrao/uf.dbf, mun.dbf,       copied: the registry and the multipliers,
//            kking.dbf, sprague.dbf which the user may edit
//   DBPadrao/<any other table>      a link to the installed table (read only)
//   DBVazio, Ajuda, Amostra,        links to the installed folders and icon
//   demovia.svg                     (read only; a new version's files at once)

// PREFIX/share/demovia for executables in PREFIX/bin (or PREFIX/libexec/demovia),
// when it holds the templates; empty otherwise.
std::filesystem::path installedDataFolder(const std::filesystem::path& exeDir);

// The XDG data home's "demovia": $XDG_DATA_HOME/demovia when that is an absolute
// path, else $HOME/.local/share/demovia. Throws Error when neither is set.
std::filesystem::path personalFolder();

// Adds to folder what is missing of the list above, from installed; what the
// user has (an edited table, conf.ini, projects) is never replaced. A link that
// points elsewhere (the package moved) is pointed at installed again. Throws
// Error naming what could not be made.
void preparePersonalFolder(const std::filesystem::path& installed, const std::filesystem::path& folder);

// The application folder of a program whose executable is in exeDir: chosen
// when not empty (--app-dir; prepared as above when the program is installed),
// else the executables' folder in a build tree, else the prepared per-user
// folder. Ends with the separator. Throws Error.
std::filesystem::path applicationFolder(const std::filesystem::path& exeDir, const std::filesystem::path& chosen);

} // namespace demovia
