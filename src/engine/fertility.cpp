// Step 4: the state's fertility rates by year, their yearly means, and the
// rates of every municipality scaled by its idf.
#include "engine/calculo.h"
#include "data/table_catalogue.h"

#include "data/error.h"
#include "data/text_util.h"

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

} // namespace

void stepFertility(Step& step)
{
    if (!step.has(tables::kTxFec)) {
        step.dialogs.warning("Você deve especificar o arquivo das taxas de fecundidade.\n\n"
                             "Abra a janela \"Projeção do censo\" e, com a guia \"Tx. Fecundidade\"\n"
                             "selecionada, clique no botão \"Importa\"");
        step.monitor.stop(RunMonitor::StopReason::InputMissing);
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

    const int base = step.ctx.settings.baseYear;
    std::vector<YearRates> state;
    {
        const Table tx = readTable(step.table(tables::kTxFec));
        const std::vector<int> years = stateRowYears(tx, base, tables::kTxFec);
        // The years before census 2 are not projected; a start after it
        // leaves the first years without rates.
        if (!years.empty() && years.front() > base) {
            step.dialogs.warning("As taxas de fecundidade da UF (" + std::string(tables::kTxFec) + ") começam em " +
                                 std::to_string(years.front()) + ", depois do ano do censo 2, " +
                                 std::to_string(base) +
                                 ".\n\nImporte as taxas de fecundidade a partir do ano do censo 2");
            step.monitor.stop(RunMonitor::StopReason::InputMissing);
            return;
        }
        int col[kRates];
        for (int k = 0; k < kRates; ++k)
            col[k] = tx.field("trf_" + std::to_string(k));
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
    }

    Table ufp(std::move(fields[0]));
    for (const auto& y : state) {
        Row& r = ufp.append();
        r[0] = y.year;
        for (int k = 0; k < kRates; ++k)
            r[1 + k] = y.rate[k];
        r[1 + kRates] = y.tft;
    }
    writeTable(step.table(tables::kTefUfp), ufp);

    // Each projected year gets the mean of the two years around it.
    std::vector<YearRates> means;
    for (std::size_t j = 0; j + 1 < state.size(); ++j) {
        YearRates y;
        y.year = state[j + 1].year;
        for (int k = 0; k < kRates; ++k)
            y.rate[k] = (state[j].rate[k] + state[j + 1].rate[k]) / 2;
        y.tft = totalFertility(y.rate);
        means.push_back(y);
    }
    Table ufm(std::move(fields[1]));
    for (const auto& y : means) {
        Row& r = ufm.append();
        r[0] = y.year;
        for (int k = 0; k < kRates; ++k)
            r[1 + k] = y.rate[k];
        r[1 + kRates] = y.tft;
    }
    writeTable(step.table(tables::kTefUfm), ufm);

    if (step.state.ratioMissing)
        throw Error("Não foi possível ler os índices de fecundidade: a tabela " + step.folderText() +
                    "rcm.dbf não foi gerada");
    const Table rcm = readTable(step.table(tables::kRcm));
    const int fmun = rcm.field("mun"), fidf = rcm.field("idf");
    Table mun(std::move(fields[2]));
    mun.rows.reserve(means.size() * rcm.rows.size());
    for (const auto& y : means) {
        const std::string year = std::to_string(y.year);
        for (const Row& r : rcm.rows) {
            // No idf (no women of 15 to 39 at census 2): no rates, so the
            // checks leave the municipality out rather than project it barren.
            if (r[fidf].isNull())
                continue;
            const double t = y.tft * r[fidf].toDouble();
            Row& out = mun.append();
            out[0] = year;
            out[1] = r[fmun].toText();
            for (int k = 0; k < kRates; ++k)
                out[2 + k] = divide(y.rate[k], y.tft, "tef_mun.dbf, ano " + year + " (taxa de fecundidade total da UF nula)") * t;
            out[2 + kRates] = t;
        }
    }
    writeTable(step.table(tables::kTefMun), mun);
}

} // namespace demovia::calculo
