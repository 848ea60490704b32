#include "engine/written_tables.h"

#include "data/fixed_decimal.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace demovia::calculo {

namespace {

constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// The number a numeric cell of the given decimals reads back as: the cell
// holds v scaled and rounded as the writer does, and reading that text gives
// the double nearest to whole / 10^d, which the division of two exact doubles
// gives too. False beyond the range where both are exact.
bool readBack(double v, int decimals, double& out)
{
    long long whole = 0;
    if (!scaledToDecimals(v, decimals, whole))
        return false;
    out = whole == 0 ? 0.0 : static_cast<double>(whole) / kPow10[decimals]; // a negative zero is written, and read, as 0
    return true;
}

bool plainText(const std::string& s, int width)
{
    if (static_cast<int>(s.size()) > width || (!s.empty() && s.back() == ' '))
        return false;
    return std::all_of(s.begin(), s.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 0x20 && u < 0x80;
    });
}

} // namespace

bool WrittenTables::asRead(Table& table)
{
    for (Row& row : table.rows) {
        if (row.size() != table.fields.size())
            return false;
        for (std::size_t i = 0; i < row.size(); ++i) {
            const FieldDef& f = table.fields[i];
            Value& v = row[i];
            if (f.isNumeric()) {
                double back = 0;
                if (!v.isNumber() || !readBack(v.toDouble(), f.decimals, back))
                    return false;
                v = back;
            } else if (f.type == 'C') {
                if (v.isText()) {
                    if (!plainText(*v.text(), f.width))
                        return false;
                } else if (v.isNumber()) {
                    std::string s = v.toText();
                    if (!plainText(s, f.width))
                        return false;
                    v = std::move(s);
                } else {
                    return false;
                }
            } else {
                return false;
            }
        }
    }
    return true;
}

std::string WrittenTables::key(const fs::path& file)
{
    std::string k = file.lexically_normal().string();
    std::transform(k.begin(), k.end(), k.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return k;
}

void WrittenTables::write(const fs::path& file, Table table)
{
    forget(file);
    writeTable(file, table);
    if (asRead(table))
        m_kept.insert_or_assign(key(file), std::move(table));
}

void WrittenTables::wrote(const fs::path& file, Table readBack)
{
    m_kept.insert_or_assign(key(file), std::move(readBack));
}

Table WrittenTables::take(const fs::path& file)
{
    const auto it = m_kept.find(key(file));
    if (it == m_kept.end())
        return readTable(file);
    Table t = std::move(it->second);
    m_kept.erase(it);
    return t;
}

void WrittenTables::forget(const fs::path& file)
{
    m_kept.erase(key(file));
}

} // namespace demovia::calculo
