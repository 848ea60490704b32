#include "results/evaluation.h"

#include "data/error.h"
#include "data/project_details.h"

#include <algorithm>
#include <cmath>

namespace demovia {

namespace {

double rounded(double v, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return std::round(v * scale) / scale;
}

Value percent(double v) { return Value(rounded(v, 4)); }
Value persons(double v) { return Value(rounded(v, 2)); }

void addMeasures(Row& row, const ErrorMeasures& m)
{
    row.push_back(Value(m.municipalities));
    row.push_back(percent(m.mape));
    row.push_back(percent(m.malpe));
    row.push_back(percent(m.mdape));
    row.push_back(percent(m.wape));
}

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
    return sizeClass >= 0 && sizeClass < kSizeClasses ? names[sizeClass] : "?";
}

ErrorMeasures measuresOf(const std::vector<MunicipalError>& rows)
{
    ErrorMeasures m;
    if (rows.empty())
        return m;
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
    m.mdape = abs.size() % 2 ? abs[h] : (abs[h - 1] + abs[h]) / 2;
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
        me.recommended = method.method == recommendedMethod;
        std::array<std::array<double, kEvaluationGroups>, 2> sumAbs{};
        for (const auto& [mun, projected] : method.population) {
            const auto it = observed.find(mun);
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
            e.error = 100 * e.difference / e.observed;
            e.sizeClass = sizeClassOf(e.observed);
            me.municipalities.push_back(e);
            for (int s = 0; s < 2; ++s) {
                const auto& p = s == 0 ? projected.men : projected.women;
                const auto& o = s == 0 ? seen.men : seen.women;
                for (int g = 0; g < kEvaluationGroups; ++g) {
                    double pg = 0, og = 0;
                    for (int x = 5 * g; x < std::min(5 * g + 5, kChartAges); ++x) {
                        pg += p[static_cast<std::size_t>(x)];
                        og += o[static_cast<std::size_t>(x)];
                    }
                    if (og == 0)
                        continue;
                    sumAbs[s][g] += 100 * std::fabs(pg - og) / og;
                    ++me.ageCells[s][g];
                }
            }
        }
        for (const auto& [mun, seen] : observed)
            if (!method.population.count(mun))
                me.leftOut.push_back(mun);
        std::sort(me.leftOut.begin(), me.leftOut.end());

        me.state = measuresOf(me.municipalities);
        for (int c = 0; c < kSizeClasses; ++c) {
            std::vector<MunicipalError> in;
            for (const auto& e : me.municipalities)
                if (e.sizeClass == c)
                    in.push_back(e);
            me.bySize[c] = measuresOf(in);
        }
        for (int s = 0; s < 2; ++s)
            for (int g = 0; g < kEvaluationGroups; ++g)
                if (me.ageCells[s][g] > 0)
                    me.ageMape[s][g] = sumAbs[s][g] / me.ageCells[s][g];
        me.largest = me.municipalities;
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
                           int year, const NumberFormat& fmt, double damping)
{
    const ProjectDetails details = readProjectDetails(projectDetailsFile(projectDir));
    // The later population is read first: a file that is wrong is said before the runs.
    ReadReport read;
    const MunicipalPopulation observed = readLaterPopulation(observedFile, details.uf, fmt, year, &read);
    Evaluation e = evaluateMethods(projectAllMethods(appDir, projectDir, year, damping), observed, year);
    e.observedRead = std::move(read);
    return e;
}

std::vector<std::pair<std::string, ResultSet>> evaluationTables(const Evaluation& e)
{
    std::vector<std::pair<std::string, ResultSet>> out;
    const std::vector<std::string> measures = {"municipios", "mape", "malpe", "mdape", "wape"};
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
                Row r{Value(m.method), Value(s == 0 ? "HOMENS" : "MULHERES"),
                      Value(g == kEvaluationGroups - 1 ? std::string("80+")
                                                       : std::to_string(5 * g) + "-" + std::to_string(5 * g + 4)),
                      Value(m.ageCells[s][g])};
                r.push_back(m.ageMape[s][g] ? percent(*m.ageMape[s][g]) : Value());
                ages.rows.push_back(std::move(r));
            }
        for (std::size_t i = 0; i < m.largest.size(); ++i) {
            Row r{Value(m.method), Value(static_cast<int>(i + 1))};
            addError(r, m.largest[i]);
            largest.rows.push_back(std::move(r));
        }
    }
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
        for (std::size_t i = 0; i < m.leftOut.size() && i < 10; ++i)
            list += (i ? ", " : "") + m.leftOut[i];
        if (m.leftOut.size() > 10)
            list += ", …";
        note += std::string(note.empty() ? "" : "\n") + m.method + ": " + std::to_string(m.leftOut.size()) +
                " município(s) deixado(s) de fora (ausentes da projeção ou da população observada, ou com "
                "população observada nula): " + list + ".";
    }
    return note;
}

} // namespace demovia
