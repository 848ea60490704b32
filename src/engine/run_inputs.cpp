/*
 * Checks, before a run replaces any table, that the cells the chosen steps will read are within
 * their ranges and that the sex ratio text is usable when step 6 runs. runInputsProblem picks the
 * tables from stepsToRun, and checkTable reads each present file record by record and throws at
 * the first value out of range. The Error's text becomes the returned reason, so the first fault
 * found is the only one reported. A missing file passes here.
 */
#include "engine/run_inputs.h"

#include "data/error.h"
#include "data/table_catalogue.h"
#include "data/value_ranges.h"

namespace demovia {

namespace {

// Checks the fields of one table strictly and against range; throws Error
// naming file, record and field.
void checkTable(const fs::path& file, const std::vector<std::string>& fields, const ValueRange& range)
{
    // A missing file passes: the step that reads it reports it.
    if (!fileExists(file))
        return;
    // Read in place: the cells are checked, no row is built.
    const RecordBytes t(file);
    // Named fields the table lacks are skipped, so only those present are checked.
    std::vector<int> at;
    for (const auto& name : fields)
        if (t.hasField(name))
            at.push_back(t.field(name));
    for (std::size_t r = 0; r < t.size(); ++r) {
        // Deleted records are skipped, but the record number reported is r + 1, counting deleted
        // records too.
        if (t.deleted(r))
            continue;
        for (int i : at)
            if (const auto problem = rangeProblem(t.number(r, i), range))
                throw Error("A tabela " + resolveFile(file).string() + " tem um valor fora da faixa no registro " +
                            std::to_string(r + 1) + ", campo " + t.fields()[static_cast<std::size_t>(i)].name + ": " +
                            *problem + ".\nImporte de novo o arquivo que a forma e processe outra vez.");
    }
}

// The 162 counts of the state projection follow UF, by position.
std::vector<std::string> projectionFields(const fs::path& file)
{
    // Schema position 0 is skipped and at most the next 162 names are taken: a schema of 100
    // fields gives 99 names.
    std::vector<std::string> names;
    if (!fileExists(file))
        return names;
    const auto schema = readSchema(file);
    for (std::size_t i = 1; i < schema.size() && i <= 162; ++i)
        names.push_back(schema[i].name);
    return names;
}

} // namespace

std::optional<std::string> runInputsProblem(const RunContext& ctx)
{
    const int steps = ctx.settings.stepsToRun;
    const fs::path& dir = ctx.projectDir;
    try {
        // The sex ratio matters only to step 6, so shorter runs are not refused over it.
        if (steps >= 6) {
            if (const auto problem = sexRatioProblem(ctx.sexRatioText))
                return "A razão de sexo ao nascimento não pode ser usada: " + *problem +
                       ".\nDigite um valor de 90 a 120 na janela Projeção do Censo (Área maior) "
                       "(guardado em " + (dir / "detalhes.ini").string() + ", seção [projecao], chave rsn-hom) "
                       "e processe outra vez.";
        }
        // The same four count fields are checked in both grouped census tables.
        const std::vector<std::string> counts = {"HOM1", "MUL1", "HOM2", "MUL2"};
        checkTable(dir / tables::kTotUf, counts, ranges::kCount);
        checkTable(dir / tables::kTotUfm, counts, ranges::kCount);
        checkTable(dir / tables::kPopProj, projectionFields(dir / tables::kPopProj), ranges::kCount);
        if (steps >= 4)
            checkTable(dir / tables::kTxFec, {"TRF_0", "TRF_1", "TRF_2", "TRF_3", "TRF_4", "TRF_5", "TRF_6"},
                       ranges::kFertilityRate);
        if (steps >= 6) {
            checkTable(dir / tables::kRelNas, {"HOM", "MUL"}, ranges::kBirthSurvival);
            checkTable(dir / tables::kRelNasMean, {"HOM", "MUL"}, ranges::kBirthSurvival);
        }
    } catch (const Error& e) {
        return std::string(e.what());
    }
    return std::nullopt;
}

} // namespace demovia
