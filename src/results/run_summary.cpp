/*
 * Builds, writes and reads back two derived tables: a run summary of people by year, municipality
 * and sex, and the census totals. addSummaryYear profiles each municipality's 81 ages, adds a
 * state row, and writeRunSummary stores the rows through TableWriter. RunSummaryRecords::open
 * reopens the table only when it is newer than every year table and lists exactly the requested
 * years. readSummaryTotals and readRunSummary read rows through it. censusTotals,
 * writeCensusTotals, readCensusTotals and readCountedCensusTotals do the same for the
 * interpolation table's census columns, and the reads give nothing when the table is older than
 * its sources.
 */
#include "results/run_summary.h"

#include "data/text_util.h"

#include <charconv>
#include <cmath>
#include <unordered_map>

namespace demovia {

// False when the file's own time cannot be read, for example when it is missing. A source whose
// time cannot be read is skipped and does not make the file stale; only a source written later
// than the file does.
bool upToDate(const fs::path& file, const std::vector<fs::path>& sources)
{
    std::error_code ec;
    const auto made = fs::last_write_time(resolveFile(file), ec);
    if (ec)
        return false;
    for (const fs::path& source : sources) {
        const auto changed = fs::last_write_time(resolveFile(source), ec);
        if (!ec && changed > made)
            return false;
    }
    return true;
}

// Both arrays hold 81 ages, 0 to 80, with 80 the open last group.
AgeProfile ageProfile(const double* men, const double* women)
{
    AgeProfile p;
    std::array<double, 81> both{};
    for (std::size_t a = 0; a < both.size(); ++a) {
        both[a] = men[a] + women[a];
        p.totalByAge += both[a];
        p.men += men[a];
        p.women += women[a];
    }
    for (std::size_t a = 0; a < both.size(); ++a) {
        // Groups 0–14, 15–64 and 65+. The ages are summed at each age's midpoint, and the open
        // group at 82.5.
        const std::size_t g = a < 15 ? 0 : a < 65 ? 1 : 2;
        (g == 0 ? p.young : g == 1 ? p.adult : p.old) += both[a];
        p.menGroups[g] += men[a];
        p.womenGroups[g] += women[a];
        p.ageSum += both[a] * (a == 80 ? 82.5 : static_cast<double>(a) + 0.5);
    }
    // The median age is the first age whose running total reaches half of everyone. Example:
    // counts 3, 0, 4 at ages 0–2 with a total of 10 give half 5. Age 0 reaches 3, age 1 is empty
    // and skipped, and age 2 reaches 7, so the median is 2 with 3 before and 4 at it.
    const double half = (p.men + p.women) / 2;
    double before = 0;
    for (std::size_t a = 0; a < both.size(); ++a) {
        // The both[a] > 0 test matters when nobody is counted. Without it, half is 0 and age 0
        // would match at once; with it, medianAge keeps its default.
        if (both[a] > 0 && before + both[a] >= half) {
            p.medianAge = static_cast<int>(a);
            p.beforeMedian = before;
            p.atMedian = both[a];
            break;
        }
        before += both[a];
    }
    return p;
}

// men and women hold muns.size() blocks of 81 ages each, so municipality m starts at m * 81. Rows
// are appended, the state row last.
void addSummaryYear(std::vector<SummaryRow>& rows, int year, const std::vector<std::string>& muns,
                    const double* men, const double* women)
{
    std::array<double, 81> stateMen{}, stateWomen{};
    for (std::size_t m = 0; m < muns.size(); ++m) {
        SummaryRow r{year, muns[m], 0, 0, ageProfile(men + m * 81, women + m * 81)};
        r.men = r.profile.men;
        r.women = r.profile.women;
        for (std::size_t a = 0; a < 81; ++a) {
            stateMen[a] += men[m * 81 + a];
            stateWomen[a] += women[m * 81 + a];
        }
        rows.push_back(std::move(r));
    }
    // The state profile is computed from the ages summed over all municipalities, not from their
    // profiles, so its median is a true median.
    SummaryRow s{year, kStateArea, 0, 0, ageProfile(stateMen.data(), stateWomen.data())};
    s.men = s.profile.men;
    s.women = s.profile.women;
    rows.push_back(std::move(s));
}

void writeRunSummary(const fs::path& file, const fs::path& templ, const std::vector<SummaryRow>& rows)
{
    TableWriter out(file, readSchema(templ));
    for (const SummaryRow& r : rows) {
        const AgeProfile& p = r.profile;
        out.append({year4(r.year), r.mun, r.men, r.women, p.menGroups[0], p.menGroups[1], p.menGroups[2],
                    p.womenGroups[0], p.womenGroups[1], p.womenGroups[2], p.ageSum, p.medianAge, p.beforeMedian,
                    p.atMedian});
    }
    out.commit();
}

// Gives nullptr when no years are asked for, when the table is older than a year table, when
// profiles are asked for and the table lacks their fields, or when the years it lists differ from
// years.
std::unique_ptr<RunSummaryRecords> RunSummaryRecords::open(const fs::path& projectDir, const std::vector<int>& years,
                                                           bool profiles)
{
    const fs::path file = projectDir / kRunSummaryTable;
    std::vector<fs::path> yearTables;
    for (int y : years)
        yearTables.push_back(projectDir / (year4(y) + ".dbf"));
    if (years.empty() || !upToDate(file, yearTables))
        return nullptr;
    static constexpr const char* kProfileFields[] = {"hom_0_14", "hom_15_64", "hom_65",    "mul_0_14",  "mul_15_64",
                                                     "mul_65",   "soma_idade", "med_idade", "med_antes", "med_na"};
    std::unique_ptr<RunSummaryRecords> s(new RunSummaryRecords(file));
    const RecordBytes& t = s->m_table;
    s->m_year = t.field("ano");
    s->m_mun = t.field("mun");
    s->m_men = t.field("hom");
    s->m_women = t.field("mul");
    if (profiles) {
        for (const char* name : kProfileFields) {
            if (!t.hasField(name))
                return nullptr; // a summary from before the profiles
            s->m_profile.push_back(t.field(name));
        }
    }
    // The years it lists, in order: the year's text is decoded only where it changes.
    std::vector<int> listed;
    std::string_view last;
    for (std::size_t r = 0; r < t.size(); ++r) {
        if (t.deleted(r))
            continue;
        const std::string_view raw = s->rawYear(r);
        if (!listed.empty() && raw == last)
            continue;
        last = raw;
        const int year = s->year(r);
        if (listed.empty() || listed.back() != year)
            listed.push_back(year);
    }
    if (listed != years)
        return nullptr;
    return s;
}

// Years are decoded from the stored number.
int RunSummaryRecords::year(std::size_t r) const
{
    return static_cast<int>(m_table.number(r, m_year));
}

// Requires open with profiles set, because m_profile is filled only then. Its indices follow
// kProfileFields: 0–2 are men's groups, 3–5 women's groups, then age sum, median, before and at.
AgeProfile RunSummaryRecords::profile(std::size_t r) const
{
    AgeProfile p;
    p.men = men(r);
    p.women = women(r);
    // totalByAge is taken from the sexes' totals, as the per-age counts are not stored.
    p.totalByAge = p.men + p.women;
    for (std::size_t g = 0; g < 3; ++g) {
        p.menGroups[g] = m_table.number(r, m_profile[g]);
        p.womenGroups[g] = m_table.number(r, m_profile[3 + g]);
    }
    // Whole persons: the sums by sex are exact, as are those over both sexes.
    p.young = p.menGroups[0] + p.womenGroups[0];
    p.adult = p.menGroups[1] + p.womenGroups[1];
    p.old = p.menGroups[2] + p.womenGroups[2];
    p.ageSum = m_table.number(r, m_profile[6]);
    p.medianAge = static_cast<int>(m_table.number(r, m_profile[7]));
    p.beforeMedian = m_table.number(r, m_profile[8]);
    p.atMedian = m_table.number(r, m_profile[9]);
    return p;
}

std::optional<std::vector<SummaryTotals>> readSummaryTotals(const fs::path& projectDir, const std::vector<int>& years,
                                                            const std::string& mun)
{
    // open has already checked that the listed years equal years, so the number of distinct year
    // runs equals years.size().
    const auto t = RunSummaryRecords::open(projectDir, years, false);
    if (!t)
        return std::nullopt;
    std::vector<SummaryTotals> totals;
    // The state: its own row of each year, the sum of its municipalities'
    // whole persons as the run wrote them (exact, so the same numbers); a
    // summary without them has its municipalities summed below.
    if (mun.empty()) {
        std::vector<std::size_t> stateRows;
        std::string_view year;
        std::size_t listed = 0;
        for (std::size_t r = 0; r < t->size(); ++r) {
            if (t->deleted(r))
                continue;
            // A new year is counted wherever the raw text changes, matching how open listed them.
            if (listed == 0 || t->rawYear(r) != year) {
                year = t->rawYear(r);
                ++listed;
            }
            if (t->mun(r) == kStateArea)
                stateRows.push_back(r);
        }
        // The state rows are used only when there is one per year and, in order, each has the
        // expected year. Otherwise totals is cleared and the state is rebuilt from its
        // municipalities.
        if (stateRows.size() == listed) {
            bool oneEach = true;
            for (std::size_t i = 0; i < stateRows.size() && oneEach; ++i) {
                totals.push_back(SummaryTotals{t->year(stateRows[i]), t->men(stateRows[i]), t->women(stateRows[i])});
                oneEach = totals.back().year == years[i];
            }
            if (oneEach)
                return totals;
            totals.clear();
        }
    }
    std::string_view lastYear;
    for (std::size_t r = 0; r < t->size(); ++r) {
        if (t->deleted(r))
            continue;
        // A year's rows come together, a row per municipality and the state's.
        const std::string_view m = t->mun(r);
        // Every year gets an entry even when the chosen municipality has no row in it, so that
        // year reads as zero men and zero women.
        if (totals.empty() || t->rawYear(r) != lastYear) {
            lastYear = t->rawYear(r);
            totals.push_back(SummaryTotals{t->year(r), 0, 0});
        }
        if (mun.empty() ? m == kStateArea : m != mun) // the state: the sum of its municipalities
            continue;
        totals.back().men += t->men(r);
        totals.back().women += t->women(r);
    }
    return totals;
}

std::optional<std::vector<SummaryRow>> readRunSummary(const fs::path& projectDir, const std::vector<int>& years,
                                                      bool profiles)
{
    // Without profiles, the state row is left out of the result.
    const auto t = RunSummaryRecords::open(projectDir, years, profiles);
    if (!t)
        return std::nullopt;
    std::vector<SummaryRow> rows;
    rows.reserve(t->size());
    for (std::size_t r = 0; r < t->size(); ++r) {
        if (t->deleted(r))
            continue;
        const std::string_view mun = t->mun(r);
        if (!profiles && mun == kStateArea)
            continue;
        SummaryRow s{t->year(r), std::string(mun), t->men(r), t->women(r), {}};
        if (profiles)
            s.profile = t->profile(r);
        rows.push_back(std::move(s));
    }
    return rows;
}

std::vector<CensusTotals> censusTotals(const Table& interp)
{
    // Values at fv index 0–3 are men and women of the first census, then men and women of the
    // second.
    const auto fm = static_cast<std::size_t>(interp.field("MUN")), fa = static_cast<std::size_t>(interp.field("IDADE"));
    const std::size_t fv[4] = {static_cast<std::size_t>(interp.field("HOM1")),
                               static_cast<std::size_t>(interp.field("MUL1")),
                               static_cast<std::size_t>(interp.field("HOM2")),
                               static_cast<std::size_t>(interp.field("MUL2"))};
    using ByAge = std::array<std::array<double, 81>, 4>;
    std::vector<std::string> order; // municipalities as they first appear
    std::unordered_map<std::string, ByAge> byMun;
    ByAge state{};
    ByAge* current = nullptr;
    std::string currentMun;
    for (const Row& r : interp.rows) {
        const double age = r[fa].toDouble();
        // Any age outside 0–80 or not a whole number makes the whole result empty, not just that
        // row.
        if (age < 0 || age > 80 || age != std::floor(age))
            return {};
        const auto a = static_cast<std::size_t>(age);
        // A municipality's rows follow each other: its place is looked up once.
        const std::string* code = r[fm].text();
        // A non-text municipality value (text() null) forces the lookup on every row. Pointers
        // into an unordered_map stay valid when it rehashes, so current can be kept across
        // insertions.
        if (!current || !code || *code != currentMun) {
            currentMun = r[fm].toText();
            auto [it, added] = byMun.try_emplace(currentMun, ByAge{});
            if (added)
                order.push_back(currentMun);
            current = &it->second;
        }
        for (std::size_t k = 0; k < 4; ++k) {
            const double v = r[fv[k]].toDouble();
            (*current)[k][a] += v;
            state[k][a] += v;
        }
    }
    // Sums each of the four columns over all ages into one CensusTotals row.
    const auto total = [](const ByAge& p, const std::string& mun) {
        double sum[4] = {};
        for (std::size_t k = 0; k < 4; ++k)
            for (double v : p[k])
                sum[k] += v;
        return CensusTotals{mun, sum[0], sum[1], sum[2], sum[3]};
    };
    std::vector<CensusTotals> rows;
    for (const std::string& mun : order)
        rows.push_back(total(byMun.at(mun), mun));
    // The state row comes last, after the municipalities in their first-seen order.
    rows.push_back(total(state, kStateArea));
    return rows;
}

namespace {

// Shortest text that reads back as the same double; empty if the buffer cannot hold it.
std::string exactText(double v)
{
    char buf[32];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, end) : std::string();
}

} // namespace

void writeCensusTotals(const fs::path& file, const fs::path& templ, const std::vector<CensusTotals>& rows,
                       const std::vector<CensusTotals>& counted)
{
    // Keys view the mun strings inside counted, which outlives the map. A duplicate municipality
    // keeps its first entry.
    std::unordered_map<std::string_view, const CensusTotals*> countedOf;
    for (const CensusTotals& c : counted)
        countedOf.emplace(c.mun, &c);
    TableWriter out(file, readSchema(templ));
    for (const CensusTotals& c : rows) {
        const auto k = countedOf.find(c.mun);
        const CensusTotals* n = k == countedOf.end() ? nullptr : k->second;
        // A municipality without counted totals gets empty counted fields, which
        // readCountedCensusTotals reads as having none.
        out.append({c.mun, exactText(c.men1), exactText(c.women1), exactText(c.men2), exactText(c.women2),
                    n ? exactText(n->men1) : "", n ? exactText(n->women1) : "", n ? exactText(n->men2) : "",
                    n ? exactText(n->women2) : ""});
    }
    out.commit();
}

std::optional<CensusTotals> readCensusTotals(const fs::path& projectDir, const std::string& mun)
{
    const fs::path file = projectDir / kCensusTotalsTable;
    // Only the interpolation table decides staleness here; the counted columns are checked in
    // readCountedCensusTotals.
    if (!fileExists(file) || !upToDate(file, {projectDir / tables::kInterp}))
        return std::nullopt;
    const RecordBytes t(file);
    const int fm = t.field("mun");
    const int fv[4] = {t.field("hom1"), t.field("mul1"), t.field("hom2"), t.field("mul2")};
    // An empty mun selects the state row.
    const std::string_view wanted = mun.empty() ? std::string_view(kStateArea) : std::string_view(mun);
    // When no row matches, the totals are still returned, with zero values and mun as given.
    CensusTotals c{mun};
    for (std::size_t r = 0; r < t.size(); ++r) {
        if (t.deleted(r) || t.rawText(r, fm) != wanted)
            continue;
        c.men1 = t.number(r, fv[0]);
        c.women1 = t.number(r, fv[1]);
        c.men2 = t.number(r, fv[2]);
        c.women2 = t.number(r, fv[3]);
        break;
    }
    return c;
}

std::optional<CensusTotals> readCountedCensusTotals(const fs::path& projectDir, const std::string& mun)
{
    const fs::path file = projectDir / kCensusTotalsTable;
    // Stale when either counted census table is newer than the totals table.
    if (!fileExists(file) ||
        !upToDate(file, {projectDir / tables::kCenso1Counted, projectDir / tables::kCenso2Counted}))
        return std::nullopt;
    const RecordBytes t(file);
    static constexpr const char* kCounted[] = {"hom1_cont", "mul1_cont", "hom2_cont", "mul2_cont"};
    int fv[4];
    for (std::size_t k = 0; k < 4; ++k) {
        if (!t.hasField(kCounted[k]))
            return std::nullopt; // written before the counted totals were kept
        fv[k] = t.field(kCounted[k]);
    }
    const int fm = t.field("mun");
    const std::string_view wanted = mun.empty() ? std::string_view(kStateArea) : std::string_view(mun);
    for (std::size_t r = 0; r < t.size(); ++r) {
        if (t.deleted(r) || t.rawText(r, fm) != wanted)
            continue;
        // An empty counted field means no counted totals for that row, not zero.
        for (int f : fv)
            if (t.rawText(r, f).empty())
                return std::nullopt;
        return CensusTotals{mun, t.number(r, fv[0]), t.number(r, fv[1]), t.number(r, fv[2]), t.number(r, fv[3])};
    }
    return std::nullopt;
}

} // namespace demovia
