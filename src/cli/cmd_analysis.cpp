// After a run: the demographic indicators and the plausibility checks of a
// project, printed or written to a file (.xlsx for a spreadsheet).
#include "cli/cli.h"

#include "data/atomic_file.h"
#include "data/encoding.h"
#include "data/error.h"
#include "data/project.h"
#include "data/text_util.h"
#include "data/xlsx_export.h"
#include "engine/plausibility.h"
#include "results/indicators.h"
#include "results/presentation.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cstdio>

namespace demovia::cli {

namespace {

struct ProjectRead {
    AppState state;
    ProjectDetails details;
    std::vector<int> years;
};

// The project and its year list; nullopt (message shown) when there is no such
// project or it holds no projected year.
std::optional<ProjectRead> readProject(Context& ctx, const std::string& typedName)
{
    ProjectRead p;
    auto d = openShown(ctx, p.state, typedName);
    if (!d)
        return std::nullopt;
    p.details = *d;
    p.years = projectedYears(p.state.projectDir, p.details.ano1Proj);
    if (p.years.empty()) {
        ctx.dialogs.warning("O projeto " + upperAscii(trim(typedName)) +
                            " não tem anos projetados.\nExecute a projeção: demovia-cli run " + upperAscii(trim(typedName)));
        return std::nullopt;
    }
    return p;
}

// Standard output, or the file named (a spreadsheet when it ends in .xlsx).
int emit(Context& ctx, const ResultSet& rows, const std::string& outFile, const std::string& sheet)
{
    if (outFile.empty()) {
        std::fputs(exportText(rows, ctx.format, "\n").c_str(), stdout);
        return 0;
    }
    writeExportFile(fs::absolute(outFile), rows, ctx.format, sheet);
    std::fprintf(stderr, "Arquivo %s criado com sucesso\n", outFile.c_str());
    return 0;
}

int indicatorsCommand(Context& ctx)
{
    const std::string yearText = ctx.option("--year"), munText = ctx.option("--mun");
    const bool raw = ctx.flag("--bruto"), publication = ctx.flag("--publicacao");
    const std::string name = ctx.arg(0);
    if (ctx.args.size() > 2)
        throw UsageError("argumento a mais: " + ctx.args[2]);
    const std::string out = ctx.args.size() > 1 ? ctx.args[1] : std::string();
    std::optional<int> year;
    if (!yearText.empty()) {
        try {
            year = static_cast<int>(parseWhole(yearText));
        } catch (const Error&) {
            throw UsageError("ano inválido para --year: " + yearText);
        }
    }
    auto p = readProject(ctx, name);
    if (!p)
        return 1;
    std::optional<std::string> mun;
    if (!munText.empty()) {
        const std::string t = upperAscii(trim(munText));
        if (t == kStateArea)
            mun = t;
        else if (!showing(ctx, [&] { mun = typedMunicipality(t, p->state.ufCode()); }))
            return 1;
    }
    int census2 = 0;
    try {
        census2 = static_cast<int>(parseWhole(p->details.census2.ano));
    } catch (const Error&) {
    }
    const ProjectProfiles profiles(p->state.projectDir, census2, p->years);
    if (mun && *mun != kStateArea && !profiles.place(*mun)) {
        ctx.dialogs.warning("O município " + *mun + " não está nas tabelas anuais do projeto.");
        return 1;
    }
    const auto noRows = [&] {
        ctx.dialogs.warning("Nenhum indicador para o ano " + yearText + ": os anos são " +
                            std::to_string(p->years.front()) + " a " + std::to_string(p->years.back()) +
                            (census2 ? " e o censo 2, " + std::to_string(census2) : std::string()) + ".");
        return 1;
    };
    // A terminal gets the people's form unless asked for the raw one; a
    // file the raw one unless asked for the publication table. The raw text
    // is formatted straight from the indicators; a file gets it in pieces as
    // they are made, each in the file's code page (ASCII as it is).
    const bool rawForm = out.empty() ? raw : !publication;
    if (rawForm && out.empty()) {
        std::size_t count = 0;
        const std::string text = indicatorsText(profiles, year, mun, ctx.format, "\n", &count);
        if (count == 0)
            return noRows();
        std::fwrite(text.data(), 1, text.size(), stdout);
        return 0;
    }
    if (rawForm && !isSpreadsheetName(out)) {
        std::size_t count = 0;
        std::optional<AtomicFile> file; // made with the first piece: none without rows
        writeIndicatorsText(
            profiles, year, mun, ctx.format, "\r\n",
            [&](std::string_view piece) {
                if (!file)
                    file.emplace(fs::absolute(out));
                // Every byte's top bit, or-ed eight bytes at a time.
                std::uint64_t high = 0;
                std::size_t at = 0;
                for (std::uint64_t w; at + 8 <= piece.size(); at += 8) {
                    std::memcpy(&w, piece.data() + at, 8);
                    high |= w;
                }
                for (; at < piece.size(); ++at)
                    high |= static_cast<unsigned char>(piece[at]);
                if ((high & 0x8080808080808080ULL) == 0)
                    file->write(piece);
                else
                    file->write(utf8ToCp1252(piece));
            },
            &count);
        if (count == 0)
            return noRows();
        file->commit(Durability::Deferred);
        std::fprintf(stderr, "Arquivo %s criado com sucesso\n", out.c_str());
        return 0;
    }
    const ResultSet rows = indicatorsResult(profiles.indicators(), year, mun);
    if (rows.rows.empty())
        return noRows();
    if (rawForm)
        return emit(ctx, rows, out, "indicadores");
    const PresentedTable people = presentRows(rows, presentationContext(ctx.appDir, p->state.ufCode()));
    if (out.empty()) {
        std::fputs(publicationText(people, ctx.format, "\n", true).c_str(), stdout);
        return 0;
    }
    writePublicationFile(fs::absolute(out), people, ctx.format, "indicadores");
    std::fprintf(stderr, "Arquivo %s criado com sucesso\n", out.c_str());
    return 0;
}

int checksCommand(Context& ctx)
{
    const bool onlyFlagged = ctx.flag("--flagged");
    const std::string name = ctx.arg(0);
    if (ctx.args.size() > 2)
        throw UsageError("argumento a mais: " + ctx.args[2]);
    const std::string out = ctx.args.size() > 1 ? ctx.args[1] : std::string();
    auto p = readProject(ctx, name);
    if (!p)
        return 1;
    const auto checks = checkProject(ctx.appDir, p->state.projectDir, p->years, ctx.dialogs);
    const int rc = emit(ctx, checksResult(checks, onlyFlagged), out, "verificacoes");
    std::fprintf(stderr, "%s\n", checksSummaryLine(checks).c_str());
    return rc;
}

Registrar regIndicators("indicators", "NOME [--year A] [--mun CODIGO|UF] [--bruto] [--publicacao] [ARQUIVO]", &indicatorsCommand);
Registrar regChecks("checks", "NOME [ARQUIVO] [--flagged]", &checksCommand);

} // namespace

} // namespace demovia::cli
