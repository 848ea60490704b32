// Times the readers of the published files on the real national files:
//   published_bench [DATA_DIR] [UF] [RUNS]
// DATA_DIR holds POPSBR10.zip and the IBGE projection workbook (default
// /work/shared/realdata), UF the state (default 31, Minas Gerais), RUNS the
// repetitions (default 5). Prints each read's report once, then the times.
#include "data/published/published.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

using namespace demovia;

namespace {

void timeIt(const char* what, int runs, const std::function<ReadReport()>& read)
{
    // Wall time, and the process's CPU time: the machine is shared, and a busy
    // neighbour stretches the first without touching the second.
    const auto cpuNow = [] {
        timespec ts{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
        return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
    };
    std::vector<double> secs, cpu;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = cpuNow();
        const ReadReport r = read();
        cpu.push_back(cpuNow() - c0);
        secs.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        if (i == 0)
            std::printf("%s\n", r.text().c_str());
    }
    std::sort(secs.begin(), secs.end());
    std::sort(cpu.begin(), cpu.end());
    std::printf("%-40s wall: best %.3f s, median %.3f s, worst %.3f s; CPU: median %.3f s (%d runs)\n\n", what,
                secs.front(), secs[secs.size() / 2], secs.back(), cpu[cpu.size() / 2], runs);
}

} // namespace

int main(int argc, char** argv)
{
    const std::string dir = argc > 1 ? argv[1] : "/work/shared/realdata";
    const int uf = argc > 2 ? std::atoi(argv[2]) : 31;
    const int runs = argc > 3 ? std::atoi(argv[3]) : 5;
    try {
        timeIt("DATASUS POPSBR10.zip, one state", runs,
               [&] { return readCensusFile(dir + "/POPSBR10.zip", uf, std::nullopt).report; });
        timeIt("IBGE projection workbook, one state", runs, [&] {
            return readStateProjection(dir + "/projecoes_2018_populacao_idade_simples_2010_2060_20201209.xls", uf)
                .report;
        });
        timeIt("IBGE indicators workbook, fertility", runs,
               [&] { return readFertility(dir + "/projecoes_2018_indicadores.xls", uf).report; });
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
