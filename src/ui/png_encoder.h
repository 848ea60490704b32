#pragma once
#include <QByteArray>
#include <QImage>

namespace demovia::ui {

// An opaque image (a chart painted on white) as an 8-bit RGB PNG, the alpha
// channel left out. Every row unfiltered and zlib at its fastest level: on a
// chart's large plain areas this is as small as libpng's per-row filter
// choice at a third of its time. Empty when the image is null or libpng
// fails.
QByteArray encodeOpaquePng(const QImage& image);

} // namespace demovia::ui
