/*
 * Adapts a year's projected municipal population by age and sex to external municipal totals
 * imported into the project's external table. The external totals come either from a published
 * file of municipal totals or from fixed text. adaptYear runs the stages in order: check that the
 * year's table exists, read the projected totals, join the external totals to the year's ages,
 * scale each age, optionally prorate so the rounded counts add up exactly, and write the year's
 * _ext table. Each stage's Error is rethrown under its own heading. The AdaptedCell vector carries
 * the state between stages and stays sorted by municipality and age.
 */
#include "results/adapter.h"

#include "data/error.h"
#include "data/published/published.h"
#include "data/project.h"
#include "data/sql_engine.h"
#include "data/table_catalogue.h"
#include "data/text_util.h"

#include <cmath>
#include <map>
#include <set>

namespace demovia {

namespace {

// The messages shown to the user; the "Erro original:" ones get the underlying error text
// appended.
const char* const kMissingYear =
    "O projeto atualmente carregado no sistema Demovia nãotem resultados para o ano selecionado";
const char* const kZeroTotal = "Um ou mais totais de homens e/ou mulheres calculado pelo sistema Demovia\n"
                               "para o ano selecionado está(ão) zerado(s)";
const char* const kNoData = "Não foi possível obter dados iniciais para a adaptação.\n\nErro original: ";
const char* const kJoinEmpty = "O arquivo de resultados do método Demovia para o ano selecionado\nfoi apagado";
const char* const kShareFailed = "Não foi possível adaptar.\n\nErro original: ";
const char* const kProrateFailed = "Não foi possível prorratear.\n\nErro original: ";
const char* const kWriteFailed = "Não foi possível concluir a adaptação.\n\nErro original: ";

// Rounds half to even before converting: 2.5 gives 2 and 3.5 gives 4.
long long nearest(double x) { return static_cast<long long>(roundHalfEven(x)); }

// The year text goes through parseWhole, so a non-numeric year throws here, before any file is
// touched.
std::string yearFileStem(const std::string& year) { return year4(parseWhole(year)); }

// The cells of one municipality: [begin, end).
template <typename F> void eachMunicipality(std::vector<AdaptedCell>& cells, F f)
{
    // Needs the cells grouped by municipality. For municipalities A, A, B it calls f(0, 2), then
    // f(2, 3).
    std::size_t b = 0;
    while (b < cells.size()) {
        std::size_t e = b + 1;
        while (e < cells.size() && cells[e].mun == cells[b].mun)
            ++e;
        f(b, e);
        b = e;
    }
}

long long difference(const std::vector<AdaptedCell>& cells, std::size_t b, std::size_t e)
{
    // Every cell of a municipality carries the same external total P, so P of the first cell is
    // that municipality's total. With P = 1000 and the H + M sum at 997, the result is 3.
    long long sum = 0;
    for (std::size_t i = b; i < e; ++i)
        sum += cells[i].H + cells[i].M;
    return cells[b].P - sum;
}

} // namespace

long long externalTotal(double pop)
{
    // NaN and infinities are refused before rounding.
    if (!std::isfinite(pop))
        throw Error("total externo inválido");
    const double whole = roundHalfEven(pop);
    // Tested after rounding, so -0.4 rounds to a zero that is not below 0 and is accepted as 0.
    if (whole < 0)
        throw Error("total externo negativo: " + formatGeneral(pop));
    return static_cast<long long>(whole);
}

void shareExternal(const std::vector<ProjectedTotal>& totals, std::vector<AdaptedCell>& cells)
{
    // If a municipality appears twice in totals, the later value replaces the earlier.
    std::map<std::string, double> byMun;
    for (const auto& t : totals)
        byMun[t.mun] = t.total;
    for (auto& c : cells) {
        auto it = byMun.find(c.mun);
        if (it == byMun.end())
            throw Error("o município " + c.mun + " não tem total projetado");
        const double T = it->second;
        // The division below needs a non-zero projected total.
        if (T == 0)
            throw ArithmeticError("divisão por zero no total projetado do município " + c.mun);
        // Scales each count by P / T, keeping the decimals in h and m. For example, H = 50, T =
        // 1000 and P = 1200 give h = 60.
        c.h = static_cast<double>(c.H) / T * static_cast<double>(c.P);
        c.m = static_cast<double>(c.M) / T * static_cast<double>(c.P);
        c.H = nearest(c.h);
        c.M = nearest(c.m);
    }
}

void prorateExternal(std::vector<AdaptedCell>& cells)
{
    eachMunicipality(cells, [&](std::size_t b, std::size_t e) {
        // D is what rounding after sharing left between the external total and the sum of the
        // rounded counts.
        long long D = difference(cells, b, e);
        if (D == 0)
            return;
        // The gap is first spread evenly by adding D / kAdapterAges to every age of both sexes
        // before rounding again.
        const double share = static_cast<double>(D) / kAdapterAges;
        // maxH and maxM hold the largest rounded count of each sex, the targets of the final
        // one-by-one adjustment.
        long long maxH = 0, maxM = 0;
        for (std::size_t i = b; i < e; ++i) {
            AdaptedCell& c = cells[i];
            c.h = static_cast<double>(c.H) + share;
            c.m = static_cast<double>(c.M) + share;
            c.H = nearest(c.h);
            c.M = nearest(c.m);
            maxH = std::max(maxH, c.H);
            maxM = std::max(maxM, c.M);
        }
        D = difference(cells, b, e);
        // s is +1 when persons are missing and -1 when there are too many.
        const long long s = D > 0 ? 1 : -1;
        // The persons left go one at a time to the youngest age holding the
        // largest count of each sex, in turns. A pass that moves nobody would
        // go round for ever (only possible with counts below zero): refuse it.
        while (D != 0) {
            bool moved = false;
            for (std::size_t i = b; i < e && D != 0; ++i) {
                AdaptedCell& c = cells[i];
                if (c.H == maxH) {
                    // maxH moves with the cell, so the same youngest age keeps matching on later
                    // passes and takes the whole remainder for its sex.
                    c.H += s, c.h += static_cast<double>(s), maxH += s, D -= s;
                    moved = true;
                    // Stops before the M step so nobody is moved once the total is exact.
                    if (D == 0)
                        break;
                }
                if (c.M == maxM) {
                    c.M += s, c.m += static_cast<double>(s), maxM += s, D -= s;
                    moved = true;
                }
            }
            if (!moved)
                throw Error("o ajuste final do município " + cells[b].mun + " não converge");
        }
    });
}

fs::path adaptedFile(const fs::path& projectDir, const std::string& year)
{
    // Written by writeAdapted under the same name.
    return projectDir / (yearFileStem(year) + "_ext.dbf");
}

std::string ageGroupStatement(const fs::path& projectDir, const std::string& year)
{
    // Sums the adapted table over ages within each age group, by year and municipality.
    return "select ano, mun, faixa, sum (hom_int) as hom_int, sum (mul_int) as mul_int, sum (hom_dec) as hom_dec, "
           "sum (mul_dec) as mul_dec from " +
           quotedTable(folderText(projectDir) + yearFileStem(year) + "_ext.dbf") +
           " group by ano, mun, faixa order by ano, mun, faixa;";
}

std::vector<std::string> externalYears(const fs::path& projectDir)
{
    std::vector<std::string> years;
    // Without an imported external table the list is empty and no query runs.
    if (!fileExists(projectDir / tables::kExterno))
        return years;
    SqlEngine sql;
    ResultSet r = sql.query("select distinct ano from " + quotedTable(folderText(projectDir) + tables::kExterno) + " order by ano;");
    for (const auto& row : r.rows)
        years.push_back(row[0].toText());
    return years;
}

std::vector<std::string> importExternal(const fs::path& appDir, const fs::path& projectDir, const std::string& uf,
                                        const fs::path& textFile, const NumberFormat& fmt, std::optional<int> year,
                                        ReadReport* report)
{
    const fs::path target = projectDir / tables::kExterno;
    const fs::path templateFile = appDir / "DBVazio" / tables::kExterno;
    // A non-numeric state code throws here.
    const int state = static_cast<int>(parseWhole(uf));
    const PublishedFormat f = recognise(textFile);
    ReadReport read;
    // recognise decides the path: published formats go through readMunicipalTotals, while fixed
    // text and unrecognised files go through the state-row importer.
    if (f != PublishedFormat::FixedText && f != PublishedFormat::Unknown) {
        // A published file of municipal totals: one row a municipality, in
        // the fields the text layout fills. A workbook of another kind is
        // refused naming what was expected.
        try {
            MunicipalTotalsRead totals = readMunicipalTotals(textFile, state, year, fmt);
            TableWriter out(target, readSchema(templateFile));
            // The year column is filled from the first year in the read report.
            const std::string ano = year4(totals.report.years.front());
            for (const auto& [mun, pop] : totals.totals)
                out.append({Value(uf2(state)), Value(ano), Value(mun), Value(pop)});
            out.commit();
            read = std::move(totals.report);
        } catch (const Error& e) {
            // Rethrown marked to be shown as an error, keeping the reader's text.
            throw Error(e.what(), Error::Shown::Error); // names the file and what was expected
        }
    } else {
        const StateLayout layout{uf, 4, "UF;ANO;MUN;POP", {{"POP", &ranges::kCount}}};
        importStateRows(textFile, target, templateFile, layout, false, fmt);
        // What was kept, as the published files report it.
        read.file = textFile.string();
        read.format = PublishedFormat::FixedText;
        read.uf = state;
        const Table t = readTable(target);
        std::set<std::string> muns;
        std::set<int> years;
        for (const Row& r : t.rows) {
            years.insert(static_cast<int>(parseWhole(r[1].toText())));
            muns.insert(r[2].toText());
            // persons adds POP over every row, which spans all years when there are several; the
            // note below says so.
            read.persons += r[3].toDouble();
        }
        read.years.assign(years.begin(), years.end());
        read.municipalities = static_cast<long long>(muns.size());
        if (years.size() > 1)
            read.notes.push_back("o total de pessoas soma todos os anos");
    }
    // report may be null; the read details are then dropped.
    if (report)
        *report = std::move(read);
    // Returns the years now present in the external table.
    return externalYears(projectDir);
}

namespace {

// Up to five codes, then an ellipsis.
std::string someCodes(const std::vector<std::string>& codes)
{
    std::string out;
    // With seven codes, the first five are joined by commas and ", ..." is appended.
    for (std::size_t i = 0; i < codes.size() && i < 5; ++i)
        out += (i ? ", " : "") + codes[i];
    if (codes.size() > 5)
        out += ", ...";
    return out;
}

// Why the join of the external file and the year table came out empty: the
// file has no total for the year, or none of its codes is a municipality of
// the year table (codes of another width or of another state, typically).
std::string joinEmptyReason(SqlEngine& sql, const fs::path& projectDir, const std::string& stem,
                            const std::string& year, const std::vector<ProjectedTotal>& totals)
{
    std::vector<std::string> external;
    try {
        ResultSet r = sql.query("select distinct mun from " + quotedTable(folderText(projectDir) + tables::kExterno) +
                                    " where ano = ? order by mun;",
                                {Value(year)});
        for (const auto& row : r.rows)
            external.push_back(row[0].toText());
    } catch (const Error&) {
        // If the query fails, the reason is empty and the main message stands alone.
        return std::string();
    }
    // No external rows for the year at all.
    if (external.empty())
        return "\n\nO arquivo externo não tem totais para o ano " + year + ".";
    std::vector<std::string> projected;
    for (const auto& t : totals)
        projected.push_back(t.mun);
    // Otherwise codes exist for the year but none matched; a sample of each side is shown.
    return "\n\nNenhum código de município do arquivo externo para " + year + " (" + someCodes(external) +
           ") existe na tabela " + stem + ".dbf (" + someCodes(projected) +
           "). Os códigos devem ter quatro dígitos, sem o código da UF, como na tabela do ano.";
}

} // namespace

namespace {

// Totals of the projection, per municipality; none may be zero.
std::vector<ProjectedTotal> projectedTotals(SqlEngine& sql, const std::string& yearTable)
{
    std::vector<ProjectedTotal> totals;
    try {
        // Sums men and women over every age of each municipality.
        ResultSet r = sql.query("select mun, sum (hom_int + mul_int) as tot from " + quotedTable(yearTable) +
                                " group by mun order by mun;");
        for (const auto& row : r.rows)
            totals.push_back({row[0].toText(), row[1].toDouble()});
    } catch (const Error& e) {
        // Query failures get the no-initial-data heading.
        throw Error(std::string(kNoData) + e.what());
    }
    for (const auto& t : totals)
        if (t.total == 0)
            throw Error(kZeroTotal);
    return totals;
}

// The external totals beside the 81 ages of their municipalities.
std::vector<AdaptedCell> externalCells(SqlEngine& sql, const std::string& folder, const std::string& stem,
                                       const std::string& year)
{
    std::vector<AdaptedCell> cells;
    try {
        // The join keeps only municipalities present in both tables for the year. Ordering by
        // municipality and then age is what eachMunicipality and the duplicate check below rely
        // on.
        ResultSet r = sql.query("select a.mun, b.idade, a.pop, b.hom_int, b.mul_int from " + quotedTable(folder + tables::kExterno) +
                                    " as a, " + quotedTable(folder + stem + ".dbf") +
                                    " as b where a.ano = ? and a.ano = b.ano and a.mun = b.mun order by "
                                    "a.mun, b.idade;",
                                {Value(year)});
        for (const auto& row : r.rows) {
            AdaptedCell c;
            c.mun = row[0].toText();
            c.age = static_cast<int>(row[1].toInt());
            // The external total repeats on each age row; externalTotal refuses negative and
            // non-finite values.
            c.P = externalTotal(row[2].toDouble());
            c.H = nearest(row[3].toDouble());
            c.M = nearest(row[4].toDouble());
            // Two totals for one municipality and year would give each age twice.
            if (!cells.empty() && cells.back().mun == c.mun && cells.back().age == c.age)
                throw Error("o município " + c.mun + " tem mais de um total externo para o ano " + year);
            cells.push_back(std::move(c));
        }
    } catch (const Error& e) {
        // Every failure inside, including externalTotal's, gets the no-initial-data heading.
        throw Error(std::string(kNoData) + e.what());
    }
    return cells;
}

// {yyyy}_ext.dbf in one atomic write: a failure leaves the earlier adapted table as it was.
void writeAdapted(const fs::path& appDir, const fs::path& projectDir, const std::string& year,
                  const std::vector<AdaptedCell>& cells)
{
    Table out;
    try {
        // The schema comes from the template table; a failure asks for the templates to be
        // reinstalled.
        out = Table(readSchema(appDir / "DBVazio" / tables::kPsFinais));
    } catch (const Error& e) {
        throw Error("A tabela modelo " + (appDir / "DBVazio" / tables::kPsFinais).string() + " não pôde ser lida: " +
                    e.what() + "\n\nReinstale as tabelas modelo da pasta DBVazio.");
    }
    try {
        // Columns are found by name in the template.
        const int fAno = out.field("ano"), fMun = out.field("mun"), fFaixa = out.field("faixa"),
                  fIdade = out.field("idade"), fHi = out.field("hom_int"), fMi = out.field("mul_int"),
                  fHd = out.field("hom_dec"), fMd = out.field("mul_dec");
        for (const auto& c : cells) {
            Row& r = out.append();
            r[static_cast<std::size_t>(fAno)] = Value(year);
            r[static_cast<std::size_t>(fMun)] = Value(c.mun);
            // Five-year groups capped at 17: age 42 gives 42 / 5 + 1 = 9, and ages 80 and above
            // give 17.
            r[static_cast<std::size_t>(fFaixa)] = Value(age3(std::min(c.age / 5 + 1, 17)));
            r[static_cast<std::size_t>(fIdade)] = Value(c.age);
            r[static_cast<std::size_t>(fHi)] = Value(c.H);
            r[static_cast<std::size_t>(fMi)] = Value(c.M);
            r[static_cast<std::size_t>(fHd)] = Value(c.h);
            r[static_cast<std::size_t>(fMd)] = Value(c.m);
        }
        // The synced write goes to the same path adaptedFile gives.
        writeTable(adaptedFile(projectDir, year), out, Durability::Synced);
    } catch (const Error& e) {
        throw Error(std::string(kWriteFailed) + e.what());
    }
}

} // namespace

void adaptYear(const fs::path& appDir, const fs::path& projectDir, const std::string& year, bool prorate,
               Dialogs& dialogs)
{
    const std::string stem = yearFileStem(year);
    const std::string folder = folderText(projectDir);
    // Checked first, so a missing year table fails before any query runs.
    if (!fileExists(projectDir / (stem + ".dbf")))
        throw Error(kMissingYear);
    SqlEngine sql;
    // One busy indicator covers every stage.
    BusyGuard busy(dialogs);
    const std::vector<ProjectedTotal> totals = projectedTotals(sql, folder + stem + ".dbf");
    std::vector<AdaptedCell> cells = externalCells(sql, folder, stem, year);
    // An empty join gets its heading plus the reason joinEmptyReason finds.
    if (cells.empty())
        throw Error(kJoinEmpty + joinEmptyReason(sql, projectDir, stem, year, totals));
    try {
        shareExternal(totals, cells);
    } catch (const Error& e) {
        throw Error(std::string(kShareFailed) + e.what());
    }
    // Without prorating, the rounded counts of a municipality may not sum exactly to its external
    // total.
    if (prorate) {
        try {
            prorateExternal(cells);
        } catch (const Error& e) {
            throw Error(std::string(kProrateFailed) + e.what());
        }
    }
    writeAdapted(appDir, projectDir, year, cells);
}

} // namespace demovia
