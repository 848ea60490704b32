#include "engine/plausibility.h"

#include "data/error.h"
#include "data/ini_file.h"
#include "data/table_catalogue.h"
#include "data/text_util.h"
#include "results/run_summary.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_map>

namespace demovia {

namespace {

constexpr const char* kSection = "verificacoes";

std::optional<double> parseThreshold(std::string text)
{
    text = trim(text);
    std::replace(text.begin(), text.end(), ',', '.');
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v) || text.empty())
        return std::nullopt;
    return v;
}

void minMax(std::optional<double>& lo, std::optional<double>& hi, double v)
{
    if (!lo || v < *lo)
        lo = v;
    if (!hi || v > *hi)
        hi = v;
}

std::string number(double v, int decimals)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    std::string s = buf;
    std::replace(s.begin(), s.end(), '.', ',');
    return s;
}

} // namespace

CheckThresholds loadCheckThresholds(const fs::path& appDir, Dialogs& dialogs)
{
    CheckThresholds t;
    const fs::path file = appDir / "conf.ini";
    IniFile ini;
    try {
        ini = IniFile::load(file);
    } catch (const Error& e) {
        dialogs.warning("Não foi possível ler " + file.string() + "; as verificações usam os limites padrão.\n\n"
                        "Erro original: " + e.what());
        return t;
    }
    auto read = [&](const char* key, double& target, bool whole) {
        const auto text = ini.value(kSection, key);
        if (!text)
            return;
        const auto v = parseThreshold(*text);
        if (!v || *v < 0 || (whole && *v != std::floor(*v))) {
            dialogs.warning("Valor inválido em " + file.string() + ", seção [" + kSection + "], chave " + key +
                            ": \"" + *text + "\". Usado o valor padrão " + number(target, whole ? 0 : 2) +
                            ".\n\nCorrija o arquivo com um número" + (whole ? " inteiro" : "") + " não negativo.");
            return;
        }
        target = *v;
    };
    double negatives = t.maxNegativeCells;
    read("negativos_max", negatives, true);
    t.maxNegativeCells = static_cast<int>(negatives);
    read("k_min", t.kMin, false);
    read("k_max", t.kMax, false);
    read("crescimento_max", t.maxGrowth, false);
    read("razao_sexo_min", t.sexRatioMin, false);
    read("razao_sexo_max", t.sexRatioMax, false);
    read("razao_sexo_pessoas", t.sexRatioMinPersons, false);
    return t;
}

namespace {

// Why each municipality is flagged, under the limits.
void judge(std::vector<MunicipalityCheck>& checks, const CheckThresholds& limits)
{
    for (MunicipalityCheck& c : checks) {
        c.reasons.clear();
        if (c.negativeCells > limits.maxNegativeCells)
            c.reasons.push_back("interpolação negativa");
        auto outsideK = [&](const std::optional<double>& v) { return v && (*v < limits.kMin || *v > limits.kMax); };
        if (outsideK(c.kMaleMin) || outsideK(c.kMaleMax) || outsideK(c.kFemaleMin) || outsideK(c.kFemaleMax))
            c.reasons.push_back("fator K");
        if (c.largestGrowth && std::fabs(*c.largestGrowth) > limits.maxGrowth)
            c.reasons.push_back("crescimento");
        if (c.implausibleSexRatios > 0)
            c.reasons.push_back("razão de sexo");
    }
}

} // namespace

std::size_t YearChecks::of(const std::string& mun)
{
    auto [it, added] = m_index.try_emplace(mun, m_out.size());
    if (added) {
        m_out.emplace_back();
        m_out.back().mun = mun;
        m_total.push_back(0);
        m_previousTotal.push_back(0);
        m_hadPrevious.push_back(0);
        m_seen.push_back(0);
    }
    return it->second;
}

void YearChecks::cell(int year, std::size_t m, long long age, double men, double women)
{
    m_total[m] += men + women;
    m_seen[m] = 1;
    if (men + women < m_limits.sexRatioMinPersons || men + women <= 0)
        return;
    const bool outside = women == 0 || men / women * 100 < m_limits.sexRatioMin ||
                         men / women * 100 > m_limits.sexRatioMax;
    if (!outside)
        return;
    MunicipalityCheck& c = m_out[m];
    if (c.implausibleSexRatios++ == 0)
        c.firstImplausible = std::to_string(year) + ", " + std::to_string(age) + " anos: " +
                             (women == 0 ? std::string("sem mulheres") : number(men / women * 100, 1));
}

// The growth of every municipality of this year against the year before, when
// it was there too with people.
void YearChecks::endYear(int year)
{
    for (std::size_t m = 0; m < m_out.size(); ++m) {
        if (!m_seen[m]) {
            m_hadPrevious[m] = 0;
            continue;
        }
        if (!m_first && m_hadPrevious[m] && m_previousTotal[m] > 0) {
            const double g = (m_total[m] / m_previousTotal[m] - 1) * 100;
            MunicipalityCheck& c = m_out[m];
            if (!c.largestGrowth || std::fabs(g) > std::fabs(*c.largestGrowth)) {
                c.largestGrowth = g;
                c.largestGrowthYear = year;
            }
        }
        m_previousTotal[m] = m_total[m];
        m_hadPrevious[m] = 1;
        m_total[m] = 0;
        m_seen[m] = 0;
    }
    m_first = false;
}

void YearChecks::addYear(int year, const std::vector<std::string>& muns, const double* men, const double* women)
{
    for (std::size_t i = 0; i < muns.size(); ++i) {
        const std::size_t m = of(muns[i]);
        const std::size_t b = i * 81;
        for (int a = 0; a <= 80; ++a)
            cell(year, m, a, men[b + static_cast<std::size_t>(a)], women[b + static_cast<std::size_t>(a)]);
    }
    endYear(year);
}

void YearChecks::addYear(int year, const Table& t)
{
    const auto fm = static_cast<std::size_t>(t.field("mun")), fa = static_cast<std::size_t>(t.field("idade")),
               fh = static_cast<std::size_t>(t.field("hom_int")), fw = static_cast<std::size_t>(t.field("mul_int"));
    for (const Row& r : t.rows)
        cell(year, of(r[fm].toText()), r[fa].toInt(), r[fh].toDouble(), r[fw].toDouble());
    endYear(year);
}

std::vector<MunicipalityCheck> YearChecks::finish(const fs::path& projectDir)
{
    std::vector<MunicipalityCheck> out = std::move(m_out);
    const auto& index = m_index;
    const CheckThresholds& limits = m_limits;

    if (m_interp || fileExists(projectDir / tables::kInterp)) {
        const Table t = m_interp ? std::move(*m_interp) : readTable(projectDir / tables::kInterp);
        const int fm = t.field("mun");
        const int cols[] = {t.field("hom1"), t.field("mul1"), t.field("hom2"), t.field("mul2")};
        for (const Row& r : t.rows) {
            auto it = index.find(r[static_cast<std::size_t>(fm)].toText());
            if (it == index.end())
                continue; // not projected
            MunicipalityCheck& c = out[it->second];
            for (int f : cols) {
                const double v = r[static_cast<std::size_t>(f)].toDouble();
                c.negativeCells += v < 0;
                if (!c.smallestInterpolated || v < *c.smallestInterpolated)
                    c.smallestInterpolated = v;
            }
        }
    }
    if (m_fatorK || fileExists(projectDir / tables::kFatorK)) {
        const Table t = m_fatorK ? std::move(*m_fatorK) : readTable(projectDir / tables::kFatorK);
        const int fm = t.field("mun"), fh = t.field("k_hom"), fw = t.field("k_mul");
        for (const Row& r : t.rows) {
            auto it = index.find(r[static_cast<std::size_t>(fm)].toText());
            if (it == index.end())
                continue;
            MunicipalityCheck& c = out[it->second];
            minMax(c.kMaleMin, c.kMaleMax, r[static_cast<std::size_t>(fh)].toDouble());
            minMax(c.kFemaleMin, c.kFemaleMax, r[static_cast<std::size_t>(fw)].toDouble());
        }
    }

    judge(out, limits);
    m_index.clear();
    m_interp.reset();
    m_fatorK.reset();
    return out;
}

void YearChecks::holdInputs(Table interp, Table fatorK)
{
    m_interp = std::move(interp);
    m_fatorK = std::move(fatorK);
}

std::vector<MunicipalityCheck> checkRun(const fs::path& projectDir, const std::vector<int>& years,
                                        const CheckThresholds& limits)
{
    YearChecks checks(limits);
    for (int year : years)
        checks.addYear(year, readTable(projectDir / (year4(year) + ".dbf")));
    return checks.finish(projectDir);
}

namespace {

// What the checks of a run were made from: a change to any of them after the
// run makes its stored checks stale.
std::vector<fs::path> checkSources(const fs::path& projectDir, const std::vector<int>& years)
{
    std::vector<fs::path> sources{projectDir / tables::kInterp, projectDir / tables::kFatorK};
    for (int y : years)
        sources.push_back(projectDir / (year4(y) + ".dbf"));
    return sources;
}

std::optional<double> optionalNumber(const Value& v)
{
    return v.isNull() ? std::nullopt : std::optional<double>(v.toDouble());
}

Value cell(const std::optional<double>& v)
{
    return v ? Value(*v) : Value();
}

// Growth of the totals from one year to the next, the largest in magnitude, as
// YearChecks finds it from the year tables.
void growthFromSummary(const std::vector<SummaryRow>& summary, std::vector<MunicipalityCheck>& checks)
{
    std::unordered_map<std::string, std::size_t> index;
    for (std::size_t i = 0; i < checks.size(); ++i)
        index.emplace(checks[i].mun, i);
    std::unordered_map<std::string, double> previous, now;
    for (std::size_t i = 0; i < summary.size(); ++i) {
        const SummaryRow& r = summary[i];
        now[r.mun] += r.men + r.women;
        if (i + 1 < summary.size() && summary[i + 1].year == r.year)
            continue;
        for (const auto& [mun, total] : now) {
            auto p = previous.find(mun);
            auto c = index.find(mun);
            if (p == previous.end() || p->second <= 0 || c == index.end())
                continue;
            const double g = (total / p->second - 1) * 100;
            MunicipalityCheck& m = checks[c->second];
            if (!m.largestGrowth || std::fabs(g) > std::fabs(*m.largestGrowth)) {
                m.largestGrowth = g;
                m.largestGrowthYear = r.year;
            }
        }
        previous = std::move(now);
        now.clear();
    }
}

} // namespace

void storeChecks(const fs::path& projectDir, const fs::path& templ, const std::vector<MunicipalityCheck>& checks,
                 const CheckThresholds& limits)
{
    TableWriter out(projectDir / kRunChecksTable, readSchema(templ));
    for (const MunicipalityCheck& c : checks)
        out.append({c.mun, c.negativeCells, cell(c.smallestInterpolated), cell(c.kMaleMin), cell(c.kMaleMax),
                    cell(c.kFemaleMin), cell(c.kFemaleMax), c.implausibleSexRatios, c.firstImplausible,
                    limits.sexRatioMin, limits.sexRatioMax, limits.sexRatioMinPersons});
    out.commit();
}

std::vector<MunicipalityCheck> projectChecks(const fs::path& projectDir, const std::vector<int>& years,
                                             const CheckThresholds& limits)
{
    const fs::path stored = projectDir / kRunChecksTable;
    std::optional<std::vector<SummaryRow>> summary;
    if (upToDate(stored, checkSources(projectDir, years)))
        summary = readRunSummary(projectDir, years);
    if (!summary)
        return checkRun(projectDir, years, limits);
    const Table t = readTable(stored);
    auto f = [&](const char* name) { return static_cast<std::size_t>(t.field(name)); };
    const std::size_t fm = f("mun"), fneg = f("neg_interp"), fmin = f("menor_int"), fkh0 = f("k_hom_min"),
                      fkh1 = f("k_hom_max"), fkm0 = f("k_mul_min"), fkm1 = f("k_mul_max"), frs = f("idades_rs"),
                      fex = f("exemplo_rs"), flo = f("rs_min"), fhi = f("rs_max"), fpe = f("rs_pessoas");
    std::vector<MunicipalityCheck> out;
    for (const Row& r : t.rows) {
        // The sex ratios were counted under the limits of the run.
        if (r[flo].toDouble() != limits.sexRatioMin || r[fhi].toDouble() != limits.sexRatioMax ||
            r[fpe].toDouble() != limits.sexRatioMinPersons)
            return checkRun(projectDir, years, limits);
        MunicipalityCheck& c = out.emplace_back();
        c.mun = r[fm].toText();
        c.negativeCells = static_cast<int>(r[fneg].toInt());
        c.smallestInterpolated = optionalNumber(r[fmin]);
        c.kMaleMin = optionalNumber(r[fkh0]);
        c.kMaleMax = optionalNumber(r[fkh1]);
        c.kFemaleMin = optionalNumber(r[fkm0]);
        c.kFemaleMax = optionalNumber(r[fkm1]);
        c.implausibleSexRatios = static_cast<int>(r[frs].toInt());
        c.firstImplausible = r[fex].toText();
    }
    growthFromSummary(*summary, out);
    judge(out, limits);
    return out;
}

std::vector<MunicipalityCheck> checkProject(const fs::path& appDir, const fs::path& projectDir,
                                            const std::vector<int>& years, Dialogs& dialogs)
{
    return projectChecks(projectDir, years, loadCheckThresholds(appDir, dialogs));
}

std::vector<MunicipalityCheck> checkFinishedRun(const fs::path& appDir, const fs::path& projectDir,
                                                const std::vector<int>& years, YearChecks* fed, Dialogs& dialogs)
{
    const CheckThresholds limits = fed ? fed->limits() : loadCheckThresholds(appDir, dialogs);
    std::vector<MunicipalityCheck> checks = fed ? fed->finish(projectDir) : checkRun(projectDir, years, limits);
    try {
        storeChecks(projectDir, appDir / "DBVazio" / kRunChecksTable, checks, limits);
    } catch (const Error&) {
        // Not kept: older than the year tables, it is never read, and the
        // checks are made again from those tables.
    }
    return checks;
}

std::size_t flaggedCount(const std::vector<MunicipalityCheck>& checks)
{
    return static_cast<std::size_t>(
        std::count_if(checks.begin(), checks.end(), [](const MunicipalityCheck& c) { return c.flagged(); }));
}

std::string checksSummaryLine(const std::vector<MunicipalityCheck>& checks)
{
    const std::size_t n = flaggedCount(checks);
    return "Verificações: " + std::to_string(n) + (n == 1 ? " município sinalizado" : " municípios sinalizados") +
           " de " + std::to_string(checks.size()) + ".";
}

ResultSet checksResult(const std::vector<MunicipalityCheck>& checks)
{
    ResultSet rs;
    rs.columns = {"mun",       "neg_interp", "menor_interp", "k_hom_min", "k_hom_max",   "k_mul_min", "k_mul_max",
                  "cresc_max", "ano_cresc",  "idades_rs",    "exemplo_rs", "sinalizado", "motivos"};
    rs.decimals = {-1, 0, 4, 6, 6, 6, 6, 3, 0, 0, -1, -1, -1};
    auto opt = [](const std::optional<double>& v, int decimals) {
        if (!v)
            return Value();
        const double scale = std::pow(10.0, decimals);
        return Value(std::round(*v * scale) / scale);
    };
    for (const MunicipalityCheck& c : checks) {
        std::string reasons;
        for (const std::string& r : c.reasons)
            reasons += (reasons.empty() ? "" : ", ") + r;
        rs.rows.push_back({c.mun, c.negativeCells, opt(c.smallestInterpolated, 4), opt(c.kMaleMin, 6),
                           opt(c.kMaleMax, 6), opt(c.kFemaleMin, 6), opt(c.kFemaleMax, 6), opt(c.largestGrowth, 3),
                           c.largestGrowth ? Value(c.largestGrowthYear) : Value(), c.implausibleSexRatios,
                           c.firstImplausible, c.flagged() ? "S" : "N", reasons});
    }
    return rs;
}

} // namespace demovia
