/*
 * Turns stored result sets into tables people read. fieldLook maps a field name to a caption, a
 * kind and a decimal count. presentRows applies those looks, or the context's overrides, to every
 * column. It inserts a municipality-name column after the first code column, turns ages and age
 * groups into labels and rounds numbers. It then appends per-year state-total rows that sum the
 * Persons columns. presentedText, publicationText and publicationResult turn the presented table
 * into text or a spreadsheet result, which writePublicationFile and exportStatementChosen write.
 * presentationContext gathers the municipality names and the state name beforehand.
 */
#include "results/presentation.h"

#include "data/atomic_file.h"
#include "data/encoding.h"
#include "data/error.h"
#include "data/project.h"
#include "data/table_catalogue.h"
#include "data/text_util.h"
#include "data/xlsx_export.h"
#include "results/evaluation.h"
#include "results/indicators.h"
#include "results/run_summary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace demovia {

namespace {

// Lowercases ASCII letters only; every other byte, including those of UTF-8 sequences, passes
// unchanged, so fieldLook's comparisons ignore ASCII case alone.
std::string lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Persons are whole when stored whole, two decimals when stored unrounded.
FieldLook persons(std::string caption, int storedDecimals, int unknown = 0)
{
    // A negative storedDecimals takes `unknown` (0 by default), any positive count shows 2 and
    // zero shows whole persons. For example, stored 6 gives 2, stored 0 gives 0 and stored -1
    // gives 0.
    const int d = storedDecimals < 0 ? unknown : storedDecimals > 0 ? 2 : 0;
    return {std::move(caption), FieldKind::Persons, d};
}

// The fertility rates of the seven groups of women, 15–19 … 45–49.
std::string fertilityCaption(int k)
{
    // k runs 0..6: k = 0 gives "TEF 15–19", and k = 6 gives 15 + 30 = 45 and 19 + 30 = 49, "TEF
    // 45–49".
    return "TEF " + std::to_string(15 + 5 * k) + "–" + std::to_string(19 + 5 * k);
}

} // namespace

// The checks run in order and the first match wins, so the exact names such as hom_int are settled
// before the hom_<age> scan near the end. Looks with fixed decimals ignore storedDecimals; only
// those built through persons() use it.
FieldLook fieldLook(std::string_view fieldName, int storedDecimals)
{
    const std::string f = lower(fieldName);
    if (f == "ano")
        return {"Ano", FieldKind::Year, -1};
    if (f == "mun" || f == "municipio")
        return {"Código", FieldKind::Code, -1};
    if (f == "uf")
        return {"UF", FieldKind::Code, -1};
    if (f == "faixa")
        return {"Faixa etária", FieldKind::AgeGroup, -1};
    if (f == "idade")
        return {"Idade", FieldKind::Age, -1};
    if (f == "periodo")
        return {"Período", FieldKind::Text, -1};
    if (f == "hom_int")
        return {"Homens", FieldKind::Persons, 0};
    if (f == "mul_int")
        return {"Mulheres", FieldKind::Persons, 0};
    if (f == "hom_dec")
        return {"Homens (não arredondado)", FieldKind::Persons, 2};
    if (f == "mul_dec")
        return {"Mulheres (não arredondado)", FieldKind::Persons, 2};
    if (f == "hom" || f == "homens")
        return persons("Homens", storedDecimals);
    if (f == "mul" || f == "mulheres")
        return persons("Mulheres", storedDecimals);
    if (f == "total")
        return persons("População total", storedDecimals);
    if (f == "pop")
        return persons("População", storedDecimals);
    // Matches hom1, mul1, hom2 and mul2, the two censuses' counts.
    for (int c = 1; c <= 2; ++c) {
        const std::string n = std::to_string(c);
        if (f == "hom" + n)
            return persons("Homens (censo " + n + ")", storedDecimals);
        if (f == "mul" + n)
            return persons("Mulheres (censo " + n + ")", storedDecimals);
    }
    // Growth coefficients are ratios near 1 whose sixth decimal still moves a
    // cohort of a large city by persons.
    if (f == "cr_hom")
        return {"CR homens", FieldKind::Ratio, 6};
    if (f == "cr_mul")
        return {"CR mulheres", FieldKind::Ratio, 6};
    if (f == "k_hom")
        return {"K homens", FieldKind::Factor, 4};
    if (f == "k_mul")
        return {"K mulheres", FieldKind::Factor, 4};
    // trf_0 … trf_6 become the seven age groups' captions from fertilityCaption.
    for (int k = 0; k <= 6; ++k)
        if (f == "trf_" + std::to_string(k))
            return {fertilityCaption(k), FieldKind::Rate, 5};
    if (f == "tft")
        return {"TFT", FieldKind::Rate, 3};
    if (f == "cam_amaior")
        return persons("Crianças 0–4 (UF)", storedDecimals);
    if (f == "mul_amaior")
        return persons("Mulheres 15–39 (UF)", storedDecimals);
    if (f == "rcm_amaior")
        return {"Criança/mulher (UF)", FieldKind::Ratio, 4};
    if (f == "cam_amenor")
        return persons("Crianças 0–4 (município)", storedDecimals);
    if (f == "mul_amenor")
        return persons("Mulheres 15–39 (município)", storedDecimals);
    if (f == "rcm_amenor")
        return {"Criança/mulher (município)", FieldKind::Ratio, 4};
    if (f == "idf")
        return {"IDF", FieldKind::Ratio, 4};
    // An indicator column is a Percent when its name starts with "pct_" or is "cresc_pct",
    // otherwise a Ratio; its decimals come from the indicator list.
    for (const IndicatorInfo& i : indicatorList())
        if (f == i.column)
            return {i.caption, f.rfind("pct_", 0) == 0 || f == "cresc_pct" ? FieldKind::Percent : FieldKind::Ratio,
                    i.decimals};
    // The plausibility checks.
    if (f == "neg_interp")
        return {"Células negativas", FieldKind::Ratio, 0};
    if (f == "menor_int" || f == "menor_interp")
        return {"Menor valor interpolado", FieldKind::Ratio, 2};
    if (f == "k_hom_min")
        return {"K homens mín.", FieldKind::Factor, 4};
    if (f == "k_hom_max")
        return {"K homens máx.", FieldKind::Factor, 4};
    if (f == "k_mul_min")
        return {"K mulheres mín.", FieldKind::Factor, 4};
    if (f == "k_mul_max")
        return {"K mulheres máx.", FieldKind::Factor, 4};
    if (f == "cresc_max")
        return {"Maior crescimento anual (%)", FieldKind::Percent, 2};
    if (f == "ano_cresc")
        return {"Ano do maior crescimento", FieldKind::Year, -1};
    if (f == "idades_rs")
        return {"Idades com razão de sexo implausível", FieldKind::Ratio, 0};
    if (f == "exemplo_rs")
        return {"Exemplo", FieldKind::Text, -1};
    if (f == "sinalizado")
        return {"Sinalizado", FieldKind::Text, -1};
    if (f == "motivos")
        return {"Motivos", FieldKind::Text, -1};
    // The registry of states and municipalities.
    if (f == "id_uf")
        return {"Código da UF", FieldKind::Code, -1};
    if (f == "sigla")
        return {"Sigla", FieldKind::Text, -1};
    if (f == "ds_uf")
        return {"Nome da UF", FieldKind::Text, -1};
    if (f == "id_mun")
        return {"Código", FieldKind::Code, -1};
    if (f == "ds_mun")
        return {"Município", FieldKind::Text, -1};
    if (f == "neg_pessoas")
        return {"Pessoas negativas", FieldKind::Ratio, 0};
    if (f == "menor_pessoas")
        return {"Menor população", FieldKind::Ratio, 2};
    if (f == "gravidade")
        return {"Gravidade", FieldKind::Text, -1};
    if (f == "pior_caso")
        return {"Pior caso", FieldKind::Text, -1};
    // The evaluation of the methods against an observed population.
    static const std::pair<const char*, const char*> kEvaluation[] = {
        {"metodo", "Método"},      {"recomendado", "Recomendado"}, {"classe", "Classe"},
        {"municipios", "Municípios"}, {"mape", "MAPE (%)"},       {"malpe", "MALPE (%)"},
        {"mdape", "MdAPE (%)"},    {"wape", "WAPE (%)"},          {"celulas", "Células"},
        {"posicao", "Posição"},    {"projetado", "Projetado"},    {"observado", "Observado"},
        {"diferenca", "Diferença"}, {"erro_pct", "Erro (%)"},      {"nome", "Município"}};
    // Every evaluation field is Text with -1 decimals, so a numeric value such as MAPE reaches
    // presentedText's formatRegionalNumber path rather than fixed decimals.
    for (const auto& [field, caption] : kEvaluation)
        if (f == field)
            return {caption, FieldKind::Text, -1};
    // The K modifiers; the value is kept as typed.
    if (f == "modelo")
        return {"Modelo", FieldKind::Text, -1};
    if (f == "sexo")
        return {"Sexo", FieldKind::Text, -1};
    if (f == "operacao")
        return {"Operação", FieldKind::Text, -1};
    // Decimals -1 leaves the value unrounded in presentRows and formatted regionally in
    // presentedText.
    if (f == "valor")
        return {"Valor", FieldKind::Factor, -1};
    // The censuses and the larger area's projection: persons by single age,
    // the censuses' 81 being the age not declared.
    for (const auto& [prefix, caption] : {std::pair{"hom_", "Homens "}, std::pair{"mul_", "Mulheres "}})
        if (f.rfind(prefix, 0) == 0 && f.size() > 4) {
            // Both prefixes are four characters long, so substr(4) is the age part; the size test
            // rejects a bare "hom_".
            const std::string age = f.substr(4);
            // Only one or two digits are accepted, so stoi cannot fail here. "hom_7" and "hom_07"
            // both give 7, while "hom_080" is rejected.
            if (age.find_first_not_of("0123456789") == std::string::npos && age.size() <= 2) {
                const int a = std::stoi(age);
                // Ages above 81 fall through to the unknown-field look.
                if (a <= 81)
                    return persons(caption + (a == 81   ? std::string("idade ignorada")
                                              : a == 80 ? std::string("80+")
                                                        : std::to_string(a)),
                                   storedDecimals);
            }
        }
    // An unknown field keeps its name as given, in its original case. It is a Ratio with the
    // stored decimals when those are known, else Text shown as stored.
    return {std::string(fieldName), storedDecimals >= 0 ? FieldKind::Ratio : FieldKind::Text, storedDecimals};
}

// Forces stored decimals 0 so persons() gives whole counts for the six census fields and for hom_0
// … hom_81 and mul_0 … mul_81: 6 + 164 entries.
std::map<std::string, FieldLook> wholeCountLooks()
{
    std::map<std::string, FieldLook> looks;
    for (const char* f : {"hom", "mul", "hom1", "mul1", "hom2", "mul2"})
        looks[f] = fieldLook(f, 0);
    for (int a = 0; a <= 81; ++a)
        for (const std::string sex : {"hom_", "mul_"})
            looks[sex + std::to_string(a)] = fieldLook(sex + std::to_string(a), 0);
    return looks;
}

// The state's children and women take kind Ratio with 0 decimals, so they show whole but are not
// summed in the state-total row, which sums Persons only. The municipality's counts stay Persons
// with 0 decimals.
std::map<std::string, FieldLook> childWomanLooks()
{
    std::map<std::string, FieldLook> looks;
    for (const char* f : {"cam_amaior", "mul_amaior"})
        looks[f] = {fieldLook(f).caption, FieldKind::Ratio, 0};
    for (const char* f : {"cam_amenor", "mul_amenor"})
        looks[f] = fieldLook(f, 0);
    return looks;
}

// Overrides hom and mul, which fieldLook would otherwise treat as persons and sum.
std::map<std::string, FieldLook> birthSurvivalLooks()
{
    // Survival ratios near 1, given with four decimals in the published files.
    return {{"hom", {"Sobrevivência ao nascer, homens", FieldKind::Ratio, 4}},
            {"mul", {"Sobrevivência ao nascer, mulheres", FieldKind::Ratio, 4}}};
}

// The trimmed text is parsed; group g in 1..16 spans 5g-5 to 5g-1, so 4 gives "15–19" and 16 gives
// "75–79". When parseWhole throws Error or g is out of range, the original untrimmed text is
// returned.
std::string ageGroupLabel(std::string_view faixa)
{
    const std::string t = trim(faixa);
    try {
        const long long g = parseWhole(t);
        if (g == 17)
            return "80+";
        if (g >= 1 && g < 17)
            return std::to_string(5 * g - 5) + "–" + std::to_string(5 * g - 1);
    } catch (const Error&) {
    }
    return std::string(faixa);
}

// As ageGroupLabel: 0..79 show as the number without leading zeros, 80 as "80+" and 81 as
// "Ignorada"; anything else is returned untouched.
std::string ageLabel(std::string_view idade)
{
    const std::string t = trim(idade);
    try {
        const long long a = parseWhole(t);
        if (a == 80)
            return "80+";
        if (a == 81)
            return "Ignorada";
        if (a >= 0 && a < 80)
            return std::to_string(a);
    } catch (const Error&) {
    }
    return std::string(idade);
}

// A non-finite value gives an empty string. decimals is clamped to 0..12 before the "%.*f"
// conversion.
std::string fixedNumber(double v, int decimals, const NumberFormat& fmt, bool grouped)
{
    if (!std::isfinite(v))
        return {};
    decimals = std::clamp(decimals, 0, 12);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    std::string s = buf;
    // The sign is removed before grouping so no separator lands after the minus; it is put back in
    // front of the grouped digits.
    bool negative = !s.empty() && s[0] == '-';
    if (negative)
        s.erase(0, 1);
    // "-0,00" is nobody's figure.
    if (s.find_first_not_of("0.") == std::string::npos)
        negative = false;
    // With 0 decimals there is no dot, frac stays empty and no decimal separator is appended.
    const std::size_t dot = s.find('.');
    std::string whole = s.substr(0, dot);
    const std::string frac = dot == std::string::npos ? std::string() : s.substr(dot + 1);
    // Grouping needs the request, a non-zero grouping character and one that differs from the
    // decimal separator. Inserting from the right keeps the earlier positions valid. For
    // "1234567", i = 4 gives "1234.567", then i = 1 gives "1.234.567".
    if (grouped && fmt.grouping && fmt.grouping != fmt.decimal)
        for (int i = static_cast<int>(whole.size()) - 3; i > 0; i -= 3)
            whole.insert(static_cast<std::size_t>(i), 1, fmt.grouping);
    std::string out = (negative ? "-" : "") + whole;
    if (!frac.empty())
        out += fmt.decimal + frac;
    return out;
}

// The municipality names come from municipalityNames. The state is matched numerically on id_uf,
// so "12" and "012" find the same row; when several rows match, the last one wins. Any Error
// thrown while reading leaves stateName empty.
PresentationContext presentationContext(const fs::path& appDir, const std::string& uf)
{
    PresentationContext c;
    c.names = municipalityNames(appDir, uf);
    try {
        const long long ufCode = parseWhole(uf);
        const Table ufs = readTable(resolveFile(appDir / "DBPadrao" / tables::kUf));
        const int fu = ufs.field("id_uf"), fn = ufs.field("ds_uf");
        for (const Row& r : ufs.rows)
            if (r[static_cast<std::size_t>(fu)].toInt() == ufCode)
                c.stateName = r[static_cast<std::size_t>(fn)].toText();
    } catch (const Error&) {
        // Without the reference table the state is "UF".
    }
    return c;
}

namespace {

// Returns v unchanged for negative decimals or non-finite values. For example, 12.3456 at 2
// decimals gives round(1234.56) = 1235, so 12.35; -0.004 rounds to -0, which is returned as 0.0.
double roundedTo(double v, int decimals)
{
    if (decimals < 0 || !std::isfinite(v))
        return v;
    const double p = std::pow(10.0, decimals);
    const double r = std::round(v * p) / p;
    return r == 0 ? 0.0 : r; // no -0
}

// For example "Acre (total)", or "UF (total)" when the state name could not be read.
std::string stateLabel(const PresentationContext& ctx)
{
    return (ctx.stateName.empty() ? std::string("UF") : ctx.stateName) + " (total)";
}

} // namespace

// A look in ctx.looks, keyed by the lowercased field, wins over fieldLook. A column with no entry
// in rs.decimals is looked up with stored decimals -1.
PresentedTable presentRows(const ResultSet& rs, const PresentationContext& ctx)
{
    PresentedTable t;
    int munSource = -1, yearSource = -1;
    for (std::size_t c = 0; c < rs.columns.size(); ++c) {
        const int stored = c < rs.decimals.size() ? rs.decimals[c] : -1;
        const auto own = ctx.looks.find(lower(rs.columns[c]));
        FieldLook look = own != ctx.looks.end() ? own->second : fieldLook(rs.columns[c], stored);
        PresentedColumn col{look.caption, rs.columns[c], look.kind, look.decimals, static_cast<int>(c)};
        const std::string f = lower(rs.columns[c]);
        t.columns.push_back(col);
        // Only the first mun or municipio column gets a name column, placed right after it.
        // nameColumn is the size after pushing the code column, which is the index the name column
        // then takes.
        if ((f == "mun" || f == "municipio") && munSource < 0) {
            munSource = static_cast<int>(c);
            t.nameColumn = static_cast<int>(t.columns.size());
            t.columns.push_back({"Município", {}, FieldKind::Text, -1, -1});
        }
        // The first "ano" column keys the state totals; without one, all rows share a single
        // total.
        if (f == "ano" && yearSource < 0)
            yearSource = static_cast<int>(c);
    }

    // Ages and age groups become text labels; for an Age, a numeric cell goes through toInt so 5.0
    // reads "5". Other numbers are rounded to the column's decimals when it has any; everything
    // else is kept as stored.
    const auto cellOf = [](const PresentedColumn& col, const Value& v) -> Value {
        switch (col.kind) {
        case FieldKind::AgeGroup:
            return Value(ageGroupLabel(v.toText()));
        case FieldKind::Age:
            return Value(ageLabel(v.isNumber() ? std::to_string(v.toInt()) : v.toText()));
        default:
            break;
        }
        if (v.isNumber() && col.decimals >= 0)
            return Value(roundedTo(v.toDouble(), col.decimals));
        return v;
    };

    // Rows that already are the state's (the indicators carry them) get its
    // name, and no total is added on top of them.
    bool hasStateRows = false;
    const Value empty;
    t.rows.reserve(rs.rows.size() + 1);
    for (const Row& r : rs.rows) {
        Row out;
        out.reserve(t.columns.size());
        bool isState = false;
        for (const PresentedColumn& col : t.columns) {
            // Only the name column has source -1, and it exists only when munSource was found, so
            // reading r[munSource] here has a column to read.
            if (col.source < 0) {
                const std::string code = r[static_cast<std::size_t>(munSource)].toText();
                // A row whose code is kStateArea is already the state's: it shows the state label
                // and blocks the added totals below.
                if (code == kStateArea) {
                    isState = true;
                    out.push_back(Value(stateLabel(ctx)));
                } else {
                    const auto it = ctx.names.find(code);
                    out.push_back(Value(it == ctx.names.end() ? std::string() : it->second));
                }
                continue;
            }
            const auto s = static_cast<std::size_t>(col.source);
            // A row shorter than the column list yields an empty Value for the missing cells.
            out.push_back(cellOf(col, s < r.size() ? r[s] : empty));
        }
        hasStateRows = hasStateRows || isState;
        t.rows.push_back(std::move(out));
        t.stateRow.push_back(isState);
    }

    // The state's totals: per year, in the order the years first appear.
    const bool anyPersons = std::any_of(t.columns.begin(), t.columns.end(),
                                        [](const PresentedColumn& c) { return c.kind == FieldKind::Persons; });
    // No totals are added when the context disables them, or there is no municipality column or no
    // Persons column. They are also skipped when the rows already hold state rows or there are no
    // rows.
    if (!ctx.stateTotal || munSource < 0 || !anyPersons || hasStateRows || rs.rows.empty())
        return t;
    std::vector<std::string> years;
    std::map<std::string, std::vector<double>> sums;
    // The map keeps sums per year text, and `years` keeps first-appearance order, since the map
    // itself iterates sorted. Without a year column every row uses the key "" and one total row
    // results.
    for (const Row& r : rs.rows) {
        const std::string y = yearSource >= 0 ? r[static_cast<std::size_t>(yearSource)].toText() : std::string();
        auto [it, added] = sums.try_emplace(y, std::vector<double>(t.columns.size(), 0.0));
        if (added)
            years.push_back(y);
        for (std::size_t c = 0; c < t.columns.size(); ++c)
            if (t.columns[c].kind == FieldKind::Persons)
                it->second[c] += r[static_cast<std::size_t>(t.columns[c].source)].toDouble();
    }
    // In each total row, Persons cells get the rounded sum, the year column its year and the code
    // column kStateArea. The name column gets the state label, and other columns stay empty
    // Values.
    for (const std::string& y : years) {
        Row out(t.columns.size());
        for (std::size_t c = 0; c < t.columns.size(); ++c) {
            const PresentedColumn& col = t.columns[c];
            if (col.kind == FieldKind::Persons)
                out[c] = Value(roundedTo(sums[y][c], col.decimals));
            else if (col.source == yearSource && yearSource >= 0)
                out[c] = Value(y);
            else if (col.source == munSource)
                out[c] = Value(std::string(kStateArea));
            else if (col.source < 0)
                out[c] = Value(stateLabel(ctx));
        }
        t.rows.push_back(std::move(out));
        t.stateRow.push_back(true);
    }
    return t;
}

// Non-numeric fields get decimals -1, so unless fieldLook knows them by name they become Text
// shown as stored.
PresentedTable presentTable(const Table& table, const PresentationContext& ctx)
{
    ResultSet rs;
    for (const FieldDef& f : table.fields) {
        rs.columns.push_back(f.name);
        rs.decimals.push_back(f.isNumeric() ? f.decimals : -1);
    }
    rs.rows = table.rows;
    return presentRows(rs, ctx);
}

// at() throws std::out_of_range for a row or column outside the table.
std::string presentedText(const PresentedTable& t, std::size_t row, std::size_t column, const NumberFormat& fmt,
                          bool grouped)
{
    const Value& v = t.rows.at(row).at(column);
    if (!v.isNumber())
        return v.toText();
    const PresentedColumn& col = t.columns.at(column);
    // Years and columns without fixed decimals use the regional format; the rest use fixedNumber.
    if (col.kind == FieldKind::Year || col.decimals < 0)
        return formatRegionalNumber(v.toDouble(), fmt);
    return fixedNumber(v.toDouble(), col.decimals, fmt, grouped);
}

// Captions become the column names. Year columns get -1 so they are not given decimals, and
// groupDigits asks the spreadsheet writer to group thousands.
ResultSet publicationResult(const PresentedTable& t)
{
    ResultSet rs;
    for (const PresentedColumn& c : t.columns) {
        rs.columns.push_back(c.caption);
        rs.decimals.push_back(c.kind == FieldKind::Year ? -1 : c.decimals);
    }
    rs.rows = t.rows;
    rs.groupDigits = true;
    return rs;
}

// Each field, the last one included, is followed by ';'. The first line holds the captions, then
// one line per row through presentedText.
std::string publicationText(const PresentedTable& t, const NumberFormat& fmt, std::string_view lineEnd, bool grouped)
{
    std::string out;
    for (const PresentedColumn& c : t.columns)
        out += c.caption + ";";
    out += lineEnd;
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
        for (std::size_t c = 0; c < t.columns.size(); ++c)
            out += presentedText(t, r, c, fmt, grouped) + ";";
        out += lineEnd;
    }
    return out;
}

// A spreadsheet sheet is named sheetName, or the file's stem when that is empty. Text output is
// ungrouped, uses CRLF line ends and is converted to Windows-1252 before the atomic write.
void writePublicationFile(const fs::path& file, const PresentedTable& t, const NumberFormat& fmt,
                          const std::string& sheetName)
{
    if (isSpreadsheetName(file))
        writeXlsxFile(file, publicationResult(t), sheetName.empty() ? file.stem().string() : sheetName);
    else
        writeFileAtomically(file, utf8ToCp1252(publicationText(t, fmt, "\r\n")));
}

// A cancelled dialog or an empty path returns a default outcome. The BusyGuard is held for
// everything after the choice.
ExportOutcome exportStatementChosen(const std::string& statement, const PresentationContext& ctx,
                                    const NumberFormat& fmt, Dialogs& dialogs, Feedback* feedback)
{
    const auto chosen = dialogs.chooseExportFile();
    if (!chosen || chosen->file.empty())
        return {};
    BusyGuard busy(dialogs);
    SqlEngine sql;
    // The raw export is delegated whole to exportQuery.
    if (!chosen->publication)
        return exportQuery(sql, statement, chosen->file, fmt, feedback);
    // refuseTableAsOutput is called before the query runs.
    refuseTableAsOutput({}, chosen->file);
    ExportOutcome outcome;
    outcome.file = chosen->file;
    ResultSet rs;
    try {
        rs = sql.query(statement);
    } catch (const std::exception& e) {
        throw Error("A consulta das informações a exportar falhou: " + decodeText(e.what()) +
                    "\n\nConfira se as tabelas existem e não estão danificadas.");
    }
    outcome.rows = rs.rows.size();
    // An empty result writes nothing and reports NoRows with a row count of 0.
    if (rs.rows.empty()) {
        outcome.kind = ExportOutcome::Kind::NoRows;
        return outcome;
    }
    try {
        // The sheet is named after the statement's table, and a WriteError becomes an Error naming
        // the file.
        writePublicationFile(chosen->file, presentRows(rs, ctx), fmt, tableNameOf(statement));
    } catch (const WriteError& e) {
        throw Error("Não foi possível gravar o arquivo " + shownPath(chosen->file) + ": " + e.cause() +
                        ".\n\nConfira o espaço livre no disco e a permissão de gravação da pasta.",
                    Error::Shown::Error);
    }
    outcome.kind = ExportOutcome::Kind::Written;
    return outcome;
}

} // namespace demovia
