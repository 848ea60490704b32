// The PNG encoder of the charts: what Qt decodes from its bytes is the image
// given, pixel for pixel, whatever the format it was painted in.
#include "results/charts.h"
#include "results/ui/chart_painter.h"
#include "ui/png_encoder.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace demovia;

namespace {

QImage decoded(const QByteArray& png)
{
    QImage image;
    image.loadFromData(png, "PNG");
    return image;
}

// Every pixel different from its neighbours (no run for zlib to fold) and
// every channel used, alpha opaque.
QImage noise(QSize size, QImage::Format format)
{
    QImage image(size, QImage::Format_RGB32);
    std::uint32_t state = 12345;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            image.setPixel(x, y, 0xff000000u | (state >> 8));
        }
    return image.convertToFormat(format);
}

} // namespace

TEST(PngEncoder, DecodesToTheSamePixels)
{
    const struct {
        const char* name;
        QSize size;
        QImage::Format format;
    } cases[] = {
        {"RGB32", {97, 61}, QImage::Format_RGB32},
        {"ARGB32", {97, 61}, QImage::Format_ARGB32},
        {"ARGB32 premultiplied", {97, 61}, QImage::Format_ARGB32_Premultiplied},
        {"RGB888, converted", {97, 61}, QImage::Format_RGB888},
        {"grey, converted", {40, 7}, QImage::Format_Grayscale8},
        {"one pixel", {1, 1}, QImage::Format_RGB32},
        {"one row", {300, 1}, QImage::Format_RGB32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = noise(c.size, c.format);
        const QImage back = decoded(ui::encodeOpaquePng(image));
        ASSERT_FALSE(back.isNull());
        EXPECT_FALSE(back.hasAlphaChannel());
        EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), image.convertToFormat(QImage::Format_RGB32));
    }
    EXPECT_TRUE(ui::encodeOpaquePng(QImage()).isEmpty());
}

TEST(PngEncoder, ChartsKeepTheirPixelsInASmallFile)
{
    const NumberFormat comma{',', '.'};
    AgeSexPopulation a, b;
    for (std::size_t age = 0; age < kChartAges; ++age) {
        a.men[age] = 1000.0 * static_cast<double>(81 - age);
        a.women[age] = 1050.0 * static_cast<double>(81 - age);
        b.men[age] = 900.0 * static_cast<double>(85 - age);
        b.women[age] = 950.0 * static_cast<double>(85 - age);
    }
    const ui::Chart charts[] = {
        pyramidChart(a, &b, {}, "Teste (0010) - AC", "2011", "2040", comma),
        totalChart({{2011, 1000, 1100}, {2012, 1010, 1120}, {2013, 1030, 1150}},
                   {{2010, "Censo 2 (2010)", 990, 1080, 2070}}, "Acre (12)", comma),
    };
    for (const ui::Chart& chart : charts) {
        const QImage image = ui::chartImage(chart);
        const QByteArray png = ui::encodeOpaquePng(image);
        EXPECT_EQ(decoded(png).convertToFormat(QImage::Format_RGB32), image.convertToFormat(QImage::Format_RGB32));
        // 1280 x 800 pixels are 3 MB raw: compressed, a chart is a few tens of KB.
        EXPECT_LT(png.size(), 200 * 1024);
    }
}
