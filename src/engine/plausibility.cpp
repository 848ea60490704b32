/*
 * Flags municipalities of a projection run whose results look implausible. YearChecks takes one
 * year at a time through addYear, tracking negative persons, sex ratios outside their age bands
 * and growth between consecutive years; finish then adds negative cells of the interpolated census
 * 2 and the range of K factors, and judge turns all findings into reasons and a severity under
 * limits read from conf.ini. Findings are stored with the sex-ratio limits they were counted
 * under; projectChecks reuses them while newer than their sources and under the same limits,
 * recomputing growth from the run summary, and otherwise redoes everything from the year tables.
 */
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

// Section of conf.ini that holds every threshold key.
constexpr const char* kSection = "verificacoes";

// Accepts a comma or a point as decimal mark, with blanks around: " 1,5 " gives 1.5. Trailing
// characters, an empty text, infinity or NaN give nothing, and the caller keeps its default.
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

// The first value sets both ends; later values only widen the range.
void minMax(std::optional<double>& lo, std::optional<double>& hi, double v)
{
    if (!lo || v < *lo)
        lo = v;
    if (!hi || v > *hi)
        hi = v;
}

// Fixed decimals with a comma as decimal mark and no thousands mark: number(1.5, 2) gives "1,50".
std::string number(double v, int decimals)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    std::string s = buf;
    std::replace(s.begin(), s.end(), '.', ',');
    return s;
}

// "razao_sexo_0_14", "razao_sexo_80" (80 and over).
std::string bandKey(const SexRatioBand& b)
{
    return "razao_sexo_" + std::to_string(b.firstAge) +
           (b.lastAge >= 80 ? std::string() : "_" + std::to_string(b.lastAge));
}

// The first band that holds the age, or -1 when none does, so an age lying in two bands takes the
// first.
int bandOf(const CheckThresholds& t, long long age)
{
    for (int i = 0; i < kSexRatioBands; ++i)
        if (age >= t.sexRatioBands[static_cast<std::size_t>(i)].firstAge &&
            age <= t.sexRatioBands[static_cast<std::size_t>(i)].lastAge)
            return i;
    return -1;
}

// What every band's limits were: the stored checks hold it, and are counted
// again under other limits.
std::string limitsText(const CheckThresholds& t)
{
    std::string s;
    for (const SexRatioBand& b : t.sexRatioBands)
        s += number(b.min, 2) + "-" + number(b.max, 2) + ";";
    return s + number(t.sexRatioMinPersons, 2);
}

} // namespace

// Severity::None gives an empty text.
const char* severityText(Severity s)
{
    return s == Severity::Error ? "erro" : s == Severity::Warning ? "aviso" : "";
}

// Starts from the defaults: a file that cannot be loaded keeps all of them with one warning, a
// missing key keeps its own default, and an invalid value keeps it too with a warning naming the
// key.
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
        // Negative values are refused; a whole-number key also refuses a fraction, so
        // negativos_max = 2,5 warns and keeps the default.
        if (!v || *v < 0 || (whole && *v != std::floor(*v))) {
            dialogs.warning("Valor inválido em " + file.string() + ", seção [" + kSection + "], chave " + key +
                            ": \"" + *text + "\". Usado o valor padrão " + number(target, whole ? 0 : 2) +
                            ".\n\nCorrija o arquivo com um número" + (whole ? " inteiro" : "") + " não negativo.");
            return;
        }
        target = *v;
    };
    // read works on doubles, so the whole count passes through one and is truncated afterwards.
    double negatives = t.maxNegativeCells;
    read("negativos_max", negatives, true);
    t.maxNegativeCells = static_cast<int>(negatives);
    read("k_min", t.kMin, false);
    read("k_max", t.kMax, false);
    read("crescimento_max", t.maxGrowth, false);
    for (SexRatioBand& b : t.sexRatioBands) {
        const std::string key = bandKey(b);
        read((key + "_min").c_str(), b.min, false);
        read((key + "_max").c_str(), b.max, false);
        // A band whose min ends above its max after both reads gets both defaults back, found by
        // its place in the array.
        if (b.min > b.max) {
            dialogs.warning("Faixa inválida em " + file.string() + ", seção [" + kSection + "]: " + key +
                            "_min é maior que " + key + "_max. Usados os valores padrão.\n\nCorrija o arquivo "
                            "com o mínimo menor que o máximo.");
            b = CheckThresholds{}.sexRatioBands[static_cast<std::size_t>(&b - t.sexRatioBands.data())];
        }
    }
    read("razao_sexo_pessoas", t.sexRatioMinPersons, false);
    return t;
}

namespace {

// Why each municipality is flagged, under the limits, how gravely, and the
// worst case of the gravest reason.
void judge(std::vector<MunicipalityCheck>& checks, const CheckThresholds& limits)
{
    for (MunicipalityCheck& c : checks) {
        c.reasons.clear();
        c.severity = Severity::None;
        c.worst.clear();
        auto add = [&](const char* reason, Severity s, std::string worst) {
            c.reasons.push_back(reason);
            if (s > c.severity) {
                c.severity = s;
                c.worst = std::move(worst);
            }
        };
        if (c.negativePersons > 0)
            add("pessoas negativas", Severity::Error, c.worstNegative);
        if (c.implausibleSexRatios > 0)
            add("razão de sexo", c.sexRatioFar ? Severity::Error : Severity::Warning,
                "razão de sexo " + c.worstSexRatio);
        if (c.largestGrowth && std::fabs(*c.largestGrowth) > limits.maxGrowth)
            add("crescimento", std::fabs(*c.largestGrowth) > 2 * limits.maxGrowth ? Severity::Error : Severity::Warning,
                "crescimento de " + number(*c.largestGrowth, 1) + "% em " + std::to_string(c.largestGrowthYear));
        // Negative interpolated cells beyond the limit only ever warn.
        if (c.negativeCells > limits.maxNegativeCells)
            add("interpolação negativa", Severity::Warning,
                std::to_string(c.negativeCells) + " células negativas no censo 2 interpolado, a menor " +
                    number(c.smallestInterpolated.value_or(0), 2));
        // Both ends of both sexes are tested; a missing end is written as 1 when the range is
        // shown.
        auto outsideK = [&](const std::optional<double>& v) { return v && (*v < limits.kMin || *v > limits.kMax); };
        if (outsideK(c.kMaleMin) || outsideK(c.kMaleMax) || outsideK(c.kFemaleMin) || outsideK(c.kFemaleMax)) {
            const double lo = std::min(c.kMaleMin.value_or(1), c.kFemaleMin.value_or(1));
            const double hi = std::max(c.kMaleMax.value_or(1), c.kFemaleMax.value_or(1));
            add("fator K", Severity::Warning, "fator K de " + number(lo, 3) + " a " + number(hi, 3));
        }
    }
}

} // namespace

// Caches each age's band and turns each band's limits, men per 100 women, into shares of men among
// all persons: a ratio r gives r / (100 + r), so 105 gives about 0.512.
YearChecks::YearChecks(const CheckThresholds& limits) : m_limits(limits)
{
    for (int age = 0; age <= 80; ++age)
        m_bandOfAge[static_cast<std::size_t>(age)] = bandOf(m_limits, age);
    for (std::size_t b = 0; b < m_limits.sexRatioBands.size(); ++b) {
        const SexRatioBand& band = m_limits.sexRatioBands[b];
        m_shareMin[b] = band.min / (100 + band.min);
        m_shareMax[b] = band.max / (100 + band.max);
    }
}

// Index of a municipality, added on first sight with zeroed accumulators; the parallel vectors
// grow together, so one index serves all of them.
std::size_t YearChecks::of(const std::string& mun)
{
    auto [it, added] = m_index.try_emplace(mun, m_out.size());
    if (added) {
        m_out.emplace_back();
        m_out.back().mun = mun;
        m_total.push_back(0);
        m_previousTotal.push_back(0);
        m_worstSexRatio.push_back(0);
        m_hadPrevious.push_back(0);
        m_seen.push_back(0);
    }
    return it->second;
}

// Adds one age of one municipality and year: its persons to the growth total, any negative count
// with the text of the most negative value, then the sex-ratio test.
void YearChecks::cell(int year, std::size_t m, long long age, double men, double women)
{
    m_total[m] += men + women;
    m_seen[m] = 1;
    MunicipalityCheck& c = m_out[m];
    for (const bool female : {false, true}) {
        const double v = female ? women : men;
        if (v >= 0)
            continue;
        ++c.negativePersons;
        if (!c.smallestPersons || v < *c.smallestPersons) {
            c.smallestPersons = v;
            c.worstNegative = std::to_string(year) + ", " + (female ? "mulheres" : "homens") + " de " +
                              std::to_string(age) + (age >= 80 ? " anos e mais: " : " anos: ") + number(v, 0);
        }
    }
    // Ages 0 to 80 use the cached band; any other age is looked up.
    const int b = age >= 0 && age <= 80 ? m_bandOfAge[static_cast<std::size_t>(age)] : bandOf(m_limits, age);
    const double n = men + women;
    // No test without a band, with a negative count, with no persons, or with fewer than
    // sexRatioMinPersons.
    if (b < 0 || men < 0 || women < 0 || n < m_limits.sexRatioMinPersons || n <= 0)
        return;
    // An age is judged by the range of its band, with room for chance: the
    // share of men may miss the band's by three standard errors of a draw of
    // n persons before the age is counted. A few hundred persons of one age
    // then show a real fault, a hundred only a gross one.
    const SexRatioBand& band = m_limits.sexRatioBands[static_cast<std::size_t>(b)];
    const double share = men / n, lo = m_shareMin[static_cast<std::size_t>(b)], hi = m_shareMax[static_cast<std::size_t>(b)];
    const double bound = share < lo ? lo : share > hi ? hi : share;
    // The share is clamped into the band, so an age inside it passes at once. Example: n = 400 and
    // a bound of 0.512 give a standard error near 0.025, so three of them allow about 0.075: a
    // share of 0.56 passes and 0.60 is counted.
    if (bound == share || std::fabs(share - bound) <= 3 * std::sqrt(bound * (1 - bound) / n))
        return;
    // How far outside the band, in widths of the band: more than half a width is far.
    const double width = std::max(band.max - band.min, 1.0);
    const double ratio = women > 0 ? men / women * 100 : 0;
    // With a band of 95 to 105, a ratio of 112 is 0.7 widths out, which is far; men with no women
    // count as far beyond any band. The width is at least 1, so a band with equal ends still gives
    // a finite distance.
    const double outside = women == 0 ? 1e9 : ratio < band.min ? (band.min - ratio) / width : (ratio - band.max) / width;
    ++c.implausibleSexRatios;
    // Only a new worst case replaces the example text and the far flag, so sexRatioFar speaks for
    // the worst age alone.
    if (outside > m_worstSexRatio[m]) {
        m_worstSexRatio[m] = outside;
        c.sexRatioFar = outside > 0.5;
        c.worstSexRatio = std::to_string(year) + ", " + std::to_string(age) +
                          (age >= 80 ? " anos e mais: " : " anos: ") +
                          (women == 0 ? std::string("sem mulheres") : number(ratio, 1));
    }
}

// The growth of every municipality of this year against the year before, when
// it was there too with people.
void YearChecks::endYear(int year)
{
    // A municipality absent this year loses its previous total, so growth is never measured across
    // a missing year, and none is measured in the first year. Example: 1000 persons then 1050 give
    // 5%. The largest in magnitude is kept, an earlier year winning a tie.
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
        // This year's total becomes the base for the next addYear, and the accumulators start
        // again.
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
        // Each municipality holds 81 ages in men and women, in the order of muns: the third reads
        // cells 162 to 242.
        const std::size_t b = i * 81;
        for (int a = 0; a <= 80; ++a)
            cell(year, m, a, men[b + static_cast<std::size_t>(a)], women[b + static_cast<std::size_t>(a)]);
    }
    endYear(year);
}

void YearChecks::addYear(int year, const Table& t)
{
    // Rows may come in any order; only the fields mun, idade, hom_int and mul_int are read.
    const auto fm = static_cast<std::size_t>(t.field("mun")), fa = static_cast<std::size_t>(t.field("idade")),
               fh = static_cast<std::size_t>(t.field("hom_int")), fw = static_cast<std::size_t>(t.field("mul_int"));
    for (const Row& r : t.rows)
        cell(year, of(r[fm].toText()), r[fa].toInt(), r[fh].toDouble(), r[fw].toDouble());
    endYear(year);
}

// Only municipalities already added through addYear are measured, so this must come after the
// years. Both columns count toward negativeCells.
void YearChecks::measureInterp(const Table& t)
{
    const int fm = t.field("mun");
    // The projection starts from census 2; census 1's cells are read by no projected year.
    const int cols[] = {t.field("hom2"), t.field("mul2")};
    for (const Row& r : t.rows) {
        auto it = m_index.find(r[static_cast<std::size_t>(fm)].toText());
        if (it == m_index.end())
            continue; // not projected
        MunicipalityCheck& c = m_out[it->second];
        for (int f : cols) {
            const double v = r[static_cast<std::size_t>(f)].toDouble();
            c.negativeCells += v < 0;
            if (!c.smallestInterpolated || v < *c.smallestInterpolated)
                c.smallestInterpolated = v;
        }
    }
}

// The same rule; each sex keeps the smallest and largest factor of its municipality.
void YearChecks::measureFatorK(const Table& t)
{
    const int fm = t.field("mun"), fh = t.field("k_hom"), fw = t.field("k_mul");
    for (const Row& r : t.rows) {
        auto it = m_index.find(r[static_cast<std::size_t>(fm)].toText());
        if (it == m_index.end())
            continue;
        MunicipalityCheck& c = m_out[it->second];
        minMax(c.kMaleMin, c.kMaleMax, r[static_cast<std::size_t>(fh)].toDouble());
        minMax(c.kFemaleMin, c.kFemaleMax, r[static_cast<std::size_t>(fw)].toDouble());
    }
}

void YearChecks::measureHeldInputs()
{
    // Measures once, only when both tables are held and have fields, and then releases them.
    if (m_inputsMeasured || !m_interp || !m_fatorK || m_interp->fields.empty() || m_fatorK->fields.empty())
        return;
    measureInterp(*m_interp);
    measureFatorK(*m_fatorK);
    m_interp.reset();
    m_fatorK.reset();
    m_inputsMeasured = true;
}

std::vector<MunicipalityCheck> YearChecks::finish(const fs::path& projectDir)
{
    // When not measured yet, held tables come first, then the project's files when present; a
    // missing file leaves those findings empty.
    if (!m_inputsMeasured) {
        if (m_interp)
            measureInterp(*m_interp);
        else if (fileExists(projectDir / tables::kInterp))
            measureInterp(readTable(projectDir / tables::kInterp));
        if (m_fatorK)
            measureFatorK(*m_fatorK);
        else if (fileExists(projectDir / tables::kFatorK))
            measureFatorK(readTable(projectDir / tables::kFatorK));
    }
    // The findings are moved out and the index cleared.
    std::vector<MunicipalityCheck> out = std::move(m_out);
    judge(out, m_limits);
    m_index.clear();
    m_interp.reset();
    m_fatorK.reset();
    m_inputsMeasured = false;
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
    // Years are read in the order given, and growth compares each with the one before it in this
    // list.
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
    // A null cell gives no value; cell below does the reverse for writing.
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
    // Summary rows must come grouped by year: a year ends where the next row's year differs. As in
    // endYear, a municipality missing from the previous year, or with no persons there, is
    // skipped, and previous holds only the year just ended.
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

// Growth is not stored, since projectChecks recomputes it from the run summary; every row carries
// the sex-ratio limits text.
void storeChecks(const fs::path& projectDir, const fs::path& templ, const std::vector<MunicipalityCheck>& checks,
                 const CheckThresholds& limits)
{
    TableWriter out(projectDir / kRunChecksTable, readSchema(templ));
    const std::string counted = limitsText(limits);
    for (const MunicipalityCheck& c : checks)
        out.append({c.mun, c.negativeCells, cell(c.smallestInterpolated), cell(c.kMaleMin), cell(c.kMaleMax),
                    cell(c.kFemaleMin), cell(c.kFemaleMax), c.negativePersons, cell(c.smallestPersons),
                    c.worstNegative, c.implausibleSexRatios, c.worstSexRatio, c.sexRatioFar ? 1 : 0, counted});
    out.commit();
}

std::vector<MunicipalityCheck> projectChecks(const fs::path& projectDir, const std::vector<int>& years,
                                             const CheckThresholds& limits)
{
    const fs::path stored = projectDir / kRunChecksTable;
    std::optional<std::vector<SummaryRow>> summary;
    // Stored checks are used only when newer than every source and the run summary can be read; a
    // missing field, or any row counted under other limits, sends the whole run back to checkRun.
    if (upToDate(stored, checkSources(projectDir, years)))
        summary = readRunSummary(projectDir, years);
    if (!summary)
        return checkRun(projectDir, years, limits);
    const Table t = readTable(stored, {}, BlankCells::Empty); // an empty cell: nothing found
    static constexpr const char* kFields[] = {"mun",       "neg_interp", "menor_int", "k_hom_min", "k_hom_max",
                                              "k_mul_min", "k_mul_max",  "neg_pes",   "menor_pes", "exemplo_ng",
                                              "idades_rs", "exemplo_rs", "rs_longe",  "limites"};
    std::vector<std::size_t> f;
    for (const char* name : kFields) {
        const int at = t.field(name);
        if (at < 0)
            return checkRun(projectDir, years, limits); // kept by an older version
        f.push_back(static_cast<std::size_t>(at));
    }
    const std::string counted = limitsText(limits);
    std::vector<MunicipalityCheck> out;
    for (const Row& r : t.rows) {
        // The sex ratios were counted under the limits of the run.
        if (r[f[13]].toText() != counted)
            return checkRun(projectDir, years, limits);
        MunicipalityCheck& c = out.emplace_back();
        c.mun = r[f[0]].toText();
        c.negativeCells = static_cast<int>(r[f[1]].toInt());
        c.smallestInterpolated = optionalNumber(r[f[2]]);
        c.kMaleMin = optionalNumber(r[f[3]]);
        c.kMaleMax = optionalNumber(r[f[4]]);
        c.kFemaleMin = optionalNumber(r[f[5]]);
        c.kFemaleMax = optionalNumber(r[f[6]]);
        c.negativePersons = static_cast<int>(r[f[7]].toInt());
        c.smallestPersons = optionalNumber(r[f[8]]);
        c.worstNegative = r[f[9]].toText();
        c.implausibleSexRatios = static_cast<int>(r[f[10]].toInt());
        c.worstSexRatio = r[f[11]].toText();
        c.sexRatioFar = r[f[12]].toInt() != 0;
    }
    // Growth and the judgement come from the summary and the current limits.
    growthFromSummary(*summary, out);
    judge(out, limits);
    return out;
}

std::vector<MunicipalityCheck> checkProject(const fs::path& appDir, const fs::path& projectDir,
                                            const std::vector<int>& years, Dialogs& dialogs)
{
    // The limits are read from conf.ini on every call.
    return projectChecks(projectDir, years, loadCheckThresholds(appDir, dialogs));
}

std::vector<MunicipalityCheck> checkFinishedRun(const fs::path& appDir, const fs::path& projectDir,
                                                const std::vector<int>& years, YearChecks* fed, Dialogs& dialogs)
{
    // A fed YearChecks supplies both the limits it counted under and its findings; without one,
    // the limits are loaded and the year tables read again.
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
    // Example: 3 flagged of 120 with 1 error gives "Verificações: 3 municípios sinalizados de 120,
    // 1 com erro."
    const std::size_t n = flaggedCount(checks);
    const auto errors = std::count_if(checks.begin(), checks.end(),
                                      [](const MunicipalityCheck& c) { return c.severity == Severity::Error; });
    return "Verificações: " + std::to_string(n) + (n == 1 ? " município sinalizado" : " municípios sinalizados") +
           " de " + std::to_string(checks.size()) + (errors > 0 ? ", " + std::to_string(errors) + " com erro" : "") +
           ".";
}

ResultSet checksResult(const std::vector<MunicipalityCheck>& checks, bool onlyFlagged)
{
    ResultSet rs;
    rs.columns = {"mun",       "sinalizado", "gravidade",  "motivos",   "pior_caso", "neg_pessoas",
                  "menor_pessoas", "neg_interp", "menor_interp", "k_hom_min", "k_hom_max", "k_mul_min",
                  "k_mul_max", "cresc_max",  "ano_cresc",  "idades_rs", "exemplo_rs"};
    // One entry per column in order, -1 on the text columns.
    rs.decimals = {-1, -1, -1, -1, -1, 0, 0, 0, 4, 6, 6, 6, 6, 3, 0, 0, -1};
    // Rounds to the column's decimals before display: 0.1234567 at 6 gives 0.123457; an empty
    // value gives a null cell.
    auto opt = [](const std::optional<double>& v, int decimals) {
        if (!v)
            return Value();
        const double scale = std::pow(10.0, decimals);
        return Value(std::round(*v * scale) / scale);
    };
    for (const MunicipalityCheck& c : checks) {
        // With onlyFlagged set, unflagged municipalities are left out.
        if (onlyFlagged && !c.flagged())
            continue;
        std::string reasons;
        for (const std::string& r : c.reasons)
            reasons += (reasons.empty() ? "" : ", ") + r;
        rs.rows.push_back({c.mun, c.flagged() ? "S" : "N", severityText(c.severity), reasons, c.worst,
                           c.negativePersons, opt(c.smallestPersons, 0), c.negativeCells,
                           opt(c.smallestInterpolated, 4), opt(c.kMaleMin, 6), opt(c.kMaleMax, 6),
                           opt(c.kFemaleMin, 6), opt(c.kFemaleMax, 6), opt(c.largestGrowth, 3),
                           c.largestGrowth ? Value(c.largestGrowthYear) : Value(), c.implausibleSexRatios,
                           c.worstSexRatio});
    }
    return rs;
}

} // namespace demovia
