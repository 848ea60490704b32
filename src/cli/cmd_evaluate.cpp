// The evaluation of a project's methods against a population observed in a
// later year: printed, or written to a file (a workbook for .xlsx).
#include "cli/cli.h"

#include "data/encoding.h"
#include "data/error.h"
#include "data/project.h"
#include "data/text_util.h"
#include "data/xlsx_export.h"
#include "results/evaluation.h"

#include <cstdio>

namespace demovia::cli {

// Checks the typed year before anything is opened, so a bad year is a UsageError (exit 2) and
// never costs an open. Then it opens the project for reading and evaluates every method against
// the later population. The method to detail is only checked after the evaluation has run.
std::optional<EvaluationShown> evaluationShown(Context& ctx, const std::string& name, const std::string& file,
                                               const std::string& yearTyped, std::string method, const std::string& what)
{
    // Both are needed. For example, an empty year gives "<what> pede --file ARQUIVO e --year ANO",
    // with the calling command's words put in place of what.
    if (file.empty() || yearTyped.empty())
        throw UsageError(what + " pede --file ARQUIVO e --year ANO");
    int year = 0;
    try {
        // Trimmed first, so " 2022 " is read as 2022; the core's parse Error is turned into a
        // usage error.
        year = static_cast<int>(parseWhole(trim(yearTyped)));
    } catch (const Error&) {
        throw UsageError("ano inválido: " + yearTyped);
    }
    EvaluationShown shown;
    // Read access takes no writer lock; on failure openShown has already shown the reason, so the
    // caller only gets nullopt.
    if (!openShown(ctx, shown.state, name, ProjectAccess::Read))
        return std::nullopt;
    shown.evaluation = evaluateProject(ctx.appDir, shown.state.projectDir, fs::absolute(file), year, ctx.format);
    // An empty method means the recommended one; a name the evaluation does not contain is refused
    // below as a usage error.
    shown.method = method.empty() ? std::string(recommendedMethod) : std::move(method);
    if (!findMethod(shown.evaluation, shown.method))
        throw UsageError("método desconhecido: " + shown.method);
    return shown;
}

namespace {

// The options are taken before the positional arguments because option() removes them from args;
// whatever is left is NOME, ARQUIVO and the optional output file, in that order.
int evaluateCommand(Context& ctx)
{
    const std::string yearText = ctx.option("--year");
    const std::string dampingText = ctx.option("--k-damping");
    const std::string name = ctx.arg(0);
    const std::string file = ctx.arg(1);
    if (ctx.args.size() > 3)
        throw UsageError("argumento a mais: " + ctx.args[3]);
    const std::string out = ctx.args.size() > 2 ? ctx.args[2] : std::string();
    if (yearText.empty())
        throw UsageError("falta o ano da população observada (--year AAAA)");
    int year = 0;
    try {
        year = static_cast<int>(parseWhole(yearText));
    } catch (const Error&) {
        throw UsageError("ano inválido para --year: " + yearText);
    }
    // Without --k-damping the evaluation uses kDefaultEvaluationDamping.
    double damping = kDefaultEvaluationDamping;
    if (!dampingText.empty()) {
        try {
            // Read in the regional format, so "0,5" is one half under a decimal comma.
            damping = parseRegionalNumber(dampingText, ctx.format);
        } catch (const Error&) {
            // A value that does not parse becomes -1, so it fails the range check below with the
            // same message as an out-of-range exponent.
            damping = -1;
        }
        // The test is written as a negation, so any value that compares false, NaN included, is
        // refused.
        if (!(damping >= 0 && damping <= 1))
            throw UsageError("--k-damping espera um expoente de 0 a 1: " + dampingText);
    }

    AppState state;
    state.appDir = ctx.appDir;
    const std::string project = upperAscii(trim(name));
    openProject(state, project, ctx.dialogs, {}, ProjectAccess::Read);
    const Evaluation e = evaluateProject(ctx.appDir, state.projectDir, fs::absolute(file), year, ctx.format, damping);
    // Pairs of sheet name and rows; the same list feeds the standard output, the workbook and the
    // text file.
    const auto tables = evaluationTables(e);
    // What was read of the later population, beside the tables on standard output.
    std::fputs(e.observedRead.text().c_str(), stderr);

    // The summary first, then each table after a blank line with its own heading.
    std::string text;
    for (std::size_t i = 0; i < tables.size(); ++i)
        text += (i ? "\n" : "") + exportText(tables[i].second, ctx.format, "\n");
    std::fputs(text.c_str(), stdout);
    if (const std::string note = evaluationNote(e); !note.empty())
        std::fprintf(stderr, "%s\n", note.c_str());

    if (!out.empty()) {
        const fs::path target = fs::absolute(out);
        // A spreadsheet name gives one workbook with a sheet for each table. The sheets point into
        // tables, which lives until the write ends.
        if (isSpreadsheetName(target)) {
            std::vector<std::pair<std::string, const ResultSet*>> sheets;
            for (const auto& [sheet, rows] : tables)
                sheets.emplace_back(sheet, &rows);
            writeXlsxWorkbook(target, sheets);
        } else {
            // Any other name gets the same text with CRLF line ends, converted to code page 1252
            // and written atomically.
            std::string all;
            for (std::size_t i = 0; i < tables.size(); ++i)
                all += (i ? "\r\n" : "") + exportText(tables[i].second, ctx.format, "\r\n");
            writeFileAtomically(target, utf8ToCp1252(all));
        }
        std::fprintf(stderr, "Arquivo %s criado com sucesso\n", out.c_str());
    }
    return 0;
}

Registrar regEvaluate("evaluate", "NOME ARQUIVO --year AAAA [--k-damping A] [ARQUIVO_SAIDA]", &evaluateCommand);

} // namespace

} // namespace demovia::cli
