// The chart's widget and print preview, apart from its painting: the
// programs that only write chart files link no widgets.
#include "results/ui/chart_painter.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>

namespace demovia::ui {

void previewChart(const Chart& chart, QWidget* parent)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setFullPage(true);
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(0, 0, 0, 0)));
    printer.setDocName(chartTitle(chart)); // the title of a PDF printed from the preview
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle("Gráfico");
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&chart](QPrinter* target) {
        QPainter painter(target);
        paintOnPage(painter, target->pageLayout().paintRectPixels(target->resolution()), target->resolution(), chart);
    });
    dialog.exec();
}

ChartView::ChartView(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(480, 300);
    setAutoFillBackground(true);
}

void ChartView::setChart(Chart chart)
{
    m_chart = std::move(chart);
    m_has = true;
    update();
}

void ChartView::clear()
{
    m_has = false;
    update();
}

void ChartView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (m_has)
        paintChart(painter, QRectF(rect()), m_chart);
}

} // namespace demovia::ui
