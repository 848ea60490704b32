/*
 * Finds a municipality's official IBGE check digit in a list compiled into the program, and reads
 * a 6- or 7-digit code typed for one state into its four municipality digits and a verdict on the
 * check digit, which ibgeCodeOfState gets from ibgeCheckDigit.
 */
#include "data/ibge.h"

#include <algorithm>
#include <iterator>

namespace demovia {

namespace {

struct CheckDigit {
    int code; // state code and municipality code: 355030
    int digit;
};

// In ascending order of code, as the list is.
constexpr CheckDigit kCheckDigits[] = {
#include "ibge_check_digits.inc"
};

} // namespace

std::optional<int> ibgeCheckDigit(int uf, int mun)
{
    // State and municipality joined as the list keys them: uf 35 and mun 5030 give 355030; the
    // binary search relies on the list's ascending order.
    const int code = uf * 10000 + mun;
    const auto it = std::lower_bound(std::begin(kCheckDigits), std::end(kCheckDigits), code,
                                     [](const CheckDigit& c, int v) { return c.code < v; });
    if (it == std::end(kCheckDigits) || it->code != code)
        return std::nullopt;
    return it->digit;
}

std::optional<IbgeCode> ibgeCodeOfState(std::string_view digits, int uf)
{
    if ((digits.size() != 6 && digits.size() != 7) || uf < 0 || uf > 99)
        return std::nullopt;
    // The state as two digits, so the code of uf 5 must start with "05".
    const char state[2] = {static_cast<char>('0' + uf / 10), static_cast<char>('0' + uf % 10)};
    if (digits.substr(0, 2) != std::string_view(state, 2))
        return std::nullopt;
    IbgeCode c;
    c.mun = std::string(digits.substr(2, 4));
    // Only a 7-digit code has a digit to compare; 6 digits keep Check::None.
    if (digits.size() == 7) {
        const int mun = std::stoi(c.mun);
        const auto official = ibgeCheckDigit(uf, mun);
        if (!official)
            c.check = IbgeCode::Check::NotListed;
        else if (*official != digits[6] - '0') {
            c.check = IbgeCode::Check::Wrong;
            c.official = *official;
        } else {
            c.check = IbgeCode::Check::Right;
        }
    }
    return c;
}

} // namespace demovia
