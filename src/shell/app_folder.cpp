/*
 * Decides the folder the program works from. If the executable's folder holds the templates, that
 * folder is used. Otherwise, when a bin or libexec layout leads to installed data, a per-user
 * folder is used in which shipped read-only parts are linked and editable reference tables and the
 * configuration are copied once. The same copy step runs when an installed copy is given a chosen
 * folder. Also reports the version, checks for help pages and removes leftover underscore tables.
 */
#include "shell/app_folder.h"

#include "data/atomic_file.h"
#include "data/error.h"
#include "data/table.h"
#include "data/table_catalogue.h"
#include "data/text_util.h"
#include "demovia_version.h"

#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

namespace demovia {

namespace fs = std::filesystem;

namespace {

bool extensionStartsWith(const fs::path& file, const std::string& prefix)
{
    const std::string ext = file.extension().string();
    // Case-insensitive prefix test on the extension: ".HTML" matches ".htm", and ".dbf" matches
    // ".db".
    return ext.size() >= prefix.size() && equalsNoCase(ext.substr(0, prefix.size()), prefix);
}

constexpr const char* kTemplates = "DBVazio";
constexpr const char* kReference = "DBPadrao";
constexpr const char* kWork = "Trabalho";
constexpr const char* kConfiguration = "conf.ini";
// Shipped, never changed by the program: shared by link.
constexpr const char* kLinked[] = {kTemplates, "Ajuda", "Amostra", "demovia.svg"};
// The reference tables a user may edit (registry, multiplier grids): copied.
constexpr const char* kEditable[] = {tables::kUf, tables::kMun, tables::kKarupKing, tables::kSprague};

bool isEditable(const std::string& name)
{
    for (const char* e : kEditable)
        if (equalsNoCase(name, e))
            return true;
    return false;
}

void makeFolder(const fs::path& dir)
{
    std::error_code ec;
    fs::create_directories(dir, ec);
    // The is_directory check also fails when something that is not a folder already has that name.
    if (ec || !fs::is_directory(dir))
        throw Error("Não foi possível criar a pasta " + dir.string() + "\n\nErro original: " + ec.message());
}

// A link at link to target, unless one is there already (a file or folder of
// the user's stays as it is).
void linkTo(const fs::path& target, const fs::path& link)
{
    std::error_code ec;
    // symlink_status examines the link itself, so a dangling link still counts as present.
    const fs::file_status st = fs::symlink_status(link, ec);
    if (fs::exists(st)) {
        // Anything that is not a link, and a link already pointing at target, is left untouched.
        if (!fs::is_symlink(st) || fs::read_symlink(link, ec) == target)
            return;
        fs::remove(link, ec); // an old link, made by an install elsewhere
    }
    fs::create_symlink(target, link, ec);
    // A creation error is tolerated when something now exists at link.
    if (ec && !fs::exists(fs::symlink_status(link))) // another start may have made it meanwhile
        throw Error("Não foi possível criar o vínculo " + link.string() + " para " + target.string() +
                    "\n\nErro original: " + ec.message());
}

// A copy of source at target, unless target exists.
void copyOnce(const fs::path& source, const fs::path& target)
{
    std::error_code ec;
    // Any existing target, even a link, is kept, so a user's edits survive later starts.
    if (fs::exists(fs::symlink_status(target, ec)))
        return;
    writeFileAtomically(target, readFileBytes(source), Durability::Synced);
}

} // namespace

const char* programVersion() { return DEMOVIA_VERSION; }

bool hasHelpPages(const fs::path& appDir)
{
    std::error_code ec;
    // A missing Ajuda folder or any iteration error ends the loop and yields false.
    for (fs::directory_iterator it(appDir / "Ajuda", ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec))
            continue;
        if (extensionStartsWith(it->path(), ".htm"))
            return true;
    }
    return false;
}

void deleteLeftoverTables(const fs::path& appDir)
{
    std::error_code ec;
    std::vector<fs::path> doomed;
    for (fs::directory_iterator it(appDir, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec))
            continue;
        const std::string name = it->path().filename().string();
        // Matches names such as "_tmp.dbf": an underscore, at least one more character, and an
        // extension starting with ".db".
        if (name.size() > 1 && name[0] == '_' && extensionStartsWith(it->path(), ".db"))
            doomed.push_back(it->path());
    }
    for (const auto& f : doomed)
        fs::remove(f, ec); // a file in use stays, without a word
}

fs::path installedDataFolder(const fs::path& exeDir)
{
    // PREFIX/bin, or PREFIX/libexec/demovia for the command line's drawing companion.
    fs::path prefix;
    // For example /usr/bin and /usr/libexec/demovia both give /usr. The data folder counts only
    // when it holds the templates folder.
    if (exeDir.filename() == "bin")
        prefix = exeDir.parent_path();
    else if (exeDir.filename() == "demovia" && exeDir.parent_path().filename() == "libexec")
        prefix = exeDir.parent_path().parent_path();
    else
        return {};
    const fs::path data = prefix / "share" / "demovia";
    std::error_code ec;
    return fs::is_directory(data / kTemplates, ec) ? data : fs::path();
}

fs::path personalFolder()
{
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored and HOME is used instead.
    if (xdg && *xdg && fs::path(xdg).is_absolute())
        return fs::path(xdg) / "demovia";
    const char* home = std::getenv("HOME");
    if (home && *home)
        return fs::path(home) / ".local" / "share" / "demovia";
    throw Error("A pasta do usuário não foi encontrada: nem HOME nem XDG_DATA_HOME estão definidos.\n\n"
                "Defina HOME ou escolha a pasta da aplicação com --app-dir");
}

void preparePersonalFolder(const fs::path& installed, const fs::path& folder)
{
    makeFolder(folder / kWork);
    makeFolder(folder / kReference);
    std::error_code ec;
    for (const char* name : kLinked)
        if (fs::exists(installed / name, ec))
            linkTo(installed / name, folder / name);
    // Each installed reference entry is copied when editable and linked otherwise; a missing
    // folder simply skips the loop.
    for (fs::directory_iterator it(installed / kReference, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (isEditable(name))
            copyOnce(it->path(), folder / kReference / name);
        else
            linkTo(it->path(), folder / kReference / name);
    }
    if (fs::is_regular_file(installed / kConfiguration, ec))
        copyOnce(installed / kConfiguration, folder / kConfiguration);
}

fs::path applicationFolder(const fs::path& exeDir, const fs::path& chosen)
{
    const fs::path installed = fs::is_directory(exeDir / kTemplates) ? fs::path() : installedDataFolder(exeDir);
    // A chosen folder wins, then the executable's own folder when no installed data applies, then
    // the personal folder.
    fs::path folder = !chosen.empty() ? fs::absolute(chosen) : installed.empty() ? exeDir : personalFolder();
    if (!installed.empty())
        preparePersonalFolder(installed, folder);
    // Appending "" leaves a trailing separator, so callers can add file names directly.
    return folder / "";
}

} // namespace demovia
