/*
 * Holds the program's work windows in an MDI area, one window per WindowRole. m_windows and m_subs
 * are indexed by the role's number. The menus bring windows forward, arrange them and start the
 * project dialogs. With no project open, the project windows and their menu items are disabled.
 * saveDetails gathers each window's state into ProjectDetails over what the file already holds,
 * and leaveProject, setUpNewProject and showProject reset and re-enable the windows around a
 * project change. An event filter gives a right-click menu on the empty background, records the
 * sizes the person leaves windows at, and turns closing a work window into minimising it. On the
 * first show a loading dialog runs before the work windows appear. Closing the program saves the
 * project's details and then asks for confirmation.
 */
#include "shell/ui/uPrincipal.h"

#include "data/project.h"
#include "data/text_util.h"
#include "data/ui/uAbreProjeto.h"
#include "data/ui/uExcluiProjeto.h"
#include "data/ui/uNovoProjeto.h"
#include "shell/app_folder.h"
#include "shell/ui/uCarga.h"
#include "ui/user_settings.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>

namespace demovia::ui {

namespace {

// The role's number is the array slot in m_windows and m_subs.
int index(WindowRole r) { return static_cast<int>(r); }

// The four main windows come forward maximised, the extras at normal size.
bool isMainWindowRole(WindowRole r)
{
    // KMod, AdapExt and Conf are the extras and go through showCentred instead.
    return r == WindowRole::Censos || r == WindowRole::ProjCenso || r == WindowRole::Processar ||
           r == WindowRole::Resultados;
}

} // namespace

TfrmPrincipal::TfrmPrincipal(const fs::path& appDir, Dialogs& dialogs, NumberFormat format, QWidget* parent)
    : QMainWindow(parent), m_ctx{m_state, dialogs, format}
{
    setObjectName("frmPrincipal");
    m_state.appDir = appDir;

    m_mdi = new QMdiArea(this);
    m_mdi->setObjectName("mdi_principal");
    // A window comes forward in the state its command gives it (the census
    // window at normal size after Create/Open, the extras at normal size),
    // not maximised because another one was.
    m_mdi->setOption(QMdiArea::DontMaximizeSubWindowOnActivation);
    // The viewport is filtered so a right-click on the empty background opens m_ppmTela.
    m_mdi->viewport()->installEventFilter(this);
    setCentralWidget(m_mdi);
    buildMenu();
    buildStatusBar();
    setProjectWindowsEnabled(false); // no project open yet

    // Creation steps, before any other window exists.
    if (!hasHelpPages(appDir)) {
        // The name matches the Ajuda menu's own action, so the whole menu is disabled.
        menuItem("mi_ajuda")->setEnabled(false);
        dialogs.warning("Não foi encontrado qualquer arquivo de ajuda.\n\nDeve existir algum arquivo *.HTM* no "
                        "diretório\n" + folderText(appDir) + "Ajuda");
    }
    m_state.baseCaption = "Demovia";
    m_state.caption = m_state.baseCaption;
    deleteLeftoverTables(appDir);
    m_state.projectDir.clear();
    refreshState();
}

TfrmPrincipal::~TfrmPrincipal()
{
    // The work windows hold the context: they go before the state does.
    QMdiArea* mdi = m_mdi;
    m_mdi = nullptr;
    delete mdi;
}

void TfrmPrincipal::buildMenu()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName("MenuPrincipal");
    // A null slot leaves the action unconnected here; it can still be found by its object name
    // through menuItem.
    auto add = [this](QMenu* menu, const char* name, const QString& caption, void (TfrmPrincipal::*slot)()) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(name);
        if (slot)
            connect(a, &QAction::triggered, this, slot);
        return a;
    };
    // The menu's action gets the same name as the menu, so menuItem can find and disable it.
    auto submenu = [](QMenu* parent, const char* name, const QString& caption) {
        QMenu* m = parent->addMenu(caption);
        m->setObjectName(name);
        m->menuAction()->setObjectName(name);
        return m;
    };
    auto bring = [this](QMenu* menu, const char* name, const QString& caption, WindowRole role) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, [this, role] { bringForward(role); });
    };

    QMenu* serv = bar->addMenu("&Serviços");
    serv->setObjectName("mi_servicos");
    serv->menuAction()->setObjectName("mi_servicos");
    add(serv, "mi_serv_novo", "Novo", &TfrmPrincipal::novoClick);
    add(serv, "mi_serv_abrir", "Abrir", &TfrmPrincipal::abrirClick);
    add(serv, "mi_serv_excluir", "Excluir", &TfrmPrincipal::excluirClick);
    serv->addSeparator();
    QMenu* arq = submenu(serv, "mi_serv_arquivos", "Arquivos");
    add(arq, "mi_serv_ufs_municipios", "UFs e Municípios", nullptr);
    add(arq, "mi_serv_coef_interp", "Coeficientes de interpolação", nullptr);
    add(arq, "mi_serv_conversores", "Conversores", nullptr);
    serv->addSeparator();
    QAction* sair = add(serv, "mi_serv_sair", "Sair", nullptr);
    // Ctrl+X, C and V belong to the control with the focus (cut, copy, paste).
    sair->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Closing goes through closeEvent, which saves the project and asks for confirmation.
    connect(sair, &QAction::triggered, this, &QWidget::close);

    QMenu* jan = bar->addMenu("&Janelas");
    jan->setObjectName("mi_janelas");
    jan->menuAction()->setObjectName("mi_janelas");
    add(jan, "mi_jan_min_todas", "Minimizar todas", &TfrmPrincipal::minimiseAll);
    add(jan, "mi_jan_cascata", "Em cascata", &TfrmPrincipal::cascade);
    add(jan, "mi_jan_horizontal", "Na horizontal", &TfrmPrincipal::tileHorizontal);
    add(jan, "mi_jan_vertical", "Na vertical", &TfrmPrincipal::tileVertical);
    jan->addSeparator();
    bring(jan, "mi_jan_censos", "Censos", WindowRole::Censos);
    bring(jan, "mi_jan_bases_proj", "Bases para a projeção", WindowRole::ProjCenso);
    bring(jan, "mi_jan_pre_precess", "Pré-processamento", WindowRole::Processar);
    bring(jan, "mi_jan_resultados", "Resultados", WindowRole::Resultados);
    QMenu* extras = submenu(jan, "mi_jan_extras", "Extras");
    bring(extras, "mi_jan_k_mod", "Modificador do K", WindowRole::KMod);
    bring(extras, "mi_jan_adapext", "Adaptador Externo", WindowRole::AdapExt);
    bring(extras, "mi_jan_conf", "Configurações padrão", WindowRole::Conf);

    QMenu* aju = bar->addMenu("&Ajuda");
    aju->setObjectName("mi_ajuda");
    aju->menuAction()->setObjectName("mi_ajuda");
    add(aju, "mi_aju_manual", "Manual", nullptr);
    aju->addSeparator();
    add(aju, "mi_aju_sobre", "Sobre o sistema", nullptr);
    aju->addSeparator();
    add(aju, "mi_aju_atalho", "Criar atalho na área de trabalho", nullptr);

    // The popup is opened by eventFilter on a right-click in the empty MDI background.
    m_ppmTela = new QMenu(this);
    m_ppmTela->setObjectName("ppm_tela");
    QAction* max = m_ppmTela->addAction("&Maximizar tela principal");
    max->setObjectName("mi_ppm_maximizar");
    connect(max, &QAction::triggered, this, &QWidget::showMaximized);
    QAction* min = m_ppmTela->addAction("Minimizar janelas abertas");
    min->setObjectName("mi_ppm_minimizar");
    connect(min, &QAction::triggered, this, &TfrmPrincipal::minimiseAll);
}

void TfrmPrincipal::buildStatusBar()
{
    QStatusBar* sb = statusBar();
    sb->setObjectName("Status_Principal");
    sb->setSizeGripEnabled(false);
    m_panelUf = new QLabel(sb);
    m_panelUf->setObjectName("Status_Principal_0");
    // The UF panel keeps 100 px; the stretch factor 1 below gives the rest of the bar to the
    // description.
    m_panelUf->setFixedWidth(100);
    m_panelGeral = new QLabel(sb);
    m_panelGeral->setObjectName("Status_Principal_1");
    m_panelGeral->setMinimumWidth(50); // the description takes the rest of the bar
    for (QLabel* l : {m_panelUf, m_panelGeral})
        l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    sb->addWidget(m_panelUf);
    sb->addWidget(m_panelGeral, 1);
}

// findChild searches every descendant and returns null when nothing has the name, so callers test
// the result.
QAction* TfrmPrincipal::menuItem(const QString& name) const { return findChild<QAction*>(name); }

void TfrmPrincipal::addWorkWindow(WindowRole role, WorkWindow* window)
{
    const int i = index(role);
    // One window per role; the check runs only in debug builds.
    Q_ASSERT(!m_windows[i]);
    QMdiSubWindow* sub = m_mdi->addSubWindow(window);
    sub->setObjectName(window->objectName() + "_frame");
    // The frame is not destroyed on close; eventFilter turns a close into a minimise.
    sub->setAttribute(Qt::WA_DeleteOnClose, false);
    // Conf gets no close and no maximise button. KMod gets minimise and close. The others keep the
    // default buttons.
    if (role == WindowRole::Conf)
        sub->setWindowFlags(Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                            Qt::WindowMinimizeButtonHint);
    else if (role == WindowRole::KMod) // minimise and close only
        sub->setWindowFlags(Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                            Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // Watches the frame's resizes and close requests in eventFilter.
    sub->installEventFilter(this);
    m_windows[i] = window;
    m_subs[i] = sub;
    fit(sub);
    sub->show();
    // Conf does not depend on a project, so it is centred and left enabled. The others are enabled
    // only while a project is open.
    if (role == WindowRole::Conf)
        centre(sub);
    else
        sub->setEnabled(m_state.projectOpen());
}

WorkWindow* TfrmPrincipal::workWindow(WindowRole role) const { return m_windows[index(role)]; }
QMdiSubWindow* TfrmPrincipal::subWindow(WindowRole role) const { return m_subs[index(role)]; }

void TfrmPrincipal::refreshState()
{
    setWindowTitle(QString::fromStdString(m_state.caption));
    m_panelUf->setText(QString::fromStdString(m_state.statusUf));
    m_panelGeral->setText(QString::fromStdString(m_state.statusDescription));
}

// ---- window commands ------------------------------------------------------------

void TfrmPrincipal::minimiseAll()
{
    for (QMdiSubWindow* sub : m_subs)
        if (sub)
            sub->showMinimized();
}

void TfrmPrincipal::cascade() { m_mdi->cascadeSubWindows(); }
void TfrmPrincipal::tileHorizontal() { tile(true); }
void TfrmPrincipal::tileVertical() { tile(false); }

// Only the windows at normal or maximised size take part; the minimised ones
// stay as icons.
void TfrmPrincipal::tile(bool horizontal)
{
    std::vector<QMdiSubWindow*> subs;
    // Creation order keeps the arrangement stable: the window created first goes at the top or
    // left.
    for (QMdiSubWindow* sub : m_mdi->subWindowList(QMdiArea::CreationOrder))
        if (sub->isVisible() && !sub->isMinimized())
            subs.push_back(sub);
    if (subs.empty())
        return;
    const QRect area = m_mdi->viewport()->rect();
    const int n = static_cast<int>(subs.size());
    // Each window gets an equal share, e.g. a viewport 600 px high with 4 windows gives h = 150 at
    // y = 0, 150, 300 and 450. Any remainder of the division stays empty at the end.
    for (int k = 0; k < n; ++k) {
        QMdiSubWindow* sub = subs[static_cast<std::size_t>(k)];
        // A maximised window leaves that state first, so the geometry set next takes effect.
        sub->showNormal();
        if (horizontal) {
            const int h = area.height() / n;
            sub->setGeometry(0, k * h, area.width(), h);
        } else {
            const int w = area.width() / n;
            sub->setGeometry(k * w, 0, w, area.height());
        }
    }
}

void TfrmPrincipal::centre(QMdiSubWindow* sub)
{
    const QRect area = m_mdi->viewport()->rect();
    const QSize s = sub->size();
    // Example: a 1000×600 area and a 560×440 window give (220, 80). A window larger than the area
    // is clamped to 0, so its title bar stays reachable.
    sub->move(std::max(0, (area.width() - s.width()) / 2), std::max(0, (area.height() - s.height()) / 2));
}

void TfrmPrincipal::bringForward(WindowRole role)
{
    QMdiSubWindow* sub = m_subs[index(role)];
    // A disabled project window with no project open is not brought forward.
    if (!sub || !sub->isEnabled())
        return;
    if (!isMainWindowRole(role)) {
        showCentred(role);
        return;
    }
    // It is fitted and centred at normal size before being maximised, so restoring it later
    // returns to that centred size.
    m_mdi->setActiveSubWindow(sub);
    sub->showNormal();
    fit(sub);
    centre(sub);
    sub->showMaximized();
    sub->raise();
}

void TfrmPrincipal::showCentred(WindowRole role)
{
    QMdiSubWindow* sub = m_subs[index(role)];
    if (!sub)
        return;
    m_mdi->setActiveSubWindow(sub);
    sub->showNormal();
    fit(sub);
    centre(sub);
    sub->raise();
}

QSize TfrmPrincipal::workspace() const
{
    // A viewport 200 px wide or less is treated as not laid out yet.
    if (isVisible() && m_mdi->viewport()->width() > 200)
        return m_mdi->viewport()->size();
    // Not shown yet: the screen less the menu, the status bar and the frame.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize s = screen ? screen->availableGeometry().size() : QSize(1366, 768);
    // Example: an available area of 1920×1040 gives 1904×950. With no screen, 1366×768 gives
    // 1350×678.
    return s - QSize(16, 90);
}

void TfrmPrincipal::fit(QMdiSubWindow* sub)
{
    // The frame's object name (the window's name plus "_frame") is the same key eventFilter uses
    // in m_leftSizes.
    sub->resize(openingSize(sub, sub->objectName(), workspace()));
}

void TfrmPrincipal::placeCensusWindow()
{
    QMdiSubWindow* sub = m_subs[index(WindowRole::Censos)];
    if (!sub)
        return;
    m_mdi->setActiveSubWindow(sub);
    sub->showNormal();
    // After Create or Open, the census window takes a fixed 500×300 at the top-left at normal
    // size, not maximised.
    sub->setGeometry(0, 0, 500, 300);
    sub->raise();
    if (m_windows[index(WindowRole::Censos)])
        m_windows[index(WindowRole::Censos)]->setFocus();
}

void TfrmPrincipal::setProjectWindowsEnabled(bool on)
{
    for (WindowRole r : kProjectWindows)
        if (QMdiSubWindow* sub = m_subs[index(r)])
            sub->setEnabled(on);
    // Their commands in "Janelas" too: with no project they would bring nothing.
    for (const char* item : {"mi_jan_censos", "mi_jan_bases_proj", "mi_jan_pre_precess", "mi_jan_resultados",
                             "mi_jan_k_mod", "mi_jan_adapext"})
        if (QAction* a = menuItem(item)) {
            // Conf is not in this list, so its command stays available without a project.
            a->setEnabled(on);
            a->setToolTip(on ? QString() : QString("Abra ou crie um projeto"));
        }
}

// ---- projects --------------------------------------------------------------------

ProjectDetails TfrmPrincipal::currentDetails() const
{
    // Starts from a default ProjectDetails, unlike saveDetails, which starts from the file.
    ProjectDetails d;
    for (WindowRole r : kProjectWindows)
        if (const WorkWindow* w = m_windows[index(r)])
            w->storeDetails(d);
    d.ano1Proj = m_state.firstProjectedYear;
    return d;
}

void TfrmPrincipal::saveDetails()
{
    if (!m_state.projectOpen())
        return;
    // What a window that is not there keeps in the file stays as it was.
    ProjectDetails d;
    try {
        // A missing or unreadable file falls back to defaults, so each roles's window state still
        // gets saved.
        d = readProjectDetails(projectDetailsFile(m_state.projectDir));
    } catch (const std::exception&) {
        d = ProjectDetails();
    }
    for (WindowRole r : kProjectWindows)
        if (const WorkWindow* w = m_windows[index(r)])
            w->storeDetails(d);
    d.ano1Proj = m_state.firstProjectedYear;
    saveProjectDetails(m_state, d);
}

void TfrmPrincipal::leaveProject()
{
    // Saved before the reset, which would otherwise wipe the values first.
    saveDetails();
    for (WindowRole r : kProjectWindows)
        if (WorkWindow* w = m_windows[index(r)])
            w->resetaForm();
}

void TfrmPrincipal::setUpNewProject()
{
    // Minimising first means the other windows wait as icons while the census window is placed.
    minimiseAll();
    for (WindowRole r : kProjectWindows)
        if (WorkWindow* w = m_windows[index(r)])
            w->resetaForm();
    placeCensusWindow();
    setProjectWindowsEnabled(true);
}

void TfrmPrincipal::restoreProject(const ProjectDetails& details)
{
    for (WindowRole r : kProjectWindows)
        if (WorkWindow* w = m_windows[index(r)])
            w->projectOpened(details);
}

void TfrmPrincipal::showProject()
{
    minimiseAll();
    refreshState();
    placeCensusWindow();
    setProjectWindowsEnabled(true);
}

void TfrmPrincipal::novoClick()
{
    TfrmNovoProjeto dlg(*this, this);
    dlg.exec();
}

void TfrmPrincipal::abrirClick()
{
    std::error_code ec;
    // The error_code overload does not throw; an error counts as no folder.
    if (!fs::is_directory(workFolder(m_state.appDir), ec)) {
        m_ctx.dialogs.warning("Não há trabalhos a recuperar.\n\nUse a opção \"Serviços -> Novo\" para criar um");
        return;
    }
    TfrmAbreProjeto dlg(*this, this);
    dlg.exec();
}

void TfrmPrincipal::excluirClick()
{
    std::error_code ec;
    if (!fs::is_directory(workFolder(m_state.appDir), ec)) {
        m_ctx.dialogs.warning("Não há trabalhos a excluir");
        return;
    }
    TfrmExcluiProjeto dlg(*this, this);
    dlg.exec();
}

// ---- events ----------------------------------------------------------------------

void TfrmPrincipal::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    // Loading runs only at the first show.
    if (m_shown)
        return;
    m_shown = true;
    if (m_loadAtFirstShow) {
        // The loading window stands alone: the work windows appear, minimised,
        // once the reference tables are open.
        for (QMdiSubWindow* sub : m_subs)
            if (sub)
                sub->hide();
        // A zero timer runs after show returns to the event loop, so the main window is painted
        // before the modal loading dialog opens.
        QTimer::singleShot(0, this, &TfrmPrincipal::runLoading);
    }
}

void TfrmPrincipal::runLoading()
{
    TfrmCarga carga(m_state.appDir, m_ctx.format, m_ctx.dialogs, this);
    carga.exec();
    if (carga.failed()) {
        // Ends the event loop with code 1, so the program stops without the work windows.
        QCoreApplication::exit(1);
        return;
    }
    // showMinimized makes the hidden frames visible again as icons.
    minimiseAll();
}

void TfrmPrincipal::closeEvent(QCloseEvent* e)
{
    // Saved before the question, so an answer of No keeps them saved too.
    if (m_state.projectOpen()) {
        try {
            // A failed save is reported, but the close still goes on to the question.
            saveDetails();
        } catch (const std::exception& ex) {
            m_ctx.dialogs.error(std::string("Não foi possível gravar os detalhes do projeto.\n\nErro original: ") +
                                ex.what());
        }
    }
    if (m_ctx.dialogs.confirm("Mesmo fechando o módulo Demovia seu trabalho pode ser recuperado.\nContinuar")) {
        // Window sizes are remembered only when the close is confirmed.
        for (const auto& [key, size] : m_leftSizes)
            rememberSize(key, size);
        e->accept();
    } else
        e->ignore();
}

bool TfrmPrincipal::eventFilter(QObject* watched, QEvent* e)
{
    if (m_mdi && watched == m_mdi->viewport() && e->type() == QEvent::MouseButtonPress) {
        auto* me = static_cast<QMouseEvent*>(e);
        if (me->button() == Qt::RightButton) {
            m_ppmTela->popup(m_mdi->viewport()->mapToGlobal(me->position().toPoint()));
            // Returning true consumes the click, so the background does not handle it too.
            return true;
        }
    }
    // The size a work window is left at by the person, kept for the next session.
    if (e->type() == QEvent::Resize && isVisible()) {
        for (QMdiSubWindow* sub : m_subs)
            if (sub && watched == sub && sub->isVisible() && !sub->isMaximized() && !sub->isMinimized())
                m_leftSizes[sub->objectName()] = sub->size();
    }
    // A work window lives as long as the program: closing its frame minimises it.
    if (e->type() == QEvent::Close) {
        for (QMdiSubWindow* sub : m_subs)
            if (sub && watched == sub) {
                // Ignoring the event and returning true keeps the frame and its window alive; it
                // is minimised instead.
                e->ignore();
                sub->showMinimized();
                return true;
            }
    }
    return QMainWindow::eventFilter(watched, e);
}

} // namespace demovia::ui
