#pragma once
#include "data/table.h"

#include <string>
#include <string_view>
#include <vector>

namespace demovia {

// One municipality as the pickers offer it.
struct MunicipalityItem {
    std::string code;  // the 4-digit code inside the state ("0040")
    std::string name;  // "Rio Branco"
};

// The municipalities of state uf in the reference table (DBPadrao/mun.dbf),
// in the order of their names. Empty when the table cannot be read.
std::vector<MunicipalityItem> stateMunicipalities(const fs::path& appDir, const std::string& uf);

// Lower case without accents, for searches that ignore both ("São" -> "sao").
std::string searchFold(std::string_view utf8);

// Whether what was typed names the municipality: a code of 4 digits (the one
// inside the state), 6 (state and municipality) or 7 (with the IBGE check
// digit), of which the first digits are enough, or words each found at the
// start of a word of the name in any order, or a part of the name; accents
// and case are ignored. uf is the state's 2-digit code.
bool municipalityMatches(const MunicipalityItem& m, const std::string& uf, std::string_view typed);

// The items that match, in their order.
std::vector<MunicipalityItem> findMunicipalities(const std::vector<MunicipalityItem>& items, const std::string& uf,
                                                 std::string_view typed);

// The 4-digit code of what was typed: empty text gives "" (the whole state);
// a complete code of 4, 6 or 7 digits gives its 4-digit code, also for a code
// the list lacks (the caller says it does not exist); a text that begins with
// a code and a dash ("0040 - Rio Branco", as the pickers write a choice)
// gives that code; a name gives the one municipality it matches, or the one
// whose whole name it is. Throws Error when a name matches none or several,
// a 6- or 7-digit code is of another state, or the check digit is wrong.
std::string pickedMunicipality(const std::vector<MunicipalityItem>& items, const std::string& uf,
                               std::string_view typed);

// The 7-digit IBGE code of a municipality of state uf; the 6 digits when the
// check digit is not known.
std::string ibgeCode(const std::string& uf, const std::string& code4);

} // namespace demovia
