/*
 * Work window for three imported tables of the larger area: projection, fertility rates and
 * survival ratios at birth, one tab each. The survival tab also shows the grid of that table's
 * means and the sex ratio at birth. kByPage ties each tab index to a LargerAreaTable, and slot
 * turns that enum into the index of m_grid and m_model. Import reads a file for the current tab
 * through importLargerArea with a progress bar, then redisplays the tables from the project folder
 * whatever the outcome. The sex ratio box is checked when it loses the focus and goes to and from
 * ProjectDetails::rsnHom.
 */
#include "data/ui/uProjCenso.h"

#include "data/table_catalogue.h"
#include "data/value_ranges.h"
#include "data/ui/uCensos.h"
#include "results/presentation.h"
#include "ui/progress_feedback.h"
#include "ui/table_model.h"
#include "ui/widgets.h"

#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace demovia::ui {

namespace {

// The same order in which the constructor adds the tabs, so tab index i imports into kByPage[i].
const LargerAreaTable kByPage[] = {LargerAreaTable::PopProj, LargerAreaTable::TxFec, LargerAreaTable::RelNas};

// The result indexes the three-element arrays m_grid and m_model, so every table used here must
// give a value from 0 to 2.
int slot(LargerAreaTable t) { return static_cast<int>(t); }

// Captions and fixed decimals over the tables as stored; the projection's
// persons are whole, the survival ratios' HOM and MUL are ratios.
std::shared_ptr<const PresentationContext> people(const AppState& state, bool survival)
{
    // The survival flag picks birthSurvivalLooks for the survival ratios and their means, and
    // wholeCountLooks for the other tables.
    PresentationContext p = presentationContext(state.appDir, state.ufCode());
    p.looks = survival ? birthSurvivalLooks() : wholeCountLooks();
    return peopleWithoutTotals(std::move(p));
}

QWidget* gridPage(const char* name, QTableView*& grid, TableModel* model, QWidget* parent, const char* gridName)
{
    auto* page = new QWidget(parent);
    page->setObjectName(name);
    auto* lay = new QVBoxLayout(page);
    lay->setContentsMargins(0, 0, 0, 0);
    // grid is filled through the reference, so the caller's m_grid slot holds the view once the
    // page is built.
    grid = makeTableGrid(gridName, model, page);
    lay->addWidget(grid);
    return page;
}

} // namespace

TfrmProjCenso::TfrmProjCenso(UiContext& ctx, QWidget* parent) : WorkWindow(ctx, parent)
{
    setObjectName("frmProjCenso");
    setWindowTitle("Projeção do Censo (Área maior)");

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(4, 4, 4, 4);

    auto* bar = new QToolBar(this);
    bar->setObjectName("tbr_proj_censo");
    m_import = addToolButton(bar, "tb_importa", "&Importa", "Importa arquivo para a guia selecionada");
    root->addWidget(bar);

    m_pages = new QTabWidget(this);
    m_pages->setObjectName("pc_proj_censo");
    m_pages->setTabPosition(QTabWidget::West);
    root->addWidget(m_pages, 1);
    // The import's progress, shown only while it runs.
    m_progress = new QProgressBar(this);
    m_progress->setObjectName("pb_importa");
    m_progress->hide();
    root->addWidget(m_progress);

    // Each model is parented to the window and must exist before gridPage hands it to its grid.
    for (auto& m : m_model)
        m = new TableModel(this);
    m_averaged = new TableModel(this);

    m_pages->addTab(gridPage("ts_projecao", m_grid[slot(LargerAreaTable::PopProj)],
                             m_model[slot(LargerAreaTable::PopProj)], m_pages, "Grade_Buscar"),
                    "Projeções");
    m_pages->addTab(gridPage("ts_txfec", m_grid[slot(LargerAreaTable::TxFec)], m_model[slot(LargerAreaTable::TxFec)],
                             m_pages, "Tx_Fecundidade"),
                    "Tx. Fecundidade");

    // Survival ratios: the imported table and its means side by side, the sex
    // ratio at birth below.
    auto* relnas = new QWidget(m_pages);
    relnas->setObjectName("ts_relnas");
    auto* relLay = new QVBoxLayout(relnas);
    relLay->setContentsMargins(0, 0, 0, 0);
    m_splitter = new QSplitter(Qt::Horizontal, relnas);
    m_splitter->setObjectName("spl_relnas");
    auto* original = new QGroupBox(" Arquivo original", m_splitter);
    auto* origLay = new QVBoxLayout(original);
    // The survival grid is built here, not through gridPage, because its page holds a splitter and
    // the sex ratio box.
    m_grid[slot(LargerAreaTable::RelNas)] = makeTableGrid("Rel_SobNasc", m_model[slot(LargerAreaTable::RelNas)], original);
    origLay->addWidget(m_grid[slot(LargerAreaTable::RelNas)]);
    auto* means = new QGroupBox(" Médias (uma linha a menos)", m_splitter);
    auto* meansLay = new QVBoxLayout(means);
    m_averagedGrid = makeTableGrid("Rel_SobNasc_Med", m_averaged, means);
    meansLay->addWidget(m_averagedGrid);
    m_splitter->addWidget(original);
    m_splitter->addWidget(means);
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({10000, 10000}); // half and half until the person moves the divider
    relLay->addWidget(m_splitter, 1);

    auto* ratioBox = new QGroupBox(" Informe a razão de sexo ao nascimento", relnas);
    auto* ratioLay = new QHBoxLayout(ratioBox);
    ratioLay->addWidget(new QLabel("Para cada 100 nascimentos femininos, existem", ratioBox));
    m_sexRatio = new QLineEdit(ratioBox);
    m_sexRatio->setObjectName("Ed_QtdHom");
    m_sexRatio->setMaxLength(3);
    // The box is sized for four zeros plus padding, enough for the three digits setMaxLength
    // allows.
    m_sexRatio->setFixedWidth(m_sexRatio->fontMetrics().horizontalAdvance("0000") + 16);
    // The window filters its own box, so eventFilter below can keep the value on focus in and
    // check it on focus out.
    m_sexRatio->installEventFilter(this);
    ratioLay->addWidget(m_sexRatio);
    ratioLay->addWidget(new QLabel("nascimentos masculinos", ratioBox));
    ratioLay->addStretch(1);
    relLay->addWidget(ratioBox);
    m_pages->addTab(relnas, "Rel. de Sobrev. ao Nasc.");

    // This starts at 100 until resetaForm or projectOpened replaces it.
    m_sexRatio->setText("100");
    m_pages->setCurrentIndex(0);

    connect(m_import, &QToolButton::clicked, this, [this] { tb_importaClick(); });
    resize(640, 480);
}

void TfrmProjCenso::resetaForm()
{
    m_sexRatio->setText(QString::fromStdString(defaultSexRatio ? defaultSexRatio() : std::string("105")));
    // With every model emptied and the first tab shown, the window looks as it does with no
    // project open.
    for (auto* m : m_model)
        m->clear();
    m_averaged->clear();
    m_pages->setCurrentIndex(0);
}

void TfrmProjCenso::projectOpened(const ProjectDetails& details)
{
    // The stored ratio is shown as it is, without the range check that applies when the box loses
    // the focus.
    m_sexRatio->setText(QString::fromStdString(details.rsnHom));
    // A damaged table throws: the project opener reports it.
    for (LargerAreaTable t : kByPage)
        showTable(t);
    // The means grid is loaded here because its file is separate from the three tables.
    showAveraged();
}

void TfrmProjCenso::storeDetails(ProjectDetails& details) const { details.rsnHom = sexRatioText(); }

std::string TfrmProjCenso::sexRatioText() const { return m_sexRatio->text().toStdString(); }

void TfrmProjCenso::showTable(LargerAreaTable t)
{
    TableModel* m = m_model[slot(t)];
    // With no project folder the grid is emptied. Otherwise the file named by largerAreaFile is
    // loaded from the project folder, and only the RelNas table takes the survival presentation.
    if (m_ctx.state.projectDir.empty())
        m->clear();
    else {
        m->setPresentation(people(m_ctx.state, t == LargerAreaTable::RelNas));
        m->load(m_ctx.state.projectDir / largerAreaFile(t));
    }
}

void TfrmProjCenso::showAveraged()
{
    if (m_ctx.state.projectDir.empty())
        m_averaged->clear();
    else {
        m_averaged->setPresentation(people(m_ctx.state, true));
        m_averaged->load(m_ctx.state.projectDir / tables::kRelNasMean);
    }
}

void TfrmProjCenso::tb_importaClick()
{
    const int page = m_pages->currentIndex();
    // No tab (index -1), or an index past kByPage, imports nothing.
    if (page < 0 || page > 2)
        return;
    const LargerAreaTable table = kByPage[page];
    try {
        const auto chosen = m_ctx.dialogs.chooseOpenFile("Abrir arquivo");
        // A cancelled file dialog, or an empty name, ends the import with nothing changed.
        if (!chosen || chosen->empty())
            return;
        // The core keeps the tables as they were when the import fails, so the
        // grids show the tables on disk whatever the outcome.
        const auto refresh = [this, table] {
            showTable(table);
            if (table == LargerAreaTable::RelNas)
                showAveraged();
        };
        // The indicators workbook holds no survival ratios, only the infant
        // mortality they can be derived from: the person says whether to.
        bool fromInfantMortality = false;
        // The file's format is recognised only on the survival tab. Refusing the question ends the
        // import before importLargerArea runs.
        if (table == LargerAreaTable::RelNas && recognise(*chosen) == PublishedFormat::IbgeIndicators) {
            if (!m_ctx.dialogs.confirm("O arquivo " + *chosen +
                                       " é a planilha de indicadores da projeção do IBGE.\n\n"
                                       "Calcular a sobrevivência ao nascer a partir da mortalidade infantil por sexo?"))
                return;
            fromInfantMortality = true;
        }
        std::optional<ReadReport> report;
        try {
            BusyGuard busy(m_ctx.dialogs);
            // BusyGuard and BarFeedback are scoped to the import call, so both are destroyed
            // before any refresh or message.
            BarFeedback progress(m_progress);
            report = importLargerArea(m_ctx.state.appDir, m_ctx.state.projectDir, m_ctx.state.ufCode(), table,
                                      *chosen, m_ctx.format, &progress, fromInfantMortality);
        } catch (const Error& e) {
            refresh();
            m_ctx.dialogs.show(e);
            return;
        } catch (...) {
            refresh();
            throw;
        }
        refresh();
        // The tab caption, with its '&' removed, names the table. report holds a value here,
        // because every failing path has already returned or thrown.
        m_ctx.dialogs.information("Importação concluída: " + m_pages->tabText(page).remove('&').toStdString() +
                                  ".\n\n" + report->text());
    } catch (const std::exception& e) {
        reportGeneral(e);
    }
}

bool TfrmProjCenso::eventFilter(QObject* watched, QEvent* event)
{
    // dropFilteredKey decides which key presses the box refuses; a refused key is consumed.
    if (watched == m_sexRatio && dropFilteredKey(event))
        return true;
    // The text on entering is what gets restored if the box is left holding an unusable ratio.
    if (watched == m_sexRatio && event->type() == QEvent::FocusIn)
        m_sexRatioKept = m_sexRatio->text();
    if (watched == m_sexRatio && event->type() == QEvent::FocusOut) {
        // A ratio outside 90..120 is put back before the message, so the
        // focus the message takes finds a value that passes.
        if (const auto problem = sexRatioProblem(m_sexRatio->text().toStdString())) {
            // Example: kept '105', typed '130'. sexRatioProblem reports it, the box goes back to
            // '105', and only then does the warning appear.
            m_sexRatio->setText(m_sexRatioKept);
            m_ctx.dialogs.warning("A razão de sexo ao nascimento não foi aceita: " + *problem +
                                  ".\nDigite um valor de 90 a 120; o valor anterior foi mantido.");
        }
    }
    // Every event, including the sex ratio's focus events, still goes on to WorkWindow's filter.
    return WorkWindow::eventFilter(watched, event);
}

} // namespace demovia::ui
