/*
 * Holds the fixed report layouts and turns a query result into a paged ReportDocument, then a page
 * into drawing primitives in millimetres. produce runs the steps in a set order. reportSources
 * maps layout columns to result columns and fills headings. reportLines builds the text lines,
 * their kinds and the totals, and widestTexts measures each column. fitColumns chooses
 * orientation, letter size and column places, and paginate fills the pages and places the totals
 * box. printStatement and printPresented query, produce and hand the document to a callback,
 * turning any exception into the print's Error; the presented variant formats values through
 * fieldLook and groups rows by municipality.
 */
#include "results/report_layouts.h"

#include "data/error.h"
#include "data/project.h"
#include "data/sql_engine.h"
#include "data/table_catalogue.h"
#include "results/year_views.h"

#include <algorithm>
#include <cmath>

namespace demovia {

namespace {

// Ano, Mun when asked, trf_0 … trf_6 and tft: 9 columns, or 10 with Mun.
std::vector<ReportColumn> fertilityColumns(bool withMun)
{
    std::vector<ReportColumn> c{{"Ano", "ano"}};
    if (withMun)
        c.push_back({"Mun", "mun"});
    for (int i = 0; i <= 6; ++i)
        c.push_back({"TRF - " + std::to_string(i), "trf_" + std::to_string(i)});
    c.push_back({"TFT", "tft"});
    return c;
}

// Ano and Mun, then Faixa and Idade when asked, then the four counts, whole and unrounded.
std::vector<ReportColumn> populationColumns(bool withAge, bool withGroup)
{
    std::vector<ReportColumn> c{{"Ano", "ano"}, {"Mun", "mun"}};
    if (withGroup)
        c.push_back({"Faixa", "faixa"});
    if (withAge)
        c.push_back({"Idade", "idade"});
    for (auto& v : std::vector<ReportColumn>{{"Hom. inteiro", "hom_int"},
                                             {"Mul. inteiro", "mul_int"},
                                             {"Hom. original", "hom_dec"},
                                             {"Mul. original", "mul_dec"}})
        c.push_back(v);
    return c;
}

// The four counts summed in the totals box of the three projection reports.
const std::vector<std::string> kPopulationTotals{"hom_int", "mul_int", "hom_dec", "mul_dec"};

// Each entry gives name, title, paper, the (heading, field) columns and the fields summed in the
// totals box. Only qr_nasc_sexo and the three projection reports have totals.
std::vector<ReportLayout> makeLayouts()
{
    return {
        {"qr_cr_ufp", "CR por idades, com base na projeção prévia", Paper::A4,
         {{"Ano", "ano"}, {"Idade", "idade"}, {"CR Homens", "cr_hom"}, {"CR Mulheres", "cr_mul"}}, {}},
        {"qr_cr_uf", "CR por idades, para a área maior", Paper::Letter,
         {{"Faixa", "faixa"}, {"CR Homens", "cr_hom"}, {"CR Mulheres", "cr_mul"}}, {}},
        {"qr_cr_ufmun", "CR por idades para áreas menores", Paper::Letter,
         {{"Mun", "mun"}, {"Faixa", "faixa"}, {"CR Homens", "cr_hom"}, {"CR Mulheres", "cr_mul"}}, {}},
        {"qr_fator_k", "Fator K", Paper::Letter,
         {{"Mun", "mun"}, {"Idade", "idade"}, {"K Homens", "k_hom"}, {"K Mulheres", "k_mul"}}, {}},
        {"qr_interpolacao", "População dos censos iniciais, interpoladas", Paper::Letter,
         {{"Faixa", "faixa"},
          {"Idade", "idade"},
          {"Hom (1)", "hom1"},
          {"Mul (1)", "mul1"},
          {"Hom (2)", "hom2"},
          {"Mul (2)", "mul2"}},
         {}},
        {"qr_tef_proj", "Tax. Esp. de Fecundidade, com base na projeção", Paper::Letter, fertilityColumns(false), {}},
        {"qr_tefm", "Tax. Esp. Média de Fecundidade, com base na projeção", Paper::Letter, fertilityColumns(false),
         {}},
        {"qr_tef_amen", "Tax. Esp. de Fecundidade, por município", Paper::Letter, fertilityColumns(true), {}},
        {"qr_rcm", "Relação criança / mulher", Paper::Letter,
         {{"Mun", "mun"},
          {"cam UF", "cam_amaior"},
          {"Mul. UF", "mul_amaior"},
          {"rcm UF", "rcm_amaior"},
          {"cam Mun.", "cam_amenor"},
          {"Mul. mun.", "mul_amenor"},
          {"rcm Mun.", "rcm_amenor"},
          {"IDF", "idf"}},
         {}},
        {"qr_nasc_sexo", "Nascimentos, por sexo", Paper::Letter,
         {{"Ano", "ano"}, {"Mun", "mun"}, {"Homens", "hom"}, {"Mulheres", "mul"}}, {"hom", "mul"}},
        {"qr_psfinais", "Projeção, por idade", Paper::Letter, populationColumns(true, true), kPopulationTotals},
        {"qr_psfin_fx", "Projeção, por faixa etária", Paper::Letter, populationColumns(false, true),
         kPopulationTotals},
        {"qr_psfin_tot", "Projeção, por município", Paper::Letter, populationColumns(false, false),
         kPopulationTotals},
    };
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so "Município" counts 9
// characters although it is 10 bytes.
std::size_t codePoints(const std::string& s)
{
    std::size_t n = 0;
    for (unsigned char c : s)
        n += (c & 0xC0) != 0x80;
    return n;
}

// A point is 1/72 inch, so 25.4 / 72 ≈ 0.3528 mm.
constexpr double kMmPerPoint = 25.4 / 72.0;

} // namespace

const std::vector<ReportLayout>& reportLayouts()
{
    // Built once on first use; the pointers findReportLayout returns stay valid for the program's
    // life.
    static const std::vector<ReportLayout> layouts = makeLayouts();
    return layouts;
}

const ReportLayout* findReportLayout(const std::string& name)
{
    // A linear search by exact name; nullptr when none matches.
    for (const ReportLayout& l : reportLayouts())
        if (l.name == name)
            return &l;
    return nullptr;
}

double estimatedTextWidth(const std::string& text, double points, bool bold)
{
    // Arial's capitals and bold letters are at most about 0.72 em wide, its
    // digits 0.556: 0.62 em per character (0.68 bold) is wide for figures.
    return static_cast<double>(codePoints(text)) * (bold ? 0.68 : 0.62) * points * kMmPerPoint;
}

namespace {

double headerHeight(double scale)
{
    using namespace report_mm;
    // The brand and title lines keep their height at any size; only the headings' line scales with
    // the letter size.
    return kBrandLine + kTitleLine + kHeadingLine * scale + kRuleGap;
}

} // namespace

std::string reportStatement(const fs::path& projectDir, const std::string& reportName, const std::string& yearText)
{
    // A catalogue table bound to this report is read whole; the projection reports read the year's
    // table or its age-group or totals views. Any other name throws Error.
    for (const tables::TableEntry& t : tables::kCatalogue)
        if (t.report && reportName == t.report)
            return "select * from " + quotedTable(resolveFile(projectDir / t.file)) + ";";
    const fs::path year = resolveFile(yearTableFile(projectDir, yearText));
    if (reportName == "qr_psfinais")
        return "select * from " + quotedTable(year) + ";";
    if (reportName == "qr_psfin_fx")
        return ageGroupViewStatement(year);
    if (reportName == "qr_psfin_tot")
        return totalsViewStatement(year);
    throw Error("Relatório desconhecido: " + reportName);
}

int linesPerPage(double pageHeight, double points)
{
    using namespace report_mm;
    // scale is the letter size relative to kPoints. The 1e-9 keeps an exact fit from being floored
    // one line short, and every page holds at least one line.
    const double scale = points / kPoints;
    const double room = pageHeight - 2 * kMargin - headerHeight(scale);
    return std::max(1, static_cast<int>(std::floor(room / (kDetailLine * scale) + 1e-9)));
}

std::string reportText(const Value& v, const NumberFormat& fmt)
{
    if (v.isNumber())
        return formatRegionalNumber(v.toDouble(), fmt);
    return v.toText();
}

namespace {

using namespace report_mm;

// Where the result's values and sums come from, with the document's headings.
struct Sources {
    // values runs parallel to the layout's columns, totals parallel to its totalsFields; both hold
    // result column indexes.
    std::vector<int> values, totals; // -1 in values: the municipality's name
    int mun = -1;                    // the mun field in the result
};

constexpr int kNameSource = -1;

// A layout column with an empty field becomes the name column only when the result has mun;
// otherwise it is looked up like any field. A missing field throws Error.
Sources reportSources(const ReportLayout& layout, const ResultSet& rows, ReportDocument& doc)
{
    Sources src;
    // Where each value comes from in the result.
    std::vector<int>& source = src.values;
    src.mun = rows.column("mun");
    for (const ReportColumn& c : layout.columns) {
        if (c.field.empty() && src.mun >= 0) {
            source.push_back(kNameSource);
            doc.headings.push_back(c.heading);
            continue;
        }
        const int at = rows.column(c.field);
        if (at < 0)
            throw Error("O campo " + c.field + " não está no resultado a imprimir");
        source.push_back(at);
        doc.headings.push_back(c.heading);
    }

    std::vector<int>& totalsSource = src.totals;
    for (const std::string& f : layout.totalsFields) {
        const int at = rows.column(f);
        if (at < 0)
            throw Error("O campo " + f + " não está no resultado a imprimir");
        totalsSource.push_back(at);
        // The totals' layout column is the last one with that field, or -1 when none shows it. Its
        // heading then falls back to the field name.
        int column = -1;
        for (std::size_t i = 0; i < layout.columns.size(); ++i)
            if (layout.columns[i].field == f)
                column = static_cast<int>(i);
        doc.totalsColumns.push_back(column);
        doc.totalsHeadings.push_back(column >= 0 ? layout.columns[static_cast<std::size_t>(column)].heading : f);
    }
    return src;
}

// How a value prints: plain, or for people with its label or fixed decimals.
struct ValueText {
    const NumberFormat& fmt;
    const PresentationContext* people = nullptr;
    std::vector<FieldLook> looks; // per result column, for people

    std::string operator()(const Value& v, std::size_t column) const
    {
        // Without a context, values print through reportText; looks is indexed by the result
        // column, not the layout column.
        if (!people)
            return reportText(v, fmt);
        const FieldLook& l = looks[column];
        if (l.kind == FieldKind::AgeGroup)
            return ageGroupLabel(v.toText());
        if (l.kind == FieldKind::Age)
            return ageLabel(v.isNumber() ? std::to_string(v.toInt()) : v.toText());
        // Year columns are kept out of fixed decimals, so 2020 never prints as "2.020".
        if (v.isNumber() && l.decimals >= 0 && l.kind != FieldKind::Year)
            return fixedNumber(v.toDouble(), l.decimals, fmt, true); // thousands grouped, as read
        return reportText(v, fmt);
    }
    // column is the summed field's result column; without a context or a column, the regional
    // format is used.
    std::string sum(double v, int column) const
    {
        if (!people || column < 0)
            return formatRegionalNumber(v, fmt);
        const FieldLook& l = looks[static_cast<std::size_t>(column)];
        return l.decimals >= 0 ? fixedNumber(v, l.decimals, fmt, true) : formatRegionalNumber(v, fmt);
    }
};

// Every printed line, with its kind; the sums go into the document. For
// people, each municipality's block opens with its code and name and, when
// the report has totals, closes with its subtotal.
std::vector<std::vector<std::string>> reportLines(const ReportLayout& layout, const ResultSet& rows,
                                                  const Sources& src, const ValueText& text, ReportDocument& doc,
                                                  std::vector<LineKind>& kinds)
{
    const std::vector<int>& source = src.values;
    const std::vector<int>& totalsSource = src.totals;
    // Municipality blocks are made only for presented reports whose result has mun. sums runs over
    // all rows, while sub is cleared at each block.
    const bool blocks = text.people && src.mun >= 0;
    std::vector<double> sums(layout.totalsFields.size(), 0.0), sub(sums.size(), 0.0);
    std::vector<std::vector<std::string>> lines;
    lines.reserve(rows.rows.size());
    const auto nameOf = [&](const std::string& code) {
        if (!text.people)
            return std::string();
        const auto it = text.people->names.find(code);
        return it == text.people->names.end() ? std::string() : it->second;
    };
    std::string current;
    bool open = false;
    // Does nothing when no block is open or the report has no totals. Sums whose field has no
    // layout column are left off the subtotal line.
    const auto closeBlock = [&] {
        if (!open || totalsSource.empty())
            return;
        std::vector<std::string> line(source.size());
        line[0] = "Subtotal";
        for (std::size_t i = 0; i < totalsSource.size(); ++i)
            if (doc.totalsColumns[i] >= 0)
                line[static_cast<std::size_t>(doc.totalsColumns[i])] = text.sum(sub[i], totalsSource[i]);
        lines.push_back(std::move(line));
        kinds.push_back(LineKind::Subtotal);
    };
    for (const Row& row : rows.rows) {
        const std::string mun = src.mun >= 0 ? row[static_cast<std::size_t>(src.mun)].toText() : std::string();
        // A block opens whenever the code changes. Rows need to be ordered by municipality to get
        // one block each; a code seen again later opens a second block.
        if (blocks && (!open || mun != current)) {
            closeBlock();
            const std::string name = nameOf(mun);
            // The break line has a single cell: "code – name", or the code alone when no name is
            // known.
            lines.push_back({mun + (name.empty() ? std::string() : " – " + name)});
            kinds.push_back(LineKind::Break);
            current = mun;
            open = true;
            std::fill(sub.begin(), sub.end(), 0.0);
        }
        std::vector<std::string> line;
        line.reserve(source.size());
        for (int at : source)
            line.push_back(at == kNameSource ? nameOf(mun)
                                             : text(row[static_cast<std::size_t>(at)], static_cast<std::size_t>(at)));
        lines.push_back(std::move(line));
        kinds.push_back(LineKind::Detail);
        // Sums use the raw values, not the formatted text, so the rounding of each cell does not
        // add up into the total.
        for (std::size_t i = 0; i < totalsSource.size(); ++i) {
            const double v = row[static_cast<std::size_t>(totalsSource[i])].toDouble();
            sums[i] += v;
            sub[i] += v;
        }
    }
    if (blocks)
        closeBlock();
    // doc.totals follows the order of totalsFields and stays empty when the layout has none.
    for (std::size_t i = 0; i < sums.size(); ++i)
        doc.totals.push_back(text.sum(sums[i], totalsSource[i]));
    return lines;
}

struct Widest {
    std::string text;
    bool bold = false;
    double mm = 0;
};

// widest has one entry per heading, which matches one per layout column. Every measurement is
// taken at kPoints.
std::vector<Widest> widestTexts(const ReportDocument& doc, const std::vector<std::vector<std::string>>& lines,
                                const std::vector<LineKind>& kinds, const TextWidth& width)
{
    // The widest text of each column at 8 pt -- heading, values, sum -- kept
    // to be measured again at a smaller size.
    std::vector<Widest> widest(doc.headings.size());
    const auto consider = [&](std::size_t c, const std::string& text, bool bold) {
        const double w = width(text, kPoints, bold);
        if (w > widest[c].mm)
            widest[c] = {text, bold, w};
    };
    for (std::size_t c = 0; c < doc.headings.size(); ++c)
        consider(c, doc.headings[c], true);
    for (std::size_t l = 0; l < lines.size(); ++l) {
        // A block's heading runs across the page; "Subtotal" runs over the
        // columns left of the sums.
        if (kinds[l] == LineKind::Break)
            continue;
        // Subtotal lines skip column 0 and count as bold, as drawPage prints them.
        for (std::size_t c = kinds[l] == LineKind::Subtotal ? 1 : 0; c < lines[l].size(); ++c)
            consider(c, lines[l][c], kinds[l] == LineKind::Subtotal);
    }
    for (std::size_t t = 0; t < doc.totals.size(); ++t)
        if (doc.totalsColumns[t] >= 0)
            consider(static_cast<std::size_t>(doc.totalsColumns[t]), doc.totals[t], false);
    return widest;
}

// Orientation, letter size and the columns' places: upright at 8 pt when the
// columns fit, else lying, then smaller down to 6 pt.
void fitColumns(const ReportLayout& layout, const std::vector<Widest>& widest, const TextWidth& width,
                ReportDocument& doc)
{
    // A4 is 210 × 297 mm and Letter 8.5 × 11 in, 215.9 × 279.4 mm.
    const double shortSide = layout.paper == Paper::A4 ? 210.0 : 215.9;
    const double longSide = layout.paper == Paper::A4 ? 297.0 : 279.4;
    // The totals box is drawn a little inside the margins: keep the columns in it.
    const double reserve = layout.totalsFields.empty() ? 0.0 : kBoxOffset + kPad;
    // The width at kPoints reuses the stored measure; at any other size each widest text is
    // measured again. Each column adds kPad on both sides.
    const auto needed = [&](double points) {
        double sum = 0;
        for (const Widest& w : widest)
            sum += (points == kPoints ? w.mm : width(w.text, points, w.bold)) + 2 * kPad;
        return sum;
    };
    double need = needed(kPoints);
    double usable = shortSide - 2 * kMargin - reserve;
    doc.pageWidth = shortSide;
    doc.pageHeight = longSide;
    // Landscape is chosen only when the columns at 8 pt do not fit upright.
    if (need > usable) {
        doc.landscape = true;
        doc.pageWidth = longSide;
        doc.pageHeight = shortSide;
        usable = longSide - 2 * kMargin - reserve;
    }
    double points = kPoints;
    // The size shrinks in proportion and is floored to a quarter point. For 8 pt with usable 267
    // and need 300, 8 × 267 / 300 = 7.12, then ×4 = 28.48, floored to 28 and divided by 4 gives
    // 7.0 pt. Error is thrown once the minimum size still does not fit.
    while (need > usable) {
        if (points <= kMinPoints)
            throw Error("O relatório " + layout.name +
                        " não cabe na largura da página, nem deitada e com letra de 6 pontos");
        // Text widths follow the size; a little below the proportion makes up
        // for the blanks, which do not shrink.
        points = std::max(kMinPoints, std::floor(points * usable / need * 4) / 4);
        need = needed(points);
    }
    doc.points = points;

    // Spare width shared out evenly.
    const double extra = (usable - need) / static_cast<double>(std::max<std::size_t>(1, widest.size()));
    double left = kMargin;
    for (const Widest& w : widest) {
        const double colWidth = (points == kPoints ? w.mm : width(w.text, points, w.bold)) + 2 * kPad + extra;
        doc.places.push_back({left, colWidth});
        left += colWidth;
    }
}

void paginate(const ReportLayout& layout, std::vector<std::vector<std::string>>& lines,
              const std::vector<LineKind>& kinds, ReportDocument& doc)
{
    // The page counter starts at 0 with every production and goes up at the
    // start of every page.
    int counter = 0;
    // Depends on fitColumns having set pageHeight and points.
    const int perPage = linesPerPage(doc.pageHeight, doc.points);
    auto newPage = [&] {
        ReportPage p;
        p.number = ++counter;
        doc.pages.push_back(std::move(p));
    };
    newPage();
    for (std::size_t l = 0; l < lines.size(); ++l) {
        const int used = static_cast<int>(doc.pages.back().lines.size());
        // A block's heading never stands alone at the foot of a page.
        if (used == perPage || (kinds[l] == LineKind::Break && used > 0 && used + 2 > perPage))
            newPage();
        // The lines are moved out, so `lines` is not usable afterwards.
        doc.pages.back().lines.push_back(std::move(lines[l]));
        doc.pages.back().kinds.push_back(kinds[l]);
    }

    if (!layout.totalsFields.empty()) {
        const double s = doc.scale();
        const double used =
            kMargin + headerHeight(s) + kDetailLine * s * static_cast<double>(doc.pages.back().lines.size());
        // When the box does not fit below the last rows, it goes alone on a new page with no
        // lines.
        if (used + kTotalsBox * s > doc.pageHeight - kMargin)
            newPage(); // the box does not fit under the last rows
        doc.pages.back().totals = true;
    }
}

} // namespace

namespace {

ReportDocument produce(const ReportLayout& layout, const ResultSet& rows, const ValueText& text,
                       const TextWidth& measure)
{
    // Without a measure, widths come from estimatedTextWidth. The steps depend on this order:
    // reportSources fills headings and totalsColumns, which reportLines and widestTexts read.
    // fitColumns then sets what paginate needs.
    const TextWidth width = measure ? measure : TextWidth(&estimatedTextWidth);
    ReportDocument doc;
    doc.name = layout.name;
    doc.title = layout.title;
    doc.paper = layout.paper;
    const Sources src = reportSources(layout, rows, doc);
    std::vector<LineKind> kinds;
    std::vector<std::vector<std::string>> lines = reportLines(layout, rows, src, text, doc, kinds);
    fitColumns(layout, widestTexts(doc, lines, kinds, width), width, doc);
    paginate(layout, lines, kinds, doc);
    return doc;
}

} // namespace

ReportDocument produceReport(const ReportLayout& layout, const ResultSet& rows, const NumberFormat& fmt,
                             const TextWidth& measure)
{
    // No context: values print as stored, with the regional format and without blocks.
    return produce(layout, rows, ValueText{fmt, nullptr, {}}, measure);
}

ReportDocument producePresentedReport(const ReportLayout& layout, const ResultSet& rows, const NumberFormat& fmt,
                                      const PresentationContext& ctx, const TextWidth& measure)
{
    // Looks are built per result column with fieldLook and the stored decimals.
    ValueText text{fmt, &ctx, {}};
    for (std::size_t c = 0; c < rows.columns.size(); ++c)
        text.looks.push_back(fieldLook(rows.columns[c], c < rows.decimals.size() ? rows.decimals[c] : -1));
    // The name beside the code; the Part's headings stay as they are.
    ReportLayout withNames = layout;
    // The name column goes right after the first layout column showing mun, and only when the
    // result has mun. Its empty field makes reportSources take it as the name column.
    for (std::size_t i = 0; i < withNames.columns.size(); ++i)
        if (withNames.columns[i].field == "mun" && rows.column("mun") >= 0) {
            withNames.columns.insert(withNames.columns.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                     ReportColumn{"Município", ""});
            break;
        }
    return produce(withNames, rows, text, measure);
}

ResultSet rowsOfMunicipality(const ResultSet& rows, const std::string& mun)
{
    // Without a mun column the rows are returned whole. Otherwise the codes are compared as text,
    // so "0012" and "12" differ.
    const int at = rows.column("mun");
    if (at < 0)
        return rows;
    ResultSet out;
    out.columns = rows.columns;
    out.decimals = rows.decimals;
    for (const Row& r : rows.rows)
        if (r[static_cast<std::size_t>(at)].toText() == mun)
            out.rows.push_back(r);
    return out;
}

PageDrawing drawPage(const ReportDocument& doc, std::size_t pageIndex)
{
    using namespace report_mm;
    // y runs downward from the top margin, in millimetres.
    PageDrawing d;
    const ReportPage& page = doc.pages.at(pageIndex);
    const double s = doc.scale();
    const double usable = doc.pageWidth - 2 * kMargin;
    const double pts = doc.points;
    const auto inner = [&](std::size_t c, double y, double h, const std::string& text, bool bold, TextAlign a) {
        const ColumnPlace& at = doc.places[c];
        d.texts.push_back({text, at.left + kPad, y, at.width - 2 * kPad, h, pts, bold, a});
    };
    double y = kMargin;

    // The brand line at 4 pt on the left and the page number at 8 pt on the right share one band.
    // The title comes next in 12 pt bold, then the bold centred headings and a rule across.
    d.texts.push_back({"Demovia 2.0", kMargin, y, usable / 2, kBrandLine, 4, false, TextAlign::Left});
    d.texts.push_back({"Pág. " + std::to_string(page.number), kMargin + usable / 2, y, usable / 2, kBrandLine + 1, 8,
                       false, TextAlign::Right});
    y += kBrandLine;
    d.texts.push_back({doc.title, kMargin, y, usable, kTitleLine, 12, true, TextAlign::Left});
    y += kTitleLine;
    for (std::size_t c = 0; c < doc.headings.size(); ++c)
        inner(c, y, kHeadingLine * s, doc.headings[c], true, TextAlign::Center);
    y += kHeadingLine * s;
    d.lines.push_back({kMargin, y, doc.pageWidth - kMargin, y});
    y += kRuleGap;

    for (std::size_t l = 0; l < page.lines.size(); ++l) {
        const auto& line = page.lines[l];
        const LineKind kind = page.kind(l);
        // A block heading is one bold text across the whole usable width.
        if (kind == LineKind::Break && !line.empty()) {
            d.texts.push_back({line[0], kMargin + kPad, y, usable - 2 * kPad, kDetailLine * s, pts, true,
                               TextAlign::Left});
        } else if (kind == LineKind::Subtotal) {
            // "Subtotal" over the columns left of the first sum, a rule above the sums.
            std::size_t first = 1;
            // The first sum is the first non-empty cell after the label. The label spans up to
            // that column's left edge, and the rule runs from there to the right margin.
            while (first < line.size() && line[first].empty())
                ++first;
            const double right = first < doc.places.size() ? doc.places[first].left : kMargin + usable;
            d.texts.push_back({line[0], kMargin + kPad, y, right - kMargin - 2 * kPad, kDetailLine * s, pts, true,
                               TextAlign::Left});
            if (first < doc.places.size())
                d.lines.push_back({doc.places[first].left, y, kMargin + usable, y});
            for (std::size_t c = first; c < line.size() && c < doc.places.size(); ++c)
                inner(c, y, kDetailLine * s, line[c], true, TextAlign::Right);
        } else {
            // Detail cells are right-aligned in each column; cells beyond the placed columns are
            // not drawn.
            for (std::size_t c = 0; c < line.size() && c < doc.places.size(); ++c)
                inner(c, y, kDetailLine * s, line[c], false, TextAlign::Right);
        }
        y += kDetailLine * s;
    }

    if (page.totals) {
        y += 2.0 * s;
        const double boxHeight = (kTotalsBox - 2.0 - kBoxOffset) * s;
        const double boxWidth = usable - kBoxOffset;
        // Two rectangles: the first shifted by kBoxOffset, the second at the margin. Inside, each
        // sum gets a centred heading row and a right-aligned value row in its own column.
        d.rects.push_back({kMargin + kBoxOffset, y + kBoxOffset, boxWidth, boxHeight, false});
        d.rects.push_back({kMargin, y, boxWidth, boxHeight, true});
        const double row = (boxHeight - 2.0 * s) / 2;
        int first = static_cast<int>(doc.places.size());
        for (std::size_t t = 0; t < doc.totalsHeadings.size(); ++t) {
            const int c = doc.totalsColumns[t];
            if (c < 0)
                continue;
            first = std::min(first, c);
            inner(static_cast<std::size_t>(c), y + s, row, doc.totalsHeadings[t], true, TextAlign::Center);
            inner(static_cast<std::size_t>(c), y + s + row, row, doc.totals[t], false, TextAlign::Right);
        }
        // "Totais" over the columns left of the first sum.
        const double labelRight =
            first < static_cast<int>(doc.places.size()) ? doc.places[static_cast<std::size_t>(first)].left : kMargin + 30;
        d.texts.push_back({"Totais", kMargin + 2.0 * s, y + s + row, labelRight - kMargin - 2.0 * s, row, pts, true,
                           TextAlign::Left});
    }
    return d;
}

namespace {

// Runs a part of the print; what it throws becomes the print's error.
template <class F>
auto obtained(F&& part)
{
    // Any std::exception thrown by the part is thrown again as an Error with the fixed message and
    // the original text; otherwise the part's result is returned.
    try {
        return part();
    } catch (const std::exception& e) {
        throw Error(std::string("Erro ao tentar obter as informações a imprimir.\n\nErro original: ") + e.what());
    }
}

} // namespace

void printStatement(SqlEngine& sql, const std::string& statement, const std::string& reportName,
                    const NumberFormat& fmt, Dialogs& dialogs,
                    const std::function<void(const ReportDocument&)>& show, const TextWidth& width)
{
    // The BusyGuard lasts only for the query. An empty result throws before the layout is looked
    // up, and show is optional.
    const ResultSet rows = obtained([&] {
        BusyGuard busy(dialogs);
        return sql.query(statement);
    });
    if (rows.rows.empty())
        throw Error("Sem registros a imprimir");
    obtained([&] {
        const ReportLayout* layout = findReportLayout(reportName);
        if (!layout)
            throw Error("Relatório desconhecido: " + reportName);
        const ReportDocument doc = produceReport(*layout, rows, fmt, width);
        if (show)
            show(doc);
    });
}

void printPresented(const std::string& statement, const std::string& reportName, const NumberFormat& fmt,
                    const PresentationContext& ctx, const std::string& mun, Dialogs& dialogs,
                    const std::function<void(const ReportDocument&)>& show, const TextWidth& width)
{
    // Runs on its own SqlEngine and, when mun is given, keeps only that municipality's rows. The
    // message then names the municipality.
    ResultSet rows = obtained([&] {
        BusyGuard busy(dialogs);
        SqlEngine sql;
        return sql.query(statement);
    });
    if (!mun.empty())
        rows = obtained([&] { return rowsOfMunicipality(rows, mun); });
    if (rows.rows.empty())
        throw Error(mun.empty() ? std::string("Sem registros a imprimir") : "Sem registros a imprimir do município " + mun);
    obtained([&] {
        const ReportLayout* layout = findReportLayout(reportName);
        if (!layout)
            throw Error("Relatório desconhecido: " + reportName);
        const ReportDocument doc = producePresentedReport(*layout, rows, fmt, ctx, width);
        if (show)
            show(doc);
    });
}

void printStatement(const std::string& statement, const std::string& reportName, const NumberFormat& fmt,
                    Dialogs& dialogs, const std::function<void(const ReportDocument&)>& show,
                    const TextWidth& width)
{
    // A fresh SqlEngine for callers that have none.
    SqlEngine sql;
    printStatement(sql, statement, reportName, fmt, dialogs, show, width);
}

} // namespace demovia
