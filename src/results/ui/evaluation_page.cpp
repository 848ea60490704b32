/*
 * Compares each projection method with an observed population for one year and shows the outcome
 * as five grids and an error chart. The "Avaliar" click checks the project, file and year, then
 * runs the evaluation on the GUI thread, with PageFeedback driving the progress bar and keeping
 * the cancel button live. The result is kept in m_evaluation together with the municipality names.
 * The summary grid and the method list are filled from it, and showMethod then filters the other
 * four grids and builds the chart for the chosen method. Export, print and chart saving all work
 * from that stored evaluation, while setSource discards it.
 */
#include "results/ui/evaluation_page.h"

#include "data/error.h"
#include "data/text_exchange.h"
#include "data/text_util.h"
#include "results/charts.h"
#include "results/ui/chart_painter.h"
#include "results/ui/uRel_01.h"
#include "ui/table_model.h"
#include "ui/file_dialogs.h"
#include "ui/widgets.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRegularExpressionValidator>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace demovia::ui {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// The page's progress bar and cancel button, for the core's evaluation.
class PageFeedback : public Feedback {
public:
    // The bar is not owned; the feedback object lives on the stack of sb_avaliarClick only while
    // the evaluation runs.
    explicit PageFeedback(QProgressBar* bar) : m_bar(bar) {}
    void setProgress(long long done, long long total) override
    {
        // A zero or negative total leaves the bar as it was, which also avoids dividing by zero.
        if (total <= 0)
            return;
        m_bar->setRange(0, 1000);
        // The value is in thousandths, computed in long long before narrowing: 3 done of 8 gives 3
        // * 1000 / 8 = 375.
        m_bar->setValue(static_cast<int>(done * 1000 / total));
    }
    // The evaluation runs inside a click handler, so handling events here is what lets a click on
    // "Cancelar" reach sb_cancelar_avaliacaoClick mid-run.
    void processEvents() override { QApplication::processEvents(); }

private:
    QProgressBar* m_bar;
};

// A read-only, sortable grid whose rows are sized to the font plus 6 pixels and whose columns fit
// their contents again after every model reset.
QTableView* grid(const char* name, TableModel* model, QWidget* parent)
{
    auto* g = new QTableView(parent);
    g->setObjectName(name);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    makeGridSortable(g, model);
    g->verticalHeader()->setDefaultSectionSize(g->fontMetrics().height() + 6);
    QObject::connect(g->model(), &QAbstractItemModel::modelReset, g, &QTableView::resizeColumnsToContents);
    return g;
}

// The rows of one method, with the municipality's name after its code.
ResultSet ofMethod(const ResultSet& rs, const std::string& method, const std::map<std::string, std::string>* names)
{
    ResultSet out;
    out.columns = rs.columns;
    // The position of "mun" counts from the left; when there is no such column, at equals the
    // column count and naming is turned off.
    const auto mun = std::find(rs.columns.begin(), rs.columns.end(), "mun");
    const auto at = static_cast<std::size_t>(mun - rs.columns.begin());
    const bool named = names && mun != rs.columns.end();
    // The name column goes just after the code: columns {metodo, mun, erro} become {metodo, mun,
    // nome, erro}.
    if (named)
        out.columns.insert(out.columns.begin() + static_cast<std::ptrdiff_t>(at) + 1, "nome");
    for (const Row& r : rs.rows) {
        // The method is matched against the first column's text, and an empty method keeps every
        // row.
        if (!method.empty() && r[0].toText() != method)
            continue;
        Row n = r;
        if (named) {
            const auto it = names->find(r[at].toText());
            n.insert(n.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                     Value(it == names->end() ? std::string() : it->second));
        }
        out.rows.push_back(std::move(n));
    }
    return out;
}

} // namespace

EvaluationPage::EvaluationPage(UiContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx)
{
    setObjectName("ts_avaliacao");
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);

    auto* strip = new QHBoxLayout;
    strip->setContentsMargins(4, 2, 4, 2);
    strip->addWidget(new QLabel("População observada", this));
    m_file = new QLineEdit(this);
    m_file->setObjectName("edt_arquivo_avaliacao");
    m_file->setToolTip("Censo ou estimativa de um ano projetado: arquivo do DATASUS, do SIDRA ou no leiaute do censo");
    strip->addWidget(m_file, 1);
    auto* browse = makeToolButton(this, "sb_arquivo_avaliacao", "...", "Escolhe o arquivo da população observada");
    strip->addWidget(browse);
    strip->addWidget(new QLabel("Ano", this));
    m_year = new QComboBox(this);
    m_year->setObjectName("cb_ano_avaliacao");
    m_year->setEditable(true);
    // Allows at most four digits, and the empty text too, so a year can be typed as well as
    // picked.
    m_year->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,4}"), m_year));
    m_year->setMinimumContentsLength(5);
    strip->addWidget(m_year);
    m_evaluate = makeToolButton(this, "sb_avaliar", "&Avaliar", "Compara cada método com a população observada");
    m_cancel = makeToolButton(this, "sb_cancelar_avaliacao", "&Cancelar", "Interrompe a avaliação");
    m_cancel->setEnabled(false);
    strip->addWidget(m_evaluate);
    strip->addWidget(m_cancel);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName("pb_avaliacao");
    m_progress->setRange(0, 1000);
    m_progress->setValue(0);
    m_progress->setMaximumWidth(160);
    strip->addWidget(m_progress);
    l->addLayout(strip);

    auto* strip2 = new QHBoxLayout;
    strip2->setContentsMargins(4, 0, 4, 2);
    strip2->addWidget(new QLabel("Método", this));
    m_method = new QComboBox(this);
    m_method->setObjectName("cb_metodo_avaliacao");
    m_method->setMinimumContentsLength(28);
    strip2->addWidget(m_method);
    auto* exp = makeToolButton(this, "sb_exportar_avaliacao", "&Exportar", "Exporta a grade mostrada");
    auto* print = makeToolButton(this, "sb_imprimir_avaliacao", "Im&primir", "Imprime a avaliação");
    auto* save = makeToolButton(this, "sb_salvar_grafico_erro", "&Salvar gráfico", "Salva o gráfico em PNG ou SVG");
    for (QToolButton* b : {exp, print, save})
        strip2->addWidget(b);
    m_note = new QLabel(this);
    m_note->setObjectName("lbl_avaliacao");
    m_note->setWordWrap(true);
    strip2->addWidget(m_note, 1);
    l->addLayout(strip2);

    m_summary = new TableModel(this);
    m_municipalities = new TableModel(this);
    m_classes = new TableModel(this);
    m_ages = new TableModel(this);
    m_largest = new TableModel(this);
    for (TableModel* t : {m_summary, m_municipalities, m_classes, m_ages, m_largest})
        t->setCaptionHeaders(true); // "MAPE (%)", not mape
    m_grids = new QTabWidget(this);
    m_grids->setObjectName("pc_avaliacao");
    m_grids->addTab(grid("grd_aval_resumo", m_summary, m_grids), "Resumo por método");
    m_grids->addTab(grid("grd_aval_municipios", m_municipalities, m_grids), "Municípios");
    m_grids->addTab(grid("grd_aval_classes", m_classes, m_grids), "Classes de tamanho");
    m_grids->addTab(grid("grd_aval_sexo_idade", m_ages, m_grids), "Sexo e faixa etária");
    m_grids->addTab(grid("grd_aval_maiores", m_largest, m_grids), "Maiores erros");
    m_chart = new ChartView(m_grids);
    m_chart->setObjectName("img_grafico_erro");
    m_grids->addTab(m_chart, "Gráfico do erro");
    l->addWidget(m_grids, 1);

    connect(browse, &QToolButton::clicked, this, &EvaluationPage::sb_arquivo_avaliacaoClick);
    connect(m_evaluate, &QToolButton::clicked, this, &EvaluationPage::sb_avaliarClick);
    connect(m_cancel, &QToolButton::clicked, this, &EvaluationPage::sb_cancelar_avaliacaoClick);
    connect(m_method, &QComboBox::currentIndexChanged, this, &EvaluationPage::cb_metodo_avaliacaoChange);
    connect(exp, &QToolButton::clicked, this, &EvaluationPage::sb_exportar_avaliacaoClick);
    connect(print, &QToolButton::clicked, this, &EvaluationPage::sb_imprimir_avaliacaoClick);
    connect(save, &QToolButton::clicked, this, &EvaluationPage::sb_salvar_grafico_erroClick);
}

// Clears only the file and year fields; an evaluation already shown stays until setSource.
void EvaluationPage::reset()
{
    m_file->clear();
    m_year->setCurrentText(QString());
    m_year->setCurrentIndex(-1);
}

void EvaluationPage::setSource(AnalysisSource source)
{
    m_source = std::move(source);
    // The year being typed is saved before clear() wipes it, then put back after the source's
    // years are listed.
    const QString typed = m_year->currentText();
    m_year->clear();
    for (int y : m_source.years)
        m_year->addItem(QString::number(y));
    if (!typed.isEmpty())
        m_year->setCurrentText(typed);
    // Everything from an earlier evaluation is dropped, so no grid or chart outlives the source it
    // came from.
    m_evaluation.reset();
    m_method->clear();
    for (TableModel* t : {m_summary, m_municipalities, m_classes, m_ages, m_largest})
        t->clear();
    m_chart->clear();
    m_note->clear();
    m_progress->setValue(0);
}

void EvaluationPage::sb_arquivo_avaliacaoClick()
{
    const std::optional<std::string> file = m_ctx.dialogs.chooseOpenFile("População observada");
    // A cancelled or empty choice leaves the field as it was.
    if (file && !file->empty())
        m_file->setText(q(*file));
}

void EvaluationPage::sb_avaliarClick()
{
    // Guards against a second run started while processEvents is delivering clicks during the
    // first.
    if (m_running)
        return;
    if (m_ctx.state.projectDir.empty()) {
        m_ctx.dialogs.warning("Abra um projeto antes de avaliar.");
        return;
    }
    const std::string file = trim(m_file->text().toStdString());
    if (file.empty()) {
        m_ctx.dialogs.warning("Escolha o arquivo da população observada.");
        m_file->setFocus();
        return;
    }
    int year = 0;
    try {
        // Text that parseWhole rejects throws Error, which is turned into a prompt for the year.
        year = static_cast<int>(parseWhole(trim(m_year->currentText().toStdString())));
    } catch (const Error&) {
        m_ctx.dialogs.warning("Informe o ano da população observada.");
        m_year->setFocus();
        return;
    }

    PageFeedback feedback(m_progress);
    // m_running points at the stack feedback only during evaluateProject and is cleared before
    // feedback goes out of scope.
    m_running = &feedback;
    m_evaluate->setEnabled(false);
    m_cancel->setEnabled(true);
    m_progress->setValue(0);
    std::optional<Evaluation> result;
    try {
        result = evaluateProject(m_ctx.state.appDir, m_ctx.state.projectDir, fs::absolute(file), year, m_ctx.format,
                                 kDefaultEvaluationDamping, &feedback);
    } catch (const std::exception& e) {
        // A failing evaluation is only reported; result stays empty, so the bar is reset and the
        // previous evaluation is kept.
        m_ctx.dialogs.warning(e.what());
    }
    m_running = nullptr;
    m_evaluate->setEnabled(true);
    m_cancel->setEnabled(false);
    if (!result) {
        m_progress->setValue(0);
        return;
    }
    m_progress->setValue(m_progress->maximum());
    m_evaluation = std::move(result);
    // The names are reloaded after each run, for the municipality and largest-error grids and the
    // report.
    m_names = municipalityNames(m_ctx.state.appDir, m_ctx.state.ufCode());

    const auto tables = evaluationTables(*m_evaluation);
    // Table 0 is the summary and is shown for all methods, unfiltered.
    m_summary->setTable(tableOfResult(tables[0].second));
    // Without the blocker, each clear and addItem would fire showMethod on a half-filled list;
    // showMethod runs once at the end instead.
    const QSignalBlocker block(m_method);
    m_method->clear();
    int recommended = 0;
    for (const auto& m : m_evaluation->methods) {
        // The index of the last method marked recommended, else 0: for methods A, B (recommended),
        // C it is 1, shown as "B (recomendado)" with data "B".
        if (m.recommended)
            recommended = m_method->count();
        m_method->addItem(q(m.method + (m.recommended ? " (recomendado)" : "")), q(m.method));
    }
    m_method->setCurrentIndex(recommended);
    const std::string note = evaluationNote(*m_evaluation);
    const MethodEvaluation& best = m_evaluation->methods[static_cast<std::size_t>(recommended)];
    m_note->setText(q("Método recomendado: " + best.method + (note.empty() ? std::string() : "\n" + note)));
    showMethod();
}

void EvaluationPage::sb_cancelar_avaliacaoClick()
{
    // Only acts during a run; the evaluation notices the request through its feedback.
    if (m_running)
        m_running->requestCancel();
}

// Reads the item's data, the bare method name without the " (recomendado)" suffix.
std::string EvaluationPage::chosenMethod() const { return m_method->currentData().toString().toStdString(); }

void EvaluationPage::cb_metodo_avaliacaoChange() { showMethod(); }

// Table 1 holds the classes, 2 the municipalities, 3 sex and age and 4 the largest errors; the
// municipality and largest-error grids get the name column.
void EvaluationPage::showMethod()
{
    if (!m_evaluation)
        return;
    const std::string method = chosenMethod();
    const auto tables = evaluationTables(*m_evaluation);
    m_classes->setTable(tableOfResult(ofMethod(tables[1].second, method, nullptr)));
    m_municipalities->setTable(tableOfResult(ofMethod(tables[2].second, method, &m_names)));
    m_ages->setTable(tableOfResult(ofMethod(tables[3].second, method, nullptr)));
    m_largest->setTable(tableOfResult(ofMethod(tables[4].second, method, &m_names)));
    m_chart->setChart(errorChart(*m_evaluation, method, chartArea(m_ctx.state.appDir, m_ctx.state.ufCode(), ""),
                                 m_ctx.format));
}

void EvaluationPage::sb_exportar_avaliacaoClick()
{
    if (!m_evaluation) {
        m_ctx.dialogs.warning("Sem registros a exportar");
        return;
    }
    const auto tables = evaluationTables(*m_evaluation);
    const std::string method = chosenMethod();
    // Grid tabs run summary, municipalities, classes, ages, largest, while the tables run summary,
    // classes, municipalities, ages, largest, so which swaps entries 1 and 2.
    const int tab = std::clamp(m_grids->currentIndex(), 0, 4);
    // The tabs in the order of the grids; the chart's tab exports the municipalities.
    const int which[5] = {0, 2, 1, 3, 4};
    const auto& [sheet, rows] = tables[static_cast<std::size_t>(which[tab])];
    // The summary is exported whole; other grids are filtered by method as on screen, with names
    // for municipalities and largest errors.
    const ResultSet shown = tab == 0 ? rows : ofMethod(rows, method, (tab == 1 || tab == 4) ? &m_names : nullptr);
    const std::optional<std::string> file = m_ctx.dialogs.chooseSaveFile();
    if (!file || file->empty())
        return;
    try {
        // The busy state covers only the writing; it ends before either dialog appears.
        BusyGuard busy(m_ctx.dialogs);
        writeExportFile(*file, shown, m_ctx.format, sheet);
    } catch (const std::exception& e) {
        m_ctx.dialogs.warning(std::string("Erro ao tentar gravar o arquivo.\n\nErro original: ") + e.what());
        return;
    }
    m_ctx.dialogs.information("Arquivo " + *file + "\ncriado com sucesso");
}

void EvaluationPage::sb_imprimir_avaliacaoClick()
{
    if (!m_evaluation) {
        m_ctx.dialogs.warning("Sem registros a imprimir");
        return;
    }
    try {
        const auto docs = evaluationReport(*m_evaluation, chosenMethod(), m_names, m_ctx.format, reportTextWidth());
        // A showReports hook, when set, takes the documents instead of the print preview.
        if (showReports)
            showReports(docs);
        else
            previewReports(docs, this);
    } catch (const std::exception& e) {
        m_ctx.dialogs.warning(std::string("Não foi possível preparar o relatório.\n\nErro original: ") + e.what());
    }
}

void EvaluationPage::sb_salvar_grafico_erroClick()
{
    // The saved chart is the one on screen, for the method chosen when it was drawn.
    if (!m_chart->hasChart()) {
        m_ctx.dialogs.warning("Avalie a projeção antes de salvar o gráfico.");
        return;
    }
    std::optional<std::string> file;
    // A chooseChartFile hook, when set, replaces the PNG/SVG save dialog.
    if (chooseChartFile)
        file = chooseChartFile();
    else {
        const QString chosen = saveFileName(this, "Salvar gráfico", {FileKind::Png, FileKind::Svg});
        if (!chosen.isEmpty())
            file = chosen.toStdString();
    }
    if (!file || file->empty())
        return;
    std::string failure;
    // writeChartFile picks PNG or SVG from the file ending and fills failure when it cannot write.
    if (!writeChartFile(m_chart->chart(), q(*file), failure))
        m_ctx.dialogs.warning(failure);
}

} // namespace demovia::ui
