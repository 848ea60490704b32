// Step 1: growth coefficients of the cohorts, in the larger-area projection
// (year to year, single ages) and between the two censuses (age groups).
#include "engine/calculo.h"
#include "data/table_catalogue.h"

#include "data/error.h"
#include "data/text_util.h"

#include <cmath>

namespace demovia::calculo {

namespace {

// Portuguese labels for the sexes, used only inside the location text of division errors.
const char* sexName(bool female) { return female ? "mulheres" : "homens"; }

// Location text for a zero divisor in censusGrowth; the position is zero-based, so position 0 is
// reported as age3(1), the first group.
std::string groupWhere(const std::string& where, int position)
{
    return where + ", faixa " + age3(position + 1) + " (população nula no censo 1)";
}

// One area's census counts by group: men and women in census 1 and in census 2, taken from the
// fields hom1, mul1, hom2 and mul2.
struct CensusBlock {
    Groups h1, w1, h2, w2;
    std::string mun; // of the block's last row
};

// Blocks of 17 rows in file order; a trailing incomplete block is dropped.
std::vector<CensusBlock> readCensusBlocks(const fs::path& file, bool withMun)
{
    const RecordBytes t(file); // the counts read where they stand, no row built
    // Field positions are looked up once by name; the municipality field is looked up only when
    // asked for, and stays -1 and unread otherwise.
    const int fh1 = t.field("hom1"), fw1 = t.field("mul1"), fh2 = t.field("hom2"), fw2 = t.field("mul2");
    const int fmun = withMun ? t.field("mun") : -1;
    std::vector<std::size_t> records; // the rows: records not deleted
    records.reserve(t.size());
    // Deleted records are removed before grouping, so a deleted row cannot shift the rows after it
    // into the wrong block or group.
    for (std::size_t r = 0; r < t.size(); ++r)
        if (!t.deleted(r))
            records.push_back(r);
    std::vector<CensusBlock> blocks;
    // Example: 40 live rows make blocks starting at 0 and 17; the last 6 rows are dropped because
    // 34 + 17 exceeds 40.
    for (std::size_t start = 0; start + kGroups <= records.size(); start += kGroups) {
        CensusBlock b;
        for (int g = 0; g < kGroups; ++g) {
            const std::size_t r = records[start + static_cast<std::size_t>(g)];
            // Read as whole persons.
            b.h1[g] = roundHalfEven(t.number(r, fh1));
            b.w1[g] = roundHalfEven(t.number(r, fw1));
            b.h2[g] = roundHalfEven(t.number(r, fh2));
            b.w2[g] = roundHalfEven(t.number(r, fw2));
        }
        if (withMun)
            b.mun = mun4(parseWhole(t.text(records[start + kGroups - 1], fmun)));
        blocks.push_back(std::move(b));
    }
    return blocks;
}

} // namespace

namespace {

std::vector<std::array<double, 2 * kAges>> largerAreaRows(const Table& t, const std::string& name)
{
    // The first field is skipped and the next 2 * kAges are read by position, so extra fields are
    // ignored, while too few throw before any row is read.
    if (t.fields.size() < 1 + 2 * kAges)
        throw Error("A tabela " + name + " deve ter 163 campos");
    std::vector<std::array<double, 2 * kAges>> rows(t.rows.size());
    for (std::size_t r = 0; r < t.rows.size(); ++r)
        for (int i = 0; i < 2 * kAges; ++i)
            rows[r][i] = t.rows[r][1 + i].toDouble();
    return rows;
}

// Whole persons with the thousands marked, as the messages write them.
std::string persons(double v)
{
    // Rounded first, then grouped by dots from the right: 1234567 gives "1.234.567", a dot going
    // where the digits still to write are a multiple of three. The minus sign is taken off first
    // so it is not counted as a digit.
    std::string digits = std::to_string(static_cast<long long>(roundHalfEven(v)));
    const bool negative = !digits.empty() && digits[0] == '-';
    if (negative)
        digits.erase(0, 1);
    std::string grouped = negative ? "-" : "";
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += '.';
        grouped += digits[i];
    }
    return grouped;
}

std::string percent(double v)
{
    // One decimal with a comma: 3.456 becomes 34.56, rounds to 35 and gives "3,5%"; a value under
    // 0.05 gives "0", padded to "00" so a digit stands before the comma: "0,0%".
    std::string t = std::to_string(static_cast<long long>(roundHalfEven(v * 10)));
    if (t.size() < 2)
        t.insert(0, "0");
    return t.substr(0, t.size() - 1) + "," + t.back() + "%";
}

} // namespace

// The state's projection, fields 2..163 by position: men 0..80, women 0..80.
std::vector<std::array<double, 2 * kAges>> readLargerArea(const fs::path& file)
{
    // The file name, not the full path, names the table in error messages.
    return largerAreaRows(readTable(file), file.filename().string());
}

// The year of each projection row. The first row decides whether ANO is given: if the field is
// missing or empty there, years run base, base + 1, and so on (base 2010 with 3 rows gives 2010,
// 2011, 2012), and any later row holding ANO throws. If it is given, every row must hold it, each
// one more than the row before.
std::vector<int> stateRowYears(const Table& t, int base, const std::string& name)
{
    std::vector<int> years(t.rows.size());
    const int f = t.fieldIndex("ano");
    const bool given = f >= 0 && !t.rows.empty() && !t.rows[0][static_cast<std::size_t>(f)].isNull();
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
        if (!given) {
            if (f >= 0 && !t.rows[r][static_cast<std::size_t>(f)].isNull())
                throw Error("A tabela " + name + " tem o ano (ANO) em algumas linhas e não em outras");
            years[r] = base + static_cast<int>(r);
            continue;
        }
        const Value& v = t.rows[r][static_cast<std::size_t>(f)];
        if (v.isNull())
            throw Error("A tabela " + name + " tem o ano (ANO) em algumas linhas e não em outras");
        // The stored value is truncated to a whole year.
        years[r] = static_cast<int>(v.toDouble());
        if (r > 0 && years[r] != years[r - 1] + 1)
            throw Error("Os anos da tabela " + name + " devem seguir um a um: " + std::to_string(years[r - 1]) +
                        " e depois " + std::to_string(years[r]));
    }
    return years;
}

// Cohort growth by group between the censuses. With shift 1 a group of census 1 is followed into
// the next group of census 2, and the last ratio pools census 1's open group with the one before
// it, since both end in the open group. Any other shift follows a group two groups on, and the
// first group, which has no cohort in census 1, copies the second. The open group's own entry is
// never set and stays zero.
Groups censusGrowth(const Groups& c1, const Groups& c2, int shift, const std::string& where)
{
    Groups c{};
    if (shift == 1) {
        for (int g = 0; g <= 14; ++g)
            c[g] = divideAt(c2[g + 1], c1[g], [&] { return groupWhere(where, g); });
        // Example: c1[15] = 400, c1[16] = 600 and c2[16] = 800 give 0.8.
        c[15] = divideAt(c2[16], c1[15] + c1[16], [&] { return groupWhere(where, 15); });
    } else {
        for (int g = 1; g <= 15; ++g)
            c[g] = divideAt(c2[g + 1], c1[g - 1], [&] { return groupWhere(where, g); });
        c[0] = c[1];
    }
    return c;
}

// Checks the projection and its first year, warns when that year's total is more than 1% away from
// census 2, reserves the three output tables, then builds the projection's year-to-year ratios,
// the state's census ratios and each municipality's, writing all three at the end.
void stepGrowth(Step& step)
{
    if (!step.has(tables::kPopProj)) {
        step.stop("Você deve especificar o arquivo da população projetada da UF.\n\n"
                  "Abra a janela \"Projeção do censo\" e, com a guia \"Projeções\"\n"
                  "selecionada, clique no botão \"Importa\"");
        return;
    }
    const int base = step.ctx.settings.baseYear;
    const Table projTable = readTable(step.table(tables::kPopProj));
    const auto proj = largerAreaRows(projTable, tables::kPopProj);
    const std::vector<int> projYears = stateRowYears(projTable, base, tables::kPopProj);
    // A projection that starts in another year would pair each of its years
    // with the wrong year of the run.
    if (!projYears.empty() && projYears.front() != base) {
        step.stop("A população projetada da UF (" + std::string(tables::kPopProj) + ") começa em " +
                  std::to_string(projYears.front()) + ", e não no ano do censo 2, " +
                  std::to_string(base) +
                  ".\n\nImporte a projeção da UF a partir do ano do censo 2");
        return;
    }
    step.monitor.insertStep("Coeficiente de crescimento...");
    // Without the grouped census the step fails below with its own message.
    if (!proj.empty() && step.has(tables::kTotUf)) {
        // Both totals are in whole persons: each projected cell of the first year is rounded
        // before summing, and the census total is census 2 of the first state block. Example:
        // 1.020.000 projected against 1.000.000 counted differs by 2,0%, over the 1% limit, so a
        // warning is shown and the step goes on.
        double projected = 0, census = 0;
        for (double v : proj.front())
            projected += roundHalfEven(v);
        const auto blocks = readCensusBlocks(step.table(tables::kTotUf), false);
        if (!blocks.empty())
            for (int g = 0; g < kGroups; ++g)
                census += blocks.front().h2[g] + blocks.front().w2[g];
        // The census > 0 test keeps the division out when there is no census total.
        if (census > 0 && std::abs(projected - census) > 0.01 * census)
            step.dialogs.warning("A população projetada da UF (" + std::string(tables::kPopProj) + ") em " +
                                 std::to_string(base) + ", " + persons(projected) + " pessoas, difere em " +
                                 percent(std::abs(projected - census) / census * 100) +
                                 " do total da UF no censo 2, " + persons(census) +
                                 " pessoas.\n\nVerifique se a projeção e o censo 2 são da mesma UF e do mesmo ano");
    }

    // All three tables are reserved before any is computed; when one cannot be, growthMissing is
    // set and the step returns, and stepKFactor then throws its own message instead of reading
    // coefficients.
    std::vector<FieldDef> fields[3];
    const char* files[3] = {tables::kCrUfp, tables::kCrUf, tables::kCrUfm};
    for (int i = 0; i < 3; ++i) {
        auto f = step.freshTable(files[i], files[i]);
        if (!f) {
            step.writeFailed("O arquivo necessário para armazenar os coef. de crescimento \n" +
                                 step.folderText() + files[i] + "\n" + "pode estar em uso por outra aplicação." +
                                 "\n\n" + "Não será possível continuar");
            step.state.growthMissing = true;
            return;
        }
        fields[i] = std::move(*f);
    }

    const int shift = step.ctx.settings.cohortShift;

    // Larger area, year to year.
    Table ufp(fields[0]);
    // Each pair of consecutive years gives one year of ratios, labeled with the earlier year; a
    // projection of N years yields N - 1 years, and none when it has fewer than two.
    for (std::size_t p = 0; p + 1 < proj.size(); ++p) {
        const auto& now = proj[p];
        const auto& next = proj[p + 1];
        const std::string year = std::to_string(projYears[p]);
        auto where = [&](int age, bool female) {
            return "CR_UFP.dbf, ano " + year + ", idade " + age3(age) + ", " + sexName(female) +
                   " (população projetada nula)";
        };
        const int F = kAges; // offset of the women
        // Age a this year becomes age a + 1 next year: ages 0 to 78 each get next[a + 1] over
        // now[a].
        for (int a = 0; a <= 78; ++a)
            ufp.append({year, age3(a), divideAt(next[a + 1], now[a], [&] { return where(a, false); }),
                        divideAt(next[F + a + 1], now[F + a], [&] { return where(a, true); })});
        // The last row, labeled 079, pools ages 79 and 80+ of this year into 80+ of next year: 900
        // and 2100 now with 2700 next give 0.9. No row is made for 80.
        ufp.append({year, "079", divideAt(next[80], now[79] + now[80], [&] { return where(79, false); }),
                    divideAt(next[F + 80], now[F + 79] + now[F + 80], [&] { return where(79, true); })});
    }

    // The censuses: the state, then every municipality.
    Table uf(fields[1]);
    // Each complete block of Tot_UF gives 17 rows labeled age3(1) to age3(17), one per group.
    for (const auto& b : readCensusBlocks(step.table(tables::kTotUf), false)) {
        Groups c = censusGrowth(b.h1, b.h2, shift, "CR_UF.dbf, homens");
        Groups d = censusGrowth(b.w1, b.w2, shift, "CR_UF.dbf, mulheres");
        for (int l = 0; l < kGroups; ++l)
            uf.append({age3(l + 1), c[l], d[l]});
    }
    Table ufm(fields[2]);
    // The same for each municipality, its code leading each row.
    for (const auto& b : readCensusBlocks(step.table(tables::kTotUfm), true)) {
        Groups c = censusGrowth(b.h1, b.h2, shift, "CR_UFM.dbf, município " + b.mun + ", homens");
        Groups d = censusGrowth(b.w1, b.w2, shift, "CR_UFM.dbf, município " + b.mun + ", mulheres");
        for (int l = 0; l < kGroups; ++l)
            ufm.append({b.mun, age3(l + 1), c[l], d[l]});
    }

    // The tables are handed over only after all three have been built.
    step.written.write(step.table(files[0]), std::move(ufp));
    step.written.write(step.table(files[1]), std::move(uf));
    step.written.write(step.table(files[2]), std::move(ufm));
}

} // namespace demovia::calculo
