// The floor of a run: the 30 year tables of 853 municipalities × 81 ages,
// with plausible populations, formatted and written through the program's
// generic table writer on two threads (as the run formats on two), with no
// projection and nothing read. Its wall time is what a run that only wrote its
// results would take; bench/run_bench.sh sets the run and the readers against it.
// usage: demovia_floor FOLDER [MUNICIPALITIES] [YEARS]
#include "data/schema.h"
#include "data/table.h"
#include "data/text_util.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <thread>
#include <vector>

using namespace demovia;

namespace {

// A year of municipalities of different sizes, ageing and growing a little
// every year, with the decimals a projection leaves.
void writeYear(const fs::path& folder, const std::vector<FieldDef>& fields, int municipalities, int year)
{
    TableWriter out(resolveFile(folder / (year4(year) + ".dbf")), fields);
    const std::string yearText = year4(year);
    for (int m = 0; m < municipalities; ++m) {
        const std::string mun = mun4(m + 1);
        const double size = 40.0 + (m * 7919 % 1000) * 3.1;
        for (int a = 0; a <= 80; ++a) {
            const double shape = (a < 60 ? 1.0 : 1.0 - (a - 60) / 30.0) * (1.0 + 0.002 * (year - 2010));
            const double men = size * shape * (1.0 + 0.013 * ((m + a) % 7)) + 0.37 * (a % 3);
            const double women = size * shape * (1.0 + 0.011 * ((m + 2 * a) % 5)) + 0.29 * (a % 4);
            out.append({yearText, mun, age3(a / 5 + 1), a, roundHalfEven(men), roundHalfEven(women), men, women});
        }
    }
    out.commit();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "uso: demovia_floor PASTA [MUNICIPIOS] [ANOS]\n");
        return 2;
    }
    const fs::path folder = argv[1];
    const int municipalities = argc > 2 ? std::atoi(argv[2]) : 853;
    const int years = argc > 3 ? std::atoi(argv[3]) : 30;
    const std::vector<FieldDef> fields = templateDef("PsFinais.dbf").fields;
    std::exception_ptr failed[2];
    auto half = [&](int part) {
        try {
            for (int y = part; y < years; y += 2)
                writeYear(folder, fields, municipalities, 2011 + y);
        } catch (...) {
            failed[part] = std::current_exception();
        }
    };
    std::thread other(half, 1);
    half(0);
    other.join();
    for (const auto& f : failed)
        if (f) {
            try {
                std::rethrow_exception(f);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "%s\n", e.what());
                return 1;
            }
        }
    return 0;
}
