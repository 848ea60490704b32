/*
 * Builds the reference tables in DBPadrao from text sources, and checks that tables read back have
 * the shape later steps rely on. Each build function, except the age groups made by arithmetic,
 * reads a decoded text file of ';'-separated lines into a Table with the template's fields.
 * writeReferenceTables writes all five tables from the source folder. referenceShapeProblem
 * returns a description of the first thing wrong, or empty text when the table is usable.
 */
#include "shell/reference_data.h"

#include "data/census.h"
#include "data/table_catalogue.h"

#include <set>

#include "data/encoding.h"
#include "data/error.h"
#include "data/schema.h"
#include "data/text_util.h"

#include <charconv>
#include <fstream>
#include <sstream>

namespace demovia {

namespace {

std::vector<std::string> dataLines(const fs::path& file)
{
    // Stripping the CR lets CR LF files split like LF ones; empty lines are kept and left for the
    // callers to skip.
    std::string text = decodeText(readFileBytes(file));
    std::vector<std::string> lines;
    std::string line;
    std::istringstream is(text);
    while (std::getline(is, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> split(const std::string& s, char sep)
{
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        if (c == sep) {
            out.push_back(cur);
            cur.clear();
        } else
            cur += c;
    }
    // The last field is always pushed, so "a;b;" gives three fields and "" gives one.
    out.push_back(cur);
    return out;
}

double number(const std::string& s)
{
    std::string t = trim(s);
    double v = 0;
    // The parse must consume the whole trimmed text, so an empty value, a decimal comma or
    // trailing text is rejected rather than half-read.
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec != std::errc() || p != t.data() + t.size())
        throw Error("Número inválido nos multiplicadores: " + t);
    return v;
}

} // namespace

Table buildUfTable(const fs::path& ufsText)
{
    Table t(templateDef(tables::kUf).fields);
    for (const auto& line : dataLines(ufsText)) {
        if (line.empty() || line[0] == '#')
            continue;
        auto f = split(line, ';');
        if (f.size() < 3)
            throw Error("Linha inválida em " + ufsText.string() + ": " + line);
        // Fields 0 to 2 are the code and two trimmed texts; fields past the third are ignored.
        t.append({Value(parseWhole(f[0])), Value(trim(f[1])), Value(trim(f[2]))});
    }
    return t;
}

Table buildMunTable(const fs::path& municipiosText)
{
    Table t(templateDef(tables::kMun).fields);
    for (const auto& line : dataLines(municipiosText)) {
        if (line.empty() || line[0] == '#')
            continue;
        auto f = split(line, ';');
        if (f.size() < 4)
            throw Error("Linha inválida em " + municipiosText.string() + ": " + line);
        // Fields 0, 1 and 3 are stored and field 2 is skipped; fields past the fourth are ignored.
        t.append({Value(parseWhole(f[0])), Value(parseWhole(f[1])), Value(trim(f[3]))});
    }
    return t;
}

Table buildFaixasTable()
{
    Table t(templateDef(tables::kFaixas).fields);
    for (int n = 1; n <= 17; ++n) {
        // n=1 gives 000–004 and n=16 gives 075–079; the last, n=17, gives 080–080.
        int first = 5 * n - 5, last = n == 17 ? 80 : 5 * n - 1;
        t.append({Value(formatMask(n, "000")), Value(formatMask(first, "000")), Value(formatMask(last, "000"))});
    }
    return t;
}

Table buildMultiplierTable(const fs::path& multipliersText, const std::string& section)
{
    // Any section name other than "sprague" selects the Karup-King template.
    const char* file = section == "sprague" ? tables::kSprague : tables::kKarupKing;
    Table t(templateDef(file).fields);
    bool in = false;
    for (const auto& raw : dataLines(multipliersText)) {
        std::string line = trim(raw);
        if (line.empty() || line[0] == '#')
            continue;
        // A header turns reading on only for the matching section; any later header turns it off
        // again.
        if (line[0] == '[') {
            in = line == "[" + section + "]";
            continue;
        }
        if (!in)
            continue;
        auto f = split(line, ';');
        // Every row must have exactly as many numbers as the template has fields.
        if (f.size() != t.fields.size())
            throw Error("Linha de multiplicadores com número de campos inválido: " + line);
        Row r;
        for (const auto& x : f)
            r.emplace_back(number(x));
        t.append(std::move(r));
    }
    return t;
}

void writeReferenceTables(const fs::path& dbPadrao, const fs::path& src)
{
    fs::create_directories(dbPadrao);
    writeTable(dbPadrao / tables::kUf, buildUfTable(src / "br-ufs.txt"));
    writeTable(dbPadrao / tables::kMun, buildMunTable(src / "br-municipios.txt"));
    writeTable(dbPadrao / tables::kFaixas, buildFaixasTable());
    writeTable(dbPadrao / tables::kKarupKing, buildMultiplierTable(src / "multipliers.txt", "karup-king"));
    writeTable(dbPadrao / tables::kSprague, buildMultiplierTable(src / "multipliers.txt", "sprague"));
}

const std::vector<ReferenceTable>& referenceTables()
{
    static const std::vector<ReferenceTable> t = {{tables::kUf, "UFs"},
                                                  {tables::kMun, "Municípios"},
                                                  {tables::kFaixas, "Faixas etárias"},
                                                  {tables::kKarupKing, "Coeficientes de Karup King"},
                                                  {tables::kSprague, "Coeficientes de Sprague"}};
    return t;
}

namespace {

// Checks the exact row count first, then that the first `columns` fields exist and are numeric,
// then that none of their cells is null; fields past `columns` are not checked.
std::string multipliersProblem(const Table& t, std::size_t rows, std::size_t columns)
{
    if (t.size() != rows)
        return "a tabela deve ter " + std::to_string(rows) + " linhas e tem " + std::to_string(t.size());
    if (t.fields.size() < columns)
        return "a tabela deve ter " + std::to_string(columns) + " campos de multiplicadores e tem " +
               std::to_string(t.fields.size());
    for (std::size_t c = 0; c < columns; ++c)
        if (!t.fields[c].isNumeric())
            return "o campo " + t.fields[c].name + " deveria ser numérico";
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t c = 0; c < columns; ++c)
            if (t.rows[r][c].isNull())
                return "a linha " + std::to_string(r + 1) + " não tem o multiplicador " + std::to_string(c + 1);
    return {};
}

// A whole number within [lo, hi], or a description of what it is instead.
bool codeIn(const Value& v, long long lo, long long hi)
{
    if (!v.isNumber())
        return false;
    const double d = v.toDouble();
    // The round trip through long long tests for a whole number: 12.0 passes, 12.5 does not.
    return d == static_cast<double>(static_cast<long long>(d)) && d >= static_cast<double>(lo) &&
           d <= static_cast<double>(hi);
}

} // namespace

std::string referenceShapeProblem(const std::string& file, const Table& t)
{
    // File names are compared without regard to case.
    if (equalsNoCase(file, tables::kFaixas))
        return ageGroupsProblem(t);
    if (equalsNoCase(file, tables::kKarupKing))
        return multipliersProblem(t, 15, 3);
    if (equalsNoCase(file, tables::kSprague))
        return multipliersProblem(t, 25, 5);
    if (equalsNoCase(file, tables::kUf) || equalsNoCase(file, tables::kMun)) {
        const bool mun = equalsNoCase(file, tables::kMun);
        const int fu = t.fieldIndex("id_uf"), fm = t.fieldIndex("id_mun");
        if (fu < 0 || (mun && fm < 0))
            return mun ? "faltam os campos id_uf e id_mun" : "falta o campo id_uf";
        if (t.size() == 0)
            return "a tabela está vazia";
        // (state, municipality) pairs detect repeats; in the UF table m stays 0, so a repeat there
        // is a repeated state code.
        std::set<std::pair<long long, long long>> seen;
        for (std::size_t r = 0; r < t.size(); ++r) {
            const Value& u = t.rows[r][static_cast<std::size_t>(fu)];
            if (!codeIn(u, 1, 99))
                return "a linha " + std::to_string(r + 1) + " tem o código de UF '" + u.toText() +
                       "' (deve ser de 1 a 99)";
            long long m = 0;
            if (mun) {
                const Value& v = t.rows[r][static_cast<std::size_t>(fm)];
                if (!codeIn(v, 0, 9999))
                    return "a linha " + std::to_string(r + 1) + " tem o código de município '" + v.toText() +
                           "' (deve ser de 0 a 9999)";
                m = v.toInt();
            }
            if (!seen.insert({u.toInt(), m}).second)
                return mun ? "o município " + mun4(m) + " da UF " + uf2(u.toInt()) + " aparece mais de uma vez"
                           : "a UF " + uf2(u.toInt()) + " aparece mais de uma vez";
        }
    }
    // Files of any other name have no shape rule and pass.
    return {};
}

} // namespace demovia
