/*
 * Carries out the registry window's work on the state and municipality tables, which are files in
 * the application folder's DBPadrao subfolder, through an SQL engine that is either shared or
 * owned. Deletes and saves ask or check first, run their statements under a BusyGuard, and turn
 * any std::exception into an Error whose text is a fixed Portuguese prefix followed by the
 * original message. Imports pass the DBPadrao and DBVazio copies of a file to importText, and
 * exports build a select statement for exportStatement.
 */
#include "shell/registry.h"

#include "data/error.h"
#include "data/table_catalogue.h"
#include "data/text_util.h"

namespace demovia {

namespace {

// Each prefix is followed by e.what() of the caught exception; kConflict reaches callers only
// through registryConflictText.
const char* const kDeleteFailed = "Erro ao tentar excluir registro.\n\nErro original: ";
const char* const kSaveFailed = "Erro ao tentar processar a edição de dados.\n\nErro original: ";
const char* const kConflict =
    "Existe registro com alguma das informações digitadas.\nCorrija ou feche a edição e localize o conflito";

// A code box goes into a statement as the number typed ("0010" is 10); an
// empty or non-numeric box makes the statement fail, as it always did.
Value code(const std::string& typed)
{
    const std::string t = trim(typed);
    // Checked before parsing so that an empty box gets its own message instead of a parse failure.
    if (t.empty())
        throw Error("Código não informado.");
    return Value(parseWhole(t));
}

// Cuts a UTF-8 text to its first n code points.
std::string firstChars(std::string_view s, std::size_t n)
{
    // i counts bytes and count counts code points; the lead byte's high bits give the sequence
    // length, and a byte matching no pattern, such as a stray continuation byte, counts as one.
    // For "ação" and n = 2, 'a' takes 1 byte and 'ç' takes 2, so 3 bytes are kept.
    std::size_t i = 0, count = 0;
    while (i < s.size() && count < n) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        i += len;
        ++count;
    }
    // A truncated last sequence can push i past the end, hence the min.
    return std::string(s.substr(0, std::min(i, s.size())));
}

std::size_t codePoints(std::string_view s)
{
    // Counts every byte that is not a continuation byte (10xxxxxx), which matches firstChars'
    // count on well-formed UTF-8.
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80)
            ++n;
    return n;
}

} // namespace

int searchRows(const Table& table, std::string_view text, int from, bool forward)
{
    // The search text is normalised once, and n is its length in code points, so each field is cut
    // to the same number of characters before the compare. Searching " rio " against "Rio Branco"
    // compares "RIO" with "RIO".
    const std::string wanted = upperAscii(trim(text));
    const std::size_t n = codePoints(wanted);
    const int size = static_cast<int>(table.rows.size());
    // A start outside 0..size-1 ends the loop at once and yields -1, even when the search text is
    // empty.
    for (int r = from; r >= 0 && r < size; r += forward ? 1 : -1) {
        if (wanted.empty())
            return r;
        for (const Value& v : table.rows[r])
            if (trim(firstChars(upperAscii(v.toText()), n)) == wanted)
                return r;
    }
    return -1;
}

Registry::Registry(SqlEngine& sql, fs::path appDir, Dialogs& dialogs)
    : m_sql(sql), m_appDir(std::move(appDir)), m_dialogs(dialogs)
{
}

// m_ownSql is declared before m_sql, so the owned engine exists when the reference is bound to it.
// With the other constructor m_ownSql stays empty, and the caller's engine must outlive the
// Registry.
Registry::Registry(fs::path appDir, Dialogs& dialogs)
    : m_ownSql(std::make_unique<SqlEngine>()), m_sql(*m_ownSql), m_appDir(std::move(appDir)), m_dialogs(dialogs)
{
}

fs::path Registry::statesFile() const { return m_appDir / "DBPadrao" / tables::kUf; }
fs::path Registry::municipalitiesFile() const { return m_appDir / "DBPadrao" / tables::kMun; }

// Every table this class touches is a file in appDir/DBPadrao, passed through quotedTable for use
// in a statement.
std::string Registry::quoted(const std::string& file) const
{
    return quotedTable(m_appDir / "DBPadrao" / file);
}

bool Registry::deleteState(long long idUf, const std::string& sigla)
{
    if (!m_dialogs.confirm("Se a UF \"" + sigla + "\" for excluída, todos os municípios dela\ntambém serão eliminados.\n\n"
                           "Continuar com a exclusão"))
        return false;
    try {
        BusyGuard busy(m_dialogs);
        // Municipalities first: a state is never left with orphans behind a failure.
        m_sql.execute("delete from " + quoted(tables::kMun) + " where id_uf = ?;", {Value(idUf)});
        m_sql.execute("delete from " + quoted(tables::kUf) + " where id_uf = ?;", {Value(idUf)});
    } catch (const std::exception& e) {
        throw Error(kDeleteFailed + std::string(e.what()));
    }
    return true;
}

bool Registry::deleteMunicipality(long long idUf, long long idMun, const std::string& dsMun)
{
    if (!m_dialogs.confirm("O município " + dsMun + " será excluído.\n\nContinuar com a exclusão"))
        return false;
    try {
        BusyGuard busy(m_dialogs);
        // Keyed on both codes, so only the row with that municipality code in that state is
        // deleted.
        m_sql.execute("delete from " + quoted(tables::kMun) + " where id_uf = ? and id_mun = ?;",
                      {Value(idUf), Value(idMun)});
    } catch (const std::exception& e) {
        throw Error(kDeleteFailed + std::string(e.what()));
    }
    return true;
}

SaveResult Registry::save(EditMode mode, EditPanel panel, const EditBoxes& initial, const EditBoxes& typed)
{
    const bool state = panel == EditPanel::State;
    // Only the boxes of the edited panel count, so in the municipality panel a different idUf box
    // alone does not make the record changed.
    const bool changed = state ? (typed.idUf != initial.idUf || typed.sigla != initial.sigla ||
                                  typed.dsUf != initial.dsUf)
                               : (typed.idMun != initial.idMun || typed.dsMun != initial.dsMun);
    if (!changed)
        return SaveResult::Unchanged;
    // An unchanged field is tested with <> and a changed one with =. Altering a state where only
    // sigla changed gives id_uf <> ? and sigla = ? and ds_uf <> ?, which finds another state that
    // already uses the new sigla.
    auto op = [](const std::string& now, const std::string& before) { return now == before ? "<>" : "="; };
    try {
        BusyGuard busy(m_dialogs);
        // The conflict query: a row that holds every changed value at once
        // (and differs in the unchanged ones) is another record in the way.
        ResultSet hits;
        if (state)
            hits = m_sql.query("select * from " + quoted(tables::kUf) + " where id_uf " + op(typed.idUf, initial.idUf) +
                                   "? and  sigla " + op(typed.sigla, initial.sigla) + "? and  ds_uf " +
                                   op(typed.dsUf, initial.dsUf) + "?;",
                               {code(typed.idUf), Value(typed.sigla), Value(typed.dsUf)});
        else
            hits = m_sql.query("select * from " + quoted(tables::kMun) + " where id_mun " +
                                   op(typed.idMun, initial.idMun) + "? and  ds_mun " + op(typed.dsMun, initial.dsMun) +
                                   "?;",
                               {code(typed.idMun), Value(typed.dsMun)});
        if (!hits.rows.empty())
            return SaveResult::Conflict;
        if (state && mode == EditMode::Include) {
            m_sql.execute("insert into " + quoted(tables::kUf) + " values (?, ?, ?);",
                          {code(typed.idUf), Value(typed.sigla), Value(typed.dsUf)});
        } else if (state) {
            // The old code is worked out once and used both to find the state row and to move its
            // municipalities.
            const Value before = code(initial.idUf);
            m_sql.execute("update " + quoted(tables::kUf) + " set id_uf = ?, sigla = ?, ds_uf = ? where id_uf = ?;",
                          {code(typed.idUf), Value(typed.sigla), Value(typed.dsUf), before});
            // The state's municipalities follow a changed code.
            m_sql.execute("update " + quoted(tables::kMun) + "set id_uf = ? where id_uf = ?;", {code(typed.idUf), before});
        } else if (mode == EditMode::Include) {
            // A new municipality takes its state code from the idUf box.
            m_sql.execute("insert into " + quoted(tables::kMun) + " values (?, ?, ?);",
                          {code(typed.idUf), code(typed.idMun), Value(typed.dsMun)});
        } else {
            // The row is found by the idUf box and the initial municipality code, so an altered
            // id_mun changes the code of that same row.
            m_sql.execute("update " + quoted(tables::kMun) + " set id_mun = ?, ds_mun = ? where id_uf = ? and id_mun = ?;",
                          {code(typed.idMun), Value(typed.dsMun), code(typed.idUf), code(initial.idMun)});
        }
    } catch (const std::exception& e) {
        throw Error(kSaveFailed + std::string(e.what()));
    }
    return SaveResult::Saved;
}

std::size_t Registry::importInto(const std::string& file, const fs::path& textFile, int headingLines,
                                 const NumberFormat& fmt, Feedback* feedback)
{
    BusyGuard busy(m_dialogs);
    // The same file name is resolved under both DBPadrao and DBVazio, and the BusyGuard stays up
    // for the whole import.
    return importText(textFile, m_appDir / "DBPadrao" / file, m_appDir / "DBVazio" / file, headingLines, fmt,
                      feedback);
}

std::size_t Registry::importStates(const fs::path& textFile, const NumberFormat& fmt, Feedback* feedback)
{
    return importInto(tables::kUf, textFile, 0, fmt, feedback);
}

std::size_t Registry::importMunicipalities(const fs::path& textFile, const NumberFormat& fmt, Feedback* feedback)
{
    return importInto(tables::kMun, textFile, 0, fmt, feedback);
}

std::size_t Registry::importMultipliers(const std::string& file, const fs::path& textFile, const NumberFormat& fmt,
                                        Feedback* feedback)
{
    return importInto(file, textFile, 1, fmt, feedback);
}

ExportOutcome Registry::exportItem(RegistryExport item, long long idUf, const NumberFormat& fmt, Feedback* feedback)
{
    // Joins states to municipalities on id_uf, giving the state code, sigla, municipality code and
    // name on each row.
    const std::string join = "select u.id_uf, u.sigla, m.id_mun, m.ds_mun from " + quoted(tables::kUf) + "  as u," +
                             quoted(tables::kMun) + " as m where u.id_uf = m.id_uf";
    std::string statement;
    switch (item) {
    case RegistryExport::AllStates: statement = "select * from " + quoted(tables::kUf) + ";"; break;
    case RegistryExport::AllMunicipalities: statement = "select * from " + quoted(tables::kMun) + ";"; break;
    // idUf is written into the statement as its decimal digits; the other items ignore it.
    case RegistryExport::SelectedState: statement = join + " and   u.id_uf = " + std::to_string(idUf); break;
    case RegistryExport::Merged: statement = join + ";"; break;
    }
    return exportStatement(m_sql, statement, fmt, m_dialogs, feedback);
}

const char* registryConflictText() { return kConflict; }

} // namespace demovia
