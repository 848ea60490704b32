#include "results/run_summary.h"

#include "data/text_util.h"

namespace demovia {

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
        const std::size_t g = a < 15 ? 0 : a < 65 ? 1 : 2;
        (g == 0 ? p.young : g == 1 ? p.adult : p.old) += both[a];
        p.menGroups[g] += men[a];
        p.womenGroups[g] += women[a];
        p.ageSum += both[a] * (a == 80 ? 82.5 : static_cast<double>(a) + 0.5);
    }
    const double half = (p.men + p.women) / 2;
    double before = 0;
    for (std::size_t a = 0; a < both.size(); ++a) {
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

std::optional<std::vector<SummaryRow>> readRunSummary(const fs::path& projectDir, const std::vector<int>& years,
                                                      bool profiles)
{
    const fs::path file = projectDir / kRunSummaryTable;
    std::vector<fs::path> yearTables;
    for (int y : years)
        yearTables.push_back(projectDir / (year4(y) + ".dbf"));
    if (years.empty() || !upToDate(file, yearTables))
        return std::nullopt;
    static constexpr const char* kProfileFields[] = {"hom_0_14", "hom_15_64", "hom_65",    "mul_0_14",  "mul_15_64",
                                                     "mul_65",   "soma_idade", "med_idade", "med_antes", "med_na"};
    // Only the columns asked for are decoded: the totals' readers skip the profiles.
    std::vector<std::string_view> wanted{"ano", "mun", "hom", "mul"};
    if (profiles)
        wanted.insert(wanted.end(), std::begin(kProfileFields), std::end(kProfileFields));
    const Table t = readTable(file, wanted);
    const auto fa = static_cast<std::size_t>(t.field("ano")), fm = static_cast<std::size_t>(t.field("mun")),
               fh = static_cast<std::size_t>(t.field("hom")), fw = static_cast<std::size_t>(t.field("mul"));
    std::vector<std::size_t> fp;
    if (profiles) {
        for (const char* name : kProfileFields) {
            const int f = t.field(name);
            if (f < 0)
                return std::nullopt; // a summary from before the profiles
            fp.push_back(static_cast<std::size_t>(f));
        }
    }
    std::vector<SummaryRow> rows;
    rows.reserve(t.rows.size());
    std::vector<int> listed;
    for (const Row& r : t.rows) {
        const int year = static_cast<int>(r[fa].toInt());
        if (listed.empty() || listed.back() != year)
            listed.push_back(year);
        const std::string* mun = r[fm].text();
        if (!profiles && mun && *mun == kStateArea)
            continue;
        SummaryRow s{year, mun ? *mun : r[fm].toText(), r[fh].toDouble(), r[fw].toDouble(), {}};
        if (profiles) {
            AgeProfile& p = s.profile;
            p.men = s.men;
            p.women = s.women;
            p.totalByAge = s.men + s.women;
            for (std::size_t g = 0; g < 3; ++g) {
                p.menGroups[g] = r[fp[g]].toDouble();
                p.womenGroups[g] = r[fp[3 + g]].toDouble();
            }
            // Whole persons: the sums by sex are exact, as are those over both sexes.
            p.young = p.menGroups[0] + p.womenGroups[0];
            p.adult = p.menGroups[1] + p.womenGroups[1];
            p.old = p.menGroups[2] + p.womenGroups[2];
            p.ageSum = r[fp[6]].toDouble();
            p.medianAge = static_cast<int>(r[fp[7]].toInt());
            p.beforeMedian = r[fp[8]].toDouble();
            p.atMedian = r[fp[9]].toDouble();
        }
        rows.push_back(std::move(s));
    }
    if (listed != years)
        return std::nullopt;
    return rows;
}

} // namespace demovia
