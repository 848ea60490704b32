// Printed reports on the command line: any of the thirteen layouts to a PDF
// file, drawn by the results window's renderer.
#include "cli/cli.h"
#include "cli/ui/gui_app.h"

#include "data/atomic_file.h"
#include "data/error.h"
#include "data/project.h"
#include "data/text_util.h"
#include "results/evaluation.h"
#include "results/report_layouts.h"
#include "results/ui/uRel_01.h"
#include "data/app_state.h"

#include <cstdio>

namespace demovia::cli {

namespace {

// A PDF written through the door: false (message shown) when it cannot be
// drawn or written, the system's cause first.
template <class F>
bool pdfWritten(const std::string& out, F&& write)
{
    try {
        if (write())
            return true;
        std::fprintf(stderr, "Não foi possível desenhar o relatório %s.\n", out.c_str());
    } catch (const WriteError& e) {
        std::fprintf(stderr, "%s\n\nConfira o espaço livre no disco e a permissão de gravação da pasta.\n",
                     e.what());
    }
    return false;
}

// The printed evaluation: every method against the later population, the
// municipalities of one (the recommended one unless --method names another).
int evaluationReportCommand(Context& ctx, const std::string& name, const std::string& out, const std::string& file,
                            const std::string& yearTyped, std::string method)
{
    const auto shown = evaluationShown(ctx, name, file, yearTyped, std::move(method), "o relatório qr_avaliacao");
    if (!shown)
        return 1;
    ensureGuiApplication();
    const auto docs =
        evaluationReport(shown->evaluation, shown->method, municipalityNames(ctx.appDir, shown->state.ufCode()), ctx.format,
                         ui::reportTextWidth());
    if (!pdfWritten(out, [&] { return ui::writeReportsPdf(docs, QString::fromStdString(fs::absolute(out).string())); }))
        return 1;
    std::printf("%s: %d página(s)\n", out.c_str(), docs.back().pages.back().number);
    return 0;
}

int reportCommand(Context& ctx)
{
    const std::string yearTyped = ctx.option("--year");
    const std::string fileTyped = ctx.option("--file"), methodTyped = ctx.option("--method");
    const std::string munTyped = ctx.option("--mun");
    const std::string name = ctx.arg(0), report = ctx.arg(1), out = ctx.arg(2);
    if (ctx.args.size() > 3)
        throw UsageError("argumento a mais: " + ctx.args[3]);
    if (report == "qr_avaliacao")
        return evaluationReportCommand(ctx, name, out, fileTyped, yearTyped, methodTyped);
    if (!findReportLayout(report)) {
        std::string names;
        for (const ReportLayout& l : reportLayouts())
            names += (names.empty() ? "" : ", ") + l.name;
        names += ", qr_avaliacao";
        throw UsageError("relatório desconhecido: " + report + " (" + names + ")");
    }
    long long year = 0;
    if (!yearTyped.empty()) {
        try {
            year = parseWhole(trim(yearTyped));
        } catch (const Error&) {
            throw UsageError("ano inválido: " + yearTyped);
        }
    }

    AppState state;
    const auto details = openShown(ctx, state, name, ProjectAccess::Read);
    if (!details)
        return 1;
    std::string mun;
    if (!munTyped.empty() && !showing(ctx, [&] { mun = typedMunicipality(munTyped, state.ufCode()); }))
        return 1;
    if (year == 0)
        year = details->ano1Proj; // the first projected year, as the window shows it
    // A population report reads a year table (its statement changes with the
    // year): only the latest run's are printed.
    if (reportStatement(state.projectDir, report, year4(year)) != reportStatement(state.projectDir, report, year4(year + 1)) &&
        !yearOfLatestRun(ctx, state.projectDir, details->ano1Proj, static_cast<int>(year)))
        return 1;
    ensureGuiApplication();
    bool written = false;
    const bool shown = showing(ctx, [&] {
        printPresented(
            reportStatement(state.projectDir, report, year4(year)), report, ctx.format,
            presentationContext(ctx.appDir, state.ufCode()), mun, ctx.dialogs,
            [&](const ReportDocument& doc) {
                written = pdfWritten(out, [&] { return ui::writeReportPdf(doc, QString::fromStdString(fs::absolute(out).string())); });
                if (written)
                    std::printf("%s: %zu página(s)%s, letra de %g pontos\n", out.c_str(), doc.pages.size(),
                                doc.landscape ? " deitadas" : "", doc.points);
            },
            ui::reportTextWidth());
    });
    return shown && written ? 0 : 1;
}

Registrar regReport("report", "NOME RELATORIO ARQUIVO.pdf [--year ANO] [--mun CODIGO] [--file ARQUIVO --method METODO (qr_avaliacao)]", &reportCommand);

} // namespace

} // namespace demovia::cli
