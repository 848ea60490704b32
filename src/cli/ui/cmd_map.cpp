// Maps on the command line: an indicator, the growth between two years or
// the evaluation's error of every municipality, as PNG, SVG or PDF, drawn by
// the results window's painter.
#include "cli/cli.h"
#include "cli/ui/gui_app.h"

#include "data/app_state.h"
#include "data/boundaries.h"
#include "data/error.h"
#include "data/project.h"
#include "data/published/published.h"
#include "results/methods.h"
#include "data/text_util.h"
#include "results/charts.h"
#include "results/indicators.h"
#include "results/maps.h"
#include "results/ui/map_painter.h"

#include <cstdio>

namespace demovia::cli {

namespace {

// Parses a year like the chart's parser but names the option, such as "ano inválido para --from:
// x".
int yearTyped(const std::string& typed, const char* option)
{
    try {
        return static_cast<int>(parseWhole(trim(typed)));
    } catch (const Error&) {
        throw UsageError(std::string("ano inválido para ") + option + ": " + typed);
    }
}

int mapCommand(Context& ctx)
{
    const std::string yearText = ctx.option("--year"), fromText = ctx.option("--from");
    const std::string classesText = ctx.option("--classes"), boundariesText = ctx.option("--boundaries");
    const std::string fileText = ctx.option("--file"), methodText = ctx.option("--method");
    // The variable is trimmed and lowered before matching, so mixed case and surrounding spaces
    // are accepted.
    const std::string name = ctx.arg(0), variable = lowerAscii(trim(ctx.arg(1))), out = ctx.arg(2);
    if (ctx.args.size() > 3)
        throw UsageError("argumento a mais: " + ctx.args[3]);
    const std::string lower = lowerAscii(out);
    if (!lower.ends_with(".png") && !lower.ends_with(".svg") && !lower.ends_with(".pdf"))
        throw UsageError("o arquivo do mapa termina em .png, .svg ou .pdf: " + out);
    // crescimento and erro are built in. Anything else must be an indicator column, and the error
    // lists every accepted name.
    if (variable != "erro" && variable != "crescimento") {
        std::string known;
        bool found = false;
        for (const auto& info : indicatorList()) {
            known += std::string(", ") + info.column;
            found = found || variable == info.column;
        }
        if (!found)
            throw UsageError("variável desconhecida: " + variable + " (crescimento, erro" + known + ")");
    }
    ClassRequest classes;
    try {
        // --classes is parsed before the project opens, with the run's decimal format, so a
        // malformed value is refused as usage.
        classes = parseClassRequest(classesText, ctx.format);
    } catch (const Error& e) {
        throw UsageError(e.what());
    }

    AppState state;
    const std::optional<ProjectDetails> details = openShown(ctx, state, name, ProjectAccess::Read);
    if (!details)
        return 1;
    std::optional<EvaluationShown> shown;
    if (variable == "erro") {
        try {
            // The error map first tries an evaluation by age. If that throws, the same file is
            // retried as a table of municipal totals.
            shown = evaluationShown(ctx, name, fileText, yearText, methodText, "o mapa erro");
        } catch (const Error& byAge) {
            // A table of municipal totals only (such as SIDRA's 9514): the
            // methods are compared by the totals, which is all the map needs.
            const int observedYear = yearTyped(yearText, "--year");
            MunicipalTotals observed;
            try {
                const MunicipalTotalsRead read = readMunicipalTotals(
                    fs::absolute(fileText), static_cast<int>(parseWhole(state.ufCode())), observedYear, ctx.format);
                // Rows are summed per municipality, so repeated rows for one municipality add up.
                for (const auto& [mun, persons] : read.totals)
                    observed[mun] += persons;
                std::fputs(read.report.text().c_str(), stderr);
            } catch (const Error&) {
                // When the file is not a totals table either, the by-age error is the one
                // reported.
                throw byAge;
            }
            std::fprintf(stderr, "A população observada tem só os totais por município: os métodos são comparados "
                                 "pelos totais.\n");
            EvaluationShown totals;
            totals.state = state;
            // Every method is projected to the observed year and compared with the observed
            // totals.
            totals.evaluation = evaluateAgainstTotals(
                projectAllMethods(ctx.appDir, state.projectDir, observedYear), observed, observedYear);
            // The recommended method is used unless --method names one, and the name must be among
            // the evaluated methods.
            totals.method = methodText.empty() ? std::string(recommendedMethod) : methodText;
            if (!findMethod(totals.evaluation, totals.method))
                throw UsageError("método desconhecido: " + totals.method);
            shown = std::move(totals);
        }
        // evaluationShown may return nullopt after reporting its own message.
        if (!shown)
            return 1;
    }
    const std::vector<int> years = projectedYears(state.projectDir, details->ano1Proj);
    if (years.empty()) {
        ctx.dialogs.warning("O projeto " + upperAscii(trim(name)) +
                            " não tem anos projetados.\nExecute a projeção: demovia-cli run " + upperAscii(trim(name)));
        return 1;
    }
    int census2 = 0;
    try {
        // The second census year stays 0 when its text does not parse.
        census2 = static_cast<int>(parseWhole(details->census2.ano));
    } catch (const Error&) {
    }
    // Without --year, the first projected year is mapped. For erro, the same --year also named the
    // observed year.
    const int year = yearText.empty() ? years.front() : yearTyped(yearText, "--year");
    std::optional<int> from;
    if (!fromText.empty())
        from = yearTyped(fromText, "--from");

    // An Error thrown inside, including a map message or a failed write, is shown, and the command
    // returns 1. It returns 0 only once the path is printed.
    return showing(ctx, [&] {
        const std::string uf = state.ufCode();
        // The evaluation lists its own municipalities; the indicators are not needed.
        const ProjectIndicators pi = shown ? ProjectIndicators{}
                                           : computeProjectIndicators(state.projectDir, census2, years);
        const MapValues values = projectMapValues(pi, variable, year, from, shown ? &shown->evaluation : nullptr,
                                                  shown ? shown->method : std::string());
        // Without --boundaries, the UF's shipped file is used and the source line names no file.
        const fs::path boundaries =
            boundariesText.empty() ? shippedBoundariesFile(ctx.appDir, uf) : fs::absolute(boundariesText);
        MapRequest r;
        r.uf = uf;
        r.stateArea = chartArea(ctx.appDir, uf, "");
        r.source = mapSourceLine(upperAscii(trim(name)), boundariesText.empty() ? "" : boundaries.filename().string(),
                                 shown.has_value());
        r.classes = classes;
        r.format = ctx.format;
        const ChoroplethMap map = choroplethMap(readBoundaries(boundaries), values, r);
        // The counts go to standard error, so standard output carries only the written path.
        std::fprintf(stderr, "%zu municípios no mapa, %d sem valor\n", map.areas.size(), map.noValueCount);
        if (const std::string note = mapJoinNote(map); !note.empty())
            std::fputs(note.c_str(), stderr);
        // Unlike a chart's message, a map message stops the command, after the counts and any join
        // note are printed.
        if (!map.message.empty())
            throw Error(map.message);
        // Qt starts only once the map is built, so earlier failures never load it.
        ensureGuiApplication();
        std::string failure;
        if (!ui::writeMapFile(map, QString::fromStdString(fs::absolute(out).string()), failure))
            throw Error(failure);
        std::printf("%s\n", out.c_str());
    }) ? 0 : 1;
}

// Registered during static initialisation. main prints this usage string only when map has no help
// entry.
Registrar regMap("map",
                 "NOME VARIAVEL ARQUIVO.{png|svg|pdf} [--year ANO] [--from ANO1] [--classes quantis|iguais|N1,N2,...] "
                 "[--boundaries MALHA] [--file ARQUIVO --method METODO (erro)]",
                 &mapCommand);

} // namespace

} // namespace demovia::cli
