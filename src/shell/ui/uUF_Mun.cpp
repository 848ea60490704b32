/*
 * Runs the modal dialog for browsing and editing the registry of federative units (UFs) and their
 * municipalities. Two grids sit side by side, and the state grid drives a filter on the
 * municipality grid. The chosen state's id_uf is kept in the shared AppState as registryFilterUf,
 * so the filter outlasts the dialog. The whole municipality table stays in m_allMunicipalities,
 * and each filter copies the matching rows into the model. Edits, deletions and imports go through
 * m_registry, after which the dialog rereads the registry's files. The grid that last took focus
 * is the active one, and search, delete and the editor act on it.
 */
#include "shell/ui/uUF_Mun.h"

#include "data/text_exchange.h"
#include "ui/progress_feedback.h"
#include "data/error.h"
#include "data/text_util.h"
#include "ui/table_model.h"
#include "shell/ui/uUF_Mun_Edicao.h"
#include "ui/widgets.h"
#include "ui/user_settings.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace demovia::ui {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// A search-bar tool button that stays flat until hovered, with an object name so it can be looked
// up.
QToolButton* searchButton(QWidget* parent, const char* name, const char* text, const char* hint)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(hint);
    b->setAutoRaise(true);
    return b;
}

} // namespace

TfrmUF_Mun::TfrmUF_Mun(UiContext& ctx, QWidget* parent)
    : QDialog(parent), m_ctx(ctx), m_registry(ctx.state.appDir, ctx.dialogs)
{
    setObjectName("frmUF_Mun");
    setWindowTitle("UFs e seus municípios");
    setModal(true);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    keepSize(this, QSize(720, 480));

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(4, 4, 4, 4);
    root->addWidget(makeToolBar());
    root->addWidget(makeSearchBar());
    root->addWidget(makeGrids(), 1);

    m_status = new QStatusBar(this);
    m_status->setObjectName("sb_operacao");
    m_status->setSizeGripEnabled(false);
    root->addWidget(m_status);

    // Both grids report focus changes, so the active grid follows the keyboard. The state grid
    // also reports key releases, so moving through the states with the keys refilters the
    // municipalities, as a click does.
    m_grdUf->installEventFilter(this);
    m_grdMun->installEventFilter(this);
    connect(m_grdUf, &QTableView::clicked, this, [this] { filterMunicipalities(); });

    // The views as they were: the municipality view keeps the filter it had
    // (none at the first opening) until a state is clicked.
    reload();
    // showMunicipalities uses the filter stored in the shared state, not the state row that reload
    // just selected; a failure is marked only by a beep.
    try {
        showMunicipalities();
    } catch (const std::exception&) {
        m_ctx.dialogs.beep();
    }
    // The dialog starts with the state grid active and focused.
    setActiveGrid(true);
    m_grdUf->setFocus();
}

// The tool bar: the record commands, import and export with their menus, close.
QToolBar* TfrmUF_Mun::makeToolBar()
{
    auto* bar = new QToolBar(this);
    bar->setObjectName("tbr_uf_mun");
    auto* inclui = addToolButton(bar, "tb_inclui", "Inclui", "Novo registro");
    auto* altera = addToolButton(bar, "tb_altera", "Altera", "Altera registro");
    auto* localiza = addToolButton(bar, "tb_localiza", "Localiza", "Localizar dados");
    auto* apaga = addToolButton(bar, "tb_apaga", "Apaga", "Elimina o registro atual");
    auto* atualiza = addToolButton(bar, "tb_atualiza", "&Atualiza", "Atualiza as planilhas de UF e município");
    bar->addSeparator();
    auto* importa = addToolButton(bar, "tb_importa", "Importa", "Importar de arquivo");
    auto* pmImporta = new QMenu(importa);
    pmImporta->setObjectName("pm_importa");
    auto* miUf = pmImporta->addAction("UFs");
    miUf->setObjectName("mi_uf");
    auto* miMun = pmImporta->addAction("Municípios");
    miMun->setObjectName("mi_municipio");
    importa->setMenu(pmImporta);
    // InstantPopup opens the menu on press rather than running a click action.
    importa->setPopupMode(QToolButton::InstantPopup);
    auto* exporta = addToolButton(bar, "tb_exporta", "Exporta", "Grava em arquivo-texto");
    auto* pmExporta = new QMenu(exporta);
    pmExporta->setObjectName("pm_exporta");
    // Each entry's index i is cast to RegistryExport, so entry i sends the enumerator whose value
    // is i and this order must follow the enumeration; the loop bound 4 is the number of entries.
    const std::pair<const char*, const char*> exports[] = {{"mi_tudo_uf", "Todas as UFs"},
                                                           {"mi_tudo_mun", "Todos os municípios"},
                                                           {"mi_uf_selecionada", "Somente municípios da UF selecionada"},
                                                           {"mi_mescla_geral", "Mescla geral"}};
    for (int i = 0; i < 4; ++i) {
        auto* a = pmExporta->addAction(exports[i].second);
        a->setObjectName(exports[i].first);
        connect(a, &QAction::triggered, this, [this, i] { this->exporta(static_cast<RegistryExport>(i)); });
    }
    exporta->setMenu(pmExporta);
    exporta->setPopupMode(QToolButton::InstantPopup);
    bar->addSeparator();
    auto* fecha = addToolButton(bar, "tb_fecha", "Fecha", "Fecha a tela");

    connect(inclui, &QToolButton::clicked, this, &TfrmUF_Mun::incluiClick);
    connect(altera, &QToolButton::clicked, this, &TfrmUF_Mun::alteraClick);
    connect(localiza, &QToolButton::clicked, this, &TfrmUF_Mun::localizaClick);
    connect(apaga, &QToolButton::clicked, this, &TfrmUF_Mun::apagaClick);
    connect(atualiza, &QToolButton::clicked, this, &TfrmUF_Mun::atualizaClick);
    connect(fecha, &QToolButton::clicked, this, &QDialog::accept);
    connect(miUf, &QAction::triggered, this, [this] { this->importa(true); });
    connect(miMun, &QAction::triggered, this, [this] { this->importa(false); });
    return bar;
}

// The search bar, hidden until "Localiza".
QWidget* TfrmUF_Mun::makeSearchBar()
{
    m_pnlLocaliza = new QWidget(this);
    m_pnlLocaliza->setObjectName("pnl_localiza");
    auto* sbar = new QHBoxLayout(m_pnlLocaliza);
    sbar->setContentsMargins(2, 0, 2, 0);
    sbar->addWidget(new QLabel("Encontrar", m_pnlLocaliza));
    m_edtLocaliza = new QLineEdit(m_pnlLocaliza);
    m_edtLocaliza->setObjectName("edt_localiza");
    m_edtLocaliza->setMaxLength(50);
    sbar->addWidget(m_edtLocaliza, 1);
    auto* first = searchButton(m_pnlLocaliza, "sb_localiza_primeiro", "|<", "Primeira ocorrência");
    auto* next = searchButton(m_pnlLocaliza, "sb_localiza_proximo", ">", "Próxima ocorrência");
    auto* prev = searchButton(m_pnlLocaliza, "sb_localiza_anterior", "<", "Ocorrência anterior");
    auto* last = searchButton(m_pnlLocaliza, "sb_localiza_ultimo", ">|", "Última ocorrência");
    auto* closeBar = searchButton(m_pnlLocaliza, "sb_localiza_fecha", "x", "Fecha a barra de localização");
    // The buttons are laid out as first, previous, next, last, close, which differs from the order
    // in which they were made.
    for (QToolButton* b : {first, prev, next, last, closeBar})
        sbar->addWidget(b);
    // The bar is fixed at 27 pixels while shown; fechaLocalizaClick sets its height to 0 and
    // localizaClick sets 27 again.
    m_pnlLocaliza->setFixedHeight(27);
    m_pnlLocaliza->hide();

    connect(first, &QToolButton::clicked, this, [this] { localizaEmGrid(SearchButton::First); });
    connect(next, &QToolButton::clicked, this, [this] { localizaEmGrid(SearchButton::Next); });
    connect(prev, &QToolButton::clicked, this, [this] { localizaEmGrid(SearchButton::Previous); });
    connect(last, &QToolButton::clicked, this, [this] { localizaEmGrid(SearchButton::Last); });
    connect(closeBar, &QToolButton::clicked, this, &TfrmUF_Mun::fechaLocalizaClick);
    return m_pnlLocaliza;
}

// The states beside their municipalities.
QSplitter* TfrmUF_Mun::makeGrids()
{
    m_ufModel = new TableModel(m_ctx.format, this);
    m_munModel = new TableModel(m_ctx.format, this);
    // Captions over the stored fields, which the registry's edits keep.
    m_ufModel->setCaptionHeaders(true);
    m_munModel->setCaptionHeaders(true);
    auto* split = new QSplitter(Qt::Horizontal, this);
    auto* ufPane = new QWidget(split);
    auto* ufLay = new QVBoxLayout(ufPane);
    ufLay->setContentsMargins(0, 0, 0, 0);
    ufLay->addWidget(new QLabel(" UF", ufPane));
    m_grdUf = makeTableGrid("grd_uf", m_ufModel, ufPane);
    ufLay->addWidget(m_grdUf);
    auto* munPane = new QWidget(split);
    auto* munLay = new QVBoxLayout(munPane);
    munLay->setContentsMargins(0, 0, 0, 0);
    munLay->addWidget(new QLabel(" Município", munPane));
    m_grdMun = makeTableGrid("grd_mun", m_munModel, munPane);
    munLay->addWidget(m_grdMun);
    // The municipality grid shows code and name; the state's code is the filter.
    connect(m_munModel, &QAbstractItemModel::modelReset, this, [this] {
        // This is applied on each reset, because every setTable call, both on loading and on
        // filtering, replaces the table shown.
        m_grdMun->setColumnHidden(0, true);
        // The width is set only when a third column exists, so a table with fewer fields is left
        // alone.
        if (m_munModel->columnCount() > 2)
            m_grdMun->setColumnWidth(2, 160);
    });
    split->addWidget(ufPane);
    split->addWidget(munPane);
    // The municipality pane takes any extra width.
    split->setStretchFactor(1, 1);
    return split;
}

TfrmUF_Mun::~TfrmUF_Mun() = default;

// The active grid gets a light tint as its base colour, and the other grid returns to the
// application's palette for its class. m_ufActive records which grid is active, for search, delete
// and edit.
void TfrmUF_Mun::setActiveGrid(bool states)
{
    m_ufActive = states;
    QTableView* active = states ? m_grdUf : m_grdMun;
    QTableView* other = states ? m_grdMun : m_grdUf;
    QPalette p = active->palette();
    p.setColor(QPalette::Base, QColor(244, 248, 224));
    active->setPalette(p);
    other->setPalette(QApplication::palette(other));
}

bool TfrmUF_Mun::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn && (watched == m_grdUf || watched == m_grdMun))
        setActiveGrid(watched == m_grdUf);
    if (event->type() == QEvent::KeyRelease && watched == m_grdUf)
        filterMunicipalities();
    // No event is consumed here: after these side effects, each one goes on through the base
    // filter.
    return QDialog::eventFilter(watched, event);
}

// Returns a table row, not a view row. It gives -1 for an empty grid and 0 when nothing is
// current; otherwise it maps the current view row back through the grid's sorting. For example,
// with ten rows and no current cell, it returns 0.
int TfrmUF_Mun::currentRow(QTableView* grid) const
{
    const int rows = grid->model()->rowCount();
    if (rows == 0)
        return -1;
    const int r = grid->currentIndex().row();
    return r < 0 ? 0 : modelRow(grid, r); // the table's row under a sorted grid
}

// Takes a table row, maps it to its view row and makes it current; out-of-range rows, including
// -1, are ignored. Column 1 is used on the municipality grid because that grid's column 0 is
// hidden.
void TfrmUF_Mun::selectRow(QTableView* grid, int row)
{
    if (row >= 0 && row < grid->model()->rowCount())
        grid->setCurrentIndex(grid->model()->index(viewRow(grid, row), grid == m_grdMun ? 1 : 0));
}

// Gives the id_uf of the current state row, and throws when the state grid is empty; callers use
// that throw to mean that no state is selected.
long long TfrmUF_Mun::currentState() const
{
    const int r = currentRow(m_grdUf);
    if (r < 0)
        throw Error("Nenhuma UF selecionada.");
    const Table& t = m_ufModel->table();
    return t.rows[r][t.field("id_uf")].toInt();
}

// Stores the current state as the shared filter and redraws the municipalities. It does nothing
// while the municipality file is not loaded, and any failure, such as an empty state grid, only
// beeps.
void TfrmUF_Mun::filterMunicipalities()
{
    try {
        if (!m_munOpen)
            return;
        m_ctx.state.registryFilterUf = currentState();
        showMunicipalities();
    } catch (const std::exception&) {
        m_ctx.dialogs.beep();
    }
}

void TfrmUF_Mun::showMunicipalities()
{
    if (!m_munOpen)
        return;
    const long long uf = m_ctx.state.registryFilterUf;
    if (uf < 0) { // never filtered: every municipality
        m_munModel->setTable(m_allMunicipalities);
    } else {
        // Rows whose id_uf equals the filter are copied into a new table with the same fields.
        // With a filter of 12, only rows with id_uf 12 are kept, and a code with no municipalities
        // gives an empty grid.
        const int col = m_allMunicipalities.field("id_uf");
        Table shown(m_allMunicipalities.fields);
        for (const Row& r : m_allMunicipalities.rows)
            if (r[col].toInt() == uf)
                shown.rows.push_back(r);
        m_munModel->setTable(std::move(shown));
    }
    // The first municipality becomes current after every redraw, so an earlier municipality
    // selection is not kept.
    selectRow(m_grdMun, 0);
}

bool TfrmUF_Mun::reopen(TableModel* model, const fs::path& file)
{
    // The model is cleared first, so a file that fails to read leaves the grid empty rather than
    // stale.
    model->clear();
    try {
        model->setTable(readTable(file, {}, BlankCells::Empty)); // edited here by hand
        return true;
    } catch (const std::exception& e) {
        m_ctx.dialogs.warning("Erro ao tentar abrir o arquivo\n" + file.string() + "\n\nErro original: " + e.what());
        return false;
    }
}

void TfrmUF_Mun::loadMunicipalities(const fs::path& file)
{
    // m_munOpen goes false before reading, so if the read throws, filtering and showing do nothing
    // and the grid stays empty until a later load succeeds.
    m_munOpen = false;
    m_munModel->clear();
    try {
        m_allMunicipalities = readTable(file, {}, BlankCells::Empty);
        m_munOpen = true;
    } catch (const std::exception& e) {
        m_ctx.dialogs.warning("Erro ao tentar abrir o arquivo\n" + file.string() + "\n\nErro original: " + e.what());
    }
}

void TfrmUF_Mun::reload()
{
    // The first state is selected only when its file was read.
    if (reopen(m_ufModel, m_registry.statesFile()))
        selectRow(m_grdUf, 0);
    loadMunicipalities(m_registry.municipalitiesFile());
}

// Once reload has selected the first state, the refilter shows that state's municipalities and
// stores its code as the new filter, replacing the filter the dialog opened with.
void TfrmUF_Mun::atualizaClick()
{
    reload();
    filterMunicipalities();
}

void TfrmUF_Mun::localizaClick()
{
    // Remembers which grid the search serves, because focus moves to the text box;
    // fechaLocalizaClick gives focus back to that grid.
    m_localizaFromUf = m_grdUf->hasFocus() || m_ufActive;
    m_pnlLocaliza->setFixedHeight(27);
    m_pnlLocaliza->show();
    m_edtLocaliza->setFocus();
}

void TfrmUF_Mun::fechaLocalizaClick()
{
    // The height is set to 0 as well as hidden, matching the fixed height that localizaClick
    // restores.
    m_pnlLocaliza->setFixedHeight(0);
    m_pnlLocaliza->hide();
    (m_localizaFromUf ? m_grdUf : m_grdMun)->setFocus();
    setActiveGrid(m_localizaFromUf);
}

void TfrmUF_Mun::localizaEmGrid(SearchButton button)
{
    // The search runs on the active grid's table and works in table rows, which selectRow maps to
    // view rows.
    QTableView* grid = m_ufActive ? m_grdUf : m_grdMun;
    const Table& table = (m_ufActive ? m_ufModel : m_munModel)->table();
    const std::string text = m_edtLocaliza->text().toStdString();
    const int remembered = currentRow(grid);
    const int size = static_cast<int>(table.rows.size());
    m_status->showMessage(" Procurando...");
    // "Primeira" and "Última" run from the table's ends; "Próxima" and
    // "Anterior" from the row next to the current one, so that pressing them
    // again walks through the matches. An empty text stays on the current row.
    int from = remembered;
    bool forward = true;
    // With ten rows and row 3 current: Next starts at 4 going forward, Previous at 2 going
    // backward, First at 0 going forward and Last at 9 going backward.
    if (!trim(text).empty()) {
        switch (button) {
        case SearchButton::First: from = 0; break;
        case SearchButton::Next: from = remembered + 1; break;
        case SearchButton::Previous: from = remembered - 1; forward = false; break;
        case SearchButton::Last: from = size - 1; forward = false; break;
        }
    }
    // An empty table gives remembered as -1, so the search is skipped and the text is reported as
    // not found.
    const int found = remembered < 0 ? -1 : searchRows(table, text, from, forward);
    if (found >= 0) {
        selectRow(grid, found);
    } else {
        // When nothing matches, the remembered row is made current again.
        selectRow(grid, remembered);
        m_ctx.dialogs.information("Informação não encontrada");
    }
    m_status->clearMessage();
    // When the state grid was searched, the municipalities follow the state that was found.
    if (m_ufActive)
        filterMunicipalities();
}

// Deletes the active grid's current row through the registry, which returns whether a record was
// removed. Nothing happens without a current row, and a municipality also needs a current state,
// whose code is passed with it.
void TfrmUF_Mun::apagaClick()
{
    bool done = false;
    try {
        if (m_ufActive) {
            const int r = currentRow(m_grdUf);
            if (r < 0)
                return;
            const Table& t = m_ufModel->table();
            done = m_registry.deleteState(t.rows[r][t.field("id_uf")].toInt(), t.rows[r][t.field("sigla")].toText());
        } else {
            const int r = currentRow(m_grdMun);
            if (r < 0 || currentRow(m_grdUf) < 0)
                return;
            const Table& t = m_munModel->table();
            done = m_registry.deleteMunicipality(currentState(), t.rows[r][t.field("id_mun")].toInt(),
                                                 t.rows[r][t.field("ds_mun")].toText());
        }
    } catch (const Error& e) {
        // Only Error is caught here; done stays false, so nothing is reloaded.
        m_ctx.dialogs.show(e);
    }
    // After a deletion, both files are reread under a busy guard and the municipalities are
    // refiltered.
    if (done) {
        BusyGuard busy(m_ctx.dialogs);
        atualizaClick();
    }
}

// Fills the editor's boxes from the current rows and runs it; the active grid chooses which panel
// the editor opens on.
void TfrmUF_Mun::openEditor(EditMode mode)
{
    const EditPanel panel = m_ufActive ? EditPanel::State : EditPanel::Municipality;
    EditBoxes shown;
    const int ufRow = currentRow(m_grdUf);
    const Table& uf = m_ufModel->table();
    auto ufText = [&](const char* f) { return ufRow < 0 ? std::string() : uf.rows[ufRow][uf.field(f)].toText(); };
    // State panel: Alter needs a state row and copies its code, abbreviation and name, while
    // Include leaves those boxes as EditBoxes starts them; the municipality boxes get fixed
    // placeholders in both cases.
    if (panel == EditPanel::State) {
        if (mode == EditMode::Alter && ufRow < 0)
            return;
        if (mode == EditMode::Alter)
            shown = {ufText("id_uf"), ufText("sigla"), ufText("ds_uf"), "", ""};
        shown.idMun = "0000";
        shown.dsMun = "<não editável>";
    } else {
        // Municipality panel: a state row is always needed, and its values fill the state boxes.
        // Alter also needs a municipality row, whose code is formatted by mun4.
        if (ufRow < 0)
            return;
        shown = {ufText("id_uf"), ufText("sigla"), ufText("ds_uf"), "", ""};
        if (mode == EditMode::Alter) {
            const int r = currentRow(m_grdMun);
            if (r < 0)
                return;
            const Table& mun = m_munModel->table();
            shown.idMun = mun4(mun.rows[r][mun.field("id_mun")].toInt());
            shown.dsMun = mun.rows[r][mun.field("ds_mun")].toText();
        }
    }
    TfrmUF_Mun_Edicao editor(m_registry, mode, panel, shown, this);
    // When m_editorDriver is set, it runs the editor in place of the modal exec; either way,
    // lastResult decides whether to reload.
    if (m_editorDriver)
        m_editorDriver(editor);
    else
        editor.exec();
    if (editor.lastResult() == SaveResult::Saved) {
        BusyGuard busy(m_ctx.dialogs);
        atualizaClick();
    }
}

// The shared dialogs choose the file; a cancelled or empty choice does nothing.
void TfrmUF_Mun::importa(bool states)
{
    const auto chosen = m_ctx.dialogs.chooseOpenFile("Abrir arquivo");
    if (!chosen || chosen->empty())
        return;
    try {
        if (states) {
            // The grid is cleared before importing, so a failed import leaves it empty; the count
            // reported is the one the registry returns.
            m_ufModel->clear();
            const std::size_t n = m_registry.importStates(*chosen, m_ctx.format);
            reopen(m_ufModel, m_registry.statesFile());
            m_ctx.dialogs.information(std::to_string(n) + " UFs importadas de " + *chosen + ".");
        } else {
            // The municipalities are marked unloaded and cleared before importing, then reread and
            // refiltered by the current state.
            m_munOpen = false;
            m_munModel->clear();
            const std::size_t n = m_registry.importMunicipalities(*chosen, m_ctx.format);
            loadMunicipalities(m_registry.municipalitiesFile());
            filterMunicipalities();
            m_ctx.dialogs.information(std::to_string(n) + " municípios importados de " + *chosen + ".");
        }
    } catch (const Error& e) {
        m_ctx.dialogs.show(e);
    }
}

// SelectedState needs a current state and does nothing without one; every other item passes 0 as
// the state.
void TfrmUF_Mun::exporta(RegistryExport item)
{
    long long uf = 0;
    if (item == RegistryExport::SelectedState) {
        try {
            uf = currentState();
        } catch (const Error&) {
            return;
        }
    }
    try {
        // The progress dialog lives until the export ends and is passed to the registry by
        // address.
        DialogFeedback progress(this, "Exportando...");
        showExportOutcome(m_registry.exportItem(item, uf, m_ctx.format, &progress), m_ctx.dialogs);
    } catch (const Error& e) {
        m_ctx.dialogs.show(e);
    }
}

} // namespace demovia::ui
