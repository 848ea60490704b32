// demovia-cli: the system's operations from a command line.
#include "cli/cli.h"
#include "cli/help_text.h"

#include "data/error.h"
#include "shell/app_folder.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <malloc.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace demovia::cli {

static std::vector<Command>& registry()
{
    static std::vector<Command> r;
    return r;
}

Registrar::Registrar(const char* name, const char* usage, CommandFn fn) { registry().push_back({name, usage, fn}); }
const std::vector<Command>& commands() { return registry(); }

std::string Context::option(const std::string& name, const std::string& def)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == name) {
            if (i + 1 >= args.size())
                throw UsageError("falta o valor de " + name);
            std::string v = args[i + 1];
            args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
            return v;
        }
    }
    return def;
}

bool Context::flag(const std::string& name)
{
    for (std::size_t i = 0; i < args.size(); ++i)
        if (args[i] == name) {
            args.erase(args.begin() + static_cast<long>(i));
            return true;
        }
    return false;
}

const std::string& Context::arg(std::size_t i) const
{
    if (i >= args.size())
        throw UsageError("argumentos insuficientes");
    return args[i];
}

static fs::path executableFolder(const char* argv0)
{
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    fs::path p = n > 0 ? fs::path(std::string(buf, static_cast<std::size_t>(n))) : fs::absolute(argv0);
    return p.parent_path();
}

// The locale that sets the numbers, as the C library picks it.
static std::string numericLocaleName()
{
    for (const char* v : {"LC_ALL", "LC_NUMERIC", "LANG"})
        if (const char* s = std::getenv(v); s && *s)
            return s;
    return {};
}

// The regional decimal separator. With no region in the environment (nothing
// set, C or POSIX) the program is Brazil's, as the desktop program then is:
// the comma; the same when the region named cannot be read.
static char regionalDecimal()
{
    const std::string name = numericLocaleName();
    if (name.empty() || name == "C" || name == "POSIX" || name.starts_with("C."))
        return ',';
    if (const auto d = localeDecimal(name))
        return *d;
    char d = ',';
    if (std::setlocale(LC_NUMERIC, "")) {
        const lconv* lc = std::localeconv();
        if (lc && lc->decimal_point && (*lc->decimal_point == '.' || *lc->decimal_point == ','))
            d = *lc->decimal_point;
    }
    std::setlocale(LC_NUMERIC, "C"); // numbers inside tables are locale-free
    return d;
}

// An option the command does not know is wrong usage, never a file name: the
// words after "--" must be options of the command's help, the value after
// an option that takes one skipped.
static void refuseUnknownOptions(const CommandHelp& help, const std::vector<std::string>& args)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (!args[i].starts_with("--"))
            continue;
        const OptionHelp* known = nullptr;
        for (const OptionHelp& o : help.options) {
            const std::string spelling = o.spelling;
            if (spelling.substr(0, spelling.find(' ')) == args[i])
                known = &o;
        }
        if (!known)
            throw UsageError("opção desconhecida: " + args[i]);
        if (std::string(known->spelling).find(' ') != std::string::npos)
            ++i;
    }
}

// The commands that draw (charts, reports, maps) need Qt's painting, which
// takes longer to load than most commands take to run: they live in a
// companion program, demovia-desenho, beside this one (or, installed, in
// PREFIX/libexec/demovia), to which this command line hands the whole call.
static bool drawingCommand(const std::string& name)
{
    return name == "chart" || name == "report" || name == "map";
}

static bool registeredHere(const std::string& name)
{
    return std::any_of(commands().begin(), commands().end(), [&](const Command& c) { return name == c.name; });
}

static char** typedCall = nullptr; // main's argv, for a hand-off

static fs::path companionProgram(const char* name)
{
    const fs::path here = executableFolder(typedCall[0]);
    const fs::path beside = here / name;
    return fs::exists(beside) ? beside : here.parent_path() / "libexec" / "demovia" / name;
}

int handToCompanion(const char* name)
{
    const fs::path program = companionProgram(name);
    execv(program.c_str(), typedCall);
    std::fprintf(stderr, "Não foi possível iniciar %s (%s): os comandos que desenham (chart, report, map) "
                         "precisam dele.\n",
                 program.c_str(), std::strerror(errno));
    return 1;
}

// The charts of a run (chart piramide, chart total) go to demovia-grafico,
// which links only the painting of charts and starts in about half the time;
// the other drawing commands, and the charts when it is missing, to
// demovia-desenho. An argument "erro" anywhere may be the error chart's kind.
static int handToDrawingProgram(const std::string& name, const std::vector<std::string>& args)
{
    if (name == "chart" && std::find(args.begin(), args.end(), "erro") == args.end() &&
        fs::exists(companionProgram("demovia-grafico")))
        return handToCompanion("demovia-grafico");
    return handToCompanion("demovia-desenho");
}

static void usage(FILE* to)
{
    std::fputs(helpOverview().c_str(), to);
}

// "help [COMMAND]" and "COMMAND ... --help": to standard output, before any
// folder is looked at. nullopt when the call asks for no help.
static std::optional<int> help(const std::string& name, const std::vector<std::string>& args)
{
    const bool asked = std::find(args.begin(), args.end(), "--help") != args.end();
    if (name != "help" && !asked)
        return std::nullopt;
    const std::string topic = name != "help" ? name : args.empty() ? std::string() : args.front();
    if (topic.empty() || topic == "--help") {
        usage(stdout);
        return 0;
    }
    if (const CommandHelp* c = findCommandHelp(topic)) {
        std::fputs(helpFor(*c).c_str(), stdout);
        return 0;
    }
    std::fprintf(stderr, "comando desconhecido: %s\n", topic.c_str());
    usage(stderr);
    return 2;
}

} // namespace demovia::cli

int main(int argc, char** argv)
{
    using namespace demovia;
    using namespace demovia::cli;
    // A run holds the whole state in memory and reads its tables one after
    // the other: keep freed memory for the next table instead of handing it
    // back to the system and faulting it in again.
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    typedCall = argv;
    Context ctx;
    bool separatorChosen = false;
    fs::path chosenApp;

    int i = 1;
    for (; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--app-dir" && i + 1 < argc)
            chosenApp = fs::absolute(argv[++i]);
        else if (a == "--decimal-separator" && i + 1 < argc) {
            std::string d = argv[++i];
            if (d.size() != 1 || (d[0] != ',' && d[0] != '.')) {
                std::fprintf(stderr, "separador decimal inválido: %s\n", d.c_str());
                return 2;
            }
            ctx.format.decimal = d[0];
            separatorChosen = true;
        } else if (a == "--help" || a == "-h") {
            usage(stdout);
            return 0;
        } else if (a == "--version") {
            std::printf("demovia-cli %s\n", programVersion());
            return 0;
        } else
            break;
    }
    if (i >= argc) {
        usage(stderr);
        return 2;
    }
    std::string name = argv[i++];
    for (; i < argc; ++i)
        ctx.args.emplace_back(argv[i]);
    if (auto shown = help(name, ctx.args))
        return *shown;
    if (drawingCommand(name) && !registeredHere(name))
        return handToDrawingProgram(name, ctx.args);
    if (!separatorChosen)
        ctx.format.decimal = regionalDecimal(); // the region is read only when it counts
    ctx.format.grouping = ctx.format.decimal == ',' ? '.' : ',';
    try {
        ctx.appDir = applicationFolder(executableFolder(argv[0]), chosenApp);
    } catch (const Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }

    for (const auto& c : commands()) {
        if (name != c.name)
            continue;
        try {
            if (const CommandHelp* h = findCommandHelp(c.name))
                refuseUnknownOptions(*h, ctx.args);
            return c.fn(ctx);
        } catch (const UsageError& e) {
            const CommandHelp* h = findCommandHelp(c.name);
            std::fprintf(stderr, "%s\n%s", e.what(),
                         h ? usageLines(*h).c_str() : ("uso: demovia-cli " + std::string(c.name) + " " + c.usage + "\n").c_str());
            return 2;
        } catch (const std::exception& e) {
            // A message that ends in the command to type gets no full stop after it.
            const std::string text = cliText(e.what(), ctx.dialogs.project);
            const std::size_t lastLine = text.rfind('\n');
            const bool endsInCommand =
                text.find("demovia-cli ", lastLine == std::string::npos ? 0 : lastLine) != std::string::npos;
            std::fprintf(stderr, "%s\n", endsInCommand ? text.c_str() : generalErrorText(text).c_str());
            return 1;
        }
    }
    std::fprintf(stderr, "comando desconhecido: %s\n", name.c_str());
    usage(stderr);
    return 2;
}
