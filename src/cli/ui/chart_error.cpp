// The error chart on the command line: every method against a later
// population, one of them drawn.
#include "cli/ui/chart_error.h"
#include "cli/ui/gui_app.h"

#include "results/charts.h"
#include "results/evaluation.h"
#include "results/ui/chart_painter.h"

#include <cstdio>

namespace demovia::cli {

// Returns 1 when evaluationShown gives nothing, as it has already reported why, or when the file
// cannot be written. Returns 0 after printing the output path to standard output.
int errorChartCommand(Context& ctx, const std::string& name, const std::string& out, const std::string& file,
                      const std::string& yearTyped, std::string method)
{
    const auto shown = evaluationShown(ctx, name, file, yearTyped, std::move(method), "o gráfico erro");
    if (!shown)
        return 1;
    // Qt starts only after the evaluation succeeded, so a failed call does not load it.
    ensureGuiApplication();
    const ErrorChart c = errorChart(shown->evaluation, shown->method, chartArea(ctx.appDir, shown->state.ufCode(), ""), ctx.format);
    // A chart message is only a note on standard error; the file is still written.
    if (!c.message.empty())
        std::fprintf(stderr, "%s\n", c.message.c_str());
    std::string failure;
    if (!ui::writeChartFile(c, QString::fromStdString(fs::absolute(out).string()), failure)) {
        std::fprintf(stderr, "%s\n", failure.c_str());
        return 1;
    }
    std::printf("%s\n", out.c_str());
    return 0;
}

} // namespace demovia::cli
