// The region's decimal separator read with Qt's own locale data, which knows
// every region whether or not the system generated its locale.
#include "cli/cli.h"

#include <QLocale>

namespace demovia::cli {

namespace {

std::optional<char> qtDecimal(const std::string& localeName)
{
    const QLocale locale(QString::fromStdString(localeName));
    if (locale.language() == QLocale::C)
        return std::nullopt; // a name Qt does not know falls back to C
    const QString d = locale.decimalPoint();
    if (d == QStringLiteral(".") || d == QStringLiteral(","))
        return static_cast<char>(d.at(0).unicode());
    return std::nullopt;
}

const bool kInstalled = [] {
    localeDecimalReader() = &qtDecimal;
    return true;
}();

} // namespace

} // namespace demovia::cli
