/*
 * Builds the comparison projections behind an evaluation, each a population by 4-digit municipal
 * code. Census files, a later population and one row of the state projection are read into maps.
 * Totals-only methods (constant share, share of growth) split the state total, Hamilton-Perry
 * works cell by cell by age and sex, and spreadTotals turns totals into ages and sexes.
 * projectScratch runs the system's own projection on a throwaway copy of the project, once per
 * damping. projectAllMethods combines these and spreads the totals methods over the undamped run's
 * age and sex structure.
 */
#include "results/methods.h"

#include "data/census.h"
#include "data/error.h"
#include "data/published/published.h"
#include "data/project_details.h"
#include "data/schema.h"
#include "data/scripted_dialogs.h"
#include "data/table_catalogue.h"
#include "data/text_util.h"
#include "engine/calculo.h"
#include "engine/run.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unordered_map>

namespace demovia {

namespace {

// Index of the last cell of every age array, the open group; loops run 0..kAgesOpen inclusive.
constexpr int kAgesOpen = kChartAges - 1; // 80, the open age

// Both bounds are inclusive: sumOf(a, 15, 49) adds 35 cells, and sumOf(a, kAgesOpen - n) adds the
// n + 1 cells from kAgesOpen - n through the open group.
double sumOf(const std::array<double, kChartAges>& a, int from = 0, int to = kAgesOpen)
{
    double s = 0;
    for (int x = from; x <= to; ++x)
        s += a[static_cast<std::size_t>(x)];
    return s;
}

// A scratch folder removed with everything in it when the holder goes.
struct ScratchFolder {
    fs::path path;
    ScratchFolder()
    {
        // mkdtemp replaces the trailing XXXXXX in place, so the buffer is passed writable and only
        // then copied into path.
        std::string pattern = (fs::temp_directory_path() / "demovia-avaliacao-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw Error("Não foi possível criar uma pasta temporária para a projeção da avaliação");
        path = pattern;
    }
    ~ScratchFolder()
    {
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing, including while an Error is
        // already unwinding through projectScratch.
        fs::remove_all(path, ec);
    }
    // Copies are deleted so that two holders never remove the same folder.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
};

// A run's monitor that passes its progress on as one part of several, and
// the person's cancel in from the outer feedback.
class SilentMonitor : public RunMonitor {
public:
    explicit SilentMonitor(Feedback* outer = nullptr) : m_outer(outer) {}
    void insertStep(const std::string&) override {}
    void appendLine(const std::string&) override {}
    // Progress restarts at the start of each part, so the outer bar advances by whole parts across
    // the runs.
    void setPart(int part, int parts)
    {
        m_part = part;
        m_parts = parts;
        report(0, 1);
    }
    void setProgress(long long done, long long total) override { report(done, total); }
    void processEvents() override
    {
        if (!m_outer)
            return;
        m_outer->processEvents();
        if (m_outer->cancelRequested())
            requestCancel();
    }

private:
    void report(long long done, long long total)
    {
        if (!m_outer)
            return;
        // Each part is scaled to 0..1000; for part 1 of 2 with 50 of 200 done, share is 250 and
        // the outer feedback gets 1250 of 2000. The clamp keeps done > total from spilling into
        // the next part.
        const long long share = total > 0 ? std::clamp(done * 1000 / total, 0LL, 1000LL) : 0;
        m_outer->setProgress(m_part * 1000LL + share, m_parts * 1000LL);
        // Every progress report also polls the outer feedback, so a cancel is seen while a run is
        // reporting.
        processEvents();
    }
    Feedback* m_outer;
    int m_part = 0, m_parts = 1;
};

// A year table (or a census taken from a year's table): four-digit file name.
bool isYearTableName(const std::string& name)
{
    const std::string lower = lowerAscii(name);
    // Needs at least 8 characters, with ".dbf" or '_' right after four digits: "2030.dbf" and
    // "2030_hom" match, "censo1.dbf" and "2030.txt" do not.
    if (lower.size() < 8 || (lower.substr(4, 4) != ".dbf" && lower[4] != '_'))
        return false;
    return std::all_of(lower.begin(), lower.begin() + 4, [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

MunicipalTotals totalsOf(const MunicipalPopulation& p)
{
    MunicipalTotals t;
    for (const auto& [mun, pop] : p)
        t[mun] = pop.total();
    return t;
}

MunicipalPopulation readLaterPopulation(const fs::path& file, const std::string& uf, const NumberFormat& fmt,
                                        std::optional<int> year, ReadReport* report)
{
    CensusRead read = readCensusFile(file, static_cast<int>(parseWhole(uf)), year, fmt);
    MunicipalPopulation out;
    for (const MunicipalCounts& m : read.municipalities) {
        // The ages are copied cell by cell only up to kAgesOpen, so any further column the reader
        // keeps (the age not declared) is dropped here.
        const auto [it, fresh] = out.try_emplace(m.mun);
        if (!fresh)
            throw Error("O arquivo " + file.string() + " tem o município " + m.mun + " mais de uma vez");
        for (int x = 0; x <= kAgesOpen; ++x) {
            it->second.men[static_cast<std::size_t>(x)] = m.men[static_cast<std::size_t>(x)];
            it->second.women[static_cast<std::size_t>(x)] = m.women[static_cast<std::size_t>(x)];
        }
    }
    // The report is handed over only after every municipality was read without a duplicate.
    if (report)
        *report = std::move(read.report);
    return out;
}

MunicipalPopulation readProjectCensus(const fs::path& projectDir, int census)
{
    const fs::path file = projectDir / (census == 1 ? tables::kCenso1 : tables::kCenso2);
    if (!fileExists(file))
        throw Error("O censo " + std::to_string(census) + " do projeto não foi importado (" + file.string() + ").");
    const Table t = readTable(file);
    const int fm = t.field("MUN"), fa = t.field("IDADE"), fh = t.field("HOM"), fw = t.field("MUL");
    MunicipalPopulation out;
    for (const Row& r : t.rows) {
        // Rows are added into their cells, so repeated rows for one municipality and age sum up.
        const long long age = parseWhole(r[fa].toText());
        if (age < 0 || age > kAgesOpen)
            continue; // the age not declared
        AgeSexPopulation& p = out[mun4(parseWhole(r[fm].toText()))];
        p.men[static_cast<std::size_t>(age)] += r[fh].toDouble();
        p.women[static_cast<std::size_t>(age)] += r[fw].toDouble();
    }
    return out;
}

AgeSexPopulation readStateProjection(const fs::path& projectDir, int baseYear, int year)
{
    const auto rows = calculo::readLargerArea(projectDir / tables::kPopProj);
    // Row index is the distance from baseYear; with baseYear 2022 and year 2030 the row is 8. Each
    // row holds the men's kChartAges columns and then the women's.
    const long long i = static_cast<long long>(year) - baseYear;
    if (i < 0 || i >= static_cast<long long>(rows.size()))
        throw Error("A população projetada da UF (pop_proj.dbf) não tem o ano " + std::to_string(year) + ".");
    AgeSexPopulation s;
    for (int x = 0; x <= kAgesOpen; ++x) {
        s.men[static_cast<std::size_t>(x)] = rows[static_cast<std::size_t>(i)][static_cast<std::size_t>(x)];
        s.women[static_cast<std::size_t>(x)] = rows[static_cast<std::size_t>(i)][static_cast<std::size_t>(kChartAges + x)];
    }
    return s;
}

MunicipalTotals constantShare(const MunicipalTotals& census2, double stateTotal)
{
    double c2 = 0;
    for (const auto& [mun, v] : census2)
        c2 += v;
    MunicipalTotals out;
    for (const auto& [mun, v] : census2)
        out[mun] = c2 > 0 ? v / c2 * stateTotal : 0.0;
    return out;
}

MunicipalTotals shareOfGrowth(const MunicipalTotals& census1, const MunicipalTotals& census2, double stateTotal)
{
    double c1 = 0, c2 = 0;
    // c1 is summed only over municipalities of census 2, so municipalities found only in census 1
    // do not enter the denominator, and new ones count as 0 before.
    for (const auto& [mun, v] : census2) {
        c2 += v;
        if (auto it = census1.find(mun); it != census1.end())
            c1 += it->second;
    }
    // Exact equality; sums of the a_i are 1 and of the b_i are 0, so the results add up to
    // stateTotal. Example: C1 = {A:100, B:100}, C2 = {A:150, B:100}, S = 300: a_A = 1, b_A = -100,
    // P_A = 200; a_B = 0, b_B = 100, P_B = 100.
    if (c2 == c1)
        return constantShare(census2, stateTotal);
    MunicipalTotals out;
    bool negative = false;
    for (const auto& [mun, v] : census2) {
        const auto it = census1.find(mun);
        const double before = it != census1.end() ? it->second : 0.0;
        const double a = (v - before) / (c2 - c1);
        const double b = v - a * c2;
        out[mun] = a * stateTotal + b;
        negative = negative || out[mun] < 0;
    }
    if (negative) {
        double positive = 0;
        for (auto& [mun, p] : out) {
            if (p < 0)
                p = 0;
            positive += p;
        }
        // When no result is positive the factor is 0 and every municipality gets 0.
        const double f = positive > 0 ? stateTotal / positive : 0.0;
        for (auto& [mun, p] : out)
            p *= f;
    }
    return out;
}

MunicipalPopulation hamiltonPerry(const MunicipalPopulation& census1, const MunicipalPopulation& census2, int n,
                                  int H, const AgeSexPopulation& state)
{
    if (n < 1 || n > 15)
        throw Error("O intervalo entre os censos (" + std::to_string(n) +
                    " anos) não permite o método de Hamilton-Perry: são precisos de 1 a 15 anos.");
    // The state sums of the municipal censuses give the ratios of the
    // municipalities whose own denominator is zero.
    AgeSexPopulation state1, state2;
    // state1 gathers only municipalities present in both censuses, and state2 only those of census
    // 2, so the fallback ratios come from the same set that is projected.
    for (const auto& [mun, p] : census2) {
        for (int x = 0; x <= kAgesOpen; ++x) {
            state2.men[x] += p.men[x];
            state2.women[x] += p.women[x];
        }
        if (auto it = census1.find(mun); it != census1.end())
            for (int x = 0; x <= kAgesOpen; ++x) {
                state1.men[x] += it->second.men[x];
                state1.women[x] += it->second.women[x];
            }
    }
    const AgeSexPopulation none;
    auto ratio = [](double num, double den, double fallback) { return den != 0 ? num / den : fallback; };

    // One interval ahead: cohort-change ratios for ages n and over.
    auto ccrStep = [&](const std::array<double, kChartAges>& c1, const std::array<double, kChartAges>& c2,
                       const std::array<double, kChartAges>& s1, const std::array<double, kChartAges>& s2,
                       std::array<double, kChartAges>& out) {
        // Cohort-change ratio: age x after n years comes from age x - n, e.g. with n = 10 age 30
        // is c2[30] / c1[20] * c2[20]. A zero denominator falls back to the state's ratio, which
        // is itself 0 when the state's denominator is 0.
        for (int x = n; x < kAgesOpen; ++x) {
            const double stateRatio = ratio(s2[x], s1[x - n], 0.0);
            out[x] = ratio(c2[x], c1[x - n], stateRatio) * c2[x - n];
        }
        // The open group pools every age from kAgesOpen - n upward: with n = 10, ages 70..80 of
        // census 1 give 80+ of census 2.
        const double stateOpen = ratio(s2[kAgesOpen], sumOf(s1, kAgesOpen - n), 0.0);
        out[kAgesOpen] = ratio(c2[kAgesOpen], sumOf(c1, kAgesOpen - n), stateOpen) * sumOf(c2, kAgesOpen - n);
    };
    const double stateW2 = sumOf(state2.women, 15, 49);

    MunicipalPopulation out;
    for (const auto& [mun, c2] : census2) {
        const auto it = census1.find(mun);
        // A municipality missing from census 1 reads all zeros, so each of its ratios takes the
        // state's fallback.
        const AgeSexPopulation& c1 = it != census1.end() ? it->second : none;
        AgeSexPopulation next;
        ccrStep(c1.men, c2.men, state1.men, state2.men, next.men);
        ccrStep(c1.women, c2.women, state1.women, state2.women, next.women);
        // Ages below n: children per woman of 15 to 49.
        const double w2 = sumOf(c2.women, 15, 49);
        const double wNext = sumOf(next.women, 15, 49);
        // Ages 0..n-1 are not yet born at census 2; each is c2's ratio of that age to women
        // 15..49, applied to next's women 15..49.
        for (int x = 0; x < n; ++x) {
            next.men[x] = (w2 != 0 ? c2.men[x] / w2 : ratio(state2.men[x], stateW2, 0.0)) * wNext;
            next.women[x] = (w2 != 0 ? c2.women[x] / w2 : ratio(state2.women[x], stateW2, 0.0)) * wNext;
        }
        // From census 2 to the year wanted.
        const double t = static_cast<double>(H) / n;
        // t = H / n; base 100, ahead 121, n = 10, H = 5 give t = 0.5 and 100 * 1.1 = 110. With a
        // zero or negative end the step is linear and floored at 0: base 0, ahead 20, t = 0.5 give
        // 10.
        auto carry = [t](double base, double ahead) {
            if (base > 0 && ahead > 0)
                return base * std::pow(ahead / base, t);
            return std::max(0.0, base + (ahead - base) * t);
        };
        AgeSexPopulation& p = out[mun];
        for (int x = 0; x <= kAgesOpen; ++x) {
            p.men[x] = carry(c2.men[x], next.men[x]);
            p.women[x] = carry(c2.women[x], next.women[x]);
        }
    }

    // Controlled to the state projection, cell by cell.
    AgeSexPopulation sum;
    for (const auto& [mun, p] : out)
        for (int x = 0; x <= kAgesOpen; ++x) {
            sum.men[x] += p.men[x];
            sum.women[x] += p.women[x];
        }
    // Each age-sex cell is scaled so the municipalities sum to the state's cell; where that sum is
    // 0 every municipality gets 0 in the cell, whatever the state holds.
    for (auto& [mun, p] : out)
        for (int x = 0; x <= kAgesOpen; ++x) {
            p.men[x] = sum.men[x] != 0 ? p.men[x] * state.men[x] / sum.men[x] : 0.0;
            p.women[x] = sum.women[x] != 0 ? p.women[x] * state.women[x] / sum.women[x] : 0.0;
        }
    return out;
}

MunicipalPopulation spreadTotals(const MunicipalTotals& totals, const MunicipalPopulation& structure)
{
    MunicipalPopulation out;
    for (const auto& [mun, total] : totals) {
        const auto it = structure.find(mun);
        if (it == structure.end())
            continue;
        // The entry is created before the check, so a municipality whose structure holds nobody
        // comes out with all zeros, not left out.
        AgeSexPopulation& p = out[mun];
        const double all = it->second.total();
        if (all <= 0)
            continue;
        for (int x = 0; x <= kAgesOpen; ++x) {
            p.men[x] = total * it->second.men[x] / all;
            p.women[x] = total * it->second.women[x] / all;
        }
    }
    return out;
}

std::vector<MunicipalPopulation> projectScratch(const fs::path& appDir, const fs::path& projectDir, int year,
                                                InterpolationMethod method, const std::vector<double>& dampings,
                                                Feedback* feedback)
{
    const ProjectDetails details = readProjectDetails(projectDetailsFile(projectDir));
    RunContext run;
    run.appDir = appDir;
    run.uf = details.uf;
    run.sexRatioText = details.rsnHom;
    run.settings =
        deriveRunSettings(details.census1.ano, details.census1.mes, details.census2.ano, details.census2.mes, 7, method);
    // horizon counts years after the base year, and also the rows of survival kept below.
    const int horizon = year - run.settings.baseYear;
    if (horizon < 1)
        throw Error("O ano " + std::to_string(year) + " não é posterior ao censo 2 (" +
                    std::to_string(run.settings.baseYear) + ").");

    // The inputs and intermediate tables of the project, without its year
    // tables; the survival at birth is cut after the year wanted, which ends
    // the run there (each year depends only on the years before it).
    ScratchFolder scratch;
    run.projectDir = scratch.path;
    for (const auto& entry : fs::directory_iterator(projectDir)) {
        const std::string name = entry.path().filename().string();
        // Subfolders, names starting with '~', year tables and leftovers of atomic writes are not
        // copied, so the scratch run starts with no year tables.
        if (!entry.is_regular_file() || name.empty() || name[0] == '~' || isYearTableName(name) ||
            isAtomicWriteLeftover(name))
            continue;
        writeFileAtomically(scratch.path / name, readFileBytes(entry.path()));
    }
    const fs::path survival = resolveFile(scratch.path / tables::kRelNasMean);
    if (fileExists(survival)) {
        Table t = readTable(survival);
        // The survival table keeps only horizon rows, which ends the run at the year wanted.
        if (t.rows.size() > static_cast<std::size_t>(horizon))
            t.rows.resize(static_cast<std::size_t>(horizon));
        writeTable(survival, t);
    }

    ScriptedDialogs dialogs;
    dialogs.confirmDefault = true; // municipalities that cannot be projected are passed over
    SilentMonitor monitor(feedback);
    const fs::path table = scratch.path / (std::to_string(year) + ".dbf");
    auto yearOf = [&](const RunOutcome& outcome) {
        if (monitor.cancelRequested())
            throw Error("Avaliação cancelada.");
        // Besides finishing, the run must list the year and its table must exist; the message
        // gathers the run's cause and every warning or error the scripted dialogs logged.
        if (!outcome.finished() ||
            std::find(outcome.projectedYears.begin(), outcome.projectedYears.end(), year) ==
                outcome.projectedYears.end() ||
            !fileExists(table)) {
            std::string why = outcome.cause.empty() ? std::string() : "\n\n" + outcome.cause;
            for (const auto& e : dialogs.log)
                if (e.kind == "warning" || e.kind == "error")
                    why += "\n\n" + e.text;
            throw Error("A projeção do ano " + std::to_string(year) + " não pôde ser feita." + why);
        }
        const Table t = readTable(table);
        const int fm = t.field("mun"), fa = t.field("idade"), fh = t.field("hom_int"), fw = t.field("mul_int");
        MunicipalPopulation out;
        for (const Row& r : t.rows) {
            // Ages are truncated from double, and here an age outside 0..kAgesOpen throws instead
            // of being skipped as in readProjectCensus.
            const long long age = static_cast<long long>(r[fa].toDouble());
            if (age < 0 || age > kAgesOpen)
                throw Error("A tabela do ano " + std::to_string(year) + " tem a idade " + std::to_string(age) + ".");
            AgeSexPopulation& p = out[mun4(parseWhole(r[fm].toText()))];
            p.men[static_cast<std::size_t>(age)] += r[fh].toDouble();
            p.women[static_cast<std::size_t>(age)] += r[fw].toDouble();
        }
        return out;
    };

    std::vector<MunicipalPopulation> out;
    // Every damping writes the same year table in the same folder, so yearOf reads it right after
    // each run, before the next damping overwrites it. An empty dampings gives an empty result.
    for (std::size_t i = 0; i < dampings.size(); ++i) {
        run.settings.kDamping = dampings[i];
        monitor.setPart(static_cast<int>(i), static_cast<int>(dampings.size()));
        if (i == 0) {
            out.push_back(yearOf(runProjection(run, monitor, dialogs)));
            continue;
        }
        // The K factors are read by the projection alone: with the other
        // steps' tables already in the folder, a new damping needs only the
        // K factors and the projection made again.
        const calculo::Multipliers multipliers = calculo::loadMultipliers(appDir);
        RunOutcome outcome;
        monitor.beginRun();
        calculo::Step step{run, monitor, dialogs, multipliers, outcome};
        calculo::stepKFactor(step);
        // The projection step runs only when the K factor step finished and no cancel or stop came
        // through the monitor.
        if (outcome.finished() && !monitor.stopped())
            calculo::stepProjection(step);
        out.push_back(yearOf(outcome));
    }
    return out;
}

std::vector<MethodProjection> projectAllMethods(const fs::path& appDir, const fs::path& projectDir, int year,
                                                double damping, Feedback* feedback)
{
    // Written as a negation so that NaN is rejected too.
    if (!(damping >= 0 && damping <= 1))
        throw Error("O expoente do fator K amortecido deve estar entre 0 e 1.");
    const ProjectDetails details = readProjectDetails(projectDetailsFile(projectDir));
    const int year1 = static_cast<int>(parseWhole(details.census1.ano));
    const int year2 = static_cast<int>(parseWhole(details.census2.ano));

    std::vector<MethodProjection> out;
    // The first run, with exponent 1.0, is the system's projection as it is; the second uses the
    // damping asked for.
    auto runs = projectScratch(appDir, projectDir, year, details.method, {1.0, damping}, feedback);
    MunicipalPopulation system = std::move(runs[0]);
    MunicipalPopulation damped = std::move(runs[1]);

    const MunicipalPopulation c1 = readProjectCensus(projectDir, 1);
    const MunicipalPopulation c2 = readProjectCensus(projectDir, 2);
    // The state row is taken with year2 as its base, and n and H below are the census interval and
    // the years after census 2.
    const AgeSexPopulation state = readStateProjection(projectDir, year2, year);
    const double stateTotal = state.total();
    const MunicipalTotals t1 = totalsOf(c1), t2 = totalsOf(c2);

    const MunicipalTotals aibi = shareOfGrowth(t1, t2, stateTotal);
    const MunicipalTotals constant = constantShare(t2, stateTotal);
    MunicipalPopulation hp = hamiltonPerry(c1, c2, year2 - year1, year - year2, state);
    MunicipalTotals mean;
    const MunicipalTotals dampedTotals = totalsOf(damped);
    // Municipalities missing from either AiBi or the damped run get no mean.
    for (const auto& [mun, v] : aibi) {
        const auto it = dampedTotals.find(mun);
        if (it != dampedTotals.end())
            mean[mun] = (v + it->second) / 2;
    }

    // These spreads must come before system is moved into out below. Municipalities the system run
    // passed over have no structure and are left out of these three methods.
    MunicipalPopulation aibiPop = spreadTotals(aibi, system);
    MunicipalPopulation constantPop = spreadTotals(constant, system);
    MunicipalPopulation meanPop = spreadTotals(mean, system);
    // The push order is the order of the method list, which callers rely on.
    out.push_back({kMethodSystem, std::move(system)});
    out.push_back({kMethodDamped, std::move(damped)});
    out.push_back({kMethodShareOfGrowth, std::move(aibiPop)});
    out.push_back({kMethodConstantShare, std::move(constantPop)});
    out.push_back({kMethodHamiltonPerry, std::move(hp)});
    out.push_back({kMethodMean, std::move(meanPop)});
    return out;
}

} // namespace demovia
