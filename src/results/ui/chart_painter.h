#pragma once
#include "results/charts.h"
#include "results/indicators.h"

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QWidget>

#include <variant>

class QPainter;

namespace demovia::ui {

// Paints the charts laid out in results/charts.h. The same painting serves
// the window, PNG and SVG files and the printer: sizes follow the area
// painted, drawn for 1280 x 800 and scaled.
using Chart = std::variant<PyramidChart, TotalChart, IndicatorChart, ErrorChart>;

void paintChart(QPainter& painter, const QRectF& area, const Chart& chart);

// Loads the fonts the charts are drawn with (Qt's font list and the faces),
// which the first chart would otherwise do: a caller can have it done while
// its figures are read elsewhere. Needs the QGuiApplication.
void loadChartFonts();

// The chart's title, as files and printed pages name it.
QString chartTitle(const Chart& chart);
// The chart on a page (paintable area page, at dpi): 10 mm margins, its
// proportions kept.
void paintOnPage(QPainter& painter, const QRectF& page, double dpi, const Chart& chart);

// The chart as an image (white background) and as SVG. A canvas of the
// size from chartCanvas is painted over instead of a new image.
QImage chartImage(const Chart& chart, QSize size = QSize(1280, 800), QImage canvas = {});
// An image to paint a chart of the size on, its memory already touched: made
// on another thread while the fonts load, it spares the painting the faults
// of a fresh image (a few milliseconds).
QImage chartCanvas(QSize size = QSize(1280, 800));
QByteArray chartSvg(const Chart& chart, QSize size = QSize(1280, 800));
// The chart on an A4 page lying down, the chart's title as the PDF's title.
QByteArray chartPdf(const Chart& chart);
// Writes a .png or .svg file (by its ending), aside and renamed into place; a
// .png is painted on canvas when it is one from chartCanvas.
// False, with why in failure, when the ending is neither or the file cannot
// be written.
bool writeChartFile(const Chart& chart, const QString& file, std::string& failure, QImage canvas = {});
// The reports' print preview, the chart on a landscape page (chart_view.cpp,
// as ChartView).
void previewChart(const Chart& chart, QWidget* parent = nullptr);

// A widget that shows one chart, filling its area.
class ChartView : public QWidget {
public:
    explicit ChartView(QWidget* parent = nullptr);
    void setChart(Chart chart);
    void clear();
    bool hasChart() const { return m_has; }
    const Chart& chart() const { return m_chart; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Chart m_chart;
    bool m_has = false;
};

} // namespace demovia::ui
