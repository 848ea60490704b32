#pragma once
#include "results/maps.h"

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <string>

class QPainter;

namespace demovia::ui {

// Paints the choropleth maps laid out in results/maps.h: title and state at
// the top, the map at the left, the legend (classes, limits, counts) at the
// right and the source line below. Drawn for 1280 x 900 and scaled, one
// painting for the window, PNG, SVG, PDF and the printer.
inline constexpr QSize kMapSize(1280, 900);

// highlight: an area drawn with a heavy outline (-1: none).
void paintMap(QPainter& painter, const QRectF& area, const ChoroplethMap& map, int highlight = -1);
// Where the shapes lie when the map fills area (for the pointer).
MapFrame mapFrameIn(const QRectF& area, const ChoroplethMap& map);

QImage mapImage(const ChoroplethMap& map, QSize size = kMapSize);
// Writes a .png, .svg or .pdf file (by its ending) through the write door.
// False, with why in failure, when the ending is none of these or the file
// cannot be written.
bool writeMapFile(const ChoroplethMap& map, const QString& file, std::string& failure);
// The reports' print preview, the map on a landscape page.
void previewMap(const ChoroplethMap& map, QWidget* parent = nullptr);

// Shows one map; hovering names the municipality and its value (tooltip and
// hovered), a click hands its code to selected.
class MapView : public QWidget {
public:
    explicit MapView(QWidget* parent = nullptr);
    void setMap(ChoroplethMap map, NumberFormat format);
    void clear();
    bool hasMap() const { return m_has; }
    const ChoroplethMap& map() const { return m_map; }
    int highlighted() const { return m_highlight; }
    // The area under a point of the widget; -1 when none.
    int areaAt(QPointF pos) const;

    std::function<void(const std::string& text)> hovered;
    std::function<void(const std::string& mun)> selected;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    ChoroplethMap m_map;
    NumberFormat m_format;
    bool m_has = false;
    int m_highlight = -1;
    int m_hover = -1;
};

} // namespace demovia::ui
