#include "ui/png_encoder.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <vector>

namespace demovia::ui {

namespace {

void appendBytes(png_structp png, png_bytep data, png_size_t length)
{
    static_cast<QByteArray*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data),
                                                          static_cast<qsizetype>(length));
}

void noFlush(png_structp) {}

void noWarning(png_structp, png_const_charp) {}

// libpng reports its errors by longjmp back here: nothing with a destructor
// lives between the setjmp and the calls that may jump, the row buffer and
// the output belong to the caller.
bool encodeRows(const QImage& image, QByteArray& out, std::vector<png_byte>& row)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, noWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, appendBytes, noFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width()), static_cast<png_uint_32>(image.height()), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, Z_BEST_SPEED);
    // A smaller hash table than zlib's default (memory level 8): a little
    // faster on a chart, and no larger.
    png_set_compression_mem_level(png, 6);
    png_set_compression_buffer_size(png, 1 << 16);
    png_write_info(png, info);
    const int width = image.width();
    for (int y = 0; y < image.height(); ++y) {
        const auto* pixels = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        png_byte* to = row.data();
        for (int x = 0; x < width; ++x, to += 3) {
            to[0] = static_cast<png_byte>(qRed(pixels[x]));
            to[1] = static_cast<png_byte>(qGreen(pixels[x]));
            to[2] = static_cast<png_byte>(qBlue(pixels[x]));
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

QByteArray encodeOpaquePng(const QImage& image)
{
    if (image.isNull())
        return {};
    // The rows are read as 32-bit pixels: the formats a chart is painted in
    // come as they are, any other is converted once.
    const QImage::Format f = image.format();
    const QImage pixels = f == QImage::Format_RGB32 || f == QImage::Format_ARGB32 ||
                                  f == QImage::Format_ARGB32_Premultiplied
                              ? image
                              : image.convertToFormat(QImage::Format_RGB32);
    QByteArray out;
    out.reserve(128 * 1024);
    std::vector<png_byte> row(static_cast<std::size_t>(pixels.width()) * 3);
    if (!encodeRows(pixels, out, row))
        return {};
    return out;
}

} // namespace demovia::ui
