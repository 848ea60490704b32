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

void addSummaryYear(std::vector<SummaryRow>& rows, int year, const std::vector<std::string>& muns,
                    const double* men, const double* women)
{
    for (std::size_t m = 0; m < muns.size(); ++m) {
        SummaryRow r{year, muns[m], 0, 0};
        for (std::size_t a = 0; a < 81; ++a) {
            r.men += men[m * 81 + a];
            r.women += women[m * 81 + a];
        }
        rows.push_back(std::move(r));
    }
}

void writeRunSummary(const fs::path& file, const fs::path& templ, const std::vector<SummaryRow>& rows)
{
    TableWriter out(file, readSchema(templ));
    for (const SummaryRow& r : rows)
        out.append({year4(r.year), r.mun, r.men, r.women});
    out.commit();
}

std::optional<std::vector<SummaryRow>> readRunSummary(const fs::path& projectDir, const std::vector<int>& years)
{
    const fs::path file = projectDir / kRunSummaryTable;
    std::vector<fs::path> yearTables;
    for (int y : years)
        yearTables.push_back(projectDir / (year4(y) + ".dbf"));
    if (years.empty() || !upToDate(file, yearTables))
        return std::nullopt;
    const Table t = readTable(file);
    const auto fa = static_cast<std::size_t>(t.field("ano")), fm = static_cast<std::size_t>(t.field("mun")),
               fh = static_cast<std::size_t>(t.field("hom")), fw = static_cast<std::size_t>(t.field("mul"));
    std::vector<SummaryRow> rows;
    rows.reserve(t.rows.size());
    std::vector<int> listed;
    for (const Row& r : t.rows) {
        SummaryRow s{static_cast<int>(r[fa].toInt()), r[fm].toText(), r[fh].toDouble(), r[fw].toDouble()};
        if (listed.empty() || listed.back() != s.year)
            listed.push_back(s.year);
        rows.push_back(std::move(s));
    }
    if (listed != years)
        return std::nullopt;
    return rows;
}

} // namespace demovia
