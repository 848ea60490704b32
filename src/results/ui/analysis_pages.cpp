/*
 * Builds the two analysis pages, one showing the indicators of the state or of a chosen
 * municipality and one listing the plausibility checks per municipality, plus the helpers that
 * turn a ResultSet into the Table a grid shows. Each page keeps an AnalysisSource given by
 * setSource, which drops whatever was computed, so the next time the page is shown showEvent
 * computes it again. Data flows from the computation (computeProjectIndicators or checkProject)
 * into an optional cache, then through shownRows and tableOfResult into the TableModel. Export and
 * print both call shownRows, so they output exactly the rows the grid holds, and both warn instead
 * of acting when there are none.
 */
#include "results/ui/analysis_pages.h"

#include "data/error.h"
#include "data/text_exchange.h"
#include "data/text_util.h"
#include "results/ui/uRel_01.h"
#include "ui/table_model.h"
#include "ui/municipality_picker.h"
#include "ui/widgets.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace demovia::ui {

// A column is numeric when any row's cell in it is a number: width 19 with its listed decimals, a
// negative or missing count becoming 0. Otherwise it is text as wide as its longest cell, at least
// 1; cells "3550308" and "UF" give 'C' of width 7.
Table tableOfResult(const ResultSet& rs)
{
    Table t;
    for (std::size_t c = 0; c < rs.columns.size(); ++c) {
        // The decimals list may be shorter than the columns; -1 then stands for "not given" and is
        // clamped to 0 below.
        const int d = c < rs.decimals.size() ? rs.decimals[c] : -1;
        bool numeric = false;
        std::size_t width = 1;
        for (const Row& r : rs.rows)
            if (c < r.size()) {
                numeric = numeric || r[c].isNumber();
                width = std::max(width, r[c].toText().size());
            }
        t.fields.push_back(numeric ? FieldDef{rs.columns[c], 'N', 19, std::max(d, 0)}
                                   : FieldDef{rs.columns[c], 'C', static_cast<int>(width), 0});
    }
    t.rows = rs.rows;
    return t;
}

// Copies the people context, or a default one when it is null, so the shared context is left
// untouched while this copy turns the state total off.
std::shared_ptr<const PresentationContext> analysisPresentation(const std::shared_ptr<const PresentationContext>& people)
{
    auto shown = std::make_shared<PresentationContext>(people ? *people : PresentationContext{});
    shown->stateTotal = false;
    return shown;
}

namespace {

// A read-only grid whose rows are sorted through makeGridSortable; rows are sized from the font
// height plus 6.
QTableView* sortedGrid(const char* name, TableModel* model, QWidget* parent)
{
    auto* grid = new QTableView(parent);
    grid->setObjectName(name);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    makeGridSortable(grid, model);
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    // Connected to the model the grid holds after makeGridSortable, so each new table set on the
    // page refits the columns.
    QObject::connect(grid->model(), &QAbstractItemModel::modelReset, grid, &QTableView::resizeColumnsToContents);
    return grid;
}

// Empty rows give a warning without asking for a file; a cancelled or empty file name returns
// silently.
void exportRows(UiContext& ctx, const ResultSet& rows, const std::string& sheet)
{
    if (rows.rows.empty()) {
        ctx.dialogs.warning("Sem registros a exportar");
        return;
    }
    const std::optional<std::string> file = ctx.dialogs.chooseSaveFile();
    if (!file || file->empty())
        return;
    try {
        // The busy guard ends with the try block, before either the error or the success message
        // is shown.
        BusyGuard busy(ctx.dialogs);
        writeExportFile(*file, rows, ctx.format, sheet);
    } catch (const std::exception& e) {
        ctx.dialogs.warning(std::string("Erro ao tentar gravar o arquivo.\n\nErro original: ") + e.what());
        return;
    }
    // Reached only when writeExportFile returned without throwing.
    ctx.dialogs.information("Arquivo " + *file + "\ncriado com sucesso");
}

// The report goes to the page's show callback when one is set, otherwise to previewReport; empty
// rows only give a warning.
void printRows(UiContext& ctx, const ReportLayout& layout, const ResultSet& rows,
               const std::function<void(const ReportDocument&)>& show)
{
    if (rows.rows.empty()) {
        ctx.dialogs.warning("Sem registros a imprimir");
        return;
    }
    try {
        const ReportDocument doc = produceReport(layout, rows, ctx.format, reportTextWidth());
        if (show)
            show(doc);
        else
            previewReport(doc);
    } catch (const std::exception& e) {
        ctx.dialogs.warning(std::string("Não foi possível preparar o relatório.\n\nErro original: ") + e.what());
    }
}

QString q(const std::string& s) { return QString::fromStdString(s); }

} // namespace

// ---- Indicadores ------------------------------------------------------------------

IndicatorsPage::IndicatorsPage(UiContext& ctx, std::function<void(const ReportDocument&)>& showReport,
                               QWidget* parent)
    : QWidget(parent), m_ctx(ctx), m_showReport(showReport)
{
    setObjectName("ts_indicadores");
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    auto* strip = new QHBoxLayout;
    strip->setContentsMargins(4, 2, 4, 2);
    auto* label = new QLabel("Município", this);
    strip->addWidget(label);
    // The picker left empty means the whole state, which sb_indicadoresClick turns into
    // kStateArea.
    m_mun = new MunicipalityPicker(m_ctx.state, this);
    m_mun->setObjectName("edt_mun_indicadores");
    m_mun->setPlaceholderText("UF inteira");
    m_mun->setToolTip("Município dos indicadores (código ou parte do nome); vazio: a UF inteira");
    label->setBuddy(m_mun);
    strip->addWidget(m_mun);
    auto* show = makeToolButton(this, "sb_indicadores", "&Mostrar", "Mostra os indicadores do município ou da UF");
    auto* exp = makeToolButton(this, "sb_exportar_indicadores", "&Exportar", "Exporta os indicadores mostrados");
    auto* print = makeToolButton(this, "sb_imprimir_indicadores", "Im&primir", "Imprime os indicadores mostrados");
    for (QToolButton* b : {show, exp, print})
        strip->addWidget(b);
    strip->addStretch();
    l->addLayout(strip);
    m_model = new TableModel(ctx.format, this);
    // No names yet: the grid shows codes alone until setSource passes the project's people.
    m_model->setPresentation(analysisPresentation(nullptr));
    m_grid = sortedGrid("grd_indicadores", m_model, this);
    l->addWidget(m_grid, 1);
    m_note = new QLabel(q(kIndicatorsNote), this);
    m_note->setWordWrap(true);
    m_note->setContentsMargins(4, 2, 4, 4);
    l->addWidget(m_note);

    connect(show, &QToolButton::clicked, this, &IndicatorsPage::sb_indicadoresClick);
    // Return in the picker does the same as the Mostrar button.
    connect(m_mun, &QLineEdit::returnPressed, this, &IndicatorsPage::sb_indicadoresClick);
    connect(exp, &QToolButton::clicked, this, &IndicatorsPage::sb_exportar_indicadoresClick);
    connect(print, &QToolButton::clicked, this, &IndicatorsPage::sb_imprimir_indicadoresClick);
}

void IndicatorsPage::reset()
{
    m_mun->clear();
    // Column -1 removes the sort and restores the rows' stored order.
    m_grid->sortByColumn(-1, Qt::AscendingOrder);
}

// Clearing both the cached indicators and the shown area makes showEvent compute and show them
// again when the page is next shown.
void IndicatorsPage::setSource(AnalysisSource source)
{
    m_source = std::move(source);
    m_model->setPresentation(analysisPresentation(m_source.people));
    m_indicators.reset();
    m_area.reset();
    m_model->clear();
}

// Computed once per source and cached in m_indicators; after an exception nothing is cached, so
// the next call tries again.
const ProjectIndicators* IndicatorsPage::indicators()
{
    if (m_indicators)
        return &*m_indicators;
    if (m_source.years.empty() || m_ctx.state.projectDir.empty()) {
        m_ctx.dialogs.warning("Não há anos projetados.\n\nExecute a projeção até o passo 6.");
        return nullptr;
    }
    try {
        BusyGuard busy(m_ctx.dialogs);
        m_indicators = computeProjectIndicators(m_ctx.state.projectDir, m_source.census2Year, m_source.years);
    } catch (const std::exception& e) {
        m_ctx.dialogs.warning(std::string("Não foi possível calcular os indicadores.\n\nErro original: ") + e.what());
        return nullptr;
    }
    return &*m_indicators;
}

// Shows something by itself only when no area has been shown yet and the source has years; the
// picker's current text then decides the area.
void IndicatorsPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_area && !m_source.years.empty())
        sb_indicadoresClick();
}

// The default is the state; code() may throw for text matching no municipality, and that message
// is shown instead of any result.
void IndicatorsPage::sb_indicadoresClick()
{
    std::string area = kStateArea;
    try {
        if (!m_mun->text().trimmed().isEmpty()) {
            area = m_mun->code();
            // Replaces what was typed with the resolved code, so the field shows which
            // municipality the grid holds.
            m_mun->showCode(area);
        }
    } catch (const std::exception& e) {
        m_ctx.dialogs.warning(e.what());
        return;
    }
    const ProjectIndicators* pi = indicators();
    if (!pi)
        return;
    // A code the picker accepts can still be absent from the computed indicators; then the
    // previous grid is kept.
    if (area != kStateArea && !pi->byMunicipality.count(area)) {
        m_ctx.dialogs.warning("O município " + area + " não está nas tabelas anuais do projeto.");
        return;
    }
    // The area is stored only after every check has passed, so export and print use the area
    // actually shown.
    m_area = area;
    m_model->setTable(tableOfResult(shownRows()));
}

ResultSet IndicatorsPage::shownRows() const
{
    // Empty until both the indicators are computed and an area is chosen; export and print then
    // only warn.
    if (!m_indicators || !m_area)
        return {};
    return indicatorsResult(*m_indicators, std::nullopt, m_area);
}

void IndicatorsPage::sb_exportar_indicadoresClick() { exportRows(m_ctx, shownRows(), "indicadores"); }

void IndicatorsPage::sb_imprimir_indicadoresClick()
{
    printRows(m_ctx, indicatorsReportLayout(), shownRows(), m_showReport);
}

// ---- Verificações -----------------------------------------------------------------

ChecksPage::ChecksPage(UiContext& ctx, std::function<void(const ReportDocument&)>& showReport, QWidget* parent)
    : QWidget(parent), m_ctx(ctx), m_showReport(showReport)
{
    setObjectName("ts_verificacoes");
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    auto* strip = new QHBoxLayout;
    strip->setContentsMargins(4, 2, 4, 2);
    m_summary = new QLabel(this);
    m_summary->setObjectName("lbl_verificacoes");
    strip->addWidget(m_summary);
    strip->addStretch();
    m_onlyFlagged = new QCheckBox("Só sinalizados", this);
    m_onlyFlagged->setObjectName("cb_so_sinalizados");
    m_onlyFlagged->setToolTip("Mostra só os municípios sinalizados, o erro antes do aviso");
    strip->addWidget(m_onlyFlagged);
    auto* again = makeToolButton(this, "sb_verificar", "&Verificar", "Verifica de novo as tabelas anuais");
    auto* exp = makeToolButton(this, "sb_exportar_verificacoes", "&Exportar", "Exporta as verificações");
    auto* print = makeToolButton(this, "sb_imprimir_verificacoes", "Im&primir", "Imprime as verificações");
    for (QToolButton* b : {again, exp, print})
        strip->addWidget(b);
    l->addLayout(strip);
    m_model = new TableModel(ctx.format, this);
    m_model->setPresentation(analysisPresentation(nullptr));
    m_grid = sortedGrid("grd_verificacoes", m_model, this);
    l->addWidget(m_grid, 1);
    auto* note = new QLabel("Sinalizado (S) quando passa um dos limites da seção [verificacoes] do conf.ini: "
                            "pessoas negativas numa tabela anual (erro), razão de sexo de uma faixa etária fora da "
                            "sua faixa (erro quando bem fora), crescimento anual acima do limite (erro acima do "
                            "dobro), células negativas no censo 2 interpolado, fator K fora da faixa. "
                            "Pior caso mostra o pior caso do motivo mais grave.",
                            this);
    note->setWordWrap(true);
    note->setContentsMargins(4, 2, 4, 4);
    l->addWidget(note);

    connect(m_onlyFlagged, &QCheckBox::toggled, this, [this] { showRows(); });
    connect(again, &QToolButton::clicked, this, &ChecksPage::sb_verificarClick);
    connect(exp, &QToolButton::clicked, this, &ChecksPage::sb_exportar_verificacoesClick);
    connect(print, &QToolButton::clicked, this, &ChecksPage::sb_imprimir_verificacoesClick);
}

void ChecksPage::reset()
{
    // Blocked so that unchecking does not fire toggled and rebuild the grid during the reset.
    const QSignalBlocker block(m_onlyFlagged);
    m_onlyFlagged->setChecked(false);
    m_grid->sortByColumn(-1, Qt::AscendingOrder);
}

// Dropping the checks makes showEvent run them again the next time the page is shown.
void ChecksPage::setSource(AnalysisSource source)
{
    m_source = std::move(source);
    m_model->setPresentation(analysisPresentation(m_source.people));
    m_checks.reset();
    m_model->clear();
    m_summary->clear();
}

void ChecksPage::setChecks(std::vector<MunicipalityCheck> checks)
{
    // The summary line is built from the checks before they are moved into m_checks.
    m_summary->setText(q(checksSummaryLine(checks)));
    m_checks = std::move(checks);
    showRows();
}

ResultSet ChecksPage::shownRows() const
{
    if (!m_checks)
        return ResultSet{};
    // Unfiltered: every municipality in the order the run produced.
    if (!m_onlyFlagged->isChecked())
        return checksResult(*m_checks);
    // The errors first, then the warnings, each in the run's order.
    std::vector<MunicipalityCheck> flagged;
    // Two passes keep the run's order within each severity: A (warning), B (error), C (warning),
    // all flagged, come out B, A, C.
    for (Severity s : {Severity::Error, Severity::Warning})
        for (const MunicipalityCheck& c : *m_checks)
            if (c.flagged() && c.severity == s)
                flagged.push_back(c);
    return checksResult(flagged);
}

void ChecksPage::showRows()
{
    m_model->setTable(tableOfResult(shownRows()));
}

void ChecksPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The checks run by themselves only the first time the page is shown for a source with years.
    if (!m_checks && !m_source.years.empty())
        sb_verificarClick();
}

void ChecksPage::sb_verificarClick()
{
    // Same guard and message as the indicators: without projected years or a project there is
    // nothing to check.
    if (m_source.years.empty() || m_ctx.state.projectDir.empty()) {
        m_ctx.dialogs.warning("Não há anos projetados.\n\nExecute a projeção até o passo 6.");
        return;
    }
    try {
        BusyGuard busy(m_ctx.dialogs);
        // If checkProject throws, setChecks is never reached and the previous checks and grid
        // stay.
        setChecks(checkProject(m_ctx.state.appDir, m_ctx.state.projectDir, m_source.years, m_ctx.dialogs));
    } catch (const std::exception& e) {
        m_ctx.dialogs.warning(std::string("Não foi possível verificar a projeção.\n\nErro original: ") + e.what());
    }
}

void ChecksPage::sb_exportar_verificacoesClick()
{
    exportRows(m_ctx, shownRows(), "verificacoes");
}

void ChecksPage::sb_imprimir_verificacoesClick()
{
    printRows(m_ctx, checksReportLayout(), shownRows(), m_showReport);
}

} // namespace demovia::ui
