#pragma once
// Choropleth maps of the municipalities of a state, as data: the join of the
// boundaries with the projection, the classes, the colours, the projection
// of the shapes and the legend. The painting (window, PNG, SVG, PDF, printer)
// is in results/ui/map_painter.
#include "data/boundaries.h"
#include "data/text_exchange.h"
#include "results/evaluation.h"
#include "results/indicators.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace demovia {

// ---- the join ---------------------------------------------------------------------

// The 4-digit code within state uf of a shape's code: the IBGE code of 7
// digits (with the check digit) or 6 (state and municipality), or the
// 4-digit code itself. nullopt for a shape of another state or a code that
// is none of these.
std::optional<std::string> shapeMunicipality(const std::string& code, const std::string& uf);

struct BoundaryJoin {
    // Shapes of each municipality (a municipality in several shapes takes all).
    std::map<std::string, std::vector<std::size_t>> shapesOf;
    std::vector<std::string> withoutShape; // municipalities of the projection with no shape
    std::vector<std::size_t> withoutData;  // shapes of the state that no municipality takes
};

// Shapes of other states are passed over, so the whole country's mesh serves.
BoundaryJoin joinBoundaries(const Boundaries& b, const std::string& uf, const std::vector<std::string>& municipalities);

// ---- what is mapped ---------------------------------------------------------------

struct MapValues {
    std::string caption;  // "Índice de envelhecimento"
    std::string period;   // "2024", "2010–2024"
    std::string unit;     // shown after the legend's caption, may be empty
    int decimals = 2;
    bool diverging = false; // around zero: growth and error
    std::vector<std::string> municipalities;     // every one of the projection
    std::map<std::string, double> values;        // the ones with a value
};

// The municipalities' indicator column (as indicatorsResult names it, e.g.
// "ind_envelhec") in year (census 2's year gives census 2). Throws Error for
// an unknown column or a year the indicators lack.
MapValues indicatorMapValues(const ProjectIndicators& pi, const std::string& column, int year);
// Annual growth in % between fromYear and year, compounded:
// ((P(year) / P(fromYear))^(1 / (year - fromYear)) - 1) * 100.
MapValues growthMapValues(const ProjectIndicators& pi, int fromYear, int year);
// The % error of method (projected against observed) of the evaluation; the
// municipalities it left out have no value.
MapValues errorMapValues(const Evaluation& e, const std::string& method);

// Every method compared with municipal totals only (a table with one value
// per municipality, such as SIDRA's 9514, which the evaluation by sex and age
// cannot take): the municipalities' errors and the measures of the state and
// of the size classes; no age groups. observed by 4-digit code.
Evaluation evaluateAgainstTotals(const std::vector<MethodProjection>& methods, const MunicipalTotals& observed,
                                 int year);

// What a map names as VARIABLE: an indicator column, "crescimento" (annual
// growth from fromYear to year) or "erro" (the % error of method in the
// evaluation, which must be given). Throws Error for a variable that cannot
// be mapped as asked.
MapValues projectMapValues(const ProjectIndicators& pi, const std::string& variable, int year,
                           std::optional<int> fromYear, const Evaluation* evaluation, const std::string& method);

// The source line: the projection of the project, the evaluation's
// observed population when erro, and the boundaries (the shipped ones when
// boundariesFile is empty).
std::string mapSourceLine(const std::string& project, const std::string& boundariesFile, bool error);

// ---- classes and colours ----------------------------------------------------------

enum class ClassMethod { Quantiles, EqualIntervals, Typed };

struct ClassRequest {
    ClassMethod method = ClassMethod::Quantiles;
    int classes = 5;            // quantiles and equal intervals
    std::vector<double> breaks; // typed: strictly increasing
};

// "quantis", "iguais" or breaks "N1,N2,..." (regional decimals, so with a
// decimal comma the breaks are separated by ';'). Throws Error.
ClassRequest parseClassRequest(const std::string& typed, const NumberFormat& fmt);

// The class limits L0 < L1 < ... < Lk of the values: class i holds
// L(i) <= v < L(i+1), the last one also its upper limit. Quantiles cut the
// sorted values into groups of equal size (ties keep a value in one class,
// so there may be fewer classes); equal intervals split min..max; typed
// breaks are the inner limits, the outer ones widened to the values.
// splitAtZero adds 0 as a limit inside the range, so that no class mixes
// losses and gains. Throws Error for typed breaks not increasing.
std::vector<double> classLimits(std::vector<double> values, const ClassRequest& r, bool splitAtZero);
// The class of v under limits (0 .. k-1).
int classOf(const std::vector<double>& limits, double v);

// Colours as 0xRRGGBB. Sequential: ColorBrewer YlOrBr, light to dark.
// Diverging: ColorBrewer PuOr, orange below zero, purple above, darker
// farther from zero. Both are safe for red-green colour blindness.
std::vector<std::uint32_t> classColours(const std::vector<double>& limits, bool diverging);
inline constexpr std::uint32_t kNoValueColour = 0xd9d9d9;

// ---- the map -----------------------------------------------------------------------

struct MapPoint {
    double x = 0, y = 0; // east and north, in degrees of latitude
};

struct MapArea {
    std::string mun;  // 4 digits
    std::string name;
    std::vector<std::vector<MapPoint>> rings;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    std::optional<double> value;
    int cls = -1; // -1: no value
};

struct MapClass {
    double lower = 0, upper = 0;
    std::uint32_t colour = 0;
    int count = 0;
    std::string label; // "12,50 a 30,00"
};

struct ChoroplethMap {
    std::string title;    // the variable and the period
    std::string subtitle; // the state
    std::string source;   // "Fonte: ..."
    std::string legendTitle;
    int decimals = 2;
    std::vector<MapArea> areas;
    std::vector<MapClass> classes;
    int noValueCount = 0; // areas drawn with no value
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    std::vector<std::string> withoutShape; // municipalities not drawn
    std::vector<std::string> withoutData;  // names (or codes) of shapes left out
    std::string message; // not empty: nothing to draw, and why
};

struct MapRequest {
    std::string uf;        // two digits
    std::string stateArea; // "Minas Gerais (31)"
    std::string source;    // the source line
    ClassRequest classes;
    NumberFormat format;
};

// Joins, classes and projects. The shapes keep their form at the state's
// latitude: longitudes are scaled by the cosine of the middle latitude of
// the municipalities drawn.
ChoroplethMap choroplethMap(const Boundaries& b, const MapValues& values, const MapRequest& r);

// What the join left out, for the person who made the map: empty when every
// municipality was drawn and every shape of the state used.
std::string mapJoinNote(const ChoroplethMap& m);

// Where the map lies inside a rectangle of the page (y down), its shape kept.
struct MapFrame {
    double scale = 1, left = 0, top = 0; // page = left + (x - minX) * scale, top + (maxY - y) * scale
    double minX = 0, maxY = 0;
    double pageX(double x) const { return left + (x - minX) * scale; }
    double pageY(double y) const { return top + (maxY - y) * scale; }
    double mapX(double px) const { return minX + (px - left) / scale; }
    double mapY(double py) const { return maxY - (py - top) / scale; }
};
MapFrame fitMap(const ChoroplethMap& m, double left, double top, double width, double height);

// The area under a point of the map; -1 when none.
int mapAreaAt(const ChoroplethMap& m, double x, double y);

// The text a hover shows: "Rio Branco (0040): 25,31".
std::string mapAreaText(const ChoroplethMap& m, int area, const NumberFormat& fmt);

// ---- for GIS --------------------------------------------------------------------------

// A GeoJSON FeatureCollection of the municipalities that have a shape, each
// with cd_mun (7-digit IBGE code), nm_mun, ano and the indicator columns of
// year (null where an indicator has no value).
std::string geoJsonLayer(const Boundaries& b, const BoundaryJoin& join, const std::string& uf,
                         const ProjectIndicators& pi, int year, const std::map<std::string, std::string>& names);

} // namespace demovia
