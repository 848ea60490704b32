// What a person sees at 1366×768: every window opens inside the screen (or
// the main window's workspace) at a size where no tab caption is cut and no
// toolbar hides a command behind its chevron; what is left is remembered.
#include "data/scripted_dialogs.h"
#include "data/ui/uAbreProjeto.h"
#include "data/ui/uExcluiProjeto.h"
#include "data/ui/uNovoProjeto.h"
#include "shell/ui/uAjuda.h"
#include "shell/ui/uCoefs_Interp.h"
#include "shell/ui/uConversores.h"
#include "shell/ui/uPrincipal.h"
#include "shell/ui/uSobre.h"
#include "shell/ui/uUF_Mun.h"
#include "shell/ui/work_windows.h"
#include "test_util.h"
#include "ui/qt_dialogs.h"
#include "ui/user_settings.h"

#include <QApplication>
#include <QFile>
#include <QInputDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace demovia;
using namespace demovia::ui;

namespace {

const QSize kScreen(1366, 768);
const QSize kRoom = kScreen - QSize(0, 32); // a window's room below its title bar

// Makes every tab widget above w show the page that holds w.
void reveal(QWidget* w)
{
    for (QWidget* c = w; c && c->parentWidget(); c = c->parentWidget())
        if (qobject_cast<QStackedWidget*>(c->parentWidget()))
            if (auto* tabs = qobject_cast<QTabWidget*>(c->parentWidget()->parentWidget()))
                tabs->setCurrentWidget(c);
    QApplication::processEvents();
}

// What of the window is cut, one line per fault; empty when nothing is.
std::vector<std::string> clipped(QWidget* window)
{
    std::vector<std::string> out;
    const QString name = window->objectName();
    if (window->width() < window->minimumSizeHint().width() || window->height() < window->minimumSizeHint().height())
        out.push_back(name.toStdString() + ": smaller than its controls");
    for (QTabBar* bar : window->findChildren<QTabBar*>()) {
        reveal(bar);
        if (!bar->isVisible())
            continue;
        const bool across = bar->shape() == QTabBar::RoundedNorth || bar->shape() == QTabBar::RoundedSouth;
        const int wanted = across ? bar->sizeHint().width() : bar->sizeHint().height();
        const int has = across ? bar->width() : bar->height();
        if (wanted > has) {
            QStringList tabs;
            for (int i = 0; i < bar->count(); ++i)
                tabs << bar->tabText(i);
            out.push_back(name.toStdString() + ": tabs cut (" + tabs.join(", ").toStdString() + ")");
        }
    }
    for (QToolBar* bar : window->findChildren<QToolBar*>()) {
        reveal(bar);
        const auto* chevron = bar->findChild<QToolButton*>("qt_toolbar_ext_button");
        if (bar->isVisible() && chevron && chevron->isVisible())
            out.push_back(name.toStdString() + ": toolbar " + bar->objectName().toStdString() + " hides commands");
    }
    return out;
}

class WindowSizes : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* d : {"DBPadrao", "DBVazio", "Ajuda"})
            fs::copy(test::appDir() / d, tmp / d, fs::copy_options::recursive);
        state.appDir = app();
        QFile::remove(userSettingsFile()); // no size left by another test
    }
    fs::path app() const { return tmp.path() / ""; }

    test::TempDir tmp;
    ScriptedDialogs dialogs;
    AppState state;
    UiContext ctx{state, dialogs, NumberFormat{',', '.'}};
};

TEST_F(WindowSizes, EveryWorkWindowOpensWholeInsideTheWorkspace)
{
    TfrmPrincipal p(app(), dialogs, NumberFormat{',', '.'});
    p.setLoadAtFirstShow(false);
    addWorkWindows(p);
    p.setGeometry(QRect(QPoint(0, 0), kScreen));
    p.show();
    QApplication::processEvents();
    const QRect workspace = p.mdiArea()->viewport()->rect();
    ASSERT_GT(workspace.width(), 1000);

    for (WindowRole role : {WindowRole::Censos, WindowRole::ProjCenso, WindowRole::Processar, WindowRole::Resultados,
                            WindowRole::KMod, WindowRole::AdapExt, WindowRole::Conf}) {
        p.showCentred(role); // also how the results come back after a run
        QApplication::processEvents();
        QMdiSubWindow* sub = p.subWindow(role);
        SCOPED_TRACE(sub->objectName().toStdString());
        EXPECT_TRUE(workspace.contains(sub->geometry())) << "window " << sub->width() << "x" << sub->height();
        EXPECT_EQ(clipped(sub), std::vector<std::string>{});
    }
}

TEST_F(WindowSizes, EveryDialogFitsTheScreenWithNothingCut)
{
    TfrmPrincipal p(app(), dialogs, NumberFormat{',', '.'});
    p.setLoadAtFirstShow(false);
    std::vector<std::unique_ptr<QWidget>> windows;
    windows.emplace_back(new TfrmUF_Mun(ctx));
    windows.emplace_back(new TfrmCoefs_Interp(ctx));
    windows.emplace_back(new TfrmConversores(ctx));
    windows.emplace_back(new TfrmNovoProjeto(p));
    windows.emplace_back(new TfrmAbreProjeto(p));
    windows.emplace_back(new TfrmExcluiProjeto(p));
    windows.emplace_back(new TfrmSobre(ctx));
    windows.emplace_back(new TfrmAjuda(ctx));
    for (auto& w : windows) {
        SCOPED_TRACE(w->objectName().toStdString());
        w->show();
        // The size it opens at on a screen of 1366×768.
        w->resize(openingSize(w.get(), w->objectName(), kRoom));
        QApplication::processEvents();
        EXPECT_LE(w->width(), kRoom.width());
        EXPECT_LE(w->height(), kRoom.height());
        EXPECT_EQ(clipped(w.get()), std::vector<std::string>{});
        w->hide();
    }
}

TEST_F(WindowSizes, ASizeLeftIsTheNextOpeningSizeWhenItFits)
{
    QWidget w;
    w.setObjectName("frmTeste");
    w.setMinimumSize(300, 200);
    keepSize(&w, QSize(400, 300));
    w.show();
    QApplication::processEvents();
    EXPECT_EQ(w.size(), QSize(400, 300));
    w.resize(700, 500);
    w.hide();
    EXPECT_EQ(openingSize(&w, "frmTeste", kRoom), QSize(700, 500));
    // Larger than the screen it now opens on: the size its controls ask for.
    EXPECT_EQ(openingSize(&w, "frmTeste", QSize(600, 400)), QSize(600, 400));
    rememberSize("frmTeste", QSize(100, 100)); // below its minimum
    EXPECT_EQ(openingSize(&w, "frmTeste", kRoom), QSize(300, 200));
    // Remembered in the tests' own folder, never the person's.
    EXPECT_TRUE(userSettingsFile().startsWith(qEnvironmentVariable("DEMOVIA_CONFIG_DIR")));
}

TEST_F(WindowSizes, TheInputBoxShowsItsWholeTitle)
{
    QtDialogs qt;
    int width = 0, needed = 0;
    QTimer::singleShot(0, [&] {
        if (auto* d = qobject_cast<QInputDialog*>(QApplication::activeModalWidget())) {
            width = d->width();
            needed = d->fontMetrics().horizontalAdvance(d->windowTitle());
            d->reject();
        }
    });
    EXPECT_EQ(qt.inputBox("Novo modelo (15 caracteres)", "Digite um apelido", ""), std::nullopt);
    EXPECT_GT(needed, 0);
    EXPECT_GE(width, needed + 100);
}

} // namespace
