/*
 * Runs SQL statements written against table files. Each double-quoted file name is loaded into an
 * in-memory SQLite database as a generated table dv_tN, the statement is rewritten to use those
 * names, and a change is written back to the file. analyse tokenizes the text, drops the final
 * semicolons, classifies the statement, turns comma, plain and inner joins into CROSS JOINs and
 * orders groups; assemble then writes the SQL. Loaded tables are cached by canonical path, read
 * again when the file's stat stamp changes, and evicted least recently used above a cell budget.
 * In a batch, changes stay in memory, marked dirty, until commitBatch checks and writes them all.
 */
#include "data/sql_engine.h"

#include "data/encoding.h"
#include "data/error.h"
#include "data/strict_cells.h"
#include "data/table_catalogue.h"
#include "data/text_util.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>

namespace demovia {

// Case-insensitive lookup of a result column; -1 when absent, and the first match when two columns
// share a name.
int ResultSet::column(std::string_view name) const
{
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (equalsNoCase(columns[i], name))
            return static_cast<int>(i);
    return -1;
}

namespace {

// "NUMERIC(19,12)" -> 12; anything else -> -1.
int declaredDecimals(const char* decl)
{
    if (!decl)
        return -1;
    const std::string_view d(decl);
    const auto comma = d.find(',');
    if (d.substr(0, 8) != "NUMERIC(" || comma == std::string_view::npos)
        return -1;
    // Digits after the comma are read up to the first non-digit, so "NUMERIC(19,12)" gives 12 and
    // "NUMERIC(19,)" gives 0.
    int n = 0;
    for (std::size_t i = comma + 1; i < d.size() && d[i] >= '0' && d[i] <= '9'; ++i)
        n = n * 10 + (d[i] - '0');
    return n;
}

// ---- statement text ---------------------------------------------------------

enum class Tok { Space, Word, DQuote, SQuote, Punct, Param, Comment };

// One lexical piece of a statement; the rewrites work on these, and assemble writes them back in
// order, so blanks and comments stay as written.
struct Token {
    Token(Tok k, std::string t) : kind(k), text(std::move(t)) {}
    Tok kind;
    std::string text;     // as written; for DQuote the text between the quotes, "" undoubled
    int depth = 0;        // parentheses around the token
    bool table = false;   // DQuote naming a table file
    std::string replace;  // when not empty, written instead of the token
    bool drop = false;    // the final ";"
};

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// Letters, digits, '_', '.', '$' and any byte of 0x80 or above (UTF-8 sequences) stay inside one
// Word token, so a dotted name such as t.campo is a single token.
bool isWordByte(char ch)
{
    auto c = static_cast<unsigned char>(ch);
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
           c == '$' || c >= 0x80;
}

std::vector<Token> tokenize(const std::string& s)
{
    std::vector<Token> out;
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        const char c = s[i];
        std::size_t j = i + 1;
        if (isSpace(c)) {
            while (j < n && isSpace(s[j]))
                ++j;
            out.push_back({Tok::Space, s.substr(i, j - i)});
        } else if (c == '"') {
            std::string content;
            for (;;) {
                if (j >= n)
                    throw Error("Comando SQL com aspas duplas sem fechamento: " + s);
                if (s[j] == '"') {
                    if (j + 1 < n && s[j + 1] == '"') {
                        content += '"';
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                content += s[j++];
            }
            out.push_back({Tok::DQuote, std::move(content)});
        } else if (c == '\'') {
            // The literal is kept with its quotes and doubled quotes as written, so it reaches
            // SQLite unchanged.
            for (;;) {
                if (j >= n)
                    throw Error("Comando SQL com aspas simples sem fechamento: " + s);
                if (s[j] == '\'') {
                    if (j + 1 < n && s[j + 1] == '\'') {
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                ++j;
            }
            out.push_back({Tok::SQuote, s.substr(i, j - i)});
        } else if (c == '-' && j < n && s[j] == '-') {
            while (j < n && s[j] != '\n')
                ++j;
            out.push_back({Tok::Comment, s.substr(i, j - i)});
        } else if (c == '/' && j < n && s[j] == '*') {
            std::size_t e = s.find("*/", j + 1);
            j = e == std::string::npos ? n : e + 2;
            out.push_back({Tok::Comment, s.substr(i, j - i)});
        } else if (c == '[' || c == '`') {
            const char close = c == '[' ? ']' : '`';
            std::size_t e = s.find(close, j);
            if (e == std::string::npos)
                throw Error("Comando SQL com identificador sem fechamento: " + s);
            j = e + 1;
            out.push_back({Tok::Word, s.substr(i, j - i)});
        } else if (isWordByte(c)) {
            while (j < n && isWordByte(s[j]))
                ++j;
            out.push_back({Tok::Word, s.substr(i, j - i)});
        } else if (c == '?') {
            while (j < n && s[j] >= '0' && s[j] <= '9')
                ++j;
            out.push_back({Tok::Param, s.substr(i, j - i)});
        } else {
            out.push_back({Tok::Punct, std::string(1, c)});
        }
        i = j;
    }
    return out;
}

bool endsWithNoCase(std::string_view s, std::string_view tail)
{
    return s.size() >= tail.size() && equalsNoCase(s.substr(s.size() - tail.size()), tail);
}

// A double-quoted token names a table when it is a table file name, or the full
// path of an existing file; anything else in double quotes is a text.
bool namesTable(const std::string& text)
{
    // A name ending in .dbf or .db counts as a table even when no such file exists; ensure then
    // reports it as not found.
    if (endsWithNoCase(text, ".dbf") || endsWithNoCase(text, ".db"))
        return true;
    fs::path p(text);
    // An absolute path without such an ending is a table only if fileExists finds it at analysis
    // time; otherwise it becomes a text literal.
    return p.is_absolute() && fileExists(p);
}

enum class Kind { Select, Insert, Update, Delete };

// The analysed statement: its tokens with their rewrites, plus the positions assemble needs.
// orderAt and the group range are indices into tokens, not into the list of significant tokens.
struct Plan {
    Kind kind = Kind::Select;
    std::vector<Token> tokens;
    int target = -1;                 // token of the changed table
    std::size_t orderAt = 0;         // where a generated ORDER BY goes
    std::size_t groupFrom = 0, groupTo = 0; // its fields (empty range: none)
};

bool isWord(const Token& t, std::string_view w) { return t.kind == Tok::Word && equalsNoCase(t.text, w); }
bool significant(const Token& t) { return t.kind != Tok::Space && t.kind != Tok::Comment && !t.drop; }

// Words that end a FROM list at depth 0; rewriteJoins stops there, so commas in later clauses are
// left alone.
bool isClauseEnd(const Token& t)
{
    for (const char* w : {"WHERE", "GROUP", "ORDER", "HAVING", "LIMIT", "UNION", "EXCEPT", "INTERSECT", "WINDOW",
                          "RETURNING"})
        if (isWord(t, w))
            return true;
    return false;
}

// The final ";" (and blanks) is not part of the statement; any other ";"
// would start a second one.
void dropFinalSemicolons(std::vector<Token>& tk)
{
    // Walks back from the end and marks every trailing ';' as dropped, across blanks and comments,
    // so "x;;" loses both; it stops at the first other token.
    for (std::size_t k = tk.size(); k-- > 0;) {
        if (tk[k].kind == Tok::Space || tk[k].kind == Tok::Comment)
            continue;
        if (tk[k].kind == Tok::Punct && tk[k].text == ";") {
            tk[k].drop = true;
            continue;
        }
        break;
    }
}

// Sets each token's depth of parentheses; returns the positions of the
// tokens that count (no blanks, comments or dropped ";").
std::vector<std::size_t> significantTokens(std::vector<Token>& tk, const std::string& text)
{
    // Depth is taken before a '(' and after a ')', so both parentheses of a pair get the outer
    // depth: in f(a), the tokens f, ( and ) are at depth 0 and a is at depth 1.
    int depth = 0;
    std::vector<std::size_t> sig;
    for (std::size_t k = 0; k < tk.size(); ++k) {
        Token& t = tk[k];
        if (t.kind == Tok::Punct && t.text == ")")
            --depth;
        t.depth = depth;
        if (t.kind == Tok::Punct && t.text == "(")
            ++depth;
        if (!significant(t))
            continue;
        // A ';' still present after the final ones are dropped starts a second statement, and the
        // whole text is rejected rather than run.
        if (t.kind == Tok::Punct && t.text == ";")
            throw Error("Só é possível executar um comando SQL por vez: " + text);
        sig.push_back(k);
    }
    if (depth != 0)
        throw Error("Comando SQL com parênteses desbalanceados: " + text);
    if (sig.empty())
        throw Error("Comando SQL vazio");
    return sig;
}

// The statement's kind and, for a change, the table it changes; then which
// double-quoted tokens name tables.
void classify(Plan& p, const std::vector<std::size_t>& sig, const std::string& text)
{
    auto& tk = p.tokens;
    auto at = [&](std::size_t s) -> Token& { return tk[sig[s]]; };
    std::size_t targetSig = 0;
    // Steps over an OR and the word after it, as in INSERT OR REPLACE INTO or UPDATE OR IGNORE.
    auto skipOr = [&](std::size_t q) {
        if (q + 1 < sig.size() && isWord(at(q), "OR"))
            return q + 2;
        return q;
    };
    const Token& first = at(0);
    if (isWord(first, "SELECT")) {
        p.kind = Kind::Select;
    } else if (isWord(first, "INSERT")) {
        p.kind = Kind::Insert;
        const std::size_t s = skipOr(1);
        if (s >= sig.size() || !isWord(at(s), "INTO"))
            throw Error("Comando INSERT sem INTO: " + text);
        // The target is the token right after INTO; in INSERT INTO "t.dbf" that is the
        // double-quoted file name, checked below.
        targetSig = s + 1;
    } else if (isWord(first, "UPDATE")) {
        p.kind = Kind::Update;
        targetSig = skipOr(1);
    } else if (isWord(first, "DELETE")) {
        p.kind = Kind::Delete;
        if (sig.size() < 2 || !isWord(at(1), "FROM"))
            throw Error("Comando DELETE sem FROM: " + text);
        targetSig = 2;
    } else {
        throw Error("Comando SQL não suportado (use SELECT, INSERT, UPDATE ou DELETE): " + text);
    }
    // A change must name its table in double quotes; a bare name or a bracketed identifier is
    // refused, so the file to write is known.
    if (p.kind != Kind::Select) {
        if (targetSig >= sig.size() || at(targetSig).kind != Tok::DQuote)
            throw Error("O comando não indica a tabela a alterar entre aspas: " + text);
        p.target = static_cast<int>(sig[targetSig]);
    }
    // The target is a table whatever its text, so a changed file need not end in .dbf; every other
    // double-quoted token goes through namesTable.
    for (std::size_t k = 0; k < tk.size(); ++k)
        if (tk[k].kind == Tok::DQuote)
            tk[k].table = static_cast<int>(k) == p.target || namesTable(tk[k].text);
}

// Joins: the first table of FROM drives the loop, so the rows of a join come
// in its stored order (as a plain "select *" does).
void rewriteJoins(Plan& p, const std::vector<std::size_t>& sig)
{
    auto at = [&](std::size_t s) -> Token& { return p.tokens[sig[s]]; };
    for (std::size_t q = 0; q < sig.size(); ++q) {
        // Only a FROM at depth 0 is rewritten; a FROM inside a subquery, or the FROM of DELETE
        // FROM, is left as written.
        if (!isWord(at(q), "FROM") || at(q).depth != 0 || (p.kind == Kind::Delete && q == 1))
            continue;
        for (std::size_t r = q + 1; r < sig.size(); ++r) {
            Token& t = at(r);
            if (t.depth != 0)
                continue;
            if (isClauseEnd(t))
                break;
            // Example: FROM "a.dbf" x, "b.dbf" y becomes FROM a x CROSS JOIN b y; SQLite does not
            // reorder the tables of a CROSS JOIN, so the first one keeps driving the loop.
            if (t.kind == Tok::Punct && t.text == ",") {
                t.replace = " CROSS JOIN ";
            } else if (isWord(t, "INNER") && r + 1 < sig.size() && isWord(at(r + 1), "JOIN") &&
                       !(r > 0 && isWord(at(r - 1), "NATURAL"))) {
                t.replace = "CROSS";
            } else if (isWord(t, "JOIN")) {
                const Token& before = at(r - 1);
                bool kindGiven = false;
                for (const char* w : {"INNER", "LEFT", "RIGHT", "FULL", "OUTER", "CROSS", "NATURAL"})
                    kindGiven = kindGiven || isWord(before, w);
                if (!kindGiven)
                    t.replace = "CROSS JOIN"; // a plain JOIN is an inner join
            }
        }
    }
}

// GROUP BY without ORDER BY: order by the grouping fields.
void orderGroups(Plan& p, const std::vector<std::size_t>& sig)
{
    auto& tk = p.tokens;
    auto at = [&](std::size_t s) -> Token& { return tk[sig[s]]; };
    // orderAt starts past the last token, so without a LIMIT the ORDER BY is appended at the end.
    p.orderAt = tk.size();
    bool compound = false, ordered = false;
    std::size_t groupSig = sig.size();
    for (std::size_t q = 0; q < sig.size(); ++q) {
        const Token& t = at(q);
        if (t.depth != 0)
            continue;
        // A compound select, or one already ordered, gets no generated ORDER BY.
        if (isWord(t, "UNION") || isWord(t, "EXCEPT") || isWord(t, "INTERSECT"))
            compound = true;
        if (q + 1 < sig.size() && isWord(t, "ORDER") && isWord(at(q + 1), "BY"))
            ordered = true;
        // Only the first GROUP BY at depth 0 counts; groupSig points at its first field.
        if (q + 1 < sig.size() && isWord(t, "GROUP") && isWord(at(q + 1), "BY") && groupSig == sig.size())
            groupSig = q + 2;
        // The ORDER BY goes before the first LIMIT at depth 0, where SQL requires it.
        if (isWord(t, "LIMIT") && p.orderAt == tk.size())
            p.orderAt = sig[q];
    }
    if (groupSig < sig.size() && !compound && !ordered) {
        // The grouping fields run up to HAVING, LIMIT or WINDOW at depth 0, or to the last
        // significant token: GROUP BY mun, ano LIMIT 5 gets ORDER BY mun, ano before the LIMIT.
        std::size_t e = groupSig;
        while (e < sig.size() && !(at(e).depth == 0 && (isWord(at(e), "HAVING") || isWord(at(e), "LIMIT") ||
                                                          isWord(at(e), "WINDOW"))))
            ++e;
        p.groupFrom = sig[groupSig];
        p.groupTo = e < sig.size() ? sig[e] : sig.back() + 1;
    }
}

// The passes depend on this order: the final semicolons are dropped before significantTokens,
// which sets the depths that classify, rewriteJoins and orderGroups read.
Plan analyse(const std::string& text)
{
    Plan p;
    p.tokens = tokenize(text);
    dropFinalSemicolons(p.tokens);
    const std::vector<std::size_t> sig = significantTokens(p.tokens, text);
    classify(p, sig, text);
    rewriteJoins(p, sig);
    orderGroups(p, sig);
    return p;
}

std::string tokenText(const Token& t, const std::map<std::string, std::string>& idents)
{
    if (t.drop)
        return {};
    if (!t.replace.empty())
        return t.replace;
    switch (t.kind) {
    case Tok::DQuote:
        // A table token becomes its generated identifier with spaces around it, so that it stays
        // apart from neighbouring words; runStatement fills idents for every table token before
        // assembling.
        if (t.table)
            return " " + idents.at(t.text) + " ";
        else {
            std::string lit = "'";
            for (char c : t.text) {
                if (c == '\'')
                    lit += '\'';
                lit += c;
            }
            return lit + "'";
        }
    case Tok::Punct:
        // Numbers in tables are real numbers: a division is never a whole-number one.
        if (t.text == "/")
            return "*1.0/";
        return t.text;
    default:
        return t.text;
    }
}

std::string assemble(const Plan& p, const std::map<std::string, std::string>& idents)
{
    std::string sql;
    // The loop runs one past the last token so that an ORDER BY placed at the end is still
    // written.
    for (std::size_t k = 0; k <= p.tokens.size(); ++k) {
        // The generated ORDER BY copies the grouping tokens through tokenText, so they get the
        // same file-name and other rewrites as in GROUP BY.
        if (k == p.orderAt && p.groupTo > p.groupFrom) {
            sql += "\n ORDER BY "; // on a line of its own, after any comment
            for (std::size_t g = p.groupFrom; g < p.groupTo; ++g)
                sql += tokenText(p.tokens[g], idents);
            sql += ' ';
        }
        if (k < p.tokens.size())
            sql += tokenText(p.tokens[k], idents);
    }
    return sql;
}

// ---- SQLite helpers ---------------------------------------------------------

struct Stmt {
    // Finalized on destruction, so a throw after prepare still releases the statement.
    sqlite3_stmt* h = nullptr;
    ~Stmt()
    {
        if (h)
            sqlite3_finalize(h);
    }
};

[[noreturn]] void sqlFail(sqlite3* db)
{
    throw Error(std::string("Erro no comando SQL: ") + sqlite3_errmsg(db));
}

void prepare(sqlite3* db, const std::string& sql, Stmt& st)
{
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &st.h, &tail) != SQLITE_OK)
        sqlFail(db);
    // A text of only blanks or comments prepares without error but gives a null handle.
    if (!st.h)
        throw Error("Comando SQL vazio");
    // Only blanks may follow the one statement SQLite prepared.
    for (; tail && *tail; ++tail)
        if (!isSpace(*tail))
            throw Error("Só é possível executar um comando SQL por vez");
}

void execSql(sqlite3* db, const std::string& sql)
{
    char* msg = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg) != SQLITE_OK) {
        // SQLite's own message is preferred, then freed with sqlite3_free; the handle's message is
        // used when there is none.
        std::string m = msg ? msg : sqlite3_errmsg(db);
        sqlite3_free(msg);
        throw Error("Erro no comando SQL: " + m);
    }
}

void bindValue(sqlite3* db, sqlite3_stmt* st, int i, const Value& v)
{
    int rc;
    if (v.isNull()) {
        rc = sqlite3_bind_null(st, i);
    } else if (v.isNumber()) {
        // Whole numbers go in as integers, so that a text field given a number
        // holds "35", not "35.0".
        const double d = v.toDouble();
        // Example: 35.0 binds as the integer 35 and 35.5 as a double; whole values of 9e15 or more
        // stay doubles, where a double no longer holds every integer exactly.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e15)
            rc = sqlite3_bind_int64(st, i, static_cast<sqlite3_int64>(d));
        else
            rc = sqlite3_bind_double(st, i, d);
    } else {
        const std::string t = v.toText();
        // SQLITE_TRANSIENT makes SQLite copy the text, since t is a local that ends before the
        // statement is stepped.
        rc = sqlite3_bind_text(st, i, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
    }
    if (rc != SQLITE_OK)
        sqlFail(db);
}

// Whole numbers come back as doubles; text and blobs both come back as text of their exact byte
// length, so embedded zero bytes are kept.
Value columnValue(sqlite3_stmt* st, int i)
{
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER:
        return Value(static_cast<double>(sqlite3_column_int64(st, i)));
    case SQLITE_FLOAT:
        return Value(sqlite3_column_double(st, i));
    case SQLITE_NULL:
        return Value();
    default: {
        const char* p = reinterpret_cast<const char*>(sqlite3_column_blob(st, i));
        return Value(std::string(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(st, i))));
    }
    }
}

// What identifies a file's content on disk: an atomic rewrite makes a new file
// (new inode); an in-place change moves size or modification time.
struct Stamp {
    std::uintmax_t size = 0;
    long long mtimeSec = 0, mtimeNsec = 0;
    unsigned long long ino = 0, dev = 0;
    bool operator==(const Stamp&) const = default;
};

Stamp stampOf(const fs::path& p)
{
    Stamp s;
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0) {
        // Uses the POSIX stat nanosecond modification time, so two writes within one second still
        // give different stamps.
        s.size = static_cast<std::uintmax_t>(st.st_size);
        s.mtimeSec = static_cast<long long>(st.st_mtim.tv_sec);
        s.mtimeNsec = static_cast<long long>(st.st_mtim.tv_nsec);
        s.ino = static_cast<unsigned long long>(st.st_ino);
        s.dev = static_cast<unsigned long long>(st.st_dev);
    }
    return s;
}

// The value a cell of the table takes from what SQLite holds.
Value toField(sqlite3_stmt* st, int i, const FieldDef& f)
{
    const int type = sqlite3_column_type(st, i);
    if (type == SQLITE_NULL)
        return Value();
    // Numeric fields take SQLite's numbers as they are; text stored in them, such as a string set
    // into a numeric column, must parse as a finite number, and blank text gives an empty cell.
    if (f.isNumeric()) {
        if (type == SQLITE_INTEGER)
            return Value(static_cast<double>(sqlite3_column_int64(st, i)));
        if (type == SQLITE_FLOAT)
            return Value(sqlite3_column_double(st, i));
        const char* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
        std::string text = trim(p ? p : "");
        if (text.empty())
            return Value();
        double d = 0;
        try {
            d = Value(text).toDouble();
        } catch (const Error&) {
            throw Error("O valor '" + text + "' não é numérico e não pode ser gravado no campo " + f.name);
        }
        if (!std::isfinite(d))
            throw Error("O valor '" + text + "' não é numérico e não pode ser gravado no campo " + f.name);
        return Value(d);
    }
    // Text fields given a number keep its text form: 35 as "35", and a double as formatGeneral
    // writes it.
    if (type == SQLITE_INTEGER)
        return Value(std::to_string(sqlite3_column_int64(st, i)));
    if (type == SQLITE_FLOAT)
        return Value(formatGeneral(sqlite3_column_double(st, i)));
    const char* p = reinterpret_cast<const char*>(sqlite3_column_blob(st, i));
    return Value(std::string(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(st, i))));
}

// Whether the calculation writes or reads the table: a project table of the
// catalogue or a year table ("2015.dbf", "2015_ext.dbf"). These are read
// strictly and keep a number in every numeric cell; the others (reference
// tables, the user's own) may hold empty cells. The run's checks are left
// out: an empty cell there says nothing was found.
bool calculationTable(const fs::path& file)
{
    const std::string name = file.filename().string();
    // Checked before the catalogue so that the check table is never strict, whatever folder the
    // catalogue gives it.
    if (equalsNoCase(name, tables::kVerif))
        return false;
    for (const tables::TableEntry& e : tables::kCatalogue)
        if (e.folder == tables::Folder::Project && equalsNoCase(name, e.file))
            return true;
    const auto digits = [&](std::size_t n) {
        return name.size() >= n && std::all_of(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(n),
                                               [](char c) { return c >= '0' && c <= '9'; });
    };
    // Example: 2015.dbf qualifies by its four leading digits; a name with a letter among the first
    // four, such as 20a5.dbf, does not.
    return digits(4) && (equalsNoCase(name.substr(4), ".dbf") || equalsNoCase(name.substr(4), tables::kAdaptedSuffix));
}

// The checks the table writer makes, made before anything is written; a
// table read strictly takes no empty number either.
void checkFits(const FieldDef& f, const Value& v, bool strict, const fs::path& file)
{
    if (v.isNull()) {
        // Some numeric fields of strict tables may stay blank, as optionalNumericField decides by
        // file and field name.
        if (strict && f.isNumeric() && !optionalNumericField(file, f.name))
            throw Error("O campo numérico " + f.name +
                        " ficaria em branco, e o cálculo lê esta tabela com um número em cada campo numérico."
                        " Grave um número no campo");
        return;
    }
    if (f.isNumeric()) {
        // Called for its check alone; the formatted text is discarded.
        formatNumericField(v.toDouble(), f);
        return;
    }
    // Text width counts bytes after conversion to CP1252, so "ção" takes 3 bytes there, not the 5
    // it takes in UTF-8.
    if (static_cast<int>(utf8ToCp1252(v.toText()).size()) > f.width)
        throw Error("O texto '" + v.toText() + "' não cabe no campo " + f.name + " (largura " +
                    std::to_string(f.width) + ")");
}

// The name of SQLite's row number that no field of the table hides.
std::string rowidName(const std::vector<FieldDef>& fields)
{
    // Fields can shadow SQLite's row-number aliases; the first alias not used as a field name is
    // returned, so snapshot and maxRowid reach the real row number.
    for (const char* name : {"rowid", "_rowid_", "oid"}) {
        bool hidden = false;
        for (const auto& f : fields)
            hidden = hidden || equalsNoCase(f.name, name);
        if (!hidden)
            return name;
    }
    throw Error("A tabela tem campos chamados rowid, _rowid_ e oid");
}

// One file loaded into SQLite: key is the canonical path, ident the generated table name, stamp
// the file's state when read or last written, and cells the weight counted against the budget.
struct Loaded {
    std::string key;
    std::string ident;
    fs::path file;
    std::vector<FieldDef> fields;
    Stamp stamp;
    // Changed in a batch and not yet written; such a table is not reloaded, evicted or dropped for
    // a changed stamp until commit or rollback.
    bool dirty = false;
    bool strict = false; // see calculationTable
    std::size_t cells = 0;
    std::uint64_t lastUse = 0;
    // Fixes the order in which commit writes the dirty tables.
    std::uint64_t loadOrder = 0;
};

// Loaded tables beyond this many cells are dropped, least recently used first
// (a year table holds about 570,000).
constexpr std::size_t kCellBudget = 4'000'000;

// What the caller allows: Query only SELECT, Execute only changes, Any either kind.
enum class Mode { Query, Execute, Any };

} // namespace

// Analyses the text without loading any table: which files a statement names, in token order with
// repeats kept, and target, the one it changes.
StatementTables statementTables(const std::string& statement)
{
    const Plan p = analyse(statement);
    StatementTables out;
    out.changes = p.kind != Kind::Select;
    for (std::size_t k = 0; k < p.tokens.size(); ++k) {
        const Token& t = p.tokens[k];
        if (t.kind != Tok::DQuote || !t.table)
            continue;
        if (static_cast<int>(k) == p.target)
            out.target = t.text;
        out.tables.push_back(t.text);
    }
    return out;
}

// ---- engine -----------------------------------------------------------------

struct SqlEngine::Impl {
    sqlite3* db = nullptr;
    std::map<std::string, Loaded> tables; // by the file's canonical path
    // counter numbers the generated identifiers and the load order; clock orders uses for
    // eviction.
    std::uint64_t counter = 0;
    std::uint64_t clock = 0;
    // Set between beginBatch and commitBatch or rollbackBatch; changes then stay in memory.
    bool batch = false;

    Impl()
    {
        if (sqlite3_open(":memory:", &db) != SQLITE_OK) {
            // SQLite may return a handle even when opening fails; its message is read before the
            // handle is closed.
            std::string m = db ? sqlite3_errmsg(db) : "sem memória";
            sqlite3_close(db);
            throw Error("Não foi possível iniciar o banco de dados SQL: " + m);
        }
        // Every double-quoted token is translated; SQLite must never guess.
        sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
        sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    }
    ~Impl() { sqlite3_close(db); }

    // Removes a table from SQLite and from the cache; a dirty table's unwritten changes are lost.
    void drop(const std::string& key)
    {
        auto it = tables.find(key);
        if (it == tables.end())
            return;
        try {
            execSql(db, "DROP TABLE IF EXISTS " + it->second.ident);
        } catch (const Error&) {
            // The identifier is never used again either way.
        }
        tables.erase(it);
    }

    // Discards every batch change by forgetting the dirty tables; the next statement reads them
    // again from their files.
    void dropDirty()
    {
        std::vector<std::string> keys;
        for (auto& [k, t] : tables)
            if (t.dirty)
                keys.push_back(k);
        for (const auto& k : keys)
            drop(k);
    }

    Loaded& load(const std::string& key, const fs::path& file)
    {
        Loaded t;
        t.key = key;
        // The stamp is taken before reading, so a write during the read leaves an old stamp and a
        // reload next time, not a missed change.
        t.stamp = stampOf(file);
        t.strict = calculationTable(file);
        Table data = readTable(file, {}, t.strict ? BlankCells::Damaged : BlankCells::Empty);
        t.file = file;
        t.fields = data.fields;
        t.ident = "dv_t" + std::to_string(++counter);
        // Each row counts as at least one cell, so a table with rows but no fields still weighs on
        // the budget.
        t.cells = data.rows.size() * std::max<std::size_t>(1, data.fields.size());
        t.loadOrder = counter;

        std::string create = "CREATE TABLE " + t.ident + " (";
        std::string insert = "INSERT INTO " + t.ident + " VALUES (";
        for (std::size_t i = 0; i < data.fields.size(); ++i) {
            if (i) {
                create += ", ";
                insert += ", ";
            }
            // Numeric fields compare as numbers, text fields as texts.
            // The declared type carries the field's decimals for the result's
            // columns (NUMERIC(w,d) keeps numeric affinity). A field's name
            // is quoted as a table's path is.
            const FieldDef& f = data.fields[i];
            // Example: a field of width 18 and 4 decimals is declared NUMERIC(18,4), which
            // declaredDecimals reads back as 4 for result columns.
            create += quotedTable(f.name) + (f.isNumeric() ? " NUMERIC(" + std::to_string(f.width) + "," +
                                                                 std::to_string(f.decimals) + ")"
                                                           : std::string(" TEXT"));
            insert += "?";
        }
        create += ")";
        insert += ")";
        execSql(db, create);
        try {
            // The rows go in inside a savepoint, so a failing row undoes every row of this load,
            // and the empty table is then dropped.
            execSql(db, "SAVEPOINT dv_load");
            try {
                Stmt st;
                prepare(db, insert, st);
                for (const Row& row : data.rows) {
                    for (std::size_t i = 0; i < data.fields.size(); ++i)
                        bindValue(db, st.h, static_cast<int>(i + 1), i < row.size() ? row[i] : Value());
                    if (sqlite3_step(st.h) != SQLITE_DONE)
                        sqlFail(db);
                    sqlite3_reset(st.h);
                }
            } catch (...) {
                execSql(db, "ROLLBACK TO dv_load");
                execSql(db, "RELEASE dv_load");
                throw;
            }
            execSql(db, "RELEASE dv_load");
        } catch (...) {
            execSql(db, "DROP TABLE IF EXISTS " + t.ident);
            throw;
        }
        // ensure calls this only when the key has no entry, so nothing cached is overwritten.
        return tables[key] = std::move(t);
    }

    // The loaded table a statement names, read (again) when its file changed.
    Loaded& ensure(const std::string& written, std::set<std::string>& pinned)
    {
        // The key is the canonical path when it can be made, else the resolved path, so two
        // spellings of one file share one loaded table.
        fs::path real = resolveFile(fs::path(written));
        std::error_code ec;
        fs::path canon = fs::weakly_canonical(real, ec);
        const std::string key = ec ? real.string() : canon.string();
        // A vanished file drops its clean cached copy and throws; a dirty copy is kept for the
        // batch to write or roll back.
        if (!fs::is_regular_file(real, ec)) {
            auto it = tables.find(key);
            if (it != tables.end() && !it->second.dirty)
                drop(key);
            throw Error("Tabela não encontrada: " + written);
        }
        auto it = tables.find(key);
        // A clean table whose file changed on disk is read again; a dirty one keeps its rows in
        // memory whatever happened to the file.
        if (it != tables.end() && !it->second.dirty && !(it->second.stamp == stampOf(real))) {
            drop(key);
            it = tables.end();
        }
        Loaded& t = it != tables.end() ? it->second : load(key, real);
        t.lastUse = ++clock;
        // The tables of the current statement are pinned, and evict spares them.
        pinned.insert(key);
        return t;
    }

    void evict(const std::set<std::string>& pinned)
    {
        // Each round drops the least recently used table that is clean and unpinned, until the
        // cells fit or nothing more can go; dirty and pinned tables may keep the total above the
        // budget.
        for (;;) {
            std::size_t total = 0;
            const std::string* oldest = nullptr;
            std::uint64_t oldestUse = UINT64_MAX;
            for (const auto& [k, t] : tables) {
                total += t.cells;
                if (!t.dirty && !pinned.count(k) && t.lastUse < oldestUse) {
                    oldestUse = t.lastUse;
                    oldest = &k;
                }
            }
            // Example: eight year tables of about 570,000 cells, 4.56 million in all, exceed the
            // budget, so the oldest clean, unpinned one goes.
            if (total <= kCellBudget || !oldest)
                return;
            drop(std::string(*oldest));
        }
    }

    // The rows of a loaded table as the table file will hold them, in stored
    // order; only those after fromRowid when given (the first of them being
    // record firstRecord, for the messages).
    Table snapshot(const Loaded& t, long long fromRowid = 0, std::size_t firstRecord = 1)
    {
        Table out(t.fields);
        Stmt st;
        const std::string rowid = rowidName(t.fields);
        // Ordering by row number gives the stored order; rows inserted later get larger row
        // numbers, so they come after the loaded ones.
        prepare(db, "SELECT * FROM " + t.ident + " WHERE " + rowid + " > ? ORDER BY " + rowid, st);
        sqlite3_bind_int64(st.h, 1, fromRowid);
        const std::size_t nf = t.fields.size();
        int rc;
        while ((rc = sqlite3_step(st.h)) == SQLITE_ROW) {
            Row row(nf);
            for (std::size_t i = 0; i < nf; ++i) {
                try {
                    row[i] = toField(st.h, static_cast<int>(i), t.fields[i]);
                } catch (const Error& e) {
                    // Records count from firstRecord, so after an insert the number is the row's
                    // position in the whole table.
                    throw Error(std::string(e.what()) + " - tabela " + t.file.filename().string() + ", registro " +
                                std::to_string(firstRecord + out.rows.size()));
                }
            }
            out.rows.push_back(std::move(row));
        }
        if (rc != SQLITE_DONE)
            sqlFail(db);
        return out;
    }

    // Checks every cell of a snapshot with checkFits and adds the table file and the 1-based
    // record number to any Error.
    static void checkTable(const Table& tb, const Loaded& t, std::size_t firstRecord = 1)
    {
        const fs::path& file = t.file;
        for (std::size_t r = 0; r < tb.rows.size(); ++r)
            for (std::size_t i = 0; i < tb.fields.size(); ++i) {
                try {
                    checkFits(tb.fields[i], tb.rows[r][i], t.strict, file);
                } catch (const Error& e) {
                    throw Error(std::string(e.what()) + " - tabela " + file.filename().string() + ", registro " +
                                std::to_string(firstRecord + r));
                }
            }
    }

    long long maxRowid(const Loaded& t)
    {
        Stmt st;
        // Gives 0 for an empty table, so an insert into it snapshots from the first row.
        prepare(db, "SELECT coalesce(max(" + rowidName(t.fields) + "), 0) FROM " + t.ident, st);
        if (sqlite3_step(st.h) != SQLITE_ROW)
            sqlFail(db);
        return sqlite3_column_int64(st.h, 0);
    }

    long long countRows(const Loaded& t)
    {
        Stmt st;
        prepare(db, "SELECT count(*) FROM " + t.ident, st);
        if (sqlite3_step(st.h) != SQLITE_ROW)
            sqlFail(db);
        return sqlite3_column_int64(st.h, 0);
    }

    // SQLite's message speaks of the generated table names; the user knows files.
    std::string withFileNames(std::string msg) const
    {
        for (const auto& [k, t] : tables) {
            for (std::size_t at = msg.find(t.ident); at != std::string::npos; at = msg.find(t.ident, at + 1)) {
                const std::size_t end = at + t.ident.size();
                // An identifier counts only as a whole word: dv_t1 inside dv_t12 is skipped, so
                // table 12 is not renamed as table 1.
                if ((at > 0 && isWordByte(msg[at - 1])) || (end < msg.size() && isWordByte(msg[end])))
                    continue;
                const std::string name = t.file.filename().string();
                msg.replace(at, t.ident.size(), name);
                // With the loop's at + 1, the search resumes just past the inserted name.
                at += name.size() - 1;
            }
        }
        return msg;
    }

    ResultSet run(const std::string& text, const std::vector<Value>& params, Mode mode, long long* changed)
    {
        try {
            return runStatement(text, params, mode, changed);
        } catch (const Error& e) {
            const std::string msg = e.what();
            // Only messages that mention a generated identifier are rewritten; any other is
            // rethrown unchanged.
            if (msg.find("dv_t") == std::string::npos)
                throw;
            throw Error(withFileNames(msg));
        }
    }

    ResultSet runStatement(const std::string& text, const std::vector<Value>& params, Mode mode, long long* changed)
    {
        Plan plan = analyse(text);
        if (mode == Mode::Query && plan.kind != Kind::Select)
            throw Error("O comando não é uma consulta (SELECT): " + text);
        if (mode == Mode::Execute && plan.kind == Kind::Select)
            throw Error("O comando é uma consulta (SELECT) e não altera tabelas: " + text);

        std::set<std::string> pinned;
        std::map<std::string, std::string> idents;
        Loaded* target = nullptr;
        // Each table file is loaded or refreshed before the SQL is built, and one text maps to one
        // identifier however often it appears.
        for (std::size_t k = 0; k < plan.tokens.size(); ++k) {
            const Token& t = plan.tokens[k];
            if (t.kind != Tok::DQuote || !t.table)
                continue;
            Loaded& l = ensure(t.text, pinned);
            idents[t.text] = l.ident;
            if (static_cast<int>(k) == plan.target)
                target = &l;
        }
        // Eviction runs after loading, so it never drops the tables of this statement.
        evict(pinned);

        Stmt st;
        prepare(db, assemble(plan, idents), st);
        const int expected = sqlite3_bind_parameter_count(st.h);
        // SQLite counts numbered parameters up to the highest index, so a statement using only ?3
        // expects 3 values.
        if (expected != static_cast<int>(params.size()))
            throw Error("O comando SQL espera " + std::to_string(expected) + " parâmetro(s) e recebeu " +
                        std::to_string(params.size()));
        for (std::size_t i = 0; i < params.size(); ++i)
            bindValue(db, st.h, static_cast<int>(i + 1), params[i]);

        ResultSet rs;
        if (plan.kind == Kind::Select) {
            // A statement analysed as SELECT must also be read-only for SQLite, or it is refused
            // before any row is stepped.
            if (!sqlite3_stmt_readonly(st.h))
                throw Error("A consulta não pode alterar tabelas: " + text);
            const int nc = sqlite3_column_count(st.h);
            for (int i = 0; i < nc; ++i) {
                const char* n = sqlite3_column_name(st.h, i);
                rs.columns.emplace_back(n ? n : "");
                // The declared decimals when the column is a plain field of a loaded table; an
                // expression has no declared type and gives -1.
                rs.decimals.push_back(declaredDecimals(sqlite3_column_decltype(st.h, i)));
            }
            int rc;
            while ((rc = sqlite3_step(st.h)) == SQLITE_ROW) {
                Row row(static_cast<std::size_t>(nc));
                for (int i = 0; i < nc; ++i)
                    row[static_cast<std::size_t>(i)] = columnValue(st.h, i);
                rs.rows.push_back(std::move(row));
            }
            if (rc != SQLITE_DONE)
                sqlFail(db);
            return rs;
        }

        // In a batch, an INSERT remembers the highest row number before it, so that only the rows
        // it adds are checked.
        const long long before = batch && plan.kind == Kind::Insert ? maxRowid(*target) : 0;
        // The change runs inside a savepoint, so a failed check or write undoes it in memory too.
        execSql(db, "SAVEPOINT dv_stmt");
        try {
            int rc;
            while ((rc = sqlite3_step(st.h)) == SQLITE_ROW) {
            }
            if (rc != SQLITE_DONE)
                sqlFail(db);
            // Counts the rows of this statement only; 0 means nothing is checked or written and
            // the file is left as it was.
            const long long n = sqlite3_changes(db);
            sqlite3_reset(st.h);
            if (n > 0) {
                if (batch) {
                    // Caught here, the failing statement is the one reported.
                    if (plan.kind == Kind::Insert) {
                        // Example: with 100 rows after inserting 3, the first new row is record
                        // 98.
                        const auto first = static_cast<std::size_t>(countRows(*target) - n + 1);
                        checkTable(snapshot(*target, before, first), *target, first);
                    }
                    else if (plan.kind == Kind::Update)
                        checkTable(snapshot(*target), *target);
                    // Marked dirty after a DELETE too, which has nothing to check; the file is
                    // written at commit.
                    target->dirty = true;
                } else {
                    // Outside a batch the whole table is rewritten from memory at once; only
                    // strict tables are checked here before writeTable.
                    Table tb = snapshot(*target);
                    if (target->strict)
                        checkTable(tb, *target);
                    writeTable(target->file, tb, userDurability());
                    // The new stamp marks the file as matching memory, so the next statement does
                    // not reload what was just written.
                    target->stamp = stampOf(resolveFile(target->file));
                    target->cells = tb.rows.size() * std::max<std::size_t>(1, tb.fields.size());
                }
            }
            execSql(db, "RELEASE dv_stmt");
            if (changed)
                *changed = n;
        } catch (...) {
            sqlite3_reset(st.h);
            try {
                execSql(db, "ROLLBACK TO dv_stmt");
                execSql(db, "RELEASE dv_stmt");
            } catch (const Error&) {
                // Memory and disk may differ now: read the file again next time.
                if (!target->dirty)
                    drop(std::string(target->key));
            }
            throw;
        }
        // A change returns an empty ResultSet; its count goes out through changed.
        return rs;
    }

    void commit()
    {
        // Committing without an open batch does nothing.
        if (!batch)
            return;
        // The batch is closed before writing, so after a failure the tables still dirty are
        // dropped and the next statement reads their files.
        batch = false;
        std::vector<Loaded*> dirty;
        for (auto& [k, t] : tables)
            if (t.dirty)
                dirty.push_back(&t);
        // Tables are written in the order in which they were first loaded.
        std::sort(dirty.begin(), dirty.end(), [](auto a, auto b) { return a->loadOrder < b->loadOrder; });
        std::vector<Table> data;
        try {
            // Every table is checked before the first is written: all or none.
            for (Loaded* t : dirty) {
                data.push_back(snapshot(*t));
                checkTable(data.back(), *t);
            }
            for (std::size_t i = 0; i < dirty.size(); ++i) {
                writeTable(dirty[i]->file, data[i], userDurability());
                dirty[i]->stamp = stampOf(resolveFile(dirty[i]->file));
                dirty[i]->cells = data[i].rows.size() * std::max<std::size_t>(1, data[i].fields.size());
                dirty[i]->dirty = false;
            }
        } catch (...) {
            // Tables written before the failure are no longer dirty and keep their new contents;
            // the rest are dropped and read again from their files.
            dropDirty();
            throw;
        }
    }
};

SqlEngine::SqlEngine() : m(std::make_unique<Impl>()) {}
SqlEngine::~SqlEngine() = default;

ResultSet SqlEngine::query(const std::string& statement, const std::vector<Value>& params)
{
    return m->run(statement, params, Mode::Query, nullptr);
}

// Loads a table into the cache ahead of use; it is not pinned afterwards, so a later statement's
// eviction may drop it.
void SqlEngine::preload(const fs::path& table)
{
    std::set<std::string> pinned;
    m->ensure(table.string(), pinned);
}

// Returns the number of rows changed, 0 when none.
long long SqlEngine::execute(const std::string& statement, const std::vector<Value>& params)
{
    long long n = 0;
    m->run(statement, params, Mode::Execute, &n);
    return n;
}

// Accepts either kind of statement; a change returns an empty ResultSet.
ResultSet SqlEngine::run(const std::string& statement, const std::vector<Value>& params)
{
    return m->run(statement, params, Mode::Any, nullptr);
}

// Batches do not nest; a second beginBatch throws while one is open.
void SqlEngine::beginBatch()
{
    if (m->batch)
        throw Error("Já existe um lote de comandos SQL aberto");
    m->batch = true;
}

void SqlEngine::commitBatch() { m->commit(); }

// Closes the batch without writing: every dirty table is forgotten, so the files stay as they were
// before the batch.
void SqlEngine::rollbackBatch()
{
    m->batch = false;
    m->dropDirty();
}

bool SqlEngine::inBatch() const { return m->batch; }

} // namespace demovia
