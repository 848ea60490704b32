// The command line's own terms: the core's messages without the windows'
// instructions, the municipality as typed, the year tables of the latest run.
#include "cli/cli.h"

#include "data/app_state.h"
#include "data/error.h"
#include "data/ibge.h"
#include "data/project.h"
#include "data/text_util.h"

#include <algorithm>
#include <cstdio>
#include <regex>

namespace demovia::cli {

namespace {

// What the windows say and what the command line says instead. {P} is the
// project's name; $1 the text the pattern caught.
struct Rewording {
    // An ECMAScript regular expression, which is what std::regex compiles by default; the raw
    // strings keep its backslashes intact.
    const char* pattern;
    const char* replacement;
};

// Each pattern is applied in turn to the text the earlier ones left. The rsn-hom pattern, which
// ends in "e processe outra vez.", comes before the shorter "processe (outra vez|novamente)". Run
// the other way round, the long pattern would no longer match.
const Rewording kRewordings[] = {
    {R"(\s*Clique em FECHAR para fechar a tela\.?)", ""},
    {R"(Abra a janela "Projeção do censo" e, com a guia "Projeções"\s*selecionada, clique no botão "Importa")",
     "Importe a projeção da UF: demovia-cli import {P} pop_proj ARQUIVO"},
    {R"(Abra a janela "Projeção do censo" e, com a guia "Tx\. Fecundidade"\s*selecionada, clique no botão "Importa")",
     "Importe as taxas de fecundidade: demovia-cli import {P} tx_fec ARQUIVO"},
    {R"(Abra a janela "Projeção do censo" e, com a guia "Rel\. de Sobrev\. ao Nasc\."\s*selecionada, clique no botão "Importa")",
     "Importe as razões de sobrevivência ao nascer: demovia-cli import {P} rel_nas ARQUIVO"},
    {R"(Digite um valor de 90 a 120 na janela Projeção do Censo \(Área maior\) \(guardado em ([\s\S]*?), seção \[projecao\], chave rsn-hom\) e processe outra vez\.)",
     "Escreva um valor de 90 a 120 na chave rsn-hom da seção [projecao] de $1 e execute a projeção de novo: "
     "demovia-cli run {P}"},
    {R"(processe (outra vez|novamente))", "execute a projeção de novo (demovia-cli run {P})"},
    {R"((Importe a projeção da UF a partir do ano do censo 2))", "$1: demovia-cli import {P} pop_proj ARQUIVO"},
    {R"((Importe as taxas de fecundidade a partir do ano do censo 2))", "$1: demovia-cli import {P} tx_fec ARQUIVO"},
    {R"((Importe as relações de sobrevivência a partir do ano do censo 2))",
     "$1: demovia-cli import {P} rel_nas ARQUIVO"},
};

// True only for a non-empty run of ASCII digits. Signs and spaces are refused, so callers trim
// first.
bool allDigits(const std::string& t)
{
    if (t.empty())
        return false;
    for (char c : t)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// Called only with a non-empty list. One year prints alone; more print first and last, so {2021,
// 2022, 2025} gives "2021 a 2025" whatever the gaps.
std::string yearSpan(const std::vector<int>& years)
{
    return years.size() == 1 ? std::to_string(years.front())
                             : std::to_string(years.front()) + " a " + std::to_string(years.back());
}

} // namespace

// Rewrites a core message for the terminal: every pattern in turn, then every {P} becomes the
// project name, or NOME when none is set. So "demovia-cli run {P}" becomes "demovia-cli run PROJ"
// for project PROJ.
std::string cliText(const std::string& coreText, const std::string& project)
{
    // Compiled once, on the first call, because building a std::regex is costly. Initialisation of
    // a static local runs only once even with threads.
    static const std::vector<std::pair<std::regex, std::string>> table = [] {
        std::vector<std::pair<std::regex, std::string>> t;
        for (const Rewording& r : kRewordings)
            t.emplace_back(std::regex(r.pattern), r.replacement);
        return t;
    }();
    std::string text = coreText;
    for (const auto& [pattern, replacement] : table)
        text = std::regex_replace(text, pattern, replacement);
    const std::string name = project.empty() ? std::string("NOME") : project;
    for (std::size_t p; (p = text.find("{P}")) != std::string::npos;)
        text.replace(p, 3, name);
    return text;
}

// Messages get the same rewording as errors before the scripted dialogs handle them.
void CliDialogs::message(Kind kind, const std::string& text) { ScriptedDialogs::message(kind, cliText(text, project)); }

// A question on the command line is answered by its flags before it is asked:
// the question and the answer given are shown, and when the answer was No the
// flag that answers Yes.
bool CliDialogs::confirm(const std::string& text)
{
    // The log keeps the core's own wording, before any rewording.
    log.push_back({"confirm", text});
    bool answer = confirmDefault;
    // Queued flag answers are used first in, first out. Once they run out, every further question
    // gets confirmDefault.
    if (!confirmAnswers.empty()) {
        answer = confirmAnswers.front();
        confirmAnswers.pop_front();
    }
    std::string q = cliText(text, project);
    // A question mark is added when the reworded text lacks one, so the line always reads as a
    // question.
    if (q.empty() || q.back() != '?')
        q += '?';
    std::string said = answer ? "sim" : "não";
    // Only on a No, and only when a yes-flag exists, does the line name it, for example "Apagar?
    // não (FLAG responde sim)".
    if (!answer && yesOption)
        said += std::string(" (") + yesOption + " responde sim)";
    std::fprintf(stderr, "%s %s\n", q.c_str(), said.c_str());
    return answer;
}

// Takes a 4-digit municipality code or a 6- or 7-digit IBGE code, after trimming. Non-digits or
// more than 7 digits are a usage error.
std::string typedMunicipality(const std::string& typed, const std::string& uf)
{
    const std::string t = trim(typed);
    if (!allDigits(t) || t.size() > 7)
        throw UsageError("código de município inválido: " + typed +
                         " (4 dígitos, ou o código IBGE de 6 ou 7 dígitos)");
    if (t.size() == 6 || t.size() == 7) {
        // The project's UF is parsed as a whole number. A code from another UF gives no result,
        // and that is an Error, not a usage error.
        const auto ibge = ibgeCodeOfState(t, static_cast<int>(parseWhole(uf)));
        if (!ibge)
            throw Error("O código IBGE " + t + " é de um município de outra UF (o projeto é da UF " + uf + ").");
        if (ibge->check == IbgeCode::Check::NotListed)
            throw Error("O código IBGE " + t + " não consta da lista oficial de municípios.");
        if (ibge->check == IbgeCode::Check::Wrong)
            throw UsageError("o dígito verificador do código IBGE " + t + " não confere (o oficial é " +
                             std::to_string(ibge->official) + ")");
        return ibge->mun;
    }
    // Up to 5 digits are read as a number and must not exceed 9999: "01234" passes as 1234, while
    // "12345" is refused.
    const long long v = parseWhole(t);
    if (v > 9999)
        throw UsageError("código de município inválido: " + typed +
                         " (4 dígitos, ou o código IBGE de 6 ou 7 dígitos)");
    return mun4(v);
}

// True when the year is one the latest run projected. Otherwise it warns and returns false. The
// warning depends on the case: the year's table left by an earlier run, no projected years, or a
// year simply outside the list.
bool yearOfLatestRun(Context& ctx, const fs::path& projectDir, int firstProjectedYear, int year)
{
    const std::vector<int> years = projectedYears(projectDir, firstProjectedYear);
    if (std::find(years.begin(), years.end(), year) != years.end())
        return true;
    const std::string run = "demovia-cli run " + (ctx.dialogs.project.empty() ? "NOME" : ctx.dialogs.project);
    if (fileExists(projectDir / (year4(year) + ".dbf")))
        ctx.dialogs.warning("A tabela do ano " + std::to_string(year) + " é de uma projeção anterior: a última " +
                            (years.empty() ? std::string("execução não projetou anos") :
                                             "projetou os anos " + yearSpan(years)) +
                            ".\nExecute a projeção: " + run);
    else if (years.empty())
        ctx.dialogs.warning("O projeto não tem anos projetados.\nExecute a projeção: " + run);
    else
        ctx.dialogs.warning("O ano " + std::to_string(year) + " não foi projetado: os anos projetados são " +
                            yearSpan(years) + ".");
    return false;
}

bool tableOfLatestRun(Context& ctx, const fs::path& projectDir, int firstProjectedYear, const std::string& table)
{
    // The whole name must be four digits, with or without a .dbf ending in any case, such as 2030
    // or 2030.DBF.
    static const std::regex yearTable(R"(([0-9]{4})(\.dbf)?)", std::regex::icase);
    std::smatch m;
    // A table not named by a year is not tied to a run and always counts as current.
    if (!std::regex_match(table, m, yearTable))
        return true;
    return yearOfLatestRun(ctx, projectDir, firstProjectedYear, static_cast<int>(parseWhole(m[1].str())));
}

// The typed name is trimmed and upper-cased, then stored on the dialogs so later {P} texts and run
// hints name the project. An Error from opening is shown and becomes nullopt; other exceptions
// pass through.
std::optional<ProjectDetails> openShown(Context& ctx, AppState& state, const std::string& typed, ProjectAccess access)
{
    state.appDir = ctx.appDir;
    ctx.dialogs.project = upperAscii(trim(typed));
    try {
        return openProject(state, ctx.dialogs.project, ctx.dialogs, {}, access);
    } catch (const Error& e) {
        ctx.dialogs.show(e);
        return std::nullopt;
    }
}

} // namespace demovia::cli
