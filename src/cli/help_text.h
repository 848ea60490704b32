#pragma once
// The command line's help: one table of every command, its forms, what it does
// and each option with an example. `help`, `COMMAND --help`, the usage shown
// after a wrong call, the manual page and the shell completion are all made
// from it. Plain C++ only: the manual page's generator builds it alone.
#include <string>
#include <string_view>
#include <vector>

namespace demovia::cli {

struct OptionHelp {
    const char* spelling; // "--steps N"
    const char* text;     // what it does
    const char* example;  // a whole command line using it
};

struct CommandHelp {
    const char* name;
    std::vector<const char*> forms; // the arguments after the name, one line per form
    const char* text;
    std::vector<OptionHelp> options;
    std::vector<const char*> examples; // command lines, for the command itself
    bool takesProject = true;          // the first argument is a project's name (for completion)
};

const std::vector<CommandHelp>& commandHelp();
const CommandHelp* findCommandHelp(std::string_view name);
// The options every command takes before its name (--app-dir, ...).
const std::vector<OptionHelp>& globalOptionHelp();

// The text of `demovia-cli help`: the usage line, the global options and one
// line per command.
std::string helpOverview();
// The text of `help COMMAND`: forms, text, options with their examples.
std::string helpFor(const CommandHelp& c);
// "uso: demovia-cli NAME FORM" lines, for a wrong call.
std::string usageLines(const CommandHelp& c);

// The manual page demovia-cli(1), in roff, for the version given.
std::string manualPage(const std::string& version);
// The short manual page demovia(1) of the desktop program.
std::string desktopManualPage(const std::string& version);
// The bash completion script: commands, their options and the project names
// (from `demovia-cli list`).
std::string bashCompletion();

} // namespace demovia::cli
