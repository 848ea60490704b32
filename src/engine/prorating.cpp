// Step 7: every projected year scaled to the state's projection, age by age
// and sex by sex, so that the whole persons of the municipalities add up.
#include "engine/calculo.h"

#include "data/error.h"
#include "data/text_util.h"

#include <algorithm>
#include <array>
#include <vector>

namespace demovia::calculo {

void scaleToTarget(double* v, std::size_t n, const double* target, int year, bool female)
{
    // Read in memory order, a municipality at a time: the sums by age first.
    std::array<double, kAges> t{};
    for (std::size_t m = 0; m < n; ++m) {
        double* row = v + m * kAges;
        for (int a = 0; a < kAges; ++a) {
            // A value below zero is no person: scaled, it would become more
            // of them, and the adjustment could not make up for it. Where the
            // state has nobody of an age, neither has any municipality.
            if (row[a] < 0 || target[a] == 0)
                row[a] = 0;
            t[a] += roundHalfEven(row[a]);
        }
    }
    std::array<double, kAges> q{};
    for (int a = 0; a < kAges; ++a) {
        const double u = target[a];
        if (u == 0) {
            q[a] = 1; // all of them none already
            continue;
        }
        if (t[a] == 0)
            throw ArithmeticError("Divisão por zero no prorrateio do ano " + year4(year) + ", " +
                                  (female ? "mulheres" : "homens") + ", idade " + age3(a) +
                                  ": os municípios somam 0 pessoas e a UF " + formatGeneral(u));
        q[a] = t[a] / u;
    }
    for (std::size_t m = 0; m < n; ++m) {
        double* row = v + m * kAges;
        for (int a = 0; a < kAges; ++a)
            row[a] /= q[a];
    }
}

namespace {

// Adds persons to a value so that its whole persons move by exactly that many.
// A value of exactly k + 0.5 would otherwise move by one more or one less
// (half to even), and the municipalities would miss the state by a person.
void addWholePersons(double& value, double persons)
{
    const double before = roundHalfEven(value);
    value += persons;
    if (roundHalfEven(value) != before + persons)
        value = before + persons;
}

// The whole persons of one age shared among the cells of `largest` (all of
// them at `top` whole persons): d div |largest| to each, then one at a time in
// municipality order until d is used up.
void shareAmong(double* v, const std::vector<std::size_t>& largest, long long d)
{
    const long long size = static_cast<long long>(largest.size());
    const long long each = d / size;
    for (std::size_t m : largest)
        addWholePersons(v[m * kAges], static_cast<double>(each));
    d %= size;
    for (std::size_t i = 0; d != 0; i = (i + 1) % largest.size()) {
        const int unit = d > 0 ? 1 : -1;
        addWholePersons(v[largest[i] * kAges], unit);
        d -= unit;
    }
}

} // namespace

void adjustToTarget(double* v, std::size_t n, const double* target)
{
    // Whole persons left over go to the largest municipality (or are shared
    // among those tied for largest, in municipality order). Persons to take
    // away are taken the same way, but never below zero: what the largest
    // cannot give empties them and is taken from the next largest. With
    // municipalities of a few persons per age the scaling can leave many more
    // persons over than the largest one holds.
    std::array<double, kAges> sums{}; // in memory order, a municipality at a time
    for (std::size_t m = 0; m < n; ++m)
        for (int a = 0; a < kAges; ++a)
            sums[a] += roundHalfEven(v[m * kAges + a]);
    std::vector<std::size_t> largest;
    for (int a = 0; a < kAges; ++a) {
        double* age = v + a;
        long long d = static_cast<long long>(target[a] - sums[a]);
        bool first = true;
        while (d != 0) {
            // The largest whole persons, among those that still have some to
            // give once the first round is done.
            double top = 0;
            largest.clear();
            for (std::size_t m = 0; m < n; ++m) {
                const double r = roundHalfEven(age[m * kAges]);
                if (r > top) {
                    top = r;
                    largest.clear();
                }
                if (r == top && (first || r > 0))
                    largest.push_back(m);
            }
            first = false;
            if (largest.empty())
                break;
            const long long room = static_cast<long long>(top) * static_cast<long long>(largest.size());
            if (d > 0 || -d <= room) {
                shareAmong(age, largest, d);
                // 3.5 less 4 whole persons is -0.5: no person, kept as none.
                for (std::size_t m : largest)
                    age[m * kAges] = std::max(age[m * kAges], 0.0);
                break;
            }
            for (std::size_t m : largest)
                age[m * kAges] = 0;
            d += room;
        }
    }
}

void prorate(double* v, std::size_t n, const double* target, int year, bool female)
{
    scaleToTarget(v, n, target, year, female);
    adjustToTarget(v, n, target);
}

} // namespace demovia::calculo
