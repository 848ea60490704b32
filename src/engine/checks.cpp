// The checks before the projection: which municipalities have everything the
// projection needs, and the selection of those that do.
#include "engine/calculo.h"

#include "data/error.h"
#include "data/sql_engine.h"
#include "data/text_util.h"

namespace demovia::calculo {

namespace {

// The count as whole-number text: the value is cut toward zero, so 81.0 gives "81" and 80.9 gives
// "80".
std::string countText(const Value& v)
{
    return std::to_string(static_cast<long long>(v.toDouble()));
}

// The first n characters (code points) of a UTF-8 text.
std::string firstChars(const std::string& s, std::size_t n)
{
    // i moves by the byte length that each lead byte announces (below 0x80 one, below 0xE0 two,
    // below 0xF0 three, else four). For example, "ç" takes two bytes. A sequence cut short at the
    // end can push i past the size, which is why substr is capped by min.
    std::size_t i = 0, count = 0;
    while (i < s.size() && count < n) {
        const auto c = static_cast<unsigned char>(s[i]);
        i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        ++count;
    }
    return s.substr(0, std::min(i, s.size()));
}

} // namespace

int column(const ResultSet& rows, const std::string& name)
{
    // The first column whose name matches, ignoring case, wins.
    for (std::size_t c = 0; c < rows.columns.size(); ++c)
        if (equalsNoCase(rows.columns[c], name))
            return static_cast<int>(c);
    throw Error("Coluna não encontrada no resultado da consulta: " + name);
}

Checks::Entry* Checks::find(const std::string& mun)
{
    auto it = m_index.find(mun);
    // The pointer goes into m_list. It holds only while the list does not grow, and only
    // interpolated adds entries.
    return it == m_index.end() ? nullptr : &m_list[it->second];
}

// Builds the list and starts the report with "=". It must therefore run before kFactors and
// fertility, which only look up municipalities already listed.
bool Checks::interpolated(const ResultSet& rows)
{
    if (rows.rows.empty()) {
        emptyMessage = "Nenhum município disponível para projeção no arquivo interpolado";
        return false;
    }
    const int fmun = column(rows, "mun"), fcount = column(rows, "qtd_idades");
    m_report = "Número de idades incorreto em interpolação\n";
    for (const Row& r : rows.rows) {
        Entry e{r[fmun].toText(), false};
        // The count is truncated before it is compared, so a count of 80.6 reads as 80 and marks
        // the municipality.
        if (static_cast<int>(r[fcount].toDouble()) != kAges) {
            e.marked = true;
            m_report += e.mun + " (" + countText(r[fcount]) + "), ";
        }
        m_index.emplace(e.mun, m_list.size());
        m_list.push_back(std::move(e));
    }
    m_report += "\n";
    return true;
}

bool Checks::kFactors(const ResultSet& rows)
{
    if (rows.rows.empty()) {
        emptyMessage = "Nenhum município disponível para projeção no arquivo de fatores K";
        return false;
    }
    // Rows for municipalities missing from the list are skipped. A municipality already marked is
    // not reported again under this heading.
    const int fmun = column(rows, "mun"), fcount = column(rows, "qtd_idades");
    m_report += "Fator K em falta\n";
    std::vector<bool> seen(m_list.size(), false);
    for (const Row& r : rows.rows) {
        Entry* e = find(r[fmun].toText());
        if (!e)
            continue;
        // The entry's position in m_list is taken from the pointer difference, so seen lines up
        // with the list.
        seen[e - m_list.data()] = true;
        if (!e->marked && static_cast<int>(r[fcount].toDouble()) != kAges) {
            e->marked = true;
            m_report += e->mun + " (" + countText(r[fcount]) + "), ";
        }
    }
    // Without its K factors a municipality would be projected with another's.
    for (std::size_t i = 0; i < m_list.size(); ++i)
        if (!seen[i] && !m_list[i].marked) {
            m_list[i].marked = true;
            m_report += m_list[i].mun + " (0), ";
        }
    m_report += "\n";
    return true;
}

// Unlike kFactors, this marks and reports a municipality even when it is already marked. A
// municipality can therefore appear under several headings.
bool Checks::fertility(const ResultSet& rows, const std::function<bool(const std::string&)>& complete)
{
    if (rows.rows.empty()) {
        emptyMessage = "Nenhum município disponível para projeção no arquivo de\n"
                       "taxas específicas de fecundidade para cada município";
        return false;
    }
    const int fmun = column(rows, "mun");
    std::vector<bool> seen(m_list.size(), false);
    for (const Row& r : rows.rows)
        if (Entry* e = find(r[fmun].toText()))
            seen[e - m_list.data()] = true;
    m_report += "Fecundidades\n";
    for (std::size_t i = 0; i < m_list.size(); ++i) {
        // Every projected year needs its own fertility row.
        if (!seen[i] || (complete && !complete(m_list[i].mun))) {
            m_list[i].marked = true;
            m_report += m_list[i].mun + ", ";
        }
    }
    m_report += "\n";
    return true;
}

void Checks::singleCensus(const std::string& listed)
{
    if (listed.empty())
        return;
    // m_outsideList makes anyMarked true even when every listed municipality is clear.
    m_report += "Presentes em um só censo\n" + listed + "\n";
    m_outsideList = true;
}

bool Checks::anyMarked() const
{
    if (m_outsideList)
        return true;
    for (const auto& e : m_list)
        if (e.marked)
            return true;
    return false;
}

std::vector<std::string> Checks::selected() const
{
    std::vector<std::string> s;
    for (const auto& e : m_list)
        if (!e.marked)
            s.push_back(e.mun);
    return s;
}

std::string Checks::selection() const
{
    // Each unmarked code is wrapped in double quotes, in list order. Marked ones are skipped
    // entirely.
    std::string s = " where mun in (";
    bool first = true;
    for (const auto& e : m_list) {
        if (e.marked)
            continue;
        if (!first)
            s += ", ";
        s += "\"" + e.mun + "\"";
        first = false;
    }
    return s + ")";
}

std::string Checks::confirmation() const
{
    // The report is cut to 500 code points before it is trimmed, so a long report can end partway
    // through a heading or code.
    return "Um ou mais municípios não poderão ser projetados.\n\nVerifique a lista a seguir:\n" +
           trim(firstChars(m_report, 500)) + "\n\n" + "Continuar";
}

} // namespace demovia::calculo
