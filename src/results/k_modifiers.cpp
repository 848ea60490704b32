/*
 * Keeps the K-modifier models of a project: a table of rows (modelo, municipio, sexo, operacao,
 * valor, faixa) that KModifiers opens, filters by the selected model and rewrites whole on every
 * insert, change or deletion, replacing its in-memory copy only after the write returns. The model
 * list is kept sorted, and newModel adds a name to that list alone, so a model reaches the file
 * only with its first inserted row. projectOpened (or emptyFile) has to run before edits, since
 * every edit checks m_open. applyKModifiers then takes one model's rows and raises the K values of
 * the matching municipalities, sexes and age groups to a power or a root, writing the K table
 * back.
 */
#include "results/k_modifiers.h"

#include "data/error.h"
#include "data/sql_engine.h"
#include "data/table_catalogue.h"
#include "data/text_util.h"
#include "engine/calculo.h"
#include "engine/run.h"

#include <algorithm>

namespace demovia {

namespace {

// Shown by fieldCheck when any required field, or the selected model, is missing.
const char* const kFieldsMissing =
    "É necessário definir todos os campos para se incluir a modificação:\n\nMunicípio, Modelo, Operação, "
    "Valor da operação, e Faixa etária aonde aplicar\na modificação";

// The first n characters (UTF-8 code points) of s.
std::string firstChars(const std::string& s, std::size_t n)
{
    // Counts bytes that are not UTF-8 continuation bytes (10xxxxxx) and stops at the lead byte of
    // character n+1: "ÁRVORE" with n 2 gives "ÁR", three bytes; a shorter string comes back whole,
    // and n 0 gives an empty string.
    std::size_t count = 0, i = 0;
    for (; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (count == n)
                break;
            ++count;
        }
    }
    return s.substr(0, i);
}

std::string cell(const Row& r, int f) { return r[f].toText(); }

bool readsAsNumber(const std::string& s)
{
    try {
        Value(s).toDouble();
        return true;
    } catch (const Error&) {
        return false;
    }
}

KModifier modifierOf(const Table& t, const Row& r)
{
    // The braces follow the member order fieldCheck uses: modelo, municipio, sexo, operacao,
    // valor, faixa.
    return {cell(r, t.field("modelo")), cell(r, t.field("municipio")), cell(r, t.field("sexo")),
            cell(r, t.field("operacao")), cell(r, t.field("valor")), cell(r, t.field("faixa"))};
}

} // namespace

void KModifiers::setFolders(const fs::path& appDir, const fs::path& projectDir)
{
    m_appDir = appDir;
    m_projectDir = projectDir;
}

std::string KModifiers::selectedModel() const
{
    // A selection out of range gives an empty name instead of failing.
    return m_selected >= 0 && m_selected < static_cast<int>(m_models.size()) ? m_models[m_selected] : std::string();
}

void KModifiers::select(int index)
{
    // Any index outside the list clears the selection to -1.
    m_selected = index >= 0 && index < static_cast<int>(m_models.size()) ? index : -1;
}

std::vector<std::size_t> KModifiers::modelRows() const
{
    std::vector<std::size_t> rows;
    if (!m_open || m_selected < 0)
        return rows;
    // Rows match only when stored exactly as the uppercased name, as fieldCheck writes them; the
    // indices come out ascending, which deleteModel relies on.
    const int f = m_table.field("modelo");
    const std::string name = upperAscii(selectedModel());
    for (std::size_t i = 0; i < m_table.rows.size(); ++i)
        if (cell(m_table.rows[i], f) == name)
            rows.push_back(i);
    return rows;
}

std::vector<std::size_t> KModifiers::visibleRows() const
{
    if (!m_open)
        return {};
    // With no model selected every row of the open table is shown.
    if (m_selected >= 0)
        return modelRows();
    std::vector<std::size_t> rows(m_table.rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i] = i;
    return rows;
}

void KModifiers::reset()
{
    m_models.clear();
    m_selected = -1;
    m_table = Table();
    m_open = false;
}

void KModifiers::openTable()
{
    // m_open is set only after readTable returns, so a failed read leaves the previous table and
    // flag.
    m_table = readTable(file());
    m_open = true;
}

void KModifiers::emptyFile()
{
    // An installed onReset handler is called in place of reset().
    if (onReset)
        onReset();
    else
        reset();
    try {
        // The project's file is replaced by the template from DBVazio and then reopened; each
        // step's failure is thrown again with its own message.
        copyTemplate(m_appDir / "DBVazio" / tables::kKMod, file(), CopyMode::Replace);
    } catch (const Error&) {
        throw Error("Não foi possível copiar o arquivo " + file().string() +
                    "\n\nEle pode estar em uso por outra aplicação.\n\nNão será possível continuar");
    }
    try {
        openTable();
    } catch (const Error& e) {
        throw Error("Não foi possível copiar o arquivo k_mod.dbf vazio para\no diretório de trabalho.\n\n"
                    "Verifique se alguma outra aplicação está com ele aberto\n\nErro original: " +
                    std::string(e.what()));
    }
}

void KModifiers::projectOpened()
{
    // Without a file an empty one is made, which leaves no models and no selection.
    if (!fileExists(file())) {
        emptyFile();
        return;
    }
    BusyGuard busy(m_dialogs);
    openTable();
    // The model names come from the file through SQL, sorted; the first is selected when there is
    // one.
    m_models = modelsInFile(file());
    select(m_models.empty() ? -1 : 0);
}

bool KModifiers::newModel(const std::optional<std::string>& typed)
{
    if (!typed)
        return false;
    // Uppercased and trimmed, then cut to 15 characters and trimmed again, so a cut that ends on a
    // space drops it: "  modelo alto " gives "MODELO ALTO".
    std::string name = trim(upperAscii(*typed));
    if (name.empty())
        return false;
    name = trim(firstChars(name, 15));
    // A duplicate name selects the existing model before throwing, so the caller sees both the
    // error and that model.
    for (std::size_t i = 0; i < m_models.size(); ++i) {
        if (upperAscii(m_models[i]) == name) {
            select(static_cast<int>(i));
            throw Error("Já existe esse modelo");
        }
    }
    // upper_bound keeps the list sorted and gives the index to select.
    const auto at = std::upper_bound(m_models.begin(), m_models.end(), name);
    const int index = static_cast<int>(at - m_models.begin());
    m_models.insert(at, name);
    select(index);
    return true;
}

bool KModifiers::deleteModel()
{
    if (m_selected < 0)
        return false;
    const std::string name = selectedModel();
    if (!m_dialogs.confirm("Deseja realmente excluir o modelo de modificadores \"" + name + "\""))
        return false;
    if (m_open) {
        // Rows are erased from the back so the indices still to erase stay valid; the file is
        // written before m_table changes, so a failed write leaves memory as on disk.
        const std::vector<std::size_t> gone = modelRows();
        Table next = m_table;
        for (auto it = gone.rbegin(); it != gone.rend(); ++it)
            next.rows.erase(next.rows.begin() + static_cast<std::ptrdiff_t>(*it));
        writeTable(file(), next, Durability::Synced);
        m_table = std::move(next);
        // An emptied file is replaced by the template, which also resets the model list.
        if (m_table.rows.empty()) {
            emptyFile(); // the failure of the empty copy is this deletion's failure
            return true;
        }
    }
    // After the erase the first model is selected only if the deleted one was first; otherwise
    // nothing is selected.
    const int was = m_selected;
    m_models.erase(m_models.begin() + was);
    select(was == 0 && !m_models.empty() ? 0 : -1);
    return true;
}

KModifier KModifiers::fieldCheck(const KModifierInput& in)
{
    const std::string valor = trim(in.valor);
    // Every field is required; a value that does not read as a number is stored as "0", and the
    // municipality entry keeps only its first four characters.
    if (m_selected < 0 || in.munEntry.empty() || in.sexo.empty() || in.operacao.empty() || valor.empty() ||
        in.faixa.empty()) {
        m_dialogs.beep();
        throw Error(kFieldsMissing);
    }
    return KModifier{upperAscii(selectedModel()), firstChars(in.munEntry, 4), upperAscii(in.sexo),
                     upperAscii(in.operacao),     readsAsNumber(valor) ? valor : "0", upperAscii(in.faixa)};
}

bool KModifiers::insert(const KModifierInput& in)
{
    // fieldCheck throws before anything changes; without a file the user may create one, but false
    // is returned either way and no row is added.
    const std::optional<KModifier> m = fieldCheck(in);
    if (!m_open) {
        if (m_dialogs.confirm("Ainda não existe o arquivo que armazenará\nas modificações de K.\n\nDeseja cria-lo agora"))
            emptyFile();
        return false;
    }
    // A new row conflicts with one of the same model and municipality when the sexes overlap
    // (either is AMBOS, or equal) and the groups overlap (either is TODAS, or equal): an existing
    // HOMEM/3 blocks AMBOS/3 and HOMEM/TODAS but not MULHER/3.
    const bool bothSexes = m->sexo == "AMBOS";
    const bool allGroups = m->faixa == "TODAS";
    for (const Row& r : m_table.rows) {
        const KModifier o = modifierOf(m_table, r);
        if (!equalsNoCase(o.modelo, m->modelo) || !equalsNoCase(o.municipio, m->municipio))
            continue;
        const bool sexMeets = bothSexes || equalsNoCase(o.sexo, "AMBOS") || equalsNoCase(o.sexo, m->sexo);
        const bool groupMeets = allGroups || equalsNoCase(o.faixa, "TODAS") || equalsNoCase(o.faixa, m->faixa);
        if (sexMeets && groupMeets) {
            throw Error("Só pode haver uma modificação de K para uma combinação de\nmodelo, município, sexo e "
                        "faixa etária");
        }
    }
    Table next = m_table;
    next.append({m->modelo, m->municipio, m->sexo, m->operacao, m->valor, m->faixa});
    writeTable(file(), next, Durability::Synced);
    m_table = std::move(next);
    return true;
}

bool KModifiers::change(const KModifierInput& in, int current)
{
    if (!m_open)
        return false;
    const std::vector<std::size_t> rows = modelRows();
    // A model with no rows yet gets the row as an insert.
    if (rows.empty())
        return insert(in);
    const std::optional<KModifier> m = fieldCheck(in);
    // An index out of the model's rows falls back to its first row.
    if (current < 0 || current >= static_cast<int>(rows.size()))
        current = 0;
    const std::size_t at = rows[current];
    // Here the other rows of the model are compared field by field, operation included, with exact
    // string equality.
    for (std::size_t i : rows) {
        if (i == at)
            continue;
        const KModifier o = modifierOf(m_table, m_table.rows[i]);
        if (o.municipio == m->municipio && o.sexo == m->sexo && o.operacao == m->operacao && o.faixa == m->faixa) {
            throw Error("Já existe uma modificação de K com município,\noperação e faixa iguais aos escolhidos");
        }
    }
    Table next = m_table;
    Row& r = next.rows[at];
    r[next.field("modelo")] = m->modelo;
    r[next.field("municipio")] = m->municipio;
    r[next.field("sexo")] = m->sexo;
    r[next.field("operacao")] = m->operacao;
    r[next.field("valor")] = m->valor;
    r[next.field("faixa")] = m->faixa;
    writeTable(file(), next, Durability::Synced);
    m_table = std::move(next);
    return true;
}

bool KModifiers::removeRow(int current)
{
    const std::vector<std::size_t> rows = modelRows();
    if (!m_open || rows.empty())
        return false;
    // The same fallback to the model's first row applies here.
    if (current < 0 || current >= static_cast<int>(rows.size()))
        current = 0;
    Table next = m_table;
    next.rows.erase(next.rows.begin() + static_cast<std::ptrdiff_t>(rows[current]));
    writeTable(file(), next, Durability::Synced);
    m_table = std::move(next);
    return true;
}

std::vector<std::string> municipalityEntries(const fs::path& appDir, const fs::path& projectDir,
                                             const std::string& uf)
{
    // Appending an empty component gives a trailing separator, so file names can be joined as
    // strings.
    const std::string pf = (projectDir / "").string();
    const std::string app = (appDir / "").string();
    // id_uf is a number in the reference table: the code is bound as one, so
    // that the comparison selects the state's municipalities.
    Value ufValue(uf);
    // A code that is no whole number stays bound as text.
    try {
        ufValue = Value(parseWhole(uf));
    } catch (const Error&) {
    }
    SqlEngine sql;
    // The left join keeps municipalities of the project's table that have no match in mun.dbf.
    const ResultSet rs = sql.query("select distinct a.mun, b.ds_mun from " + quotedTable(pf + tables::kTotUfm) + " a left join " +
                                       quotedTable(app + "DBPadrao/mun.dbf") +
                                       " b on cast (a.mun as integer) = b.id_mun and id_uf = ?;",
                                   {ufValue});
    const int fm = rs.column("mun"), fn = rs.column("ds_mun");
    std::vector<std::string> out;
    for (const Row& r : rs.rows)
        out.push_back(r[fm].toText() + " - " + r[fn].toText());
    return out;
}

std::vector<std::string> modelsInFile(const fs::path& kmodFile)
{
    SqlEngine sql;
    const ResultSet rs = sql.query("select distinct modelo from " + quotedTable(resolveFile(kmodFile)) + ";");
    std::vector<std::string> out;
    for (const Row& r : rs.rows)
        out.push_back(r[0].toText());
    // Sorted so that newModel's upper_bound insertion keeps the order.
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<KModifier> modifiersAt(const Table& kmod, const std::vector<std::size_t>& rows)
{
    std::vector<KModifier> out;
    for (std::size_t i : rows)
        out.push_back(modifierOf(kmod, kmod.rows[i]));
    return out;
}

ApplyOutcome applyKModifiers(const fs::path& fatorKFile, const std::vector<KModifier>& modifiers)
{
    // With no modifiers the K file is not read or written.
    if (modifiers.empty())
        return {ApplyResult::NoModifier, "Nenhuma modificação para o modelo escolhido"};
    Table k = readTable(fatorKFile);
    const int fmun = k.field("MUN"), fage = k.field("IDADE"), fh = k.field("K_HOM"), fw = k.field("K_MUL");
    for (const KModifier& m : modifiers) {
        Row* failedRow = nullptr;
        for (Row& r : k.rows) {
            if (cell(r, fmun) != m.municipio)
                continue;
            try {
                const int age = static_cast<int>(parseWhole(cell(r, fage)));
                // Group n covers ages 5n-5 to 5n-1: n 3 is ages 10 to 14; TODAS takes every age.
                if (upperAscii(m.faixa) != "TODAS") {
                    const long long n = parseWhole(m.faixa);
                    if (age < 5 * n - 5 || age > 5 * n - 1)
                        continue;
                }
                const std::string sexo = upperAscii(m.sexo), op = upperAscii(m.operacao);
                const std::string where = "modificador do K, município " + m.municipio;
                // RAIZ takes the v-th root as k^(1/v), POTêNCIA raises k to v, any other operation
                // leaves k as it is; upperAscii changes ASCII letters only, so a stored "Potência"
                // becomes "POTêNCIA" and matches.
                auto modify = [&](double kv) {
                    const double v = Value(m.valor).toDouble();
                    if (op == "RAIZ")
                        return calculo::power(kv, calculo::divide(1.0, v, where), where);
                    if (op == "POTêNCIA")
                        return calculo::power(kv, v, where);
                    return kv;
                };
                // sexo picks the column: HOMEM the men's K, MULHER the women's, AMBOS both.
                double h = r[fh].toDouble(), w = r[fw].toDouble();
                if (sexo == "AMBOS" || sexo == "HOMEM")
                    h = modify(h);
                if (sexo == "AMBOS" || sexo == "MULHER")
                    w = modify(w);
                // A value the field cannot hold fails here, on its own row.
                formatNumericField(h, k.fields[fh]);
                formatNumericField(w, k.fields[fw]);
                r[fh] = h;
                r[fw] = w;
            } catch (const Error&) {
                // An error stops this modifier at its row; the table is written with what was done
                // so far, and the message shows that row's values, still unmodified because both
                // checks come before the assignment.
                failedRow = &r;
                break;
            }
        }
        if (failedRow) {
            const Row& r = *failedRow;
            writeTable(fatorKFile, k, userDurability());
            return {ApplyResult::Failed,
                    "Erro na tentativa de modificação do K.\nVeja o resumo do processo:\n\nMunicípio = " +
                        cell(r, fmun) + "\nk homem   = " + cell(r, fh) + "\nk mulher  = " + cell(r, fw) +
                        "\nModelo    = " + m.modelo + "\nSexo      = " + m.sexo + "\nOperação  = " + m.operacao +
                        "\nValor     = " + m.valor + "\nFaixa     = " + m.faixa};
        }
    }
    // Modifiers run in order on the values earlier ones left, so two that reach the same cell
    // compound.
    writeTable(fatorKFile, k, userDurability());
    return {};
}

ApplyOutcome applyKModel(const fs::path& projectDir, const std::string& model,
                         const std::vector<KModifier>& modifiers, RunMonitor& monitor)
{
    monitor.insertStep("Modificando K (modelo " + model + ")...");
    // Errors outside a row, such as reading the K table, become a Failed outcome instead of
    // escaping.
    try {
        return applyKModifiers(projectDir / tables::kFatorK, modifiers);
    } catch (const std::exception& e) {
        return {ApplyResult::Failed, "Erro na tentativa de modificação do K.\n\nErro original: " + std::string(e.what())};
    }
}

std::vector<KModifier> modelModifiers(const fs::path& kmodFile, const std::string& model)
{
    const Table t = readTable(kmodFile);
    const int f = t.field("modelo");
    // The same exact uppercase match as modelRows, on a fresh read of the file.
    const std::string name = upperAscii(model);
    std::vector<std::size_t> rows;
    for (std::size_t i = 0; i < t.rows.size(); ++i)
        if (cell(t.rows[i], f) == name)
            rows.push_back(i);
    return modifiersAt(t, rows);
}

} // namespace demovia
