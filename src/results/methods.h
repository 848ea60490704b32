#pragma once
// The projection methods a later population is compared with: the system's
// own projection (as it is, and with damped K factors), the share of growth,
// the constant share and Hamilton-Perry, and the mean of two of them.
#include "data/feedback.h"
#include "data/published/published.h"
#include "data/run_settings.h"
#include "data/table.h"
#include "data/text_exchange.h"
#include "results/charts.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace demovia {

// Persons by single age 0..80 (80 and over) and sex of every municipality,
// by its 4-digit code.
using MunicipalPopulation = std::map<std::string, AgeSexPopulation>;
// Totals of every municipality, by its 4-digit code.
using MunicipalTotals = std::map<std::string, double>;

MunicipalTotals totalsOf(const MunicipalPopulation& p);

// A population of a later year of state uf, read as a census is: the DATASUS
// file, a SIDRA download by sex and single age, or the census layout
// (UF;MUN;HOM_0..HOM_81;MUL_0..MUL_81); year chooses among the years of a
// published file and must be the year of a file that has one. The age not
// declared (81) is left out. Values are taken as they are (no minimum of one
// person, unlike a census import). What was read goes to report when given.
// Throws Error naming the file and what was wrong or expected.
MunicipalPopulation readLaterPopulation(const fs::path& file, const std::string& uf, const NumberFormat& fmt,
                                        std::optional<int> year = std::nullopt, ReadReport* report = nullptr);

// Census n (1 or 2) of the project, from CENSO{n}.dbf, ages 0..80.
MunicipalPopulation readProjectCensus(const fs::path& projectDir, int census);

// The state projection of one year (the row of pop_proj.dbf year - baseYear).
// Throws Error when the table does not reach that year.
AgeSexPopulation readStateProjection(const fs::path& projectDir, int baseYear, int year);

// Share of growth (AiBi): a_i = (C2_i - C1_i) / (C2 - C1), b_i = C2_i - a_i C2,
// P_i = a_i S + b_i. Negative results become 0 and the positive ones are scaled
// by one factor so that the sum is S again. When the state did not change
// between the censuses the shares of growth are undefined: the constant share
// is used.
MunicipalTotals shareOfGrowth(const MunicipalTotals& census1, const MunicipalTotals& census2, double stateTotal);

// Constant share: P_i = C2_i / C2 S.
MunicipalTotals constantShare(const MunicipalTotals& census2, double stateTotal);

// Hamilton-Perry over one census interval of n years, then carried to
// H years after census 2 (geometrically where it can be), controlled to the
// state projection by age and sex. Municipalities of census 2 missing from
// census 1 get the state's ratios.
MunicipalPopulation hamiltonPerry(const MunicipalPopulation& census1, const MunicipalPopulation& census2, int n,
                                  int H, const AgeSexPopulation& state);

// Each municipality's total spread over age and sex by the shares of its
// structure; nobody when its structure holds nobody, and left out when the
// structure lacks it.
MunicipalPopulation spreadTotals(const MunicipalTotals& totals, const MunicipalPopulation& structure);

// The system's projection of one year, run on a scratch copy of the project's
// inputs (removed afterwards) up to that year only, through all seven steps
// with the given interpolation, once per K damping asked for; the project
// itself is never written. Municipalities that cannot be projected are passed
// over, as a run answered "Sim". Throws Error when no table of that year
// comes out. feedback (optional) hears the progress over all the runs and
// may cancel them (Error "Avaliação cancelada").
std::vector<MunicipalPopulation> projectScratch(const fs::path& appDir, const fs::path& projectDir, int year,
                                                InterpolationMethod method, const std::vector<double>& dampings,
                                                Feedback* feedback = nullptr);

inline constexpr const char* kMethodSystem = "sistema";
inline constexpr const char* kMethodDamped = "k-amortecido";
inline constexpr const char* kMethodShareOfGrowth = "aibi";
inline constexpr const char* kMethodConstantShare = "participacao-constante";
inline constexpr const char* kMethodHamiltonPerry = "hamilton-perry";
inline constexpr const char* kMethodMean = "media";
// The method the manual recommends: the lowest mean MAPE of the municipal
// totals over the states measured against their 2022 population, fixed once
// from that evidence (see the methodology manual), never chosen per file.
inline constexpr const char* recommendedMethod = kMethodMean;
// The K damping of k-amortecido unless another is asked for.
inline constexpr double kDefaultEvaluationDamping = 0.5;

struct MethodProjection {
    std::string method;
    MunicipalPopulation population;
};

// Every method for one year of the project, in the order they are listed.
// The project's run settings pick the interpolation; damping is the exponent
// of k-amortecido.
std::vector<MethodProjection> projectAllMethods(const fs::path& appDir, const fs::path& projectDir, int year,
                                                double damping = kDefaultEvaluationDamping,
                                                Feedback* feedback = nullptr);

} // namespace demovia
