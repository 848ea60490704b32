/*
 * Checks the municipality lookup against the shipped reference data. stateMunicipalities loads one
 * state's items in the order of their names, findMunicipalities lists the items matching typed
 * text, and pickedMunicipality reduces typed text to a four-digit code or throws. Codes are
 * accepted in longer forms as well as four digits, and names are matched word by word.
 */
#include "shell/municipality_search.h"

#include "test_util.h"

#include <gtest/gtest.h>

namespace demovia {
namespace {

std::vector<std::string> names(const std::vector<MunicipalityItem>& items)
{
    std::vector<std::string> out;
    for (const auto& m : items)
        out.push_back(m.name);
    return out;
}

// The reference table the program ships, all of Brazil.
struct SearchCase {
    const char* uf;
    const char* typed;
    std::vector<std::string> found;
};

class MunicipalitySearch : public ::testing::TestWithParam<SearchCase> {};

TEST_P(MunicipalitySearch, FindsByCodeOrPartOfTheName)
{
    const SearchCase& c = GetParam();
    // Each case fails outright if the state has no items. An empty result below therefore means no
    // match, not missing data.
    const auto items = stateMunicipalities(test::appDir(), c.uf);
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(names(findMunicipalities(items, c.uf, c.typed)), c.found) << c.typed;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MunicipalitySearch,
    ::testing::Values(SearchCase{"12", "rio br", {"Rio Branco"}}, SearchCase{"12", "1200401", {"Rio Branco"}},
                      SearchCase{"12", "120040", {"Rio Branco"}}, SearchCase{"12", "0040", {"Rio Branco"}},
                      SearchCase{"12", "RIO  BRANCO", {"Rio Branco"}},
                      // words in any order, each at a word's start; accents and case ignored
                      SearchCase{"12", "branco rio", {"Rio Branco"}},
                      SearchCase{"31", "Uber", {"Uberaba", "Uberlândia"}},
                      SearchCase{"31", "uberlandia", {"Uberlândia"}},
                      SearchCase{"35", "sao paulo", {"São Paulo"}},
                      // a code of another state finds nothing here
                      SearchCase{"12", "3170107", {}}, SearchCase{"12", "xyz", {}}, SearchCase{"12", "  ", {}}));

TEST(MunicipalityPick, GivesTheFourDigitCodeOrSaysWhy)
{
    const auto ac = stateMunicipalities(test::appDir(), "12");
    // Empty input picks nothing and is not an error. "40" is padded to four digits, and the longer
    // codes, the "code - name" form and a unique part of a name all reduce to 0040.
    EXPECT_EQ(pickedMunicipality(ac, "12", ""), "");
    EXPECT_EQ(pickedMunicipality(ac, "12", "40"), "0040");
    EXPECT_EQ(pickedMunicipality(ac, "12", "1200401"), "0040");
    EXPECT_EQ(pickedMunicipality(ac, "12", "120040"), "0040");
    EXPECT_EQ(pickedMunicipality(ac, "12", "0040 - Rio Branco"), "0040");
    EXPECT_EQ(pickedMunicipality(ac, "12", "rio br"), "0040");
    // an unknown code goes back as typed: the caller says it does not exist
    EXPECT_EQ(pickedMunicipality(ac, "12", "9999"), "9999");
    const auto mg = stateMunicipalities(test::appDir(), "31");
    // Each of these throws in state 12, since none of them picks exactly one item there.
    for (const char* bad : {"1200409", "3170107", "12004", "Uber", "Atlântida"})
        EXPECT_THROW(pickedMunicipality(ac, "12", bad), Error) << bad;
    // In state 31 "Uber" matches two names, so it is refused. "uberaba" matches only Uberaba and
    // gives its code.
    EXPECT_THROW(pickedMunicipality(mg, "31", "Uber"), Error);
    EXPECT_EQ(pickedMunicipality(mg, "31", "uberaba"), "7010");
}

TEST(MunicipalityPick, ItemsAreInTheOrderOfTheirNames)
{
    const auto ac = stateMunicipalities(test::appDir(), "12");
    ASSERT_GE(ac.size(), 22u);
    EXPECT_EQ(ac.front().name, "Acrelândia");
    // A folder without the reference table gives an empty list, not an error.
    EXPECT_TRUE(stateMunicipalities(test::appDir() / "nenhum", "12").empty());
}

} // namespace
} // namespace demovia
