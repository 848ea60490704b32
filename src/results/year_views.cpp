/*
 * Finds a projected year's table on disk, reads it, and builds its sums per age group and per
 * municipality in memory. It also builds the SQL statements that export and print run for those
 * same two views. sumsBy makes one pass that joins consecutive rows of one key, then sorts and
 * merges only when that pass left the groups out of order. readYearViews lets any failure
 * propagate, while loadYearViews records each view's failure and stops at the first one.
 * readStepTables reads the step tables on the calling thread and one helper thread, which share an
 * atomic index.
 */
#include "results/year_views.h"

#include "data/error.h"
#include "data/project.h"
#include "data/sql_engine.h"
#include "data/table_catalogue.h"
#include "data/text_util.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <thread>

namespace demovia {

namespace {

// The summed columns: sums[i] in sumsBy is the position of kSums[i], and the output appends the
// totals in this same order.
constexpr std::array<const char*, 4> kSums{"hom_int", "mul_int", "hom_dec", "mul_dec"};

// A group in progress. key compares lexicographically as texts, so sorting orders by ano, then
// mun, then faixa.
struct Group {
    std::array<std::string, 3> key; // ano, mun, faixa (the last empty for the totals)
    std::array<double, 4> sums{};
};

// Hands back the stored text without copying when the value holds text; otherwise converts into
// scratch, so the result is valid only until that scratch is written again.
const std::string& textOf(const Value& v, std::string& scratch)
{
    if (const std::string* t = v.text())
        return *t;
    scratch = v.toText();
    return scratch;
}

// One pass over the rows: consecutive rows of one key (the year table keeps
// a municipality's ages together) add into one group; the groups are then
// put in key order and equal keys met apart are merged.
Table sumsBy(const Table& year, bool byGroup)
{
    const int ano = year.field("ano"), mun = year.field("mun");
    const int faixa = byGroup ? year.field("faixa") : -1;
    std::array<int, 4> sums{};
    for (std::size_t i = 0; i < kSums.size(); ++i)
        sums[i] = year.field(kSums[i]);

    std::vector<Group> groups;
    groups.reserve(byGroup ? year.rows.size() / 4 : year.rows.size() / 60 + 1);
    // One scratch per key field, so the three references a, m and f stay valid together within a
    // row.
    std::string s0, s1, s2;
    for (const Row& r : year.rows) {
        const std::string& a = textOf(r[static_cast<std::size_t>(ano)], s0);
        const std::string& m = textOf(r[static_cast<std::size_t>(mun)], s1);
        // In the totals view f refers to s2, which is never written and stays empty, so it equals
        // the empty key[2] of every totals group.
        const std::string& f = byGroup ? textOf(r[static_cast<std::size_t>(faixa)], s2) : s2;
        // A new group starts whenever any key field differs from the previous row's. Example: rows
        // (2020,0001,A), (2020,0001,A), (2020,0002,A) give two groups, the first summing two rows.
        if (groups.empty() || groups.back().key[1] != m || groups.back().key[2] != f || groups.back().key[0] != a) {
            Group g;
            g.key = {a, m, byGroup ? f : std::string()};
            groups.push_back(std::move(g));
        }
        Group& g = groups.back();
        for (std::size_t i = 0; i < sums.size(); ++i)
            g.sums[i] += r[static_cast<std::size_t>(sums[i])].toDouble();
    }
    const auto less = [](const Group& x, const Group& y) { return x.key < y.key; };
    // The pass already joins consecutive equal keys, so a sorted list has no equal neighbours and
    // needs no merge. stable_sort puts equal keys next to each other: for example B, A, B becomes
    // A, B, B, which merges to A, B with both B sums added.
    if (!std::is_sorted(groups.begin(), groups.end(), less)) {
        std::stable_sort(groups.begin(), groups.end(), less);
        std::vector<Group> merged;
        for (Group& g : groups) {
            if (!merged.empty() && merged.back().key == g.key) {
                for (std::size_t i = 0; i < g.sums.size(); ++i)
                    merged.back().sums[i] += g.sums[i];
            } else
                merged.push_back(std::move(g));
        }
        groups = std::move(merged);
    }

    // Key fields first (faixa only in the age-group view), then the four sums in kSums order.
    Table out;
    out.fields = {{"ano", 'C', 4, 0}, {"mun", 'C', 4, 0}};
    if (byGroup)
        out.fields.push_back({"faixa", 'C', 3, 0});
    out.fields.insert(out.fields.end(), {{"hom_int", 'N', 20, 0},
                                         {"mul_int", 'N', 20, 0},
                                         {"hom_dec", 'N', 20, 6},
                                         {"mul_dec", 'N', 20, 6}});
    out.rows.reserve(groups.size());
    for (Group& g : groups) {
        Row row;
        row.reserve(out.fields.size());
        // Keys are moved out because groups is not read after this loop.
        row.emplace_back(std::move(g.key[0]));
        row.emplace_back(std::move(g.key[1]));
        if (byGroup)
            row.emplace_back(std::move(g.key[2]));
        for (double s : g.sums)
            row.emplace_back(s);
        out.rows.push_back(std::move(row));
    }
    return out;
}

} // namespace

fs::path yearTableFile(const fs::path& projectDir, const std::string& yearText)
{
    return fs::path(folderText(projectDir) + yearText + ".dbf");
}

std::string ageGroupViewStatement(const fs::path& yearFile)
{
    // Groups and orders by the same fields sumsBy sorts on, which is what makes the in-memory view
    // match this statement's rows.
    return "select ano, mun, faixa, sum (hom_int) as hom_int, sum (mul_int) as mul_int, sum (hom_dec) as "
           "hom_dec, sum (mul_dec) as mul_dec from " +
           quotedTable(yearFile) + " group by ano, mun, faixa order by ano, mun, faixa;";
}

std::string totalsViewStatement(const fs::path& yearFile)
{
    return "select ano, mun, sum (hom_int) as hom_int, sum (mul_int) as mul_int, sum (hom_dec) as hom_dec, "
           "sum (mul_dec) as mul_dec from " +
           quotedTable(yearFile) + " group by ano, mun order by ano, mun;";
}

Table ageGroupView(const Table& year) { return sumsBy(year, true); }
Table totalsView(const Table& year) { return sumsBy(year, false); }

YearViews readYearViews(const fs::path& projectDir, const std::string& yearText)
{
    YearViews v;
    v.file = resolveFile(yearTableFile(projectDir, yearText));
    // The year table is read once, and both views are derived from that one copy.
    v.ages = readTable(v.file);
    v.groups = ageGroupView(v.ages);
    v.totals = totalsView(v.ages);
    return v;
}

namespace {

// A failure's text, never empty: the windows show it after "Erro original: ".
std::string failureText(const std::exception& e)
{
    // e.what() may be empty; the fallback keeps the text after "Erro original: " from being blank.
    std::string text = e.what();
    return text.empty() ? "erro de leitura" : text;
}

} // namespace

YearViewsShown loadYearViews(const fs::path& projectDir, const std::string& yearText)
{
    YearViewsShown v;
    v.file = resolveFile(yearTableFile(projectDir, yearText));
    try {
        // Nothing read leaves groups and totals unset; the early return below skips both.
        v.ages = readTable(v.file);
    } catch (const std::exception& e) {
        v.agesFailure = e.what();
        return v;
    }
    try {
        // A failure here returns before the totals, so totals stays unset with no failure text.
        v.groups = ageGroupView(*v.ages);
    } catch (const std::exception& e) {
        v.groupsFailure = e.what();
        return v;
    }
    try {
        v.totals = totalsView(*v.ages);
    } catch (const std::exception& e) {
        v.totalsFailure = e.what();
    }
    return v;
}

std::vector<StepTable> readStepTables(const fs::path& projectDir)
{
    // Only grids with a file are kept, so out[i] matches files[i], not the i-th entry of
    // kResultGrids.
    std::vector<fs::path> files;
    for (const auto& grid : tables::kResultGrids)
        if (grid.file)
            files.push_back(projectDir / grid.file);
    // out is sized up front, so each thread writes only the slots it took and no lock is needed.
    std::vector<StepTable> out(files.size());
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        // Each next++ hands one index to exactly one of the two threads; a thread stops once its
        // index reaches the count.
        for (std::size_t i; (i = next++) < files.size();) {
            try {
                // A file that does not exist leaves both the table and the failure empty.
                if (fileExists(files[i]))
                    out[i].table = readTable(resolveFile(files[i]));
            } catch (const std::exception& e) {
                out[i].failure = failureText(e);
            }
        }
    };
    std::thread helper(work);
    work();
    // Joining before returning ensures every slot has been filled by the time out is handed back.
    helper.join();
    return out;
}

} // namespace demovia
