// Step 2: the K factor of every municipality, sex and single age: how much
// faster its cohorts grew between the censuses than the state's, per year.
#include "engine/calculo.h"
#include "data/table_catalogue.h"

#include "data/error.h"
#include "data/text_util.h"

namespace demovia::calculo {

Groups kFactors(const Groups& municipal, const Groups& state, int shift, double exponent, const std::string& where)
{
    Groups a{};
    for (int g = 0; g <= 15; ++g)
        a[g] = divideAt(municipal[g], state[g],
                        [&] { return where + ", faixa " + age3(g + 1) + " (coeficiente de crescimento da UF nulo)"; });
    // r starts as a copy of a, so the smoothing always reads unsmoothed neighbours.
    Groups r = a;
    if (shift == 2)
        for (int g = 1; g <= 14; ++g)
            r[g] = (a[g - 1] + a[g + 1]) / 2;
    Groups k{};
    for (int g = 0; g <= 15; ++g)
        k[g] = powerAt(r[g], exponent, [&] { return where + ", faixa " + age3(g + 1); });
    // The old ages share one factor: the few persons there make the single
    // groups too unsteady to stand alone.
    const double old = (k[12] + k[13] + k[14]) / 3;
    // Groups 11 to 16 all take the mean of groups 12, 13 and 14; group 16, never computed above
    // and still zero, gets its value only here.
    for (int g = 11; g <= 16; ++g)
        k[g] = old;
    return k;
}

// Reads CR_UF and CR_UFM from the written store, builds the factors of each municipality block of
// 17 rows, and writes FatorK with one row per single age.
void stepKFactor(Step& step)
{
    step.monitor.insertStep("Fator K...");
    auto fields = step.freshTable(tables::kFatorK, tables::kFatorK);
    if (!fields) {
        step.writeFailed("O arquivo necessário para armazenar o fator K \n" + step.folderText() + tables::kFatorK +
                             "\n" + "pode estar em uso por outra aplicação." + "\n\n" + "Não será possível continuar");
        return;
    }

    // growthMissing is set by stepGrowth when it could not reserve its tables.
    if (step.state.growthMissing)
        throw Error("Não foi possível ler os coeficientes de crescimento: as tabelas " + step.folderText() +
                    "CR_UF.dbf e CR_UFM.dbf não foram geradas");
    const Table uf = step.written.take(step.table(tables::kCrUf));
    const Table ufm = step.written.take(step.table(tables::kCrUfm));
    // Only the first 17 rows of CR_UF are read; fewer throw.
    if (uf.rows.size() < kGroups)
        throw Error("A tabela CR_UF.dbf deve ter 17 linhas");
    Groups stateMale{}, stateFemale{};
    {
        const int fh = uf.field("CR_HOM"), fw = uf.field("CR_MUL");
        for (int g = 0; g < kGroups; ++g) {
            stateMale[g] = uf.rows[g][fh].toDouble();
            stateFemale[g] = uf.rows[g][fw].toDouble();
        }
    }

    const int shift = step.ctx.settings.cohortShift;
    const double e = step.ctx.settings.intervalReciprocal;
    const double damping = step.ctx.settings.kDamping;
    const int fh = ufm.field("CR_HOM"), fw = ufm.field("CR_MUL"), fmun = ufm.field("MUN");
    Table out(std::move(*fields));
    out.rows.reserve(ufm.rows.size() / kGroups * kAges);
    std::array<std::string, kAges> ages; // "000" to "080", made once
    for (int x = 0; x < kAges; ++x)
        ages[static_cast<std::size_t>(x)] = age3(x);
    // One block of 17 rows per municipality in table order; a trailing incomplete block is
    // dropped, and the code comes from the block's last row.
    for (std::size_t start = 0; start + kGroups <= ufm.rows.size(); start += kGroups) {
        Groups m{}, w{};
        for (int g = 0; g < kGroups; ++g) {
            m[g] = ufm.rows[start + g][fh].toDouble();
            w[g] = ufm.rows[start + g][fw].toDouble();
        }
        const std::string mun = mun4(parseWhole(ufm.rows[start + kGroups - 1][fmun].toText()));
        const std::string where = std::string(tables::kFatorK) + ", município " + mun;
        Groups kh = kFactors(m, stateMale, shift, e, where + ", homens");
        Groups kw = kFactors(w, stateFemale, shift, e, where + ", mulheres");
        // Damping acts on the group factors before they are spread to ages; a value of 1 skips it.
        if (damping != 1.0)
            for (int g = 0; g < kGroups; ++g) {
                kh[g] = powerAt(kh[g], damping, [&] { return where + ", homens, faixa " + age3(g + 1); });
                kw[g] = powerAt(kw[g], damping, [&] { return where + ", mulheres, faixa " + age3(g + 1); });
            }
        // Each single age takes its group's factor, x / 5: age 37 takes group 7, and age 80 takes
        // group 16, the shared old-age factor. Age 0 alone takes the square root of group 0's
        // factor.
        for (int x = 0; x < kAges; ++x) {
            const int g = x / 5;
            if (x == 0)
                out.append({mun, ages[0], powerAt(kh[0], 0.5, [&] { return where + ", homens, idade 000"; }),
                            powerAt(kw[0], 0.5, [&] { return where + ", mulheres, idade 000"; })});
            else
                out.append({mun, ages[static_cast<std::size_t>(x)], kh[g], kw[g]});
        }
    }
    step.written.write(step.table(tables::kFatorK), std::move(out));

    // After the table is forgotten, later reads of FatorK go to the file as the model leaves it.
    if (step.ctx.offerKModifiers) {
        step.written.forget(step.table(tables::kFatorK)); // a model may change it
        step.ctx.offerKModifiers(step.monitor);
    }
}

} // namespace demovia::calculo
