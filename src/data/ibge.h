#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace demovia {

// The official check digit (the 7th digit of the IBGE code) of municipality
// mun (4 digits) of state uf, from the list of Brazilian municipalities the
// program is built with; nullopt when the list has no such municipality.
std::optional<int> ibgeCheckDigit(int uf, int mun);

// A municipality's IBGE code as typed (digits only): 6 digits, the state's two
// and the municipality's four, or 7 with the check digit.
struct IbgeCode {
    enum class Check {
        None,       // 6 digits: nothing to check
        Right,      // the official check digit
        Wrong,      // another digit than the official one
        NotListed,  // the list of municipalities has no such code
    };
    std::string mun; // the four digits of the municipality
    Check check = Check::None;
    int official = -1; // Wrong: the official digit
};
// The code read as the IBGE code of a municipality of state uf; nullopt when
// digits is not 6 or 7 long or starts with another state's code.
std::optional<IbgeCode> ibgeCodeOfState(std::string_view digits, int uf);

} // namespace demovia
