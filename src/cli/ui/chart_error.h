#pragma once
#include "cli/cli.h"

namespace demovia::cli {

// chart ... erro: the % error of one method against the observed population
// of a later year (the recommended method unless one is named). demovia-desenho
// draws it; demovia-grafico, which draws only the charts of a run, hands the
// call to demovia-desenho.
int errorChartCommand(Context& ctx, const std::string& name, const std::string& out, const std::string& file,
                      const std::string& yearTyped, std::string method);

} // namespace demovia::cli
