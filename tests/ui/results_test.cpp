// The results window over a small project projected from the committed sample.
#include "data/census.h"
#include "data/larger_area.h"
#include "data/project.h"
#include "data/scripted_dialogs.h"
#include "data/text_util.h"
#include "results/ui/chart_painter.h"
#include "results/ui/uRel_01.h"
#include "results/ui/uResultados.h"
#include "results/presentation.h"
#include "data/encoding.h"
#include "window_fixture.h"
#include "test_util.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>

using namespace demovia;
using demovia::ui::TfrmResultados;

namespace {

// The sample project projected through six steps once for all the tests here.
struct ProjectedSample : test::ProjectedSample {
    ProjectedSample() : test::ProjectedSample("RESULT", 6) {}
};

class ResultsWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_sample = std::make_unique<ProjectedSample>(); }
    static void TearDownTestSuite() { s_sample.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(s_sample->ready) << "the sample project could not be projected";
        s_sample->state.firstProjectedYear = s_sample->outcome.firstProjectedYear; // as the shell keeps it
        window = std::make_unique<TfrmResultados>(ctx);
        window->showReport = [this](const ReportDocument& doc) { reports.push_back(doc); };
    }

    template <class T> T* child(const char* name) const
    {
        T* w = window->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    int rows(const char* grid) const { return child<QTableView>(grid)->model()->rowCount(); }
    std::string cell(const char* grid, int row, int column) const
    {
        auto* m = child<QTableView>(grid)->model();
        return m->data(m->index(row, column)).toString().toStdString();
    }
    QComboBox* years() const { return child<QComboBox>("cb_ano_projetado"); }

    static std::unique_ptr<ProjectedSample> s_sample;
    ScriptedDialogs dialogs;
    ui::UiContext ctx{s_sample->state, dialogs, NumberFormat{',', '.'}};
    std::unique_ptr<TfrmResultados> window;
    std::vector<ReportDocument> reports;
};

std::unique_ptr<ProjectedSample> ResultsWindow::s_sample;

const char* kIntermediateGrids[] = {"grd_cr_ufp",   "grd_cr_uf",    "grd_cr_uf_mun", "grd_fator_k",
                                    "grd_interpolacao", "grd_tef_proj", "grd_tefm", "grd_tef_amen",
                                    "grd_rcm",      "grd_nasc_sexo"};

} // namespace

TEST_F(ResultsWindow, RunFinishedShowsTheFirstYearByAgeGroupAndMunicipality)
{
    s_sample->state.firstProjectedYear = 0; // as after the reset at the start of the run
    window->runFinished(s_sample->outcome);
    EXPECT_TRUE(dialogs.log.empty()) << dialogs.lastText();

    ASSERT_EQ(years()->count(), static_cast<int>(s_sample->outcome.projectedYears.size()));
    EXPECT_EQ(years()->itemText(0).toStdString(), "2011");
    EXPECT_EQ(years()->itemText(1).toStdString(), "2012");
    EXPECT_EQ(years()->currentText().toStdString(), "2011");
    EXPECT_EQ(s_sample->state.firstProjectedYear, 2011);
    for (const char* g : kIntermediateGrids)
        EXPECT_GT(rows(g), 0) << g;

    // What the grids must show, worked out from the year table itself.
    const Table year = readTable(s_sample->state.projectDir / "2011.dbf");
    const int mun = year.field("mun"), faixa = year.field("faixa"), homInt = year.field("hom_int"),
              mulDec = year.field("mul_dec");
    std::map<std::string, double> hom, mul;
    std::set<std::pair<std::string, std::string>> groups;
    for (const Row& r : year.rows) {
        hom[r[mun].toText()] += r[homInt].toDouble();
        mul[r[mun].toText()] += r[mulDec].toDouble();
        groups.insert({r[mun].toText(), r[faixa].toText()});
    }
    ASSERT_GE(hom.size(), 2u);
    // Each view closes with the state's totals.
    EXPECT_EQ(rows("grd_psfinais"), static_cast<int>(81 * hom.size()) + 1);
    EXPECT_EQ(rows("grd_psfin_fx"), static_cast<int>(17 * hom.size()) + 1);
    EXPECT_EQ(groups.size(), 17 * hom.size());
    ASSERT_EQ(rows("grd_psfin_tot"), static_cast<int>(hom.size()) + 1);
    // Totals rows, as people read them: year, code, name, men, women, and the
    // unrounded ones to two decimals; ordered by municipality.
    const NumberFormat comma{',', '.'};
    const auto header = [&](const char* g, int c) {
        auto* m = child<QTableView>(g)->model();
        return m->headerData(c, Qt::Horizontal).toString().toStdString();
    };
    EXPECT_EQ(header("grd_psfin_tot", 2), "Município");
    EXPECT_EQ(header("grd_psfin_tot", 3), "Homens");
    EXPECT_EQ(header("grd_psfin_tot", 6), "Mulheres (não arredondado)");
    EXPECT_EQ(header("grd_psfin_fx", 3), "Faixa etária");
    EXPECT_EQ(cell("grd_psfin_fx", 0, 3), "0–4");
    EXPECT_EQ(cell("grd_psfin_fx", 16, 3), "80+");
    int r = 0;
    double males = 0;
    for (const auto& [code, men] : hom) {
        EXPECT_EQ(cell("grd_psfin_tot", r, 0), "2011");
        EXPECT_EQ(cell("grd_psfin_tot", r, 1), code);
        EXPECT_FALSE(cell("grd_psfin_tot", r, 2).empty()) << code; // the sample's names are in the registry
        EXPECT_EQ(cell("grd_psfin_tot", r, 3), fixedNumber(men, 0, comma, true));
        const std::string women = cell("grd_psfin_tot", r, 6);
        EXPECT_EQ(women.substr(women.size() - 3, 1), ","); // two decimals
        EXPECT_NEAR(parseRegionalNumber(women, comma), mul[code], 0.006);
        males += men;
        ++r;
    }
    EXPECT_EQ(cell("grd_psfin_tot", r, 1), "UF");
    EXPECT_EQ(cell("grd_psfin_tot", r, 3), fixedNumber(males, 0, comma, true));

    // Reset empties everything and forgets the first projected year.
    child<QTabWidget>("pc_resultados")->setCurrentIndex(1);
    window->resetaForm();
    EXPECT_EQ(s_sample->state.firstProjectedYear, 0);
    EXPECT_EQ(years()->count(), 0);
    EXPECT_EQ(child<QTabWidget>("pc_resultados")->currentIndex(), 0);
    EXPECT_EQ(child<QTabWidget>("pc_intermediarias")->currentIndex(), 0);
    for (const char* g : kIntermediateGrids)
        EXPECT_EQ(rows(g), 0) << g;
    for (const char* g : {"grd_psfinais", "grd_psfin_fx", "grd_psfin_tot"})
        EXPECT_EQ(rows(g), 0) << g;
}

TEST_F(ResultsWindow, ProjectOpenedListsTheYearsOnDiskAndShowsTheFirst)
{
    window->projectOpened(ProjectDetails{});
    EXPECT_TRUE(dialogs.log.empty()) << dialogs.lastText();
    EXPECT_EQ(years()->count(), static_cast<int>(s_sample->outcome.projectedYears.size()));
    EXPECT_EQ(years()->currentText().toStdString(), "2011");
    EXPECT_GT(rows("grd_psfin_tot"), 0);
    EXPECT_GT(rows("grd_fator_k"), 0);

    // A later year chosen in the list is shown at once, in all three grids.
    years()->setCurrentIndex(2);
    EXPECT_EQ(cell("grd_psfinais", 0, 0), "2013");
    EXPECT_EQ(cell("grd_psfin_fx", 0, 0), "2013");
    EXPECT_EQ(cell("grd_psfin_tot", 0, 0), "2013");
    EXPECT_TRUE(dialogs.log.empty()) << dialogs.lastText();
}

TEST_F(ResultsWindow, ShowYearWithAnEmptyListWarnsThatTheFileCannotBeReached)
{
    window->resetaForm();
    QTest::keyClick(years(), Qt::Key_Return);
    ASSERT_EQ(dialogs.log.size(), 1u);
    EXPECT_EQ(dialogs.log[0].kind, "warning");
    // The cause first, and no guess that another program holds the file.
    EXPECT_TRUE(dialogs.log[0].text.ends_with("\n\nO ano escolhido não foi mostrado.")) << dialogs.log[0].text;
    EXPECT_EQ(dialogs.log[0].text.find("outra aplicação"), std::string::npos) << dialogs.log[0].text;
    EXPECT_EQ(rows("grd_psfin_fx"), 0);
    EXPECT_EQ(rows("grd_psfin_tot"), 0);

    // A listed year whose file is gone: the year grid keeps the year shown before.
    window->runFinished(s_sample->outcome);
    const int shown = rows("grd_psfinais");
    ASSERT_GT(shown, 0);
    years()->addItem("2199");
    dialogs.log.clear();
    years()->setCurrentIndex(years()->count() - 1);
    ASSERT_EQ(dialogs.log.size(), 1u);
    EXPECT_EQ(dialogs.log[0].text.rfind("Arquivo não encontrado", 0), 0u) << dialogs.log[0].text;
    EXPECT_TRUE(dialogs.log[0].text.ends_with("O ano escolhido (2199) não foi mostrado.")) << dialogs.log[0].text;
    EXPECT_EQ(rows("grd_psfinais"), shown);
    EXPECT_EQ(cell("grd_psfinais", 0, 0), "2011");
    EXPECT_EQ(rows("grd_psfin_fx"), 0);
}

TEST_F(ResultsWindow, LocateWritesTheCodeBackAndMovesTheMunicipalGrids)
{
    auto* edit = child<QLineEdit>("edt_id_mun");
    // No table open: nothing happens, nothing is reported.
    edit->setText("5");
    QTest::mouseClick(child<QToolButton>("sb_localizar"), Qt::LeftButton);
    EXPECT_EQ(edit->text().toStdString(), "0005 - Assis Brasil");
    EXPECT_TRUE(dialogs.log.empty());

    window->runFinished(s_sample->outcome);
    struct Case {
        const char* typed;
        const char* code;
    };
    for (const Case& c : {Case{"5", "0005 - Assis Brasil"}, Case{"", "0000"}, Case{" 10", "0010 - Brasiléia"},
                         Case{"1200104", "0010 - Brasiléia"}, Case{"assis", "0005 - Assis Brasil"}}) {
        edit->setText(c.typed);
        QTest::mouseClick(child<QToolButton>("sb_localizar"), Qt::LeftButton);
        EXPECT_EQ(edit->text().toStdString(), c.code);
    }
    edit->setText("5");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(edit->text().toStdString(), "0005 - Assis Brasil");
    for (const char* g : {"grd_fator_k", "grd_psfinais", "grd_psfin_tot", "grd_nasc_sexo"}) {
        auto* grid = child<QTableView>(g);
        const int mun = [&] {
            for (int c = 0; c < grid->model()->columnCount(); ++c)
                if (grid->model()->headerData(c, Qt::Horizontal).toString() == "Código")
                    return c;
            return -1;
        }();
        ASSERT_GE(mun, 0) << g;
        ASSERT_TRUE(grid->currentIndex().isValid()) << g;
        EXPECT_EQ(cell(g, grid->currentIndex().row(), mun), "0005") << g;
        // The first row of that municipality.
        if (grid->currentIndex().row() > 0)
            EXPECT_NE(cell(g, grid->currentIndex().row() - 1, mun), "0005") << g;
    }
    // The state-level grids are not searched.
    EXPECT_FALSE(child<QTableView>("grd_cr_uf")->currentIndex().isValid());
    EXPECT_TRUE(dialogs.log.empty()) << dialogs.lastText();
}

TEST_F(ResultsWindow, PrintActsOnTheTableShownInThePage)
{
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->runFinished(s_sample->outcome);
    auto* print = child<QToolButton>("tb_imprime");
    auto* pages = child<QTabWidget>("pc_resultados");

    // Focus in the year list: the page's table is printed, the year by single age.
    pages->setCurrentIndex(1);
    years()->setFocus();
    QTest::mouseClick(print, Qt::LeftButton);
    ASSERT_EQ(reports.size(), 1u) << dialogs.lastText();
    EXPECT_EQ(reports[0].name, "qr_psfinais");
    reports.clear();

    // The grid last in use stays the one printed when the focus goes to the code box.
    child<QTableView>("grd_psfin_tot")->setFocus();
    child<QLineEdit>("edt_id_mun")->setFocus();
    QTest::mouseClick(print, Qt::LeftButton);
    QTest::mouseClick(print, Qt::LeftButton);
    ASSERT_EQ(reports.size(), 2u) << dialogs.lastText();
    EXPECT_EQ(reports[0].name, "qr_psfin_tot");
    EXPECT_EQ(reports[1].pages.front().number, 1); // a second print numbers from 1 again
    // One line per municipality (the grid's state row is the totals box),
    // each in its block with its name, closed by its subtotal.
    std::size_t lines = 0, blocks = 0, subtotals = 0;
    for (const ReportPage& p : reports[0].pages)
        for (std::size_t l = 0; l < p.lines.size(); ++l) {
            lines += p.kind(l) == LineKind::Detail;
            blocks += p.kind(l) == LineKind::Break;
            subtotals += p.kind(l) == LineKind::Subtotal;
        }
    EXPECT_EQ(lines, static_cast<std::size_t>(rows("grd_psfin_tot") - 1));
    EXPECT_EQ(blocks, lines);
    EXPECT_EQ(subtotals, lines);
    EXPECT_EQ(reports[0].headings[2], "Município");
    EXPECT_TRUE(reports[0].pages.back().totals);

    test::TempDir out;
    const fs::path pdf = out / "totais.pdf";
    ASSERT_TRUE(ui::writeReportPdf(reports[0], QString::fromStdString(pdf.string())));
    EXPECT_EQ(test::readBytes(pdf).substr(0, 4), "%PDF");

    // Export hands the same grid's query to the text export.
    const fs::path text = out / "totais.txt";
    dialogs.saveFiles.push_back(text.string());
    QTest::mouseClick(child<QToolButton>("tb_exporta"), Qt::LeftButton);
    ASSERT_TRUE(fs::exists(text)) << dialogs.lastText();
    const std::string exported = test::readBytes(text);
    EXPECT_EQ(exported.rfind("ano;mun;hom_int;mul_int;hom_dec;mul_dec", 0), 0u) << exported.substr(0, 60);
    EXPECT_EQ(std::count(exported.begin(), exported.end(), '\n'), rows("grd_psfin_tot")); // no state row in the raw table

    // The save dialog's other choice: the table for publication.
    const fs::path pub = out / "publicacao.csv";
    dialogs.saveFiles.push_back(pub.string());
    dialogs.exportPublication = true;
    QTest::mouseClick(child<QToolButton>("tb_exporta"), Qt::LeftButton);
    dialogs.exportPublication = false;
    const std::string published = test::readBytes(pub);
    EXPECT_EQ(published.rfind(utf8ToCp1252("Ano;Código;Município;Homens;Mulheres;"), 0), 0u) << published.substr(0, 60);
    EXPECT_EQ(std::count(published.begin(), published.end(), '\n'), rows("grd_psfin_tot") + 1);
    dialogs.log.clear();

    // An intermediate page prints the table of its tab with its own report.
    pages->setCurrentIndex(0);
    child<QTabWidget>("pc_intermediarias")->setCurrentIndex(1);
    years()->setFocus();
    QTest::mouseClick(print, Qt::LeftButton);
    ASSERT_EQ(reports.size(), 3u) << dialogs.lastText();
    EXPECT_EQ(reports[2].name, "qr_fator_k");
    EXPECT_GT(reports[2].pages.size(), 1u);
    EXPECT_EQ(reports[2].pages.back().number, static_cast<int>(reports[2].pages.size()));
    EXPECT_TRUE(dialogs.log.empty()) << dialogs.lastText();

    // A page with commands of its own, or an empty table: disabled, saying why.
    pages->setCurrentIndex(2);
    EXPECT_FALSE(print->isEnabled());
    EXPECT_FALSE(child<QToolButton>("tb_exporta")->isEnabled());
    EXPECT_TRUE(print->toolTip().contains("próprios comandos")) << print->toolTip().toStdString();
    pages->setCurrentIndex(1);
    EXPECT_TRUE(print->isEnabled());
    window->resetaForm();
    pages->setCurrentIndex(1);
    EXPECT_FALSE(print->isEnabled());
    EXPECT_TRUE(print->toolTip().contains("vazia")) << print->toolTip().toStdString();
}

TEST_F(ResultsWindow, ChartsPageDrawsPyramidsAndTotalsAndSavesThem)
{
    window->show();
    ProjectDetails details;
    details.census1.ano = "2000";
    details.census2.ano = "2010";
    window->projectOpened(details);
    window->runFinished(s_sample->outcome);
    auto* view = child<ui::ChartView>("img_grafico");
    auto* kind = child<QComboBox>("cb_grafico");
    auto* compare = child<QComboBox>("cb_comparar");
    auto* mun = child<QLineEdit>("edt_mun_grafico");
    ASSERT_EQ(child<QComboBox>("cb_ano_grafico")->count(), years()->count());
    EXPECT_FALSE(view->hasChart());

    // A municipality's pyramid with the last year as outline.
    mun->setText("13");
    compare->setCurrentIndex(compare->count() - 1);
    QTest::mouseClick(child<QToolButton>("sb_desenhar"), Qt::LeftButton);
    ASSERT_TRUE(view->hasChart()) << dialogs.lastText();
    EXPECT_EQ(mun->text(), "0013 - Bujari");
    const auto* pyramid = std::get_if<PyramidChart>(&view->chart());
    ASSERT_NE(pyramid, nullptr);
    EXPECT_NE(pyramid->title.find("(0013)"), std::string::npos) << pyramid->title;
    EXPECT_TRUE(pyramid->hasCompare);
    EXPECT_EQ(pyramid->compareLegend, compare->currentText().toStdString());
    EXPECT_EQ(pyramid->men.size(), 81u);

    // The state by age groups, in %, with census 2 as outline.
    mun->clear();
    compare->setCurrentIndex(1);
    child<QCheckBox>("ck_faixas")->setChecked(true);
    child<QCheckBox>("ck_percentual")->setChecked(true);
    QTest::mouseClick(child<QToolButton>("sb_desenhar"), Qt::LeftButton);
    pyramid = std::get_if<PyramidChart>(&view->chart());
    ASSERT_NE(pyramid, nullptr);
    EXPECT_EQ(pyramid->men.size(), 17u);
    EXPECT_EQ(pyramid->compareLegend, "Censo 2 (2010)");
    double sum = 0;
    for (std::size_t i = 0; i < pyramid->men.size(); ++i)
        sum += pyramid->men[i] + pyramid->women[i];
    EXPECT_NEAR(sum, 100.0, 1e-9);

    // The total population, saved as SVG through the file chosen.
    kind->setCurrentIndex(1);
    QTest::mouseClick(child<QToolButton>("sb_desenhar"), Qt::LeftButton);
    const auto* totals = std::get_if<TotalChart>(&view->chart());
    ASSERT_NE(totals, nullptr);
    EXPECT_EQ(totals->years.size(), static_cast<std::size_t>(years()->count()));
    ASSERT_EQ(totals->censuses.size(), 2u);
    EXPECT_EQ(totals->censuses[0].label, "Censo 1 (2000)");
    test::TempDir out;
    const fs::path svg = out / "total.svg";
    window->chooseChartFile = [&] { return std::optional<std::string>(svg.string()); };
    dialogs.log.clear();
    QTest::mouseClick(child<QToolButton>("sb_salvar_grafico"), Qt::LeftButton);
    ASSERT_TRUE(fs::exists(svg)) << dialogs.lastText();
    EXPECT_TRUE(dialogs.saw("information", "criado com sucesso"));

    // A municipality without population: a chart that says so, no failure.
    kind->setCurrentIndex(0);
    mun->setText("9999");
    dialogs.log.clear();
    QTest::mouseClick(child<QToolButton>("sb_desenhar"), Qt::LeftButton);
    pyramid = std::get_if<PyramidChart>(&view->chart());
    ASSERT_NE(pyramid, nullptr);
    EXPECT_FALSE(pyramid->message.empty());
    EXPECT_TRUE(dialogs.log.empty()) << dialogs.lastText();

    // After a reset nothing is left to draw.
    window->resetaForm();
    EXPECT_FALSE(view->hasChart());
    QTest::mouseClick(child<QToolButton>("sb_desenhar"), Qt::LeftButton);
    EXPECT_TRUE(dialogs.saw("warning", "Não há anos projetados"));
}

TEST_F(ResultsWindow, ALargeYearsColumnsHoldEveryValue)
{
    // 25,000 rows: the columns are sized from the fields, not from a sample.
    Table t(readSchema(s_sample->state.appDir / "DBVazio" / "PsFinais.dbf"));
    for (int r = 0; r < 25000; ++r) {
        const int age = r % 81;
        const double big = r == 24999 ? 987654.123456789 : 1.5;
        const std::string group = formatMask(std::min(age / 5 + 1, 17), "000");
        t.append({Value("2099"), Value(year4(r / 81 + 1)), Value(group), Value(age), Value(r == 24999 ? 9876543 : 3),
                  Value(4), Value(big), Value(0.012713233922698)});
    }
    const fs::path file = s_sample->state.projectDir / "2099.dbf";
    writeTable(file, t);
    window->show();
    child<QTabWidget>("pc_resultados")->setCurrentIndex(1);
    years()->addItem("2099");
    years()->setCurrentIndex(years()->count() - 1);
    fs::remove(file);
    ASSERT_EQ(rows("grd_psfinais"), 25000) << dialogs.lastText();
    auto* grid = child<QTableView>("grd_psfinais");
    const QFontMetrics fm = grid->fontMetrics();
    auto* m = grid->model();
    for (int c = 0; c < m->columnCount(); ++c) {
        int widest = 0;
        for (int r = 0; r < m->rowCount(); r += (r > 100 && r < 24900) ? 97 : 1)
            widest = std::max(widest, fm.horizontalAdvance(m->data(m->index(r, c)).toString()));
        EXPECT_GE(grid->columnWidth(c), widest + 4) << c;
    }
}

// The pages "Indicadores" and "Verificações" after a run: the state's series,
// one municipality's, sorting by a number, export as a spreadsheet, print;
// the checks the run made; the chart of one indicator over the years.
TEST_F(ResultsWindow, IndicatorsAndChecksPagesAfterARun)
{
    ProjectDetails details;
    details.census2.ano = "2010";
    window->projectOpened(details);
    window->runFinished(s_sample->outcome);
    dialogs.log.clear();

    auto* grid = child<QTableView>("grd_indicadores");
    QTest::mouseClick(child<QToolButton>("sb_indicadores"), Qt::LeftButton);
    const int n = static_cast<int>(s_sample->outcome.projectedYears.size()) + 1; // census 2 and every year
    ASSERT_EQ(grid->model()->rowCount(), n) << dialogs.lastText();
    auto text = [&](int row, int column) {
        return grid->model()->data(grid->model()->index(row, column)).toString().toStdString();
    };
    EXPECT_EQ(text(0, 0), "UF");
    EXPECT_EQ(text(0, 2), "Censo 2");
    EXPECT_EQ(text(1, 2), "2011");
    EXPECT_EQ(text(0, 7), ""); // no growth before census 2
    // The state's total of 2011 is the sum of the year table.
    const Table year = readTable(s_sample->state.projectDir / "2011.dbf");
    double total = 0;
    for (const Row& r : year.rows)
        total += r[year.field("hom_int")].toDouble() + r[year.field("mul_int")].toDouble();
    EXPECT_EQ(parseRegionalNumber(text(1, 6), NumberFormat{',', '.'}), total);

    // Sorted by the total, largest first: numbers compare as numbers.
    grid->sortByColumn(6, Qt::DescendingOrder);
    for (int r = 1; r < n; ++r)
        EXPECT_GE(parseRegionalNumber(text(r - 1, 6), NumberFormat{',', '.'}),
                  parseRegionalNumber(text(r, 6), NumberFormat{',', '.'}));

    // One municipality, exported as a spreadsheet and printed.
    child<QLineEdit>("edt_mun_indicadores")->setText("13");
    QTest::mouseClick(child<QToolButton>("sb_indicadores"), Qt::LeftButton);
    ASSERT_EQ(grid->model()->rowCount(), n);
    test::TempDir out;
    dialogs.saveFiles.push_back((out / "ind.xlsx").string());
    QTest::mouseClick(child<QToolButton>("sb_exportar_indicadores"), Qt::LeftButton);
    EXPECT_TRUE(fs::file_size(out / "ind.xlsx") > 0) << dialogs.lastText();
    QTest::mouseClick(child<QToolButton>("sb_imprimir_indicadores"), Qt::LeftButton);
    ASSERT_EQ(reports.size(), 1u) << dialogs.lastText();
    EXPECT_EQ(reports[0].name, "qr_indicadores");
    ASSERT_FALSE(reports[0].pages.empty());
    EXPECT_EQ(reports[0].pages[0].lines.size(), static_cast<std::size_t>(n));

    // The checks the run made, one row per municipality.
    auto* checks = child<QTableView>("grd_verificacoes");
    EXPECT_EQ(checks->model()->rowCount(), static_cast<int>(s_sample->outcome.checks.size()));
    EXPECT_EQ(child<QLabel>("lbl_verificacoes")->text().toStdString(), checksSummaryLine(s_sample->outcome.checks));
    // "Só sinalizados" leaves the flagged, the errors first, and brings every row back.
    auto* onlyFlagged = child<QCheckBox>("cb_so_sinalizados");
    onlyFlagged->setChecked(true);
    ASSERT_EQ(checks->model()->rowCount(), static_cast<int>(flaggedCount(s_sample->outcome.checks)));
    for (int r = 0; r < checks->model()->rowCount(); ++r)
        EXPECT_NE(checks->model()->index(r, 3).data().toString().toStdString(), ""); // Gravidade
    onlyFlagged->setChecked(false);
    EXPECT_EQ(checks->model()->rowCount(), static_cast<int>(s_sample->outcome.checks.size()));

    // The old-age dependency ratio of the state over the years.
    child<QComboBox>("cb_grafico")->setCurrentIndex(2);
    child<QComboBox>("cb_indicador_grafico")->setCurrentIndex(11);
    child<QLineEdit>("edt_mun_grafico")->clear();
    QTest::mouseClick(child<QToolButton>("sb_desenhar"), Qt::LeftButton);
    const auto* chart = std::get_if<IndicatorChart>(&child<ui::ChartView>("img_grafico")->chart());
    ASSERT_NE(chart, nullptr) << dialogs.lastText();
    EXPECT_EQ(chart->years.size(), static_cast<std::size_t>(n));
    EXPECT_NE(chart->title.find("dependência dos idosos"), std::string::npos) << chart->title;
    for (double v : chart->values) {
        EXPECT_GE(v, chart->axisMin);
        EXPECT_LE(v, chart->axisMax);
    }
}

// A year chosen in the list is shown at once, and the municipality found
// with "Localizar" is found again in it.
TEST_F(ResultsWindow, AYearChangeRefreshesTheGridsAndKeepsTheMunicipalityFound)
{
    window->runFinished(s_sample->outcome);
    child<QLineEdit>("edt_id_mun")->setText("13");
    QTest::mouseClick(child<QToolButton>("sb_localizar"), Qt::LeftButton);
    ASSERT_EQ(cell("grd_psfin_tot", child<QTableView>("grd_psfin_tot")->currentIndex().row(), 1), "0013");

    years()->setCurrentIndex(3);
    const std::string year = years()->currentText().toStdString();
    ASSERT_EQ(year, "2014");
    for (const char* g : {"grd_psfinais", "grd_psfin_fx", "grd_psfin_tot"}) {
        auto* grid = child<QTableView>(g);
        EXPECT_EQ(cell(g, 0, 0), year) << g;
        ASSERT_TRUE(grid->currentIndex().isValid()) << g;
        EXPECT_EQ(cell(g, grid->currentIndex().row(), 0), year) << g;
        EXPECT_EQ(cell(g, grid->currentIndex().row(), 1), "0013") << g;
    }
    // The men of 0013 in 2014, as the year table holds them.
    const Table t = readTable(s_sample->state.projectDir / "2014.dbf");
    double men = 0;
    for (const Row& r : t.rows)
        if (r[t.field("mun")].toText() == "0013")
            men += r[t.field("hom_int")].toDouble();
    auto* tot = child<QTableView>("grd_psfin_tot");
    EXPECT_EQ(parseRegionalNumber(cell("grd_psfin_tot", tot->currentIndex().row(), 3), NumberFormat{',', '.'}), men);
    EXPECT_TRUE(dialogs.log.empty()) << dialogs.lastText();
}

// The chart page draws when it is opened and redraws on every choice.
TEST_F(ResultsWindow, TheChartPageShowsTheChartChosenWithoutAsking)
{
    window->show();
    window->runFinished(s_sample->outcome);
    auto* view = child<ui::ChartView>("img_grafico");
    EXPECT_FALSE(view->hasChart()); // not drawn while out of sight
    child<QTabWidget>("pc_resultados")->setCurrentIndex(2);
    ASSERT_TRUE(view->hasChart()) << dialogs.lastText();
    const auto* pyramid = std::get_if<PyramidChart>(&view->chart());
    ASSERT_NE(pyramid, nullptr);
    EXPECT_EQ(pyramid->men.size(), 81u);

    child<QCheckBox>("ck_faixas")->setChecked(true);
    pyramid = std::get_if<PyramidChart>(&view->chart());
    ASSERT_NE(pyramid, nullptr);
    EXPECT_EQ(pyramid->men.size(), 17u);

    auto* mun = child<QLineEdit>("edt_mun_grafico");
    mun->setText("13");
    QTest::keyClick(mun, Qt::Key_Return);
    pyramid = std::get_if<PyramidChart>(&view->chart());
    ASSERT_NE(pyramid, nullptr);
    EXPECT_NE(pyramid->title.find("(0013)"), std::string::npos) << pyramid->title;

    child<QComboBox>("cb_grafico")->setCurrentIndex(1);
    EXPECT_NE(std::get_if<TotalChart>(&view->chart()), nullptr);
    EXPECT_TRUE(dialogs.log.empty()) << dialogs.lastText();
}

// What was typed and chosen for one project is gone when another is opened:
// no warning about a municipality the other project may not have.
TEST_F(ResultsWindow, AnotherProjectStartsEveryPageAfresh)
{
    window->show();
    window->runFinished(s_sample->outcome);
    child<QLineEdit>("edt_id_mun")->setText("13");
    QTest::mouseClick(child<QToolButton>("sb_localizar"), Qt::LeftButton);
    child<QLineEdit>("edt_mun_indicadores")->setText("13");
    child<QLineEdit>("edt_mun_grafico")->setText("13");
    child<QComboBox>("cb_grafico")->setCurrentIndex(2);
    child<QCheckBox>("cb_so_sinalizados")->setChecked(true);
    child<QTableView>("grd_psfin_tot")->sortByColumn(3, Qt::DescendingOrder);

    // The same project after a run keeps them.
    window->resetaForm();
    EXPECT_EQ(child<QLineEdit>("edt_mun_indicadores")->text(), "13");

    test::TempDir other;
    const fs::path kept = s_sample->state.projectDir;
    const int keptYear = s_sample->state.firstProjectedYear;
    s_sample->state.projectDir = other.path();
    s_sample->state.firstProjectedYear = 0;
    window->resetaForm();
    window->projectOpened(ProjectDetails{});
    s_sample->state.projectDir = kept;
    s_sample->state.firstProjectedYear = keptYear;

    EXPECT_EQ(child<QLineEdit>("edt_id_mun")->text(), "0000");
    EXPECT_TRUE(child<QLineEdit>("edt_mun_indicadores")->text().isEmpty());
    EXPECT_TRUE(child<QLineEdit>("edt_mun_grafico")->text().isEmpty());
    EXPECT_EQ(child<QComboBox>("cb_grafico")->currentIndex(), 0);
    EXPECT_FALSE(child<QCheckBox>("cb_so_sinalizados")->isChecked());
    EXPECT_EQ(child<QTableView>("grd_psfin_tot")->horizontalHeader()->sortIndicatorSection(), -1);
    for (int page = 0; page < child<QTabWidget>("pc_resultados")->count(); ++page)
        child<QTabWidget>("pc_resultados")->setCurrentIndex(page);
    EXPECT_FALSE(dialogs.saw("warning", "município")) << dialogs.lastText();
}

// A range of cells copies as tab-separated lines with the decimal comma and
// no thousands separator.
TEST_F(ResultsWindow, ARangeOfCellsCopiesAsText)
{
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->runFinished(s_sample->outcome);
    child<QTabWidget>("pc_resultados")->setCurrentIndex(1);
    auto* grid = child<QTableView>("grd_psfin_tot");
    auto* m = grid->model();
    // Rows 0..1, columns "Município" to "Homens (não arredondado)".
    grid->selectionModel()->select(QItemSelection(m->index(0, 2), m->index(1, 5)), QItemSelectionModel::ClearAndSelect);
    grid->setFocus();
    QApplication::clipboard()->clear();
    QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
    const QString copied = QApplication::clipboard()->text();

    QString expected;
    for (int r = 0; r <= 1; ++r) {
        QStringList line;
        for (int c = 2; c <= 5; ++c)
            line << m->data(m->index(r, c)).toString().remove('.'); // the view groups thousands with points
        expected += line.join('\t') + '\n';
    }
    EXPECT_EQ(copied, expected);
    EXPECT_TRUE(copied.contains(',')); // the unrounded men, two decimals
    // The sample's municipalities count thousands: the view groups them, the copy does not.
    EXPECT_TRUE(m->data(m->index(0, 3)).toString().contains('.')) << m->data(m->index(0, 3)).toString().toStdString();
}

// A click on a heading sorts by the numbers themselves; the state's row stays last.
TEST_F(ResultsWindow, SortingANumericColumnSortsTheNumbers)
{
    window->runFinished(s_sample->outcome);
    auto* grid = child<QTableView>("grd_psfin_tot");
    const int n = rows("grd_psfin_tot");
    ASSERT_GT(n, 3);
    const NumberFormat comma{',', '.'};
    for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
        grid->sortByColumn(3, order); // "Homens"
        for (int r = 1; r < n - 1; ++r) {
            const double before = parseRegionalNumber(cell("grd_psfin_tot", r - 1, 3), comma);
            const double now = parseRegionalNumber(cell("grd_psfin_tot", r, 3), comma);
            if (order == Qt::AscendingOrder)
                EXPECT_LE(before, now) << r;
            else
                EXPECT_GE(before, now) << r;
        }
        EXPECT_EQ(cell("grd_psfin_tot", n - 1, 1), "UF") << order;
    }
    // Locate finds its row in the sorted grid.
    child<QLineEdit>("edt_id_mun")->setText("13");
    QTest::mouseClick(child<QToolButton>("sb_localizar"), Qt::LeftButton);
    EXPECT_EQ(cell("grd_psfin_tot", grid->currentIndex().row(), 1), "0013");
}

// Every grid of the window heads its columns with captions, names the
// municipalities beside their codes and shows numbers with the decimals of
// their kind: persons whole, unrounded persons 2, growth coefficients 6,
// K 4, fertility rates 5, child/woman ratios 4.
TEST_F(ResultsWindow, GridsShowCaptionsNamesAndFixedDecimals)
{
    ProjectDetails details;
    details.census2.ano = "2010";
    window->projectOpened(details);
    window->runFinished(s_sample->outcome);
    QTest::mouseClick(child<QToolButton>("sb_indicadores"), Qt::LeftButton);
    child<QCheckBox>("cb_so_sinalizados")->setChecked(false);
    ASSERT_TRUE(dialogs.log.empty()) << dialogs.lastText();

    struct Case {
        const char* grid;
        QStringList leading; // the first captions
        int row, column;
        const char* cell;    // the cell, as a pattern
    };
    const Case cases[] = {
        {"grd_cr_ufp", {"Ano", "Idade", "CR homens", "CR mulheres"}, 0, 2, R"(\d,\d{6})"},
        {"grd_cr_uf_mun", {"Código", "Município", "Faixa etária", "CR homens"}, 0, 1, "Acrelândia"},
        {"grd_fator_k", {"Código", "Município", "Idade", "K homens", "K mulheres"}, 0, 3, R"(\d,\d{4})"},
        {"grd_interpolacao", {"UF", "Código", "Município", "Faixa etária", "Idade", "Homens (censo 1)"}, 0, 5,
         R"([\d.]+,\d{2})"},
        {"grd_tef_amen", {"Ano", "Código", "Município", "TEF 15–19"}, 0, 3, R"(0,\d{5})"},
        {"grd_rcm", {"UF", "Código", "Município", "Crianças 0–4 (UF)"}, 0, 3, R"(\d{1,3}(\.\d{3})*)"},
        {"grd_nasc_sexo", {"Ano", "Código", "Município", "Homens", "Mulheres"}, 0, 3, R"(\d{1,3}(\.\d{3})*)"},
        {"grd_indicadores", {"Código", "Município", "Período", "Ano", "Homens", "Mulheres", "População total"}, 0, 1,
         R"(Acre \(total\))"},
        {"grd_indicadores", {}, 0, 6, R"(\d{1,3}\.\d{3}(\.\d{3})*)"}, // the state's population, grouped
        {"grd_verificacoes", {"Código", "Município", "Sinalizado", "Gravidade", "Motivos", "Pior caso",
                              "Pessoas negativas"}, 0, 1, "Acrelândia"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.grid);
        auto* grid = child<QTableView>(c.grid);
        ASSERT_GT(grid->model()->rowCount(), c.row);
        const QStringList headers = test::headersOf(grid);
        EXPECT_EQ(headers.mid(0, static_cast<int>(c.leading.size())), c.leading) << headers.join('|').toStdString();
        const QString cell = test::shownText(grid, c.row, c.column);
        EXPECT_TRUE(QRegularExpression(QRegularExpression::anchoredPattern(QString::fromUtf8(c.cell))).match(cell).hasMatch())
            << cell.toStdString();
    }
    // No grid is headed by a stored field name.
    for (const char* g : {"grd_cr_ufp", "grd_cr_uf", "grd_cr_uf_mun", "grd_fator_k", "grd_interpolacao", "grd_tef_proj",
                          "grd_tefm", "grd_tef_amen", "grd_rcm", "grd_nasc_sexo", "grd_psfinais", "grd_psfin_fx",
                          "grd_psfin_tot", "grd_indicadores", "grd_verificacoes"})
        for (const QString& h : test::headersOf(child<QTableView>(g))) {
            EXPECT_FALSE(h.contains('_')) << g << ": " << h.toStdString();
            EXPECT_FALSE(h.front().isLower()) << g << ": " << h.toStdString();
        }
    // The child/woman table's total row sums the municipalities' children,
    // which make the state's, and leaves the state's own figures alone.
    auto* rcm = child<QTableView>("grd_rcm");
    const int last = rcm->model()->rowCount() - 1;
    EXPECT_EQ(test::shownText(rcm, last, 2), "Acre (total)");
    EXPECT_EQ(test::shownText(rcm, last, 3), "");
    EXPECT_EQ(test::shownText(rcm, last, 6), test::shownText(rcm, 0, 3));

    // The checks' K with four decimals, whatever the column.
    auto* checks = child<QTableView>("grd_verificacoes");
    const int k = static_cast<int>(test::headersOf(checks).indexOf("K homens mín."));
    ASSERT_GE(k, 0);
    EXPECT_TRUE(QRegularExpression(R"(^\d,\d{4}$)").match(test::shownText(checks, 0, k)).hasMatch())
        << test::shownText(checks, 0, k).toStdString();
}
