// What syncing costs a run: 30 year tables of a large state (5.3 MB each) written
// through the door (a) without any sync, (b) synced once at the end as a run does,
// (c) each synced at its commit.
//
// usage: demovia_sync_bench [FOLDER] [FILES] [MB]   (default: /tmp 30 5.3)
#include "data/atomic_file.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

using namespace demovia;
using Clock = std::chrono::steady_clock;

static double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

int main(int argc, char** argv)
{
    const fs::path base = argc > 1 ? argv[1] : fs::temp_directory_path().string();
    const int files = argc > 2 ? std::atoi(argv[2]) : 30;
    const double mb = argc > 3 ? std::atof(argv[3]) : 5.3;
    const fs::path dir = base / ("demovia-sync-bench." + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string bytes(static_cast<std::size_t>(mb * 1e6), ' ');
    auto writeAll = [&](Durability d) {
        for (int y = 0; y < files; ++y)
            writeFileAtomically(dir / (std::to_string(2011 + y) + ".dbf"), bytes, d);
    };
    writeAll(Durability::Deferred); // the files exist, as they do from a run to the next
    std::system("sync");

    auto t0 = Clock::now();
    writeAll(Durability::Deferred);
    auto t1 = Clock::now();
    std::system("sync");

    auto t2 = Clock::now();
    double writes = 0;
    {
        DeferredSync sync;
        writeAll(Durability::Deferred);
        writes = seconds(t2, Clock::now());
        sync.finish();
    }
    auto t3 = Clock::now();

    writeAll(Durability::Synced);
    auto t4 = Clock::now();

    std::printf("%d files of %.1f MB in %s\n", files, mb, dir.c_str());
    std::printf("no sync:              %.3f s\n", seconds(t0, t1));
    std::printf("one sync at the end:  %.3f s (writes %.3f s, sync %.3f s)\n", seconds(t2, t3), writes,
                seconds(t2, t3) - writes);
    std::printf("each file synced:     %.3f s\n", seconds(t3, t4));
    fs::remove_all(dir);
    return 0;
}
