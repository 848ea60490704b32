// demovia-grafico draws only the charts of a run: the error chart, which
// reads a later population and evaluates every method, is demovia-desenho's.
#include "cli/ui/chart_error.h"

namespace demovia::cli {

int errorChartCommand(Context&, const std::string&, const std::string&, const std::string&, const std::string&,
                      std::string)
{
    return handToCompanion("demovia-desenho");
}

} // namespace demovia::cli
