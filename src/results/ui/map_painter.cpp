/*
 * Paints a choropleth into any rectangle using one 1280 x 900 layout, scaled evenly to fit. The
 * title and subtitle go at the top, the plot at the left, the legend at the right and the source
 * line at the bottom. paintMap serves the MapView, the PNG image, the SVG and PDF writers and the
 * print preview alike, so all of them share the same placement. mapFrameIn repeats the plot
 * placement so the view can turn pointer positions back into map coordinates for mapAreaAt.
 * writeMapFile renders into memory first and writes the file only when bytes were produced.
 */
#include "results/ui/map_painter.h"

#include "data/atomic_file.h"

#include <QBuffer>
#include <QMouseEvent>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QSvgGenerator>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace demovia::ui {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// Reads 0xRRGGBB: bits 16–23 red, 8–15 green, 0–7 blue, and higher bits are ignored. Example:
// 0x336699 gives (51, 102, 153).
QColor rgb(std::uint32_t c) { return QColor((c >> 16) & 0xff, (c >> 8) & 0xff, c & 0xff); }

struct Scale {
    // The smaller ratio keeps the frame undistorted inside the area. Example: a 640 x 900 area
    // gives 0.5 against 1.0, so s = 0.5 and the painting fills 640 x 450 from the top-left.
    double s;
    explicit Scale(const QRectF& area)
        : s(std::min(area.width() / kMapSize.width(), area.height() / kMapSize.height()))
    {
    }
    double operator()(double v) const { return v * s; }
    QFont font(double px, bool bold = false) const
    {
        QFont f;
        f.setFamilies({"Liberation Sans", "Arial", "DejaVu Sans"});
        // Rounded and kept at least 1 pixel, since the pixel size must be positive. Example: s =
        // 0.05 turns 16 into 0.8, which rounds to 1.
        f.setPixelSize(std::max(1, static_cast<int>(std::lround(px * s))));
        f.setBold(bold);
        return f;
    }
};

// The parts of the page, in the 1280 x 900 frame scaled into area.
QRectF part(const QRectF& area, const Scale& sc, double x, double y, double w, double h)
{
    return QRectF(area.left() + sc(x), area.top() + sc(y), sc(w), sc(h));
}

// An 890 x 760 box at (20, 84), ending at x 910, left of the legend column that starts at x 930.
QRectF plotRect(const QRectF& area, const Scale& sc) { return part(area, sc, 20, 84, 890, 760); }

QPainterPath areaPath(const MapArea& a, const MapFrame& f)
{
    QPainterPath path;
    // All rings share one path, and odd-even filling turns a ring lying inside another into a
    // hole.
    path.setFillRule(Qt::OddEvenFill);
    for (const auto& ring : a.rings) {
        QPolygonF poly;
        poly.reserve(static_cast<qsizetype>(ring.size()));
        for (const MapPoint& p : ring)
            poly << QPointF(f.pageX(p.x), f.pageY(p.y));
        path.addPolygon(poly);
        path.closeSubpath();
    }
    return path;
}

// Keeps at most `most` names and adds ", ..." when there are more. Example: 14 names with most 12
// give the first 12 and then ", ...".
std::string joinList(const std::vector<std::string>& items, std::size_t most)
{
    std::string out;
    for (std::size_t i = 0; i < items.size() && i < most; ++i)
        out += (i ? ", " : "") + items[i];
    if (items.size() > most)
        out += ", ...";
    return out;
}

} // namespace

// Must compute the same plot box and fitMap call as paintMap, or pointer hits would drift from the
// drawn shapes.
MapFrame mapFrameIn(const QRectF& area, const ChoroplethMap& map)
{
    const Scale sc(area);
    const QRectF plot = plotRect(area, sc);
    return fitMap(map, plot.left(), plot.top(), plot.width(), plot.height());
}

void paintMap(QPainter& p, const QRectF& area, const ChoroplethMap& map, int highlight)
{
    const Scale sc(area);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);

    p.setPen(Qt::black);
    p.setFont(sc.font(24, true));
    p.drawText(part(area, sc, 20, 10, 1240, 36), Qt::AlignLeft | Qt::AlignVCenter, q(map.title));
    p.setFont(sc.font(16));
    p.drawText(part(area, sc, 20, 46, 1240, 26), Qt::AlignLeft | Qt::AlignVCenter, q(map.subtitle));

    const QRectF plot = plotRect(area, sc);
    // With no areas, only the title, subtitle and message are painted; there is no legend and no
    // source line.
    if (map.areas.empty()) {
        p.setFont(sc.font(18));
        p.drawText(plot, Qt::AlignCenter | Qt::TextWordWrap, q(map.message));
        p.restore();
        return;
    }

    const MapFrame f = fitMap(map, plot.left(), plot.top(), plot.width(), plot.height());
    // Thin white borders keep small municipalities readable among large ones.
    p.setPen(QPen(QColor(255, 255, 255), sc(0.6)));
    for (const MapArea& a : map.areas) {
        // A negative cls marks an area without a value; any other cls indexes map.classes for its
        // colour.
        p.setBrush(a.cls >= 0 ? rgb(map.classes[static_cast<std::size_t>(a.cls)].colour) : rgb(kNoValueColour));
        p.drawPath(areaPath(a, f));
    }
    // An index outside the areas, such as the default -1, draws no outline.
    if (highlight >= 0 && highlight < static_cast<int>(map.areas.size())) {
        p.setPen(QPen(Qt::black, sc(2.5)));
        p.setBrush(Qt::NoBrush);
        p.drawPath(areaPath(map.areas[static_cast<std::size_t>(highlight)], f));
    }

    // The legend: the caption, one row per class (colour, limits, how many).
    double y = 100;
    p.setPen(Qt::black);
    p.setFont(sc.font(16, true));
    const QRectF caption = part(area, sc, 930, y, 330, 48);
    p.drawText(caption, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, q(map.legendTitle));
    y += 56;
    p.setFont(sc.font(15));
    // row captures y by reference and advances it, so rows stack in the order they are called.
    auto row = [&](const QColor& fill, const QString& text, const QString& count) {
        p.setPen(QPen(QColor(120, 120, 120), sc(0.8)));
        p.setBrush(fill);
        p.drawRect(part(area, sc, 930, y + 3, 34, 22));
        p.setPen(Qt::black);
        p.drawText(part(area, sc, 974, y, 210, 28), Qt::AlignLeft | Qt::AlignVCenter, text);
        p.drawText(part(area, sc, 1180, y, 80, 28), Qt::AlignRight | Qt::AlignVCenter, count);
        y += 32;
    };
    for (const MapClass& c : map.classes)
        row(rgb(c.colour), q(c.label), QString::number(c.count));
    // The "sem valor" row appears only when some area has no value.
    if (map.noValueCount > 0)
        row(rgb(kNoValueColour), "sem valor", QString::number(map.noValueCount));
    p.setFont(sc.font(13));
    p.setPen(QColor(60, 60, 60));
    p.drawText(part(area, sc, 930, y + 4, 330, 22), Qt::AlignLeft | Qt::AlignVCenter,
               QString("%1 municípios no mapa").arg(map.areas.size()));
    y += 34;
    std::string notes;
    // At most 12 municipalities without a shape and 6 shapes without data are named, in a box 300
    // units tall under the count line.
    if (!map.withoutShape.empty())
        notes += std::to_string(map.withoutShape.size()) + " município(s) sem forma na malha: " +
                 joinList(map.withoutShape, 12) + ".\n";
    if (!map.withoutData.empty())
        notes += std::to_string(map.withoutData.size()) + " forma(s) da malha sem dados: " +
                 joinList(map.withoutData, 6) + ".";
    if (!notes.empty())
        p.drawText(part(area, sc, 930, y, 330, 300), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, q(notes));

    p.setFont(sc.font(13));
    p.setPen(QColor(60, 60, 60));
    p.drawText(part(area, sc, 20, 856, 1240, 34), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, q(map.source));
    p.restore();
}

QImage mapImage(const ChoroplethMap& map, QSize size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    paintMap(painter, QRectF(QPointF(0, 0), QSizeF(size)), map);
    painter.end();
    return image;
}

bool writeMapFile(const ChoroplethMap& map, const QString& file, std::string& failure)
{
    // Rendering into memory first means a failed rendering never touches the file on disk, and an
    // empty buffer is treated as failure below.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const QString lower = file.toLower();
    if (lower.endsWith(".svg")) {
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setSize(kMapSize);
        svg.setViewBox(QRect(QPoint(0, 0), kMapSize));
        svg.setTitle(q(map.title));
        svg.setDescription("Demovia 2.0");
        QPainter painter;
        // If begin fails, nothing is painted and the empty buffer is reported below.
        if (painter.begin(&svg)) {
            paintMap(painter, QRectF(QPointF(0, 0), QSizeF(kMapSize)), map);
            painter.end();
        }
    } else if (lower.endsWith(".png")) {
        // A failed PNG encoding clears any partial bytes so the empty check catches it.
        if (!mapImage(map).save(&buffer, "PNG"))
            bytes.clear();
    } else if (lower.endsWith(".pdf")) {
        QPdfWriter pdf(&buffer);
        pdf.setTitle(q(map.title));
        pdf.setCreator("Demovia 2.0");
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(10, 10, 10, 10),
                                      QPageLayout::Millimeter));
        // At 300 dpi the paint rectangle inside the 10 mm margins is measured in pixels, and the
        // map fills its size.
        pdf.setResolution(300);
        QPainter painter;
        if (painter.begin(&pdf)) {
            const QRectF page = pdf.pageLayout().paintRectPixels(pdf.resolution());
            paintMap(painter, QRectF(QPointF(0, 0), page.size()), map);
            painter.end();
        }
    } else {
        failure = "O arquivo do mapa deve terminar em .png, .svg ou .pdf: " + file.toStdString();
        return false;
    }
    buffer.close();
    if (bytes.isEmpty()) {
        failure = "Não foi possível desenhar o mapa.";
        return false;
    }
    try {
        writeFileAtomically(fs::path(file.toStdString()), std::string_view(bytes.constData(), bytes.size()));
    } catch (const std::exception& e) {
        failure = e.what();
        return false;
    }
    return true;
}

void previewMap(const ChoroplethMap& map, QWidget* parent)
{
    // The page is set to full size with no margins; a 10 mm margin is then taken off by hand in
    // paintRequested.
    QPrinter printer(QPrinter::HighResolution);
    printer.setFullPage(true);
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(0, 0, 0, 0)));
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle("Mapa");
    // The map is captured by reference. dialog.exec() runs until the preview closes, before
    // previewMap returns, so map outlives every paint request.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&map](QPrinter* target) {
        QPainter painter(target);
        const QRectF page = target->pageLayout().paintRectPixels(target->resolution());
        // 10 mm in device pixels is 10 / 25.4 inches times the resolution. Example: at 1200 dpi
        // this is about 472 pixels.
        const double margin = 10.0 / 25.4 * target->resolution();
        paintMap(painter, page.adjusted(margin, margin, -margin, -margin), map);
    });
    dialog.exec();
}

MapView::MapView(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(480, 340);
    // Mouse tracking makes moves with no button pressed reach mouseMoveEvent, which is what hover
    // needs.
    setMouseTracking(true);
}

void MapView::setMap(ChoroplethMap map, NumberFormat format)
{
    m_map = std::move(map);
    m_format = format;
    m_has = true;
    // The old highlight and hover indices belonged to the previous map's areas, so they are reset.
    m_highlight = m_hover = -1;
    update();
}

void MapView::clear()
{
    m_has = false;
    m_highlight = m_hover = -1;
    update();
}

int MapView::areaAt(QPointF pos) const
{
    if (!m_has || m_map.areas.empty())
        return -1;
    // The frame is recomputed from the current widget size on every call, so hits stay aligned
    // after a resize.
    const MapFrame f = mapFrameIn(QRectF(rect()), m_map);
    return mapAreaAt(m_map, f.mapX(pos.x()), f.mapY(pos.y()));
}

void MapView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (m_has)
        paintMap(painter, QRectF(rect()), m_map, m_highlight);
}

void MapView::mouseMoveEvent(QMouseEvent* event)
{
    const int a = areaAt(event->position());
    // Acts only when the area under the pointer changes, so the tooltip and hovered fire once per
    // change rather than on every move.
    if (a == m_hover)
        return;
    m_hover = a;
    const std::string text = mapAreaText(m_map, a, m_format);
    // Empty text hides the tooltip.
    if (text.empty())
        QToolTip::hideText();
    else
        QToolTip::showText(event->globalPosition().toPoint(), q(text), this);
    if (hovered)
        hovered(text);
}

void MapView::mousePressEvent(QMouseEvent* event)
{
    const int a = areaAt(event->position());
    // A click outside every area keeps the previous highlight and reports nothing.
    if (a < 0)
        return;
    m_highlight = a;
    update();
    if (selected)
        selected(m_map.areas[static_cast<std::size_t>(a)].mun);
}

} // namespace demovia::ui
