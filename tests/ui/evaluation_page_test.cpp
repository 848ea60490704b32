// The page "Avaliação" of the results window over the committed sample: what
// it shows is what the core's evaluation returns, for the method chosen.
#include "data/project_details.h"
#include "data/scripted_dialogs.h"
#include "data/text_exchange.h"
#include "results/evaluation.h"
#include "results/presentation.h"
#include "results/ui/chart_painter.h"
#include "results/ui/evaluation_page.h"
#include "results/ui/uRel_01.h"
#include "results/ui/uResultados.h"
#include "test_util.h"
#include "window_fixture.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

namespace demovia {
namespace {

using test::SampleProject;

// The sample project is prepared once for the whole suite and shared; each test builds a fresh
// results window and page over it.
class EvaluationPageTest : public ::testing::Test {
protected:
    // When the sample cannot be prepared, the details file is left alone, and SetUp then fails
    // every test with a message.
    static void SetUpTestSuite()
    {
        s_project = std::make_unique<SampleProject>();
        if (!s_project->ready)
            return;
        // The census dates as the census window keeps them (August 2000 and 2010).
        const fs::path ini = projectDetailsFile(s_project->state.projectDir);
        ProjectDetails d = readProjectDetails(ini);
        d.census1.mes = d.census2.mes = 7;
        d.census1.ano = "2000";
        d.census2.ano = "2010";
        // The ratio is stored as text, like the census years.
        d.rsnHom = "105"; // the sex ratio at birth the larger-area window shows
        // Written back before any window exists, so each window built later reads these dates and
        // this ratio.
        writeProjectDetails(ini, d);
    }
    static void TearDownTestSuite() { s_project.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(s_project->ready) << "the sample project could not be prepared";
        window = std::make_unique<ui::TfrmResultados>(ctx);
        // The page is found by its object name; ASSERT_NE stops the test before any use of a null
        // page.
        page = window->findChild<ui::EvaluationPage*>("ts_avaliacao");
        ASSERT_NE(page, nullptr);
        page->setSource({{2011, 2012, 2013}, 2010});
        // Printing is redirected into printed instead of being shown. The lambda captures this,
        // and the fixture owns the window that owns the page, so the capture outlives every click.
        page->showReports = [this](const std::vector<ReportDocument>& docs) { printed = docs; };
    }

    template <class T> T* child(const char* name) const { return test::child<T>(page, name); }
    // The cell under the caption of the stored column (the grids head their
    // columns with captions: "MAPE (%)" for mape).
    std::string cell(const char* grid, int row, const std::string& column) const
    {
        const QAbstractItemModel* m = child<QTableView>(grid)->model();
        // The grid's header holds the caption, not the stored name, so the column is found by
        // comparing each header with the caption from fieldLook; the first match wins.
        const std::string caption = fieldLook(column).caption;
        for (int c = 0; c < m->columnCount(); ++c)
            if (m->headerData(c, Qt::Horizontal).toString().toStdString() == caption)
                return m->data(m->index(row, c)).toString().toStdString();
        // A non-fatal failure plus an empty string, so the caller's comparison fails too without
        // aborting the loop.
        ADD_FAILURE() << grid << " has no column " << column;
        return {};
    }
    int rows(const char* grid) const { return child<QTableView>(grid)->model()->rowCount(); }
    void evaluate(const std::string& file, const QString& year)
    {
        // File and year are set before the click, because the button reads both boxes when
        // pressed.
        child<QLineEdit>("edt_arquivo_avaliacao")->setText(QString::fromStdString(file));
        child<QComboBox>("cb_ano_avaliacao")->setCurrentText(year);
        QTest::mouseClick(child<QToolButton>("sb_avaliar"), Qt::LeftButton);
    }

    static std::unique_ptr<SampleProject> s_project;
    ScriptedDialogs dialogs;
    // ctx dereferences s_project, which is valid only because SetUpTestSuite runs before any
    // fixture is constructed. The comma-decimal format is the one the cells are parsed back with
    // below.
    ui::UiContext ctx{s_project->state, dialogs, NumberFormat{',', '.'}};
    std::unique_ptr<ui::TfrmResultados> window;
    ui::EvaluationPage* page = nullptr;
    std::vector<ReportDocument> printed;
};

// The static member needs this out-of-class definition.
std::unique_ptr<SampleProject> EvaluationPageTest::s_project;

// Census 2 of the sample taken as the population observed in 2012.
TEST_F(EvaluationPageTest, ShowsEveryMethodAndTheChosenOnesDetail)
{
    const fs::path observed = test::sourceDir() / "samples" / "censo2.txt";
    evaluate(observed.string(), "2012");
    ASSERT_TRUE(page->evaluation()) << dialogs.lastText();
    // The core evaluation is computed again from the same inputs, as an independent reference for
    // what the page shows.
    const Evaluation core = evaluateProject(s_project->state.appDir, s_project->state.projectDir, observed, 2012,
                                            ctx.format);

    // The summary: one row per method, the measures the core computed.
    ASSERT_EQ(rows("grd_aval_resumo"), static_cast<int>(core.methods.size()));
    for (std::size_t i = 0; i < core.methods.size(); ++i) {
        const int r = static_cast<int>(i);
        EXPECT_EQ(cell("grd_aval_resumo", r, "metodo"), core.methods[i].method);
        // The cell holds text in the regional format, so it is parsed back and compared within
        // 1e-4 rather than as a string.
        EXPECT_NEAR(parseRegionalNumber(cell("grd_aval_resumo", r, "mape"), ctx.format), core.methods[i].state.mape,
                    1e-4);
        EXPECT_EQ(cell("grd_aval_resumo", r, "recomendado"), core.methods[i].recommended ? "S" : "N");
    }

    // The recommended method is the one chosen at first, and named.
    auto* methods = child<QComboBox>("cb_metodo_avaliacao");
    EXPECT_EQ(methods->currentData().toString().toStdString(), recommendedMethod);
    EXPECT_TRUE(methods->currentText().endsWith("(recomendado)"));
    EXPECT_TRUE(child<QLabel>("lbl_avaliacao")->text().startsWith(QString("Método recomendado: ") + recommendedMethod));

    // Another method: the detail grids and the chart follow it.
    methods->setCurrentIndex(methods->findData(QString(kMethodShareOfGrowth)));
    const MethodEvaluation* aibi = findMethod(core, kMethodShareOfGrowth);
    ASSERT_NE(aibi, nullptr);
    ASSERT_EQ(rows("grd_aval_municipios"), static_cast<int>(aibi->municipalities.size()));
    // Names are keyed by municipality code for state 12, so every code in the detail grid must be
    // among them.
    const auto names = municipalityNames(s_project->state.appDir, "12");
    for (int r = 0; r < rows("grd_aval_municipios"); ++r) {
        EXPECT_EQ(cell("grd_aval_municipios", r, "metodo"), kMethodShareOfGrowth);
        const std::string mun = cell("grd_aval_municipios", r, "mun");
        ASSERT_TRUE(names.count(mun)) << mun;
        EXPECT_EQ(cell("grd_aval_municipios", r, "nome"), names.at(mun));
    }
    EXPECT_EQ(rows("grd_aval_classes"), kSizeClasses + 1);
    EXPECT_EQ(rows("grd_aval_sexo_idade"), 2 * kEvaluationGroups);
    EXPECT_EQ(rows("grd_aval_maiores"), static_cast<int>(aibi->largest.size()));
    EXPECT_EQ(cell("grd_aval_maiores", 0, "mun"), aibi->largest.front().mun);
    const auto* chart = child<ui::ChartView>("img_grafico_erro");
    ASSERT_TRUE(chart->hasChart());
    ASSERT_TRUE(std::holds_alternative<ErrorChart>(chart->chart()));
    // The error chart has one point per municipality of the chosen method.
    EXPECT_EQ(std::get<ErrorChart>(chart->chart()).points.size(), aibi->municipalities.size());

    // The printed evaluation: summary, size classes, largest errors, and the
    // municipalities of the method chosen; pages numbered on.
    QTest::mouseClick(child<QToolButton>("sb_imprimir_avaliacao"), Qt::LeftButton);
    ASSERT_EQ(printed.size(), 4u) << dialogs.lastText();
    EXPECT_NE(printed.back().title.find(kMethodShareOfGrowth), std::string::npos);
    // The count runs across all four documents, so page numbers continue from one document into
    // the next instead of restarting.
    int page = 0;
    for (const ReportDocument& d : printed)
        for (const ReportPage& p : d.pages)
            EXPECT_EQ(p.number, ++page);
}

TEST_F(EvaluationPageTest, WhatCannotBeEvaluatedIsSaidAndNothingIsShown)
{
    const std::string observed = (test::sourceDir() / "samples" / "censo2.txt").string();
    const struct {
        std::string file;
        QString year;
        const char* said;
    } cases[] = {
        {"", "2012", "Escolha o arquivo da população observada"},
        {observed, "", "Informe o ano"},
        {observed, "2005", "não é posterior ao censo 2"},
        {"/nao/existe.txt", "2012", "/nao/existe.txt"},
        {(test::sourceDir() / "samples" / "tx_fec.txt").string(), "2012", "tx_fec.txt"},
    };
    for (const auto& c : cases) {
        dialogs.log.clear();
        evaluate(c.file, c.year);
        EXPECT_TRUE(dialogs.saw("warning", c.said)) << c.said << ": " << dialogs.lastText();
        EXPECT_FALSE(page->evaluation()) << c.said;
        EXPECT_EQ(rows("grd_aval_resumo"), 0) << c.said;
        // After each refusal the button is enabled again, so the user can retry.
        EXPECT_TRUE(child<QToolButton>("sb_avaliar")->isEnabled());
    }
    dialogs.log.clear();
    // With no evaluation, printing only warns, and printed stays empty.
    QTest::mouseClick(child<QToolButton>("sb_imprimir_avaliacao"), Qt::LeftButton);
    EXPECT_TRUE(dialogs.saw("warning", "Sem registros a imprimir"));
    EXPECT_TRUE(printed.empty());
}

// A printed evaluation whose sections turn differently: each PDF page takes
// its own section's paper turn, in order.
TEST(EvaluationReport, SectionsKeepTheirOwnPaperTurn)
{
    const NumberFormat fmt{',', '.'};
    ResultSet narrow;
    narrow.columns = {"a"};
    narrow.rows = {{Value("1")}};
    ResultSet wide;
    ReportLayout wideLayout{"qr_largo", "Largo", Paper::A4, {}, {}};
    Row row;
    // Nine columns of ten "M" characters are meant to exceed the text width of portrait paper,
    // making this section turn landscape.
    for (int c = 0; c < 9; ++c) {
        const std::string name = "c" + std::to_string(c);
        wide.columns.push_back(name);
        row.push_back(Value(std::string(10, 'M')));
        wideLayout.columns.push_back({name, name});
    }
    wide.rows = {row};
    std::vector<ReportDocument> docs;
    docs.push_back(produceReport(ReportLayout{"qr_estreito", "Estreito", Paper::A4, {{"A", "a"}}, {}}, narrow, fmt,
                                 ui::reportTextWidth()));
    docs.push_back(produceReport(wideLayout, wide, fmt, ui::reportTextWidth()));
    // A copy of the narrow section comes last, to check that a later section returns to portrait
    // after a landscape one.
    docs.push_back(docs.front());
    ASSERT_FALSE(docs[0].landscape);
    ASSERT_TRUE(docs[1].landscape);

    const std::string pdf = ui::reportsPdf(docs).toStdString();
    std::vector<bool> landscape;
    // Walks every /MediaBox in the PDF. Each box is read as four numbers, and the last two, the
    // upper-right corner, decide whether the page is wider than it is tall.
    for (std::size_t at = pdf.find("/MediaBox"); at != std::string::npos; at = pdf.find("/MediaBox", at + 1)) {
        const std::size_t open = pdf.find('[', at), close = pdf.find(']', at);
        std::istringstream box(pdf.substr(open + 1, close - open - 1));
        double x0 = 0, y0 = 0, w = 0, h = 0;
        box >> x0 >> y0 >> w >> h;
        landscape.push_back(w > h);
    }
    // One portrait, one landscape and one portrait page: each section is a single page, in
    // document order.
    EXPECT_EQ(landscape, (std::vector<bool>{false, true, false}));
}

} // namespace
} // namespace demovia
