// Project commands: projects, census and larger-area inputs, runs, the sample
// state and the demonstration over it.
#include "cli/cli.h"
#include "cli/progress_line.h"
#include "data/table_catalogue.h"

#include "data/census.h"
#include "data/error.h"
#include "results/presentation.h"
#include "data/larger_area.h"
#include "data/project.h"
#include "data/project_guard.h"
#include "data/published/published.h"
#include "data/sql_engine.h"
#include "data/text_util.h"
#include "data/value_ranges.h"
#include "engine/run.h"
#include "results/k_modifiers.h"
#include "shell/configuration.h"
#include "shell/sample_generator.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace demovia::cli {

namespace {

// Failure already reported through the dialogs: exit code 1.
struct Reported {};

// Returns def when the option is absent. Text that is not a whole number, or a number outside [lo,
// hi], is a UsageError. For example, "--steps 8" with the range 1 to 7 gives "valor fora do
// intervalo para --steps: 8".
int wholeOption(Context& ctx, const std::string& name, int def, int lo, int hi)
{
    std::string v = ctx.option(name);
    if (v.empty())
        return def;
    long long n;
    try {
        n = parseWhole(v);
    } catch (const Error&) {
        throw UsageError("valor inválido para " + name + ": " + v);
    }
    if (n < lo || n > hi)
        throw UsageError("valor fora do intervalo para " + name + ": " + v);
    return static_cast<int>(n);
}

// used is how many positional arguments the command consumed; the first one beyond that is named
// in the error.
void noMoreArgs(const Context& ctx, std::size_t used)
{
    if (ctx.args.size() > used)
        throw UsageError("argumento a mais: " + ctx.args[used]);
}

// Trimmed and upper-cased, so "exemplo " and "EXEMPLO" name the same project.
std::string projectName(const std::string& typed) { return upperAscii(trim(typed)); }

// A project opened for one command.
struct Opened {
    AppState state;
    ProjectDetails details;
};

// Every command that changes the project holds its writer lock (in the state)
// until it ends; a reader takes no lock and changes nothing.
Opened open(Context& ctx, const std::string& typedName, ProjectAccess access = ProjectAccess::Write)
{
    Opened o;
    auto d = openShown(ctx, o.state, typedName, access);
    // openShown has already shown why the project could not be opened; throwing Reported unwinds
    // to reporting(), which turns it into exit 1.
    if (!d)
        throw Reported{};
    o.details = *d;
    return o;
}

// "12", "2" or "AC": the two-digit code of a state of uf.dbf.
std::string resolveUf(const fs::path& appDir, const std::string& typed)
{
    // A choice matches when its first two characters equal the typed text. Otherwise the typed
    // number, passed through uf2, must equal the choice's code, which is how "2" can match a
    // two-digit code.
    const std::string t = upperAscii(trim(typed));
    for (const auto& line : ufChoices(appDir)) {
        const std::string code = ufOfChoice(line);
        if (line.substr(0, 2) == t)
            return code;
        try {
            // Text that is not a number throws from parseWhole; the throw is swallowed so the next
            // line can still match by its leading characters.
            if (!t.empty() && uf2(parseWhole(t)) == code)
                return code;
        } catch (const Error&) {
        }
    }
    // No line of the state list matched in either way.
    throw UsageError("UF desconhecida: " + typed);
}

// The details a new project starts with: the census and larger-area windows
// just reset (month "Junho", empty boxes) and the sex ratio given.
ProjectDetails newProjectDetails(const std::string& sexRatio)
{
    ProjectDetails d;
    for (CensusDetails* c : {&d.census1, &d.census2})
        *c = CensusDetails{5, "", "", ""};
    d.rsnHom = sexRatio;
    // Stays 0 until runOpened stores the first year of a run.
    d.ano1Proj = 0;
    return d;
}

// An Error from createProject is shown and turned into false. On success, state holds the new
// project's folder, which the callers print.
bool createNamed(Context& ctx, AppState& state, const std::string& typedName, const std::string& uf,
                 std::string description, ProjectDetails& details)
{
    std::string name = projectName(typedName);
    try {
        createProject(state, uf, name, description, details);
        return true;
    } catch (const Error& e) {
        ctx.dialogs.show(e);
        return false;
    }
}

// The step log on standard output, newest step as it starts; the progress of
// the projection's years on standard error when it is a terminal.
class CliMonitor : public RunMonitor {
public:
    void insertStep(const std::string& title) override
    {
        // The progress line is closed before each line on standard output, so the two streams do
        // not mix on the terminal; the flush shows each step as it starts.
        m_progress.finish();
        std::printf("%s\n", title.c_str()), std::fflush(stdout);
    }
    void appendLine(const std::string& line) override
    {
        m_progress.finish();
        std::printf("%s\n", line.c_str()), std::fflush(stdout);
    }
    using RunMonitor::setProgress;
    void setProgress(long long done, long long total) override { m_progress.setProgress(done, total); }
    void stepsEnded() override { m_progress.finish(); }

private:
    ProgressLine m_progress{"Projeção"};
};

// What a run of the first steps needs and the project lacks, one line each
// with the command that gives it; empty when nothing is missing.
std::string missingRunInputs(const Opened& o, const std::string& name, int steps)
{
    // Gathers every missing input, not only the first. Fertility is needed only from step 4 and
    // the birth ratios only from step 6. For example, "--steps 3" asks only for the censuses,
    // their grouping and pop_proj.
    const fs::path& dir = o.state.projectDir;
    const auto lacks = [&](std::initializer_list<const char*> files) {
        for (const char* f : files)
            if (!fileExists(dir / f))
                return true;
        return false;
    };
    std::string out;
    const auto census = [&](int n, const CensusDetails& c, const char* table) {
        // A census counts as missing when its table is absent or its year in the details is blank.
        if (lacks({table}) || trim(c.ano).empty())
            out += "Falta o censo " + std::to_string(n) + " (" + table + "); importe-o: demovia-cli census " + name +
                   " " + std::to_string(n) + " ARQUIVO --year AAAA --month M\n";
    };
    census(1, o.details.census1, tables::kCenso1);
    census(2, o.details.census2, tables::kCenso2);
    if (lacks({tables::kTotUf, tables::kTotUfm, tables::kTCensos1}))
        out += std::string("Falta o agrupamento dos censos (") + tables::kTotUf + ", " + tables::kTotUfm + ", " +
               tables::kTCensos1 + "); agrupe os censos: demovia-cli group " + name + "\n";
    if (lacks({tables::kPopProj}))
        out += std::string("Falta a projeção da UF (") + tables::kPopProj + "); importe-a: demovia-cli import " + name +
               " pop_proj ARQUIVO\n";
    if (steps >= 4 && lacks({tables::kTxFec}))
        out += std::string("Faltam as taxas de fecundidade (") + tables::kTxFec +
               "); importe-as: demovia-cli import " + name + " tx_fec ARQUIVO\n";
    if (steps >= 6 && lacks({tables::kRelNas, tables::kRelNasMean}))
        out += std::string("Faltam as razões de sobrevivência ao nascer (") + tables::kRelNas + ", " +
               tables::kRelNasMean + "); importe-as: demovia-cli import " + name + " rel_nas ARQUIVO\n";
    return out;
}

// Runs the first steps on the open project and keeps the first projected year
// in its details. False when the run was cancelled, or when it should have
// projected and no year came out.
bool runOpened(Context& ctx, Opened& o, int steps, InterpolationMethod method, bool yes,
               const std::string& model = {}, double kDamping = 1.0)
{
    const ProjectDetails& d = o.details;
    // The run settings come from the census years and months stored in the details together with
    // the steps and method chosen.
    RunContext run = makeRunContext(
        o.state, d.rsnHom, deriveRunSettings(d.census1.ano, d.census1.mes, d.census2.ano, d.census2.mes, steps, method));
    run.settings.kDamping = kDamping;
    o.state.run = run.settings;
    // --yes answers every question of the run; yesOption lets a No answer name the flag that would
    // have said Yes.
    ctx.dialogs.confirmDefault = yes;
    ctx.dialogs.yesOption = "--yes";
    bool modelApplied = false;
    if (!model.empty()) {
        // The answer to the K modifier dialog of step 2: "&Aplicar" on the model
        // named (without --model the answer is "&Ignorar").
        const fs::path kmod = o.state.projectDir / tables::kKMod;
        const std::string name = upperAscii(trim(model));
        // The model must be listed in the project's K modifier file; without that file no model is
        // known.
        const std::vector<std::string> models = fileExists(kmod) ? modelsInFile(kmod) : std::vector<std::string>{};
        if (std::find(models.begin(), models.end(), name) == models.end()) {
            std::fprintf(stderr, "O projeto não tem o modelo de modificadores %s.\n", name.c_str());
            return false;
        }
        // ctx and modelApplied are captured by reference, which holds because runProjection below
        // calls this within this function; kmod, name and the folder are captured by copy.
        run.offerKModifiers = [&ctx, &modelApplied, kmod, name, dir = o.state.projectDir](RunMonitor& m) {
            const ApplyOutcome applied = applyKModel(dir, name, modelModifiers(kmod, name), m);
            if (!applied.message.empty())
                ctx.dialogs.warning(applied.message);
            modelApplied = applied.result == ApplyResult::Applied;
        };
    }

    CliMonitor monitor;
    RunOutcome outcome = runProjection(run, monitor, ctx.dialogs);
    // The details are saved even when the run did not finish, so ano1Proj holds whatever the
    // outcome gave.
    o.details.ano1Proj = outcome.firstProjectedYear;
    o.details.method = method;
    o.details.kDamping = kDamping;
    o.state.firstProjectedYear = outcome.firstProjectedYear;
    saveProjectDetails(o.state, o.details);
    // A model not wholly applied is said before the closing line, next to the
    // message that told why.
    const bool modelMissed = outcome.finished() && !model.empty() && !modelApplied;
    // Only said for a finished run: a cancelled run has its own closing message.
    if (modelMissed) {
        const std::string m = upperAscii(trim(model));
        std::fprintf(stderr,
                     "O modelo de modificadores %s não foi aplicado por inteiro (veja a mensagem acima): a projeção "
                     "seguiu sem as modificações que faltaram.\nCorrija o modelo (demovia-cli kmod %s list %s) e "
                     "execute a projeção de novo.\n",
                     m.c_str(), ctx.dialogs.project.c_str(), m.c_str());
    }
    const RunClosing closing = runClosing(outcome);
    ctx.dialogs.message(closing.kind, closing.text);
    if (!outcome.finished() || modelMissed)
        return false;
    // With six steps or more, a finished run must leave at least one projected year; callers such
    // as demo rely on that.
    if (steps >= 6 && outcome.projectedYears.empty()) {
        std::fprintf(stderr, "Nenhum ano foi projetado.\n");
        return false;
    }
    return true;
}

bool importCensusInto(Context& ctx, Opened& o, int census, const fs::path& file, const std::string& year, int month)
{
    // The census being replaced; it is changed only after the import succeeds, so a failure leaves
    // the details as they were.
    CensusDetails& c = census == 1 ? o.details.census1 : o.details.census2;
    CensusDetails typed = c;
    // Stored zero-based: "--month 7" becomes mes 6.
    typed.mes = month - 1;
    typed.ano = year;
    // Tables and details in one change: a kill leaves the old census or the new one.
    std::optional<CensusImport> r;
    ProgressLine progress("censo " + std::to_string(census));
    if (!showing(ctx, [&] {
            r = importCensusRecorded(ctx.appDir, o.state.projectDir, o.state.ufCode(), census, fs::absolute(file),
                                     typed, ctx.format, &progress);
        }))
        return false;
    c = typed;
    // The year the import recorded replaces the typed one, together with the file and record count
    // it gives.
    c.ano = r->year;
    c.arquivo = r->file;
    c.registros = r->recordCount;
    std::printf("Censo %d: %lld municípios, %s registros\n", census, r->municipalities, r->recordCount.c_str());
    std::fputs(r->report.text().c_str(), stdout);
    return true;
}

// Only these exact lower-case names match; nullopt lets importCommand fall back to the text-file
// form.
std::optional<LargerAreaTable> largerAreaTable(const std::string& name)
{
    if (name == "pop_proj")
        return LargerAreaTable::PopProj;
    if (name == "tx_fec")
        return LargerAreaTable::TxFec;
    if (name == "rel_nas")
        return LargerAreaTable::RelNas;
    return std::nullopt;
}

// Converts the command's bool to an exit code and a Reported throw to 1. UsageError and other
// exceptions pass through to the caller.
template <class F>
int reporting(F&& f)
{
    try {
        return f() ? 0 : 1;
    } catch (const Reported&) {
        return 1;
    }
}

// ---- commands -------------------------------------------------------------------

int newCommand(Context& ctx)
{
    const std::string uf = ctx.option("--uf"), desc = ctx.option("--desc"), ratio = ctx.option("--sex-ratio");
    const std::string name = ctx.arg(0);
    noMoreArgs(ctx, 1);
    if (uf.empty() || desc.empty())
        throw UsageError("--uf e --desc são obrigatórios");
    // The default ratio, from newProjectSexRatio, passes the same sexRatioProblem check as a typed
    // one.
    const std::string sexRatio = ratio.empty() ? newProjectSexRatio(ctx.appDir, ctx.dialogs) : trim(ratio);
    if (const auto problem = sexRatioProblem(sexRatio))
        throw UsageError("--sex-ratio: " + *problem);
    AppState state;
    state.appDir = ctx.appDir;
    ProjectDetails details = newProjectDetails(sexRatio);
    // resolveUf throws its UsageError before anything is created.
    if (!createNamed(ctx, state, name, resolveUf(ctx.appDir, uf), desc, details))
        return 1;
    std::printf("Projeto %s criado em %s\n", projectName(name).c_str(), state.projectDir.string().c_str());
    return 0;
}

int listCommand(Context& ctx)
{
    noMoreArgs(ctx, 0);
    auto list = listProjects(ctx.appDir);
    // No projects is not a failure: the notice is printed and the exit code stays 0.
    if (list.empty())
        std::printf("%s\n", kNoProjects);
    for (const auto& p : list)
        std::printf("%s\tUF %s\t%s\n", p.name.c_str(), p.uf.c_str(), p.description.c_str());
    return 0;
}

// The question of a command asked on the terminal: "s" or "sim" is Yes, any
// other answer (or none, at the end of the input) is No.
struct AskingDialogs : ScriptedDialogs {
    // Logged like a scripted answer, then asked on standard error. At most 63 characters of the
    // reply are read; end of input means No. Case and spaces are ignored, so " Sim " counts as
    // Yes.
    bool confirm(const std::string& text) override
    {
        log.push_back({"confirm", text});
        std::fprintf(stderr, "%s? [s/N] ", text.c_str());
        std::fflush(stderr);
        char line[64] = {};
        if (!std::fgets(line, sizeof line, stdin))
            return false;
        std::string a = lowerAscii(trim(line));
        return a == "s" || a == "sim";
    }
};

int deleteCommand(Context& ctx)
{
    const bool yes = ctx.flag("--yes");
    const std::string name = projectName(ctx.arg(0));
    noMoreArgs(ctx, 1);
    AppState state;
    state.appDir = ctx.appDir;
    AskingDialogs asking;
    asking.echoToStderr = true;
    // Only takes effect when --yes selects ctx.dialogs below; without it, the question is asked on
    // the terminal.
    ctx.dialogs.confirmDefault = true; // --yes answers the question
    Dialogs& dialogs = yes ? static_cast<Dialogs&>(ctx.dialogs) : asking;
    try {
        // A declined question and a folder that could not be removed both give exit 1; only the
        // second prints a message.
        switch (deleteProject(state, name, dialogs)) {
        case DeleteOutcome::Deleted:
            return 0;
        case DeleteOutcome::FolderKept:
            std::fprintf(stderr, "Não foi possível excluir a pasta do projeto %s\n", name.c_str());
            return 1;
        case DeleteOutcome::Declined:
            return 1;
        }
    } catch (const Error& e) {
        ctx.dialogs.show(e);
    }
    // Reached after an Error shown above.
    return 1;
}

int censusCommand(Context& ctx)
{
    const std::string yearText = ctx.option("--year"), monthText = ctx.option("--month");
    const std::string name = ctx.arg(0), which = ctx.arg(1), file = ctx.arg(2);
    noMoreArgs(ctx, 3);
    if (which != "1" && which != "2")
        throw UsageError("o censo é 1 ou 2: " + which);
    if (yearText.empty() || monthText.empty())
        throw UsageError("--year e --month são obrigatórios");
    long long month = 0;
    try {
        // A month that does not parse stays 0, so "jul" and "13" both fail the single range check
        // below.
        month = parseWhole(monthText);
    } catch (const Error&) {
    }
    if (month < 1 || month > 12)
        throw UsageError("--month espera de 1 (janeiro) a 12 (dezembro): " + monthText);
    std::string year;
    try {
        year = normaliseCensusYear(yearText);
    } catch (const Error&) {
        throw UsageError("--year espera o ano do censo, AAAA: " + yearText);
    }
    // The project is opened inside reporting, so an open that fails becomes exit 1 rather than an
    // exception.
    return reporting([&] {
        Opened o = open(ctx, name);
        return importCensusInto(ctx, o, which == "1" ? 1 : 2, file, year, static_cast<int>(month));
    });
}

int groupCommand(Context& ctx)
{
    const std::string name = ctx.arg(0);
    noMoreArgs(ctx, 1);
    return reporting([&] {
        Opened o = open(ctx, name);
        ProgressLine progress("Agrupamento");
        UnpairedMunicipalities unpaired;
        if (!showing(ctx, [&] { unpaired = groupCensuses(ctx.appDir, o.state.projectDir, ctx.dialogs, &progress); }))
            return false;
        // Municipalities left unpaired are a warning, not a failure; the row counts are read back
        // from the grouped tables.
        if (!unpaired.empty())
            ctx.dialogs.warning(unpaired.notice());
        std::printf("%s: %zu linhas; %s: %zu linhas\n", tables::kTotUf,
                    readTable(o.state.projectDir / tables::kTotUf).size(), tables::kTotUfm,
                    readTable(o.state.projectDir / tables::kTotUfm).size());
        return true;
    });
}

// "years NAME": the year list as the results window shows it.
int yearsCommand(Context& ctx)
{
    const std::string name = ctx.arg(0);
    noMoreArgs(ctx, 1);
    return reporting([&] {
        // Read access: listing the years takes no writer lock; one year per line.
        Opened o = open(ctx, name, ProjectAccess::Read);
        for (int y : projectedYears(o.state.projectDir, o.details.ano1Proj))
            std::printf("%d\n", y);
        return true;
    });
}

int runCommand(Context& ctx)
{
    // By default all 7 steps run, with the Karup-King method.
    const int steps = wholeOption(ctx, "--steps", 7, 1, 7);
    const std::string m = ctx.option("--method", "karup-king");
    const bool yes = ctx.flag("--yes");
    const std::string model = ctx.option("--model");
    const std::string damping = ctx.option("--k-damping");
    const std::string name = ctx.arg(0);
    noMoreArgs(ctx, 1);
    double kDamping = 1.0;
    if (!damping.empty()) {
        try {
            kDamping = parseRegionalNumber(damping, ctx.format);
        } catch (const Error&) {
            kDamping = -1;
        }
        if (!(kDamping >= 0 && kDamping <= 1))
            throw UsageError("--k-damping espera um expoente de 0 a 1: " + damping);
    }
    InterpolationMethod method;
    if (m == "karup-king")
        method = InterpolationMethod::KarupKing;
    else if (m == "sprague")
        method = InterpolationMethod::Sprague;
    else
        throw UsageError("--method espera karup-king ou sprague: " + m);
    // The model answers the K modifier question at the end of step 2, so a shorter run could never
    // apply it.
    if (!model.empty() && steps < 2)
        throw UsageError("--model é aplicado ao final do passo 2: use --steps 2 ou mais");
    return reporting([&] {
        Opened o = open(ctx, name);
        // The lines about missing inputs name the project through ctx.dialogs.project, and nothing
        // is run while any input is missing.
        if (const std::string missing = missingRunInputs(o, ctx.dialogs.project, steps); !missing.empty()) {
            std::fputs(missing.c_str(), stderr);
            return false;
        }
        return runOpened(ctx, o, steps, method, yes, model, kDamping);
    });
}

int sampleCommand(Context& ctx)
{
    SampleOptions o;
    o.uf = wholeOption(ctx, "--uf", o.uf, 1, 99);
    o.municipalities = wholeOption(ctx, "--municipalities", 0, 0, 100000);
    o.years = wholeOption(ctx, "--years", o.years, 2, 100);
    std::string seed = ctx.option("--seed");
    if (!seed.empty()) {
        try {
            // A negative seed wraps modulo 2^64 in the cast: -1 becomes 18446744073709551615.
            o.seed = static_cast<std::uint64_t>(parseWhole(seed));
        } catch (const Error&) {
            throw UsageError("valor inválido para --seed: " + seed);
        }
    }
    const fs::path out = ctx.arg(0);
    noMoreArgs(ctx, 1);
    // The municipalities come from the application's DBPadrao folder, not from any project.
    Table mun = readTable(ctx.appDir / "DBPadrao" / tables::kMun);
    SampleInfo info = writeSample(out, mun, o);
    std::printf("UF %s: %zu municípios, censos %d e %d, %d anos de projeção, em %s\n", uf2(info.uf).c_str(),
                info.municipalities.size(), info.census1Year, info.census2Year, info.years, out.string().c_str());
    return 0;
}

// The real sample of Acre, as the demonstration reads it from the application
// folder (copied there from samples/acre at build time).
constexpr int kDemoUf = 12;
constexpr const char* kDemoFolder = "Amostra";
struct DemoCensus {
    const char* file;
    int year;
};
// The order matters: entry 0 is imported as census 1 and entry 1 as census 2.
constexpr DemoCensus kDemoCensuses[] = {{"POPAC00.zip", 2000}, {"POPAC10.zip", 2010}};
constexpr int kDemoCensusMonth = 7; // DATASUS estimates refer to 1 July

// The whole road on the real sample of Acre into the project EXEMPLO: both
// DATASUS censuses, the IBGE projection of the state with its fertility and
// survival at birth, grouping and all seven steps.
int demoCommand(Context& ctx)
{
    noMoreArgs(ctx, 0);
    const auto start = std::chrono::steady_clock::now();
    const fs::path sample = ctx.appDir / kDemoFolder;
    // The region's format is kept for the summary numbers while ctx.format is switched to the
    // sample's decimal comma.
    const NumberFormat regional = ctx.format;
    // The sample's text files use the decimal comma, whatever the region.
    ctx.format.decimal = ',';
    ctx.format.grouping = '.';

    const std::string name = "EXEMPLO";
    return reporting([&] {
        // A sample file missing or of no known kind is refused before the
        // last demo's project is deleted.
        const std::pair<LargerAreaTable, fs::path> larger[] = {{LargerAreaTable::PopProj, sample / kSamplePopProj},
                                                               {LargerAreaTable::TxFec, sample / kSampleTxFec},
                                                               {LargerAreaTable::RelNas, sample / kSampleRelNas}};
        std::vector<fs::path> files;
        for (const auto& c : kDemoCensuses)
            files.push_back(sample / c.file);
        for (const auto& [t, f] : larger)
            files.push_back(f);
        // All five sample files are checked before an earlier EXEMPLO is deleted, so a broken
        // sample leaves the last demo in place.
        for (const auto& f : files)
            if (recognise(f) == PublishedFormat::Unknown)
                throw Error("O arquivo " + f.string() + " da amostra do Acre falta ou não é de um tipo conhecido; " +
                            "a amostra é copiada de samples/acre na compilação");

        AppState state;
        state.appDir = ctx.appDir;
        // An existing EXEMPLO is deleted without asking, and any outcome other than Deleted stops
        // the demo.
        if (fileExists(projectDetailsFile(projectFolder(ctx.appDir, name)))) {
            ctx.dialogs.confirmDefault = true;
            try {
                if (deleteProject(state, name, ctx.dialogs) != DeleteOutcome::Deleted)
                    return false;
            } catch (const Error& e) {
                ctx.dialogs.show(e);
                return false;
            }
        }
        ProjectDetails details = newProjectDetails(newProjectSexRatio(ctx.appDir, ctx.dialogs));
        if (!createNamed(ctx, state, name, uf2(kDemoUf), "Exemplo: Acre, dados publicados", details))
            return false;
        std::printf("Projeto %s (UF %s) em %s\n", name.c_str(), uf2(kDemoUf).c_str(),
                    state.projectDir.string().c_str());

        Opened o{state, details};
        // Census 1 and census 2 from kDemoCensuses in order, both with month 7, which is stored as
        // mes 6.
        for (int i = 0; i < 2; ++i)
            if (!importCensusInto(ctx, o, i + 1, sample / kDemoCensuses[i].file, year4(kDemoCensuses[i].year),
                                  kDemoCensusMonth))
                return false;
        for (const auto& [t, f] : larger) {
            std::optional<ReadReport> report;
            if (!showing(ctx, [&] { report = importLargerArea(ctx.appDir, o.state.projectDir, o.state.ufCode(), t, f,
                                                              ctx.format); }))
                return false;
            std::printf("%s%s: %zu linhas da UF %s\n", report->text().c_str(), largerAreaFile(t),
                        readTable(o.state.projectDir / largerAreaFile(t)).size(), o.state.ufCode().c_str());
        }
        UnpairedMunicipalities unpaired;
        if (!showing(ctx, [&] { unpaired = groupCensuses(ctx.appDir, o.state.projectDir, ctx.dialogs); }))
            return false;
        if (!unpaired.empty())
            ctx.dialogs.warning(unpaired.notice());
        // Seven steps with every question answered Yes; on true, at least one year was projected,
        // so years.front() below is valid.
        if (!runOpened(ctx, o, 7, InterpolationMethod::KarupKing, true))
            return false;

        const std::vector<int> years = projectedYears(o.state.projectDir, o.details.ano1Proj);
        SqlEngine sql;
        const std::string pf = folderText(o.state.projectDir);
        // The number of distinct municipalities in the table of the first projected year.
        auto count = sql.query("select count(*) as n from (select distinct mun from " +
                               quotedTable(pf + year4(years.front()) + ".dbf") + ");");
        std::printf("\nResumo\n");
        std::printf("  municípios projetados: %lld\n", count.rows.at(0).at(0).toInt());
        std::printf("  anos projetados: %d a %d (%zu anos)\n", years.front(), years.back(), years.size());
        // The first and last projected years; with a single projected year the same year is
        // printed twice.
        for (int y : {years.front(), years.back()}) {
            auto t = sql.query("select sum(hom_int) as h, sum(mul_int) as m from " + quotedTable(pf + year4(y) + ".dbf") + ";");
            const long long h = t.rows.at(0).at(0).toInt(), m = t.rows.at(0).at(1).toInt();
            const auto people = [&](long long n) { return fixedNumber(static_cast<double>(n), 0, regional, true); };
            std::printf("  %d: %s homens, %s mulheres, %s no total\n", y, people(h).c_str(), people(m).c_str(),
                        people(h + m).c_str());
        }
        const double secs =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("  tempo: %s s\n", fixedNumber(secs, 1, regional, false).c_str());
        return true;
    });
}

Registrar regNew("new", "NOME --uf UF --desc TEXTO [--sex-ratio R]", &newCommand);
Registrar regList("list", "", &listCommand);
Registrar regDelete("delete", "NOME [--yes]", &deleteCommand);
Registrar regCensus("census", "NOME {1|2} ARQUIVO --year AAAA --month M", &censusCommand);
Registrar regGroup("group", "NOME", &groupCommand);
Registrar regRun("run", "NOME [--steps N] [--method karup-king|sprague] [--k-damping A] [--yes] [--model MODELO]", &runCommand);
Registrar regYears("years", "NOME", &yearsCommand);
Registrar regSample("sample", "PASTA [--uf UF] [--municipalities N] [--years A] [--seed S]", &sampleCommand);
Registrar regDemo("demo", "", &demoCommand);

} // namespace

// ---- project forms of sql, import and export --------------------------------------

// "import NAME {pop_proj|tx_fec|rel_nas} FILE [--from-infant-mortality]";
// nullopt when the arguments are not of this form. What was read goes to
// standard output.
std::optional<int> importIntoProject(Context& ctx)
{
    // The flag is read first so it leaves args either way. When the arguments are not of the
    // project form, the flag is a usage error, and otherwise nullopt lets importCommand try the
    // file form.
    const bool fromInfantMortality = ctx.flag("--from-infant-mortality");
    if (ctx.args.size() != 3 || !largerAreaTable(ctx.args[1])) {
        if (fromInfantMortality)
            throw UsageError("--from-infant-mortality vale só para a importação de rel_nas num projeto");
        return std::nullopt;
    }
    const LargerAreaTable t = *largerAreaTable(ctx.args[1]);
    if (fromInfantMortality && t != LargerAreaTable::RelNas)
        throw UsageError("--from-infant-mortality vale só para a importação de rel_nas");
    return reporting([&] {
        // Write access: the writer lock is held while the table is imported.
        Opened o = open(ctx, ctx.args[0]);
        ProgressLine progress(largerAreaFile(t));
        std::optional<ReadReport> report;
        if (!showing(ctx, [&] {
                report = importLargerArea(ctx.appDir, o.state.projectDir, o.state.ufCode(), t,
                                          fs::absolute(ctx.args[2]), ctx.format, &progress, fromInfantMortality);
            }))
            return false;
        std::printf("%s%s: %zu linhas da UF %s\n", report->text().c_str(), largerAreaFile(t),
                    readTable(o.state.projectDir / largerAreaFile(t)).size(), o.state.ufCode().c_str());
        return true;
    });
}

// "export NAME TABLE OUTFILE": every row of a table of the project folder.
int exportFromProject(Context& ctx, bool publication)
{
    std::string table = ctx.arg(1);
    // TABELA must be a plain file name of the project folder: no slash, backslash or double quote.
    // "2011" becomes "2011.dbf".
    if (table.empty() || table.find_first_of("/\\\"") != std::string::npos)
        throw UsageError("TABELA é o nome de um arquivo da pasta do projeto: " + table);
    if (table.find('.') == std::string::npos)
        table += ".dbf";
    // The output file is checked before the project is opened.
    if (!showing(ctx, [&] { refuseTableAsOutput(ctx.appDir, ctx.args[2]); }))
        return 1;
    return reporting([&] {
        Opened o = open(ctx, ctx.args[0], ProjectAccess::Read);
        // A year table left by an earlier run is refused, with the reason shown.
        if (!tableOfLatestRun(ctx, o.state.projectDir, o.details.ano1Proj, table))
            return false;
        const std::string statement = "select * from " + quotedTable(folderText(o.state.projectDir) + table) + ";";
        ProgressLine progress(fs::path(ctx.args[2]).filename().string());
        ExportOutcome outcome;
        if (!showing(ctx, [&] {
                if (publication) {
                    // The output file is queued as the answer to the save dialog that
                    // exportStatementChosen asks.
                    ctx.dialogs.saveFiles.push_back(ctx.args[2]);
                    ctx.dialogs.exportPublication = true;
                    outcome = exportStatementChosen(statement, presentationContext(ctx.appDir, o.state.ufCode()),
                                                    ctx.format, ctx.dialogs, &progress);
                } else {
                    SqlEngine sql;
                    outcome = exportQuery(sql, statement, ctx.args[2], ctx.format, &progress);
                }
            }))
            return false;
        showExportOutcome(outcome, ctx.dialogs);
        // True, and so exit 0, only when the export wrote its file.
        return outcome.written();
    });
}

// "sql NAME STATEMENT": {project folder} and {application folder} in the text
// are the project's folder and the application folder. nullopt (message
// shown) when there is no such project.
std::optional<std::string> projectStatement(Context& ctx, const std::string& name, std::string statement,
                                            std::shared_ptr<ProjectLock>* writerLock)
{
    AppState state;
    // A statement that changes tables opens the project for writing; copying state.lock into
    // *writerLock keeps the lock held after this local state is gone.
    if (!openShown(ctx, state, name, writerLock ? ProjectAccess::Write : ProjectAccess::Read))
        return std::nullopt;
    if (writerLock)
        *writerLock = state.lock;
    // The marks stand inside a double-quoted table name: their " are doubled the
    // way the statement text wants them.
    const auto inQuotes = [](const std::string& folder) {
        // Strips the outer quotes of quotedTable, so a quote in the folder name is already
        // doubled. For example, a folder with a " inside gives "" in the text.
        const std::string q = quotedTable(folder);
        return q.substr(1, q.size() - 2);
    };
    const std::pair<std::string, std::string> marks[] = {
        {"{project folder}", inQuotes(folderText(state.projectDir))},
        {"{application folder}", inQuotes(folderText(ctx.appDir))}};
    // Every occurrence of each mark is replaced, searching again from the start of the statement
    // each time.
    for (const auto& [mark, text] : marks)
        for (std::size_t p; (p = statement.find(mark)) != std::string::npos;)
            statement.replace(p, mark.size(), text);
    return statement;
}

} // namespace demovia::cli
