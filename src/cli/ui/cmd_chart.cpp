// Charts on the command line: the population pyramid and the total
// population, as PNG or SVG, drawn by the results window's painter.
#include "cli/cli.h"
#include "cli/ui/chart_error.h"
#include "cli/ui/gui_app.h"

#include "data/error.h"
#include "data/project.h"
#include "data/text_util.h"
#include "results/charts.h"
#include "results/ui/chart_painter.h"
#include "data/app_state.h"

#include <cstdio>
#include <future>

namespace demovia::cli {

namespace {

// Parses a typed whole number. On failure it raises a usage error naming what was wrong, such as
// "ano inválido: 20x0".
int wholeOf(const std::string& typed, const char* what)
{
    try {
        return static_cast<int>(parseWhole(trim(typed)));
    } catch (const Error&) {
        throw UsageError(std::string(what) + " inválido: " + typed);
    }
}

// Reads a census year leniently: text that does not parse gives 0 instead of an error.
int yearOf(const std::string& text)
{
    try {
        return static_cast<int>(parseWhole(trim(text)));
    } catch (const Error&) {
        return 0;
    }
}

int chartCommand(Context& ctx)
{
    // Options are taken out of ctx.args before the positionals are read. NOME, the kind and the
    // file are then whatever is left at indices 0 to 2, in whatever order the options were typed.
    const std::string yearTyped = ctx.option("--year"), munTyped = ctx.option("--mun");
    const std::string compareTyped = ctx.option("--compare");
    const bool groups = ctx.flag("--faixas"), percent = ctx.flag("--percent");
    const std::string fileTyped = ctx.option("--file"), methodTyped = ctx.option("--method");
    const std::string name = ctx.arg(0), kind = ctx.arg(1), out = ctx.arg(2);
    if (ctx.args.size() > 3)
        throw UsageError("argumento a mais: " + ctx.args[3]);
    if (kind != "piramide" && kind != "total" && kind != "erro")
        throw UsageError("o gráfico é piramide, total ou erro: " + kind);
    const std::string lower = lowerAscii(out);
    // The extension test is case-insensitive, so CHART.PNG is accepted. The same lowered name
    // later decides whether a PNG canvas is made.
    if (!lower.ends_with(".png") && !lower.ends_with(".svg") && !lower.ends_with(".pdf"))
        throw UsageError("o arquivo do gráfico termina em .png, .svg ou .pdf: " + out);

    // The error chart uses --file, --method and --year. It is handed none of --mun, --compare,
    // --faixas or --percent.
    if (kind == "erro")
        return errorChartCommand(ctx, name, out, fileTyped, yearTyped, methodTyped);

    ChartRequest r;
    r.appDir = ctx.appDir;
    r.format = ctx.format;
    r.options = {groups, percent};
    if (!compareTyped.empty()) {
        // "censo2" in any case compares with the second census; any other text must be a year.
        if (lowerAscii(trim(compareTyped)) == "censo2") {
            r.compare = CompareWith::Census2;
        } else {
            r.compare = CompareWith::Year;
            r.compareYear = wholeOf(compareTyped, "ano de comparação");
        }
    }

    AppState state;
    const auto details = openShown(ctx, state, name, ProjectAccess::Read);
    if (!details)
        return 1;
    r.projectDir = state.projectDir;
    r.uf = state.ufCode();
    r.census1Year = yearOf(details->census1.ano);
    r.census2Year = yearOf(details->census2.ano);
    r.firstProjectedYear = details->ano1Proj;
    // Without --year, the first projected year is drawn.
    r.year = yearTyped.empty() ? details->ano1Proj : wholeOf(yearTyped, "ano");
    // A municipality code that fails its checks ends the command with 1; showing displays the
    // error.
    if (!munTyped.empty() && !showing(ctx, [&] { r.mun = typedMunicipality(munTyped, r.uf); }))
        return 1;
    if (r.firstProjectedYear == 0) {
        std::fprintf(stderr, "O projeto %s ainda não tem anos projetados.\nExecute a projeção: demovia-cli run %s\n",
                     ctx.dialogs.project.c_str(), ctx.dialogs.project.c_str());
        return 1;
    }
    // The pyramid reads its year tables, the totals the whole year list: only
    // the latest run's, and the municipality must be in them.
    const int tableYear = kind == "piramide" ? r.year : r.firstProjectedYear;
    // For total, the first projected year's table stands for the run, and it is also where the
    // municipality is looked up.
    if (!yearOfLatestRun(ctx, state.projectDir, r.firstProjectedYear, tableYear))
        return 1;
    // A pyramid compared with a year reads that year's table too, so that year must also belong to
    // the latest run.
    if (kind == "piramide" && r.compare == CompareWith::Year &&
        !yearOfLatestRun(ctx, state.projectDir, r.firstProjectedYear, r.compareYear))
        return 1;
    if (!r.mun.empty() && !showing(ctx, [&] {
            const Table t = readTable(state.projectDir / (year4(tableYear) + ".dbf"), {"mun"});
            const int f = t.fieldIndex("mun");
            // Returning from the lambda means the municipality was found. With no mun column every
            // row fails, and the error is thrown.
            for (const Row& row : t.rows)
                if (f >= 0 && row[static_cast<std::size_t>(f)].toText() == r.mun)
                    return;
            throw Error("O município " + r.mun + " não está na tabela do ano " + std::to_string(tableYear) +
                        " do projeto.");
        }))
        return 1;

    // Qt first: starting it sets the process's locale, which no other thread
    // may be reading then. The chart's figures are then read on a thread of
    // their own while Qt loads its fonts, which takes longer; a PNG's canvas
    // is made there too.
    ensureGuiApplication();
    const bool png = lower.ends_with(".png");
    // r is captured by reference. figures.get() below waits for the task before r leaves scope,
    // while the fonts load on this thread in the meantime.
    auto figures = std::async(std::launch::async, [&r, pyramid = kind == "piramide", png] {
        std::pair<ui::Chart, QImage> drawn{pyramid ? ui::Chart(projectPyramid(r)) : ui::Chart(projectTotals(r)), {}};
        // Only a PNG needs a raster canvas; SVG and PDF get an empty image.
        if (png)
            drawn.second = ui::chartCanvas();
        return drawn;
    });
    ui::loadChartFonts();
    // get() waits for the figures and rethrows any exception from the task, so it reaches main's
    // handlers.
    auto [chart, canvas] = figures.get();
    // Both alternatives of the variant carry a message. A non-empty one is printed as a note, and
    // drawing goes on.
    const std::string msg = std::visit([](const auto& c) { return c.message; }, chart);
    if (!msg.empty())
        std::fprintf(stderr, "%s\n", msg.c_str());
    std::string failure;
    if (!ui::writeChartFile(chart, QString::fromStdString(fs::absolute(out).string()), failure, std::move(canvas))) {
        std::fprintf(stderr, "%s\n", failure.c_str());
        return 1;
    }
    std::printf("%s\n", out.c_str());
    return 0;
}

// Registered during static initialisation under the name main matches. main prints this usage
// string only when chart has no help entry.
Registrar regChart("chart",
                   "NOME {piramide|total|erro} ARQUIVO.{png|svg|pdf} [--year ANO] [--mun CODIGO] [--compare ANO2|censo2] "
                   "[--faixas] [--percent] [--file ARQUIVO --method METODO (erro)]",
                   &chartCommand);

} // namespace

} // namespace demovia::cli
