/*
 * Checks how deriveRunSettings turns two census year texts and month positions into a census
 * interval, its reciprocal, a cohort shift and a base year, or throws Error with a fixed message.
 * One parameterised test walks a table of cases. A non-null refusal text selects the throwing
 * branch and the exact message expected, and PrintTo labels each case by its two dates. A separate
 * test covers a year text that is not a number.
 */
#include "data/error.h"
#include "engine/run.h"

#include <gtest/gtest.h>

#include <ostream>

namespace demovia {
namespace {

const char* kRefused = "A diferença de anos entre os censos não está sendo\ntratada pelo sistema.\n\n"
                       "Verifique os anos informados e tente novamente";
const char* kEmptyYear = "Os anos dos censos devem estar preenchidos por conta de alguns\n"
                         "arquivos envolvidos na projeção precisarem do campo contendo\n"
                         "o ano a que se refere cada linha.\n\nPreencha esses campos e tente novamente";

// Census 2 not after census 1: named as such, with both dates.
const char* kReversed = "O censo 2 (agosto de 2000) não é posterior ao censo 1 (agosto de 2010): o censo 1 é o mais "
                        "antigo dos dois.\n\nCorrija os meses e anos dos censos, ou importe cada arquivo como o "
                        "censo certo, e tente novamente";
const char* kReversedOther = "O censo 2 (janeiro de 1991) não é posterior ao censo 1 (janeiro de 2000): o censo 1 é "
                             "o mais antigo dos dois.\n\nCorrija os meses e anos dos censos, ou importe cada arquivo "
                             "como o censo certo, e tente novamente";
const char* kSameDate = "O censo 2 (janeiro de 2000) não é posterior ao censo 1 (janeiro de 2000): o censo 1 é o "
                        "mais antigo dos dois.\n\nCorrija os meses e anos dos censos, ou importe cada arquivo como o "
                        "censo certo, e tente novamente";

// One row of the case table: when refusal is non-null the call must throw with that text, and
// interval and shift are not read.
struct IntervalCase {
    const char* year1;
    int month1;
    const char* year2;
    int month2;
    double interval; // 0: refused
    int shift;
    const char* refusal;
};

// gtest finds this overload for the parameter type and uses it to name a failing case, for example
// "1991/8 .. 1996/7".
void PrintTo(const IntervalCase& c, std::ostream* os)
{
    *os << c.year1 << "/" << c.month1 << " .. " << c.year2 << "/" << c.month2;
}

class CensusTiming : public ::testing::TestWithParam<IntervalCase> {};

TEST_P(CensusTiming, IntervalShiftOrRefusal)
{
    const auto& c = GetParam();
    // Refused cases call with 7 steps and KarupKing, and accepted ones with 3 and Sprague, so the
    // assertions below also show that steps and method pass through unchanged.
    if (c.refusal) {
        try {
            deriveRunSettings(c.year1, c.month1, c.year2, c.month2, 7, InterpolationMethod::KarupKing);
            // Reached only when deriveRunSettings returns instead of throwing.
            FAIL() << "not refused";
        } catch (const Error& e) {
            // The whole message is compared, so each line break and both dates in the refused
            // texts must match.
            EXPECT_EQ(std::string(e.what()), c.refusal);
        }
        return;
    }
    // Example: 1991/8 to 1996/7 is 5 years less 1 month, 59 months, so the interval is 59/12 ≈
    // 4.9167 with shift 1; 1991/0 to 2003/6 is 150 months, so 12.5 with shift 2.
    RunSettings s = deriveRunSettings(c.year1, c.month1, c.year2, c.month2, 3, InterpolationMethod::Sprague);
    EXPECT_NEAR(s.censusInterval, c.interval, 1e-12);
    EXPECT_EQ(s.cohortShift, c.shift);
    // The reciprocal must agree with 1 / interval, for example 12/59 for the first case.
    EXPECT_NEAR(s.intervalReciprocal, 1 / c.interval, 1e-12);
    // The base year is census 2's year; std::stoi skips the leading space in " 1990 "-style input,
    // so "2000 " gives 2000.
    EXPECT_EQ(s.baseYear, std::stoi(c.year2));
    EXPECT_EQ(s.stepsToRun, 3);
    EXPECT_EQ(s.method, InterpolationMethod::Sprague);
}

// Months are positions: 0 = January ... 8 = September, 7 = August.
INSTANTIATE_TEST_SUITE_P(
    Cases, CensusTiming,
    ::testing::Values(IntervalCase{"1991", 8, "1996", 7, 59.0 / 12, 1, nullptr},       // 4.9166...
                      IntervalCase{"1991", 8, "2000", 7, 107.0 / 12, 2, nullptr},      // 8.9166...
                      IntervalCase{"1991", 0, "1998", 6, 7.5, 1, nullptr},             // exactly 7.5
                      IntervalCase{"1991", 0, "2003", 6, 12.5, 2, nullptr},            // exactly 12.5
                      IntervalCase{"1991", 0, "1993", 6, 2.5, 1, nullptr},             // exactly 2.5
                      IntervalCase{" 1990 ", 5, "2000 ", 5, 10, 2, nullptr},           // trimmed
                      IntervalCase{"1991", 0, "1993", 5, 0, 0, kRefused},              // 2.4167, nearest to 2.4
                      IntervalCase{"1991", 0, "1993", 4, 0, 0, kRefused},              // 2.333
                      IntervalCase{"2000", 0, "2012", 7, 0, 0, kRefused},              // 12.583, nearest to 12.6
                      IntervalCase{"2000", 0, "2000", 0, 0, 0, kSameDate},             // same date
                      IntervalCase{"2010", 7, "2000", 7, 0, 0, kReversed},             // reversed
                      IntervalCase{"2000", 0, "1991", 0, 0, 0, kReversedOther},        // reversed, other months
                      IntervalCase{"", 0, "2000", 0, 0, 0, kEmptyYear},                // empty year
                      IntervalCase{"1991", 0, "   ", 0, 0, 0, kEmptyYear}));

TEST(CensusTiming, YearNotANumberIsAnError)
{
    // The test requires an Error for a year text with a non-digit inside it.
    EXPECT_THROW(deriveRunSettings("19x1", 0, "2000", 0, 7, InterpolationMethod::KarupKing), Error);
}

} // namespace
} // namespace demovia
