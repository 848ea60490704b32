#pragma once
#include <filesystem>

namespace demovia {

// What the program checks and tidies in the application folder as it starts.
bool hasHelpPages(const std::filesystem::path& appDir);        // a file Ajuda/*.htm*
void deleteLeftoverTables(const std::filesystem::path& appDir); // files "_*.db*"; one in use stays

} // namespace demovia
