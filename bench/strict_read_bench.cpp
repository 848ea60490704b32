// Times reading year tables strictly (a blank numeric cell is damage, the
// records must match the file's size) against the lenient way (a blank cell
// is empty), through both readers: the whole table (readTable) and the record
// bytes (RecordBytes, every numeric cell asked for).
//   strict_read_bench [FOLDER] [RUNS]
// FOLDER: a project folder whose year tables (yyyy.dbf) are read; without it,
// 30 synthetic year tables of 853 municipalities x 81 ages are written to a
// temporary folder first. RUNS: repetitions of each way (default 3, best kept).
#include "data/schema.h"
#include "data/table.h"
#include "data/table_catalogue.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

using namespace demovia;

namespace {

// Keeps only top-level files named four digits then ".dbf", such as "2011.dbf" (8 characters);
// "2011a.dbf" or "ab12.dbf" are skipped. Sorting puts the years in name order.
std::vector<fs::path> yearTables(const fs::path& dir)
{
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string n = e.path().filename().string();
        if (n.size() == 8 && n.substr(4) == ".dbf" &&
            std::all_of(n.begin(), n.begin() + 4, [](char c) { return c >= '0' && c <= '9'; }))
            out.push_back(e.path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// 30 years of 853 municipalities x 81 ages, with plausible counts.
void writeSynthetic(const fs::path& dir)
{
    // Each year gets its own TableImage of 853 × 81 = 69,093 rows, written with the same fields
    // the year tables use.
    const std::vector<FieldDef> fields = templateDef(demovia::tables::kPsFinais).fields;
    for (int y = 2011; y <= 2040; ++y) {
        TableImage t(fields, 853 * 81);
        std::size_t r = 0;
        for (int m = 1; m <= 853; ++m)
            for (int a = 0; a <= 80; ++a, ++r) {
                char mun[8], group[8], age[8];
                // The municipality code is m × 10 in four digits: m = 1 gives "0010", m = 853
                // gives "8530".
                std::snprintf(mun, sizeof mun, "%04d", m * 10);
                // The age group is a / 5 + 1 in three digits: ages 0 to 4 give "001", age 80 gives
                // "017".
                std::snprintf(group, sizeof group, "%03d", std::min(a / 5 + 1, 17));
                std::snprintf(age, sizeof age, "%d", a);
                // Example: m = 1, a = 0, y = 2011 gives (7 + 0 + 2011) % 400 = 18, so men = 58.37
                // and women = 60.1211.
                const double men = 40.0 + (m * 7 + a * 3 + y) % 400 + 0.37, women = men * 1.03;
                t.setText(r, 0, std::to_string(y));
                t.setText(r, 1, mun);
                t.setText(r, 2, group);
                t.setNumber(r, 3, a);
                // The whole-number columns truncate through long long rather than round: 58.37
                // becomes 58 and 60.1211 becomes 60. Columns 6 and 7 keep the decimals.
                t.setNumber(r, 4, static_cast<double>(static_cast<long long>(men)));
                t.setNumber(r, 5, static_cast<double>(static_cast<long long>(women)));
                t.setNumber(r, 6, men);
                t.setNumber(r, 7, women);
            }
        t.write(dir / (std::to_string(y) + ".dbf"));
    }
}

// Returns wall seconds and hands f's result back through checksum, so the strict and lenient sums
// can be compared afterwards.
double secondsOf(const std::function<double()>& f, double& checksum)
{
    const auto t0 = std::chrono::steady_clock::now();
    checksum = f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace

int main(int argc, char** argv)
{
    // With no FOLDER argument the path stays empty, which selects the synthetic tables below.
    fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::path();
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    fs::path scratch;
    try {
        if (dir.empty()) {
            // The process id in the name keeps two runs at once from sharing or deleting each
            // other's folder.
            scratch = fs::temp_directory_path() / ("strict_read_bench." + std::to_string(::getpid()));
            fs::create_directories(scratch);
            writeSynthetic(scratch);
            dir = scratch;
        }
        const std::vector<fs::path> files = yearTables(dir);
        if (files.empty()) {
            std::fprintf(stderr, "nenhuma tabela de ano em %s\n", dir.string().c_str());
            return 1;
        }
        std::uintmax_t bytes = 0;
        for (const auto& f : files)
            bytes += fs::file_size(f);

        // Builds one reader per blank-cell mode. blanks is captured by value because this outer
        // lambda's parameter ends when it returns. files is captured by reference and lives in
        // main until the timing ends. The checksum is the sum of column 4 over every row.
        const auto wholeTables = [&](BlankCells blanks) {
            return [&files, blanks] {
                double sum = 0;
                for (const auto& f : files) {
                    const Table t = readTable(f, {}, blanks);
                    for (const Row& r : t.rows)
                        sum += r[4].toDouble();
                }
                return sum;
            };
        };
        // Sums every numeric cell rather than column 4 alone, so its checksum is not comparable
        // with the readTable ones and is never compared.
        const auto recordBytes = [&] {
            return [&files] {
                double sum = 0;
                for (const auto& f : files) {
                    const RecordBytes t(f);
                    const int nf = static_cast<int>(t.fields().size());
                    for (std::size_t r = 0; r < t.size(); ++r)
                        for (int i = 0; i < nf; ++i)
                            if (t.fields()[static_cast<std::size_t>(i)].isNumeric())
                                sum += t.number(r, i);
                }
                return sum;
            };
        };
        struct Way {
            const char* name;
            std::function<double()> read;
            // best starts at 1e300 so that the first timed run always replaces it.
            double best = 1e300, checksum = 0;
        };
        std::vector<Way> ways = {{"readTable, lenient", wholeTables(BlankCells::Empty)},
                                 {"readTable, strict", wholeTables(BlankCells::Damaged)},
                                 {"RecordBytes (strict)", recordBytes()}};
        // Interleaved, so that a busy neighbour weighs on every way alike.
        for (int i = 0; i < runs; ++i)
            for (Way& w : ways)
                w.best = std::min(w.best, secondsOf(w.read, w.checksum));
        std::printf("%zu year tables, %.1f MB, in %s; best of %d\n", files.size(), bytes / 1e6,
                    dir.string().c_str(), runs);
        for (std::size_t i = 0; i < ways.size(); ++i) {
            const Way& w = ways[i];
            std::printf("  %-22s %.3f s", w.name, w.best);
            // Row 1 (strict readTable) is set against row 0 (lenient): a ratio above 1 means
            // strict reading took longer. The note flags the two modes giving different column-4
            // totals.
            if (i == 1)
                std::printf("   strict / lenient %.3f%s", w.best / ways[i - 1].best,
                            w.checksum == ways[i - 1].checksum ? "" : "  (sums differ!)");
            std::printf("\n");
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        // Only the synthetic scratch folder is removed, on failure as well; a FOLDER given on the
        // command line is never deleted.
        if (!scratch.empty())
            fs::remove_all(scratch);
        return 1;
    }
    if (!scratch.empty())
        fs::remove_all(scratch);
    return 0;
}
