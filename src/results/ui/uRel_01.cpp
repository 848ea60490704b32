/*
 * Draws report documents onto paged devices: a print preview, a PDF in memory or a PDF file.
 * drawPage lays each document out in millimetres as boxes, lines and texts. reportTextWidth gives
 * text widths for that layout, while drawing converts millimetres with each device's own dpi.
 * Several documents can go to one device as sections. A section whose paper turn differs from the
 * device's either gets the new layout or, when that is refused or the device is a printer, is
 * drawn rotated on the old one.
 */
#include "results/ui/uRel_01.h"

#include "data/table.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include <map>
#include <memory>
#include <utility>

namespace demovia::ui {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

Qt::Alignment alignmentOf(TextAlign a)
{
    // Left, like any value not listed, falls through to left alignment, vertically centred like
    // Right.
    switch (a) {
    case TextAlign::Right:
        return Qt::AlignRight | Qt::AlignVCenter;
    case TextAlign::Center:
        return Qt::AlignCenter;
    case TextAlign::Left:
        break;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

QPageLayout pageLayoutOf(const ReportDocument& doc)
{
    // Letter is used for every paper other than A4; with zero margins, page coordinates start at
    // the paper's corner.
    return QPageLayout(QPageSize(doc.paper == Paper::A4 ? QPageSize::A4 : QPageSize::Letter),
                       doc.landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
}

} // namespace

QFont reportFont(double points, bool bold)
{
    QFont f;
    // Arial where it exists; Liberation Sans has the same metrics elsewhere.
    f.setFamilies({"Arial", "Liberation Sans"});
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

TextWidth reportTextWidth()
{
    // Measured on a 1200 dpi surface, as the printer and the PDF draw, so
    // that no screen's hinting makes a text look narrower than it prints.
    struct Metrics {
        QImage surface{1, 1, QImage::Format_RGB32};
        std::map<std::pair<int, bool>, std::unique_ptr<QFontMetricsF>> byFont;
        Metrics()
        {
            // 1200 dots per inch over 0.0254 m per inch gives 47244 dots per metre after
            // truncation.
            const int dotsPerMetre = static_cast<int>(1200 / 0.0254);
            surface.setDotsPerMeterX(dotsPerMetre);
            surface.setDotsPerMeterY(dotsPerMetre);
        }
    };
    // The cache is shared by every copy of the returned function and lives as long as the last of
    // them.
    auto metrics = std::make_shared<Metrics>();
    return [metrics](const std::string& text, double points, bool bold) {
        // Sizes are keyed in rounded hundredths of a point, so 10.5 pt bold becomes {1050, true};
        // metrics are built once per key.
        const std::pair<int, bool> key{static_cast<int>(points * 100 + 0.5), bold};
        auto& fm = metrics->byFont[key];
        if (!fm)
            fm = std::make_unique<QFontMetricsF>(reportFont(points, bold), &metrics->surface);
        // Converts 1200 dpi dots to millimetres: an advance of 600 dots is 600 × 25.4 / 1200 =
        // 12.7 mm.
        return fm->horizontalAdvance(q(text)) * 25.4 / 1200.0;
    };
}

void setUpReportDevice(const ReportDocument& doc, QPagedPaintDevice& device)
{
    if (auto* printer = dynamic_cast<QPrinter*>(&device))
        printer->setFullPage(true); // we place the 10 mm margins ourselves
    device.setPageLayout(pageLayoutOf(doc));
}

namespace {

// turned: the page is drawn a quarter turn round, for a section whose paper
// turn the device could not take.
void drawPages(const ReportDocument& doc, QPainter& painter, QPagedPaintDevice& device, bool first,
               bool turned = false)
{
    // A device reporting no dpi is treated as 72 dpi, where 25.4 mm is 72 units; at 300 dpi, 10 mm
    // is about 118 units.
    const double dpi = device.logicalDpiY() > 0 ? device.logicalDpiY() : 72.0;
    const auto mm = [dpi](double v) { return v * dpi / 25.4; };
    const auto rect = [&](double x, double y, double w, double h) { return QRectF(mm(x), mm(y), mm(w), mm(h)); };
    QPen pen(Qt::black);
    pen.setWidthF(mm(0.25));
    painter.setPen(pen);

    for (std::size_t p = 0; p < doc.pages.size(); ++p) {
        // The device begins with one page, so only the first page of the first section skips
        // newPage; a later section's first page is a new page that takes the layout just set for
        // it.
        if (p > 0 || !first)
            device.newPage();
        const PageDrawing page = drawPage(doc, p);
        painter.save();
        if (turned) {
            // Shifting by the page height and rotating 90 degrees maps a point (x, y) to
            // (pageHeight − y, x), so the document's top edge runs down the right side of the
            // device page.
            painter.translate(mm(doc.pageHeight), 0);
            painter.rotate(90);
        }
        for (const RectBox& r : page.rects) {
            // A white fill first covers whatever was already drawn beneath the box, then its
            // outline is drawn.
            if (r.fillWhite)
                painter.fillRect(rect(r.x, r.y, r.w, r.h), Qt::white);
            painter.drawRect(rect(r.x, r.y, r.w, r.h));
        }
        for (const LineBox& l : page.lines)
            painter.drawLine(QPointF(mm(l.x1), mm(l.y1)), QPointF(mm(l.x2), mm(l.y2)));
        for (const TextBox& t : page.texts) {
            // The font is set for each text, since size and weight vary from text to text.
            painter.setFont(reportFont(t.points, t.bold));
            painter.drawText(rect(t.x, t.y, t.w, t.h), alignmentOf(t.align), q(t.text));
        }
        painter.restore();
    }
}

} // namespace

bool drawReport(const ReportDocument& doc, QPagedPaintDevice& device)
{
    QPainter painter;
    // A device that cannot be painted gives false with nothing drawn; otherwise the result is
    // whether the painter ended cleanly.
    if (!painter.begin(&device))
        return false;
    drawPages(doc, painter, device, true);
    return painter.end();
}

bool drawReports(const std::vector<ReportDocument>& docs, QPagedPaintDevice& device)
{
    if (docs.empty())
        return false;
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    for (std::size_t i = 0; i < docs.size(); ++i) {
        // The next section's paper turn holds from its first page on. A
        // printer keeps the paper it started with: there the section is
        // drawn turned instead.
        bool turned = false;
        const QPageLayout wanted = pageLayoutOf(docs[i]);
        // The first section is skipped here because the device was set up for it before painting
        // began.
        if (i > 0 && device.pageLayout().orientation() != wanted.orientation()) {
            if (dynamic_cast<QPrinter*>(&device) || !device.setPageLayout(wanted))
                turned = true;
        }
        drawPages(docs[i], painter, device, i == 0, turned);
    }
    return painter.end();
}

void previewReports(const std::vector<ReportDocument>& docs, QWidget* parent)
{
    if (docs.empty())
        return;
    QPrinter printer(QPrinter::HighResolution);
    setUpReportDevice(docs.front(), printer);
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle("Relatório");
    // docs is captured by reference, which holds because the dialog runs within this call; before
    // each repaint the first section's layout is set on the target again.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&docs](QPrinter* target) {
        setUpReportDevice(docs.front(), *target);
        drawReports(docs, *target);
    });
    dialog.exec();
}

QByteArray reportsPdf(const std::vector<ReportDocument>& docs)
{
    // An empty byte array stands for failure, and writeReportsPdf treats it so.
    if (docs.empty())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        if (!writer.setPageLayout(pageLayoutOf(docs.front())))
            return {};
        // At 300 dpi, drawPages maps 1 mm to about 11.8 units.
        writer.setResolution(300);
        // The title comes from the first section only.
        writer.setTitle(q(docs.front().title));
        writer.setCreator("Demovia 2.0");
        if (!drawReports(docs, writer))
            return {};
    }
    return bytes;
}

bool writeReportsPdf(const std::vector<ReportDocument>& docs, const QString& file)
{
    const QByteArray bytes = reportsPdf(docs);
    if (bytes.isEmpty())
        return false;
    writeFileAtomically(fs::path(file.toStdString()), bytes.toStdString()); // a refused write throws WriteError
    return true;
}

void previewReport(const ReportDocument& doc, QWidget* parent)
{
    QPrinter printer(QPrinter::HighResolution);
    setUpReportDevice(doc, printer);
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle("Relatório");
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&doc](QPrinter* target) { drawReport(doc, *target); });
    dialog.exec();
}

QByteArray reportPdf(const ReportDocument& doc)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        // The writer lives only inside this block; a refused layout or a failed drawing gives
        // empty bytes.
        if (!writer.setPageLayout(pageLayoutOf(doc)))
            return {};
        writer.setResolution(300);
        writer.setTitle(q(doc.title));
        writer.setCreator("Demovia 2.0");
        if (!drawReport(doc, writer))
            return {};
    }
    return bytes;
}

bool writeReportPdf(const ReportDocument& doc, const QString& file)
{
    // An empty result means nothing is written and false is returned.
    const QByteArray bytes = reportPdf(doc);
    if (bytes.isEmpty())
        return false;
    writeFileAtomically(fs::path(file.toStdString()), bytes.toStdString()); // a refused write throws WriteError
    return true;
}

} // namespace demovia::ui
