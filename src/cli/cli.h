#pragma once
#include "data/project.h"
#include "data/scripted_dialogs.h"
#include "data/table.h"
#include "data/text_exchange.h"
#include "results/evaluation.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace demovia::cli {

// Wrong usage: exit code 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Context {
    fs::path appDir;          // ends with the separator
    NumberFormat format;
    ScriptedDialogs dialogs;  // messages echoed to standard error
    std::vector<std::string> args; // the command's own arguments

    // The value after an option ("--uf 12"), removed from args; def when absent.
    std::string option(const std::string& name, const std::string& def = {});
    bool flag(const std::string& name); // removed from args when present
    const std::string& arg(std::size_t i) const; // positional; UsageError when missing
};

using CommandFn = int (*)(Context&);
struct Command {
    const char* name;
    const char* usage;
    CommandFn fn;
};

// Commands register themselves from their own source files.
struct Registrar {
    Registrar(const char* name, const char* usage, CommandFn fn);
};
const std::vector<Command>& commands();

// Runs a core call; what it throws as Error is shown, and false returned.
template <class F>
bool showing(Context& ctx, F&& call)
{
    try {
        call();
        return true;
    } catch (const Error& e) {
        ctx.dialogs.show(e);
        return false;
    }
}

// Opens the project typed (trimmed, upper case) into state; nullopt, with what
// the core threw shown, when it cannot be opened.
std::optional<ProjectDetails> openShown(Context& ctx, AppState& state, const std::string& typed,
                                        ProjectAccess access = ProjectAccess::Write);

// What the error chart and the printed evaluation draw: the project opened
// for reading, every method evaluated against the later population of file in
// the typed year, and the method to detail (the recommended one when none is
// named). what names the command in the usage error when file or year is
// missing; nullopt, with the reason shown, when the project cannot be opened.
struct EvaluationShown {
    AppState state;
    Evaluation evaluation;
    std::string method;
};
std::optional<EvaluationShown> evaluationShown(Context& ctx, const std::string& name, const std::string& file,
                                               const std::string& yearTyped, std::string method, const std::string& what);

} // namespace demovia::cli
