/*
 * Edits the K modifier models of a project through a KModifiers core, m_core, which holds the
 * table and the selected model; the window only shows and collects. showModels and showRows refill
 * the model list and the grid from the core, and the grid shows a copy of only the selected
 * model's rows. Each command runs through guarded, which first calls prepare so the core works on
 * the current application and project folders, then shows any failure. The municipality combo is
 * filled on demand from the grouped census totals, and the core's reset callback resets the whole
 * window.
 */
#include "results/ui/uK_Mod.h"

#include "data/error.h"
#include "results/presentation.h"
#include "ui/table_model.h"
#include "ui/municipality_picker.h"
#include "ui/widgets.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace demovia::ui {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// The municipality list: opened while empty, it is built first.
class MunCombo : public QComboBox {
public:
    using QComboBox::QComboBox;
    std::function<void()> onOpenEmpty;
    void showPopup() override
    {
        // onOpenEmpty runs only while count() is zero, so a built list is not rebuilt; if building
        // fails the popup opens empty.
        if (count() == 0 && onOpenEmpty)
            onOpenEmpty();
        QComboBox::showPopup();
    }
};

QPushButton* button(QWidget* parent, const char* name, const char* text, const char* hint)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setToolTip(hint);
    b->setAutoDefault(false);
    return b;
}

} // namespace

TfrmK_Mod::TfrmK_Mod(UiContext& ctx, QWidget* parent) : WorkWindow(ctx, parent), m_core(ctx.dialogs)
{
    setObjectName("frmK_Mod");
    setWindowTitle("Modificadores de fator K");
    // Only the maximize button is removed; the other window buttons stay.
    setWindowFlags(windowFlags() & ~Qt::WindowMaximizeButtonHint);
    // Emptying the file resets the whole window, controls included.
    m_core.onReset = [this] { resetaForm(); };

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(4, 4, 4, 4);

    root->addWidget(makeToolBar());

    auto* body = new QHBoxLayout;
    root->addLayout(body, 1);

    auto* left = new QGroupBox(" Modelos disponíveis", this);
    auto* leftLay = new QVBoxLayout(left);
    m_models = new QListWidget(left);
    m_models->setObjectName("lb_modelos");
    m_models->setSortingEnabled(true);
    leftLay->addWidget(m_models);
    left->setFixedWidth(200);
    body->addWidget(left);

    auto* right = new QVBoxLayout;
    body->addLayout(right, 1);
    right->addWidget(makeEntryBox());

    m_gridModel = new TableModel(ctx.format, this);
    // An empty context until projectOpened sets the project's own.
    m_gridModel->setPresentation(peopleWithoutTotals(PresentationContext{}));
    m_grid = makeTableGrid("grd_k_mod", m_gridModel, this);
    right->addWidget(m_grid, 1);
    auto* bbRemover = button(this, "bb_remover", "&Remover linha", "Remove o modificador selecionado");
    auto* removeRow = new QHBoxLayout;
    removeRow->addStretch(1);
    removeRow->addWidget(bbRemover);
    right->addLayout(removeRow);

    connect(bbRemover, &QPushButton::clicked, this, [this] { bb_removerClick(); });
    // A click on the list or a key in it selects the model.
    connect(m_models, &QListWidget::itemClicked, this, [this] { selectModel(m_models->currentRow()); });
    connect(m_models, &QListWidget::currentRowChanged, this, [this](int row) {
        // Skipping the row already selected avoids a second select; selectModel blocks the list's
        // signals, so its own setCurrentRow does not come back here.
        if (row != m_core.selected())
            selectModel(row);
    });

    resize(720, 420);
    // The initial choices, without the question of a reset.
    m_sexo->setCurrentIndex(0);
    m_operacao->setCurrentIndex(0);
    m_faixa->setCurrentIndex(0);
    m_valor->setText("2");
}

// The tool bar: the file, the models and the municipality list.
QToolBar* TfrmK_Mod::makeToolBar()
{
    auto* bar = new QToolBar(this);
    bar->setObjectName("tbr_k_mod");
    auto* tbZera = addToolButton(bar, "tb_novo_arquivo", "&Zerar arquivo", "Zera a lista de modificadores");
    bar->addSeparator();
    auto* tbNovo = addToolButton(bar, "tb_novo_modelo", "&Novo modelo", "Novo conjunto de modificadores");
    auto* tbExclui = addToolButton(bar, "tb_exclui_modelo", "Excluir modelo", "Exclui conjunto de modificadores");
    auto* tbLista = addToolButton(bar, "tb_lista_mun", "&Lista de municípios", "Atualiza lista de municípios");

    connect(tbZera, &QToolButton::clicked, this, [this] { tb_novo_arquivoClick(); });
    connect(tbNovo, &QToolButton::clicked, this, [this] { tb_novo_modeloClick(); });
    connect(tbExclui, &QToolButton::clicked, this, [this] { tb_exclui_modeloClick(); });
    connect(tbLista, &QToolButton::clicked, this, [this] { tb_lista_munClick(); });
    return bar;
}

// The box where a modifier is typed: municipality, sex, age group, operation
// and value, with the buttons that insert it or replace the selected one.
QGroupBox* TfrmK_Mod::makeEntryBox()
{
    auto* entry = new QGroupBox(" Inserindo modificadores", this);
    auto* grid = new QGridLayout(entry);
    auto* munCombo = new MunCombo(entry);
    // The list is built the first time the popup opens while it is empty.
    munCombo->onOpenEmpty = [this] { buildMunicipalityList(); };
    m_mun = munCombo;
    m_mun->setObjectName("cb_mun");
    m_mun->setMinimumContentsLength(24);
    // Found by code or name; the list is read at the first letter typed, as when it opens.
    m_mun->setEditable(true);
    connect(m_mun->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& t) {
        if (m_mun->count() > 0)
            return;
        // Building clears the combo and adding items makes the first entry current, which replaces
        // the edit text, so the text typed so far is put back.
        buildMunicipalityList();
        m_mun->setEditText(t);
    });
    addMunicipalitySearch(m_mun, m_ctx.state);
    m_sexo = new QComboBox(entry);
    m_sexo->setObjectName("cb_sexo");
    m_sexo->addItems({"Ambos", "Homem", "Mulher"});
    m_faixa = new QComboBox(entry);
    m_faixa->setObjectName("cb_faixa");
    m_faixa->addItem("Todas");
    // Index 0 is "Todas" and the rest hold the group numbers themselves, so currentText is "Todas"
    // or "1" to "17".
    for (int g = 1; g <= 17; ++g)
        m_faixa->addItem(QString::number(g));
    m_operacao = new QComboBox(entry);
    m_operacao->setObjectName("cb_operacao");
    m_operacao->addItems({"Potência", "Raiz"});
    m_valor = new QLineEdit(entry);
    m_valor->setObjectName("edt_valor");
    // One character only, like the default "2"; the width still fits three digits plus 16 pixels.
    m_valor->setMaxLength(1);
    m_valor->setFixedWidth(m_valor->fontMetrics().horizontalAdvance("000") + 16);
    // Keys reach eventFilter first, which can drop them before the field sees them.
    m_valor->installEventFilter(this);
    auto* bbInserir = button(entry, "bb_inserir", "&Inserir", "Insere um novo modificador");
    auto* bbAlterar = button(entry, "bb_alterar", "&Alterar", "Substitui as instruções do modificador selecionado");
    grid->addWidget(new QLabel(" Município", entry), 0, 0);
    grid->addWidget(m_mun, 0, 1, 1, 3);
    grid->addWidget(new QLabel("Sexo", entry), 1, 0);
    grid->addWidget(m_sexo, 1, 1);
    grid->addWidget(new QLabel("Fx. Etária", entry), 1, 2);
    grid->addWidget(m_faixa, 1, 3);
    grid->addWidget(new QLabel("Operação", entry), 2, 0);
    grid->addWidget(m_operacao, 2, 1);
    grid->addWidget(new QLabel("Valor", entry), 2, 2);
    grid->addWidget(m_valor, 2, 3, Qt::AlignLeft);
    auto* entryButtons = new QHBoxLayout;
    entryButtons->addStretch(1);
    entryButtons->addWidget(bbInserir);
    entryButtons->addWidget(bbAlterar);
    grid->addLayout(entryButtons, 3, 0, 1, 4);

    connect(bbInserir, &QPushButton::clicked, this, [this] { bb_inserirClick(); });
    connect(bbAlterar, &QPushButton::clicked, this, [this] { bb_alterarClick(); });
    return entry;
}

void TfrmK_Mod::prepare() { m_core.setFolders(m_ctx.state.appDir, m_ctx.state.projectDir); }

void TfrmK_Mod::resetaForm()
{
    m_core.reset();
    showModels();
    m_sexo->setCurrentIndex(0);
    m_operacao->setCurrentIndex(0);
    m_faixa->setCurrentIndex(0);
    m_valor->setText("2");
    // Asked only when a list was built and no new project is being made; a yes empties it so it is
    // rebuilt on the next opening or typed letter. The mark is consumed by every reset, whether
    // asked or not.
    if (m_mun->count() > 0 && !m_ctx.state.newProjectMark &&
        m_ctx.dialogs.confirm("A lista de municípios já foi montada.\n\nRefazê-la"))
        m_mun->clear();
    m_ctx.state.newProjectMark = false;
}

void TfrmK_Mod::projectOpened(const ProjectDetails& /*details*/)
{
    prepare();
    // The grid's presentation takes the project's context before any rows are shown.
    m_gridModel->setPresentation(peopleWithoutTotals(presentationContext(m_ctx.state.appDir, m_ctx.state.ufCode())));
    try {
        m_core.projectOpened();
    } catch (const Error& e) {
        m_ctx.dialogs.show(e); // no file to keep the models in: the window stays empty
    }
    // Runs after a failure too, so the list and grid match whatever the core then holds.
    showModels();
}

void TfrmK_Mod::buildMunicipalityList()
{
    // Emptied first, so a failed or empty read leaves no stale entries.
    m_mun->clear();
    std::vector<std::string> entries;
    try {
        BusyGuard busy(m_ctx.dialogs);
        entries = municipalityEntries(m_ctx.state.appDir, m_ctx.state.projectDir, m_ctx.state.ufCode());
    } catch (const Error&) {
        // No grouped totals yet: the same as an empty result.
    }
    // The warning leaves the list empty, so the next opening of the popup or the next typed letter
    // tries again.
    if (entries.empty()) {
        m_ctx.dialogs.warning("Nenhum município disponível.\n\nUse o botão AGRUPA da tela dos censos de origem para\n"
                              "ter acesso às opções da tela de modificadores de K");
        return;
    }
    for (const std::string& e : entries)
        m_mun->addItem(q(e));
}

void TfrmK_Mod::selectModel(int index)
{
    // The core decides the selection; the list then follows m_core.selected() rather than index.
    m_core.select(index);
    // Blocks currentRowChanged so setting the row here does not call selectModel again.
    const QSignalBlocker block(m_models);
    m_models->setCurrentRow(m_core.selected());
    // With nothing selected, any highlighted entry is cleared too.
    if (m_core.selected() < 0)
        m_models->clearSelection();
    showRows();
}

std::vector<KModifier> TfrmK_Mod::selectedModifiers() const
{
    // modifiersAt reads the selected model's rows out of the core's full table.
    return modifiersAt(m_core.table(), m_core.modelRows());
}

void TfrmK_Mod::showModels()
{
    {
        // Blocks currentRowChanged while refilling, so clearing and re-adding rows selects no
        // model; the block ends before showRows.
        const QSignalBlocker block(m_models);
        m_models->clear();
        for (const std::string& m : m_core.models())
            m_models->addItem(q(m));
        m_models->setCurrentRow(m_core.selected());
    }
    showRows();
}

void TfrmK_Mod::showRows()
{
    // With no table open, the grid is emptied.
    if (!m_core.isOpen()) {
        m_gridModel->clear();
        return;
    }
    // A copy with the table's fields and only the rows visibleRows lists, in that order; the grid
    // model takes it over.
    Table shown(m_core.table().fields);
    for (std::size_t i : m_core.visibleRows())
        shown.rows.push_back(m_core.table().rows[i]);
    m_gridModel->setTable(std::move(shown));
    // The first row becomes current so that Alterar and Remover have a row to act on.
    if (m_gridModel->rowCount() > 0)
        m_grid->selectRow(0);
}

int TfrmK_Mod::currentRow() const
{
    // The row of the current cell, as the table holds it (the grid may be sorted).
    const QModelIndex at = m_grid->currentIndex();
    // With no current cell, row 0 is passed on to change and removeRow.
    return at.isValid() ? modelRow(m_grid, at.row()) : 0;
}

KModifierInput TfrmK_Mod::input() const
{
    // Aggregate order is municipality, sex, operation, value, age group, which must match
    // KModifierInput's member order rather than the screen layout.
    return {m_mun->currentText().toStdString(), m_sexo->currentText().toStdString(),
            m_operacao->currentText().toStdString(), m_valor->text().toStdString(),
            m_faixa->currentText().toStdString()};
}

void TfrmK_Mod::guarded(const std::function<void()>& command)
{
    // Folders are refreshed before every command, so a command run after a project change uses the
    // new project.
    prepare();
    try {
        command();
    } catch (const Error& e) {
        m_ctx.dialogs.show(e);
    } catch (const std::exception& e) {
        reportGeneral(e);
    }
}

void TfrmK_Mod::tb_novo_arquivoClick()
{
    guarded([this] {
        m_core.emptyFile();
        showModels();
    });
}

void TfrmK_Mod::tb_novo_modeloClick()
{
    guarded([this] {
        const auto typed = m_ctx.dialogs.inputBox("Novo modelo (15 caracteres)", "Digite um apelido", "");
        m_core.newModel(typed);
        showModels();
    });
}

void TfrmK_Mod::tb_exclui_modeloClick()
{
    guarded([this] {
        // The list is refilled only when the core reports a deletion.
        if (m_core.deleteModel())
            showModels();
    });
}

void TfrmK_Mod::bb_inserirClick()
{
    guarded([this] {
        const bool wasOpen = m_core.isOpen();
        // Refreshes when the insert succeeded, or when the core's open state changed during the
        // call even though insert returned false.
        if (m_core.insert(input()) || wasOpen != m_core.isOpen())
            showModels();
    });
}

void TfrmK_Mod::bb_alterarClick()
{
    guarded([this] {
        const int row = currentRow();
        if (m_core.change(input(), row)) {
            showRows();
            // showRows made row 0 current; viewRow maps the changed row's table position back into
            // the possibly sorted grid so that row is selected again.
            m_grid->selectRow(viewRow(m_grid, row));
        }
    });
}

void TfrmK_Mod::bb_removerClick()
{
    guarded([this] {
        // After a removal the grid is rebuilt with its first row current.
        if (m_core.removeRow(currentRow()))
            showRows();
    });
}

bool TfrmK_Mod::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true swallows the event; everything else goes to the base filter.
    if (watched == m_valor && dropFilteredKey(event))
        return true;
    return WorkWindow::eventFilter(watched, event);
}

} // namespace demovia::ui
