/*
 * Reads and writes the one setting kept in conf.ini, the birth sex ratio under [popproj]
 * Ed_QtdHom. loadConfiguration falls back to the defaults when the file is absent or unreadable.
 * newProjectSexRatio loads the value and checks it with sexRatioProblem before a project takes it.
 * saveConfiguration loads the existing file first, so that other sections and keys survive the
 * write.
 */
#include "shell/configuration.h"

#include "data/ini_file.h"
#include "data/value_ranges.h"

namespace demovia {

namespace {
constexpr const char* kSection = "popproj";
constexpr const char* kKey = "Ed_QtdHom";
} // namespace

fs::path configurationFile(const fs::path& appDir) { return appDir / "conf.ini"; }

Configuration loadConfiguration(const fs::path& appDir, Dialogs& dialogs)
{
    Configuration config;
    const fs::path file = configurationFile(appDir);
    std::error_code ec;
    // A failed existence check (ec set) is treated like a missing file, so the defaults come back
    // without a warning.
    if (!fs::exists(file, ec))
        return config;
    try {
        config.sexRatio = IniFile::load(file).read(kSection, kKey, Configuration::kMissingKeySexRatio);
    } catch (const std::exception& e) {
        // Resetting drops any value read before the failure, so the warning's promise of default
        // values holds.
        config = Configuration();
        dialogs.warning("Não foi possível ler o arquivo de configuração do sistema.\n"
                        "Os valores-padrão foram carregados.\n\nErro original: " +
                        std::string(e.what()));
    }
    return config;
}

bool isSexRatio(const std::string& text) { return !sexRatioProblem(text); }

std::string newProjectSexRatio(const fs::path& appDir, Dialogs& dialogs)
{
    const Configuration config = loadConfiguration(appDir, dialogs);
    if (isSexRatio(config.sexRatio))
        return config.sexRatio;
    // sexRatioProblem is dereferenced only here, right after isSexRatio has reported that a
    // problem exists.
    dialogs.warning("A razão de sexo ao nascimento da chave " + std::string(kKey) + " da seção [" + kSection +
                    "] do arquivo " + configurationFile(appDir).string() + " não pode ser usada: " +
                    *sexRatioProblem(config.sexRatio) + "; foi usado o valor-padrão " +
                    Configuration::kDefaultSexRatio + ". Corrija o arquivo ou grave a configuração de novo.");
    return Configuration::kDefaultSexRatio;
}

void saveConfiguration(const fs::path& appDir, const Configuration& config)
{
    const fs::path file = configurationFile(appDir);
    IniFile ini = IniFile::load(file);
    ini.write(kSection, kKey, config.sexRatio);
    ini.save(file);
}

} // namespace demovia
