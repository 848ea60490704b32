/*
 * Turns projected indicators and municipal boundary shapes into a choropleth map and a GIS layer.
 * projectMapValues picks what is mapped (an indicator for one year, yearly growth between two
 * years, or the projection error of a method) as MapValues. choroplethMap matches shapes to
 * municipalities with joinBoundaries, projects the points to map coordinates, and sorts the values
 * into classes with classLimits, classColours and classOf. fitMap, mapAreaAt and mapAreaText then
 * work in those map coordinates, where x is longitude scaled by the cosine of the middle latitude
 * and y is latitude. geoJsonLayer takes a BoundaryJoin made beforehand and writes plain longitude
 * and latitude.
 */
#include "results/maps.h"

#include "data/error.h"
#include "data/ibge.h"
#include "data/text_util.h"
#include "results/charts.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace demovia {

// ---- the join ---------------------------------------------------------------------

std::optional<std::string> shapeMunicipality(const std::string& code, const std::string& uf)
{
    // Any non-digit leaves the code unmatched; an empty code passes this loop but fails every size
    // test below.
    for (char c : code)
        if (c < '0' || c > '9')
            return std::nullopt;
    // Four digits are taken as the municipality code as it stands.
    if (code.size() == 4)
        return code;
    // A six- or seven-digit code must begin with the state's two digits, and the next four are
    // kept: "2611606" with uf "26" gives "1160", and the seventh digit is dropped.
    if ((code.size() == 6 || code.size() == 7) && code.compare(0, 2, uf) == 0)
        return code.substr(2, 4);
    return std::nullopt;
}

namespace {

// Only asked about codes that are no municipality's, so any code under six characters, digits or
// not, is reported as a shape without data rather than dropped.
bool ofState(const std::string& code, const std::string& uf)
{
    // A code of 6 or 7 digits names its state; one of 4 is taken as the state's.
    return code.size() < 6 || code.compare(0, 2, uf) == 0;
}

} // namespace

// Several shapes may share one municipality code, and each listed municipality takes all of them.
// Shapes whose code neither matches nor belongs to the state are left out of every list.
BoundaryJoin joinBoundaries(const Boundaries& b, const std::string& uf, const std::vector<std::string>& municipalities)
{
    BoundaryJoin j;
    // Ordered by code, so the leftovers below come out in code order before the final sort.
    std::map<std::string, std::vector<std::size_t>> byCode;
    for (std::size_t i = 0; i < b.shapes.size(); ++i) {
        const std::string& code = b.shapes[i].code;
        if (auto mun = shapeMunicipality(code, uf))
            byCode[*mun].push_back(i);
        else if (ofState(code, uf))
            j.withoutData.push_back(i); // a code that is no municipality's
    }
    for (const std::string& mun : municipalities) {
        auto it = byCode.find(mun);
        if (it == byCode.end()) {
            // A municipality listed twice lands here on its second occurrence, because its entry
            // was erased on the first.
            j.withoutShape.push_back(mun);
            continue;
        }
        j.shapesOf[mun] = std::move(it->second);
        // Erasing leaves in byCode only the shapes of municipalities that are not in the list.
        byCode.erase(it);
    }
    for (const auto& [mun, shapes] : byCode)
        j.withoutData.insert(j.withoutData.end(), shapes.begin(), shapes.end());
    // Shape positions sorted, so the report follows the order of the boundaries.
    std::sort(j.withoutData.begin(), j.withoutData.end());
    return j;
}

// ---- what is mapped ---------------------------------------------------------------

namespace {

// The first row of that year, or nullptr when the year is absent.
const Indicators* rowOfYear(const std::vector<Indicators>& rows, int year)
{
    for (const Indicators& r : rows)
        if (r.year == year)
            return &r;
    return nullptr;
}

// Only the state's rows are checked; a municipality lacking the year simply gets no value later.
void requireYear(const ProjectIndicators& pi, int year)
{
    if (!rowOfYear(pi.state, year))
        throw Error("Os indicadores não têm o ano " + std::to_string(year) +
                    " (censo 2 e anos projetados apenas).");
}

} // namespace

MapValues indicatorMapValues(const ProjectIndicators& pi, const std::string& column, int year)
{
    const auto& list = indicatorList();
    // The loop does not stop at a match, so with repeated column names the last one is used; which
    // staying at list.size() means no match.
    std::size_t which = list.size();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (column == list[i].column)
            which = i;
    if (which == list.size()) {
        std::string known;
        for (const auto& info : list)
            known += (known.empty() ? "" : ", ") + std::string(info.column);
        throw Error("Indicador desconhecido: " + column + " (os indicadores são " + known + ").");
    }
    requireYear(pi, year);
    MapValues v;
    v.caption = list[which].caption;
    v.decimals = list[which].decimals;
    v.period = std::to_string(year);
    // Only cresc_pct is coloured as diverging from zero.
    v.diverging = column == "cresc_pct";
    // Every municipality is listed even without a value, so the join still gives it its shape,
    // drawn as an area without value.
    v.municipalities = pi.municipalities;
    for (const std::string& mun : pi.municipalities) {
        auto it = pi.byMunicipality.find(mun);
        if (it == pi.byMunicipality.end())
            continue;
        if (const Indicators* row = rowOfYear(it->second, year))
            if (auto value = indicatorValue(*row, which))
                v.values[mun] = *value;
    }
    return v;
}

// Yearly compound growth of the total population between the two years, as a percentage.
MapValues growthMapValues(const ProjectIndicators& pi, int fromYear, int year)
{
    if (fromYear >= year)
        throw Error("O crescimento pede um ano inicial anterior ao final (" + std::to_string(fromYear) + " a " +
                    std::to_string(year) + ").");
    requireYear(pi, fromYear);
    requireYear(pi, year);
    MapValues v;
    v.caption = "Crescimento anual (%)";
    v.period = std::to_string(fromYear) + "–" + std::to_string(year);
    v.decimals = 2;
    v.diverging = true;
    v.municipalities = pi.municipalities;
    for (const std::string& mun : pi.municipalities) {
        auto it = pi.byMunicipality.find(mun);
        if (it == pi.byMunicipality.end())
            continue;
        const Indicators* a = rowOfYear(it->second, fromYear);
        const Indicators* b = rowOfYear(it->second, year);
        // Both totals must be positive for the ratio's root to be meaningful. For example, 100 in
        // 2010 and 121 in 2012 give (1.21^(1/2) − 1) × 100 = 10.
        if (a && b && a->total > 0 && b->total > 0)
            v.values[mun] = (std::pow(b->total / a->total, 1.0 / (year - fromYear)) - 1.0) * 100.0;
    }
    return v;
}

// Throws when the evaluation lacks the method; municipalities left out of the evaluation are
// listed without a value.
MapValues errorMapValues(const Evaluation& e, const std::string& method)
{
    const MethodEvaluation* m = findMethod(e, method);
    if (!m)
        throw Error("A avaliação não tem o método " + method + ".");
    MapValues v;
    v.caption = "Erro da projeção (%), método " + method;
    v.period = std::to_string(e.year);
    v.decimals = 2;
    v.diverging = true;
    for (const MunicipalError& r : m->municipalities) {
        v.municipalities.push_back(r.mun);
        v.values[r.mun] = r.error;
    }
    // The municipalities left out join the list without values, and the sort restores code order.
    v.municipalities.insert(v.municipalities.end(), m->leftOut.begin(), m->leftOut.end());
    std::sort(v.municipalities.begin(), v.municipalities.end());
    return v;
}

// "crescimento" needs fromYear and "erro" needs an evaluation; method is used only for "erro"; any
// other variable is taken as an indicator column.
MapValues projectMapValues(const ProjectIndicators& pi, const std::string& variable, int year,
                           std::optional<int> fromYear, const Evaluation* evaluation, const std::string& method)
{
    if (variable == "crescimento") {
        if (!fromYear)
            throw Error("O mapa do crescimento pede o ano inicial (--from).");
        return growthMapValues(pi, *fromYear, year);
    }
    if (variable == "erro") {
        if (!evaluation)
            throw Error("O mapa do erro pede uma avaliação (a população observada e o seu ano).");
        return errorMapValues(*evaluation, method);
    }
    return indicatorMapValues(pi, variable, year);
}

std::string mapSourceLine(const std::string& project, const std::string& boundariesFile, bool error)
{
    std::string s = "Fonte: projeção Demovia 2.0, projeto " + project;
    if (error)
        s += ", comparada com a população observada";
    // An empty boundariesFile stands for the built-in mesh, described by the fixed text.
    s += boundariesFile.empty() ? "; limites municipais derivados da malha municipal do IBGE (CC0), simplificados"
                                : "; limites municipais: " + boundariesFile;
    return s + ".";
}

// One line per kind of mismatch, each ending in a newline; empty when every municipality and every
// shape matched.
std::string mapJoinNote(const ChoroplethMap& m)
{
    std::string note;
    if (!m.withoutShape.empty()) {
        note += std::to_string(m.withoutShape.size()) + " município(s) sem forma na malha:";
        for (const std::string& mun : m.withoutShape)
            note += " " + mun;
        note += "\n";
    }
    if (!m.withoutData.empty()) {
        note += std::to_string(m.withoutData.size()) + " forma(s) da malha sem dados:";
        for (const std::string& s : m.withoutData)
            note += " " + s;
        note += "\n";
    }
    return note;
}

// Each method's projected totals are compared with the observed totals. A municipality with no
// observed total, or one that is zero or negative, goes to leftOut, which also keeps the
// percentage from dividing by zero.
Evaluation evaluateAgainstTotals(const std::vector<MethodProjection>& methods, const MunicipalTotals& observed,
                                 int year)
{
    Evaluation out;
    out.year = year;
    for (const MethodProjection& method : methods) {
        MethodEvaluation me;
        me.method = method.method;
        me.recommended = method.method == recommendedMethod;
        for (const auto& [mun, projected] : method.population) {
            const auto it = observed.find(mun);
            if (it == observed.end() || it->second <= 0) {
                me.leftOut.push_back(mun);
                continue;
            }
            MunicipalError e;
            e.mun = mun;
            e.projected = projected.total();
            e.observed = it->second;
            e.difference = e.projected - e.observed;
            // For example, 110 projected against 100 observed gives a difference of 10 and an
            // error of 10 (%).
            e.error = 100 * e.difference / e.observed;
            e.sizeClass = sizeClassOf(e.observed);
            me.municipalities.push_back(e);
        }
        me.state = measuresOf(me.municipalities);
        // Every size class gets its measures, even one with no municipality.
        for (int c = 0; c < kSizeClasses; ++c) {
            std::vector<MunicipalError> in;
            for (const MunicipalError& e : me.municipalities)
                if (e.sizeClass == c)
                    in.push_back(e);
            me.bySize[static_cast<std::size_t>(c)] = measuresOf(in);
        }
        out.methods.push_back(std::move(me));
    }
    return out;
}

// ---- classes and colours ----------------------------------------------------------

ClassRequest parseClassRequest(const std::string& typed, const NumberFormat& fmt)
{
    // Case does not matter and spaces around are trimmed; empty or "quantis" keeps the defaults of
    // ClassRequest.
    const std::string t = lowerAscii(trim(typed));
    ClassRequest r;
    if (t.empty() || t == "quantis")
        return r;
    if (t == "iguais") {
        r.method = ClassMethod::EqualIntervals;
        return r;
    }
    r.method = ClassMethod::Typed;
    // When any ';' appears it separates the limits, so a limit written with a decimal comma can
    // still be typed, as in "1,5;3".
    const char sep = t.find(';') != std::string::npos ? ';' : ',';
    std::size_t from = 0;
    // The last piece runs to the end of the text, after which from passes t.size() and the loop
    // stops.
    while (from <= t.size()) {
        std::size_t to = t.find(sep, from);
        if (to == std::string::npos)
            to = t.size();
        const std::string piece = trim(std::string_view(t).substr(from, to - from));
        try {
            r.breaks.push_back(parseRegionalNumber(piece, fmt));
        } catch (const Error&) {
            // Any piece that is not a number is reported with the whole text and the allowed
            // forms.
            throw Error("Classes inválidas: " + typed + " (quantis, iguais ou os limites N1,N2,...).");
        }
        from = to + 1;
    }
    // The limits must be strictly increasing, so a repeated limit is refused too.
    for (std::size_t i = 1; i < r.breaks.size(); ++i)
        if (!(r.breaks[i] > r.breaks[i - 1]))
            throw Error("Os limites das classes devem ser crescentes: " + typed + ".");
    return r;
}

// Returns k + 1 ascending limits for k classes, or none when there are no values; values are taken
// by copy because they are sorted here.
std::vector<double> classLimits(std::vector<double> values, const ClassRequest& r, bool splitAtZero)
{
    std::vector<double> limits;
    if (values.empty())
        return limits;
    std::sort(values.begin(), values.end());
    const double lo = values.front(), hi = values.back();
    switch (r.method) {
    case ClassMethod::Quantiles: {
        // Limit i is the value at rank i·n/k: with n = 10 and k = 4 the ranks are 0, 2, 5 and 7,
        // then the maximum. Repeated values can repeat a limit, which the dedupe below removes,
        // leaving fewer classes.
        const int k = std::max(1, r.classes);
        const std::size_t n = values.size();
        for (int i = 0; i < k; ++i)
            limits.push_back(values[static_cast<std::size_t>(i) * n / static_cast<std::size_t>(k)]);
        limits.push_back(hi);
        break;
    }
    case ClassMethod::EqualIntervals: {
        const int k = std::max(1, r.classes);
        // With lo 0, hi 10 and k = 4 the limits are 0, 2.5, 5, 7.5 and 10; the last is set to hi
        // itself rather than computed.
        for (int i = 0; i <= k; ++i)
            limits.push_back(i == k ? hi : lo + (hi - lo) * i / k);
        break;
    }
    case ClassMethod::Typed:
        for (std::size_t i = 1; i < r.breaks.size(); ++i)
            if (!(r.breaks[i] > r.breaks[i - 1]))
                throw Error("Os limites das classes devem ser crescentes.");
        if (r.breaks.empty())
            throw Error("Digite ao menos um limite de classe.");
        // The lowest limit reaches down to the smallest value, and a break not above the last
        // limit is skipped. For example, values 3 to 20 with breaks 5 and 10 give 3, 5, 10, 20,
        // while values 6 to 8 with the same breaks give 5, 10.
        limits.push_back(std::min(lo, r.breaks.front()));
        for (double b : r.breaks)
            if (b > limits.back())
                limits.push_back(b);
        if (hi > limits.back())
            limits.push_back(hi);
        break;
    }
    // Only when the classes span zero. near is 2% of the span: limits −10, −0.3, 5, 20 have near
    // 0.6, so −0.3 becomes 0; with no inner limit that close, 0 is added and sorted in.
    if (splitAtZero && limits.front() < 0 && limits.back() > 0) {
        // An inner limit close to zero moves onto it rather than leaving a
        // sliver of a class between itself and zero.
        const double near = (limits.back() - limits.front()) * 0.02;
        bool moved = false;
        for (std::size_t i = 1; i + 1 < limits.size() && !moved; ++i)
            if (std::abs(limits[i]) < near) {
                limits[i] = 0.0;
                moved = true;
            }
        if (!moved)
            limits.push_back(0.0);
    }
    std::sort(limits.begin(), limits.end());
    limits.erase(std::unique(limits.begin(), limits.end()), limits.end());
    // A single limit is doubled so that one class remains.
    if (limits.size() == 1)
        limits.push_back(limits.front()); // every value alike: one class
    return limits;
}

// Only inner limits are searched, so a value equal to an inner limit goes to the class above it.
// Values outside the range fall into the first or last class: with limits 0, 5, 10, 20, the value
// 5 is class 1 and 25 is class 2.
int classOf(const std::vector<double>& limits, double v)
{
    const int k = static_cast<int>(limits.size()) - 1;
    if (k <= 0)
        return 0;
    const auto it = std::upper_bound(limits.begin() + 1, limits.end() - 1, v);
    return static_cast<int>(it - (limits.begin() + 1));
}

namespace {

using Rgb = std::uint32_t;

// ColorBrewer YlOrBr (9) and the two halves of PuOr (11), from light to dark.
constexpr Rgb kYlOrBr[] = {0xffffe5, 0xfff7bc, 0xfee391, 0xfec44f, 0xfe9929, 0xec7014, 0xcc4c02, 0x993404, 0x662506};
// kOranges colours the classes below zero and kPurples those above, in classColours.
constexpr Rgb kOranges[] = {0xfee0b6, 0xfdb863, 0xe08214, 0xb35806, 0x7f3b08};
constexpr Rgb kPurples[] = {0xd8daeb, 0xb2abd2, 0x8073ac, 0x542788, 0x2d004b};

// Linear blend, channel by channel, between the two neighbouring anchors. t is clamped to 0..1 and
// i is capped at N − 2, so t = 1 gives the last anchor with f = 1.
template <std::size_t N>
Rgb ramp(const Rgb (&anchors)[N], double t)
{
    t = std::clamp(t, 0.0, 1.0) * (N - 1);
    const std::size_t i = std::min<std::size_t>(static_cast<std::size_t>(t), N - 2);
    const double f = t - static_cast<double>(i);
    Rgb out = 0;
    // Red, green and blue sit at bits 16, 8 and 0, and each channel is rounded separately.
    for (int shift : {16, 8, 0}) {
        const double a = (anchors[i] >> shift) & 0xff, b = (anchors[i + 1] >> shift) & 0xff;
        out |= static_cast<Rgb>(std::lround(a + (b - a) * f)) << shift;
    }
    return out;
}

} // namespace

// One colour per class, or none when there are fewer than two limits.
std::vector<std::uint32_t> classColours(const std::vector<double>& limits, bool diverging)
{
    const int k = static_cast<int>(limits.size()) - 1;
    std::vector<std::uint32_t> out;
    if (k <= 0)
        return out;
    if (!diverging) {
        for (int i = 0; i < k; ++i)
            out.push_back(ramp(kYlOrBr, k == 1 ? 0.5 : 0.1 + 0.85 * i / (k - 1)));
        return out;
    }
    // Ranks from zero outwards on each side; one rank gives one shade on both
    // sides, so a loss and a gain alike far from zero look alike strong.
    int below = 0;
    // below counts the classes whose upper limit is at most zero; the rest are above.
    while (below < k && limits[static_cast<std::size_t>(below) + 1] <= 0)
        ++below;
    const int above = k - below;
    const int steps = std::max(below, above);
    // For limits −10, −5, 0, 5: below 2, above 1, steps 2. That gives orange at 1.0 and 0.1 for
    // the two classes below zero, and purple at 0.1 for the class above.
    auto shade = [steps](int rank) { return steps == 1 ? 0.5 : 0.1 + 0.9 * rank / (steps - 1); };
    for (int i = 0; i < k; ++i)
        out.push_back(i < below ? ramp(kOranges, shade(below - 1 - i)) : ramp(kPurples, shade(i - below)));
    return out;
}

// ---- the map -----------------------------------------------------------------------

ChoroplethMap choroplethMap(const Boundaries& b, const MapValues& values, const MapRequest& r)
{
    // When no municipality has a shape, or none has a value, the map comes back with a message
    // instead of areas or classes.
    ChoroplethMap m;
    m.title = values.caption + ", " + values.period;
    m.subtitle = r.stateArea;
    m.source = r.source;
    m.legendTitle = values.caption;
    m.decimals = values.decimals;

    const BoundaryJoin join = joinBoundaries(b, r.uf, values.municipalities);
    m.withoutShape = join.withoutShape;
    for (std::size_t i : join.withoutData)
        m.withoutData.push_back(b.shapes[i].name.empty() ? b.shapes[i].code
                                                         : b.shapes[i].name + " (" + b.shapes[i].code + ")");
    if (join.shapesOf.empty()) {
        m.message = "Nenhum município da projeção tem forma na malha.";
        return m;
    }

    // The middle latitude of what is drawn sets the scale of the longitudes.
    double minLat = 90, maxLat = -90;
    for (const auto& [mun, shapes] : join.shapesOf)
        for (std::size_t s : shapes)
            for (const GeoRing& ring : b.shapes[s].rings)
                for (const GeoPoint& p : ring) {
                    minLat = std::min(minLat, p.lat);
                    maxLat = std::max(maxLat, p.lat);
                }
    // Multiplying longitudes by this cosine makes a degree east span about as much as a degree
    // north near the middle of the map.
    const double cosLat = std::cos((minLat + maxLat) / 2 * std::numbers::pi / 180.0);

    std::vector<double> mapped;
    // Extreme sentinels, so the first point sets each bound.
    m.minX = m.minY = 1e300;
    m.maxX = m.maxY = -1e300;
    for (const auto& [mun, shapes] : join.shapesOf) {
        MapArea a;
        a.mun = mun;
        a.minX = a.minY = 1e300;
        a.maxX = a.maxY = -1e300;
        for (std::size_t s : shapes) {
            // The area takes the name of its first shape that has one.
            if (a.name.empty())
                a.name = b.shapes[s].name;
            for (const GeoRing& ring : b.shapes[s].rings) {
                std::vector<MapPoint> pts;
                pts.reserve(ring.size());
                for (const GeoPoint& p : ring) {
                    const MapPoint q{p.lon * cosLat, p.lat};
                    a.minX = std::min(a.minX, q.x);
                    a.maxX = std::max(a.maxX, q.x);
                    a.minY = std::min(a.minY, q.y);
                    a.maxY = std::max(a.maxY, q.y);
                    pts.push_back(q);
                }
                a.rings.push_back(std::move(pts));
            }
        }
        m.minX = std::min(m.minX, a.minX);
        m.maxX = std::max(m.maxX, a.maxX);
        m.minY = std::min(m.minY, a.minY);
        m.maxY = std::max(m.maxY, a.maxY);
        // Only municipalities with a value feed the classes; the others keep an empty value.
        if (auto it = values.values.find(mun); it != values.values.end()) {
            a.value = it->second;
            mapped.push_back(it->second);
        }
        m.areas.push_back(std::move(a));
    }

    const std::vector<double> limits = classLimits(mapped, r.classes, values.diverging);
    const std::vector<std::uint32_t> colours = classColours(limits, values.diverging);
    // One class for each pair of consecutive limits, labelled "lower a upper" with the values'
    // decimals.
    for (std::size_t i = 0; i + 1 < limits.size(); ++i) {
        MapClass c;
        c.lower = limits[i];
        c.upper = limits[i + 1];
        c.colour = colours[i];
        c.label = chartNumber(c.lower, values.decimals, r.format) + " a " +
                  chartNumber(c.upper, values.decimals, r.format);
        m.classes.push_back(std::move(c));
    }
    // Areas without a value are counted apart and get no class.
    for (MapArea& a : m.areas) {
        if (!a.value) {
            ++m.noValueCount;
            continue;
        }
        a.cls = classOf(limits, *a.value);
        ++m.classes[static_cast<std::size_t>(a.cls)].count;
    }
    if (mapped.empty())
        m.message = "Nenhum município tem valor para " + values.caption + ".";
    return m;
}

MapFrame fitMap(const ChoroplethMap& m, double left, double top, double width, double height)
{
    MapFrame f;
    // The floor on width and height avoids dividing by zero for a map that is a single point or
    // line. One scale serves both axes, and the map is centred in the leftover space.
    const double w = std::max(m.maxX - m.minX, 1e-9), h = std::max(m.maxY - m.minY, 1e-9);
    f.scale = std::min(width / w, height / h);
    f.minX = m.minX;
    f.maxY = m.maxY;
    f.left = left + (width - w * f.scale) / 2;
    f.top = top + (height - h * f.scale) / 2;
    return f;
}

// x and y are in map coordinates. Each area's bounding box is checked first, and the first area
// containing the point wins; -1 when none does.
int mapAreaAt(const ChoroplethMap& m, double x, double y)
{
    for (std::size_t i = 0; i < m.areas.size(); ++i) {
        const MapArea& a = m.areas[i];
        if (x < a.minX || x > a.maxX || y < a.minY || y > a.maxY)
            continue;
        // A crossing is counted each time a horizontal ray from the point passes an edge; an odd
        // total across all rings puts the point inside.
        bool inside = false; // even-odd over every ring, holes included
        for (const auto& ring : a.rings)
            for (std::size_t p = 0, q = ring.size() - 1; p < ring.size(); q = p++)
                if ((ring[p].y > y) != (ring[q].y > y) &&
                    x < (ring[q].x - ring[p].x) * (y - ring[p].y) / (ring[q].y - ring[p].y) + ring[p].x)
                    inside = !inside;
        if (inside)
            return static_cast<int>(i);
    }
    return -1;
}

// Gives "name (code): value", or "Município (code): sem valor" without a value; an index out of
// range gives an empty text.
std::string mapAreaText(const ChoroplethMap& m, int area, const NumberFormat& fmt)
{
    if (area < 0 || area >= static_cast<int>(m.areas.size()))
        return {};
    const MapArea& a = m.areas[static_cast<std::size_t>(area)];
    const std::string who = (a.name.empty() ? std::string("Município") : a.name) + " (" + a.mun + ")";
    return who + ": " + (a.value ? chartNumber(*a.value, m.decimals, fmt) : std::string("sem valor"));
}

// ---- for GIS --------------------------------------------------------------------------

namespace {

// The same even-odd crossing test as mapAreaAt, in longitude and latitude.
bool insideRing(const GeoRing& ring, GeoPoint pt)
{
    bool inside = false;
    for (std::size_t p = 0, q = ring.size() - 1; p < ring.size(); q = p++)
        if ((ring[p].lat > pt.lat) != (ring[q].lat > pt.lat) &&
            pt.lon < (ring[q].lon - ring[p].lon) * (pt.lat - ring[p].lat) / (ring[q].lat - ring[p].lat) + ring[p].lon)
            inside = !inside;
    return inside;
}

} // namespace

// One Feature per matched municipality, with its code, name, year and every indicator column, null
// where there is no value, and a MultiPolygon geometry.
std::string geoJsonLayer(const Boundaries& b, const BoundaryJoin& join, const std::string& uf,
                         const ProjectIndicators& pi, int year, const std::map<std::string, std::string>& names)
{
    const auto& list = indicatorList();
    nlohmann::json features = nlohmann::json::array();
    const int ufNumber = static_cast<int>(parseWhole(uf));
    for (const auto& [mun, shapes] : join.shapesOf) {
        nlohmann::json props;
        const auto digit = ibgeCheckDigit(ufNumber, static_cast<int>(parseWhole(mun)));
        // The full code is uf, the four-digit municipality and, when ibgeCheckDigit gives one, its
        // digit.
        props["cd_mun"] = uf + mun + (digit ? std::to_string(*digit) : std::string());
        // A name missing from names, or empty there, falls back to the first shape's name.
        std::string name = names.count(mun) ? names.at(mun) : std::string();
        if (name.empty())
            name = b.shapes[shapes.front()].name;
        props["nm_mun"] = name;
        props["ano"] = year;
        const Indicators* row = nullptr;
        if (auto it = pi.byMunicipality.find(mun); it != pi.byMunicipality.end())
            row = rowOfYear(it->second, year);
        for (std::size_t i = 0; i < list.size(); ++i) {
            const auto v = row ? indicatorValue(*row, i) : std::nullopt;
            props[list[i].column] = v ? nlohmann::json(*v) : nlohmann::json(nullptr);
        }
        // One polygon per outer ring; a ring lying inside an earlier outer
        // ring of the municipality is a hole of it.
        nlohmann::json polys = nlohmann::json::array();
        std::vector<const GeoRing*> outers;
        for (std::size_t s : shapes)
            for (const GeoRing& ring : b.shapes[s].rings) {
                nlohmann::json coords = nlohmann::json::array();
                for (const GeoPoint& p : ring)
                    coords.push_back({std::round(p.lon * 1e6) / 1e6, std::round(p.lat * 1e6) / 1e6});
                // An open ring is closed by repeating its first point.
                if (ring.front().lon != ring.back().lon || ring.front().lat != ring.back().lat)
                    coords.push_back(coords.front());
                // Only the ring's first point is tested, and only against outer rings seen
                // earlier, so a hole that comes before its outer ring becomes a polygon of its
                // own.
                std::size_t holeOf = outers.size();
                for (std::size_t o = 0; o < outers.size() && holeOf == outers.size(); ++o)
                    if (insideRing(*outers[o], ring.front()))
                        holeOf = o;
                if (holeOf < outers.size()) {
                    polys[holeOf].push_back(std::move(coords));
                } else {
                    outers.push_back(&ring);
                    polys.push_back(nlohmann::json::array({std::move(coords)}));
                }
            }
        nlohmann::json geometry = {{"type", "MultiPolygon"}, {"coordinates", std::move(polys)}};
        features.push_back({{"type", "Feature"}, {"properties", std::move(props)}, {"geometry", std::move(geometry)}});
    }
    nlohmann::json doc = {{"type", "FeatureCollection"}, {"features", std::move(features)}};
    // dump() with no indent writes compact JSON on one line.
    return doc.dump();
}

} // namespace demovia
