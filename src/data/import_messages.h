#pragma once
#include "data/text_exchange.h"

#include <string>
#include <string_view>

namespace demovia {

// Refuses a text file in UTF-16 (byte order mark, or the zero bytes of its
// first characters), naming the encoding. Throws Error.
void refuseUtf16(const fs::path& file);

// Why field raw of the current line is not a number, the likeliest cause
// first: a heading line, or a number written with the other decimal
// separator; else the parser's own text, its bytes shown readable.
std::string notANumberText(const ImportLines& lines, std::string_view raw, const NumberFormat& fmt,
                           const std::string& parserText);

} // namespace demovia
