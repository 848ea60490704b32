#pragma once
#include "data/project.h"
#include "data/scripted_dialogs.h"
#include "data/table.h"
#include "data/text_exchange.h"
#include "results/evaluation.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace demovia::cli {

// Wrong usage: exit code 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The core's dialogs on the command line: every message and question goes
// to standard error in the command line's own terms (see cliText), a question
// answered by the command's flags.
class CliDialogs : public ScriptedDialogs {
public:
    CliDialogs() { echoToStderr = true; }
    void message(Kind kind, const std::string& text) override;
    bool confirm(const std::string& text) override;

    std::string project;       // the project of the command, for the commands a message suggests
    const char* yesOption = nullptr; // the flag that answers Yes, named when the answer was No
};

// A core text as the command line says it: the windows' instructions ("Abra a
// janela ... clique no botão ...") and their leftovers ("Clique em FECHAR ...")
// become the command to type, with the project's name when known.
std::string cliText(const std::string& coreText, const std::string& project);

struct Context {
    fs::path appDir;          // ends with the separator
    NumberFormat format;
    CliDialogs dialogs;       // messages echoed to standard error
    std::vector<std::string> args; // the command's own arguments

    // The value after an option ("--uf 12"), removed from args; def when absent.
    std::string option(const std::string& name, const std::string& def = {});
    bool flag(const std::string& name); // removed from args when present
    const std::string& arg(std::size_t i) const; // positional; UsageError when missing
};

// Replaces this process by the companion program named (demovia-desenho,
// demovia-grafico), beside this one or, installed, in PREFIX/libexec/demovia,
// with the call as typed; returns only when it cannot, with the exit code.
int handToCompanion(const char* program);

// A municipality as typed on the command line, for a project of state uf
// (two digits): the 4-digit code of the project's tables, or the IBGE code
// of 6 digits (state + code) or 7 (with its check digit, which must be the
// official one). A malformed code or a wrong check digit is a UsageError; a
// code of another state or missing from the official list an Error.
std::string typedMunicipality(const std::string& typed, const std::string& uf);

// The year tables served are those of the latest run only. True when year is
// in the project's year list; otherwise false with the reason shown (a table
// left by an earlier run, or a year never projected).
bool yearOfLatestRun(Context& ctx, const fs::path& projectDir, int firstProjectedYear, int year);

// The same for a table of the project named as typed ("2011.dbf", "2011"):
// true for any table that is not a year table.
bool tableOfLatestRun(Context& ctx, const fs::path& projectDir, int firstProjectedYear, const std::string& table);

// The decimal separator of the region named (LC_ALL, then LC_NUMERIC, then
// LANG, as the environment gives them); nullopt for a region unknown or one
// whose separator is neither '.' nor ','.
std::optional<char> localeDecimal(const std::string& localeName);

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
