#pragma once
// How far projections of one year land from a population observed in that
// year: per municipality, per size class, for the state, by sex and age group.
#include "data/sql_engine.h"
#include "results/methods.h"

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace demovia {

// Size classes by the observed population; a bound belongs to the class above.
inline constexpr int kSizeClasses = 4;
int sizeClassOf(double observed);             // 0 "< 5.000" .. 3 "100.000 e mais"
const char* sizeClassName(int sizeClass);

struct MunicipalError {
    std::string mun;
    double projected = 0, observed = 0;
    double difference = 0; // projected - observed
    double error = 0;      // % of the observed
    int sizeClass = 0;
};

struct ErrorMeasures {
    int municipalities = 0;
    double mape = 0;  // mean |error|
    double malpe = 0; // mean error
    double mdape = 0; // median |error|
    double wape = 0;  // sum |difference| over the observed total, %
};

// Measures of a set of municipalities; all zero for none.
ErrorMeasures measuresOf(const std::vector<MunicipalError>& rows);

inline constexpr int kEvaluationGroups = 17; // five-year groups, the last 80 and over

struct MethodEvaluation {
    std::string method;
    bool recommended = false;
    std::vector<MunicipalError> municipalities; // the ones compared, by code
    ErrorMeasures state;
    std::array<ErrorMeasures, kSizeClasses> bySize{};
    // MAPE over the municipality x age-group cells of each sex (0 men, 1
    // women), cells observed as nobody left out; nullopt when no cell is left.
    std::array<std::array<std::optional<double>, kEvaluationGroups>, 2> ageMape{};
    std::array<std::array<int, kEvaluationGroups>, 2> ageCells{};
    std::vector<MunicipalError> largest; // the ten largest |error|, largest first
    // Municipalities left out: missing from the projection or the observed
    // population, or observed as nobody.
    std::vector<std::string> leftOut;
};

struct Evaluation {
    int year = 0;
    std::vector<MethodEvaluation> methods;
    ReadReport observedRead; // what was read of the later population
};

// Compares every method with the observed population.
Evaluation evaluateMethods(const std::vector<MethodProjection>& methods, const MunicipalPopulation& observed,
                           int year);

// The whole evaluation of a project: every method projected to year and
// compared with the later population in file (any file a census is imported
// from; year also picks it from a published file of several years). What the
// results window, the chart and the printed report call.
Evaluation evaluateProject(const fs::path& appDir, const fs::path& projectDir, const fs::path& observedFile,
                           int year, const NumberFormat& fmt, double damping = kDefaultEvaluationDamping);

// The tables of an evaluation, in the order they are printed: the summary
// (metodo;municipios;mape;malpe;mdape;wape;recomendado), the size classes
// with the state, the municipalities, sex and age group, the largest errors.
// Percentages to four decimals, persons to two.
std::vector<std::pair<std::string, ResultSet>> evaluationTables(const Evaluation& e);

// "N município(s) deixado(s) de fora ..." for the methods that left some out;
// empty when none did.
std::string evaluationNote(const Evaluation& e);

} // namespace demovia
