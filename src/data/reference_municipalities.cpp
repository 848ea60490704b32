/*
 * Lists the municipalities of one state from the reference table DBPadrao/mun, in the table's
 * order, as pairs of the 4-digit code within the state and the stored name.
 */
#include "data/reference_municipalities.h"

#include "data/error.h"
#include "data/table_catalogue.h"
#include "data/text_util.h"

namespace demovia {

std::vector<std::pair<std::string, std::string>> referenceMunicipalities(const fs::path& appDir,
                                                                         const std::string& uf)
{
    std::vector<std::pair<std::string, std::string>> out;
    try {
        const long long ufCode = parseWhole(uf);
        const Table muns = readTable(resolveFile(appDir / "DBPadrao" / tables::kMun));
        const auto fu = static_cast<std::size_t>(muns.field("id_uf")), fm = static_cast<std::size_t>(muns.field("id_mun")),
                   fn = static_cast<std::size_t>(muns.field("ds_mun"));
        for (const Row& r : muns.rows)
            if (r[fu].toInt() == ufCode)
                out.emplace_back(mun4(r[fm].toInt()), r[fn].toText());
    } catch (const Error&) {
        // Any Error while reading the table or finding its fields ends here, and no partial list
        // is returned.
        return {}; // without the reference table, nothing to name
    }
    return out;
}

} // namespace demovia
