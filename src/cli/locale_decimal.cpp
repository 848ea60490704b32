// The region's decimal separator read with ICU's locale data (the Unicode
// consortium's, as Qt's), which knows every region whether or not the system
// generated its locale.
#include "cli/cli.h"

#include <unicode/dcfmtsym.h>
#include <unicode/locid.h>

namespace demovia::cli {

std::optional<char> localeDecimal(const std::string& localeName)
{
    // "pt_BR.UTF-8@euro" and the like: the code set and modifier say nothing of numbers.
    const icu::Locale locale = icu::Locale::createCanonical(localeName.c_str());
    if (locale.isBogus() || *locale.getISO3Language() == '\0')
        return std::nullopt; // a language ICU does not know
    UErrorCode status = U_ZERO_ERROR;
    const icu::DecimalFormatSymbols symbols(locale, status);
    if (U_FAILURE(status))
        return std::nullopt;
    const icu::UnicodeString d = symbols.getSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol);
    if (d == icu::UnicodeString(u".") || d == icu::UnicodeString(u","))
        return static_cast<char>(d.charAt(0));
    return std::nullopt;
}

} // namespace demovia::cli
