// Step 4: the state's fertility rates by year, their yearly means, and the
// rates of every municipality scaled by its idf.
#include "engine/calculo.h"
#include "data/table_catalogue.h"

#include "data/error.h"
#include "data/text_util.h"

#include <optional>

namespace demovia::calculo {

namespace {

struct YearRates {
    int year = 0;
    std::array<double, kRates> rate{};
    double tft = 0;
};

double totalFertility(const std::array<double, kRates>& r)
{
    double sum = 0;
    for (double v : r)
        sum += v;
    return 5 * sum;
}

// The state's rates from census 2 on; nullopt after telling the person when
// they start later (the first projected years would have none).
std::optional<std::vector<YearRates>> stateRates(Step& step)
{
    const int base = step.ctx.settings.baseYear;
    const Table tx = readTable(step.table(tables::kTxFec));
    const std::vector<int> years = stateRowYears(tx, base, tables::kTxFec);
    // The years before census 2 are not projected.
    if (!years.empty() && years.front() > base) {
        step.stop("As taxas de fecundidade da UF (" + std::string(tables::kTxFec) + ") começam em " +
                  std::to_string(years.front()) + ", depois do ano do censo 2, " + std::to_string(base) +
                  ".\n\nImporte as taxas de fecundidade a partir do ano do censo 2");
        return std::nullopt;
    }
    int col[kRates];
    for (int k = 0; k < kRates; ++k)
        col[k] = tx.field("trf_" + std::to_string(k));
    std::vector<YearRates> state;
    for (std::size_t j = 0; j < tx.rows.size(); ++j) {
        if (years[j] < base)
            continue;
        YearRates y;
        y.year = years[j];
        for (int k = 0; k < kRates; ++k)
            y.rate[k] = tx.rows[j][col[k]].toDouble();
        y.tft = totalFertility(y.rate);
        state.push_back(y);
    }
    return state;
}

// Each projected year gets the mean of the two years around it.
std::vector<YearRates> yearlyMeans(const std::vector<YearRates>& state)
{
    std::vector<YearRates> means;
    for (std::size_t j = 0; j + 1 < state.size(); ++j) {
        YearRates y;
        y.year = state[j + 1].year;
        for (int k = 0; k < kRates; ++k)
            y.rate[k] = (state[j].rate[k] + state[j + 1].rate[k]) / 2;
        y.tft = totalFertility(y.rate);
        means.push_back(y);
    }
    return means;
}

// tef_ufp.dbf and tef_ufm.dbf: a row per year, the rates then the total.
void writeStateRates(const fs::path& file, std::vector<FieldDef> fields, const std::vector<YearRates>& rates)
{
    Table t(std::move(fields));
    for (const auto& y : rates) {
        Row& r = t.append();
        r[0] = y.year;
        for (int k = 0; k < kRates; ++k)
            r[1 + k] = y.rate[k];
        r[1 + kRates] = y.tft;
    }
    writeTable(file, t);
}

// tef_mun.dbf: each municipality's rates, the state's mean of the year scaled by its idf.
void writeMunicipalRates(Step& step, std::vector<FieldDef> fields, const std::vector<YearRates>& means)
{
    if (step.state.ratioMissing)
        throw Error("Não foi possível ler os índices de fecundidade: a tabela " + step.folderText() +
                    "rcm.dbf não foi gerada");
    const Table rcm = readTable(step.table(tables::kRcm));
    const int fmun = rcm.field("mun"), fidf = rcm.field("idf");
    Table mun(std::move(fields));
    mun.rows.reserve(means.size() * rcm.rows.size());
    for (const auto& y : means) {
        const std::string year = std::to_string(y.year);
        // Each group's share of the state's total rate, the same for every
        // municipality: worked out at the year's first one.
        double share[kRates];
        bool shared = false;
        for (const Row& r : rcm.rows) {
            // No idf (no women of 15 to 39 at census 2): no rates, so the
            // checks leave the municipality out rather than project it barren.
            if (r[fidf].isNull())
                continue;
            const double t = y.tft * r[fidf].toDouble();
            if (!shared) {
                for (int k = 0; k < kRates; ++k)
                    share[k] = divide(y.rate[k], y.tft,
                                      "tef_mun.dbf, ano " + year + " (taxa de fecundidade total da UF nula)");
                shared = true;
            }
            Row& out = mun.append();
            out[0] = year;
            out[1] = r[fmun].toText();
            for (int k = 0; k < kRates; ++k)
                out[2 + k] = share[k] * t;
            out[2 + kRates] = t;
        }
    }
    step.written.write(step.table(tables::kTefMun), std::move(mun));
}

} // namespace

void stepFertility(Step& step)
{
    if (!step.has(tables::kTxFec)) {
        step.stop("Você deve especificar o arquivo das taxas de fecundidade.\n\n"
                  "Abra a janela \"Projeção do censo\" e, com a guia \"Tx. Fecundidade\"\n"
                  "selecionada, clique no botão \"Importa\"");
        return;
    }
    step.monitor.insertStep("Fecundidade...");

    const std::pair<const char*, const char*> copies[] = {
        {tables::kTefUf, tables::kTefUfp}, {tables::kTefUf, tables::kTefUfm}, {tables::kTefMun, tables::kTefMun}};
    std::vector<FieldDef> fields[3];
    for (int i = 0; i < 3; ++i) {
        auto f = step.freshTable(copies[i].first, copies[i].second);
        if (!f) {
            step.writeFailed("O arquivo\n" + step.folderText() + copies[i].second + "\n" +
                                 "pode estar em uso por outra aplicação." + "\n\n" + "Não será possível continuar");
            return;
        }
        fields[i] = std::move(*f);
    }

    const auto state = stateRates(step);
    if (!state)
        return;
    writeStateRates(step.table(tables::kTefUfp), std::move(fields[0]), *state);
    const std::vector<YearRates> means = yearlyMeans(*state);
    writeStateRates(step.table(tables::kTefUfm), std::move(fields[1]), means);
    writeMunicipalRates(step, std::move(fields[2]), means);
}

} // namespace demovia::calculo
