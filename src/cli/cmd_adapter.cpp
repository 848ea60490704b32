// The external projection adapter on the command line: imports the external
// totals into a project and writes the adapted table of one year.
#include "cli/cli.h"

#include "data/error.h"
#include "data/project.h"
#include "data/project_guard.h"
#include "data/table_catalogue.h"
#include "data/text_util.h"
#include "results/adapter.h"
#include "data/app_state.h"

#include <algorithm>
#include <cstdio>

namespace demovia::cli {

namespace {

int adaptCommand(Context& ctx)
{
    const bool prorate = !ctx.flag("--no-prorate");
    const std::string name = upperAscii(trim(ctx.arg(0)));
    const std::string file = ctx.arg(1);
    const std::string year = trim(ctx.arg(2));
    if (ctx.args.size() > 3)
        throw UsageError("argumento a mais: " + ctx.args[3]);
    try {
        parseWhole(year);
    } catch (const Error&) {
        throw UsageError("ano inválido: " + year);
    }

    AppState state;
    if (!openShown(ctx, state, name))
        return 1;
    // The external totals and the adapted table are one change: a failure or
    // a kill leaves both as they were (the next writer of the project puts them back).
    ProjectJournal journal(state.projectDir, {tables::kExterno, adaptedFile(state.projectDir, year).filename().string()});
    ReadReport read;
    std::optional<std::vector<std::string>> years;
    if (!showing(ctx, [&] {
            years = importExternal(ctx.appDir, state.projectDir, state.ufCode(), fs::absolute(file), ctx.format,
                                   static_cast<int>(parseWhole(year)), &read);
        }))
        return 1;
    std::fputs(read.text().c_str(), stdout);
    if (std::find(years->begin(), years->end(), year) == years->end()) {
        std::fprintf(stderr, "O arquivo externo não tem totais da UF %s para o ano %s.\n", state.ufCode().c_str(),
                     year.c_str());
        return 1;
    }
    if (!showing(ctx, [&] { adaptYear(ctx.appDir, state.projectDir, year, prorate, ctx.dialogs); }))
        return 1;
    journal.commit();
    std::printf("%s\n", adaptedFile(state.projectDir, year).string().c_str());
    return 0;
}

Registrar regAdapt("adapt", "NOME ARQUIVO ANO [--no-prorate]", &adaptCommand);

} // namespace

} // namespace demovia::cli
