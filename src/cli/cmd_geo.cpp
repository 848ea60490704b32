// The municipalities' boundaries with their indicators of one year, as a
// GeoJSON layer for GIS programs.
#include "cli/cli.h"

#include "data/atomic_file.h"
#include "data/boundaries.h"
#include "data/error.h"
#include "data/project.h"
#include "data/text_util.h"
#include "results/evaluation.h"
#include "results/indicators.h"
#include "results/maps.h"

#include <cstdio>

namespace demovia::cli {

namespace {

// Takes the options first so that only NOME and the output file stay in args. The year defaults to
// the first projected one.
int exportGeoCommand(Context& ctx)
{
    const std::string yearText = ctx.option("--year"), boundariesText = ctx.option("--boundaries");
    const std::string name = ctx.arg(0), out = ctx.arg(1);
    if (ctx.args.size() > 2)
        throw UsageError("argumento a mais: " + ctx.args[2]);
    // The extension check ignores case, so "Mapa.GeoJSON" is accepted, and ".json" is accepted as
    // well.
    const std::string lower = lowerAscii(out);
    if (!lower.ends_with(".geojson") && !lower.ends_with(".json"))
        throw UsageError("o arquivo termina em .geojson: " + out);
    AppState state;
    const auto details = openShown(ctx, state, name, ProjectAccess::Read);
    if (!details)
        return 1;
    const std::vector<int> years = projectedYears(state.projectDir, details->ano1Proj);
    // A project with no projected year has no indicators to map. A warning with the run command is
    // shown and the command exits 1.
    if (years.empty()) {
        ctx.dialogs.warning("O projeto " + upperAscii(trim(name)) +
                            " não tem anos projetados.\nExecute a projeção: demovia-cli run " + upperAscii(trim(name)));
        return 1;
    }
    int year = years.front();
    if (!yearText.empty()) {
        try {
            year = static_cast<int>(parseWhole(trim(yearText)));
        } catch (const Error&) {
            throw UsageError("ano inválido para --year: " + yearText);
        }
    }
    // Stays 0 when the census 2 year in the details is not a whole number.
    int census2 = 0;
    try {
        census2 = static_cast<int>(parseWhole(details->census2.ano));
    } catch (const Error&) {
    }
    // Everything that reads or writes runs inside showing, so a core Error, including the
    // unknown-year one below, is shown and gives exit 1.
    return showing(ctx, [&] {
        const std::string uf = state.ufCode();
        const ProjectIndicators pi = computeProjectIndicators(state.projectDir, census2, years);
        // The year has to appear among the state-level indicator rows, which hold only census 2
        // and the projected years.
        bool known = false;
        for (const Indicators& row : pi.state)
            known = known || row.year == year;
        if (!known)
            throw Error("Os indicadores não têm o ano " + std::to_string(year) + " (censo 2 e anos projetados apenas).");
        // Without --boundaries, the boundaries shipped for the project's state are used.
        const fs::path file =
            boundariesText.empty() ? shippedBoundariesFile(ctx.appDir, uf) : fs::absolute(boundariesText);
        const Boundaries b = readBoundaries(file);
        // The join pairs indicator municipalities with shapes. Mismatches on either side are only
        // reported on standard error and do not fail the command.
        const BoundaryJoin join = joinBoundaries(b, uf, pi.municipalities);
        writeFileAtomically(fs::absolute(out), geoJsonLayer(b, join, uf, pi, year, municipalityNames(ctx.appDir, uf)));
        std::fprintf(stderr, "%zu municípios com forma, ano %d\n", join.shapesOf.size(), year);
        if (!join.withoutShape.empty()) {
            std::string list;
            for (const std::string& mun : join.withoutShape)
                list += " " + mun;
            std::fprintf(stderr, "%zu município(s) sem forma na malha:%s\n", join.withoutShape.size(), list.c_str());
        }
        if (!join.withoutData.empty())
            std::fprintf(stderr, "%zu forma(s) da malha sem dados\n", join.withoutData.size());
        std::fprintf(stderr, "Arquivo %s criado com sucesso\n", out.c_str());
    }) ? 0 : 1;
}

Registrar regExportGeo("export-geo", "NOME ARQUIVO.geojson [--year ANO] [--boundaries MALHA]", &exportGeoCommand);

} // namespace

} // namespace demovia::cli
