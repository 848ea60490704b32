// Writes the manual pages and the bash completion of an installed program from
// the command line's own help: mkhelp OUTDIR VERSION.
#include "cli/help_text.h"
#include "data/atomic_file.h"

#include <cstdio>
#include <exception>
#include <filesystem>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "uso: demovia-mkhelp PASTA VERSAO\n");
        return 2;
    }
    const std::filesystem::path out = argv[1];
    const std::string version = argv[2];
    using namespace demovia;
    try {
        writeFileAtomically(out / "demovia-cli.1", cli::manualPage(version));
        writeFileAtomically(out / "demovia.1", cli::desktopManualPage(version));
        writeFileAtomically(out / "demovia-cli.bash", cli::bashCompletion());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
