/*
 * Reads and writes a project's detalhes.ini through IniFile, mapping its [projeto], [censo
 * inicial], [censo final] and [projecao] sections onto ProjectDetails and CensusDetails. Reading
 * starts from default-constructed structs and takes each value the file holds. The census month,
 * the first projected year and the damping exponent are range-checked: a bad value falls back to
 * its default, with a note added to problems when that vector is given. Writing loads the existing
 * file first, so keys it does not set stay, then saves it whole.
 */
#include "data/project_details.h"

#include "data/error.h"
#include "data/ini_file.h"
#include "data/table_catalogue.h"
#include "data/text_util.h"

#include <algorithm>
#include <charconv>

namespace demovia {

namespace {

constexpr const char* kProjeto = "projeto";
constexpr const char* kCensoInicial = "censo inicial";
constexpr const char* kCensoFinal = "censo final";
constexpr const char* kProjecao = "projecao";

// A whole number within [lo, hi], or the default with a note naming file,
// section and key when the key holds anything else.
int readChecked(const IniFile& ini, const fs::path& file, const char* section, const char* key, int def, int lo,
                int hi, const std::string& expected, const std::string& shownDefault, std::vector<std::string>* problems)
{
    // An absent key returns the default silently; only a key that is present but wrong earns a
    // note.
    const auto v = ini.value(section, key);
    if (!v)
        return def;
    // parseWhole throws on text that is not a whole number, and an out-of-range number falls
    // through too, so both reach the same note. For example, mes=12 against -1..11 reads as 0.
    try {
        const long long n = parseWhole(*v);
        if (n >= lo && n <= hi)
            return static_cast<int>(n);
    } catch (const Error&) {
    }
    // With problems null, the default is used and nothing is reported.
    if (problems)
        problems->push_back("O valor '" + *v + "' da chave " + key + " da seção [" + section + "] do arquivo " +
                            file.string() + " não é " + expected + "; foi usado " + shownDefault +
                            ". Corrija o arquivo.");
    return def;
}

CensusDetails readCensus(const IniFile& ini, const fs::path& file, const char* section,
                         std::vector<std::string>* problems)
{
    const CensusDetails def;
    CensusDetails c;
    // The range starts at -1 so that "no month selected" reads back as written.
    c.mes = readChecked(ini, file, section, "mes", def.mes, -1, 11, "um mês (0 para janeiro a 11 para dezembro)",
                        "0 (janeiro)", problems);
    // Year, file and record count are kept as the text the boxes show, unchecked.
    c.ano = ini.read(section, "ano", def.ano);
    c.arquivo = ini.read(section, "arquivo", def.arquivo);
    c.registros = ini.read(section, "registros", def.registros);
    return c;
}

void writeCensus(IniFile& ini, const char* section, const CensusDetails& c)
{
    ini.write(section, "mes", std::to_string(c.mes));
    ini.write(section, "ano", c.ano);
    ini.write(section, "arquivo", c.arquivo);
    ini.write(section, "registros", c.registros);
}

} // namespace

fs::path projectDetailsFile(const fs::path& projectDir) { return projectDir / tables::kDetails; }

ProjectDetails readProjectDetails(const fs::path& file, std::vector<std::string>* problems)
{
    const IniFile ini = IniFile::load(file);
    const ProjectDetails def;
    ProjectDetails d;
    d.uf = ini.read(kProjeto, "uf", def.uf);
    d.obs = ini.read(kProjeto, "obs", def.obs);
    d.census1 = readCensus(ini, file, kCensoInicial, problems);
    d.census2 = readCensus(ini, file, kCensoFinal, problems);
    d.rsnHom = ini.read(kProjecao, "rsn-hom", def.rsnHom);
    d.ano1Proj = readChecked(ini, file, kProjecao, "ano1_proj", def.ano1Proj, 0, 9999,
                             "um ano (quatro algarismos)", "0 (nenhuma projeção)", problems);
    // Any value other than "sprague" in any case, including "karup-king", leaves KarupKing, with
    // no note.
    if (const auto m = ini.value(kProjecao, "interpolacao"); m && lowerAscii(*m) == "sprague")
        d.method = InterpolationMethod::Sprague;
    // An empty value keeps 1.0 silently.
    if (const auto a = ini.value(kProjecao, "amortecimento_k"); a && !a->empty()) {
        // Written locale-free; a comma typed by hand is taken as well.
        std::string t = *a;
        std::replace(t.begin(), t.end(), ',', '.');
        double v = -1;
        // from_chars must consume the whole text: "0,5" becomes "0.5" and reads 0.5, "0.5x" stops
        // early and "1.5" is out of range, so both of those keep 1.0 with a note.
        const auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
        if (ec == std::errc() && p == t.data() + t.size() && v >= 0 && v <= 1)
            d.kDamping = v;
        else if (problems)
            problems->push_back("O valor '" + *a + "' da chave amortecimento_k da seção [projecao] do arquivo " +
                                file.string() + " não é um expoente entre 0 e 1; foi usado 1. Corrija o arquivo.");
    }
    return d;
}

void writeProjectDetails(const fs::path& file, const ProjectDetails& details)
{
    IniFile ini = IniFile::load(file);
    // The value is what follows "=" in "UF = 35": a blank and the code.
    ini.write(kProjeto, "uf", " " + details.uf);
    ini.write(kProjeto, "obs", details.obs);
    writeCensus(ini, kCensoInicial, details.census1);
    writeCensus(ini, kCensoFinal, details.census2);
    ini.write(kProjecao, "rsn-hom", details.rsnHom);
    ini.write(kProjecao, "ano1_proj", std::to_string(details.ano1Proj));
    // Once the key is in the file it is rewritten every time, even when the method returns to
    // KarupKing.
    if (details.method != InterpolationMethod::KarupKing || ini.value(kProjecao, "interpolacao"))
        ini.write(kProjecao, "interpolacao",
                  details.method == InterpolationMethod::Sprague ? "sprague" : "karup-king");
    // The same rule as interpolacao: a default exponent is only written when the key already
    // exists.
    if (details.kDamping != 1.0 || ini.value(kProjecao, "amortecimento_k"))
        ini.write(kProjecao, "amortecimento_k", formatGeneral(details.kDamping));
    ini.save(file);
}

} // namespace demovia
