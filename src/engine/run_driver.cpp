/*
 * Drives a projection run: it loads the two multiplier tables, refuses the run when
 * runInputsProblem finds a fault, then calls the six step functions in order through one
 * calculo::Step that carries the context, monitor, dialogs, multipliers and outcome. A background
 * task started by startEarlyWork prepares pieces the later steps read and hands them over through
 * futures kept in the Step. After the steps, the deferred sync writes all tables at once, the
 * plausibility checks run when years were projected, and the ending is settled from the outcome,
 * the person's cancel and the monitor's stop reason. runClosing turns that outcome into the
 * closing message, and divide and power throw ArithmeticError instead of yielding non-finite
 * numbers.
 */
#include "engine/calculo.h"
#include "engine/run_inputs.h"

#include "data/atomic_file.h"
#include "data/error.h"
#include "data/project.h"
#include "data/table_catalogue.h"
#include "data/text_util.h"
#include "results/run_summary.h"

#include <cmath>

namespace demovia {

namespace calculo {

// With fewer than three steps nothing is started and the Step's futures stay empty; a future is
// taken only for a piece some chosen step will read.
void startEarlyWork(Step& step)
{
    const int steps = step.ctx.settings.stepsToRun;
    if (steps < 3)
        return;
    std::promise<std::unique_ptr<SqlEngine>> ratio;
    std::promise<InterpolatedRows> interpolation;
    std::promise<std::optional<std::vector<CensusTotals>>> counted;
    step.ratioEngine = ratio.get_future();
    if (steps >= 5)
        step.interpolation = interpolation.get_future();
    if (steps >= 6)
        step.countedTotals = counted.get_future();
    // One thread, the pieces in the order the steps need them: two threads
    // beside the steps' own would take turns on two cores and slow them.
    step.early = std::async(std::launch::async, [&ctx = step.ctx, &multipliers = step.multipliers, steps,
                                                 ratio = std::move(ratio), interpolation = std::move(interpolation),
                                                 counted = std::move(counted)]() mutable {
        // The task holds ctx and multipliers by reference, so the Step must outlive it; a
        // std::async future waits for its task when destroyed. An exception from the ratio or
        // interpolation work is stored in its promise and rethrown in the step that calls get.
        try {
            ratio.set_value(ratioEngineEarly(ctx));
        } catch (...) {
            ratio.set_exception(std::current_exception());
        }
        // With steps 3 or 4 the task ends here, and the interpolation promise, whose future was
        // never taken, is dropped unset.
        if (steps < 5)
            return;
        try {
            interpolation.set_value(interpolateEarly(ctx, multipliers));
        } catch (...) {
            interpolation.set_exception(std::current_exception());
        }
        if (steps >= 6)
            counted.set_value(countedTotalsOf(ctx.projectDir));
    });
}

// Appending an empty component gives the folder with a trailing separator, for example "/proj"
// becomes "/proj/".
std::string Step::folderText() const
{
    return (ctx.projectDir / "").string();
}

// The target is dropped from `written`, then replaced by the empty template from DBVazio; the
// template's schema is returned for the step to fill. On an Error the original message is kept in
// writeError and nullopt tells the caller to call writeFailed.
std::optional<std::vector<FieldDef>> Step::freshTable(const std::string& templ, const std::string& target) const
{
    try {
        const fs::path source = ctx.appDir / "DBVazio" / templ;
        written.forget(table(target));
        copyTemplate(source, table(target), CopyMode::Replace);
        return readSchema(source);
    } catch (const Error& e) {
        writeError = originalError(e);
        return std::nullopt;
    }
}

// Stops the run through the outcome alone: the loop in runProjection runs no further step once
// outcome.finished() is false. The original error kept by freshTable is added after a blank line
// when there is one.
void Step::writeFailed(const std::string& message) const
{
    outcome.ending = RunOutcome::Ending::Stopped;
    outcome.cause = message + (writeError.empty() ? std::string() : "\n\nErro original: " + writeError);
    outcome.tableNotWritten = true;
}

// InputMissing also makes monitor.stopped() true, so the run counts as stopped by the engine and
// not as cancelled.
void Step::stop(const std::string& cause) const
{
    outcome.ending = RunOutcome::Ending::Stopped;
    outcome.cause = cause;
    monitor.stop(RunMonitor::StopReason::InputMissing);
}

// A zero or non-finite divisor throws, and so does a finite quotient that overflows, for example
// 1e308 divided by 1e-10.
double divide(double a, double b, const std::string& where)
{
    if (b == 0 || !std::isfinite(b))
        throw ArithmeticError("Divisão por zero: " + where);
    double r = a / b;
    if (!std::isfinite(r))
        throw ArithmeticError("Resultado inválido: " + where);
    return r;
}

// A negative base with a fractional exponent throws instead of letting pow return NaN: (-8, 1/3)
// is refused, (-8, 3) gives -512.
double power(double base, double exp, const std::string& where)
{
    if (base < 0 && exp != std::floor(exp))
        throw ArithmeticError("Potência de base negativa com expoente fracionário: " + where);
    double r = std::pow(base, exp);
    if (!std::isfinite(r))
        throw ArithmeticError("Resultado inválido na potência: " + where);
    return r;
}

// Blank cells count as damage; a table with fewer fields or rows than required throws, extra ones
// are ignored. Values are stored column first: kk is 3 columns by 15 rows, sp 5 by 25.
Multipliers loadMultipliers(const fs::path& appDir)
{
    Multipliers m;
    auto load = [&](const char* file, int columns, int rows, auto&& store) {
        Table t = readTable(appDir / "DBPadrao" / file, {}, BlankCells::Damaged);
        if (static_cast<int>(t.fields.size()) < columns || static_cast<int>(t.rows.size()) < rows)
            throw Error(std::string("A tabela de multiplicadores ") + file + " deve ter " + std::to_string(rows) +
                        " linhas e " + std::to_string(columns) + " colunas");
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
                store(c, r, t.rows[r][c].toDouble());
    };
    load(tables::kKarupKing, 3, 15, [&](int c, int r, double v) { m.kk[c][r] = v; });
    load(tables::kSprague, 5, 25, [&](int c, int r, double v) { m.sp[c][r] = v; });
    return m;
}

} // namespace calculo

// Finished and Cancelled have fixed texts; a Stopped run puts its cause, when there is one, above
// the closing text with a blank line between.
RunClosing runClosing(const RunOutcome& outcome)
{
    switch (outcome.ending) {
    case RunOutcome::Ending::Finished:
        if (outcome.cancelCameLate)
            return {Dialogs::Kind::Information, "Processo concluído: o cancelamento chegou depois do último ano. "
                                                "Clique em FECHAR para fechar a tela"};
        return {Dialogs::Kind::Information, "Processo concluído. Clique em FECHAR para fechar a tela"};
    case RunOutcome::Ending::Cancelled:
        return {Dialogs::Kind::Warning, "Processo cancelado. Clique em FECHAR para fechar a tela"};
    case RunOutcome::Ending::Stopped:
        break;
    }
    // The later steps would have read the tables the stopped one did not write.
    const std::string closing = outcome.tableNotWritten
                                    ? "Processo interrompido: uma tabela do projeto não pôde ser gravada.\n\n"
                                      "Corrija a causa indicada acima e processe novamente. "
                                      "Clique em FECHAR para fechar a tela"
                                    : "Processo interrompido. Clique em FECHAR para fechar a tela";
    return {Dialogs::Kind::Warning, outcome.cause.empty() ? closing : outcome.cause + "\n\n" + closing};
}

RunOutcome runProjection(const RunContext& ctx, RunMonitor& monitor, Dialogs& dialogs)
{
    monitor.beginRun();
    RunOutcome outcome;
    // Read before the input check: a multiplier table that cannot be read throws out of
    // runProjection before anything is checked or written.
    const calculo::Multipliers multipliers = calculo::loadMultipliers(ctx.appDir);
    // Refused before step 1 replaces anything: the earlier results stay whole.
    if (const auto problem = runInputsProblem(ctx)) {
        monitor.stop(RunMonitor::StopReason::InputMissing);
        monitor.stepsEnded();
        outcome.ending = RunOutcome::Ending::Stopped;
        outcome.cause = *problem;
        // A refused run reports the earlier run's years, so the results window keeps showing them.
        outcome.firstProjectedYear = ctx.earlierFirstYear;
        outcome.projectedYears = projectedYears(ctx.projectDir, ctx.earlierFirstYear);
        return outcome;
    }
    // The Step holds references to ctx, monitor, dialogs, multipliers and outcome, all of which
    // live in this frame until the run returns.
    calculo::Step step{ctx, monitor, dialogs, multipliers, outcome};
    calculo::startEarlyWork(step); // on the other core, meanwhile
    // The run's tables are not synced one by one: all of them once, at the end.
    DeferredSync sync;

    using StepFn = void (*)(calculo::Step&);
    static constexpr StepFn steps[] = {calculo::stepGrowth,       calculo::stepKFactor,
                                       calculo::stepChildWoman,   calculo::stepFertility,
                                       calculo::stepInterpolation, calculo::stepProjection};
    // Steps past stepsToRun are skipped, and once the person cancels or a step stops the outcome,
    // no later step is called; lastRun is the last one called.
    int lastRun = 0;
    for (int k = 1; k <= 6; ++k) {
        if (ctx.settings.stepsToRun >= k && !monitor.stopped() && outcome.finished()) {
            steps[k - 1](step);
            lastRun = k;
        }
    }
    // A cancel that came after the last step had done its work stops nothing:
    // the run is whole. Steps 1 to 4 never stop midway; step 5 may, unseen.
    // Step 7 (prorating) is done inside step 6, year by year.
    const bool whole = ctx.settings.stepsToRun >= 6 ? lastRun == 6 && step.lastYearWritten
                                                    : lastRun == ctx.settings.stepsToRun && lastRun <= 4;
    // True only when the run was whole and the stop is the person's cancel, with no reason set by
    // the engine. With six steps, a cancel pressed after step 6 wrote its last year leaves the run
    // Finished; with five steps whole is always false, since step 5 may stop midway unseen.
    const auto lateCancel = [&] {
        return whole && monitor.stopped() && monitor.stopReason() == RunMonitor::StopReason::None;
    };
    // Only a run no step stopped is synced; a failing sync turns it into a stop for a table not
    // written.
    if (outcome.finished()) {
        try {
            sync.finish();
        } catch (const std::exception& e) {
            monitor.appendLine(e.what());
            outcome.ending = RunOutcome::Ending::Stopped;
            outcome.cause = e.what();
            outcome.tableNotWritten = true;
        }
    }

    // A run that projected ends its log with the plausibility checks' count.
    if ((!monitor.stopped() || lateCancel()) && outcome.finished() && !outcome.projectedYears.empty()) {
        try {
            // A failure of the checks only adds a line to the log; the run's ending is unchanged.
            outcome.checks = checkFinishedRun(ctx.appDir, ctx.projectDir, outcome.projectedYears,
                                              step.yearChecks.get(), dialogs);
            monitor.appendLine(checksSummaryLine(outcome.checks));
        } catch (const std::exception& e) {
            monitor.appendLine(std::string("Verificações não realizadas: ") + e.what());
        }
    }

    // Called before the ending is settled, so the window relabels its button before the caller
    // shows the closing message.
    monitor.stepsEnded();
    if (outcome.finished() && lateCancel())
        outcome.cancelCameLate = true;
    else if (outcome.finished() && monitor.stopped())
        outcome.ending = RunOutcome::Ending::Cancelled;
    // Ended keeps stopped() true after the run, so the window's button then closes instead of
    // asking to cancel.
    if (monitor.stopReason() == RunMonitor::StopReason::None)
        monitor.stop(RunMonitor::StopReason::Ended);
    return outcome;
}

} // namespace demovia
