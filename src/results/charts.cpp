/*
 * Turns the project's tables into the data of the results window's charts. Persons are summed by
 * single age and sex, for one municipality or every row, from year tables, the counted census
 * tables or interp.dbf. pyramidChart and totalChart then lay them out with axis ticks in the
 * regional number format. projectPyramid and projectTotals take a ChartRequest, gather the
 * populations, add the area title from chartArea and call those builders. Each builder calls
 * axisTicks before roundAxisEnd, because roundAxisEnd reads the step from the first two ticks and
 * trims the rest. Counted censuses go through openCounted, which finds the field positions once.
 * countedRow fixes the order in which cells are added, so that countedCensusTotals and
 * projectTotals reach identical sums.
 */
#include "results/charts.h"

#include "data/error.h"
#include "data/project.h"
#include "data/table_catalogue.h"
#include "data/text_util.h"
#include "results/run_summary.h"
#include "results/year_views.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>

namespace demovia {

double AgeSexPopulation::total() const
{
    // Adds both sexes over all 81 ages in age order; the pyramid uses it as the base of
    // percentages and as its "anything to draw" test.
    double t = 0;
    for (int a = 0; a < kChartAges; ++a)
        t += men[static_cast<std::size_t>(a)] + women[static_cast<std::size_t>(a)];
    return t;
}

namespace {

// Field positions are looked up once, before the loop. With mun empty every row counts. An age
// must be a whole number in 0..80, so 80 goes to index 80 while 80.5 or -1 throws Error.
AgeSexPopulation sumByAge(const Table& t, const std::string& mun, const char* munField, const char* ageField,
                          const char* menField, const char* womenField)
{
    AgeSexPopulation p;
    const int fm = t.field(munField), fa = t.field(ageField), fh = t.field(menField), fw = t.field(womenField);
    for (const Row& r : t.rows) {
        if (!mun.empty()) {
            const Value& m = r[static_cast<std::size_t>(fm)];
            const std::string* text = m.text(); // compared in place: no copy per row
            // A value not stored as text is compared by its text form, which costs a conversion
            // for that row.
            if (text ? *text != mun : m.toText() != mun)
                continue;
        }
        const double age = r[static_cast<std::size_t>(fa)].toDouble();
        // NaN also throws here, because NaN != floor(NaN).
        if (age < 0 || age > kChartAges - 1 || age != std::floor(age))
            throw Error("Idade fora de 0 a 80: " + r[static_cast<std::size_t>(fa)].toText());
        const auto a = static_cast<std::size_t>(age);
        p.men[a] += r[static_cast<std::size_t>(fh)].toDouble();
        p.women[a] += r[static_cast<std::size_t>(fw)].toDouble();
    }
    return p;
}

std::string groupLabel(int g)
{
    // g runs from 1 to 17: g 1 gives "0-4", g 16 gives "75-79" and g 17 stands for age 80 and
    // over.
    if (g == 17)
        return "80+";
    return std::to_string(5 * g - 5) + "-" + std::to_string(5 * g - 1);
}

// Bars of a population: single ages or groups, persons or % of its total.
void bars(const AgeSexPopulation& p, const PyramidOptions& o, std::vector<double>& men, std::vector<double>& women)
{
    const double total = p.total();
    // The percentage is of both sexes together. With a total of 2000 the factor is 0.05, so a bar
    // of 30 persons becomes 1.5.
    const double factor = o.percent ? 100.0 / total : 1.0; // total > 0 checked by the callers
    men.assign(o.groups ? 17 : kChartAges, 0.0);
    women.assign(men.size(), 0.0);
    for (int a = 0; a < kChartAges; ++a) {
        // With groups, a / 5 sends ages 75..79 to index 15 and age 80 to index 16, the "80+"
        // group.
        const std::size_t at = o.groups ? static_cast<std::size_t>(std::min(a / 5, 16)) : static_cast<std::size_t>(a);
        men[at] += p.men[static_cast<std::size_t>(a)] * factor;
        women[at] += p.women[static_cast<std::size_t>(a)] * factor;
    }
}

double maxOf(const std::vector<double>& v)
{
    // An empty vector gives 0, so the compare bars that were never filled do not raise the axis
    // maximum.
    return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
}

Table readNamed(const fs::path& file, const std::string& what)
{
    // The existence check comes first so that the Error names what the project lacks and where,
    // instead of a bare read failure.
    if (!fileExists(file))
        throw Error("O projeto não tem " + what + " (" + file.string() + ")");
    return readTable(resolveFile(file));
}

} // namespace

AgeSexPopulation yearPopulation(const Table& year, const std::string& mun)
{
    // Year tables use the lower-case fields hom_int and mul_int, which hold whole persons.
    return sumByAge(year, mun, "mun", "idade", "hom_int", "mul_int");
}

AgeSexPopulation censusPopulation(const Table& interp, const std::string& mun, int census)
{
    // Any census other than 1 reads the HOM2/MUL2 columns.
    return census == 1 ? sumByAge(interp, mun, "MUN", "IDADE", "HOM1", "MUL1")
                       : sumByAge(interp, mun, "MUN", "IDADE", "HOM2", "MUL2");
}

namespace {

// A counted census's table with the positions of its fields: ages 0..80 then
// the age not declared (81). nullopt when the project has no such table.
struct CountedTable {
    std::unique_ptr<RecordBytes> t;
    int mun = -1;
    // Index a (0..80) holds the field position of HOM_a or MUL_a; index 81 holds that of the
    // undeclared age.
    std::array<int, 82> men{}, women{};
};

std::optional<CountedTable> openCounted(const fs::path& projectDir, int census)
{
    const fs::path file = projectDir / (census == 1 ? tables::kCenso1Counted : tables::kCenso2Counted);
    // A missing file is not an error here: callers then fall back to interp.dbf.
    if (!fileExists(file))
        return std::nullopt;
    CountedTable c;
    c.t = std::make_unique<RecordBytes>(resolveFile(file));
    // The field search ignores case; a missing field means the file is damaged and throws, rather
    // than reading a wrong column.
    const auto position = [&](const std::string& name) {
        for (std::size_t i = 0; i < c.t->fields().size(); ++i)
            if (equalsNoCase(c.t->fields()[i].name, name))
                return static_cast<int>(i);
        throw Error("Arquivo danificado: " + file.string() + " não tem os campos de um censo.");
    };
    c.mun = position("MUN");
    // The bound is <= 81 so that the undeclared-age fields are located too.
    for (std::size_t a = 0; a <= 81; ++a) {
        c.men[a] = position("HOM_" + std::to_string(a));
        c.women[a] = position("MUL_" + std::to_string(a));
    }
    return c;
}

// A row of a counted census in the order the total chart adds it: the
// undeclared age first, then ages 0 to 80.
struct CountedRow {
    std::array<double, 82> men{}, women{};
};

CountedRow countedRow(const CountedTable& c, std::size_t row)
{
    // Slot 0 gets the undeclared age and slot a + 1 gets age a. Floating-point addition depends on
    // order, so keeping this order is what makes the totals of countedCensusTotals equal those
    // that projectTotals adds itself.
    const RecordBytes& t = *c.t;
    CountedRow r;
    r.men[0] = t.number(row, c.men[81]);
    r.women[0] = t.number(row, c.women[81]);
    for (std::size_t a = 0; a < kChartAges; ++a) {
        r.men[a + 1] = t.number(row, c.men[a]);
        r.women[a + 1] = t.number(row, c.women[a]);
    }
    return r;
}

// Adds a row to men and women one cell after the other, in its order.
void addCountedRow(const CountedRow& r, double& men, double& women)
{
    // The cells are added strictly from slot 0 to slot 81; summing in any other order could change
    // the last bits.
    for (std::size_t k = 0; k < r.men.size(); ++k) {
        men += r.men[k];
        women += r.women[k];
    }
}

} // namespace

std::optional<std::vector<CensusTotals>> countedCensusTotals(const fs::path& projectDir)
{
    // Both counted censuses are required; if either is missing the whole result is nullopt.
    std::optional<CountedTable> counted[2] = {openCounted(projectDir, 1), openCounted(projectDir, 2)};
    if (!counted[0] || !counted[1])
        return std::nullopt;
    std::vector<CensusTotals> out;
    // place maps a municipality code to its index in out, so municipalities keep the order of
    // their first appearance. All census 1 rows come first; a code found only in census 2 is
    // appended then.
    std::unordered_map<std::string, std::size_t> place;
    CensusTotals state{kStateArea};
    for (int census : {1, 2}) {
        const CountedTable& c = *counted[census - 1];
        for (std::size_t row = 0; row < c.t->size(); ++row) {
            if (c.t->deleted(row))
                continue;
            // A new code is given index out.size(), which is exactly where the push_back below
            // puts its entry.
            const auto [at, added] = place.try_emplace(c.t->text(row, c.mun), out.size());
            if (added)
                out.push_back(CensusTotals{at->first});
            CensusTotals& m = out[at->second];
            const CountedRow r = countedRow(c, row); // read once, added twice
            // The same row is added to its municipality and to the state total. The state entry is
            // appended only after all rows, so it ends up last.
            addCountedRow(r, census == 1 ? m.men1 : m.men2, census == 1 ? m.women1 : m.women2);
            addCountedRow(r, census == 1 ? state.men1 : state.men2, census == 1 ? state.women1 : state.women2);
        }
    }
    out.push_back(state);
    return out;
}

std::optional<std::vector<CountedMunicipality>> readCountedCensus(const fs::path& projectDir, int census)
{
    const auto c = openCounted(projectDir, census);
    if (!c)
        return std::nullopt;
    const RecordBytes& t = *c->t;
    std::vector<CountedMunicipality> out;
    // The reserve uses the record count including deleted rows, so it is an upper bound.
    out.reserve(t.size());
    for (std::size_t r = 0; r < t.size(); ++r) {
        if (t.deleted(r))
            continue;
        CountedMunicipality& m = out.emplace_back();
        m.mun = t.text(r, c->mun);
        // Ages 0..80 go to ages; the undeclared age (field 81) is kept apart, so it never becomes
        // a bar.
        for (std::size_t a = 0; a < kChartAges; ++a) {
            m.ages.men[a] = t.number(r, c->men[a]);
            m.ages.women[a] = t.number(r, c->women[a]);
        }
        m.undeclaredMen = t.number(r, c->men[81]);
        m.undeclaredWomen = t.number(r, c->women[81]);
    }
    return out;
}

std::string chartNumber(double v, int decimals, const NumberFormat& fmt)
{
    const double scale = std::pow(10.0, decimals);
    // std::round rounds halves away from zero. With v = 1.25 and 1 decimal: rounded = 13, whole =
    // 1 and frac = 3, giving "1,3" with a comma separator.
    const double rounded = std::round(std::fabs(v) * scale);
    const long long whole = static_cast<long long>(rounded / scale);
    std::string digits = std::to_string(whole);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A separator goes in before each digit that leaves a multiple of three digits to its
        // right, so "1234567" becomes "1.234.567".
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += fmt.grouping;
        out += digits[i];
    }
    if (decimals > 0) {
        const long long frac = static_cast<long long>(rounded - static_cast<double>(whole) * scale);
        std::string f = std::to_string(frac);
        // The fraction is padded with leading zeros to the full width; with 2 decimals a frac of 5
        // becomes "05".
        f.insert(0, static_cast<std::size_t>(decimals) - std::min<std::size_t>(f.size(), decimals), '0');
        out += fmt.decimal + f;
    }
    // The sign is written only when the rounded magnitude is not zero, so -0.04 with 1 decimal
    // prints "0,0", not "-0,0".
    if (v < 0 && rounded > 0)
        out.insert(0, "-");
    return out;
}

std::vector<AxisTick> axisTicks(double max, bool percent, const NumberFormat& fmt)
{
    // A zero, negative or NaN max falls back to 1 (percent) or 10, so an empty chart still gets an
    // axis.
    if (!(max > 0))
        max = percent ? 1.0 : 10.0;
    const double raw = max / 5;
    const double mag = std::pow(10.0, std::floor(std::log10(raw)));
    const double norm = raw / mag;
    // Example: max 410000 gives raw 82000, mag 10000 and norm 8.2, so the step is 100000 and n =
    // 5, with ticks 0 to 500000.
    const double step = (norm <= 1 ? 1 : norm <= 2 ? 2 : norm <= 5 ? 5 : 10) * mag;
    // A step of 0.2 needs 1 decimal and 0.05 needs 2. The 1e-9 keeps 0.1, whose -log10 is exactly
    // 1, at 1 decimal instead of 2.
    const int decimals = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
    // The tolerance keeps a max that is an exact multiple of the step from getting one extra tick.
    const int n = static_cast<int>(std::ceil(max / step - 1e-9));
    std::vector<AxisTick> ticks;
    for (int i = 0; i <= n; ++i) {
        const double v = step * i;
        ticks.push_back({v, chartNumber(v, decimals, fmt) + (percent ? "%" : "")});
    }
    return ticks;
}

double roundAxisEnd(double max, std::vector<AxisTick>& ticks)
{
    // With fewer than two ticks no step can be read; the last tick, or 1 when there are none, ends
    // the axis.
    if (ticks.size() < 2 || !(max > 0))
        return ticks.empty() ? 1.0 : ticks.back().value;
    const double step = ticks[1].value - ticks[0].value;
    const double mag = std::pow(10.0, std::floor(std::log10(step) + 1e-9));
    const bool five = std::fabs(step / mag - 5) < 1e-9;
    const double sub = five ? step / 5 : step / 2;
    // Continuing 410000: the step is 100000, which is not 5 times a power of ten, so sub = 50000
    // and end = ceil(8.2) x 50000 = 450000. The tick at 500000 is then dropped.
    const double end = std::ceil(max / sub - 1e-9) * sub;
    // The sub * 1e-6 margin keeps a tick that equals end despite rounding error.
    while (ticks.size() > 1 && ticks.back().value > end + sub * 1e-6)
        ticks.pop_back();
    return end;
}

PyramidChart pyramidChart(const AgeSexPopulation& main, const AgeSexPopulation* compare,
                          const PyramidOptions& options, const std::string& titleArea, const std::string& legend,
                          const std::string& compareLegend, const NumberFormat& fmt)
{
    PyramidChart c;
    c.percent = options.percent;
    c.title = "Pirâmide etária - " + titleArea;
    c.legend = legend;
    if (options.groups)
        for (int g = 1; g <= 17; ++g)
            c.labels.push_back(groupLabel(g));
    else
        for (int a = 0; a < kChartAges; ++a)
            c.labels.push_back(a == kChartAges - 1 ? "80+" : std::to_string(a));
    // The test also catches NaN. It guards bars, whose percent factor divides by the total.
    if (!(main.total() > 0)) {
        c.subtitle = legend;
        c.message = "Sem população projetada para " + titleArea + " em " + legend + ": não há o que desenhar.";
        c.ticks = axisTicks(0, options.percent, fmt);
        c.axisMax = c.ticks.back().value;
        return c;
    }
    bars(main, options, c.men, c.women);
    // A comparison with no persons is dropped without notice: hasCompare stays false and its
    // legend is left out of the subtitle.
    if (compare && compare->total() > 0) {
        c.hasCompare = true;
        c.compareLegend = compareLegend;
        bars(*compare, options, c.compareMen, c.compareWomen);
    }
    c.subtitle = legend + (c.hasCompare ? ", com " + compareLegend + " em contorno" : std::string()) +
                 (options.groups ? " - por faixa etária" : " - por idade simples") +
                 (options.percent ? ", em % da população total" : ", em pessoas");
    // One maximum over both sexes and both populations gives the two sides of the pyramid the same
    // scale.
    const double top = std::max({maxOf(c.men), maxOf(c.women), maxOf(c.compareMen), maxOf(c.compareWomen)});
    c.ticks = axisTicks(top, options.percent, fmt);
    c.axisMax = roundAxisEnd(top, c.ticks);
    return c;
}

TotalChart totalChart(const std::vector<YearTotals>& years, const std::vector<CensusMark>& censuses,
                      const std::string& titleArea, const NumberFormat& fmt)
{
    TotalChart c;
    c.title = "População total - " + titleArea;
    std::vector<YearTotals> sorted = years;
    // The years are sorted, so front and back below are the first and last projected years.
    std::sort(sorted.begin(), sorted.end(), [](const YearTotals& a, const YearTotals& b) { return a.year < b.year; });
    double top = 0;
    for (const YearTotals& y : sorted) {
        c.years.push_back(y.year);
        c.men.push_back(y.men);
        c.women.push_back(y.women);
        c.both.push_back(y.men + y.women);
        top = std::max(top, y.men + y.women);
    }
    for (const CensusMark& m : censuses)
        if (m.year > 0) {
            c.censuses.push_back(m);
            top = std::max(top, m.both);
        }
    if (c.years.empty() || !(top > 0)) {
        c.message = c.years.empty() ? "Não há anos projetados para " + titleArea + ": não há o que desenhar."
                                    : "Sem população projetada para " + titleArea + ": não há o que desenhar.";
        c.ticks = axisTicks(0, false, fmt);
        c.axisMax = c.ticks.back().value;
        return c;
    }
    c.firstYear = c.years.front();
    c.lastYear = c.years.back();
    for (const CensusMark& m : c.censuses) {
        c.firstYear = std::min(c.firstYear, m.year);
        c.lastYear = std::max(c.lastYear, m.year);
    }
    // The subtitle names only the projected years, even when a census widens the axis beyond them.
    c.subtitle = std::to_string(c.years.front()) + " a " + std::to_string(c.years.back()) +
                 ": homens, mulheres e ambos os sexos, em pessoas";
    c.ticks = axisTicks(top, false, fmt);
    c.axisMax = roundAxisEnd(top, c.ticks);
    const int span = c.lastYear - c.firstYear;
    // Example: 2003 to 2040 spans 37 years, so the step is 10. The first mark is rounded up to
    // (2003 + 9) / 10 x 10 = 2010, followed by 2020, 2030 and 2040.
    const int step = span > 60 ? 20 : span > 25 ? 10 : span > 8 ? 5 : 1;
    for (int y = (c.firstYear + step - 1) / step * step; y <= c.lastYear; y += step)
        c.yearTicks.push_back(y);
    return c;
}

std::string chartArea(const fs::path& appDir, const std::string& uf, const std::string& mun)
{
    std::string sigla, state;
    long long ufCode = -1;
    try {
        // An unparsable uf leaves ufCode at -1, which matches no row, so the name falls back to
        // the code.
        ufCode = parseWhole(uf);
    } catch (const Error&) {
    }
    // Any failure to read a reference table is swallowed: the title then uses the fallback words
    // and the codes instead of failing the chart.
    try {
        const Table ufs = readTable(resolveFile(appDir / "DBPadrao" / tables::kUf));
        for (const Row& r : ufs.rows)
            if (r[static_cast<std::size_t>(ufs.field("id_uf"))].toInt() == ufCode) {
                sigla = r[static_cast<std::size_t>(ufs.field("sigla"))].toText();
                state = r[static_cast<std::size_t>(ufs.field("ds_uf"))].toText();
            }
    } catch (const Error&) {
    }
    if (mun.empty())
        return (state.empty() ? "UF" : state) + " (" + uf + ")";
    std::string name;
    try {
        const long long munCode = parseWhole(mun);
        const Table muns = readTable(resolveFile(appDir / "DBPadrao" / tables::kMun));
        // A row must match both the state code and the municipality code; if several match, the
        // last one wins.
        for (const Row& r : muns.rows)
            if (r[static_cast<std::size_t>(muns.field("id_uf"))].toInt() == ufCode &&
                r[static_cast<std::size_t>(muns.field("id_mun"))].toInt() == munCode)
                name = r[static_cast<std::size_t>(muns.field("ds_mun"))].toText();
    } catch (const Error&) {
    }
    return (name.empty() ? "Município" : name) + " (" + mun + ") - " + (sigla.empty() ? uf : sigla);
}

PyramidChart projectPyramid(const ChartRequest& r)
{
    const std::string year = year4(r.year);
    // The main year table is required; readNamed throws naming the year when it is missing.
    const Table main = readNamed(yearTableFile(r.projectDir, year), "a tabela do ano " + year);
    AgeSexPopulation compare;
    std::string compareLegend;
    bool hasCompare = false;
    if (r.compare == CompareWith::Year) {
        const std::string y2 = year4(r.compareYear);
        compare = yearPopulation(readNamed(yearTableFile(r.projectDir, y2), "a tabela do ano " + y2), r.mun);
        compareLegend = y2;
        hasCompare = true;
    } else if (r.compare == CompareWith::Census2) {
        // Census 2 as counted (zeros kept; the undeclared ages have no bar);
        // a project imported before the counts were kept has the interpolated
        // census, where a count of 0 was raised to 1.
        if (const auto counted = readCountedCensus(r.projectDir, 2)) {
            // With mun empty every municipality is added, giving the state. The undeclared ages
            // are not added to any bar.
            for (const CountedMunicipality& m : *counted)
                if (r.mun.empty() || m.mun == r.mun)
                    for (std::size_t a = 0; a < kChartAges; ++a) {
                        compare.men[a] += m.ages.men[a];
                        compare.women[a] += m.ages.women[a];
                    }
        } else {
            compare = censusPopulation(
                readNamed(r.projectDir / tables::kInterp, "o censo 2 por idade simples (passo 5)"), r.mun, 2);
        }
        compareLegend = "Censo 2 (" + std::to_string(r.census2Year) + ")";
        hasCompare = true;
    }
    // compare is passed only when a comparison was built, and pyramidChart may still drop it if
    // its total is zero.
    return pyramidChart(yearPopulation(main, r.mun), hasCompare ? &compare : nullptr, r.options,
                        chartArea(r.appDir, r.uf, r.mun), year, compareLegend, r.format);
}

TotalChart projectTotals(const ChartRequest& r)
{
    std::vector<YearTotals> totals;
    const std::vector<int> years = projectedYears(r.projectDir, r.firstProjectedYear);
    // The run's summary holds the totals; a project without it has its year tables read.
    if (const auto summary = readSummaryTotals(r.projectDir, years, r.mun))
        for (const SummaryTotals& s : *summary)
            totals.push_back(YearTotals{s.year, s.men, s.women});
    // The year tables are read only when the summary gave nothing, whether it is absent or empty.
    for (int y : totals.empty() ? years : std::vector<int>{}) {
        const AgeSexPopulation p = yearPopulation(readTable(resolveFile(yearTableFile(r.projectDir, year4(y)))), r.mun);
        YearTotals t{y, 0, 0};
        for (int a = 0; a < kChartAges; ++a) {
            t.men += p.men[static_cast<std::size_t>(a)];
            t.women += p.women[static_cast<std::size_t>(a)];
        }
        totals.push_back(t);
    }
    std::vector<CensusMark> marks;
    // The censuses as counted; a project imported before they were kept has
    // the interpolated censuses, where a count of 0 was raised to 1.
    if (fileExists(r.projectDir / tables::kCenso1Counted) && fileExists(r.projectDir / tables::kCenso2Counted)) {
        // The run keeps their totals beside its summary; without them only the
        // rows of the area are decoded.
        const std::optional<CensusTotals> kept = readCountedCensusTotals(r.projectDir, r.mun);
        std::optional<CountedTable> counted[2];
        // The counted tables are opened only when no kept totals exist, so the run's totals spare
        // decoding the files.
        if (!kept)
            counted[0] = openCounted(r.projectDir, 1), counted[1] = openCounted(r.projectDir, 2);
        for (int census : {1, 2}) {
            CensusMark m;
            m.year = census == 1 ? r.census1Year : r.census2Year;
            m.label = "Censo " + std::to_string(census) + " (" + std::to_string(m.year) + ")";
            if (kept) {
                m.men = census == 1 ? kept->men1 : kept->men2;
                m.women = census == 1 ? kept->women1 : kept->women2;
            } else {
                const CountedTable& c = *counted[census - 1];
                for (std::size_t row = 0; row < c.t->size(); ++row)
                    if (!c.t->deleted(row) && (r.mun.empty() || c.t->text(row, c.mun) == r.mun))
                        addCountedRow(countedRow(c, row), m.men, m.women);
            }
            m.both = m.men + m.women;
            // A census with no persons in the area gets no mark, and its year then does not widen
            // the axis.
            if (m.both > 0)
                marks.push_back(m);
        }
    } else if (fileExists(r.projectDir / tables::kInterp)) {
        // The run keeps the census totals beside its summary; without them interp.dbf is read.
        std::optional<CensusTotals> kept = readCensusTotals(r.projectDir, r.mun);
        std::optional<Table> interp;
        if (!kept)
            interp = readTable(resolveFile(r.projectDir / tables::kInterp),
                               {"MUN", "IDADE", "HOM1", "MUL1", "HOM2", "MUL2"});
        for (int census : {1, 2}) {
            CensusMark m;
            m.year = census == 1 ? r.census1Year : r.census2Year;
            m.label = "Censo " + std::to_string(census) + " (" + std::to_string(m.year) + ")";
            if (kept) {
                m.men = census == 1 ? kept->men1 : kept->men2;
                m.women = census == 1 ? kept->women1 : kept->women2;
            } else {
                const AgeSexPopulation p = censusPopulation(*interp, r.mun, census);
                for (int a = 0; a < kChartAges; ++a) {
                    m.men += p.men[static_cast<std::size_t>(a)];
                    m.women += p.women[static_cast<std::size_t>(a)];
                }
            }
            m.both = m.men + m.women;
            if (m.both > 0)
                marks.push_back(m);
        }
    }
    // The area title is looked up last and never throws, so a chart is returned even without the
    // reference tables.
    return totalChart(totals, marks, chartArea(r.appDir, r.uf, r.mun), r.format);
}

} // namespace demovia
