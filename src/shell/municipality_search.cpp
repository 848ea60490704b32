/*
 * Finds and resolves the municipalities of one state from what a person types. stateMunicipalities
 * loads the reference list sorted by folded name. searchFold lowers case and strips accents from
 * UTF-8 text, so names and typed text compare alike. municipalityMatches and findMunicipalities
 * filter the list by code prefix or by name words. pickedMunicipality turns the final text into
 * one 4-digit code or throws an Error saying why it cannot. ibgeCode builds the longer code from
 * the state and the inner code.
 */
#include "shell/municipality_search.h"

#include "data/error.h"
#include "data/ibge.h"
#include "data/reference_municipalities.h"
#include "data/table_catalogue.h"
#include "data/text_util.h"

#include <algorithm>
#include <cctype>

namespace demovia {

namespace {

// The plain letter of each accented letter of U+00C0..U+00FF; 0 keeps it as it is.
constexpr char kPlain[64] = {
    'a', 'a', 'a', 'a', 'a', 'a', 0,   'c', 'e', 'e', 'e', 'e', 'i', 'i', 'i', 'i', // C0..CF
    0,   'n', 'o', 'o', 'o', 'o', 'o', 0,   'o', 'u', 'u', 'u', 'u', 'y', 0,   0,   // D0..DF
    'a', 'a', 'a', 'a', 'a', 'a', 0,   'c', 'e', 'e', 'e', 'e', 'i', 'i', 'i', 'i', // E0..EF
    0,   'n', 'o', 'o', 'o', 'o', 'o', 0,   'o', 'u', 'u', 'u', 'u', 'y', 0,   'y', // F0..FF
};

// Empty text is not all digits, so it never passes as a code.
bool allDigits(std::string_view s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

std::vector<std::string> words(std::string_view s)
{
    std::vector<std::string> out;
    std::string w;
    for (char c : s) {
        // Bytes of 0x80 and above stay inside words, so an accented letter that searchFold left
        // unchanged is not split from its word.
        if (std::isalnum(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80) {
            w += c;
        } else if (!w.empty()) {
            out.push_back(std::move(w));
            w.clear();
        }
    }
    if (!w.empty())
        out.push_back(std::move(w));
    return out;
}

std::string codeOfState(const std::string& uf) { return uf2(parseWhole(uf)); }

} // namespace

std::vector<MunicipalityItem> stateMunicipalities(const fs::path& appDir, const std::string& uf)
{
    std::vector<MunicipalityItem> out;
    for (auto& [code, name] : referenceMunicipalities(appDir, uf))
        out.push_back({std::move(code), trim(name)});
    // The stable sort keeps the table's order among names that fold to the same text, such as
    // names differing only in accents or case.
    std::stable_sort(out.begin(), out.end(), [](const MunicipalityItem& a, const MunicipalityItem& b) {
        return searchFold(a.name) < searchFold(b.name);
    });
    return out;
}

std::string searchFold(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        // A two-byte sequence of U+00C0..U+00FF: C3 80..C3 BF.
        if (c == 0xC3 && i + 1 < s.size()) {
            const auto next = static_cast<unsigned char>(s[i + 1]);
            if (next >= 0x80 && next <= 0xBF) {
                const char plain = kPlain[next - 0x80];
                // A zero entry falls through, and both bytes are copied unchanged one at a time by
                // the line below.
                if (plain) {
                    out += plain;
                    ++i;
                    continue;
                }
            }
        }
        // Only ASCII is lowered; other bytes pass as they are, so UTF-8 sequences stay intact.
        out += (c < 0x80) ? static_cast<char>(std::tolower(c)) : static_cast<char>(c);
    }
    return out;
}

std::string ibgeCode(const std::string& uf, const std::string& code4)
{
    const std::string six = codeOfState(uf) + code4;
    // When ibgeCheckDigit yields no digit, the 6-digit form is returned.
    const auto digit = ibgeCheckDigit(static_cast<int>(parseWhole(uf)), static_cast<int>(parseWhole(code4)));
    return digit ? six + std::to_string(*digit) : six;
}

bool municipalityMatches(const MunicipalityItem& m, const std::string& uf, std::string_view typed)
{
    const std::string t = trim(typed);
    if (t.empty())
        return false;
    if (allDigits(t)) {
        // The first digits of any of the three forms of the code.
        if (t.size() <= 4)
            return m.code.compare(0, t.size(), t) == 0;
        return ibgeCode(uf, m.code).compare(0, t.size(), t) == 0;
    }
    const std::string name = searchFold(m.name), wanted = searchFold(t);
    // A contiguous match comes first: "rio bra" is found in "rio branco".
    if (name.find(wanted) != std::string::npos)
        return true;
    const auto nameWords = words(name);
    // Otherwise every typed word must begin some word of the name, in any order, so "bra rio" also
    // matches "Rio Branco".
    for (const std::string& w : words(wanted)) {
        const bool found = std::any_of(nameWords.begin(), nameWords.end(),
                                       [&w](const std::string& n) { return n.compare(0, w.size(), w) == 0; });
        if (!found)
            return false;
    }
    // Text made only of punctuation has no words and passes the loop vacuously; this return
    // refuses it.
    return !words(wanted).empty();
}

std::vector<MunicipalityItem> findMunicipalities(const std::vector<MunicipalityItem>& items, const std::string& uf,
                                                 std::string_view typed)
{
    std::vector<MunicipalityItem> out;
    for (const MunicipalityItem& m : items)
        if (municipalityMatches(m, uf, typed))
            out.push_back(m);
    return out;
}

std::string pickedMunicipality(const std::vector<MunicipalityItem>& items, const std::string& uf,
                               std::string_view typed)
{
    std::string t = trim(typed);
    if (t.empty())
        return {};
    // A choice written by a picker: the code before the dash.
    if (const auto dash = t.find(" - "); dash != std::string::npos && allDigits(trim(t.substr(0, dash))))
        t = trim(t.substr(0, dash));
    if (allDigits(t)) {
        if (t.size() <= 4)
            return mun4(parseWhole(t));
        if (t.size() == 6 || t.size() == 7) {
            const std::string state = codeOfState(uf);
            // ibgeCodeOfState yields nothing for a code of another state; its check field tells
            // whether the seventh digit agrees.
            const auto ibge = ibgeCodeOfState(t, static_cast<int>(parseWhole(uf)));
            if (!ibge)
                throw Error("O código " + t + " não é de um município da UF " + state + ".");
            if (ibge->check == IbgeCode::Check::Wrong)
                throw Error("O dígito verificador do código IBGE " + t + " não confere (o código é " + state +
                            ibge->mun + std::to_string(ibge->official) + ").");
            return ibge->mun; // a code the list lacks passes, as a 6-digit one does
        }
        throw Error("Código de município inválido: " + t + ". Digite 4, 6 ou 7 dígitos, ou parte do nome.");
    }
    const auto found = findMunicipalities(items, uf, t);
    // A single match is taken even when its name is only partly typed.
    if (found.size() == 1)
        return found.front().code;
    const std::string wanted = searchFold(t);
    // With several matches, one whose folded name equals the folded text wins, as when one name is
    // the start of another.
    for (const MunicipalityItem& m : found)
        if (searchFold(m.name) == wanted)
            return m.code;
    if (found.empty())
        throw Error("Nenhum município encontrado para \"" + t + "\".");
    throw Error(std::to_string(found.size()) + " municípios encontrados para \"" + t +
                "\". Escolha um na lista ou digite o código.");
}

} // namespace demovia
