#pragma once
#include <optional>
#include <string>

namespace demovia {

// The values a projection can take from its inputs. A value outside its range
// is refused where it enters (import, typing) and again before a run, which
// would otherwise project negative persons or divide by zero.
struct ValueRange {
    double min = 0;
    double max = 0;        // +infinity: no upper bound
    bool minExcluded = false; // survival at birth must be above 0
    const char* what = ""; // "uma contagem de pessoas", as the message names it
};

namespace ranges {
extern const ValueRange kCount;         // census counts, state projection cells, municipal totals: 0 or more
extern const ValueRange kFertilityRate; // 0 to 0.5 births per woman and year
extern const ValueRange kBirthSurvival; // above 0, at most 1
extern const ValueRange kSexRatio;      // 90 to 120 boys per 100 girls
} // namespace ranges

// Why v is outside r ("-3 está fora da faixa: uma contagem de pessoas deve
// ser maior ou igual a 0"), or nothing when it is inside. shown is the value
// as the person wrote it; empty shows v.
std::optional<std::string> rangeProblem(double v, const ValueRange& r, const std::string& shown = {});

// The sex ratio at birth as typed or kept (a whole number of boys per 100
// girls): the reason it cannot be used, or nothing.
std::optional<std::string> sexRatioProblem(const std::string& text);

} // namespace demovia
