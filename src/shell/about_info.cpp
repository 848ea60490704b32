/*
 * Plain helpers for the about box and the desktop shortcut, with no shared state: one formats disk
 * space and kilobyte figures, one picks the memory totals out of /proc/meminfo text, and one
 * writes a desktop entry that starts the program.
 */
#include "shell/about_info.h"

#include "data/error.h"
#include "data/table.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace demovia {

std::string formatDiskSpace(std::uint64_t bytes, char decimalPoint)
{
    // There is no megabyte step: 1536 bytes gives "1.50 Kbytes", and 500 MB still shows as Kbytes
    // until 1073741824 bytes.
    constexpr std::uint64_t kKb = 1024, kGb = 1073741824;
    char buf[64];
    if (bytes < kKb)
        std::snprintf(buf, sizeof buf, "%llu bytes", static_cast<unsigned long long>(bytes));
    else if (bytes < kGb)
        std::snprintf(buf, sizeof buf, "%.2f Kbytes", static_cast<double>(bytes) / kKb);
    else
        std::snprintf(buf, sizeof buf, "%.2f Gbytes", static_cast<double>(bytes) / kGb);
    std::string out = buf;
    // The units contain no '.', so only the decimal point is replaced: with ',' the example above
    // becomes "1,50 Kbytes".
    std::replace(out.begin(), out.end(), '.', decimalPoint); // printf's point is the C locale's
    return out;
}

std::string formatKilobytes(std::uint64_t kb, std::string_view sep)
{
    std::string digits = std::to_string(kb);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A separator goes before each digit whose count of remaining digits is a multiple of
        // three: 1234567 with "." gives "1.234.567 KB".
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += sep;
        out += digits[i];
    }
    return out + " KB";
}

std::optional<MemoryFigures> parseMeminfo(std::string_view text)
{
    std::optional<std::uint64_t> total, available;
    std::istringstream in{std::string(text)};
    std::string key;
    std::uint64_t value = 0;
    std::string unit;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        // Lines without a word followed by a number are skipped. The unit after the number is not
        // read, and a key met twice keeps its last value.
        if (!(ls >> key >> value))
            continue;
        if (key == "MemTotal:")
            total = value;
        else if (key == "MemAvailable:")
            available = value;
    }
    if (!total || !available)
        return std::nullopt;
    return MemoryFigures{*total, *available};
}

namespace {

// A value of a desktop entry: backslash and line breaks escaped.
std::string entryString(const std::string& s)
{
    std::string out;
    for (char c : s) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

// The program as one quoted argument of Exec.
std::string execArgument(const std::string& s)
{
    // The path is wrapped in double quotes, with the four characters special inside them escaped.
    // entryString then escapes each backslash once more, so a backslash in the path ends up as
    // four in the file.
    std::string q = "\"";
    for (char c : s) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            q += '\\';
        q += c;
    }
    return q + "\"";
}

} // namespace

fs::path createDesktopShortcut(const fs::path& desktopDir, const fs::path& executable, const fs::path& appDir)
{
    if (desktopDir.empty() || !fs::is_directory(desktopDir))
        throw Error("A pasta da área de trabalho não foi encontrada: " + desktopDir.string());
    std::string workDir = appDir.string();
    // Trailing slashes are dropped, but a lone "/" is kept.
    while (workDir.size() > 1 && workDir.back() == '/')
        workDir.pop_back();
    const std::string entry = "[Desktop Entry]\n"
                              "Type=Application\n"
                              "Name=Demovia\n"
                              "Comment=Módulo Demovia 2.0\n"
                              "Exec=" + entryString(execArgument(executable.string())) + "\n"
                              "Path=" + entryString(workDir) + "\n"
                              "Icon=" + entryString((appDir / "demovia.svg").string()) + "\n"
                              "Terminal=false\n";
    const fs::path file = desktopDir / "Demovia.desktop";
    // Any existing file of that name is replaced.
    writeFileAtomically(file, entry);
    // Desktops start only entries marked executable.
    std::error_code ec;
    // A failure to add the execute bits is not reported; the file is returned all the same.
    fs::permissions(file, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::add, ec);
    return file;
}

} // namespace demovia
