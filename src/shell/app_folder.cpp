#include "shell/app_folder.h"

#include "data/text_util.h"

#include <string>
#include <system_error>
#include <vector>

namespace demovia {

namespace fs = std::filesystem;

namespace {

bool extensionStartsWith(const fs::path& file, const std::string& prefix)
{
    const std::string ext = file.extension().string();
    return ext.size() >= prefix.size() && equalsNoCase(ext.substr(0, prefix.size()), prefix);
}

} // namespace

bool hasHelpPages(const fs::path& appDir)
{
    std::error_code ec;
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
        if (name.size() > 1 && name[0] == '_' && extensionStartsWith(it->path(), ".db"))
            doomed.push_back(it->path());
    }
    for (const auto& f : doomed)
        fs::remove(f, ec); // a file in use stays, without a word
}

} // namespace demovia
