/*
 * Does in memory what three SQL queries would do on a Table: select columns in a given order,
 * count rows per key, and take the largest value of a field. compareCells is the one ordering they
 * share, placing empty cells first and comparing numeric fields as numbers, other fields as text.
 * Each function finds its columns by name through the table, and each returns a ResultSet with
 * named columns and rows of Values.
 */
#include "engine/table_query.h"

#include <algorithm>
#include <map>
#include <numeric>

namespace demovia::calculo {

namespace {

// Orders two cells of one field as the table store's SQL does: numbers as
// numbers, texts as texts, empty first.
int compareCells(const Value& a, const Value& b, bool numeric)
{
    // An empty cell sorts before any other, and two empty cells are equal.
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull() ? 0 : (a.isNull() ? -1 : 1);
    if (numeric) {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // When both cells hold text it is compared in place; otherwise both are turned to text first.
    const std::string *x = a.text(), *y = b.text();
    if (x && y)
        return x->compare(*y);
    return a.toText().compare(b.toText());
}

} // namespace

ResultSet selectOrdered(const Table& t, const std::vector<std::string>& columns, const std::vector<std::string>& orderBy)
{
    std::vector<int> cols, keys;
    ResultSet out;
    for (const auto& c : columns) {
        cols.push_back(t.field(c));
        out.columns.push_back(c);
    }
    for (const auto& k : orderBy)
        keys.push_back(t.field(k));
    // Row indexes are ordered, not the rows, and the chosen columns are copied once at the end.
    std::vector<std::size_t> order(t.rows.size());
    std::iota(order.begin(), order.end(), 0);
    const auto before = [&](std::size_t x, std::size_t y) {
        for (int k : keys) {
            const int c = compareCells(t.rows[x][k], t.rows[y][k], t.fields[k].isNumeric());
            if (c != 0)
                return c < 0;
        }
        // Rows equal in every key compare false, and the stable sort keeps their table order; with
        // no keys the table order is kept as it is.
        return false;
    };
    // The run's tables are mostly written in the order asked for.
    if (!keys.empty() && !std::is_sorted(order.begin(), order.end(), before))
        std::stable_sort(order.begin(), order.end(), before);
    out.rows.reserve(order.size());
    for (std::size_t r : order) {
        Row row;
        row.reserve(cols.size());
        for (int c : cols)
            row.push_back(t.rows[r][c]);
        out.rows.push_back(std::move(row));
    }
    return out;
}

ResultSet countBy(const Table& t, const std::string& key, const std::string& countName)
{
    const int k = t.field(key);
    ResultSet out;
    out.columns = {key, countName};
    // Rows of one key mostly come together: each run of equal cells is
    // counted before it is looked up.
    const auto countRuns = [&](auto& counts, auto keyOf) {
        // Equal cells next to each other form one run added at once; the map still merges equal
        // keys apart and gives them in ascending order. Keys 5, 5, 3, 5 give runs (5, 2), (3, 1),
        // (5, 1) and rows 3 with 1, 5 with 3.
        for (std::size_t i = 0; i < t.rows.size();) {
            const Value& v = t.rows[i][k];
            std::size_t j = i + 1;
            while (j < t.rows.size() && t.rows[j][k] == v)
                ++j;
            counts[keyOf(v)] += static_cast<long long>(j - i);
            i = j;
        }
        for (const auto& [v, n] : counts)
            out.rows.push_back({Value(v), Value(n)});
    };
    // A numeric key is counted by its double value, a text key by its text.
    if (t.fields[k].isNumeric()) {
        std::map<double, long long> counts;
        countRuns(counts, [](const Value& v) { return v.toDouble(); });
    } else {
        std::map<std::string, long long> counts;
        countRuns(counts, [](const Value& v) { return v.toText(); });
    }
    return out;
}

ResultSet maxOf(const Table& t, const std::string& field)
{
    const int f = t.field(field);
    ResultSet out;
    out.columns = {field};
    // Empty cells are skipped; an empty table or a field empty in every row gives one row holding
    // an empty Value.
    const Value* best = nullptr;
    for (const auto& r : t.rows)
        if (!r[f].isNull() && (!best || compareCells(r[f], *best, t.fields[f].isNumeric()) > 0))
            best = &r[f];
    out.rows.push_back({best ? *best : Value()});
    return out;
}

} // namespace demovia::calculo
