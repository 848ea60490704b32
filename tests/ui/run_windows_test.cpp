// The pre-processing and processing windows over a small project made from
// the committed sample through the same core calls the windows use.
#include "data/census.h"
#include "data/larger_area.h"
#include "data/project.h"
#include "data/scripted_dialogs.h"
#include "engine/ui/uProcessando.h"
#include "engine/ui/uProcessar.h"
#include "window_fixture.h"
#include "test_util.h"

#include <QRegularExpression>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

using namespace demovia;
using demovia::ui::CensusDates;
using demovia::ui::TfrmProcessando;
using demovia::ui::TfrmProcessar;

namespace {

// The exact closing message the processing window reports after a run that reached its end; tests
// compare the whole text, not a prefix.
const char* kDone = "Processo concluído. Clique em FECHAR para fechar a tela";
const char* kCancelled = "Processo cancelado. Clique em FECHAR para fechar a tela";

using test::SampleProject;

// All tests share one SampleProject for the suite, so its files and `state.run` carry over from
// test to test; a test that renames or removes a project file must leave the project usable for
// the tests that follow.
class RunWindows : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_project = std::make_unique<SampleProject>(); }
    static void TearDownTestSuite() { s_project.reset(); }

    void SetUp() override
    {
        // SetUp builds a fresh TfrmProcessar for each test, so widget values such as the slider or
        // the damping box start from their defaults each time.
        ASSERT_TRUE(s_project->ready) << "the sample project could not be prepared";
        window = std::make_unique<TfrmProcessar>(ctx);
        // The lambda reads the fixture's `dates` each time it is called, so a test can change
        // `dates` between runs without rebuilding the window.
        window->censusDates = [this] { return dates; };
        window->sexRatioText = [] { return std::string("105"); };
        // Counts how often the window asks to minimise everything; a run that starts the
        // processing window calls it once, and a refused run never does.
        window->minimiseAll = [this] { ++minimised; };
        // Stays empty until a run reports its result, so `outcome` being unset means no run took
        // place.
        window->onRunFinished = [this](const RunOutcome& o) { outcome = o; };
    }

    // Uses EXPECT rather than ASSERT so a missing widget is reported by name while the test goes
    // on; callers then get nullptr back.
    template <class T> T* child(const char* name) const
    {
        T* w = window->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // The cancel button and the step log belong to the processing window, not to this window, so
    // they are looked up through processando().
    QPushButton* cancelButton() const { return window->processando().findChild<QPushButton*>("bb_cancela"); }
    QListWidget* stepLog() const { return window->processando().findChild<QListWidget*>("lb_processos"); }
    // Items are read in list order, top to bottom, which is newest step first.
    std::vector<std::string> logLines() const
    {
        std::vector<std::string> v;
        for (int i = 0; i < stepLog()->count(); ++i)
            v.push_back(stepLog()->item(i)->text().toStdString());
        return v;
    }

    // Presses "&Processa" and plays the person at the processing window:
    // during the run, react() may press the button; once the button reads
    // "&Fechar" it is pressed to close the window.
    void process(const std::function<void()>& react = {})
    {
        // The timer acts as the person while the click on "&Processa" is still blocked inside the
        // processing window's own event loop; it ticks every 2 ms and does nothing while that
        // window is hidden.
        QTimer person;
        QElapsedTimer clock;
        clock.start();
        QObject::connect(&person, &QTimer::timeout, [&] {
            if (!window->processando().isVisible())
                return;
            shown = true;
            if (cancelButton()->text() == "&Fechar") {
                closingCaption = "&Fechar";
                ++closingPresses;
                cancelButton()->click();
            } else if (clock.elapsed() > 20000) {
                ADD_FAILURE() << "the run did not end";
                window->processando().requestCancel();
                cancelButton()->click();
            } else if (react) {
                react();
            }
        });
        person.start(2);
        QTest::mouseClick(child<QToolButton>("tb_processa"), Qt::LeftButton);
        // The timer is stopped only after the click returns, that is, after the processing window
        // has closed or never opened.
        person.stop();
        EXPECT_FALSE(window->processando().isVisible());
    }

    static std::unique_ptr<SampleProject> s_project;
    ScriptedDialogs dialogs;
    // The tests type decimals with a comma ("0,5") and expect counts grouped with dots ("1.234"),
    // which matches this number format.
    ui::UiContext ctx{s_project->state, dialogs, NumberFormat{',', '.'}};
    std::unique_ptr<TfrmProcessar> window;
    // Years 2000 and 2010, both in month 7: 120 months apart, a span the window accepts.
    CensusDates dates{"2000", 7, "2010", 7};
    int minimised = 0;
    bool shown = false;
    std::string closingCaption;
    int closingPresses = 0; // one press of "&Fechar" closes the window
    std::optional<RunOutcome> outcome;
};

std::unique_ptr<SampleProject> RunWindows::s_project;

// With the slider at position p, the first p step labels turn blue and the rest black; at 3, the
// growth coefficient, K factor and child/woman labels are blue and the other four black.
TEST_F(RunWindows, TrackBarColoursTheStepsThatWillRun)
{
    const char* labels[7] = {"lbl_coef_cresc", "lbl_fator_k", "lbl_rcm", "lbl_fecundidade", "lbl_interpolacao",
                             "lbl_proj_pop", "lbl_prorrat"};
    auto* bar = child<QSlider>("tkb_processos");
    EXPECT_EQ(bar->value(), 7);
    EXPECT_EQ(child<QComboBox>("cb_coef_interp")->currentText(), "Karup King");
    for (int position : {3, 1, 7}) {
        bar->setValue(position);
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(child<QLabel>(labels[i])->palette().color(QPalette::WindowText),
                      i < position ? QColor(Qt::blue) : QColor(Qt::black))
                << labels[i] << " at position " << position;
    }
}

TEST_F(RunWindows, ProcessaRefusesCensusDatesItCannotUse)
{
    struct Case {
        CensusDates dates;
        const char* kind;
        const char* text;
    } cases[] = {
        {{"  ", 7, "2010", 7}, "warning", "Os anos dos censos devem estar preenchidos por conta de alguns\n"},
        {{"2000", 7, "", 7}, "warning", "Os anos dos censos devem estar preenchidos por conta de alguns\n"},
        // 29 months, about 2.4 years, and 151 months, about 12.6 years.
        {{"2000", 0, "2002", 5}, "warning", "A diferença de anos entre os censos não está sendo\ntratada pelo sistema."},
        {{"2000", 0, "2012", 7}, "warning", "A diferença de anos entre os censos não está sendo\ntratada pelo sistema."},
        // Not a number: the general error report, not a warning of the window.
        {{"2000", 7, "20l0", 7}, "error", ""},
    };
    // Taken before the loop so the test can show that no refused attempt changed the run settings.
    const RunSettings before = s_project->state.run;
    for (const auto& c : cases) {
        dialogs.log.clear();
        dates = c.dates;
        process();
        // Each refused attempt must raise exactly one dialog, whatever kind it is.
        ASSERT_EQ(dialogs.log.size(), 1u) << c.dates.year1 << "/" << c.dates.year2;
        EXPECT_EQ(dialogs.log[0].kind, c.kind);
        // rfind(text, 0) == 0 is a prefix test; the error case has an empty text, which always
        // matches, so the check that follows it is what tests the error case.
        EXPECT_EQ(dialogs.log[0].text.rfind(c.text, 0), 0u) << dialogs.log[0].text;
        if (std::string(c.kind) == "error")
            EXPECT_EQ(dialogs.log[0].text.back(), '.');
    }
    // `shown` is never reset inside the loop, so false here means no case, not just the last one,
    // opened the processing window.
    EXPECT_FALSE(shown);
    EXPECT_EQ(minimised, 0);
    EXPECT_FALSE(outcome);
    EXPECT_EQ(s_project->state.run.baseYear, before.baseYear);
}

TEST_F(RunWindows, RunOfFiveStepsLogsNewestStepFirstAndEnds)
{
    // Removing the K factor table before the run means the final check proves that this run wrote
    // it; the error_code overload keeps a missing file from throwing.
    const fs::path kFactor = s_project->state.projectDir / "fator_k.dbf";
    std::error_code ec;
    fs::remove(kFactor, ec);
    child<QSlider>("tkb_processos")->setValue(5);
    process();

    EXPECT_TRUE(shown);
    EXPECT_EQ(minimised, 1);
    // Five steps run and the log lists the newest first, the reverse of the label order on the
    // slider.
    EXPECT_EQ(logLines(), (std::vector<std::string>{"Interpolação...", "Fecundidade...", "Relação criança / mulher...",
                                                    "Fator K...", "Coeficiente de crescimento..."}));
    EXPECT_EQ(closingCaption, "&Fechar");
    EXPECT_EQ(closingPresses, 1);
    EXPECT_EQ(cancelButton()->text(), "&Fechar");
    ASSERT_EQ(dialogs.log.size(), 1u) << dialogs.lastText(); // no step complained
    EXPECT_EQ(dialogs.log[0].kind, "information");
    EXPECT_EQ(dialogs.log[0].text, kDone);
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->finished());
    EXPECT_EQ(s_project->state.run.stepsToRun, 5);
    // The base year comes from the second census date, 2010.
    EXPECT_EQ(s_project->state.run.baseYear, 2010);
    EXPECT_EQ(s_project->state.run.cohortShift, 2);
    EXPECT_FALSE(readTable(kFactor).rows.empty());
}

// The damping typed reaches the run: the K factors made with 0,5 are the
// square roots of those made with 1, and the value is kept in the details.
TEST_F(RunWindows, KDampingTypedReachesTheRunAndTheDetails)
{
    auto* damping = child<QLineEdit>("edt_amortecimento_k");
    EXPECT_EQ(damping->text(), "1");
    // Position 2 runs only the growth coefficient and K factor steps, enough to produce
    // fator_k.dbf.
    child<QSlider>("tkb_processos")->setValue(2);
    const fs::path kFactor = s_project->state.projectDir / "fator_k.dbf";
    std::vector<Table> made;
    // Two runs over the same project, first with no damping and then with 0,5; each run replaces
    // `outcome` and rewrites fator_k.dbf, so each table is read right after its run.
    for (const char* typed : {"1", "0,5"}) {
        damping->setText(typed);
        process();
        ASSERT_TRUE(outcome) << typed;
        ASSERT_TRUE(outcome->finished()) << dialogs.lastText();
        made.push_back(readTable(kFactor));
    }
    EXPECT_EQ(s_project->state.run.kDamping, 0.5);
    ASSERT_EQ(made[0].rows.size(), made[1].rows.size());
    ASSERT_FALSE(made[0].rows.empty());
    const int fh = made[0].field("K_HOM");
    // The loop below reads K_MUL as the column right after K_HOM, so that order is checked first.
    ASSERT_EQ(made[0].field("K_MUL"), fh + 1);
    for (std::size_t r = 0; r < made[0].rows.size(); ++r)
        for (int f : {fh, fh + 1}) {
            const double full = made[0].rows[r][static_cast<std::size_t>(f)].toDouble();
            const double damped = made[1].rows[r][static_cast<std::size_t>(f)].toDouble();
            // Only positive factors are compared; the tolerance scales with the root once it
            // passes 1, so a full factor of 4 needs a damped value of 2 within 0.0002.
            if (full > 0)
                ASSERT_NEAR(damped, std::sqrt(full), 1e-4 * std::max(1.0, std::sqrt(full))) << "row " << r;
        }
    ProjectDetails d;
    // storeDetails copies the damping value in the box into the project details.
    window->storeDetails(d);
    EXPECT_EQ(d.kDamping, 0.5);

    // Out of 0..1, or no number: said, and no run starts.
    for (const char* typed : {"1,5", "x", ""}) {
        dialogs.log.clear();
        // Cleared so that a run started by mistake would show up as a set outcome.
        outcome.reset();
        damping->setText(typed);
        process();
        EXPECT_FALSE(outcome) << typed;
        EXPECT_TRUE(dialogs.saw("warning", "amortecimento do fator K")) << typed;
    }
    d.kDamping = 0.25;
    window->storeDetails(d);
    EXPECT_EQ(d.kDamping, 0.25); // the box left wrong keeps what the details had

    d.kDamping = 0.75;
    // Opening a project writes its damping back into the box using the decimal comma.
    window->projectOpened(d);
    EXPECT_EQ(damping->text(), "0,75");
}

TEST_F(RunWindows, CancelPressedDuringInterpolationEndsTheRun)
{
    child<QSlider>("tkb_processos")->setValue(5);
    int presses = 0;
    // React is called on each timer tick, so the presses counter keeps the cancel press to the
    // first tick on which "Interpolação..." heads the log.
    process([&] {
        if (stepLog()->count() > 0 && stepLog()->item(0)->text() == "Interpolação..." && presses == 0) {
            ++presses;
            cancelButton()->click(); // the first press only sets the flag
            EXPECT_TRUE(window->processando().isVisible());
        }
    });
    EXPECT_EQ(presses, 1);
    ASSERT_EQ(dialogs.log.size(), 1u) << dialogs.lastText();
    EXPECT_EQ(dialogs.log[0].kind, "warning");
    EXPECT_EQ(dialogs.log[0].text, kCancelled);
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->cancelled());
    EXPECT_EQ(closingCaption, "&Fechar");
    // The cancel press is made inside react and is not counted; only the later "&Fechar" press
    // that closes the window is.
    EXPECT_EQ(closingPresses, 1);
}

// A step that cannot go on is shown once, its cause first, and the window
// closes with one press.
TEST_F(RunWindows, AMissingStateProjectionIsShownOnceWithItsCause)
{
    const fs::path proj = s_project->state.projectDir / "pop_proj.dbf";
    const fs::path aside = s_project->state.projectDir / "pop_proj.aside";
    // The state projection is moved aside only for this run and put back afterwards, because later
    // tests share the same project directory.
    fs::rename(proj, aside);
    child<QSlider>("tkb_processos")->setValue(7);
    process();
    fs::rename(aside, proj);

    ASSERT_EQ(dialogs.log.size(), 1u) << dialogs.lastText();
    EXPECT_EQ(dialogs.log[0].kind, "warning");
    EXPECT_EQ(dialogs.log[0].text, "Você deve especificar o arquivo da população projetada da UF.\n\n"
                                   "Abra a janela \"Projeção do censo\" e, com a guia \"Projeções\"\n"
                                   "selecionada, clique no botão \"Importa\"\n\n"
                                   "Processo interrompido. Clique em FECHAR para fechar a tela");
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->stopped());
    // An empty step log shows that the missing file was found before the first step began.
    EXPECT_TRUE(logLines().empty()); // no step began
    EXPECT_EQ(closingPresses, 1);
}

// An error that escapes the run goes to the general error report; the button
// still reads "&Cancelar": the first press sets the flag, the second closes.
TEST(RunWindow, ErrorThatEscapesLeavesTheWindowToTwoPresses)
{
    // Drives the processing window on its own, without the fixture, to reach a failure that
    // escapes the run.
    ScriptedDialogs dialogs;
    TfrmProcessando w(dialogs);
    // The application and project directories are an empty temporary folder, so the run cannot
    // find the tables it needs and fails.
    test::TempDir empty; // no multiplier tables
    RunContext run;
    run.appDir = empty.path();
    run.projectDir = empty.path();
    run.settings = deriveRunSettings("2000", 7, "2010", 7, 7, InterpolationMethod::KarupKing);
    // The form is reset and the run prepared before exec(), which starts the run and blocks until
    // the window closes.
    w.resetaForm();
    w.prepareRun(run);

    auto* button = w.findChild<QPushButton*>("bb_cancela");
    std::vector<bool> visibleAfterPress;
    QTimer person;
    QObject::connect(&person, &QTimer::timeout, [&] {
        // The person acts only once the error dialog has been logged, that is, after the run has
        // failed.
        if (!w.isVisible() || dialogs.log.empty())
            return;
        EXPECT_EQ(button->text(), "&Cancelar");
        // Rejecting the dialog, as Escape or the frame's close button would, must leave it open;
        // only the button can close it.
        w.reject(); // Escape or the frame: ignored
        // One press on each tick: after the first the window is still visible, after the second it
        // is closed, giving {true, false}.
        button->click();
        visibleAfterPress.push_back(w.isVisible());
    });
    person.start(2);
    w.exec();
    person.stop();

    ASSERT_EQ(dialogs.log.size(), 1u);
    EXPECT_EQ(dialogs.log[0].kind, "error");
    EXPECT_EQ(dialogs.log[0].text.back(), '.');
    EXPECT_EQ(visibleAfterPress, (std::vector<bool>{true, false}));
    // A run that ended by an escaping error reports no outcome.
    EXPECT_FALSE(w.outcome());
}

TEST_F(RunWindows, SearchWritesTheCodeAndMovesBothViews)
{
    // Fills the three grids from the grouped census tables before their headers and cells are
    // inspected.
    window->showGroupedTables();
    auto* grid = child<QTableView>("Grade_UF_MUN");
    auto* detail = child<QTableView>("Grade_Uniao");
    EXPECT_GT(child<QTableView>("Grade_UF")->model()->rowCount(), 0);
    // Captions, the name beside the code, age labels and whole census counts.
    EXPECT_EQ(test::headersOf(detail), (QStringList{"UF", "Código", "Município", "Idade", "Faixa etária",
                                                    "Homens (censo 1)", "Mulheres (censo 1)", "Homens (censo 2)",
                                                    "Mulheres (censo 2)"}));
    EXPECT_EQ(test::shownText(detail, 0, 2), "Acrelândia");
    EXPECT_EQ(test::shownText(detail, 0, 3), "0");
    // Age 0 falls in the 0–4 age group.
    EXPECT_EQ(test::shownText(detail, 0, 4), "0–4");
    // Census counts appear as whole numbers grouped with dots, such as "12" or "1.234".
    EXPECT_TRUE(QRegularExpression(R"(^\d{1,3}(\.\d{3})*$)").match(test::shownText(detail, 0, 5)).hasMatch())
        << test::shownText(detail, 0, 5).toStdString();
    EXPECT_EQ(test::headersOf(child<QTableView>("Grade_UF")).mid(0, 3), (QStringList{"UF", "Faixa etária", "Homens (censo 1)"}));

    auto* box = child<QLineEdit>("edt_id_mun");
    box->clear();
    // Typing "5" and Return looks up the municipality code; the box is rewritten as the four-digit
    // code followed by its name.
    QTest::keyClicks(box, "5");
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(box->text(), "0005 - Assis Brasil");
    for (QTableView* view : {grid, detail}) {
        const QModelIndex at = view->currentIndex();
        ASSERT_TRUE(at.isValid()) << view->objectName().toStdString();
        const auto* model = test::tableModelOf<const ui::TableModel>(view);
        // Both the municipality grid and the detail grid must move to the row of code 0005, and
        // that row is not the first, so the views really moved.
        EXPECT_EQ(at.row(), model->findRow("mun", "0005"));
        EXPECT_GT(at.row(), 0);
    }

    // A code that is not there leaves the views where they were.
    const int row = grid->currentIndex().row();
    // Code 9999 is not in the tables, so pressing search must leave the current row as it was.
    box->setText("9999");
    child<QToolButton>("sb_localizar")->click();
    EXPECT_EQ(grid->currentIndex().row(), row);

    // The reset empties the grids, shows "Por UF" and the side panel.
    child<QTabWidget>("pc_paginas")->setCurrentIndex(2);
    child<QToolButton>("img_esconde_conf")->click();
    EXPECT_TRUE(child<QWidget>("pnl_passos")->isHidden());
    child<QSlider>("tkb_processos")->setValue(4);
    window->resetaForm();
    EXPECT_EQ(grid->model()->rowCount(), 0);
    EXPECT_EQ(child<QTabWidget>("pc_paginas")->currentIndex(), 0);
    EXPECT_FALSE(child<QWidget>("pnl_passos")->isHidden());
    EXPECT_EQ(child<QSlider>("tkb_processos")->value(), 4);
}

TEST_F(RunWindows, ExportWritesTheTableOfTheTabOnView)
{
    window->showGroupedTables();
    test::TempDir out;
    const char* grids[3] = {"Grade_UF", "Grade_UF_MUN", "Grade_Uniao"};
    const char* headings[3] = {"UF;FAIXA;HOM1", "UF;MUN;FAIXA;HOM1", "UF;MUN;IDADE;FAIXA;HOM1"};
    for (int tab = 0; tab < 3; ++tab) {
        const fs::path file = out / ("tab" + std::to_string(tab) + ".csv");
        // The scripted dialog hands out this path at the next save prompt, one file per tab.
        dialogs.saveFiles.push_back(file.string());
        child<QTabWidget>("pc_paginas")->setCurrentIndex(tab);
        child<QToolButton>("tb_exporta")->click();
        EXPECT_TRUE(dialogs.saw("information", "criado com sucesso")) << dialogs.lastText();
        const std::string text = test::readBytes(file);
        const auto lines = std::count(text.begin(), text.end(), '\n');
        // One line per grid row plus one heading line.
        EXPECT_EQ(lines, child<QTableView>(grids[tab])->model()->rowCount() + 1) << grids[tab];
        // The heading names the columns with semicolons, and each tab exports the columns of its
        // own grid.
        EXPECT_EQ(text.rfind(headings[tab], 0), 0u) << text.substr(0, 40);
    }
}

} // namespace
