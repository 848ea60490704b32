#pragma once
// Readers for the files the statistics offices publish, recognised by their
// content: the DATASUS municipal population (zip or dBase), SIDRA table
// downloads (CSV or XLSX), the IBGE projection and indicators workbooks
// (.xls), and the program's own fixed semicolon layouts. Each reader returns
// the numbers already in the program's shapes, with a report of what it read.
#include "data/text_exchange.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace demovia {

enum class PublishedFormat {
    Unknown,
    DatasusZip,     // zip holding one DATASUS dBase table
    DatasusDbf,     // the dBase table itself
    SidraCsv,       // SIDRA table download, semicolon text
    SidraXlsx,      // SIDRA table download, spreadsheet
    IbgeProjection, // IBGE workbook: population by sex and single age, a sheet per state
    IbgeIndicators, // IBGE workbook: indicators of the projection, a sheet per state
    FixedText,      // the program's semicolon layouts (UF;…)
};

// The format by the file's content (magic bytes, zip members, dBase fields,
// sheet names and heading cells, SIDRA heading lines); never by its name.
// Unknown when the file cannot be opened or is none of these.
PublishedFormat recognise(const std::filesystem::path& file);
// The format as messages and reports name it, in Portuguese.
std::string formatName(PublishedFormat f);

// What an import read, for the person to check.
struct ReadReport {
    std::string file;
    PublishedFormat format = PublishedFormat::Unknown;
    int uf = 0;
    long long municipalities = 0; // 0 for the state's own series
    std::vector<int> years;        // the years read (empty when the layout gives none)
    double men = 0, women = 0;     // totals read, after folding (0 for rates)
    double persons = 0;            // the total when the file gives no sexes (municipal totals)
    std::vector<std::string> notes; // left out or folded: other states, ages above 80, marker cells…
    // Several lines in Portuguese, ended with '\n'.
    std::string text() const;
};

// One municipality of a census: index 80 is 80 and over, 81 the age not
// declared (0 when the file has no such age).
struct MunicipalCounts {
    std::string mun; // 4 digits, the code within the state as the census tables keep it
    std::array<double, 82> men{}, women{};
};

struct CensusRead {
    std::vector<MunicipalCounts> municipalities; // in the order of the file
    ReadReport report;
};

// A census, or a later population, of state uf: the DATASUS file (zip or
// dbf), a SIDRA download by sex and single age (CSV or XLSX) or the fixed
// layout UF;MUN;HOM_0…HOM_81;MUL_0…MUL_81. When the file holds several years,
// year chooses one (and must be given). Throws Error naming the file and what
// was expected.
CensusRead readCensusFile(const std::filesystem::path& file, int uf, std::optional<int> year,
                          const NumberFormat& fmt = {});

// The total population of each municipality of state uf in one year, for the
// external totals of the adapter: the DATASUS file (the sum of its ages and
// sexes) or a SIDRA download with one value per municipality (every column
// dimension but the year at its total). year chooses among the years of a
// file and must be the year the file gives; a SIDRA file that gives none
// takes it. Throws Error naming the file and what was expected.
struct MunicipalTotalsRead {
    std::vector<std::pair<std::string, double>> totals; // 4-digit code, persons; in the order of the file
    ReadReport report;
};
MunicipalTotalsRead readMunicipalTotals(const std::filesystem::path& file, int uf, std::optional<int> year,
                                        const NumberFormat& fmt = {});

// A series of the state, one entry per year. years is empty when the fixed
// layout without a year column was read: its rows then follow one a year.
struct StateSeriesRead {
    std::vector<int> years;
    std::vector<std::array<double, 81>> men, women; // age 80 is 80 and over
    ReadReport report;
};
struct FertilityRead {
    std::vector<int> years;
    std::vector<std::array<double, 7>> rates; // 15–19 … 45–49, per woman
    ReadReport report;
};
struct SurvivalRead {
    std::vector<int> years;
    std::vector<std::array<double, 2>> ratios; // HOM, MUL
    ReadReport report;
};

// The state projection: the IBGE projection workbook (the state's sheet, ages
// 80 to 89 and 90+ folded into 80+) or the fixed layout UF;HOM_0…;MUL_0…,
// also with a year after the state code.
StateSeriesRead readStateProjection(const std::filesystem::path& file, int uf, const NumberFormat& fmt = {});
// Fertility: the IBGE indicators workbook (the seven age-specific rates of
// each year) or the fixed layout UF;TX_15…TX_45, also with a year.
FertilityRead readFertility(const std::filesystem::path& file, int uf, const NumberFormat& fmt = {});

// Survival at birth from the fixed layout UF;HOM;MUL (also with a year), or,
// when fromInfantMortality is chosen, derived from the infant mortality by
// sex of the IBGE indicators workbook: with q0 the probability of dying
// before age 1 (the rate per thousand / 1000) and a0 the Coale–Demeny
// separation factor (0.0425 + 2.875·q0 for men, 0.05 + 3·q0 for women),
// L0 = 1 − (1 − a0)·q0.
SurvivalRead readSurvival(const std::filesystem::path& file, int uf, bool fromInfantMortality,
                          const NumberFormat& fmt = {});

// Survival at birth from the infant mortality rate per thousand; men or women.
double survivalAtBirth(double infantMortalityPerThousand, bool men);

} // namespace demovia
