// Results on the command line: the three views of a projected year and the
// K modifier models.
#include "cli/cli.h"

#include "data/error.h"
#include "data/project.h"
#include "data/table_catalogue.h"
#include "data/text_util.h"
#include "results/k_modifiers.h"
#include "results/presentation.h"
#include "results/year_views.h"
#include "data/app_state.h"

#include <cstdio>

namespace demovia::cli {

namespace {

// Throws a UsageError naming the first surplus argument when more than used positional arguments
// were given; with used 3 and four arguments typed, the message quotes args[3].
void noMoreArgs(const Context& ctx, std::size_t used)
{
    if (ctx.args.size() > used)
        throw UsageError("argumento a mais: " + ctx.args[used]);
}

// The project opened for one command; false when refused (message shown).
// A command that changes it holds its writer lock (in the state) until it ends.
bool openNamed(Context& ctx, const std::string& typed, AppState& state, ProjectAccess access)
{
    // Only whether openShown produced project details is kept; the details themselves are dropped,
    // so callers that need them call openShown directly.
    return openShown(ctx, state, typed, access).has_value();
}

// Raw: the rows as stored, for machines. Otherwise as people read them:
// captions, names beside the codes, labels, fixed decimals, thousands grouped
// and, for the whole state, its totals.
void printTable(const Table& t, const NumberFormat& fmt, const std::string& mun, bool raw,
                PresentationContext people)
{
    // The ResultSet takes its column names from the table's field definitions in field order, so
    // columns, row values and decimals stay aligned by index.
    ResultSet rs;
    for (const FieldDef& f : t.fields)
        rs.columns.push_back(f.name);
    // fm is -1 when the table has no mun field; then, with a code given, no row passes the filter
    // and only captions are printed.
    const int fm = t.fieldIndex("mun");
    for (const Row& r : t.rows)
        if (mun.empty() || (fm >= 0 && r[static_cast<std::size_t>(fm)].toText() == mun))
            rs.rows.push_back(r);
    for (const FieldDef& f : t.fields)
        rs.decimals.push_back(f.isNumeric() ? f.decimals : -1);
    // Totals for the whole state are asked for only when no municipality filters the rows.
    people.stateTotal = mun.empty();
    // Raw output exports the stored rows as they are; otherwise the rows are first dressed by
    // presentRows, then formatted for publication, with "\n" line endings in both cases.
    const std::string text = raw ? exportText(rs, fmt, "\n") : publicationText(presentRows(rs, people), fmt, "\n", true);
    std::fwrite(text.data(), 1, text.size(), stdout);
}

// Stops at the first row whose mun field reads as the code; false for an empty table or one
// without a mun field.
bool hasMunicipality(const Table& t, const std::string& mun)
{
    const int fm = t.fieldIndex("mun");
    for (const Row& r : t.rows)
        if (fm >= 0 && r[static_cast<std::size_t>(fm)].toText() == mun)
            return true;
    return false;
}

// "show NAME YEAR {idades|faixas|municipios} [--mun CODE]".
int showCommand(Context& ctx)
{
    // An empty option means no --mun was given, and then every municipality is printed.
    const std::string munTyped = ctx.option("--mun");
    const bool raw = ctx.flag("--bruto");
    const std::string name = ctx.arg(0), yearTyped = trim(ctx.arg(1)), view = ctx.arg(2);
    noMoreArgs(ctx, 3);
    // The view is checked before the project is opened, so a mistyped view fails without touching
    // the project.
    if (view != "idades" && view != "faixas" && view != "municipios")
        throw UsageError("a vista é idades, faixas ou municipios: " + view);
    long long year = 0;
    try {
        year = parseWhole(yearTyped);
    } catch (const Error&) {
        throw UsageError("ano inválido: " + yearTyped);
    }
    AppState state;
    // Opened for reading only; show never changes the project.
    const auto details = openShown(ctx, state, name, ProjectAccess::Read);
    if (!details)
        return 1;
    std::string mun;
    // The code is resolved against the project's state code; if showing returns false, the command
    // ends with 1.
    if (!munTyped.empty() && !showing(ctx, [&] { mun = typedMunicipality(munTyped, state.ufCode()); }))
        return 1;
    // The year is checked through yearOfLatestRun, given the project's first projected year; a
    // false result ends the command with 1.
    if (!yearOfLatestRun(ctx, state.projectDir, details->ano1Proj, static_cast<int>(year)))
        return 1;
    YearViews v;
    try {
        v = readYearViews(state.projectDir, year4(year));
    } catch (const std::exception& e) {
        // The cause first: a file missing, damaged or unreadable says so itself.
        ctx.dialogs.warning(std::string(e.what()) + "\n\nO ano " + year4(year) + " não foi mostrado.");
        return 1;
    }
    // The municipality is looked up in the totals table whichever view is printed.
    if (!mun.empty() && !hasMunicipality(v.totals, mun)) {
        ctx.dialogs.warning("O município " + mun + " não está na tabela do ano " + std::to_string(year) +
                            " do projeto.");
        return 1;
    }
    // Raw output uses an empty PresentationContext, so no labels are loaded for it.
    printTable(view == "idades" ? v.ages : view == "faixas" ? v.groups : v.totals, ctx.format, mun, raw,
               raw ? PresentationContext{} : presentationContext(ctx.appDir, state.ufCode()));
    return 0;
}

// ---- kmod ---------------------------------------------------------------------------

// The command's words as the window's captions.
std::string sexCaption(const std::string& typed)
{
    // Matching ignores case and surrounding spaces: " homem " gives "Homem".
    const std::string t = upperAscii(trim(typed));
    if (t == "AMBOS")
        return "Ambos";
    if (t == "HOMEM")
        return "Homem";
    if (t == "MULHER")
        return "Mulher";
    throw UsageError("SEXO é AMBOS, HOMEM ou MULHER: " + typed);
}

std::string groupCaption(const std::string& typed)
{
    // Both an unparsable word and a number outside 1..17 end in the same usage message.
    const std::string t = upperAscii(trim(typed));
    if (t == "TODAS")
        return "Todas";
    try {
        const long long n = parseWhole(t);
        if (n >= 1 && n <= 17)
            return std::to_string(n);
    } catch (const Error&) {
    }
    throw UsageError("FAIXA é TODAS ou de 1 a 17: " + typed);
}

std::string operationCaption(const std::string& typed)
{
    const std::string t = upperAscii(trim(typed));
    // The accented letter is compared in both cases because an ASCII-only uppercasing leaves ê as
    // typed.
    if (t == "POTENCIA" || t == "POTêNCIA" || t == "POTÊNCIA")
        return "Potência";
    if (t == "RAIZ")
        return "Raiz";
    throw UsageError("OPERACAO é POTENCIA ou RAIZ: " + typed);
}

std::string valueText(const std::string& typed)
{
    const std::string t = trim(typed);
    // Exactly one digit after trimming: "7" passes, "07" and "" do not.
    if (t.size() != 1 || t[0] < '0' || t[0] > '9')
        throw UsageError("VALOR é um algarismo de 0 a 9: " + typed);
    return t;
}

int rowNumber(const std::string& typed)
{
    try {
        const long long n = parseWhole(trim(typed));
        // The 1..1000000 bound keeps the cast to int in range.
        if (n >= 1 && n <= 1000000)
            return static_cast<int>(n);
    } catch (const Error&) {
    }
    throw UsageError("LINHA é um número a partir de 1: " + typed);
}

// The modifier typed as MUN SEX FAIXA OPERATION VALUE, the municipality
// taken from the project's list as the window's drop-down list offers it.
KModifierInput typedModifier(Context& ctx, const AppState& state, std::size_t first)
{
    // The municipality is resolved first, so its error is reported before any fault in the later
    // words.
    const std::string mun = typedMunicipality(ctx.arg(first), state.ufCode());
    KModifierInput in;
    in.sexo = sexCaption(ctx.arg(first + 1));
    in.faixa = groupCaption(ctx.arg(first + 2));
    in.operacao = operationCaption(ctx.arg(first + 3));
    in.valor = valueText(ctx.arg(first + 4));
    noMoreArgs(ctx, first + 5);
    // Without the grouped table file, the list is left empty and the error below asks the user to
    // group the censuses.
    const std::vector<std::string> entries = fileExists(state.projectDir / tables::kTotUfm)
                                                 ? municipalityEntries(ctx.appDir, state.projectDir, state.ufCode())
                                                 : std::vector<std::string>{};
    if (entries.empty())
        throw Error("Nenhum município disponível: os censos do projeto não foram agrupados.\n"
                    "Agrupe os censos: demovia-cli group " + ctx.dialogs.project);
    // An entry matches when its first four characters equal the code and are followed by nothing
    // or a space, so "1234 Name" matches "1234". When several entries match, the last one wins.
    for (const std::string& e : entries)
        if (e.compare(0, 4, mun) == 0 && (e.size() == 4 || e[4] == ' '))
            in.munEntry = e;
    if (in.munEntry.empty())
        throw Error("O município " + mun + " não está nos censos agrupados do projeto (" + tables::kTotUfm + ")");
    return in;
}

// Selects the model typed; nullopt-like false when the project has no such model.
bool selectModel(KModifiers& k, const std::string& typed)
{
    // The typed name is upper-cased and trimmed, then compared exactly with each model name; the
    // first equal name is selected.
    const std::string name = trim(upperAscii(typed));
    for (std::size_t i = 0; i < k.models().size(); ++i)
        if (k.models()[i] == name) {
            k.select(static_cast<int>(i));
            return true;
        }
    return false;
}

void printModifiers(const KModifiers& k)
{
    const Table& t = k.table();
    // Lines are numbered from 1 in modelRows order, the same numbering change and remove take
    // back.
    std::printf("linha;modelo;municipio;sexo;operacao;valor;faixa\n");
    int n = 0;
    for (std::size_t i : k.modelRows()) {
        std::printf("%d", ++n);
        for (const char* f : {"modelo", "municipio", "sexo", "operacao", "valor", "faixa"})
            std::printf(";%s", t.rows[i][static_cast<std::size_t>(t.field(f))].toText().c_str());
        std::printf("\n");
    }
}

// The action is validated before the project is opened, and every action, list included, opens the
// project for writing.
int kmodCommand(Context& ctx)
{
    const std::string name = ctx.arg(0), action = ctx.arg(1);
    if (action != "list" && action != "add" && action != "change" && action != "remove")
        throw UsageError("ação desconhecida: " + action);
    AppState state;
    if (!openNamed(ctx, name, state, ProjectAccess::Write))
        return 1;
    KModifiers k(ctx.dialogs);
    k.setFolders(ctx.appDir, state.projectDir);
    // Both a thrown error and a project that stayed closed end the command with 1.
    if (!showing(ctx, [&] { k.projectOpened(); }) || !k.isOpen())
        return 1;
    const auto noSuchModel = [&](const std::string& model) {
        std::fprintf(stderr, "O projeto não tem o modelo de modificadores %s.\n",
                     trim(upperAscii(model)).c_str());
        return 1;
    };

    if (action == "list") {
        // list takes at most one model name. With none, each model is selected in turn so that its
        // row count can be read, which leaves the last model selected.
        noMoreArgs(ctx, 3);
        if (ctx.args.size() == 2) {
            for (std::size_t i = 0; i < k.models().size(); ++i) {
                k.select(static_cast<int>(i));
                std::printf("%s;%zu\n", k.models()[i].c_str(), k.modelRows().size());
            }
            return 0;
        }
        if (!selectModel(k, ctx.arg(2)))
            return noSuchModel(ctx.arg(2));
        printModifiers(k);
        return 0;
    }

    const std::string model = ctx.arg(2);
    // add creates the model when it is missing; a false from newModel is reported as an empty
    // model name.
    if (action == "add") {
        const KModifierInput in = typedModifier(ctx, state, 3);
        bool inserted = false;
        if (!showing(ctx, [&] {
                if (!selectModel(k, model) && !k.newModel(model))
                    throw UsageError("nome de modelo vazio");
                inserted = k.insert(in);
            }))
            return 1;
        return inserted ? 0 : 1;
    }
    // change and remove require an existing model.
    if (!selectModel(k, model))
        return noSuchModel(model);
    if (action == "change") {
        // The row and the modifier are both parsed before the row is checked against the model's
        // size. Typed rows are 1-based and passed on 0-based.
        const int row = rowNumber(ctx.arg(3));
        const KModifierInput in = typedModifier(ctx, state, 4);
        if (row > static_cast<int>(k.modelRows().size())) {
            std::fprintf(stderr, "O modelo %s não tem a linha %d.\n", k.selectedModel().c_str(), row);
            return 1;
        }
        bool changed = false;
        if (!showing(ctx, [&] { changed = k.change(in, row - 1); }))
            return 1;
        return changed ? 0 : 1;
    }
    // remove
    noMoreArgs(ctx, 4);
    // Without a row, the whole model is deleted, and the confirmation is answered yes in advance.
    if (ctx.args.size() == 3) {
        ctx.dialogs.confirmDefault = true; // the command is the answer to the question
        bool deleted = false;
        if (!showing(ctx, [&] { deleted = k.deleteModel(); }))
            return 1;
        return deleted ? 0 : 1;
    }
    const int row = rowNumber(ctx.arg(3));
    if (row > static_cast<int>(k.modelRows().size())) {
        std::fprintf(stderr, "O modelo %s não tem a linha %d.\n", k.selectedModel().c_str(), row);
        return 1;
    }
    // Unlike the other edits, the row removal is not wrapped in showing.
    return k.removeRow(row - 1) ? 0 : 1;
}

// Registers the command words with their usage lines.
Registrar regShow("show", "NOME ANO {idades|faixas|municipios} [--mun CODIGO] [--bruto]", &showCommand);
Registrar regKmod("kmod",
                  "NOME list [MODELO] | add MODELO MUN SEXO FAIXA OPERACAO VALOR | "
                  "change MODELO LINHA MUN SEXO FAIXA OPERACAO VALOR | remove MODELO [LINHA]",
                  &kmodCommand);

} // namespace

} // namespace demovia::cli
