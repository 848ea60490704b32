/*
 * Scores each method's projection against a population observed in the same year. evaluateMethods
 * turns every municipality present on both sides with a positive observed total into a
 * MunicipalError. It then reduces those errors with measuresOf for the state and for each size
 * class, and averages per-cell errors by sex and five-year age group. evaluationTables flattens an
 * Evaluation into five named ResultSets. evaluationReport looks four of them up by name and prints
 * them as consecutive documents with continuous page numbers. errorChart plots one method's errors
 * against observed size on a logarithmic axis.
 */
#include "results/evaluation.h"

#include "data/error.h"
#include "data/project_details.h"
#include "data/reference_municipalities.h"
#include "data/table_catalogue.h"
#include "data/text_util.h"

#include <algorithm>
#include <cmath>

namespace demovia {

namespace {

// Scales by 10^decimals, rounds half away from zero and scales back. For example,
// rounded(12.34567, 2) gives 1234.567, then 1235, then 12.35.
double rounded(double v, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return std::round(v * scale) / scale;
}

Value percent(double v) { return Value(rounded(v, 4)); }
Value persons(double v) { return Value(rounded(v, 2)); }

// Appends the five measures in the same order as the "municipios, mape, malpe, mdape, wape" column
// names in evaluationTables, so the two must change together.
void addMeasures(Row& row, const ErrorMeasures& m)
{
    row.push_back(Value(m.municipalities));
    row.push_back(percent(m.mape));
    row.push_back(percent(m.malpe));
    row.push_back(percent(m.mdape));
    row.push_back(percent(m.wape));
}

// Cell order must match errorColumns in evaluationTables: mun, projetado, observado, diferenca,
// erro_pct, classe.
void addError(Row& row, const MunicipalError& e)
{
    row.push_back(Value(e.mun));
    row.push_back(persons(e.projected));
    row.push_back(persons(e.observed));
    row.push_back(persons(e.difference));
    row.push_back(percent(e.error));
    row.push_back(Value(sizeClassName(e.sizeClass)));
}

} // namespace

// Strict "<" comparisons send each bound upward: 4999 gives 0, 5000 gives 1, 20000 gives 2 and
// 100000 gives 3.
int sizeClassOf(double observed)
{
    if (observed < 5000)
        return 0;
    if (observed < 20000)
        return 1;
    if (observed < 100000)
        return 2;
    return 3;
}

const char* sizeClassName(int sizeClass)
{
    static const char* const names[kSizeClasses] = {"< 5.000", "5.000–20.000", "20.000–100.000", "100.000 e mais"};
    // Any index outside 0..kSizeClasses-1 gives "?" rather than reading past the table.
    return sizeClass >= 0 && sizeClass < kSizeClasses ? names[sizeClass] : "?";
}

// MAPE and MALPE are plain means over municipalities, so opposite errors cancel only in MALPE:
// errors +10 and -10 give a MAPE of 10 and a MALPE of 0.
ErrorMeasures measuresOf(const std::vector<MunicipalError>& rows)
{
    ErrorMeasures m;
    if (rows.empty())
        return m;
    // Holds a separate copy of the absolute errors, which are sorted only to find the median.
    std::vector<double> abs;
    abs.reserve(rows.size());
    double sumAbs = 0, sum = 0, absDiff = 0, observed = 0;
    for (const auto& r : rows) {
        abs.push_back(std::fabs(r.error));
        sumAbs += std::fabs(r.error);
        sum += r.error;
        absDiff += std::fabs(r.difference);
        observed += r.observed;
    }
    const auto n = static_cast<double>(rows.size());
    m.municipalities = static_cast<int>(rows.size());
    m.mape = sumAbs / n;
    m.malpe = sum / n;
    std::sort(abs.begin(), abs.end());
    const std::size_t h = abs.size() / 2;
    // With an odd count the middle value is the median; with an even count it is the mean of the
    // two middle values. For {1, 2, 5, 9}, h = 2 and the median is (2 + 5) / 2 = 3.5.
    m.mdape = abs.size() % 2 ? abs[h] : (abs[h - 1] + abs[h]) / 2;
    // Weights by population, unlike MAPE. Differences 10 and -30 against observed 100 and 1000
    // give 100 * 40 / 1100 ≈ 3.64. A zero observed sum yields 0 instead of dividing by it.
    m.wape = observed > 0 ? 100 * absDiff / observed : 0.0;
    return m;
}

Evaluation evaluateMethods(const std::vector<MethodProjection>& methods, const MunicipalPopulation& observed,
                           int year)
{
    Evaluation out;
    out.year = year;
    for (const auto& method : methods) {
        MethodEvaluation me;
        me.method = method.method;
        // Marks as recommended the method whose name equals recommendedMethod.
        me.recommended = method.method == recommendedMethod;
        // Running sums of the per-cell percentage errors, indexed [sex][age group] and
        // zero-initialised; dividing by ageCells later turns them into means.
        std::array<std::array<double, kEvaluationGroups>, 2> sumAbs{};
        for (const auto& [mun, projected] : method.population) {
            const auto it = observed.find(mun);
            // Skipping municipalities with no observed entry or with an observed total of zero or
            // less keeps the division below from using a zero denominator.
            if (it == observed.end() || it->second.total() <= 0) {
                me.leftOut.push_back(mun);
                continue;
            }
            const AgeSexPopulation& seen = it->second;
            MunicipalError e;
            e.mun = mun;
            e.projected = projected.total();
            e.observed = seen.total();
            e.difference = e.projected - e.observed;
            // For example, projected 1050 and observed 1000 give a difference of 50 and an error
            // of 5 (%).
            e.error = 100 * e.difference / e.observed;
            e.sizeClass = sizeClassOf(e.observed);
            me.municipalities.push_back(e);
            for (int s = 0; s < 2; ++s) {
                const auto& p = s == 0 ? projected.men : projected.women;
                const auto& o = s == 0 ? seen.men : seen.women;
                for (int g = 0; g < kEvaluationGroups; ++g) {
                    double pg = 0, og = 0;
                    // Group g covers ages 5g to 5g+4, clipped to kChartAges. Group 3 is ages
                    // 15–19, and the last group holds only the final single age, 80.
                    for (int x = 5 * g; x < std::min(5 * g + 5, kChartAges); ++x) {
                        pg += p[static_cast<std::size_t>(x)];
                        og += o[static_cast<std::size_t>(x)];
                    }
                    // A cell with nobody observed is neither summed nor counted, so it drops out
                    // of that cell's mean instead of producing a division by zero.
                    if (og == 0)
                        continue;
                    sumAbs[s][g] += 100 * std::fabs(pg - og) / og;
                    ++me.ageCells[s][g];
                }
            }
        }
        // Adds the observed municipalities the method never projected. The first loop leaves out
        // only projected ones, so no code is added twice; the sort then interleaves both kinds by
        // code.
        for (const auto& [mun, seen] : observed)
            if (!method.population.count(mun))
                me.leftOut.push_back(mun);
        std::sort(me.leftOut.begin(), me.leftOut.end());

        me.state = measuresOf(me.municipalities);
        // Builds each class from the compared municipalities; a class with none gets measuresOf's
        // all-zero result.
        for (int c = 0; c < kSizeClasses; ++c) {
            std::vector<MunicipalError> in;
            for (const auto& e : me.municipalities)
                if (e.sizeClass == c)
                    in.push_back(e);
            me.bySize[c] = measuresOf(in);
        }
        // Cells never counted keep ageMape empty, and the tables print them as blank.
        for (int s = 0; s < 2; ++s)
            for (int g = 0; g < kEvaluationGroups; ++g)
                if (me.ageCells[s][g] > 0)
                    me.ageMape[s][g] = sumAbs[s][g] / me.ageCells[s][g];
        me.largest = me.municipalities;
        // The stable sort keeps tied |error| values in their order in municipalities, so equal
        // errors rank the same way on every run.
        std::stable_sort(me.largest.begin(), me.largest.end(), [](const MunicipalError& a, const MunicipalError& b) {
            return std::fabs(a.error) > std::fabs(b.error);
        });
        if (me.largest.size() > 10)
            me.largest.resize(10);
        out.methods.push_back(std::move(me));
    }
    return out;
}

Evaluation evaluateProject(const fs::path& appDir, const fs::path& projectDir, const fs::path& observedFile,
                           int year, const NumberFormat& fmt, double damping, Feedback* feedback)
{
    JobEndGuard ended(feedback);
    // The project's details supply the uf used to read the observed file.
    const ProjectDetails details = readProjectDetails(projectDetailsFile(projectDir));
    // The later population is read first: a file that is wrong is said before the runs.
    ReadReport read;
    const MunicipalPopulation observed = readLaterPopulation(observedFile, details.uf, fmt, year, &read);
    // Every method is projected to the evaluation year with the given damping and then compared
    // with the observed population read above.
    Evaluation e = evaluateMethods(projectAllMethods(appDir, projectDir, year, damping, feedback), observed, year);
    e.observedRead = std::move(read);
    return e;
}

std::vector<std::pair<std::string, ResultSet>> evaluationTables(const Evaluation& e)
{
    std::vector<std::pair<std::string, ResultSet>> out;
    const std::vector<std::string> measures = {"municipios", "mape", "malpe", "mdape", "wape"};
    // Takes head by value and returns head + measures + tail, so each table gets the measure
    // columns in one fixed order.
    auto withMeasures = [&](std::vector<std::string> head, std::vector<std::string> tail = {}) {
        head.insert(head.end(), measures.begin(), measures.end());
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    const std::vector<std::string> errorColumns = {"mun", "projetado", "observado", "diferenca", "erro_pct", "classe"};

    ResultSet summary;
    summary.columns = withMeasures({"metodo"}, {"recomendado"});
    ResultSet classes;
    classes.columns = withMeasures({"metodo", "classe"});
    ResultSet municipalities;
    municipalities.columns = {"metodo"};
    municipalities.columns.insert(municipalities.columns.end(), errorColumns.begin(), errorColumns.end());
    ResultSet ages;
    ages.columns = {"metodo", "sexo", "faixa", "celulas", "mape"};
    ResultSet largest;
    largest.columns = {"metodo", "posicao"};
    largest.columns.insert(largest.columns.end(), errorColumns.begin(), errorColumns.end());

    for (const auto& m : e.methods) {
        Row s{Value(m.method)};
        addMeasures(s, m.state);
        s.push_back(Value(m.recommended ? "S" : "N"));
        summary.rows.push_back(std::move(s));

        // Each method gets one row per size class plus a final "UF" row repeating the state
        // measures, so the classes table has kSizeClasses + 1 rows per method.
        for (int c = 0; c < kSizeClasses; ++c) {
            Row r{Value(m.method), Value(sizeClassName(c))};
            addMeasures(r, m.bySize[c]);
            classes.rows.push_back(std::move(r));
        }
        Row total{Value(m.method), Value("UF")};
        addMeasures(total, m.state);
        classes.rows.push_back(std::move(total));

        for (const auto& err : m.municipalities) {
            Row r{Value(m.method)};
            addError(r, err);
            municipalities.rows.push_back(std::move(r));
        }
        for (int s = 0; s < 2; ++s)
            for (int g = 0; g < kEvaluationGroups; ++g) {
                // Labels run "0-4", "5-9" up to "75-79", and the last group is labelled "80+".
                Row r{Value(m.method), Value(s == 0 ? "HOMENS" : "MULHERES"),
                      Value(g == kEvaluationGroups - 1 ? std::string("80+")
                                                       : std::to_string(5 * g) + "-" + std::to_string(5 * g + 4)),
                      Value(m.ageCells[s][g])};
                // An empty Value marks a cell with no age MAPE.
                r.push_back(m.ageMape[s][g] ? percent(*m.ageMape[s][g]) : Value());
                ages.rows.push_back(std::move(r));
            }
        for (std::size_t i = 0; i < m.largest.size(); ++i) {
            // Positions are 1-based and follow largest's order, largest |error| first.
            Row r{Value(m.method), Value(static_cast<int>(i + 1))};
            addError(r, m.largest[i]);
            largest.rows.push_back(std::move(r));
        }
    }
    // The names given here are the keys evaluationReport's tableOf looks up, and this order is the
    // print order.
    out.emplace_back("resumo", std::move(summary));
    out.emplace_back("classes", std::move(classes));
    out.emplace_back("municipios", std::move(municipalities));
    out.emplace_back("sexo_idade", std::move(ages));
    out.emplace_back("maiores_erros", std::move(largest));
    return out;
}

std::string evaluationNote(const Evaluation& e)
{
    std::string note;
    for (const auto& m : e.methods) {
        if (m.leftOut.empty())
            continue;
        std::string list;
        // Lists at most ten codes. With 12 left out, the first ten are printed followed by ", …",
        // while the count still says 12.
        for (std::size_t i = 0; i < m.leftOut.size() && i < 10; ++i)
            list += (i ? ", " : "") + m.leftOut[i];
        if (m.leftOut.size() > 10)
            list += ", …";
        // Each method with municipalities left out adds one line; lines are separated by "\n",
        // with no separator before the first.
        note += std::string(note.empty() ? "" : "\n") + m.method + ": " + std::to_string(m.leftOut.size()) +
                " município(s) deixado(s) de fora (ausentes da projeção ou da população observada, ou com "
                "população observada nula): " + list + ".";
    }
    return note;
}

std::map<std::string, std::string> municipalityNames(const fs::path& appDir, const std::string& uf)
{
    std::map<std::string, std::string> out; // empty without the reference table: the codes alone are shown
    // A code listed twice keeps the last name given for it.
    for (auto& [code, name] : referenceMunicipalities(appDir, uf))
        out[code] = std::move(name);
    return out;
}

const MethodEvaluation* findMethod(const Evaluation& e, const std::string& method)
{
    // Returns the first method with that name, or nullptr. The pointer points into e.methods and
    // is only usable while e is alive and unchanged.
    for (const auto& m : e.methods)
        if (m.method == method)
            return &m;
    return nullptr;
}

ErrorChart errorChart(const Evaluation& e, const std::string& method, const std::string& titleArea,
                      const NumberFormat& fmt)
{
    ErrorChart c;
    c.title = "Erro da projeção por tamanho do município - " + titleArea;
    c.subtitle = "Método " + method + ", ano " + std::to_string(e.year) +
                 ": erro % da população projetada sobre a observada (eixo horizontal em escala logarítmica)";
    const MethodEvaluation* m = findMethod(e, method);
    // An unknown method yields a chart carrying only the title, subtitle and message.
    if (!m) {
        c.message = "A avaliação não tem o método " + method + ".";
        return c;
    }
    double lo = 0, hi = 0, worst = 0;
    for (const auto& err : m->municipalities) {
        // Written as !(observed > 0) so that zero, negative and NaN values are all skipped; none
        // of them has a logarithm to plot.
        if (!(err.observed > 0))
            continue;
        c.points.push_back({err.mun, err.observed, err.error});
        // lo is taken from the first point instead of starting at 0; starting at 0 would keep the
        // minimum at 0 and break log10.
        lo = c.points.size() == 1 ? err.observed : std::min(lo, err.observed);
        hi = std::max(hi, err.observed);
        worst = std::max(worst, std::fabs(err.error));
    }
    if (c.points.empty()) {
        c.message = "Nenhum município foi comparado.";
        return c;
    }
    // The axis spans whole decades. For lo = 1200 and hi = 450000, p0 = 3 and p1 = 6, giving ticks
    // at 1e3, 1e4, 1e5 and 1e6.
    const int p0 = static_cast<int>(std::floor(std::log10(lo)));
    int p1 = static_cast<int>(std::ceil(std::log10(hi)));
    // When every point shares a single power of ten, for instance lo = hi = 1000, the axis is
    // widened to one decade (1e3 to 1e4) so it never has zero width.
    if (p1 <= p0)
        p1 = p0 + 1;
    c.xMin = std::pow(10.0, p0);
    c.xMax = std::pow(10.0, p1);
    for (int p = p0; p <= p1; ++p)
        c.xTicks.push_back({std::pow(10.0, p), chartNumber(std::pow(10.0, p), 0, fmt)});
    // A size-class bound is drawn only when it falls strictly inside the axis.
    for (double bound : {5000.0, 20000.0, 100000.0})
        if (bound > c.xMin && bound < c.xMax)
            c.classBounds.push_back({bound, chartNumber(bound, 0, fmt)});
    // Zero in the middle: over- and underestimates read alike.
    const std::vector<AxisTick> up = axisTicks(worst, true, fmt);
    c.yMax = up.back().value;
    c.yMin = -c.yMax;
    // Walks up in reverse to prepend the negatives of its positive ticks, then appends up itself.
    // A tick of value 0 in up is therefore not mirrored and appears only once.
    for (auto it = up.rbegin(); it != up.rend(); ++it)
        if (it->value > 0)
            c.yTicks.push_back({-it->value, "-" + it->label});
    c.yTicks.insert(c.yTicks.end(), up.begin(), up.end());
    return c;
}

std::vector<ReportDocument> evaluationReport(const Evaluation& e, const std::string& method,
                                            const std::map<std::string, std::string>& names,
                                            const NumberFormat& fmt, const TextWidth& width)
{
    const MethodEvaluation* chosen = findMethod(e, method);
    // Throws when the chosen method is missing, before any document is built.
    if (!chosen)
        throw Error("A avaliação não tem o método " + method + ".");
    const auto tables = evaluationTables(e);
    // Finds a table by the name evaluationTables gave it and throws for an unknown name.
    const auto tableOf = [&](const std::string& name) -> const ResultSet& {
        for (const auto& [n, rs] : tables)
            if (n == name)
                return rs;
        throw Error("A avaliação não tem a tabela " + name + ".");
    };
    const std::string year = std::to_string(e.year);
    const std::vector<ReportColumn> measures = {
        {"Municípios", "municipios"}, {"MAPE %", "mape"}, {"MALPE %", "malpe"}, {"MdAPE %", "mdape"}, {"WAPE %", "wape"}};
    const auto with = [&](std::vector<ReportColumn> head, std::vector<ReportColumn> tail = {}) {
        head.insert(head.end(), measures.begin(), measures.end());
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    const std::vector<ReportColumn> errorColumns = {
        {"Cód.", "mun"},          {"Município", "nome"},   {"Projetada", "projetado"}, {"Observada", "observado"},
        {"Diferença", "diferenca"}, {"Erro %", "erro_pct"}, {"Classe", "classe"}};
    // Copies rs with a "nome" column inserted just after "mun", filled from names and left empty
    // for unknown codes. A non-empty onlyMethod keeps only rows whose first cell, metodo, equals
    // it.
    const auto named = [&](const ResultSet& rs, const std::string& onlyMethod) {
        ResultSet out;
        const auto fm = static_cast<std::size_t>(
            std::find(rs.columns.begin(), rs.columns.end(), "mun") - rs.columns.begin());
        out.columns = rs.columns;
        out.columns.insert(out.columns.begin() + static_cast<std::ptrdiff_t>(fm) + 1, "nome");
        for (const Row& r : rs.rows) {
            if (!onlyMethod.empty() && r[0].toText() != onlyMethod)
                continue;
            Row n = r;
            const auto it = names.find(r[fm].toText());
            n.insert(n.begin() + static_cast<std::ptrdiff_t>(fm) + 1, Value(it == names.end() ? std::string() : it->second));
            out.rows.push_back(std::move(n));
        }
        return out;
    };

    std::vector<ReportDocument> out;
    const auto add = [&](const std::string& name, const std::string& title, std::vector<ReportColumn> columns,
                         const ResultSet& rows) {
        ReportLayout layout{name, title, Paper::A4, std::move(columns), {}};
        ReportDocument doc = produceReport(layout, rows, fmt, width);
        // Page numbers continue across documents: if the previous document's last page is 3, this
        // document's page 1 becomes 4.
        const int before = out.empty() ? 0 : out.back().pages.back().number;
        for (ReportPage& p : doc.pages)
            p.number += before;
        out.push_back(std::move(doc));
    };
    // Four documents are produced: the summary, the classes, every method's ten largest errors,
    // and the chosen method's municipalities. The sexo_idade table is not printed.
    add("qr_avaliacao", "Avaliação da projeção de " + year + ": resumo por método",
        with({{"Método", "metodo"}}, {{"Recom.", "recomendado"}}), tableOf("resumo"));
    add("qr_avaliacao", "Avaliação de " + year + ": por classe de tamanho e na UF",
        with({{"Método", "metodo"}, {"Classe", "classe"}}), tableOf("classes"));
    std::vector<ReportColumn> largest = {{"Método", "metodo"}, {"Pos.", "posicao"}};
    largest.insert(largest.end(), errorColumns.begin(), errorColumns.end());
    add("qr_avaliacao", "Avaliação de " + year + ": os dez maiores erros de cada método", largest,
        named(tableOf("maiores_erros"), ""));
    add("qr_avaliacao", "Avaliação de " + year + ": municípios, método " + chosen->method, errorColumns,
        named(tableOf("municipios"), chosen->method));
    return out;
}

} // namespace demovia
