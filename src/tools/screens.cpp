// Pictures of the program's windows for the manual and for review: the
// desktop program is put together as it starts, a project is opened, and
// each window in turn is brought forward and photographed from the X screen
// with ImageMagick's import (run under Xvfb by tools/screenshots.sh).
//
//   demovia-telas APP_FOLDER PROJECT OUT_FOLDER [--tela-inteira]
//
// Each picture is cropped to its window unless --tela-inteira is given.
#include "data/project.h"
#include "shell/ui/help_menu.h"
#include "shell/ui/regional.h"
#include "shell/ui/registry_menu.h"
#include "shell/ui/uAjuda.h"
#include "shell/ui/uCoefs_Interp.h"
#include "shell/ui/uConversores.h"
#include "shell/ui/uPrincipal.h"
#include "shell/ui/uUF_Mun.h"
#include "shell/ui/work_windows.h"
#include "data/ui/uAbreProjeto.h"
#include "ui/qt_dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QLocale>
#include <QMdiSubWindow>
#include <QProcess>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>

#include <clocale>
#include <cstdio>
#include <functional>
#include <memory>

using namespace demovia;
using namespace demovia::ui;

namespace {

// A local event loop runs for ms milliseconds so that layouts, repaints and queued signals are
// handled before the next step. Without it, import could capture a window that has not been
// painted yet.
void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// A missing control is reported on stderr and null is returned. Callers then skip that step
// instead of stopping, so a renamed control only changes what one picture shows.
template <class T> T* named(QWidget* w, const char* name)
{
    T* c = w->findChild<T*>(name);
    if (!c)
        std::fprintf(stderr, "demovia-telas: sem o controle %s\n", name);
    return c;
}

void click(QWidget* w, const char* name)
{
    if (auto* b = named<QAbstractButton>(w, name))
        b->click();
}

void page(QWidget* w, const char* tabs, const char* pageName)
{
    // The tab is switched only when both the tab widget and the page are found under w.
    auto* t = named<QTabWidget>(w, tabs);
    auto* p = named<QWidget>(w, pageName);
    if (t && p)
        t->setCurrentWidget(p);
}

// One picture: the window (its frame, or the whole screen) to file.png.
bool photograph(const QWidget* window, const QString& file, bool wholeScreen)
{
    // import grabs the X root window and crops it to WxH+X+Y. Example: a frame at 100,50 of 800 by
    // 600 gives "800x600+100+50". +repage drops the canvas offset from the png. Intersecting with
    // the screen keeps the crop inside what is visible.
    QStringList args{"-window", "root"};
    if (!wholeScreen) {
        const QRect r = window->frameGeometry().intersected(window->screen()->geometry());
        args << "-crop" << QString("%1x%2+%3+%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y()) << "+repage";
    }
    args << file;
    // execute blocks until import ends. Any non-zero code, including the negative ones for a
    // program that could not start or that crashed, counts as a failure.
    const int rc = QProcess::execute("import", args);
    if (rc != 0)
        std::fprintf(stderr, "demovia-telas: import falhou para %s\n", qPrintable(file));
    return rc == 0;
}

} // namespace

int main(int argc, char** argv)
{
    // At least three arguments are needed after the program name. Fewer gives the usage text and
    // exit code 2.
    if (argc < 4) {
        std::fprintf(stderr, "uso: demovia-telas PASTA_DO_PROGRAMA PROJETO PASTA_DAS_TELAS [--tela-inteira]\n");
        return 2;
    }
    QApplication app(argc, argv);
    // On Unix QApplication sets the C library locale from the environment, so LC_NUMERIC is put
    // back to "C" to keep a dot as the decimal separator in C-level number conversion.
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    installQtTranslations(app, QCoreApplication::applicationDirPath());
    // Appending "" gives the folder a trailing separator, so "/opt/demovia" becomes
    // "/opt/demovia/".
    const fs::path appDir = fs::path(argv[1]) / "";
    const std::string project = argv[2];
    const QString out = QString::fromLocal8Bit(argv[3]);
    // --tela-inteira is read only as the fourth argument, and --grades only as the fifth, so
    // --grades takes effect only when some fourth argument comes before it.
    const bool whole = argc > 4 && QString(argv[4]) == "--tela-inteira";
    // Also every page of the grids, for a review of what they show.
    const bool grids = argc > 5 && QString(argv[5]) == "--grades";

    QtDialogs dialogs;
    TfrmPrincipal principal(appDir, dialogs, regionalFormat(QLocale()));
    // Loading at first show is turned off before show(), and the project is opened explicitly
    // below.
    principal.setLoadAtFirstShow(false);
    addWorkWindows(principal);
    principal.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    principal.show();
    settle(300);

    // Any exception while opening the project ends the run with code 1 before any picture is
    // taken.
    try {
        const ProjectDetails details =
            openProject(principal.state(), project, dialogs, [&principal] { principal.leaveProject(); });
        principal.refreshState();
        principal.restoreProject(details);
        principal.showProject();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "demovia-telas: %s\n", e.what());
        return 1;
    }
    settle(300);

    // A failed picture is counted but does not stop the run, so every picture is attempted.
    int failures = 0;
    auto shot = [&](const char* name, QWidget* window) {
        settle(400);
        if (!photograph(window, out + "/" + name + ".png", whole))
            ++failures;
    };
    // A work window at the size it opens at, or maximised as its menu gives it.
    auto work = [&](WindowRole role, bool maximised) -> QWidget* {
        if (maximised)
            principal.bringForward(role);
        else
            principal.showCentred(role);
        settle(200);
        return principal.workWindow(role);
    };
    // Work windows are photographed through the main window, so their pictures show them inside
    // the workspace.
    QWidget* main = &principal;

    QWidget* censos = work(WindowRole::Censos, true);
    shot("tela-censos", main);
    if (grids) {
        page(censos, "pc_censos", "ts_censo1");
        shot("grade-censo1", main);
    }
    QWidget* larger = work(WindowRole::ProjCenso, true);
    shot("tela-area-maior", main);
    if (grids) {
        page(larger, "pc_proj_censo", "ts_txfec");
        shot("grade-area-maior-txfec", main);
        page(larger, "pc_proj_censo", "ts_relnas");
        shot("grade-area-maior-relnas", main);
        page(larger, "pc_proj_censo", "ts_projecao");
    }
    QWidget* pre = work(WindowRole::Processar, false);
    page(pre, "pc_paginas", "ts_detalhado");
    shot("tela-preprocessamento", main);

    QWidget* res = work(WindowRole::Resultados, true);
    page(res, "pc_resultados", "ts_intermediarias");
    shot("tela-resultados", main);
    // Only with --grades: every intermediate page from the second on gets its own picture, named
    // by its index (grade-intermediaria-1 for the second page). Afterwards the first page is made
    // current again.
    if (auto* steps = grids ? named<QTabWidget>(res, "pc_intermediarias") : nullptr) {
        for (int i = 1; i < steps->count(); ++i) {
            steps->setCurrentIndex(i);
            shot(qPrintable(QString("grade-intermediaria-%1").arg(i)), main);
        }
        steps->setCurrentIndex(0);
    }
    page(res, "pc_resultados", "ts_projecoes");
    // Each results tab has its action button clicked before the picture, so the tab shows what it
    // computes rather than an empty view.
    click(res, "sb_pesq_ano");
    shot("tela-resultados-projecoes", main);
    page(res, "pc_resultados", "ts_graficos");
    click(res, "sb_desenhar");
    shot("tela-graficos", main);
    page(res, "pc_resultados", "ts_indicadores");
    click(res, "sb_indicadores");
    shot("tela-indicadores", main);
    page(res, "pc_resultados", "ts_verificacoes");
    shot("tela-verificacoes", main);
    page(res, "pc_resultados", "ts_mapa");
    click(res, "sb_desenhar_mapa");
    shot("tela-mapa", main);

    work(WindowRole::KMod, false);
    shot("tela-k-mod", main);
    work(WindowRole::AdapExt, false);
    shot("tela-adaptador", main);
    principal.showCentred(WindowRole::Conf);
    shot("tela-configuracao", main);

    // The windows of their own, each over the main window.
    auto own = [&](const char* name, QWidget* w) {
        // Each dialog is shown over the main window, photographed cropped to its own frame and
        // hidden again before the next.
        w->show();
        w->raise();
        w->activateWindow();
        settle(300);
        shot(name, w);
        w->hide();
    };
    {
        // Each dialog lives in its own block, so it is destroyed before the next one is built.
        TfrmAbreProjeto w(principal, &principal);
        own("tela-abrir-projeto", &w);
    }
    {
        TfrmUF_Mun w(principal.context(), &principal);
        own("tela-ufs", &w);
    }
    {
        TfrmCoefs_Interp w(principal.context(), &principal);
        own("tela-coeficientes", &w);
    }
    {
        TfrmConversores w(principal.context(), &principal);
        own("tela-conversor", &w);
    }
    {
        TfrmAjuda w(principal.context(), &principal);
        own("tela-ajuda", &w);
    }
    // Exit code 0 only when import succeeded for every picture.
    return failures == 0 ? 0 : 1;
}
