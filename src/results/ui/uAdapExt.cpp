/*
 * Imports a projection file made outside the project into its external table, lists the years that
 * file holds, adapts one chosen year into a table by single ages, and sums that table into an
 * age-group view. Each of the three tables has its own tab. The import fills grd_origem and the
 * year list. Processing a year fills grd_idade from the adapted file and grd_faixa_etaria from
 * ageGroupView, and records m_adaptedPath and m_groupStatement for export. Those two strings are
 * cleared on reset and at the start of each processing, so export only offers a grid whose data
 * was loaded, while Localizar searches every open grid for one municipality code.
 */
#include "results/ui/uAdapExt.h"

#include "data/text_exchange.h"
#include "ui/progress_feedback.h"
#include "data/error.h"
#include "data/project.h"
#include "data/table_catalogue.h"
#include "data/text_util.h"
#include "results/adapter.h"
#include "results/presentation.h"
#include "results/year_views.h"
#include "ui/editable_table_model.h"
#include "ui/table_model.h"
#include "ui/municipality_picker.h"
#include "ui/widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <type_traits>

namespace demovia::ui {

namespace {

// Converts through QString::fromStdString, which reads the bytes as UTF-8.
QString q(const std::string& s) { return QString::fromStdString(s); }

// A page holding one grid, read-only over a table model or edited in place
// over an editable one.
template <class Model>
QWidget* gridPage(const char* name, QTableView*& grid, Model* model, QWidget* parent, const char* gridName)
{
    auto* page = new QWidget(parent);
    page->setObjectName(name);
    auto* lay = new QVBoxLayout(page);
    lay->setContentsMargins(0, 0, 0, 0);
    // Chosen at compile time, so Model must be EditableTableModel or a type makeTableGrid accepts;
    // grid is set through the reference so the caller's field holds the new view.
    if constexpr (std::is_same_v<Model, EditableTableModel>)
        grid = makeEditableGrid(gridName, model, page);
    else
        grid = makeTableGrid(gridName, model, page);
    lay->addWidget(grid);
    return page;
}

} // namespace

TfrmAdapExt::TfrmAdapExt(UiContext& ctx, QWidget* parent) : WorkWindow(ctx, parent)
{
    setObjectName("frmAdapExt");
    setWindowTitle("Adaptador de projeções externas ao sistema Demovia");

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(4, 4, 4, 4);

    auto* bar = new QToolBar(this);
    bar->setObjectName("tbr_adaptador");
    m_import = addToolButton(bar, "tb_importa", "&Importa", "Importa arquivo CSV");
    m_export = addToolButton(bar, "tb_exporta", "&Exporta");
    bar->addSeparator();
    auto* munLabel = new QLabel("Município", bar);
    bar->addWidget(munLabel);
    m_mun = new MunicipalityPicker(m_ctx.state, bar);
    m_mun->setObjectName("edt_id_mun");
    // The same text sb_localizarClick passes to code() as its fallback when the field is blank.
    m_mun->setText("0000");
    m_mun->setFixedWidth(m_mun->minimumWidth());
    munLabel->setBuddy(m_mun);
    bar->addWidget(m_mun);
    m_search = new QPushButton("&Localizar", bar);
    m_search->setObjectName("sb_localizar");
    m_search->setToolTip("Seleciona os registros, segundo a condição");
    m_search->setAutoDefault(false);
    bar->addWidget(m_search);
    root->addWidget(bar);

    auto* yearStrip = new QWidget(this);
    auto* yearLay = new QHBoxLayout(yearStrip);
    yearLay->setContentsMargins(0, 0, 0, 0);
    auto* yearLabel = new QLabel("Ano a considerar", yearStrip);
    yearLay->addWidget(yearLabel);
    m_years = new QComboBox(yearStrip);
    m_years->setObjectName("cb_ano_projetado");
    m_years->setEditable(false);
    m_years->setToolTip("Escolha o ano projetado a apresentar");
    m_years->setMinimumContentsLength(6);
    yearLabel->setBuddy(m_years);
    yearLay->addWidget(m_years);
    m_process = new QPushButton("&Processar", yearStrip);
    m_process->setObjectName("sb_processar");
    m_process->setToolTip("Traz a projeção do ano escolhido");
    m_process->setAutoDefault(false);
    yearLay->addWidget(m_process);
    m_prorate = new QCheckBox("Com prorrateio", yearStrip);
    m_prorate->setObjectName("cb_prorratear");
    // Checked by default; its state at the moment Processar is clicked goes to adaptYear as the
    // prorating flag.
    m_prorate->setChecked(true);
    yearLay->addWidget(m_prorate);
    yearLay->addStretch(1);
    root->addWidget(yearStrip);

    m_pages = new QTabWidget(this);
    m_pages->setObjectName("pc_adaptador");
    root->addWidget(m_pages, 1);
    // The external file and the adapted table are edited in place.
    m_origin = new EditableTableModel(ctx.format, ctx.dialogs, this);
    m_ages = new EditableTableModel(ctx.format, ctx.dialogs, this);
    // Persons are never negative, typed or imported.
    m_origin->setFieldRange("POP", ranges::kCount);
    for (const char* f : {"HOM_INT", "MUL_INT", "HOM_DEC", "MUL_DEC"})
        m_ages->setFieldRange(f, ranges::kCount);
    m_groups = new TableModel(ctx.format, this);
    // The edited tables keep their fields under the captions; the groups are
    // only shown.
    m_origin->setCaptionHeaders(true);
    m_ages->setCaptionHeaders(true);
    // Starts with an empty context; processing a year replaces it with the project's own context
    // before any rows are shown.
    m_groups->setPresentation(peopleWithoutTotals({}));
    m_pages->addTab(gridPage("ts_origem", m_gridOrigin, m_origin, m_pages, "grd_origem"), "Arquivo de origem");
    m_pages->addTab(gridPage("ts_idade", m_gridAges, m_ages, m_pages, "grd_idade"), "Por idades simples");
    m_pages->addTab(gridPage("ts_faixa_etaria", m_gridGroups, m_groups, m_pages, "grd_faixa_etaria"),
                    "Por faixas etárias");
    m_pages->setCurrentIndex(0);

    connect(m_import, &QToolButton::clicked, this, [this] { tb_importaClick(); });
    connect(m_export, &QToolButton::clicked, this, [this] { tb_exportaClick(); });
    connect(m_search, &QPushButton::clicked, this, [this] { sb_localizarClick(); });
    // Enter in the municipality field runs the same search as the button.
    connect(m_mun, &QLineEdit::returnPressed, this, [this] { sb_localizarClick(); });
    connect(m_process, &QPushButton::clicked, this, [this] { sb_processarClick(); });
    resize(720, 480);
}

void TfrmAdapExt::resetaForm()
{
    // Emptying m_groupStatement and m_adaptedPath makes export skip the ages and groups grids
    // until a year is processed again; the year list also goes, and projectOpened refills it.
    m_pages->setCurrentIndex(0);
    m_years->clear();
    m_origin->clear();
    m_ages->clear();
    m_groups->clear();
    m_groupStatement.clear();
    m_adaptedPath.clear();
}

void TfrmAdapExt::projectOpened(const ProjectDetails& /*details*/)
{
    // The external file imported earlier, with its years, so that a reopened
    // project can be adapted without importing again.
    if (m_ctx.state.projectDir.empty())
        return;
    // open reports whether the table was read, and years are listed only then, so a project
    // without an imported file keeps an empty list and Processar does nothing.
    if (m_origin->open(m_ctx.state.projectDir / tables::kExterno))
        addYears(externalYears(m_ctx.state.projectDir));
}

// Each year once: a year already listed is not listed again.
void TfrmAdapExt::addYears(const std::vector<std::string>& years)
{
    // findText matches exactly, so {"2020", "2025", "2020"} adds two entries, and a year already
    // listed by an earlier call keeps its place.
    for (const auto& y : years)
        if (m_years->findText(q(y)) < 0)
            m_years->addItem(q(y));
}


void TfrmAdapExt::tb_importaClick()
{
    try {
        const auto chosen = m_ctx.dialogs.chooseOpenFile("Abrir arquivo");
        // A cancelled dialog or an empty path leaves the table and the year list untouched.
        if (!chosen || chosen->empty())
            return;
        // The grid is emptied before the import and reopened after it whatever the outcome, so it
        // shows the external table as it is on disk afterwards.
        m_origin->clear();
        std::optional<std::vector<std::string>> years;
        ReadReport read;
        try {
            BusyGuard busy(m_ctx.dialogs);
            // When importExternal throws, years stays empty, so an Error is shown below and the
            // years already listed remain.
            years = importExternal(m_ctx.state.appDir, m_ctx.state.projectDir, m_ctx.state.ufCode(), *chosen,
                                   m_ctx.format, std::nullopt, &read);
        } catch (const Error& e) {
            m_ctx.dialogs.show(e);
        } catch (...) {
            // Any other exception reopens the table before passing on to the outer handler, which
            // reports it.
            m_origin->open(m_ctx.state.projectDir / tables::kExterno);
            throw;
        }
        // The list follows the file just imported: the years of the one it
        // replaced are gone with it.
        if (years) {
            m_years->clear();
            addYears(*years);
        }
        m_origin->open(m_ctx.state.projectDir / tables::kExterno);
        // The summary, with the read report's text, appears only after an import that returned
        // years.
        if (years)
            m_ctx.dialogs.information("Totais externos importados.\n\n" + read.text());
    } catch (const std::exception& e) {
        reportGeneral(e);
    }
}

void TfrmAdapExt::sb_processarClick()
{
    // No year listed or none chosen: nothing to process.
    if (m_years->currentIndex() < 0)
        return;
    const std::string year = m_years->currentText().toStdString();
    try {
        // Everything from an earlier year is dropped first, so a failure below leaves the ages and
        // groups grids empty and export skips them.
        m_ages->clear();
        m_groups->clear();
        m_groupStatement.clear();
        m_adaptedPath.clear();
        try {
            // adaptYear writes the adapted table for this year; a failure is shown and nothing is
            // opened.
            adaptYear(m_ctx.state.appDir, m_ctx.state.projectDir, year, m_prorate->isChecked(), m_ctx.dialogs);
        } catch (const Error& e) {
            m_ctx.dialogs.show(e);
            return;
        }
        try {
            BusyGuard busy(m_ctx.dialogs);
            const fs::path adapted = adaptedFile(m_ctx.state.projectDir, year);
            m_ages->open(adapted);
            // Recorded only after the adapted file opened, as the source export uses for
            // grd_idade.
            m_adaptedPath = adapted.string();
            // The age-group view summed from the table just read; export and
            // print run the statement of the same view.
            m_groups->setPresentation(
                peopleWithoutTotals(presentationContext(m_ctx.state.appDir, m_ctx.state.ufCode())));
            // Summed from the table already loaded in m_ages, not read again from disk.
            m_groups->setTable(ageGroupView(m_ages->table()));
            m_groupStatement = ageGroupStatement(m_ctx.state.projectDir, year);
        } catch (const Error& e) {
            m_ctx.dialogs.warning(std::string("Não foi possível concluir a adaptação.\n\nErro original: ") + e.what());
            return;
        }
        // Shows the ages tab with its grid focused, which is also the grid export then looks at.
        m_pages->setCurrentIndex(1);
        m_gridAges->setFocus();
    } catch (const std::exception& e) {
        reportGeneral(e);
    }
}

void TfrmAdapExt::sb_localizarClick()
{
    try {
        // A blank field falls back to "0000"; showCode writes back into the field the code that
        // will be searched.
        const std::string code = m_mun->code("0000");
        m_mun->showCode(code);
        BusyGuard busy(m_ctx.dialogs);
        const std::pair<TableModel*, QTableView*> views[] = {
            {m_origin, m_gridOrigin}, {m_ages, m_gridAges}, {m_groups, m_gridGroups}};
        for (const auto& [model, grid] : views) {
            // Models with no table loaded are skipped; each open one is searched on its "mun"
            // field for the same code.
            if (!model->isOpen())
                continue;
            locateInGrid(grid, *model, "mun", code);
        }
    } catch (const Error& e) {
        m_ctx.dialogs.show(e);
    } catch (const std::exception& e) {
        reportGeneral(e); // a code that is not a whole number: nothing is searched
    }
}

void TfrmAdapExt::tb_exportaClick()
{
    try {
        // What is exported is read from the file: the row being changed goes there first.
        m_origin->commitRow();
        m_ages->commitRow();
        std::string statement;
        // The grid holding keyboard focus picks the source: the external table by folder and name,
        // the adapted table by its recorded path, or the stored group statement. With no grid
        // focused, or nothing loaded behind it, the statement stays empty and nothing happens.
        if (m_gridOrigin->hasFocus() && m_origin->isOpen())
            statement = "select * from " + quotedTable(folderText(m_ctx.state.projectDir) + tables::kExterno) + ";";
        else if (m_gridAges->hasFocus() && !m_adaptedPath.empty())
            statement = "select * from " + quotedTable(m_adaptedPath) + ";";
        else if (m_gridGroups->hasFocus() && !m_groupStatement.empty())
            statement = m_groupStatement;
        if (statement.empty())
            return;
        // The progress feedback lives until exportStatement returns, and its outcome goes to
        // showExportOutcome.
        DialogFeedback progress(this, "Exportando...");
        showExportOutcome(exportStatement(statement, m_ctx.format, m_ctx.dialogs, &progress), m_ctx.dialogs);
    } catch (const Error& e) {
        m_ctx.dialogs.show(e);
    } catch (const std::exception& e) {
        reportGeneral(e);
    }
}

} // namespace demovia::ui
