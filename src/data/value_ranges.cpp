/*
 * Defines the ranges of the projection inputs and turns a value outside one into a Portuguese
 * message. rangeProblem tests the bounds and words the rule by the shape of the range.
 * sexRatioProblem first requires one to three digits, then applies the sex ratio range.
 */
#include "data/value_ranges.h"

#include "data/text_util.h"

#include <cmath>
#include <limits>

namespace demovia {

namespace ranges {
constexpr double kNoLimit = std::numeric_limits<double>::infinity();
const ValueRange kCount{0, kNoLimit, false, "uma contagem de pessoas"};
const ValueRange kFertilityRate{0, 0.5, false, "uma taxa de fecundidade"};
const ValueRange kBirthSurvival{0, 1, true, "uma razão de sobrevivência ao nascer"};
const ValueRange kSexRatio{90, 120, false, "a razão de sexo ao nascimento"};
} // namespace ranges

namespace {

// 0.5 as "0,5": the limits are shown as a Brazilian reader writes them.
std::string limitText(double v)
{
    std::string s = formatGeneral(v);
    for (char& c : s)
        if (c == '.')
            c = ',';
    return s;
}

} // namespace

std::optional<std::string> rangeProblem(double v, const ValueRange& r, const std::string& shown)
{
    // The negated comparisons are true for NaN, so NaN always counts as outside. isfinite also
    // rejects +infinity, even against kCount's infinite maximum.
    const bool below = r.minExcluded ? !(v > r.min) : !(v >= r.min);
    const bool above = !(v <= r.max);
    if (!below && !above && std::isfinite(v))
        return std::nullopt;
    std::string rule;
    // The wording follows the range. No upper bound gives "maior ou igual", an excluded minimum
    // gives "maior que ... e no máximo", and any other range gives "vai de ... a".
    if (std::isinf(r.max))
        rule = "deve ser maior ou igual a " + limitText(r.min);
    else if (r.minExcluded)
        rule = "deve ser maior que " + limitText(r.min) + " e no máximo " + limitText(r.max);
    else
        rule = "vai de " + limitText(r.min) + " a " + limitText(r.max);
    return (shown.empty() ? limitText(v) : shown) + " está fora da faixa: " + r.what + " " + rule;
}

std::optional<std::string> sexRatioProblem(const std::string& text)
{
    const std::string t = trim(text);
    // Only trimmed ASCII digits pass, so signs, inner spaces and decimals fail here. For example,
    // ' 95 ' becomes '95' and goes on, while '9,5' is refused.
    const bool digits = !t.empty() && t.size() <= 3 && t.find_first_not_of("0123456789") == std::string::npos;
    if (!digits)
        return "'" + t + "' não é um número inteiro de até 3 algarismos: a razão de sexo ao nascimento é o número "
                         "de nascimentos masculinos para cada 100 femininos, de 90 a 120";
    // With one to three digits, stoi always succeeds. Example: '130' becomes 130, which is above
    // 120, so the range message comes back.
    return rangeProblem(static_cast<double>(std::stoi(t)), ranges::kSexRatio);
}

} // namespace demovia
