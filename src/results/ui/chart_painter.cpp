/*
 * Paints four kinds of chart (an age pyramid, totals over the years, one indicator over the years
 * and a scatter of % errors) with a QPainter on any device, and writes them as PNG, SVG or PDF.
 * paintChart fills the area white and dispatches on the variant's type; each painter draws the
 * titles, then either the chart's message alone or the legend, axes and data. Every size is given
 * for a 1280 x 800 area and scaled by Scale, so the same drawing fits any output. The output
 * functions choose the area: an image or SVG of a given size, or a landscape A4 page with 10 mm
 * margins at 300 dpi kept at 1280:800, and writeChartFile picks among them by extension.
 */
#include "results/ui/chart_painter.h"

#include "data/table.h"
#include "ui/png_encoder.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QSvgGenerator>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace demovia::ui {

namespace {

// Men's blue and women's red mark the bars, lines, legend and census diamonds; in the error chart
// the same two colours mark projections above and below the observed population.
const QColor kMen(52, 101, 164);
const QColor kWomen(204, 72, 72);
const QColor kOutline(20, 20, 20);
const QColor kGrid(215, 215, 215);

QString q(const std::string& s) { return QString::fromStdString(s); }

// Sizes are given for a 1280 x 800 area and scaled to the one painted.
struct Scale {
    double s;
    explicit Scale(const QRectF& area) : s(std::min(area.width() / 1280.0, area.height() / 800.0)) {}
    double operator()(double v) const { return v * s; }
    QFont font(double px, bool bold = false) const
    {
        QFont f;
        f.setFamilies({"Liberation Sans", "Arial", "DejaVu Sans"});
        // Rounded pixel size, never below 1, so a tiny area still yields a valid font.
        f.setPixelSize(std::max(1, static_cast<int>(std::lround(px * s))));
        f.setBold(bold);
        return f;
    }
};

// Title in the band 12..44 and subtitle in 44..68 of the design height; legends sit at 80 and
// plots start at 110.
void titles(QPainter& p, const QRectF& area, const Scale& sc, const std::string& title, const std::string& subtitle)
{
    p.setPen(Qt::black);
    p.setFont(sc.font(22, true));
    p.drawText(QRectF(area.left() + sc(20), area.top() + sc(12), area.width() - sc(40), sc(32)),
               Qt::AlignLeft | Qt::AlignVCenter, q(title));
    p.setFont(sc.font(15));
    p.drawText(QRectF(area.left() + sc(20), area.top() + sc(44), area.width() - sc(40), sc(24)),
               Qt::AlignLeft | Qt::AlignVCenter, q(subtitle));
}

// Fills the plot rectangle with wrapped, centred text in place of the chart.
void message(QPainter& p, const QRectF& plot, const Scale& sc, const std::string& text)
{
    p.setPen(Qt::black);
    p.setFont(sc.font(18));
    p.drawText(plot, Qt::AlignCenter | Qt::TextWordWrap, q(text));
}

// Four corners at distance r above, right, below and left of the centre.
QPolygonF diamondAt(const QPointF& at, double r)
{
    return QPolygonF{at + QPointF(0, -r), at + QPointF(r, 0), at + QPointF(0, r), at + QPointF(-r, 0)};
}

// How a legend entry shows its mark: as the chart draws it.
enum class Mark { Box, Outline, LineDot, Dot, Diamonds };

// One legend entry: its mark and its text; returns the next x. Diamonds draws
// one diamond per colour given (the censuses' three).
double legendEntry(QPainter& p, const Scale& sc, double x, double y, const QColor& fill, Mark mark,
                   const QString& text, const std::vector<QColor>& diamonds = {})
{
    // The swatch is 16 wide by default, 26 for a line with a dot and 16 per colour for diamonds
    // (at least one slot).
    const QRectF box(x, y, sc(16), sc(12));
    double swatch = sc(16);
    switch (mark) {
    case Mark::Outline:
        p.setPen(QPen(kOutline, sc(2)));
        p.setBrush(Qt::NoBrush);
        p.drawRect(box);
        break;
    case Mark::Box:
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRect(box);
        break;
    case Mark::LineDot:
        swatch = sc(26);
        p.setPen(QPen(fill, sc(2.5)));
        p.drawLine(QPointF(x, box.center().y()), QPointF(x + swatch, box.center().y()));
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(QPointF(x + swatch / 2, box.center().y()), sc(3.5), sc(3.5));
        break;
    case Mark::Dot:
        p.setPen(QPen(Qt::white, sc(1)));
        p.setBrush(fill);
        p.drawEllipse(box.center(), sc(5), sc(5));
        break;
    case Mark::Diamonds:
        swatch = sc(16) * static_cast<double>(std::max<std::size_t>(1, diamonds.size()));
        for (std::size_t i = 0; i < diamonds.size(); ++i) {
            p.setPen(QPen(Qt::white, sc(1)));
            p.setBrush(diamonds[i]);
            p.drawPolygon(diamondAt(QPointF(x + sc(8) + sc(16) * static_cast<double>(i), box.center().y()), sc(7)));
        }
        break;
    }
    // Shifts x by the swatch's extra width so the text starts 22 past the usual 16-wide swatch;
    // three diamonds at scale 1 give a 48 swatch and a 32 shift.
    x += swatch - sc(16);
    p.setPen(Qt::black);
    p.setFont(sc.font(14));
    const double w = p.fontMetrics().horizontalAdvance(text);
    p.drawText(QRectF(x + sc(22), y - sc(4), w + sc(4), sc(20)), Qt::AlignLeft | Qt::AlignVCenter, text);
    // The next entry starts 24 past the end of this text.
    return x + sc(22) + w + sc(24);
}

// Men grow leftwards from leftZero and women rightwards from rightZero, with a 56-wide age column
// between them; each half holds axisMax. Rows are stacked from the bottom, index 0 lowest. At
// scale 1 with a 1200-wide plot each half is 572, so half of axisMax draws 286 long.
void paintPyramid(QPainter& p, const QRectF& area, const PyramidChart& c)
{
    const Scale sc(area);
    titles(p, area, sc, c.title, c.subtitle);
    const QRectF plot(area.left() + sc(40), area.top() + sc(110), area.width() - sc(80), area.height() - sc(190));
    if (!c.message.empty()) {
        message(p, plot, sc, c.message);
        return;
    }
    // Legend under the titles.
    double lx = area.left() + sc(20);
    const double ly = area.top() + sc(80);
    lx = legendEntry(p, sc, lx, ly, kMen, Mark::Box, "Homens " + q(c.legend));
    lx = legendEntry(p, sc, lx, ly, kWomen, Mark::Box, "Mulheres " + q(c.legend));
    if (c.hasCompare)
        legendEntry(p, sc, lx, ly, kOutline, Mark::Outline, q(c.compareLegend) + " (contorno)");

    const double labelW = sc(56);
    const double mid = plot.center().x();
    const double half = (plot.width() - labelW) / 2;
    const double leftZero = mid - labelW / 2, rightZero = mid + labelW / 2;
    const double n = static_cast<double>(c.labels.size());
    const double barH = plot.height() / n;
    const auto xOf = [&](double v) { return half * v / c.axisMax; };
    // Top edge of row i: row 0 ends at the plot's bottom.
    const auto yOf = [&](std::size_t i) { return plot.bottom() - barH * static_cast<double>(i + 1); };

    // Grid and axis.
    p.setFont(sc.font(13));
    // Each tick is drawn twice, mirrored on the men's and the women's side.
    for (const AxisTick& t : c.ticks) {
        const double dx = xOf(t.value);
        for (double x : {leftZero - dx, rightZero + dx}) {
            p.setPen(QPen(kGrid, sc(1)));
            p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
            p.setPen(Qt::black);
            p.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + sc(5)));
            p.drawText(QRectF(x - sc(60), plot.bottom() + sc(6), sc(120), sc(20)), Qt::AlignHCenter | Qt::AlignTop,
                       q(t.label));
        }
    }
    p.setPen(Qt::black);
    p.setFont(sc.font(15, true));
    const QString unit = c.percent ? " (% da população)" : " (pessoas)";
    p.drawText(QRectF(plot.left(), plot.bottom() + sc(30), leftZero - plot.left(), sc(24)), Qt::AlignCenter,
               "Homens" + unit);
    p.drawText(QRectF(rightZero, plot.bottom() + sc(30), plot.right() - rightZero, sc(24)), Qt::AlignCenter,
               "Mulheres" + unit);

    // Bars, a thin gap between them when they are tall enough.
    const double gap = barH > sc(6) ? std::max(sc(1), barH * 0.12) : 0;
    p.setPen(Qt::NoPen);
    for (std::size_t i = 0; i < c.men.size(); ++i) {
        const double y = yOf(i) + gap / 2, h = barH - gap;
        p.setBrush(kMen);
        p.drawRect(QRectF(leftZero - xOf(c.men[i]), y, xOf(c.men[i]), h));
        p.setBrush(kWomen);
        p.drawRect(QRectF(rightZero, y, xOf(c.women[i]), h));
    }
    // The outline: a stepped line along the ends of the second population's bars.
    if (c.hasCompare) {
        p.setPen(QPen(kOutline, sc(2)));
        p.setBrush(Qt::NoBrush);
        for (int side = 0; side < 2; ++side) {
            const std::vector<double>& v = side == 0 ? c.compareMen : c.compareWomen;
            const auto at = [&](double value) { return side == 0 ? leftZero - xOf(value) : rightZero + xOf(value); };
            const double zero = side == 0 ? leftZero : rightZero;
            // Starts at zero on the bottom line and, row by row, runs along the end of each
            // value's bar, making steps; it closes back to zero at the top of the last row.
            QPainterPath path(QPointF(zero, plot.bottom()));
            for (std::size_t i = 0; i < v.size(); ++i) {
                path.lineTo(at(v[i]), yOf(i) + barH);
                path.lineTo(at(v[i]), yOf(i));
            }
            path.lineTo(zero, yOf(v.size() - 1));
            p.drawPath(path);
        }
    }
    // Age labels in the middle: all groups, every fifth single age.
    p.setPen(Qt::black);
    p.setFont(sc.font(c.labels.size() > 20 ? 12 : 13));
    // More than 20 labels means single ages: with 81 labels, ages 0, 5, ..., 80 are written, the
    // last always included; fewer labels are all written.
    const std::size_t every = c.labels.size() > 20 ? 5 : 1;
    for (std::size_t i = 0; i < c.labels.size(); ++i)
        if (i % every == 0 || i + 1 == c.labels.size())
            p.drawText(QRectF(leftZero, yOf(i) + barH / 2 - sc(10), labelW, sc(20)), Qt::AlignCenter, q(c.labels[i]));
    p.setFont(sc.font(13, true));
    p.drawText(QRectF(leftZero - sc(10), plot.top() - sc(24), labelW + sc(20), sc(20)), Qt::AlignCenter, "Idade");
}

// The axes of a chart over the years: the value marks with their grid lines
// (zero darker when it lies inside), the year marks and "Ano".
template <class X, class Y>
void yearAxes(QPainter& p, const QRectF& area, const QRectF& plot, const Scale& sc, const std::vector<AxisTick>& ticks,
              const std::vector<int>& yearTicks, const X& xOf, const Y& yOf)
{
    p.setFont(sc.font(13));
    for (const AxisTick& t : ticks) {
        const double y = yOf(t.value);
        // Compared by address, so a zero that is the first tick (the axis floor) keeps the light
        // grid colour and only a zero inside the range is darker.
        const bool innerZero = t.value == 0 && &t != &ticks.front();
        p.setPen(QPen(innerZero ? QColor(120, 120, 120) : kGrid, sc(1)));
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        p.setPen(Qt::black);
        p.drawText(QRectF(area.left(), y - sc(10), plot.left() - area.left() - sc(8), sc(20)),
                   Qt::AlignRight | Qt::AlignVCenter, q(t.label));
    }
    for (int year : yearTicks) {
        const double x = xOf(year);
        p.setPen(Qt::black);
        p.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + sc(5)));
        p.drawText(QRectF(x - sc(40), plot.bottom() + sc(6), sc(80), sc(20)), Qt::AlignHCenter | Qt::AlignTop,
                   QString::number(year));
    }
    p.setPen(QPen(Qt::black, sc(1.5)));
    p.drawLine(plot.bottomLeft(), plot.bottomRight());
    p.drawLine(plot.bottomLeft(), plot.topLeft());
    p.setFont(sc.font(15, true));
    p.drawText(QRectF(plot.left(), plot.bottom() + sc(32), plot.width(), sc(24)), Qt::AlignCenter, "Ano");
}

void paintTotals(QPainter& p, const QRectF& area, const TotalChart& c)
{
    const Scale sc(area);
    titles(p, area, sc, c.title, c.subtitle);
    // The 130 left margin leaves room for the value labels and the rotated axis title.
    const QRectF plot(area.left() + sc(130), area.top() + sc(110), area.width() - sc(170), area.height() - sc(180));
    if (!c.message.empty()) {
        message(p, plot, sc, c.message);
        return;
    }
    double lx = area.left() + sc(20);
    const double ly = area.top() + sc(80);
    lx = legendEntry(p, sc, lx, ly, Qt::black, Mark::LineDot, "Ambos os sexos");
    lx = legendEntry(p, sc, lx, ly, kMen, Mark::LineDot, "Homens");
    lx = legendEntry(p, sc, lx, ly, kWomen, Mark::LineDot, "Mulheres");
    if (!c.censuses.empty())
        legendEntry(p, sc, lx, ly, Qt::black, Mark::Diamonds, "Censos: ambos os sexos, homens, mulheres",
                    {QColor(Qt::black), kMen, kWomen});

    // At least 1, so a chart of a single year does not divide by zero; that year then sits at the
    // left edge.
    const double span = std::max(1, c.lastYear - c.firstYear);
    const auto xOf = [&](double year) { return plot.left() + plot.width() * (year - c.firstYear) / span; };
    // The value axis runs from 0 at the bottom to axisMax at the top.
    const auto yOf = [&](double v) { return plot.bottom() - plot.height() * v / c.axisMax; };

    yearAxes(p, area, plot, sc, c.ticks, c.yearTicks, xOf, yOf);
    p.save();
    // Rotated a quarter turn to write "Pessoas" upwards along the left edge.
    p.translate(area.left() + sc(22), plot.center().y());
    p.rotate(-90);
    p.drawText(QRectF(-sc(150), -sc(12), sc(300), sc(24)), Qt::AlignCenter, "Pessoas");
    p.restore();

    // The censuses: a dashed line at the year and its name under the series,
    // their totals as diamonds over them, so that no line hides a census. Men
    // and women stand either side of the year: their totals are often close
    // enough for one diamond to cover the other.
    for (const CensusMark& m : c.censuses) {
        const double x = xOf(m.year);
        p.setPen(QPen(QColor(120, 120, 120), sc(1.5), Qt::DashLine));
        p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        p.setPen(Qt::black);
        p.setFont(sc.font(13, true));
        p.drawText(QRectF(x + sc(4), plot.top(), sc(160), sc(20)), Qt::AlignLeft | Qt::AlignVCenter, q(m.label));
    }
    // The three series.
    for (auto [series, color] : {std::pair{&c.both, QColor(Qt::black)}, std::pair{&c.men, kMen},
                                 std::pair{&c.women, kWomen}}) {
        QPolygonF line;
        for (std::size_t i = 0; i < c.years.size(); ++i)
            line << QPointF(xOf(c.years[i]), yOf((*series)[i]));
        p.setPen(QPen(color, sc(2.5)));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(line);
        p.setBrush(color);
        p.setPen(Qt::NoPen);
        for (const QPointF& pt : line)
            p.drawEllipse(pt, sc(3), sc(3));
    }
    for (const CensusMark& m : c.censuses) {
        const double x = xOf(m.year);
        // Men and women sit 9 design pixels left and right of the census year, both sexes on it.
        for (auto [v, color, dx] : {std::tuple{m.both, QColor(Qt::black), 0.0}, std::tuple{m.men, kMen, -sc(9)},
                                    std::tuple{m.women, kWomen, sc(9)}}) {
            p.setPen(QPen(Qt::white, sc(1.5)));
            p.setBrush(color);
            p.drawPolygon(diamondAt(QPointF(x + dx, yOf(v)), sc(8)));
        }
    }
}

// One indicator over the years: a line through the years that have a value,
// the vertical axis over the values' range with zero in it.
void paintIndicator(QPainter& p, const QRectF& area, const IndicatorChart& c)
{
    const Scale sc(area);
    titles(p, area, sc, c.title, c.subtitle);
    const QRectF plot(area.left() + sc(130), area.top() + sc(110), area.width() - sc(170), area.height() - sc(180));
    if (!c.message.empty()) {
        message(p, plot, sc, c.message);
        return;
    }
    // Same year scale as the totals; the value axis maps axisMin..axisMax onto the plot's height.
    const double span = std::max(1, c.lastYear - c.firstYear);
    const double range = c.axisMax - c.axisMin;
    const auto xOf = [&](double year) { return plot.left() + plot.width() * (year - c.firstYear) / span; };
    const auto yOf = [&](double v) { return plot.bottom() - plot.height() * (v - c.axisMin) / range; };

    yearAxes(p, area, plot, sc, c.ticks, c.yearTicks, xOf, yOf);
    p.save();
    p.translate(area.left() + sc(22), plot.center().y());
    p.rotate(-90);
    p.setFont(sc.font(15, true));
    p.drawText(QRectF(-plot.height() / 2, -sc(12), plot.height(), sc(24)), Qt::AlignCenter, q(c.axisLabel));
    p.restore();

    double lx = area.left() + sc(20);
    const double ly = area.top() + sc(80);
    lx = legendEntry(p, sc, lx, ly, kMen, Mark::LineDot, "Anos projetados");
    // A diamond entry is added for the first point whose label is not its year written out, and
    // only that first one.
    for (std::size_t i = 0; i < c.years.size(); ++i)
        if (c.labels[i] != std::to_string(c.years[i])) {
            legendEntry(p, sc, lx, ly, Qt::black, Mark::Diamonds, q(c.labels[i]), {QColor(Qt::black)});
            break;
        }

    QPolygonF line;
    for (std::size_t i = 0; i < c.years.size(); ++i)
        line << QPointF(xOf(c.years[i]), yOf(c.values[i]));
    p.setPen(QPen(kMen, sc(2.5)));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(line);
    p.setPen(Qt::NoPen);
    for (std::size_t i = 0; i < c.years.size(); ++i) {
        // The census is the one point that is not a projected year: a diamond.
        const QPointF at = line[static_cast<int>(i)];
        // Projected years are men's-blue dots; a point labelled otherwise is a black diamond.
        p.setBrush(c.labels[i] == std::to_string(c.years[i]) ? kMen : QColor(Qt::black));
        if (c.labels[i] == std::to_string(c.years[i]))
            p.drawEllipse(at, sc(3.5), sc(3.5));
        else
            p.drawPolygon(diamondAt(at, sc(7)));
    }
}

// The % error of each municipality against its observed population: the
// horizontal axis in powers of ten, the size classes' bounds dashed, zero
// darker.
void paintErrors(QPainter& p, const QRectF& area, const ErrorChart& c)
{
    const Scale sc(area);
    titles(p, area, sc, c.title, c.subtitle);
    const QRectF plot(area.left() + sc(130), area.top() + sc(110), area.width() - sc(170), area.height() - sc(180));
    if (!c.message.empty()) {
        message(p, plot, sc, c.message);
        return;
    }
    // Horizontal positions are linear in log10, so xMin and xMax must be positive: with 1000 and
    // 1000000, l0 = 3 and l1 = 6, and 10000 lands a third of the way across.
    const double l0 = std::log10(c.xMin), l1 = std::log10(c.xMax);
    const auto xOf = [&](double v) { return plot.left() + plot.width() * (std::log10(v) - l0) / (l1 - l0); };
    const auto yOf = [&](double v) { return plot.bottom() - plot.height() * (v - c.yMin) / (c.yMax - c.yMin); };

    p.setFont(sc.font(13));
    for (const AxisTick& t : c.yTicks) {
        const double y = yOf(t.value);
        // The zero error line is drawn darker and thicker than the other grid lines.
        p.setPen(QPen(t.value == 0 ? QColor(60, 60, 60) : kGrid, sc(t.value == 0 ? 1.5 : 1)));
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        p.setPen(Qt::black);
        p.drawText(QRectF(area.left(), y - sc(10), plot.left() - area.left() - sc(8), sc(20)),
                   Qt::AlignRight | Qt::AlignVCenter, q(t.label));
    }
    for (const AxisTick& t : c.xTicks) {
        const double x = xOf(t.value);
        p.setPen(QPen(kGrid, sc(1)));
        p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        p.setPen(Qt::black);
        p.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + sc(5)));
        p.drawText(QRectF(x - sc(60), plot.bottom() + sc(6), sc(120), sc(20)), Qt::AlignHCenter | Qt::AlignTop,
                   q(t.label));
    }
    for (const AxisTick& b : c.classBounds) {
        const double x = xOf(b.value);
        p.setPen(QPen(QColor(120, 120, 120), sc(1.5), Qt::DashLine));
        p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        p.setPen(Qt::black);
        p.setFont(sc.font(13, true));
        p.drawText(QRectF(x + sc(4), plot.top(), sc(160), sc(20)), Qt::AlignLeft | Qt::AlignVCenter, q(b.label));
    }
    p.setPen(QPen(Qt::black, sc(1.5)));
    p.drawLine(plot.bottomLeft(), plot.bottomRight());
    p.drawLine(plot.bottomLeft(), plot.topLeft());
    p.setFont(sc.font(15, true));
    p.drawText(QRectF(plot.left(), plot.bottom() + sc(32), plot.width(), sc(24)), Qt::AlignCenter,
               "População observada (escala logarítmica)");
    p.save();
    p.translate(area.left() + sc(22), plot.center().y());
    p.rotate(-90);
    p.drawText(QRectF(-sc(150), -sc(12), sc(300), sc(24)), Qt::AlignCenter, "Erro %");
    p.restore();

    p.setPen(QPen(Qt::white, sc(1)));
    for (const ErrorPoint& e : c.points) {
        // An error of exactly zero takes the "above" colour.
        p.setBrush(e.error >= 0 ? kMen : kWomen);
        p.drawEllipse(QPointF(xOf(e.observed), yOf(e.error)), sc(5), sc(5));
    }
    double lx = area.left() + sc(20);
    const double ly = area.top() + sc(80);
    lx = legendEntry(p, sc, lx, ly, kMen, Mark::Dot, "Projeção acima da observada");
    legendEntry(p, sc, lx, ly, kWomen, Mark::Dot, "Projeção abaixo da observada");
}

} // namespace

// Every chart type has a title, so the visit works for any alternative.
QString chartTitle(const Chart& chart)
{
    return std::visit([](const auto& c) { return q(c.title); }, chart);
}

void paintChart(QPainter& painter, const QRectF& area, const Chart& chart)
{
    // Saved and restored so the caller's painter keeps its pen, brush, font and transform.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.fillRect(area, Qt::white);
    if (const auto* pyramid = std::get_if<PyramidChart>(&chart))
        paintPyramid(painter, area, *pyramid);
    else if (const auto* totals = std::get_if<TotalChart>(&chart))
        paintTotals(painter, area, *totals);
    else if (const auto* errors = std::get_if<ErrorChart>(&chart))
        paintErrors(painter, area, *errors);
    else
        paintIndicator(painter, area, std::get<IndicatorChart>(chart));
    painter.restore();
}

void loadChartFonts()
{
    // Measures text in both weights with the chart's font at design size; the widths are
    // discarded, only the font lookup happens here.
    const Scale sc(QRectF(0, 0, 1280, 800));
    for (bool bold : {false, true})
        QFontMetricsF(sc.font(15, bold)).horizontalAdvance(QStringLiteral("0123456789 Censo Ano"));
}

// A white RGB32 image that chartImage can later paint into instead of allocating its own.
QImage chartCanvas(QSize size)
{
    QImage canvas(size, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    return canvas;
}

QImage chartImage(const Chart& chart, QSize size, QImage canvas)
{
    // Not filled here: paintChart paints the whole area white first.
    QImage image = canvas.size() == size && canvas.format() == QImage::Format_RGB32
                       ? std::move(canvas)
                       : QImage(size, QImage::Format_RGB32);
    QPainter painter(&image);
    paintChart(painter, QRectF(QPointF(0, 0), QSizeF(size)), chart);
    painter.end();
    return image;
}

QByteArray chartSvg(const Chart& chart, QSize size)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(size);
    // The view box equals the size, so one painted unit is one SVG unit.
    svg.setViewBox(QRect(QPoint(0, 0), size));
    svg.setTitle(chartTitle(chart));
    svg.setDescription("Demovia 2.0");
    QPainter painter;
    // An empty array signals failure; writeChartFile reports it as a chart it could not draw.
    if (!painter.begin(&svg))
        return {};
    paintChart(painter, QRectF(QPointF(0, 0), QSizeF(size)), chart);
    painter.end();
    return bytes;
}

void paintOnPage(QPainter& painter, const QRectF& page, double dpi, const Chart& chart)
{
    // Ten millimetres in device pixels: at 300 dpi about 118 on each side.
    const double margin = 10.0 / 25.4 * dpi;
    QRectF area = page.adjusted(margin, margin, -margin, -margin);
    // Shrinks the area to 1280:800 from its top-left corner: A4 landscape at 300 dpi is about 3508
    // x 2480, minus margins 3272 x 2244; 3272 x 800 / 1280 is about 2045, so the chart is 3272 x
    // 2045.
    const double h = std::min(area.height(), area.width() * 800.0 / 1280.0);
    area.setHeight(h);
    area.setWidth(h * 1280.0 / 800.0);
    paintChart(painter, area, chart);
}

QByteArray chartPdf(const Chart& chart)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(0, 0, 0, 0)));
        writer.setResolution(300);
        // The title a PDF reader shows in its window and lists.
        writer.setTitle(chartTitle(chart));
        writer.setCreator("Demovia 2.0");
        QPainter painter;
        if (!painter.begin(&writer))
            return {};
        paintOnPage(painter, writer.pageLayout().paintRectPixels(writer.resolution()), writer.resolution(), chart);
        painter.end();
    }
    return bytes;
}

bool writeChartFile(const Chart& chart, const QString& file, std::string& failure, QImage canvas)
{
    QByteArray bytes;
    // The extension is matched without regard to case; a PNG is always 1280 x 800.
    const QString lower = file.toLower();
    if (lower.endsWith(".svg")) {
        bytes = chartSvg(chart);
    } else if (lower.endsWith(".pdf")) {
        bytes = chartPdf(chart);
    } else if (lower.endsWith(".png")) {
        // Painted on white, the chart is opaque: RGB without alpha.
        bytes = encodeOpaquePng(chartImage(chart, QSize(1280, 800), std::move(canvas)));
    } else {
        failure = "O arquivo do gráfico deve terminar em .png, .svg ou .pdf: " + file.toStdString();
        return false;
    }
    if (bytes.isEmpty()) {
        failure = "Não foi possível desenhar o gráfico.";
        return false;
    }
    try {
        // The file is replaced atomically; any write error becomes the failure text and the result
        // is false.
        writeFileAtomically(fs::path(file.toStdString()), bytes.toStdString());
    } catch (const std::exception& e) {
        failure = e.what();
        return false;
    }
    return true;
}

} // namespace demovia::ui
