#pragma once
// Work on rows that do not depend on each other, split between two cores.
#include <cstddef>
#include <exception>
#include <thread>

namespace demovia {

// Calls work(from, to) over [0, rows): on this thread for the first half and
// on a second one for the second half when the machine has two cores and
// there are at least minRows rows; else once over all of them. An error of
// the first half is thrown before one of the second, so the error thrown is
// the one a single pass would have met first.
template <class Work>
void inTwoHalves(std::size_t rows, std::size_t minRows, const Work& work)
{
    const std::size_t half = std::thread::hardware_concurrency() > 1 && rows >= minRows ? rows / 2 : rows;
    if (half == rows) {
        work(std::size_t{0}, rows);
        return;
    }
    std::exception_ptr second;
    std::thread other([&] {
        try {
            work(half, rows);
        } catch (...) {
            second = std::current_exception();
        }
    });
    std::exception_ptr first;
    try {
        work(std::size_t{0}, half);
    } catch (...) {
        first = std::current_exception();
    }
    other.join();
    if (first)
        std::rethrow_exception(first);
    if (second)
        std::rethrow_exception(second);
}

} // namespace demovia
