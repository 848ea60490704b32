// The page "Avaliação" of the results window over the committed sample: what
// it shows is what the core's evaluation returns, for the method chosen.
#include "data/scripted_dialogs.h"
#include "data/text_exchange.h"
#include "results/evaluation.h"
#include "results/ui/chart_painter.h"
#include "results/ui/evaluation_page.h"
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

namespace demovia {
namespace {

using test::SampleProject;

class EvaluationPageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_project = std::make_unique<SampleProject>(); }
    static void TearDownTestSuite() { s_project.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(s_project->ready) << "the sample project could not be prepared";
        window = std::make_unique<ui::TfrmResultados>(ctx);
        page = window->findChild<ui::EvaluationPage*>("ts_avaliacao");
        ASSERT_NE(page, nullptr);
        page->setSource({{2011, 2012, 2013}, 2010});
        page->showReports = [this](const std::vector<ReportDocument>& docs) { printed = docs; };
    }

    template <class T> T* child(const char* name) const { return test::child<T>(page, name); }
    std::string cell(const char* grid, int row, const std::string& column) const
    {
        const QAbstractItemModel* m = child<QTableView>(grid)->model();
        for (int c = 0; c < m->columnCount(); ++c)
            if (m->headerData(c, Qt::Horizontal).toString().toStdString() == column)
                return m->data(m->index(row, c)).toString().toStdString();
        ADD_FAILURE() << grid << " has no column " << column;
        return {};
    }
    int rows(const char* grid) const { return child<QTableView>(grid)->model()->rowCount(); }
    void evaluate(const std::string& file, const QString& year)
    {
        child<QLineEdit>("edt_arquivo_avaliacao")->setText(QString::fromStdString(file));
        child<QComboBox>("cb_ano_avaliacao")->setCurrentText(year);
        QTest::mouseClick(child<QToolButton>("sb_avaliar"), Qt::LeftButton);
    }

    static std::unique_ptr<SampleProject> s_project;
    ScriptedDialogs dialogs;
    ui::UiContext ctx{s_project->state, dialogs, NumberFormat{',', '.'}};
    std::unique_ptr<ui::TfrmResultados> window;
    ui::EvaluationPage* page = nullptr;
    std::vector<ReportDocument> printed;
};

std::unique_ptr<SampleProject> EvaluationPageTest::s_project;

// Census 2 of the sample taken as the population observed in 2012.
TEST_F(EvaluationPageTest, ShowsEveryMethodAndTheChosenOnesDetail)
{
    const fs::path observed = test::sourceDir() / "samples" / "censo2.txt";
    evaluate(observed.string(), "2012");
    ASSERT_TRUE(page->evaluation()) << dialogs.lastText();
    const Evaluation core = evaluateProject(s_project->state.appDir, s_project->state.projectDir, observed, 2012,
                                            ctx.format);

    // The summary: one row per method, the measures the core computed.
    ASSERT_EQ(rows("grd_aval_resumo"), static_cast<int>(core.methods.size()));
    for (std::size_t i = 0; i < core.methods.size(); ++i) {
        const int r = static_cast<int>(i);
        EXPECT_EQ(cell("grd_aval_resumo", r, "metodo"), core.methods[i].method);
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
    EXPECT_EQ(std::get<ErrorChart>(chart->chart()).points.size(), aibi->municipalities.size());

    // The printed evaluation: summary, size classes, largest errors, and the
    // municipalities of the method chosen; pages numbered on.
    QTest::mouseClick(child<QToolButton>("sb_imprimir_avaliacao"), Qt::LeftButton);
    ASSERT_EQ(printed.size(), 4u) << dialogs.lastText();
    EXPECT_NE(printed.back().title.find(kMethodShareOfGrowth), std::string::npos);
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
        EXPECT_TRUE(child<QToolButton>("sb_avaliar")->isEnabled());
    }
    dialogs.log.clear();
    QTest::mouseClick(child<QToolButton>("sb_imprimir_avaliacao"), Qt::LeftButton);
    EXPECT_TRUE(dialogs.saw("warning", "Sem registros a imprimir"));
    EXPECT_TRUE(printed.empty());
}

} // namespace
} // namespace demovia
