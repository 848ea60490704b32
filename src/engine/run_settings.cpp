/*
 * Turns the census dates as the window shows them into RunSettings, and assembles a RunContext
 * from the application state. deriveRunSettings counts the interval in whole months and refuses
 * empty years, a census 2 not later than census 1, and intervals outside 30 to 150 months; the
 * interval also picks the cohort shift. makeRunContext also stores the settings in state.run, so
 * the state holds the settings of the run being assembled.
 */
#include "engine/run.h"

#include "data/error.h"
#include "data/text_util.h"

namespace demovia {

RunSettings deriveRunSettings(const std::string& year1, int monthPos1, const std::string& year2, int monthPos2,
                              int stepsToRun, InterpolationMethod method)
{
    const std::string y1 = trim(year1);
    const std::string y2 = trim(year2);
    if (y1.empty() || y2.empty())
        throw Error("Os anos dos censos devem estar preenchidos por conta de alguns\n"
                    "arquivos envolvidos na projeção precisarem do campo contendo\n"
                    "o ano a que se refere cada linha.\n\n"
                    "Preencha esses campos e tente novamente");
    const long long year1Value = parseWhole(y1);
    const long long year2Value = parseWhole(y2);

    // Counted in whole months, so that the limits 7.5 and 12.5 years are met
    // exactly and not missed by a rounding of twelfths.
    const long long months = (year2Value * 12 + monthPos2) - (year1Value * 12 + monthPos1);
    const char* const monthNames[] = {"janeiro", "fevereiro", "março",    "abril",   "maio",     "junho",
                                      "julho",   "agosto",    "setembro", "outubro", "novembro", "dezembro"};
    const auto dateText = [&](int pos, long long year) {
        // A month position outside 0..11 is shown as "?" in the message instead of indexing past
        // the names.
        return std::string(pos >= 0 && pos < 12 ? monthNames[pos] : "?") + " de " + std::to_string(year);
    };
    // The census 2 must be the later one: the interval would be negative and
    // every growth read backwards.
    if (months <= 0)
        throw Error("O censo 2 (" + dateText(monthPos2, year2Value) + ") não é posterior ao censo 1 (" +
                    dateText(monthPos1, year1Value) + "): o censo 1 é o mais antigo dos dois.\n\n"
                    "Corrija os meses e anos dos censos, ou importe cada arquivo como o censo certo, "
                    "e tente novamente");
    // 30, 90 and 150 months are 2.5, 7.5 and 12.5 years. Census 1 in August 2000 (position 7) and
    // census 2 in July 2010 (position 6) give 24126 - 24007 = 119 months, so shift 2; under 30
    // months or over 150 is refused.
    int shift = 0;
    if (months >= 30 && months <= 90)
        shift = 1;
    else if (months > 90 && months <= 150)
        shift = 2;
    else
        throw Error("A diferença de anos entre os censos não está sendo\n"
                    "tratada pelo sistema.\n\n"
                    "Verifique os anos informados e tente novamente");

    RunSettings s;
    // The base year is the later census's year.
    s.baseYear = static_cast<int>(year2Value);
    // For 119 months the interval is about 9.9167 years and its reciprocal about 0.1008; months is
    // above zero here, so the division is defined.
    s.censusInterval = static_cast<double>(months) / 12.0;
    s.cohortShift = shift;
    s.intervalReciprocal = 1.0 / s.censusInterval;
    s.stepsToRun = stepsToRun;
    s.method = method;
    return s;
}

RunContext makeRunContext(AppState& state, const std::string& sexRatioText, const RunSettings& settings,
                          std::function<void(RunMonitor&)> offerKModifiers)
{
    // A side effect: the state's run settings are replaced before the context is built.
    state.run = settings;
    RunContext run;
    run.appDir = state.appDir;
    run.projectDir = state.projectDir;
    run.uf = state.ufCode();
    run.sexRatioText = sexRatioText;
    // Copied so that a run refused by its inputs can still report the earlier results.
    run.earlierFirstYear = state.firstProjectedYear;
    run.settings = settings;
    run.offerKModifiers = std::move(offerKModifiers);
    return run;
}

} // namespace demovia
