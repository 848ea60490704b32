#pragma once
#include "data/app_state.h"
#include "data/dialogs.h"
#include "data/feedback.h"
#include "data/run_settings.h"
#include "data/table.h"
#include "engine/plausibility.h"

#include <functional>
#include <string>
#include <vector>

namespace demovia {

// Derives the census timing from the census fields as the window shows them:
// years as typed, months as positions 0 ("Janeiro") .. 11. Throws Error with
// the system's message for an empty year or an interval the system does not
// treat; a year that is not a number is an Error too.
RunSettings deriveRunSettings(const std::string& year1, int monthPos1, const std::string& year2, int monthPos2,
                              int stepsToRun, InterpolationMethod method);

// What a run reports to the person while it goes, and the cancel flag.
// The person's cancel is the Feedback's request (seen after each census row
// in step 5, each year in step 6, when events are let through); why the
// engine itself stopped is the stop reason, kept apart from it.
class RunMonitor : public Feedback {
public:
    enum class StopReason {
        None,
        InputMissing, // a step found a table of the project missing and said so
        Ended,        // the run is over, for no other reason (the cancel button closes the window)
    };

    virtual void insertStep(const std::string& title) = 0; // at the top of the step log
    virtual void appendLine(const std::string& line) = 0;  // at the bottom of the step log
    // The run's progress bar: a range, then positions in it.
    virtual void setProgressRange(int max) { m_progressMax = max; }
    virtual void setProgress(int position) { Feedback::setProgress(position, m_progressMax); }
    using Feedback::setProgress;
    virtual void setRemainingTime(const std::string& /*hhmmss*/) {}
    // The steps are over and the closing message comes next (the cancel
    // button becomes the close button here).
    virtual void stepsEnded() {}

    // Set by the engine only.
    void stop(StopReason reason) { m_stop = reason; }
    StopReason stopReason() const { return m_stop; }
    // The steps go on while this is false.
    bool stopped() const { return cancelRequested() || m_stop != StopReason::None; }
    // A run starts with neither a request nor a reason of an earlier one.
    void beginRun()
    {
        clearCancel();
        m_stop = StopReason::None;
    }

private:
    int m_progressMax = 0;
    StopReason m_stop = StopReason::None;
};

// Everything a run needs besides the tables of the project folder.
struct RunContext {
    fs::path appDir;             // application folder
    fs::path projectDir;         // project folder
    std::string uf;              // two-digit UF code of the open project
    std::string sexRatioText;    // the sex ratio at birth box, as shown
    int earlierFirstYear = 0;    // of the run before: still the results when this one is refused
    RunSettings settings;
    // Called by step 2 after fator_k.dbf is written; offers the K modifier
    // models when one exists. Empty: nothing is offered.
    std::function<void(RunMonitor&)> offerKModifiers;
};

// The one assembly of a run of the open project, for the window and the
// command line alike: its folders and state, the sex ratio at birth as shown,
// and settings (also kept in the state as the run's settings).
RunContext makeRunContext(AppState& state, const std::string& sexRatioText, const RunSettings& settings,
                          std::function<void(RunMonitor&)> offerKModifiers = {});

struct RunOutcome {
    // How the run ended: every step asked for done, the person's cancel, or a
    // step that could not go on (an input missing or a table not written).
    enum class Ending { Finished, Cancelled, Stopped };
    Ending ending = Ending::Finished;
    std::string cause;               // Stopped: why, in the step's own words
    bool tableNotWritten = false;    // Stopped because a table could not be written
    bool cancelCameLate = false;     // Finished, though the person cancelled after the last year was written
    std::vector<int> projectedYears; // the results window's year list
    int firstProjectedYear = 0;
    std::vector<MunicipalityCheck> checks; // the plausibility checks of the years projected

    bool finished() const { return ending == Ending::Finished; }
    bool cancelled() const { return ending == Ending::Cancelled; }
    bool stopped() const { return ending == Ending::Stopped; }
};

// The closing message of a run, as the window and the command line show it:
// the cause of a stop comes first, in the same box.
struct RunClosing {
    Dialogs::Kind kind = Dialogs::Kind::Information;
    std::string text;
};
RunClosing runClosing(const RunOutcome& outcome);

// The run driver: reset (multiplier matrices), steps 1..N in order while the
// person has not cancelled and no step stopped. It shows nothing of its own
// ending: the caller shows runClosing(outcome). Questions (municipalities
// left out, K modifier models) still go through dialogs. An error that
// escapes a step (arithmetic or table store) ends the run and is thrown.
RunOutcome runProjection(const RunContext& ctx, RunMonitor& monitor, Dialogs& dialogs);

} // namespace demovia
