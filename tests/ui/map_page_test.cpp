// The page "Mapa" of the results window over the projected sample: the map
// drawn is the core's, the pointer names the municipality under it, a click
// selects it for the other pages, and the error map waits for an evaluation.
#include "data/scripted_dialogs.h"
#include "data/text_exchange.h"
#include "results/ui/map_page.h"
#include "results/ui/map_painter.h"
#include "results/ui/uResultados.h"
#include "test_util.h"
#include "window_fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace demovia {
namespace {

class MapPageTest : public ::testing::Test {
protected:
    // The sample is projected once for the whole suite; the map meshes are copied into its folder
    // only when the projection succeeded.
    static void SetUpTestSuite()
    {
        s_project = std::make_unique<test::ProjectedSample>("MAPA", 7);
        if (s_project->ready)
            fs::copy(test::appDir() / "Malhas", s_project->state.appDir / "Malhas", fs::copy_options::recursive);
    }
    static void TearDownTestSuite() { s_project.reset(); }

    void SetUp() override
    {
        // Each test gets a fresh results window fed with the shared projection's outcome.
        ASSERT_TRUE(s_project->ready) << "the sample project could not be projected";
        window = std::make_unique<ui::TfrmResultados>(ctx);
        page = window->findChild<ui::MapPage*>("ts_mapa");
        ASSERT_NE(page, nullptr);
        window->runFinished(s_project->outcome);
        view = page->view();
    }

    template <class T> T* child(const char* name) const { return test::child<T>(page, name); }
    // Chooses the variable by the column name stored as item data, not by its caption.
    void chooseVariable(const char* column)
    {
        auto* box = child<QComboBox>("cb_variavel_mapa");
        box->setCurrentIndex(box->findData(QString(column)));
    }
    // A point of the view over some municipality, found by scanning.
    QPoint overArea(int& area) const
    {
        for (int y = 5; y < view->height(); y += 7)
            for (int x = 5; x < view->width(); x += 7)
                if ((area = view->areaAt(QPointF(x, y))) >= 0)
                    return {x, y};
        area = -1;
        return {};
    }

    static std::unique_ptr<test::ProjectedSample> s_project;
    ScriptedDialogs dialogs;
    // Built after SetUpTestSuite has set s_project, with a comma for decimals and a dot for
    // thousands.
    ui::UiContext ctx{s_project->state, dialogs, NumberFormat{',', '.'}};
    std::unique_ptr<ui::TfrmResultados> window;
    ui::MapPage* page = nullptr;
    ui::MapView* view = nullptr;
};

std::unique_ptr<test::ProjectedSample> MapPageTest::s_project;

TEST_F(MapPageTest, DrawsEveryMunicipalityAndSelectsTheOneClicked)
{
    chooseVariable("ind_envelhec");
    QTest::mouseClick(child<QToolButton>("sb_desenhar_mapa"), Qt::LeftButton);
    ASSERT_TRUE(view->hasMap()) << dialogs.lastText();
    // All 22 municipalities are drawn, each with a value and a shape.
    EXPECT_EQ(view->map().areas.size(), 22u);
    EXPECT_EQ(view->map().noValueCount, 0);
    EXPECT_TRUE(view->map().withoutShape.empty());
    EXPECT_NE(view->map().title.find(child<QComboBox>("cb_ano_mapa")->currentText().toStdString()),
              std::string::npos);

    // A fixed size gives the scan a known drawing area.
    view->resize(900, 640);
    int area = -1;
    const QPoint at = overArea(area);
    ASSERT_GE(area, 0);
    const MapArea& a = view->map().areas[static_cast<std::size_t>(area)];
    // The pointer moving over it (QTest moves only the cursor of a shown window).
    QMouseEvent move(QEvent::MouseMove, at, view->mapToGlobal(at), Qt::NoButton, Qt::NoButton, {});
    QApplication::sendEvent(view, &move);
    // The label must show exactly the text mapAreaText builds for that area.
    EXPECT_EQ(child<QLabel>("lbl_mapa")->text().toStdString(), mapAreaText(view->map(), area, ctx.format));
    EXPECT_NE(child<QLabel>("lbl_mapa")->text().toStdString().find(a.name), std::string::npos);

    QTest::mouseClick(view, Qt::LeftButton, {}, at);
    EXPECT_EQ(view->highlighted(), area);
    const std::string shown = test::child<QLineEdit>(window.get(), "edt_id_mun")->text().toStdString();
    // The click also reaches the window's municipality box as "code - name".
    EXPECT_EQ(shown.rfind(a.mun + " - ", 0), 0u) << shown; // the code and the name
}

TEST_F(MapPageTest, GrowthBetweenTwoYearsAndTheErrorWaitingForAnEvaluation)
{
    chooseVariable("crescimento");
    child<QComboBox>("cb_de_mapa")->setCurrentIndex(0);
    QTest::mouseClick(child<QToolButton>("sb_desenhar_mapa"), Qt::LeftButton);
    ASSERT_TRUE(view->hasMap()) << dialogs.lastText();
    const std::string from = child<QComboBox>("cb_de_mapa")->itemText(0).toStdString();
    EXPECT_NE(view->map().title.find(from + "–"), std::string::npos) << view->map().title;
    int counted = view->map().noValueCount;
    for (const MapClass& c : view->map().classes)
        counted += c.count;
    // The no-value count plus the class counts total 22, so each municipality falls in exactly one
    // place.
    EXPECT_EQ(counted, 22);

    chooseVariable("erro");
    QTest::mouseClick(child<QToolButton>("sb_desenhar_mapa"), Qt::LeftButton);
    // The error map asks for an evaluation first, which the message names.
    EXPECT_NE(dialogs.lastText().find("Avaliação"), std::string::npos) << dialogs.lastText();

    // Saved through the write door, by its ending.
    test::TempDir dir;
    chooseVariable("ind_envelhec");
    QTest::mouseClick(child<QToolButton>("sb_desenhar_mapa"), Qt::LeftButton);
    // The hook stands in for the file dialog; the .pdf ending picks the format, and the file must
    // start with the PDF header "%PDF-".
    page->chooseMapFile = [&] { return std::optional<std::string>((dir / "mapa.pdf").string()); };
    QTest::mouseClick(child<QToolButton>("sb_salvar_mapa"), Qt::LeftButton);
    EXPECT_EQ(test::readBytes(dir / "mapa.pdf").substr(0, 5), "%PDF-") << dialogs.lastText();
}

} // namespace
} // namespace demovia
