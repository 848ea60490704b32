// The shell's windows: main window, loading window, configuration and the
// three project dialogs, driven offscreen with scripted answers.
#include "data/error.h"
#include "data/project.h"
#include "data/project_guard.h"
#include "data/scripted_dialogs.h"
#include "data/ui/uAbreProjeto.h"
#include "data/ui/uExcluiProjeto.h"
#include "data/ui/uNovoProjeto.h"
#include "shell/ui/single_instance.h"
#include "ui/table_model.h"
#include "shell/ui/uCarga.h"
#include "shell/ui/uConf.h"
#include "shell/ui/uPrincipal.h"
#include "test_util.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

#include <sys/wait.h>
#include <unistd.h>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>

using namespace demovia;
using namespace demovia::ui;
using demovia::test::readBytes;
using demovia::test::TempDir;
using demovia::test::writeBytes;

namespace {

// A work window that tells what was asked of it and keeps one value in the
// project details, as the census and larger-area windows do.
class FakeWindow : public WorkWindow {
public:
    // The log is held by reference, so the vector passed in must outlive the window; in the
    // fixture it is the fixture's own log. The name is used as the object name, the title and the
    // prefix of every log entry.
    FakeWindow(UiContext& ctx, std::vector<std::string>& log, const char* name)
        : WorkWindow(ctx), m_log(log), m_name(name)
    {
        setObjectName(name);
        setWindowTitle(name);
    }
    // Logs the reset and puts rsnHom back to "105", which is also what the configuration box shows
    // when there is no conf.ini (first case at 532).
    void resetaForm() override
    {
        m_log.push_back(m_name + ".reset");
        rsnHom = "105";
    }
    // Logs the value read from the project details before copying it, so a switch can be checked
    // as "censos.opened 110" at 403.
    void projectOpened(const ProjectDetails& d) override
    {
        m_log.push_back(m_name + ".opened " + d.rsnHom);
        rsnHom = d.rsnHom;
    }
    // Though const, it can still append, because m_log is a reference member. Copying rsnHom into
    // the details is how the value the window shows, such as "97" at 380, ends up in detalhes.ini.
    void storeDetails(ProjectDetails& d) const override
    {
        m_log.push_back(m_name + ".store");
        d.rsnHom = rsnHom;
    }
    // Public so a test can set what the window shows just before the project is switched or the
    // main window is closed.
    std::string rsnHom = "105";

private:
    std::vector<std::string>& m_log;
    std::string m_name;
};

// A copy of the application folder: reference tables, templates, help.
class ShellTest : public ::testing::Test {
protected:
    // Each test gets its own copy of the three folders, so a test can delete or change files
    // (Ajuda, DBPadrao/kking.dbf, conf.ini) without affecting the others.
    void SetUp() override
    {
        for (const char* d : {"DBPadrao", "DBVazio", "Ajuda"})
            fs::copy(test::appDir() / d, tmp / d, fs::copy_options::recursive);
    }

    // The main window is built over the temporary folder with the fixture's scripted dialogs.
    // Load-at-first-show is turned off before any test calls show().
    std::unique_ptr<TfrmPrincipal> makeMain()
    {
        auto w = std::make_unique<TfrmPrincipal>(app(), dialogs, NumberFormat{});
        w->setLoadAtFirstShow(false);
        return w;
    }
    // The main window with the census window and the configuration window.
    std::unique_ptr<TfrmPrincipal> makeMainWithWindows()
    {
        // census and conf are kept as plain pointers so tests can read or change them later. Both
        // are built on the main window's context before being added under their roles.
        auto w = makeMain();
        census = new FakeWindow(w->context(), log, "censos");
        w->addWorkWindow(WindowRole::Censos, census);
        conf = new TfrmConf(w->context());
        w->addWorkWindow(WindowRole::Conf, conf);
        return w;
    }
    // The empty last element gives the path a trailing separator; the help warning at 202 relies
    // on it when it appends "Ajuda" straight after folderText(app()).
    fs::path app() const { return tmp.path() / ""; }

    // Fills the New dialog the way a user would and clicks Create, checking nothing itself. The uf
    // text must match a combo entry exactly, e.g. "AC (12)"; otherwise findText gives -1, nothing
    // is chosen, and creation is refused as at 300.
    void create(TfrmPrincipal& w, const QString& uf, const QString& name, const QString& description)
    {
        TfrmNovoProjeto dlg(w, &w);
        dlg.show();
        auto* cb = dlg.findChild<QComboBox*>("cb_uf");
        cb->setCurrentIndex(cb->findText(uf));
        dlg.findChild<QLineEdit*>("eb_novo")->setText(name);
        dlg.findChild<QPlainTextEdit*>("mm_descricao_nova")->setPlainText(description);
        QTest::mouseClick(dlg.findChild<QPushButton*>("bb_criar"), Qt::LeftButton);
    }

    // Reads status panel i by its object name: panel 0 holds the UF ("UF = 12"), panel 1 the
    // project description.
    QString panel(TfrmPrincipal& w, int i)
    {
        return w.findChild<QLabel*>(QString("Status_Principal_%1").arg(i))->text();
    }

    // The per-test application folder; app() and every path in the tests are built from it.
    TempDir tmp;
    // Collects every message the windows raise in log; confirmAnswers, set just before an action,
    // supplies the yes/no replies to its questions.
    ScriptedDialogs dialogs;
    std::vector<std::string> log;
    // Stays null unless makeMainWithWindows was used.
    FakeWindow* census = nullptr;
    TfrmConf* conf = nullptr;
};

TEST_F(ShellTest, MainWindowStartsWithItsMenusAndPanels)
{
    auto w = makeMain();
    EXPECT_EQ(w->windowTitle(), "Demovia");
    // With the full Ajuda folder copied, building the window raises no message at all.
    EXPECT_TRUE(dialogs.log.empty());
    ASSERT_NE(w->findChild<QStatusBar*>("Status_Principal"), nullptr);
    EXPECT_EQ(panel(*w, 0), "UF");
    EXPECT_EQ(panel(*w, 1), "Geral");
    EXPECT_EQ(w->findChild<QLabel*>("Status_Principal_0")->width(), 100);

    // Pairs of object name and expected caption; captions are compared through fromUtf8 because
    // several contain accented letters.
    const std::vector<std::pair<const char*, const char*>> items = {
        {"mi_servicos", "&Serviços"},
        {"mi_serv_novo", "Novo"},
        {"mi_serv_abrir", "Abrir"},
        {"mi_serv_excluir", "Excluir"},
        {"mi_serv_arquivos", "Arquivos"},
        {"mi_serv_ufs_municipios", "UFs e Municípios"},
        {"mi_serv_coef_interp", "Coeficientes de interpolação"},
        {"mi_serv_conversores", "Conversores"},
        {"mi_serv_sair", "Sair"},
        {"mi_janelas", "&Janelas"},
        {"mi_jan_min_todas", "Minimizar todas"},
        {"mi_jan_cascata", "Em cascata"},
        {"mi_jan_horizontal", "Na horizontal"},
        {"mi_jan_vertical", "Na vertical"},
        {"mi_jan_censos", "Censos"},
        {"mi_jan_bases_proj", "Bases para a projeção"},
        {"mi_jan_pre_precess", "Pré-processamento"},
        {"mi_jan_resultados", "Resultados"},
        {"mi_jan_extras", "Extras"},
        {"mi_jan_k_mod", "Modificador do K"},
        {"mi_jan_adapext", "Adaptador Externo"},
        {"mi_jan_conf", "Configurações padrão"},
        {"mi_ajuda", "&Ajuda"},
        {"mi_aju_manual", "Manual"},
        {"mi_aju_sobre", "Sobre o sistema"},
        {"mi_aju_atalho", "Criar atalho na área de trabalho"},
        {"mi_ppm_maximizar", "&Maximizar tela principal"},
        {"mi_ppm_minimizar", "Minimizar janelas abertas"},
    };
    // With no project open, the commands that bring a project's window forward are off.
    const std::set<std::string> projectItems = {"mi_jan_censos", "mi_jan_bases_proj", "mi_jan_pre_precess",
                                                "mi_jan_resultados", "mi_jan_k_mod", "mi_jan_adapext"};
    for (const auto& [name, caption] : items) {
        QAction* a = w->menuItem(name);
        ASSERT_NE(a, nullptr) << name;
        EXPECT_EQ(a->text(), QString::fromUtf8(caption)) << name;
        // An item must be enabled exactly when it is not in projectItems. mi_jan_k_mod counts here
        // even though no window is ever added for it.
        EXPECT_EQ(a->isEnabled(), !projectItems.count(name)) << name;
    }
    // Ctrl+X, C and V are left to the control with the focus.
    EXPECT_EQ(w->menuItem("mi_serv_sair")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    // The pop-up menu is looked up by object name; 250 shows how it is opened.
    ASSERT_NE(w->findChild<QMenu*>("ppm_tela"), nullptr);
    // The three top menus in their order.
    QStringList top;
    // The menu bar's actions come back in display order, so the list also checks the order.
    for (QAction* a : w->menuBar()->actions())
        top << a->text();
    EXPECT_EQ(top, QStringList({"&Serviços", "&Janelas", "&Ajuda"}));
}

TEST_F(ShellTest, WithoutHelpPagesTheHelpMenuIsDisabled)
{
    // Ajuda is left holding only a .txt file, so no page counts as a help page.
    fs::remove_all(tmp / "Ajuda");
    fs::create_directory(tmp / "Ajuda");
    writeBytes(tmp / "Ajuda" / "leia.txt", "x");
    auto w = makeMain();
    // Building the window raises exactly one message, the warning below, and nothing else.
    ASSERT_EQ(dialogs.log.size(), 1u);
    EXPECT_EQ(dialogs.log[0].kind, "warning");
    EXPECT_EQ(dialogs.log[0].text, "Não foi encontrado qualquer arquivo de ajuda.\n\nDeve existir algum arquivo "
                                   "*.HTM* no diretório\n" + folderText(app()) + "Ajuda");
    EXPECT_FALSE(w->menuItem("mi_ajuda")->isEnabled());

    // A page in capitals is a help page too.
    writeBytes(tmp / "Ajuda" / "INDEX.HTML", "x");
    // A fresh ScriptedDialogs keeps the earlier warning out of this check. w2 is never shown, so
    // its load setting does not matter here.
    ScriptedDialogs quiet;
    TfrmPrincipal w2(app(), quiet, NumberFormat{});
    EXPECT_TRUE(quiet.log.empty());
    // INDEX.HTML is accepted, so the *.HTM* match ignores case.
    EXPECT_TRUE(w2.menuItem("mi_ajuda")->isEnabled());
}

TEST_F(ShellTest, LeftoverTemporaryTablesAreDeletedAtStart)
{
    // Only names that start with an underscore and end in DB, DBF or DBT, in any case, are
    // removed. X.DB has no leading underscore, _X.TXT has another extension, and in a_X.DB the
    // underscore is not first.
    for (const char* f : {"_X.DB", "_y.dbf", "_T.Dbt", "X.DB", "_X.TXT", "a_X.DB"})
        writeBytes(tmp / f, "x");
    // A folder named like a table must survive, so only files are deleted.
    fs::create_directory(tmp / "_pasta.db");
    auto w = makeMain();
    for (const char* f : {"_X.DB", "_y.dbf", "_T.Dbt"})
        EXPECT_FALSE(fs::exists(tmp / f)) << f;
    for (const char* f : {"X.DB", "_X.TXT", "a_X.DB", "_pasta.db"})
        EXPECT_TRUE(fs::exists(tmp / f)) << f;
}

TEST_F(ShellTest, WindowCommandsSkipDisabledWindowsAndMinimiseAll)
{
    auto w = makeMainWithWindows();
    w->show();
    QMdiSubWindow* c = w->subWindow(WindowRole::Censos);
    QMdiSubWindow* k = w->subWindow(WindowRole::Conf);
    // Without a project the census window is disabled, while the configuration window stays
    // available.
    EXPECT_FALSE(c->isEnabled());
    EXPECT_TRUE(k->isEnabled());

    // Minimise-all also covers the disabled census window.
    w->menuItem("mi_jan_min_todas")->trigger();
    EXPECT_TRUE(c->isMinimized());
    EXPECT_TRUE(k->isMinimized());

    w->menuItem("mi_jan_censos")->trigger(); // disabled: nothing
    EXPECT_TRUE(c->isMinimized());
    w->menuItem("mi_jan_k_mod")->trigger(); // absent: nothing
    // Bringing a window forward restores it to normal size, not maximised, and makes it the active
    // sub-window.
    w->menuItem("mi_jan_conf")->trigger();
    EXPECT_FALSE(k->isMinimized());
    EXPECT_FALSE(k->isMaximized());
    EXPECT_EQ(w->mdiArea()->activeSubWindow(), k);

    // A right press on the frame's own surface opens the pop-up menu.
    auto* ppm = w->findChild<QMenu*>("ppm_tela");
    // With everything minimised, the point (300, 40) falls on the bare area and not on a
    // sub-window.
    w->menuItem("mi_jan_min_todas")->trigger();
    QTest::mouseClick(w->mdiArea()->viewport(), Qt::RightButton, {}, QPoint(300, 40));
    EXPECT_TRUE(ppm->isVisible());
    // The menu is hidden so it does not linger into the following steps.
    ppm->hide();
    w->menuItem("mi_jan_conf")->trigger();

    // Closing a work window's frame only minimises it.
    EXPECT_FALSE(k->close());
    EXPECT_TRUE(k->isMinimized());
}

TEST_F(ShellTest, NameBoxTakesLettersAndDigitsInCapitals)
{
    auto w = makeMain();
    TfrmNovoProjeto dlg(*w, w.get());
    dlg.show();
    auto* eb = dlg.findChild<QLineEdit*>("eb_novo");
    // Lower-case letters become capitals and the hyphen is dropped: "a1-b" gives "A1B".
    QTest::keyClicks(eb, "a1-b");
    EXPECT_EQ(eb->text(), "A1B");
    // Backspace removes the B, leaving "A1".
    QTest::keyClick(eb, Qt::Key_Backspace);
    // The space and the dot are dropped, leaving "A1ZX9".
    QTest::keyClicks(eb, "z x9.");
    // keyClicks cannot type "ç", so a raw key event with key code 0 carries it as text; it is
    // rejected like the other non-ASCII input.
    QKeyEvent cedilla(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUtf8("ç"));
    QApplication::sendEvent(eb, &cedilla);
    EXPECT_EQ(eb->text(), "A1ZX9");
    // Tab is no character: it moves on to the description.
    QApplication::setActiveWindow(&dlg);
    eb->setFocus();
    QTest::keyClick(eb, Qt::Key_Tab);
    EXPECT_EQ(eb->text(), "A1ZX9");
    EXPECT_EQ(dlg.focusWidget(), dlg.findChild<QPlainTextEdit*>("mm_descricao_nova"));
    EXPECT_EQ(eb->maxLength(), 8);
}

TEST_F(ShellTest, CreatingAProjectOpensItAndWritesItsDetails)
{
    auto w = makeMainWithWindows();
    w->show();
    {
        // The first dialog sits in its own block, so it is destroyed before the main window is
        // checked.
        TfrmNovoProjeto dlg(*w, w.get());
        dlg.show();
        EXPECT_EQ(dlg.windowTitle(), "Criando um novo projeto");
        auto* lb = dlg.findChild<QListWidget*>("lb_trabs");
        // Without a Trabalho folder the list holds only the kNoProjects placeholder line.
        ASSERT_EQ(lb->count(), 1);
        EXPECT_EQ(lb->item(0)->text(), QString::fromUtf8(kNoProjects));
        auto* cb = dlg.findChild<QComboBox*>("cb_uf");
        // No UF is chosen at first; entry 1 is "AC (12)", and entry 0 is not checked here.
        EXPECT_EQ(cb->currentIndex(), -1);
        EXPECT_EQ(cb->itemText(1), "AC (12)");

        // Every field is needed.
        dlg.findChild<QLineEdit*>("eb_novo")->setText("P1");
        QTest::mouseClick(dlg.findChild<QPushButton*>("bb_criar"), Qt::LeftButton);
        EXPECT_EQ(dialogs.lastText(), "Os três campos são obrigatórios");
        EXPECT_EQ(w->windowTitle(), "Demovia");
        EXPECT_TRUE(dlg.isVisible());

        cb->setCurrentIndex(1);
        // The surrounding spaces are trimmed: the box, panel 1 and the ini all show "Acre, teste".
        dlg.findChild<QPlainTextEdit*>("mm_descricao_nova")->setPlainText("  Acre, teste  ");
        QTest::mouseClick(dlg.findChild<QPushButton*>("bb_criar"), Qt::LeftButton);
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(dlg.findChild<QPlainTextEdit*>("mm_descricao_nova")->toPlainText(), "Acre, teste");
    }
    EXPECT_EQ(w->windowTitle(), "Demovia - P1");
    // The panel shows the code from inside the parentheses of the chosen entry.
    EXPECT_EQ(panel(*w, 0), "UF = 12");
    EXPECT_EQ(panel(*w, 1), "Acre, teste");
    EXPECT_TRUE(w->state().newProjectMark);
    const std::string ini = readBytes(tmp / "Trabalho" / "P1" / "detalhes.ini");
    // The text is matched exactly as written, including the space after "uf=".
    EXPECT_NE(ini.find("uf= 12"), std::string::npos) << ini;
    EXPECT_NE(ini.find("obs=Acre, teste"), std::string::npos) << ini;
    // The new project folder holds only one entry, detalhes.ini.
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp / "Trabalho" / "P1"), fs::directory_iterator{}), 1);
    // The program holds the project it has open: another process is refused its lock.
    ASSERT_TRUE(w->state().lock);
    {
        // The child exits with 1 if it gets the lock and with 0 if acquire throws Error, so only
        // exit status 0 passes. _exit skips destructors and test teardown in the forked copy.
        const pid_t pid = fork();
        if (pid == 0) {
            try {
                ProjectLock::acquire(tmp / "Trabalho" / "P1");
                _exit(1);
            } catch (const Error&) {
                _exit(0);
            }
        }
        int status = -1;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a second process took the lock";
    }

    // The census window was reset, placed at the top left and enabled.
    EXPECT_NE(std::find(log.begin(), log.end(), "censos.reset"), log.end());
    QMdiSubWindow* c = w->subWindow(WindowRole::Censos);
    EXPECT_TRUE(c->isEnabled());
    // The census frame is placed at the origin with a 500 by 300 size.
    EXPECT_EQ(c->geometry(), QRect(0, 0, 500, 300));
    // The configuration window is minimised once a project is open.
    EXPECT_TRUE(w->subWindow(WindowRole::Conf)->isMinimized());

    // A second project of the same name is refused, whatever the case typed.
    TfrmNovoProjeto dlg(*w, w.get());
    dlg.show();
    // The list now shows P1, and selecting it fills the read-only description.
    EXPECT_EQ(dlg.findChild<QListWidget*>("lb_trabs")->item(0)->text(), "P1");
    EXPECT_EQ(dlg.findChild<QPlainTextEdit*>("mm_descricao")->toPlainText(), "Acre, teste");
    auto* cb = dlg.findChild<QComboBox*>("cb_uf");
    cb->setCurrentIndex(cb->findText("SP (35)"));
    // Typed through the name filter, "p1" becomes "P1" and collides with the existing project.
    QTest::keyClicks(dlg.findChild<QLineEdit*>("eb_novo"), "p1");
    dlg.findChild<QPlainTextEdit*>("mm_descricao_nova")->setPlainText("outro");
    QTest::mouseClick(dlg.findChild<QPushButton*>("bb_criar"), Qt::LeftButton);
    EXPECT_EQ(dialogs.lastText(), "Um nome como o digitado já existe.\n\nEscolha outro");
    EXPECT_EQ(w->windowTitle(), "Demovia - P1");
    EXPECT_EQ(panel(*w, 0), "UF = 12");
}

TEST_F(ShellTest, ANewProjectStartsWithTheConfiguredSexRatio)
{
    auto w = makeMainWithWindows();
    // The larger-area window copies the configuration box at its reset.
    class ProjCenso : public FakeWindow {
    public:
        // Unlike FakeWindow, this reset takes its value from the configuration box and does not
        // log.
        ProjCenso(UiContext& c, std::vector<std::string>& l, TfrmConf* conf) : FakeWindow(c, l, "projcenso"), m_conf(conf) {}
        void resetaForm() override { rsnHom = m_conf->sexRatio(); }
        TfrmConf* m_conf;
    };
    w->addWorkWindow(WindowRole::ProjCenso, new ProjCenso(w->context(), log, conf));
    // 98 is typed into the box before creation, so the new project's reset picks it up, and
    // storing it writes it to the ini read at 370.
    conf->findChild<QLineEdit*>("Ed_QtdHom")->setText("98");
    create(*w, "AC (12)", "P1", "um");
    EXPECT_EQ(readProjectDetails(tmp / "Trabalho" / "P1" / "detalhes.ini").rsnHom, "98");
}

TEST_F(ShellTest, OpeningAProjectSavesTheOneLeftAndRestoresItsState)
{
    auto w = makeMainWithWindows();
    w->show();
    create(*w, "AC (12)", "P1", "primeiro");
    create(*w, "SP (35)", "P2", "segundo");
    ASSERT_EQ(w->windowTitle(), "Demovia - P2");
    // The value P2's window holds when it is left; it must reach P2's ini and not P1's.
    census->rsnHom = "97"; // what P2's window shows when it is left

    // P1's ini is changed on disk while P1 is closed, so the switch can be seen reading the file.
    ProjectDetails d1 = readProjectDetails(tmp / "Trabalho" / "P1" / "detalhes.ini");
    d1.rsnHom = "110";
    d1.ano1Proj = 2001;
    writeProjectDetails(tmp / "Trabalho" / "P1" / "detalhes.ini", d1);

    // The log is cleared so only the calls made by the switch remain.
    log.clear();
    TfrmAbreProjeto dlg(*w, w.get());
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), "Abrindo um projeto existente");
    auto* lb = dlg.findChild<QListWidget*>("lb_trabs");
    ASSERT_EQ(lb->count(), 2);
    lb->setCurrentItem(lb->findItems("P1", Qt::MatchExactly).at(0));
    // Selecting a project shows its stored description.
    EXPECT_EQ(dlg.findChild<QPlainTextEdit*>("mm_descricao")->toPlainText(), "primeiro");
    QTest::mouseClick(dlg.findChild<QPushButton*>("bb_abrir"), Qt::LeftButton);
    EXPECT_FALSE(dlg.isVisible());

    EXPECT_EQ(w->windowTitle(), "Demovia - P1");
    EXPECT_EQ(panel(*w, 0), "UF = 12");
    EXPECT_EQ(panel(*w, 1), "primeiro");
    // ano1Proj from P1's file becomes the main window's firstProjectedYear.
    EXPECT_EQ(w->state().firstProjectedYear, 2001);
    EXPECT_EQ(census->rsnHom, "110");
    // The order: P2's details are stored first, then the window is reset, then it is given P1's
    // value.
    EXPECT_EQ(log, (std::vector<std::string>{"censos.store", "censos.reset", "censos.opened 110"}));
    // P2 was saved as its window showed it before anything of P1 was touched.
    const ProjectDetails d2 = readProjectDetails(tmp / "Trabalho" / "P2" / "detalhes.ini");
    EXPECT_EQ(d2.rsnHom, "97");
    EXPECT_EQ(d2.uf, "35");
    EXPECT_EQ(d2.obs, "segundo");
    EXPECT_TRUE(w->subWindow(WindowRole::Censos)->isEnabled());
}

// Enter takes the dialog's default button, or the focused one; Escape closes.
TEST_F(ShellTest, EnterTakesTheDefaultButtonAndEscapeCloses)
{
    auto w = makeMainWithWindows();
    w->show();
    // The results command stays off until a project is open.
    EXPECT_FALSE(w->menuItem("mi_jan_resultados")->isEnabled());
    {
        TfrmNovoProjeto dlg(*w, w.get());
        dlg.show();
        auto* cb = dlg.findChild<QComboBox*>("cb_uf");
        cb->setCurrentIndex(cb->findText("AC (12)"));
        dlg.findChild<QPlainTextEdit*>("mm_descricao_nova")->setPlainText("primeiro");
        auto* name = dlg.findChild<QLineEdit*>("eb_novo");
        name->setText("P1");
        // Return in the name box triggers the default Create button.
        QTest::keyClick(name, Qt::Key_Return);
        // On failure, the last message is printed to explain it.
        EXPECT_FALSE(dlg.isVisible()) << dialogs.lastText();
    }
    ASSERT_EQ(w->windowTitle(), "Demovia - P1");
    EXPECT_TRUE(w->menuItem("mi_jan_resultados")->isEnabled());
    create(*w, "SP (35)", "P2", "segundo");
    ASSERT_EQ(w->windowTitle(), "Demovia - P2");
    {
        TfrmAbreProjeto dlg(*w, w.get());
        dlg.show();
        // Escape closes the dialog without opening anything.
        QTest::keyClick(&dlg, Qt::Key_Escape);
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(w->windowTitle(), "Demovia - P2");
    }
    {
        TfrmAbreProjeto dlg(*w, w.get());
        dlg.show();
        auto* lb = dlg.findChild<QListWidget*>("lb_trabs");
        lb->setCurrentItem(lb->findItems("P1", Qt::MatchExactly).at(0));
        // The focused "Fechar" takes Enter before the default does.
        auto* fechar = dlg.findChild<QPushButton*>("bb_fechar");
        // Return on the focused Fechar button only closes, even though P1 is selected.
        QTest::keyClick(fechar, Qt::Key_Return);
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(w->windowTitle(), "Demovia - P2");
    }
    {
        TfrmAbreProjeto dlg(*w, w.get());
        dlg.show();
        auto* lb = dlg.findChild<QListWidget*>("lb_trabs");
        lb->setCurrentItem(lb->findItems("P1", Qt::MatchExactly).at(0));
        // Return on Abrir opens the selected P1.
        QTest::keyClick(dlg.findChild<QPushButton*>("bb_abrir"), Qt::Key_Return);
        EXPECT_FALSE(dlg.isVisible());
    }
    EXPECT_EQ(w->windowTitle(), "Demovia - P1");
}

TEST_F(ShellTest, OpenAndDeleteNeedTheWorkFolderAndAProject)
{
    auto w = makeMain();
    // With no Trabalho folder, both commands only raise a message.
    w->menuItem("mi_serv_abrir")->trigger();
    EXPECT_EQ(dialogs.lastText(), "Não há trabalhos a recuperar.\n\nUse a opção \"Serviços -> Novo\" para criar um");
    w->menuItem("mi_serv_excluir")->trigger();
    EXPECT_EQ(dialogs.lastText(), "Não há trabalhos a excluir");

    // The placeholder line opens and deletes nothing.
    fs::create_directory(tmp / "Trabalho");
    // A folder without detalhes.ini is not listed, so the placeholder line stays.
    fs::create_directory(tmp / "Trabalho" / "VAZIA"); // no detalhes.ini: no project
    TfrmAbreProjeto open(*w, w.get());
    open.show();
    auto* lb = open.findChild<QListWidget*>("lb_trabs");
    ASSERT_EQ(lb->count(), 1);
    EXPECT_EQ(lb->item(0)->text(), QString::fromUtf8(kNoProjects));
    EXPECT_FALSE(open.findChild<QPushButton*>("bb_abrir")->isEnabled());
    // The slot is called directly, past the disabled button; the title shows nothing was opened.
    open.bb_abrirClick();
    EXPECT_EQ(w->windowTitle(), "Demovia");
    TfrmExcluiProjeto del(*w, w.get());
    del.show();
    EXPECT_FALSE(del.findChild<QPushButton*>("bb_excluir")->isEnabled());
    // Called directly as well, it leaves the folder in place.
    del.bb_excluirClick();
    EXPECT_TRUE(fs::exists(tmp / "Trabalho" / "VAZIA"));
}

TEST_F(ShellTest, DeletingAsksAndRefusesTheOpenProject)
{
    auto w = makeMainWithWindows();
    for (const char* n : {"A1", "B2", "C3"})
        create(*w, "AC (12)", n, std::string("projeto ").append(n).c_str());
    ASSERT_EQ(w->windowTitle(), "Demovia - C3");

    TfrmExcluiProjeto dlg(*w, w.get());
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), "Excluindo um projeto existente");
    auto* lb = dlg.findChild<QListWidget*>("lb_trabs");
    auto select = [&](const char* n) { lb->setCurrentItem(lb->findItems(n, Qt::MatchExactly).at(0)); };
    auto* bb = dlg.findChild<QPushButton*>("bb_excluir");

    select("B2");
    // The next question is answered No: the message is shown, but B2 stays.
    dialogs.confirmAnswers = {false};
    QTest::mouseClick(bb, Qt::LeftButton);
    EXPECT_EQ(dialogs.log.back().kind, "confirm");
    EXPECT_EQ(dialogs.lastText(), "Você está para excluir o projeto B2.\n\nContinuar");
    EXPECT_TRUE(fs::exists(tmp / "Trabalho" / "B2"));

    dialogs.confirmAnswers = {true};
    // Answered Yes, B2's folder is removed and the list drops to two lines.
    QTest::mouseClick(bb, Qt::LeftButton);
    EXPECT_FALSE(fs::exists(tmp / "Trabalho" / "B2"));
    ASSERT_EQ(lb->count(), 2);
    for (int i = 0; i < 2; ++i) {
        // Changing the current row updates the description to that project's own.
        lb->setCurrentRow(i);
        EXPECT_EQ(dlg.findChild<QPlainTextEdit*>("mm_descricao")->toPlainText(), "projeto " + lb->item(i)->text());
    }

    select("C3");
    // Even with Yes ready, the open project C3 is refused with a warning and keeps its files.
    dialogs.confirmAnswers = {true};
    QTest::mouseClick(bb, Qt::LeftButton);
    EXPECT_TRUE(fs::exists(tmp / "Trabalho" / "C3" / "detalhes.ini"));
    EXPECT_EQ(dialogs.log.back().kind, "warning");
    EXPECT_EQ(lb->count(), 2);
}

TEST_F(ShellTest, ConfigurationBoxFromTheFileAndGrava)
{
    struct Case {
        const char* conf; // nullptr: no conf.ini
        const char* box;
    };
    // A missing file gives "105", while a file without the key, whether the section is present or
    // not, gives "100".
    const Case cases[] = {
        {nullptr, "105"},
        {"[popproj]\nEd_QtdHom=98\n", "98"},
        {"[popproj]\n", "100"},
        {"[outra]\nx=1\n", "100"},
    };
    for (const auto& c : cases) {
        fs::remove(tmp / "conf.ini");
        if (c.conf)
            writeBytes(tmp / "conf.ini", c.conf);
        ScriptedDialogs d;
        AppState s;
        s.appDir = app();
        UiContext ctx{s, d, NumberFormat{}};
        TfrmConf f(ctx);
        EXPECT_EQ(f.windowTitle(), "Configurações gerais");
        EXPECT_EQ(f.findChild<QLineEdit*>("Ed_QtdHom")->text(), c.box) << (c.conf ? c.conf : "none");
        EXPECT_EQ(f.sexRatio(), c.box);
        // None of the four cases raises a message.
        EXPECT_TRUE(d.log.empty());
    }

    // A ratio that is no whole number from 90 to 120 is not saved; a good one
    // is, and the rest of the file stays.
    ScriptedDialogs d;
    AppState s;
    s.appDir = app();
    UiContext ctx{s, d, NumberFormat{}};
    TfrmConf f(ctx);
    auto* ed = f.findChild<QLineEdit*>("Ed_QtdHom");
    EXPECT_EQ(ed->maxLength(), 3);
    ed->clear();
    // Letters are not filtered; the three-character limit cuts "9x77" to "9x7".
    QTest::keyClicks(ed, "9x77");
    EXPECT_EQ(ed->text(), "9x7");
    auto* tb = f.findChild<QToolButton*>("tb_grava");
    EXPECT_EQ(tb->text(), "&Grava");
    EXPECT_EQ(tb->toolTip(), "Grava a configuração do sistema");
    // The file as the last case left it ("[outra]"), used to check that refused values change
    // nothing.
    const std::string kept = readBytes(tmp / "conf.ini");
    // Each is refused: "9x7" is not a number, 999 is above 120 and 89 is below 90.
    for (const char* typed : {"9x7", "999", "89"}) {
        ed->setText(typed);
        d.log.clear();
        QTest::mouseClick(tb, Qt::LeftButton);
        ASSERT_EQ(d.log.size(), 1u) << typed;
        EXPECT_EQ(d.log[0].kind, "warning");
        EXPECT_EQ(d.lastText().rfind("A razão de sexo ao nascimento não foi gravada: ", 0), 0u) << d.lastText();
        EXPECT_EQ(readBytes(tmp / "conf.ini"), kept) << typed;
    }
    ed->setText("97");
    d.log.clear();
    QTest::mouseClick(tb, Qt::LeftButton);
    ASSERT_EQ(d.log.size(), 1u);
    EXPECT_EQ(d.log[0].kind, "information");
    // A good value gives one information message and is written under [popproj], while [outra] is
    // kept.
    EXPECT_EQ(d.lastText(), "Configuração gravada: razão de sexo ao nascimento 97 homens para cada 100 mulheres.");
    const std::string ini = readBytes(tmp / "conf.ini");
    EXPECT_NE(ini.find("[outra]"), std::string::npos) << ini;
    EXPECT_NE(ini.find("[popproj]"), std::string::npos) << ini;
    EXPECT_NE(ini.find("Ed_QtdHom=97"), std::string::npos) << ini;
    // A new configuration window reads 97 back from the file.
    TfrmConf again(ctx);
    EXPECT_EQ(again.sexRatio(), "97");
}

TEST_F(ShellTest, UnreadableConfigurationGivesTheDefaultAndAWarning)
{
    // A folder named conf.ini exists but cannot be read as a file.
    fs::create_directory(tmp / "conf.ini"); // there, but not a file that can be read
    ScriptedDialogs d;
    AppState s;
    s.appDir = app();
    UiContext ctx{s, d, NumberFormat{}};
    TfrmConf f(ctx);
    // The box falls back to "105", and one warning carries the read error.
    EXPECT_EQ(f.sexRatio(), "105");
    ASSERT_EQ(d.log.size(), 1u);
    EXPECT_EQ(d.log[0].kind, "warning");
    EXPECT_EQ(d.log[0].text.rfind("Não foi possível ler o arquivo de configuração do sistema.\nOs valores-padrão "
                                  "foram carregados.\n\nErro original: ", 0),
              0u)
        << d.log[0].text;
}

TEST_F(ShellTest, ClosingSavesTheDetailsBeforeAsking)
{
    auto w = makeMainWithWindows();
    w->show();

    // No project: only the question; No keeps the window.
    dialogs.confirmAnswers = {false};
    EXPECT_FALSE(w->close());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(dialogs.log.back().text, "Mesmo fechando o módulo Demovia seu trabalho pode ser recuperado.\nContinuar");
    // No Trabalho folder was created by the refused close.
    EXPECT_FALSE(fs::exists(tmp / "Trabalho"));

    create(*w, "AC (12)", "P1", "um");
    census->rsnHom = "96";
    log.clear();
    dialogs.confirmAnswers = {false};
    // With a project open, the details are stored before the question, so even answering No writes
    // rsnHom 96.
    EXPECT_FALSE(w->close());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(log, std::vector<std::string>{"censos.store"});
    EXPECT_EQ(readProjectDetails(tmp / "Trabalho" / "P1" / "detalhes.ini").rsnHom, "96");

    dialogs.confirmAnswers = {true};
    // Answering Yes closes and hides the window.
    EXPECT_TRUE(w->close());
    EXPECT_FALSE(w->isVisible());
}

TEST_F(ShellTest, LoadingWindowListsTheTablesNewestFirstAndClosesItself)
{
    ScriptedDialogs d;
    // The constructor takes the folder, the number format, the dialogs, a null parent and 20.
    TfrmCarga carga(app(), NumberFormat{}, d, nullptr, 20);
    EXPECT_EQ(carga.windowTitle(), "Abrindo arquivos fundamentais");
    // exec() returns Accepted when the window closes itself after loading.
    EXPECT_EQ(carga.exec(), QDialog::Accepted);
    EXPECT_FALSE(carga.failed());
    const QStringList lines = carga.lines();
    // Five tables, each reported with the same prefix, from sprague.dbf first to uf.dbf last.
    ASSERT_EQ(lines.size(), 5);
    for (const QString& l : lines)
        EXPECT_TRUE(l.startsWith("carregado - ")) << l.toStdString();
    EXPECT_TRUE(lines.first().endsWith("sprague.dbf"));
    EXPECT_TRUE(lines.last().endsWith("uf.dbf"));
    // What follows the prefix in the last line is exactly 30 characters long.
    EXPECT_EQ(lines.last().size(), QString("carregado - ").size() + 30);
    // The progress bar ends at 5, one step per table.
    EXPECT_EQ(carga.findChild<QProgressBar*>("pb_carga")->value(), 5);
    EXPECT_TRUE(d.log.empty());
}

TEST_F(ShellTest, LoadingWindowFailsWhenAMissingTableIsNotFound)
{
    fs::remove(tmp / "DBPadrao" / "kking.dbf");
    // The scripted open-file dialog is cancelled, so the missing table is never found.
    ScriptedDialogs d; // the open dialog is cancelled
    TfrmCarga carga(app(), NumberFormat{}, d, nullptr, 20);
    EXPECT_EQ(carga.exec(), QDialog::Rejected);
    EXPECT_TRUE(carga.failed());
    // Two messages: the notice that the Karup King file is missing, then a warning that the
    // application will close.
    ASSERT_EQ(d.log.size(), 2u);
    EXPECT_EQ(d.log[0].text, "O arquivo de Coeficientes de Karup King não existe.\n\nVocê deverá encontrá-lo agora");
    EXPECT_EQ(d.log[1].kind, "warning");
    EXPECT_EQ(d.log[1].text.rfind("Erro ao tentar abrir o arquivo\n", 0), 0u);
    EXPECT_NE(d.log[1].text.find("A aplicação será fechada"), std::string::npos);
}

TEST_F(ShellTest, SecondCopyDoesNotGetTheLockAndBringsTheFirstForward)
{
    const QString folder = QString::fromStdString(tmp.path().string());
    // Both copies use the same key and folder; only the first gets the lock.
    SingleInstance first("Kavo.Demovia", folder);
    EXPECT_TRUE(first.acquired());
    SingleInstance second("Kavo.Demovia", folder);
    EXPECT_FALSE(second.acquired());
    // Nobody listens yet: the second copy is not answered.
    EXPECT_FALSE(second.callFirst());
    EXPECT_FALSE(second.listen([] {}));

    int calls = 0;
    ASSERT_TRUE(first.listen([&calls] { ++calls; }));
    EXPECT_TRUE(second.callFirst());
    // qWaitFor keeps processing events for up to 3000 ms until the first copy's callback has run.
    EXPECT_TRUE(QTest::qWaitFor([&calls] { return calls == 1; }, 3000));
    // A third, temporary copy reaches the first copy as well, raising the count to 2.
    EXPECT_TRUE(SingleInstance("Kavo.Demovia", folder).callFirst());
    EXPECT_TRUE(QTest::qWaitFor([&calls] { return calls == 2; }, 3000));
}

TEST_F(ShellTest, TableModelShowsFieldsAndRegionalNumbers)
{
    Table t({{"mun", 'C', 4, 0}, {"valor", 'N', 12, 4}});
    t.append({Value("0010"), Value(1.5)});
    t.append({Value("0020"), Value()});
    // The first character is the decimal separator, since 1.5 is shown as "1,5".
    TableModel m(NumberFormat{',', '.'});
    m.setTable(t);
    EXPECT_EQ(m.rowCount(), 2);
    EXPECT_EQ(m.columnCount(), 2);
    EXPECT_EQ(m.headerData(1, Qt::Horizontal).toString(), "valor");
    EXPECT_EQ(m.cellText(0, 0), "0010");
    EXPECT_EQ(m.cellText(0, 1), "1,5");
    // An empty Value is shown as empty text.
    EXPECT_EQ(m.cellText(1, 1), "");
    // The field name ignores case, but the value must match exactly, so "20" does not find "0020".
    EXPECT_EQ(m.findRow("MUN", "0020"), 1);
    EXPECT_EQ(m.findRow("mun", "20"), -1);
    // A failed load returns false and leaves the model with no rows.
    EXPECT_FALSE(m.load(tmp / "nada.dbf"));
    EXPECT_EQ(m.rowCount(), 0);
    EXPECT_TRUE(m.load(tmp / "DBPadrao" / "UF.DBF"));
    // Row 1, column 1 of the loaded UF table holds "AC".
    EXPECT_EQ(m.cellText(1, 1), "AC");
}

} // namespace
