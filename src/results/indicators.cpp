/*
 * Derives demographic indicators from per-age population profiles: sex ratio, annual growth, mean
 * and median age, broad age shares, dependency ratios and the ageing index. ProjectProfiles lays
 * out a census-2 column and one column per projected year, taken from a run summary's rows or from
 * year tables, with one slot per municipality and one for the state. series walks the columns in
 * order and computes each column's growth from the one before. The results go out as a ResultSet,
 * as semicolon text written whole or in pieces, as chart data, or through the report layouts.
 */
#include "results/indicators.h"

#include "data/error.h"
#include "data/table_catalogue.h"
#include "data/text_util.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace demovia {

const char* const kIndicatorsNote =
    "Idades simples tomadas como o intervalo [a, a+1) e 80 anos e mais como [80, 85): a idade média usa os pontos "
    "médios, a mediana é interpolada linearmente dentro da idade em que se atinge metade da população. "
    "Crescimento: taxa anual em % desde a linha anterior. Razão de sexo: homens por 100 mulheres. "
    "Dependência e índice de envelhecimento: por 100 pessoas do grupo do denominador. Uma célula vazia é um "
    "denominador nulo.";

namespace {

// Adds o into sum age by age for both sexes; both populations must have arrays of the same length.
void addTo(AgeSexPopulation& sum, const AgeSexPopulation& o)
{
    for (std::size_t a = 0; a < sum.men.size(); ++a) {
        sum.men[a] += o.men[a];
        sum.women[a] += o.women[a];
    }
}

// A zero denominator gives nullopt, which the outputs write as an empty cell. For example,
// ratio(48, 52, 100) ≈ 92.31.
std::optional<double> ratio(double num, double den, double scale)
{
    if (den == 0)
        return std::nullopt;
    return num / den * scale;
}

double lower(std::size_t a) { return static_cast<double>(a); }
// Single ages are one year wide; the open age 80 is treated as [80, 85), five years wide.
double width(std::size_t a) { return a == 80 ? 5.0 : 1.0; }

} // namespace

Indicators computeIndicators(const AgeProfile& p, const AgeProfile* previous, double yearsBetween)
{
    Indicators r;
    r.men = p.men;
    r.women = p.women;
    r.total = r.men + r.women;
    // Men per 100 women; nullopt when there are no women.
    r.sexRatio = ratio(r.men, r.women, 100);

    if (previous) {
        const double before = previous->totalByAge;
        if (before > 0 && yearsBetween > 0)
            r.growth = (std::pow(r.total / before, 1.0 / yearsBetween) - 1.0) * 100.0;
    }
    if (r.total > 0) {
        r.meanAge = p.ageSum / r.total;
        if (p.medianAge >= 0) {
            const auto a = static_cast<std::size_t>(p.medianAge);
            // Interpolates linearly inside the median age. With a total of 1000, a median age of
            // 30, 480 persons before it and 40 at it, the result is 30 + (500 − 480) / 40 = 30.5.
            // In the open age 80 the fraction is multiplied by 5.
            r.medianAge = lower(a) + (r.total / 2 - p.beforeMedian) / p.atMedian * width(a);
        }
    }
    // Each share and ratio is per 100 of its denominator and empty when that denominator is zero.
    r.share0_14 = ratio(p.young, r.total, 100);
    r.share15_64 = ratio(p.adult, r.total, 100);
    r.share65 = ratio(p.old, r.total, 100);
    r.dependencyYoung = ratio(p.young, p.adult, 100);
    r.dependencyOld = ratio(p.old, p.adult, 100);
    r.dependencyTotal = ratio(p.young + p.old, p.adult, 100);
    r.ageingIndex = ratio(p.old, p.young, 100);
    return r;
}

Indicators computeIndicators(const AgeSexPopulation& p, const AgeSexPopulation* previous, double yearsBetween)
{
    // The arrays handed to ageProfile are assumed to hold exactly ages 0 to 80.
    static_assert(kChartAges == 81);
    const AgeProfile now = ageProfile(p.men.data(), p.women.data());
    if (!previous)
        return computeIndicators(now, nullptr, yearsBetween);
    const AgeProfile before = ageProfile(previous->men.data(), previous->women.data());
    return computeIndicators(now, &before, yearsBetween);
}

namespace {

using ByMunicipality = std::unordered_map<std::string, AgeSexPopulation>;

// Adds the rows of a table by municipality and age; ages outside 0..80 are
// left out (the census's age not declared). Only the four cells used are
// decoded, from the records' bytes.
void accumulate(const fs::path& file, const char* male, const char* female, ByMunicipality& out,
                std::vector<std::string>* order, std::unordered_map<std::string, bool>* seen)
{
    // Indexes of the four fields read: municipality, age, and the male and female counts named by
    // the caller.
    const RecordBytes t(file);
    const int fm = t.field("mun"), fa = t.field("idade"), fh = t.field(male), fw = t.field(female);
    // A municipality's rows come together: its entry is looked up once per run of them.
    std::string_view lastRaw;
    AgeSexPopulation* at = nullptr;
    for (std::size_t r = 0; r < t.size(); ++r) {
        if (t.deleted(r))
            continue;
        // The age is truncated to an integer; anything outside 0..80 is skipped.
        const long long age = static_cast<long long>(t.number(r, fa));
        if (age < 0 || age > 80)
            continue;
        const std::string_view raw = t.rawText(r, fm);
        // The municipality text is decoded and the map searched only when the raw bytes differ
        // from the previous row.
        if (!at || raw != lastRaw) {
            lastRaw = raw;
            const std::string mun = t.text(r, fm);
            auto [it, added] = out.try_emplace(mun);
            // order and seen must be given together. seen lasts across calls, so a code joins
            // order only the first time any table shows it, even though out is new for each table.
            if (added && order && seen->try_emplace(mun, true).second)
                order->push_back(mun);
            // The pointer stays valid after later insertions, because an unordered_map keeps
            // references to its elements through a rehash.
            at = &it->second;
        }
        // Repeated rows for the same municipality and age add up.
        at->men[static_cast<std::size_t>(age)] += t.number(r, fh);
        at->women[static_cast<std::size_t>(age)] += t.number(r, fw);
    }
}

} // namespace

// A column: census 2 or a year, each municipality's profile by its place in
// order. The summary's columns keep the row of each profile instead (none:
// the municipality is not in that year, nobody), read when a series is made.
struct ProjectProfiles::Column {
    // Marks a slot in rows that has no summary row, which is read as a profile of nobody.
    static constexpr std::uint32_t kNoRow = UINT32_MAX;
    int year = 0;
    std::string label;
    std::vector<AgeProfile> muns;
    AgeProfile state;
    // When set, rows and stateRow are used and muns and state are not.
    bool summary = false; // the profiles are the summary's rows
    std::vector<std::uint32_t> rows;
    std::uint32_t stateRow = kNoRow;
};

ProjectProfiles::ProjectProfiles(const fs::path& projectDir, int census2Year, const std::vector<int>& years,
                                 bool fromYearTables)
{
    std::vector<std::string>& order = m_municipalities;
    std::unordered_map<std::string, std::size_t>& place = m_place;
    // Gives a code not yet seen the next index and appends it to order, so order[place[m]] == m
    // always holds.
    auto placeOf = [&](const std::string& m) {
        auto [it, added] = place.try_emplace(m, order.size());
        if (added)
            order.push_back(m);
        return it->second;
    };
    // Grows muns as needed so that any place index can be written.
    auto put = [](Column& c, std::size_t at, const AgeProfile& p) {
        if (c.muns.size() <= at)
            c.muns.resize(at + 1);
        c.muns[at] = p;
    };
    // A column from populations by single age; the state is their sum.
    auto columnOf = [&](int year, std::string label, const ByMunicipality& pop) {
        Column c;
        c.year = year;
        c.label = std::move(label);
        AgeSexPopulation sum;
        for (const auto& [m, p] : pop) {
            // place.at throws for a code that has no place. Both callers only pass municipalities
            // that are already placed.
            put(c, place.at(m), ageProfile(p.men.data(), p.women.data()));
            addTo(sum, p);
        }
        c.state = ageProfile(sum.men.data(), sum.women.data());
        return c;
    };
    std::vector<Column>& columns = m_columns;
    // The summary is used unless year tables are requested; a null result from open also falls
    // back to the year tables.
    m_summary = fromYearTables ? nullptr : RunSummaryRecords::open(projectDir, years, true);
    if (m_summary) {
        const RunSummaryRecords& t = *m_summary;
        std::string_view lastYear;
        std::size_t k = 0; // the row's place in its year
        for (std::size_t r = 0; r < t.size(); ++r) {
            if (t.deleted(r))
                continue;
            // A new column starts whenever the raw year text changes, so the rows of one year must
            // be contiguous. k restarts at each new year.
            if (columns.empty() || t.rawYear(r) != lastYear) {
                lastYear = t.rawYear(r);
                const int year = t.year(r);
                Column& c = columns.emplace_back();
                c.year = year;
                c.label = std::to_string(year);
                c.summary = true;
                c.rows.reserve(order.size());
                k = 0;
            }
            Column& c = columns.back();
            const std::string_view mun = t.mun(r);
            // The state's row is kept separately and does not advance k.
            if (mun == kStateArea) {
                c.stateRow = static_cast<std::uint32_t>(r);
                continue;
            }
            // Every year lists the municipalities in the same order: looked up only when not.
            const std::size_t at = k < order.size() && order[k] == mun ? k : placeOf(std::string(mun));
            // Pads with kNoRow so that municipalities missing from this year read as nobody.
            if (c.rows.size() <= at)
                c.rows.resize(at + 1, Column::kNoRow);
            c.rows[at] = static_cast<std::uint32_t>(r);
            ++k;
        }
    } else {
        std::unordered_map<std::string, bool> seen;
        for (int y : years) {
            ByMunicipality pop;
            // Each year's table is read from the projection directory under the name year4(y) plus
            // ".dbf".
            accumulate(projectDir / (year4(y) + ".dbf"), "hom_int", "mul_int", pop, &order, &seen);
            // Gives places to the codes accumulate just appended; each gets its index in order.
            for (std::size_t i = place.size(); i < order.size(); ++i)
                place.emplace(order[i], i);
            columns.push_back(columnOf(y, std::to_string(y), pop));
        }
    }
    // The census row shows census 2 as counted; a project imported before
    // the counts were kept has only the long table, where 0 became 1.
    const auto counted = census2Year > 0 ? readCountedCensus(projectDir, 2) : std::nullopt;
    if (counted) {
        // The municipalities of the projection only, taken where they stand
        // (a municipality listed twice: its last row); whole counts, so the
        // state's sum is exact in any order.
        std::vector<const AgeSexPopulation*> of(order.size(), nullptr);
        // Codes absent from the projection have no place and are ignored.
        for (const CountedMunicipality& m : *counted)
            if (const auto it = place.find(m.mun); it != place.end())
                of[it->second] = &m.ages;
        Column c;
        c.year = census2Year;
        c.label = "Censo 2";
        AgeSexPopulation sum;
        for (std::size_t i = 0; i < of.size(); ++i)
            if (of[i]) {
                put(c, i, ageProfile(of[i]->men.data(), of[i]->women.data()));
                addTo(sum, *of[i]);
            }
        c.state = ageProfile(sum.men.data(), sum.women.data());
        // Inserting the census column first makes each series start at census 2, so the first
        // projected year's growth is measured from the census.
        columns.insert(columns.begin(), std::move(c));
    } else if (census2Year > 0 && fileExists(projectDir / tables::kCenso2)) {
        ByMunicipality all, kept;
        // Fallback: census 2 is read from its long table with hom/mul fields and then restricted
        // to the projection's municipalities.
        accumulate(projectDir / tables::kCenso2, "hom", "mul", all, nullptr, nullptr);
        for (const std::string& m : order)
            if (auto it = all.find(m); it != all.end())
                kept.emplace(m, it->second);
        columns.insert(columns.begin(), columnOf(census2Year, "Censo 2", kept));
    }
    for (Column& c : columns) { // a municipality missing from a column counts nobody
        if (c.summary)
            c.rows.resize(order.size(), Column::kNoRow);
        else
            c.muns.resize(order.size());
    }
}

// Defaulted here because destroying m_columns needs Column's definition, which is in this file.
ProjectProfiles::~ProjectProfiles() = default;

std::size_t ProjectProfiles::columns() const
{
    return m_columns.size();
}

std::optional<std::size_t> ProjectProfiles::place(const std::string& mun) const
{
    const auto it = m_place.find(mun);
    // Codes not in the projection give nullopt.
    return it == m_place.end() ? std::nullopt : std::optional<std::size_t>(it->second);
}

std::vector<Indicators> ProjectProfiles::series(std::optional<std::size_t> municipality) const
{
    // Built columns return the stored profile. Summary columns read their row from m_summary only
    // now, and kNoRow gives an empty profile.
    const auto profileOf = [&](const Column& c) {
        if (!c.summary)
            return municipality ? c.muns[*municipality] : c.state;
        const std::uint32_t row = municipality ? c.rows[*municipality] : c.stateRow;
        return row == Column::kNoRow ? AgeProfile{} : m_summary->profile(row);
    };
    std::vector<Indicators> rows;
    rows.reserve(m_columns.size());
    AgeProfile prev;
    int prevYear = 0;
    for (const Column& c : m_columns) {
        const AgeProfile p = profileOf(c);
        // The years between are the difference from the previous column's year. The first column,
        // or a column repeating the previous year, gets no growth.
        Indicators ind = computeIndicators(p, rows.empty() ? nullptr : &prev, c.year - prevYear);
        ind.year = c.year;
        ind.label = c.label;
        rows.push_back(std::move(ind));
        prev = p;
        prevYear = c.year;
    }
    return rows;
}

ProjectIndicators ProjectProfiles::indicators() const
{
    ProjectIndicators pi;
    pi.municipalities = m_municipalities;
    // Every municipality's series is computed up front, together with the state's.
    for (std::size_t i = 0; i < pi.municipalities.size(); ++i)
        pi.byMunicipality[pi.municipalities[i]] = series(i);
    pi.state = series(std::nullopt);
    return pi;
}

ProjectIndicators computeProjectIndicators(const fs::path& projectDir, int census2Year, const std::vector<int>& years,
                                           bool fromYearTables)
{
    return ProjectProfiles(projectDir, census2Year, years, fromYearTables).indicators();
}

namespace {

// Indexed by the number of decimals, so putRounded accepts 0 to 3 decimals only.
constexpr double kScale[] = {1, 10, 100, 1000};

Value valueOf(const std::optional<double>& v, int decimals)
{
    // Empty or non-finite values become an empty cell; all others are rounded to the given number
    // of decimals.
    if (!v || !std::isfinite(*v))
        return Value();
    const double scale = std::pow(10.0, decimals);
    return Value(std::round(*v * scale) / scale);
}

} // namespace

ResultSet indicatorsResult(const ProjectIndicators& pi, std::optional<int> year, const std::optional<std::string>& mun)
{
    ResultSet rs;
    rs.columns = {"mun",         "periodo",    "ano",        "homens",     "mulheres",  "total",
                  "cresc_pct",   "razao_sexo", "idade_media", "idade_mediana", "pct_0_14", "pct_15_64",
                  "pct_65_mais", "dep_jovens", "dep_idosos", "dep_total",  "ind_envelhec"};
    // Per-column decimals, in the order of columns: 3 for growth and 2 for the other indicators,
    // matching indicatorList and the text writer.
    rs.decimals = {-1, -1, 0, 0, 0, 0, 3, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
    auto add = [&](const std::string& area, const std::vector<Indicators>& rows) {
        for (const Indicators& i : rows) {
            if (year && i.year != *year)
                continue;
            // The year and the counts are passed unrounded; only the indicators go through
            // valueOf.
            rs.rows.push_back({area, i.label, i.year, i.men, i.women, i.total, valueOf(i.growth, 3),
                               valueOf(i.sexRatio, 2), valueOf(i.meanAge, 2), valueOf(i.medianAge, 2),
                               valueOf(i.share0_14, 2), valueOf(i.share15_64, 2), valueOf(i.share65, 2),
                               valueOf(i.dependencyYoung, 2), valueOf(i.dependencyOld, 2),
                               valueOf(i.dependencyTotal, 2), valueOf(i.ageingIndex, 2)});
        }
    };
    // With no mun, the state comes first and then every municipality. kStateArea gives only the
    // state; any other code gives only that municipality.
    if (!mun || *mun == kStateArea)
        add(kStateArea, pi.state);
    if (mun && *mun == kStateArea)
        return rs;
    for (const std::string& m : pi.municipalities)
        if (!mun || *mun == m)
            add(m, pi.byMunicipality.at(m));
    return rs;
}

namespace {

// The cells of a line are written through a cursor into a buffer that holds
// the longest line (kCellRoom a number), then appended to the text at once.
constexpr std::size_t kCellRoom = 40;

// Copies without any bounds check. Callers size m_line with kCellRoom per cell so that the copy
// fits.
char* put(char* p, std::string_view s)
{
    std::memcpy(p, s.data(), s.size());
    return p + s.size();
}

// Writes what formatRegionalNumber writes for v: a whole number as an
// integer, anything else as %.15g with the regional decimal point.
char* putNumber(char* p, double v, const NumberFormat& fmt)
{
    // Writes 0 and -0.0 both as "0".
    if (v == 0) {
        *p = '0';
        return p + 1;
    }
    // A finite whole number below 1e18 is written as an integer through to_chars; 2030.0, for
    // example, is written as "2030".
    if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 1e18)
        return std::to_chars(p, p + kCellRoom, static_cast<long long>(v)).ptr;
    return put(p, formatRegionalNumber(v, fmt));
}

// Writes what valueOf(v, decimals) gives the export. The cell is the whole
// number n = round(v * 10^d) over 10^d; below 10^15, the %.15g of that
// quotient (the double nearest n / 10^d) reads n's digits back, so they are
// written straight from n, trailing zeros dropped.
char* putRounded(char* p, const std::optional<double>& v, int decimals, const NumberFormat& fmt)
{
    if (!v || !std::isfinite(*v))
        return p;
    const double scale = kScale[decimals];
    // n is the value scaled and rounded exactly as valueOf does it, so the text and the ResultSet
    // agree.
    const double n = std::round(*v * scale);
    // Values of 1e15 or more, in absolute value, fall back to the general number writer.
    if (!(std::fabs(n) < 1e15))
        return putNumber(p, n / scale, fmt);
    auto whole = static_cast<long long>(n);
    // A value that rounds to zero prints "0", never "-0".
    if (whole == 0) {
        *p = '0';
        return p + 1;
    }
    if (whole < 0) {
        *p++ = '-';
        whole = -whole;
    }
    const auto unit = static_cast<long long>(scale);
    // The integer part is written first. For 12.3456 with 2 decimals, n = 1235, giving "12" and a
    // fraction of 35, so the cell is "12", the regional decimal point, then "35".
    p = std::to_chars(p, p + kCellRoom, whole / unit).ptr;
    long long frac = whole % unit;
    if (frac == 0)
        return p;
    *p++ = fmt.decimal;
    int digits = decimals;
    // Drops trailing zeros: for 12.5, the fraction 50 becomes 5 with one digit, giving "12"
    // followed by the decimal point and "5".
    while (frac % 10 == 0) {
        frac /= 10;
        --digits;
    }
    char* const end = p + digits;
    // Fills exactly digits positions from the right, so leading zeros in the fraction come from
    // frac reaching 0. For 3.05, frac is 5 with 2 digits, giving "05".
    for (char* q = end; q != p; frac /= 10)
        *--q = static_cast<char>('0' + frac % 10);
    return end;
}

// The text's lines, one area's series at a time: the column names, then a
// line per row, every cell followed by ';'.
class IndicatorsTextWriter {
public:
    // The whole text kept, or (with piece) handed out about every kPiece bytes.
    IndicatorsTextWriter(std::optional<int> year, const NumberFormat& fmt, std::string_view lineEnd,
                         std::size_t lines, const std::function<void(std::string_view)>* piece = nullptr)
        : m_year(year), m_fmt(fmt), m_lineEnd(lineEnd), m_piece(piece)
    {
        static constexpr const char* kColumns[] = {
            "mun",        "periodo",      "ano",           "homens",   "mulheres",  "total",
            "cresc_pct",  "razao_sexo",   "idade_media",   "idade_mediana", "pct_0_14", "pct_15_64",
            "pct_65_mais", "dep_jovens",  "dep_idosos",    "dep_total", "ind_envelhec"};
        // Keeps the header's column count equal to the number of cells written per line.
        static_assert(std::size(kColumns) == kCells);
        for (const char* c : kColumns) {
            m_out += c;
            m_out += ';';
        }
        m_out += lineEnd;
        // About 100 bytes a line: one allocation for the whole text, or for a piece.
        m_out.reserve(piece ? kPiece + 4096 : lines * 128);
    }

    void add(const std::string& area, const std::vector<Indicators>& series)
    {
        for (const Indicators& i : series) {
            // Only rows of the requested year are written and counted.
            if (m_year && i.year != *m_year)
                continue;
            ++m_count;
            // Room for a worst-case line, so that every put below can write without checks. m_line
            // only ever grows.
            const std::size_t room = area.size() + i.label.size() + m_lineEnd.size() + kCells * kCellRoom;
            if (m_line.size() < room)
                m_line.resize(room);
            char* p = m_line.data();
            p = put(p, area);
            *p++ = ';';
            p = put(p, i.label);
            *p++ = ';';
            for (double v : {static_cast<double>(i.year), i.men, i.women, i.total}) {
                p = putNumber(p, v, m_fmt);
                *p++ = ';';
            }
            // Growth is written with 3 decimals and the other ten indicators with 2, the same as
            // indicatorsResult.
            p = putRounded(p, i.growth, 3, m_fmt);
            *p++ = ';';
            for (const std::optional<double>* v :
                 {&i.sexRatio, &i.meanAge, &i.medianAge, &i.share0_14, &i.share15_64, &i.share65, &i.dependencyYoung,
                  &i.dependencyOld, &i.dependencyTotal, &i.ageingIndex}) {
                p = putRounded(p, *v, 2, m_fmt);
                *p++ = ';';
            }
            p = put(p, m_lineEnd);
            m_out.append(m_line.data(), static_cast<std::size_t>(p - m_line.data()));
            // In piece mode, the text is handed out once it reaches kPiece bytes; the header goes
            // out with the first piece.
            if (m_piece && m_out.size() >= kPiece) {
                (*m_piece)(m_out);
                m_out.clear();
            }
        }
    }

    std::string finish(std::size_t* rows)
    {
        // The count covers data lines only, never the header.
        if (rows)
            *rows = m_count;
        // The remainder is handed out only when at least one row was written, so a piece writer
        // with no matching rows emits nothing, not even the header.
        if (m_piece && m_count > 0 && !m_out.empty())
            (*m_piece)(m_out);
        // Returns an empty string in piece mode, since the text has already been handed out.
        return m_piece ? std::string() : std::move(m_out);
    }

private:
    static constexpr std::size_t kCells = 17;
    static constexpr std::size_t kPiece = 64 * 1024; // stays in the cache, and no fresh memory per piece
    std::optional<int> m_year;
    const NumberFormat& m_fmt;
    std::string_view m_lineEnd;
    const std::function<void(std::string_view)>* m_piece;
    std::string m_out;
    std::vector<char> m_line;
    std::size_t m_count = 0;
};

} // namespace

std::string indicatorsText(const ProjectIndicators& pi, std::optional<int> year, const std::optional<std::string>& mun,
                           const NumberFormat& fmt, std::string_view lineEnd, std::size_t* rows)
{
    // The line estimate counts one header line per area plus one line per year, for the state and
    // every municipality.
    IndicatorsTextWriter text(year, fmt, lineEnd, (pi.municipalities.size() + 1) * (pi.state.size() + 1));
    if (!mun || *mun == kStateArea)
        text.add(kStateArea, pi.state);
    // Uses the same selection as indicatorsResult: the state only for kStateArea, otherwise every
    // municipality or the single one named.
    if (!mun || *mun != kStateArea)
        for (const std::string& m : pi.municipalities)
            if (!mun || *mun == m)
                text.add(m, pi.byMunicipality.at(m));
    return text.finish(rows);
}

namespace {

// Computes each area's series only when it is written, instead of first building every series as
// ProjectIndicators.
std::string profilesText(const ProjectProfiles& profiles, std::optional<int> year,
                         const std::optional<std::string>& mun, const NumberFormat& fmt, std::string_view lineEnd,
                         const std::function<void(std::string_view)>* piece, std::size_t* rows)
{
    const std::vector<std::string>& muns = profiles.municipalities();
    IndicatorsTextWriter text(year, fmt, lineEnd, (muns.size() + 1) * (profiles.columns() + 1), piece);
    if (!mun || *mun == kStateArea)
        text.add(kStateArea, profiles.series(std::nullopt));
    if (!mun || *mun != kStateArea)
        for (std::size_t i = 0; i < muns.size(); ++i)
            if (!mun || *mun == muns[i])
                text.add(muns[i], profiles.series(i));
    return text.finish(rows);
}

} // namespace

std::string indicatorsText(const ProjectProfiles& profiles, std::optional<int> year,
                           const std::optional<std::string>& mun, const NumberFormat& fmt, std::string_view lineEnd,
                           std::size_t* rows)
{
    return profilesText(profiles, year, mun, fmt, lineEnd, nullptr, rows);
}

void writeIndicatorsText(const ProjectProfiles& profiles, std::optional<int> year,
                         const std::optional<std::string>& mun, const NumberFormat& fmt, std::string_view lineEnd,
                         const std::function<void(std::string_view)>& piece, std::size_t* rows)
{
    profilesText(profiles, year, mun, fmt, lineEnd, &piece, rows);
}

} // namespace demovia

namespace demovia {

// Built once. Its order matches indicatorValue's cases 0–13 and the indicator columns after "ano";
// the number is the decimals shown.
const std::vector<IndicatorInfo>& indicatorList()
{
    static const std::vector<IndicatorInfo> list = {
        {"homens", "Homens", 0},
        {"mulheres", "Mulheres", 0},
        {"total", "População total", 0},
        {"cresc_pct", "Crescimento anual (%)", 3},
        {"razao_sexo", "Razão de sexo (homens por 100 mulheres)", 2},
        {"idade_media", "Idade média", 2},
        {"idade_mediana", "Idade mediana", 2},
        {"pct_0_14", "População de 0 a 14 anos (%)", 2},
        {"pct_15_64", "População de 15 a 64 anos (%)", 2},
        {"pct_65_mais", "População de 65 anos e mais (%)", 2},
        {"dep_jovens", "Razão de dependência dos jovens", 2},
        {"dep_idosos", "Razão de dependência dos idosos", 2},
        {"dep_total", "Razão de dependência total", 2},
        {"ind_envelhec", "Índice de envelhecimento", 2},
    };
    return list;
}

std::optional<double> indicatorValue(const Indicators& r, std::size_t which)
{
    // which is an index into indicatorList; out-of-range values give nullopt.
    switch (which) {
    case 0: return r.men;
    case 1: return r.women;
    case 2: return r.total;
    case 3: return r.growth;
    case 4: return r.sexRatio;
    case 5: return r.meanAge;
    case 6: return r.medianAge;
    case 7: return r.share0_14;
    case 8: return r.share15_64;
    case 9: return r.share65;
    case 10: return r.dependencyYoung;
    case 11: return r.dependencyOld;
    case 12: return r.dependencyTotal;
    case 13: return r.ageingIndex;
    default: return std::nullopt;
    }
}

IndicatorChart indicatorChart(const std::vector<Indicators>& rows, std::size_t which, const std::string& titleArea,
                              const NumberFormat& fmt)
{
    IndicatorChart c;
    // at throws for an index outside indicatorList.
    const IndicatorInfo& info = indicatorList().at(which);
    c.title = std::string(info.caption) + " - " + titleArea;
    c.axisLabel = info.caption;
    // Starting both at 0 keeps zero inside the value range, so the axis always reaches it.
    double lo = 0, hi = 0;
    for (const Indicators& r : rows) {
        const auto v = indicatorValue(r, which);
        if (!v || !std::isfinite(*v))
            continue; // a year without a value leaves a gap, never a made-up point
        c.years.push_back(r.year);
        c.values.push_back(*v);
        c.labels.push_back(r.label);
        lo = std::min(lo, *v);
        hi = std::max(hi, *v);
    }
    if (c.years.empty()) {
        c.message = "Sem valores de \"" + std::string(info.caption) + "\" para " + titleArea +
                    ": não há o que desenhar.";
        return c;
    }
    c.subtitle = c.labels.front() + " a " + c.labels.back();
    // Round steps over the whole range, zero included: a growth can be negative.
    const std::vector<AxisTick> probe = axisTicks(hi - lo > 0 ? hi - lo : std::max(1.0, std::fabs(hi)), false, fmt);
    // The step is the gap between the first two probe ticks; a single tick falls back to a step of
    // 1.
    const double step = probe.size() > 1 ? probe[1].value - probe[0].value : 1.0;
    // Snaps the axis outward to multiples of step. With lo = -0.7, hi = 2.3 and step 0.5, the axis
    // runs from -1.0 to 2.5.
    c.axisMin = std::floor(lo / step) * step;
    c.axisMax = std::ceil(hi / step) * step;
    if (c.axisMax <= c.axisMin)
        c.axisMax = c.axisMin + step;
    // Decimals follow the step's magnitude: 0.5 gives 1 and 0.02 gives 2.
    const int decimals = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step)));
    // The half-step slack keeps the top tick despite floating-point drift in v, and values within
    // step/1e6 of zero are labelled as 0.
    for (double v = c.axisMin; v <= c.axisMax + step / 2; v += step)
        c.ticks.push_back({v, chartNumber(std::fabs(v) < step / 1e6 ? 0.0 : v, decimals, fmt)});
    c.firstYear = c.years.front();
    c.lastYear = c.years.back();
    const int span = c.lastYear - c.firstYear;
    // The year tick spacing grows with the span: more than 60 years gives 20, more than 25 gives
    // 10, more than 8 gives 5, otherwise 1.
    const int ys = span > 60 ? 20 : span > 25 ? 10 : span > 8 ? 5 : 1;
    // The first tick is the first multiple of ys at or after firstYear: from 2012 with ys = 10,
    // ticks fall at 2020, 2030 and so on.
    for (int y = (c.firstYear + ys - 1) / ys * ys; y <= c.lastYear; y += ys)
        c.yearTicks.push_back(y);
    return c;
}

const ReportLayout& indicatorsReportLayout()
{
    // Built once on first use. It has the mun and periodo columns followed by every indicator
    // column; "ano" is not among them.
    static const ReportLayout layout = [] {
        ReportLayout l;
        l.name = "qr_indicadores";
        l.title = "Indicadores demográficos";
        l.paper = Paper::A4;
        l.columns = {{"Mun.", "mun"}, {"Período", "periodo"}};
        for (const IndicatorInfo& i : indicatorList())
            l.columns.push_back({i.column, i.column});
        return l;
    }();
    return layout;
}

const ReportLayout& checksReportLayout()
{
    static const ReportLayout layout = [] {
        ReportLayout l;
        l.name = "qr_verificacoes";
        l.title = "Verificações de plausibilidade";
        l.paper = Paper::A4;
        // Eight fixed fields, each shown under its own field name.
        for (const char* f : {"mun", "gravidade", "motivos", "pior_caso", "neg_pessoas", "neg_interp", "cresc_max",
                              "idades_rs"})
            l.columns.push_back({f, f});
        return l;
    }();
    return layout;
}

} // namespace demovia
