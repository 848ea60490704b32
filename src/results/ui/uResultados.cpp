/*
 * The results window: a tabbed form showing the projection's intermediate step tables, the chosen
 * projected year's tables and a chart page, and hosting the indicators, checks, evaluation and map
 * pages. Each grid is bound to the TableModel at the same Grid index in m_models, and m_grids
 * holds the views. projectOpened and runFinished fill the models through loadIntermediate,
 * fillYears and sb_pesq_anoClick; resetaForm empties them. The toolbar's export and print act on
 * the grid that visibleGrid picks and run the query that statementOf gives for it. The chart is
 * drawn at once only while its page is current; otherwise m_chartStale marks it for drawing when
 * the page is next shown.
 */
#include "results/ui/uResultados.h"

#include "ui/progress_feedback.h"
#include "data/error.h"
#include "data/project.h"
#include "data/table_catalogue.h"
#include "data/text_exchange.h"
#include "data/text_util.h"
#include "results/ui/analysis_pages.h"
#include "results/ui/evaluation_page.h"
#include "results/ui/map_page.h"
#include "results/ui/chart_painter.h"
#include "results/ui/uRel_01.h"
#include "results/presentation.h"
#include "results/year_views.h"
#include "ui/municipality_picker.h"
#include "ui/file_dialogs.h"
#include "ui/widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QStyle>
#include <QVBoxLayout>

#include <optional>

namespace demovia::ui {

namespace {

// In the order the export and print commands test the grids.
constexpr const auto& kGrids = tables::kResultGrids;

// Column widths. A small table's columns fit its values; a large one (a
// year has 69,000 rows in a large state) is sized from its fields' widths,
// which bound every value's text, instead of sampling a thousand rows of it.
void fitColumns(QTableView* grid, const TableModel& model)
{
    // Up to 20000 rows, the grid measures the cell texts itself; above that, each width comes from
    // the field definition alone, so the cost does not grow with the row count.
    constexpr int kLarge = 20000;
    if (model.rowCount() <= kLarge) {
        grid->resizeColumnsToContents();
        return;
    }
    const QFontMetrics fm = grid->fontMetrics();
    const QFontMetrics header = grid->horizontalHeader()->fontMetrics();
    // Padding in pixels: the focus frame margin on both sides, plus 12.
    const int pad = 2 * grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 12;
    const auto& fields = model.table().fields;
    for (int c = 0; c < model.columnCount(); ++c) {
        // A presented table has the name column beside the code and its
        // columns headed by captions; each other column shows one field.
        const PresentedTable* shown = model.presented();
        // A presented table's columns map to source field indexes. A negative source is the name
        // column, which has no field of its own.
        const int source = shown ? shown->columns[static_cast<std::size_t>(c)].source : c;
        // The name column is measured as 22 characters of text.
        const FieldDef name{"", 'C', 22, 0}; // most names of municipalities
        const FieldDef& f = source < 0 ? name : fields[static_cast<std::size_t>(source)];
        // Numbers are shown in their shortest form, at most 15 significant
        // digits with sign, separator and thousands grouped.
        const int chars = f.isNumeric() ? std::min(f.width, 18) + (shown ? 6 : 0) : f.width;
        // Measures a run of that many '0' characters for numbers, or 'W' characters for text, with
        // at least one character, so no width comes out as zero.
        const int values = fm.horizontalAdvance(QString(std::max(chars, 1), f.isNumeric() ? QChar('0') : QChar('W')));
        const QString title = model.headerData(c, Qt::Horizontal).toString();
        // The header caption, plus 16 pixels.
        const int heading = header.horizontalAdvance(title) + 16;
        // The column takes the wider of the padded value width and the caption width.
        grid->horizontalHeader()->resizeSection(c, std::max(values + pad, heading));
    }
}

// Panes cannot be collapsed, so no grid can be dragged down to nothing.
QSplitter* splitter(Qt::Orientation o, QWidget* parent)
{
    auto* s = new QSplitter(o, parent);
    s->setChildrenCollapsible(false);
    return s;
}

} // namespace

// The models are created before the pages because makeGrid binds each new grid to its model.
// Signals are connected only after the page builders run, because m_years, m_chartMun and the
// chart widgets are created inside those builders.
TfrmResultados::TfrmResultados(UiContext& ctx, QWidget* parent)
    : WorkWindow(ctx, parent)
{
    setObjectName("frmResultados");
    setWindowTitle("Resultados da projeção");
    resize(900, 600);
    // Passed to the indicators and checks pages and to printing. Each report is previewed modally,
    // with this window as its parent.
    showReport = [this](const ReportDocument& doc) { previewReport(doc, this); };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QToolBar(this);
    auto* exportButton = makeToolButton(this, "tb_exporta", "&Exporta", "Exporta a tabela mostrada na página");
    auto* printButton = makeToolButton(this, "tb_imprime", "&Imprime", "Imprime a tabela mostrada na página");
    m_export = exportButton;
    m_print = printButton;
    bar->addWidget(exportButton);
    bar->addWidget(printButton);
    layout->addWidget(bar);

    // The search strip.
    auto* strip = new QHBoxLayout;
    strip->setContentsMargins(4, 2, 4, 2);
    auto* munLabel = new QLabel("Município", this);
    strip->addWidget(munLabel);
    m_munCode = new MunicipalityPicker(m_ctx.state, this);
    // "0000" is also the default code sb_localizarClick parses with, and the text
    // forgetChoicesOfAnotherProject restores.
    m_munCode->setText("0000");
    m_munCode->setObjectName("edt_id_mun");
    munLabel->setBuddy(m_munCode);
    strip->addWidget(m_munCode);
    auto* locate = makeToolButton(this, "sb_localizar", "&Localizar", "Seleciona os registros, segundo a condição");
    strip->addWidget(locate);
    strip->addStretch();
    layout->addLayout(strip);

    // One model per Grid index, all owned by this window.
    m_models.fill(nullptr);
    for (int g = 0; g < GridCount; ++g)
        m_models[static_cast<std::size_t>(g)] = new TableModel(m_ctx.format, this);

    m_pages = new QTabWidget(this);
    m_pages->setObjectName("pc_resultados");

    m_pages->addTab(makeIntermediatePage(m_pages), "Tabelas intermediárias");
    m_pages->addTab(makeProjectionsPage(m_pages), "Projeções");
    m_pages->addTab(makeChartPage(m_pages), "Gráficos");
    m_indicatorsPage = new IndicatorsPage(m_ctx, showReport, m_pages);
    m_pages->addTab(m_indicatorsPage, "Indicadores");
    m_checksPage = new ChecksPage(m_ctx, showReport, m_pages);
    m_pages->addTab(m_checksPage, "Verificações");
    m_evaluationPage = new EvaluationPage(m_ctx, m_pages);
    m_pages->addTab(m_evaluationPage, "Avaliação");
    // The map reads the indicators and the evaluation through these callbacks each time it needs
    // them. An evaluation not yet made comes through as a null pointer.
    m_mapPage = new MapPage(
        m_ctx, [this] { return m_indicatorsPage->indicators(); },
        [this]() -> const Evaluation* {
            const auto& e = m_evaluationPage->evaluation();
            return e ? &*e : nullptr;
        },
        m_pages);
    m_pages->addTab(m_mapPage, "Mapa");
    // A municipality clicked on the map is the one the other pages show.
    m_mapPage->selected = [this](const std::string& mun) {
        m_munCode->showCode(mun);
        m_chartMun->showCode(mun);
        sb_localizarClick();
    };

    layout->addWidget(m_pages, 1);

    connect(exportButton, &QToolButton::clicked, this, &TfrmResultados::tb_exportaClick);
    connect(printButton, &QToolButton::clicked, this, &TfrmResultados::tb_imprimeClick);
    connect(locate, &QToolButton::clicked, this, &TfrmResultados::sb_localizarClick);
    connect(m_munCode, &QLineEdit::returnPressed, this, &TfrmResultados::sb_localizarClick);
    // The year chosen is the year shown.
    connect(m_years, &QComboBox::currentIndexChanged, this, &TfrmResultados::sb_pesq_anoClick);
    // Changing the top tab changes which grid is visible, so the commands are re-evaluated. A
    // chart marked stale is drawn when its page comes up.
    connect(m_pages, &QTabWidget::currentChanged, this, [this] {
        if (m_pages->currentWidget() == m_chartPage && m_chartStale)
            drawChart(false);
        updateCommands();
    });
    connect(m_intermediate, &QTabWidget::currentChanged, this, &TfrmResultados::updateCommands);

    // Starts on the first page and the first inner tab, then sets the buttons for that grid.
    m_pages->setCurrentIndex(0);
    m_intermediate->setCurrentIndex(0);
    updateCommands();
}

// Page "Tabelas intermediárias": an inner page control, tabs at the bottom,
// one page for each step's tables.
QWidget* TfrmResultados::makeIntermediatePage(QWidget* parent)
{
    auto* interPage = new QWidget(parent);
    interPage->setObjectName("ts_intermediarias");
    auto* interLayout = new QVBoxLayout(interPage);
    interLayout->setContentsMargins(0, 0, 0, 0);
    // Kept in a member because the single lambda below, the constructor's tab-change connection
    // and visibleGrid all use it.
    m_intermediate = new QTabWidget(interPage);
    m_intermediate->setObjectName("pc_intermediarias");
    m_intermediate->setTabPosition(QTabWidget::South);
    interLayout->addWidget(m_intermediate);

    // Growth coefficients: CrUfp on the left, with CrUf above CrUfMun on the right.
    auto* crTab = splitter(Qt::Horizontal, m_intermediate);
    crTab->setObjectName("ts_coef_cresc");
    crTab->addWidget(titled(" CR por idades, com base na projeção", makeGrid(CrUfp, crTab), crTab));
    auto* crRight = splitter(Qt::Vertical, crTab);
    crRight->addWidget(titled(" CR por faixa etária", makeGrid(CrUf, crRight), crRight));
    crRight->addWidget(titled(" CR por município e faixa etária", makeGrid(CrUfMun, crRight), crRight));
    crTab->addWidget(crRight);
    m_intermediate->addTab(crTab, "Coef. de crescimento");

    // Adds a tab page holding one grid and nothing else.
    auto single = [this](Grid g, const char* name, const char* caption) {
        auto* page = new QWidget(m_intermediate);
        page->setObjectName(name);
        auto* l = new QVBoxLayout(page);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(makeGrid(g, page));
        m_intermediate->addTab(page, caption);
    };
    single(FatorK, "ts_fator_k", "Fator K");
    single(Interpolacao, "ts_interpolacao", "Abertura Idade Simples");

    // Fertility rates: the three grids stacked top to bottom.
    auto* tefTab = splitter(Qt::Vertical, m_intermediate);
    tefTab->setObjectName("ts_fecundidade");
    tefTab->addWidget(titled("Taxas específicas da projeção, com a TFT calculada", makeGrid(TefProj, tefTab), tefTab));
    tefTab->addWidget(titled("Taxas específicas médias", makeGrid(Tefm, tefTab), tefTab));
    tefTab->addWidget(titled("Taxas específicas para as áreas menores", makeGrid(TefAmen, tefTab), tefTab));
    m_intermediate->addTab(tefTab, "Tx. Fecundidade");

    single(Rcm, "ts_rcm", "Criança / Mulher e IDF");
    single(NascSexo, "ts_nasc_sexo", "Nasc. por Sexo");
    return interPage;
}

// Page "Projeções": the year chosen, its table, by age group and by municipality.
QWidget* TfrmResultados::makeProjectionsPage(QWidget* parent)
{
    auto* projPage = new QWidget(parent);
    projPage->setObjectName("ts_projecoes");
    auto* projLayout = new QVBoxLayout(projPage);
    projLayout->setContentsMargins(0, 0, 0, 0);
    auto* yearStrip = new QHBoxLayout;
    yearStrip->setContentsMargins(4, 2, 4, 2);
    auto* yearLabel = new QLabel("Ano projetado", projPage);
    yearStrip->addWidget(yearLabel);
    m_years = new QComboBox(projPage);
    m_years->setObjectName("cb_ano_projetado");
    m_years->setEditable(false);
    m_years->setToolTip("Escolha o ano projetado a apresentar");
    m_years->setMinimumContentsLength(6);
    // The filter lets Enter reload the year even when the chosen index has not changed.
    m_years->installEventFilter(this);
    yearLabel->setBuddy(m_years);
    yearStrip->addWidget(m_years);
    yearStrip->addStretch();
    projLayout->addLayout(yearStrip);
    // PsFinais on top; the age-group and municipal totals grids side by side below it.
    auto* projSplit = splitter(Qt::Vertical, projPage);
    projSplit->addWidget(makeGrid(PsFinais, projSplit));
    auto* bottom = splitter(Qt::Horizontal, projSplit);
    bottom->addWidget(titled(" População, por faixa etária", makeGrid(PsFinFx, bottom), bottom));
    bottom->addWidget(titled(" Totais, por município", makeGrid(PsFinTot, bottom), bottom));
    projSplit->addWidget(bottom);
    projLayout->addWidget(projSplit, 1);

    return projPage;
}

TfrmResultados::~TfrmResultados() = default;

QTableView* TfrmResultados::makeGrid(Grid g, QWidget* parent)
{
    auto* grid = new QTableView(parent);
    // The object name comes from the grid's entry in kGrids.
    grid->setObjectName(kGrids[g].name);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Makes the read-only view sortable over this grid's own model.
    makeGridSortable(grid, m_models[static_cast<std::size_t>(g)]);
    // Row height is the font height plus 6 pixels.
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    // Registers the view at its Grid index; visibleGrid, the locate commands and eventFilter look
    // it up there.
    m_grids[static_cast<std::size_t>(g)] = grid;
    // Widths follow each table shown; a grid out of sight is sized when it
    // comes into sight.
    TableModel* model = m_models[static_cast<std::size_t>(g)];
    // Each reset may open or empty a table, so the commands are updated. Columns are fitted now
    // only if the grid is on screen; otherwise the fitPending property waits for the grid's Show
    // event.
    connect(grid->model(), &QAbstractItemModel::modelReset, grid, [this, grid, model] {
        updateCommands();
        if (grid->isVisible())
            fitColumns(grid, *model);
        else
            grid->setProperty("fitPending", true);
    });
    // Watched for focus, which sets m_lastGrid, and for Show, which runs a pending column fit.
    grid->installEventFilter(this);
    return grid;
}

// Wraps a grid in a panel with a bold caption above it. The grid is moved into the panel and takes
// all the remaining height.
QWidget* TfrmResultados::titled(const char* title, QTableView* grid, QWidget* parent)
{
    auto* panel = new QWidget(parent);
    auto* l = new QVBoxLayout(panel);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(1);
    auto* label = new QLabel(title, panel);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    l->addWidget(label);
    grid->setParent(panel);
    l->addWidget(grid, 1);
    return panel;
}

bool TfrmResultados::eventFilter(QObject* watched, QEvent* event)
{
    // The grid focused last becomes the preferred target of export and print while it stays on the
    // page shown.
    if (event->type() == QEvent::FocusIn)
        for (QTableView* grid : m_grids)
            if (watched == grid)
                m_lastGrid = grid;
    if (event->type() == QEvent::Show) {
        for (int g = 0; g < GridCount; ++g)
            if (watched == m_grids[static_cast<std::size_t>(g)] && watched->property("fitPending").toBool()) {
                watched->setProperty("fitPending", false);
                fitColumns(m_grids[static_cast<std::size_t>(g)], *m_models[static_cast<std::size_t>(g)]);
            }
    }
    if (watched == m_years && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Enter in the year list reloads the year and consumes the key.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            sb_pesq_anoClick();
            return true;
        }
    }
    return WorkWindow::eventFilter(watched, event);
}

void TfrmResultados::resetaForm()
{
    // Empties every table, forgets the year file and both view statements, and gives the analysis
    // pages no years.
    for (TableModel* m : m_models)
        m->clear();
    m_yearFile.clear();
    m_fxQuery.clear();
    m_totQuery.clear();
    // With no first projected year, projectOpened leaves the year lists empty.
    m_ctx.state.firstProjectedYear = 0;
    m_pages->setCurrentIndex(0);
    m_intermediate->setCurrentIndex(0);
    fillYears({});
    setAnalysisSource({});
    // Choices the user made survive the reset when the project directory has not changed.
    forgetChoicesOfAnotherProject();
    updateCommands();
}

// Clears the remembered municipality, the last grid, the chart choices, the analysis pages and the
// grid sort orders, but only when the project directory differs from the one recorded.
void TfrmResultados::forgetChoicesOfAnotherProject()
{
    // A run starts with a reset too: the same project keeps what was typed.
    if (m_ctx.state.projectDir == m_choicesProject)
        return;
    // Recorded so that later calls for the same directory return early.
    m_choicesProject = m_ctx.state.projectDir;
    m_located.clear();
    m_lastGrid = nullptr;
    m_munCode->setText("0000");
    {
        // The blockers stop each of these changes from calling chartChoiceChanged. m_chartKind is
        // not blocked, so its change below runs showChoices and one chart refresh.
        const QSignalBlocker b2(m_chartMun), b3(m_chartGroups), b4(m_chartPercent), b5(m_chartIndicator);
        m_chartMun->clear();
        m_chartGroups->setChecked(false);
        m_chartPercent->setChecked(false);
        // Index 11 matches the default set in addChartChoices.
        m_chartIndicator->setCurrentIndex(11);
    }
    m_chartKind->setCurrentIndex(0); // its choices shown again (the reset left the chart page)
    m_indicatorsPage->reset();
    m_checksPage->reset();
    m_evaluationPage->reset();
    // A sort column of -1 removes any sort order from the grid.
    for (QTableView* grid : m_grids)
        grid->sortByColumn(-1, Qt::AscendingOrder);
}

// The second census year is the run's base year when that is positive, otherwise the project's
// census-2 year. For example, a base year of 0 and a census-2 year of 2010 give 2010.
void TfrmResultados::setAnalysisSource(const std::vector<int>& years)
{
    const int census2 = m_ctx.state.run.baseYear > 0 ? m_ctx.state.run.baseYear : m_census2Year;
    m_indicatorsPage->setSource({years, census2, m_people});
    m_checksPage->setSource({years, census2, m_people});
    m_evaluationPage->setSource({years, census2});
    m_mapPage->setSource({years, census2});
}

// Loads grids CrUfp through NascSexo, a contiguous range of Grid values. It expects readStepTables
// to return their tables in that order, so entry g - CrUfp belongs to grid g.
bool TfrmResultados::loadIntermediate(std::string& failure)
{
    std::vector<StepTable> read = readStepTables(m_ctx.state.projectDir);
    bool ok = true;
    for (int g = CrUfp; g <= NascSexo; ++g) {
        TableModel* model = m_models[static_cast<std::size_t>(g)];
        StepTable& r = read[static_cast<std::size_t>(g - CrUfp)];
        // A table that was read replaces the model's contents. Otherwise the model is emptied, and
        // it counts as a failure only when a failure text came with it.
        if (r.table) {
            model->setTable(std::move(*r.table));
            continue;
        }
        model->clear();
        if (!r.failure.empty()) {
            // Only the first failure's text is kept. The result is false if any table failed.
            if (ok)
                failure = r.failure;
            ok = false;
        }
    }
    return ok;
}

// Refills the three year lists from the given years, in the given order; an empty vector leaves
// them empty.
void TfrmResultados::fillYears(const std::vector<int>& years)
{
    // Filling the lists shows nothing yet; the caller shows the year chosen.
    const QSignalBlocker b1(m_years), b2(m_chartYear), b3(m_chartCompare);
    m_years->clear();
    m_chartYear->clear();
    m_chartCompare->clear();
    // The outline list always starts with "no outline" at index 0 and census 2 at index 1, so
    // years begin at index 2. drawChart relies on this mapping.
    m_chartCompare->addItem("Sem contorno");
    m_chartCompare->addItem("Censo 2");
    for (int y : years) {
        const QString text = QString::fromStdString(year4(y));
        m_years->addItem(text);
        m_chartYear->addItem(text);
        m_chartCompare->addItem(text);
    }
    // The first year is selected while signals are blocked, so no year is loaded here.
    if (m_years->count() > 0)
        m_years->setCurrentIndex(0);
    // The old chart no longer matches the lists. It is redrawn now only if the chart page is
    // current and there are years; otherwise it waits as stale.
    m_chart->clear();
    m_chartStale = true;
    if (!years.empty() && m_pages->currentWidget() == m_chartPage)
        drawChart(false);
}

void TfrmResultados::projectOpened(const ProjectDetails& details)
{
    // A census year text is trimmed and parsed; text that cannot be parsed gives 0. For example, "
    // 2010 " gives 2010.
    const auto yearOf = [](const std::string& text) {
        try {
            return static_cast<int>(parseWhole(trim(text)));
        } catch (const Error&) {
            return 0;
        }
    };
    m_census1Year = yearOf(details.census1.ano);
    m_census2Year = yearOf(details.census2.ano);
    forgetChoicesOfAnotherProject();
    if (m_ctx.state.projectDir.empty())
        return;
    // The presentation context is set on the models before their tables are loaded.
    readPeople();
    std::string failure;
    bool ok = true;
    {
        // The busy state covers only the loading, so it has ended before the error dialog appears.
        BusyGuard busy(m_ctx.dialogs);
        ok = loadIntermediate(failure);
    }
    if (!ok)
        m_ctx.dialogs.error("Nem todos os arquivos do projeto puderam ser carregados.\n\n"
                            "Verifique se algum deles está em uso e tente novamente\n\nErro original: " +
                            failure);
    // Years are listed only when the first projected year is known (greater than 0). The first
    // year in the list is then loaded.
    if (m_ctx.state.firstProjectedYear > 0) {
        const std::vector<int> years = projectedYears(m_ctx.state.projectDir, m_ctx.state.firstProjectedYear);
        fillYears(years);
        setAnalysisSource(years);
        if (m_years->count() > 0)
            sb_pesq_anoClick();
    }
}

// One presentation context is shared by every model. The Rcm grid then receives a copy with the
// child-woman looks, which replaces the shared one set in the loop.
void TfrmResultados::readPeople()
{
    m_people = std::make_shared<const PresentationContext>(presentationContext(m_ctx.state.appDir, m_ctx.state.ufCode()));
    for (TableModel* m : m_models)
        m->setPresentation(m_people);
    auto rcm = std::make_shared<PresentationContext>(*m_people);
    rcm->looks = childWomanLooks();
    m_models[Rcm]->setPresentation(rcm);
}

// Like projectOpened, but the years come from the run's outcome, a load failure goes to
// reportGeneral, and the first projected year is stored from the outcome.
void TfrmResultados::runFinished(const RunOutcome& outcome)
{
    if (m_ctx.state.projectDir.empty())
        return;
    forgetChoicesOfAnotherProject();
    readPeople();
    std::string failure;
    if (!loadIntermediate(failure))
        reportGeneral(failure);
    if (outcome.projectedYears.empty())
        return; // the run stopped before step 6 wrote a year
    fillYears(outcome.projectedYears);
    setAnalysisSource(outcome.projectedYears);
    // Checks from the run replace the page's checks only when there are some.
    if (!outcome.checks.empty())
        m_checksPage->setChecks(outcome.checks);
    m_ctx.state.firstProjectedYear = outcome.projectedYears.front();
    sb_pesq_anoClick();
}

// The year's text is the list's current item; an empty list gives an empty year.
void TfrmResultados::sb_pesq_anoClick()
{
    // One read of the year table; the age-group and municipal views are summed
    // from it in one pass. Export and print run the statements of the same views.
    const std::string year = m_years->currentText().toStdString();
    // The cause first: a file missing, damaged or unreadable says so itself.
    const auto cannotRead = [this, year](const std::string& why) {
        // For example, a missing file for the year 2030 gives the cause, then "O ano escolhido
        // (2030) não foi mostrado."
        m_ctx.dialogs.warning(why + "\n\nO ano escolhido" + (year.empty() ? std::string() : " (" + year + ")") +
                              " não foi mostrado.");
    };
    TableModel* fx = m_models[PsFinFx];
    TableModel* tot = m_models[PsFinTot];
    BusyGuard busy(m_ctx.dialogs);
    // The age-group grid is emptied before the read. If the year's table fails, PsFinais and the
    // totals grid keep their previous contents.
    fx->clear();
    YearViewsShown v = loadYearViews(m_ctx.state.projectDir, year);
    if (!v.ages) { // a missing year keeps the table shown before
        cannotRead(v.agesFailure);
        return;
    }
    // The year file is recorded only once its table has been read; statementOf uses it for
    // PsFinais.
    m_yearFile = v.file.string();
    m_models[PsFinais]->setTable(std::move(*v.ages));
    if (!v.groups) {
        cannotRead(v.groupsFailure);
        return;
    }
    // Each view's statement is stored together with its table, so exporting or printing that grid
    // runs the same view that was shown.
    m_fxQuery = ageGroupViewStatement(v.file);
    fx->setTable(std::move(*v.groups));
    // The totals grid is emptied only after the age-group view has been read.
    tot->clear();
    if (!v.totals) {
        m_ctx.dialogs.warning("Não foi possível obter os totais por município\npara o ano escolhido.\n\n"
                              "Erro original: " +
                              v.totalsFailure);
        return;
    }
    m_totQuery = totalsViewStatement(v.file);
    tot->setTable(std::move(*v.totals));
    // The municipality found before is found again in the new year.
    if (!m_located.empty())
        for (Grid g : {PsFinais, PsFinFx, PsFinTot})
            locateInGrid(m_grids[g], *m_models[g], "mun", m_located);

    // Focus moves only when the window is enabled and visible.
    if (isEnabled() && isVisible())
        m_grids[PsFinais]->setFocus();
}

void TfrmResultados::sb_localizarClick()
{
    std::string code;
    try {
        // The picker's text is resolved to a code, with "0000" as the default. Errors of the
        // program's own Error type are shown through the dialogs; any other exception goes to
        // reportGeneral.
        code = m_munCode->code("0000");
    } catch (const Error& e) {
        m_ctx.dialogs.show(e);
        return;
    } catch (const std::exception& e) {
        reportGeneral(e);
        return;
    }
    // The resolved code is shown back in the picker and remembered, so that sb_pesq_anoClick can
    // find it again in a new year.
    m_munCode->showCode(code);
    m_located = code;

    BusyGuard busy(m_ctx.dialogs);
    // Only these grids are searched by their "mun" column, and a grid whose model is not open is
    // skipped.
    for (Grid g : {Interpolacao, CrUfMun, FatorK, TefAmen, Rcm, NascSexo, PsFinais, PsFinFx, PsFinTot}) {
        TableModel* model = m_models[static_cast<std::size_t>(g)];
        if (!model->isOpen())
            continue;
        locateInGrid(m_grids[static_cast<std::size_t>(g)], *model, "mun", code);
    }
}

// Returns the index of the grid that export and print act on, or -1 when the page shown has no
// grid, as on Indicadores. A grid counts as shown when each tab control between it and the window
// has, as its current page, the page that holds it. Among the shown grids, the one focused last or
// now wins; otherwise the lowest index wins. For example, on Projeções with PsFinTot clicked, the
// result is PsFinTot.
int TfrmResultados::visibleGrid() const
{
    int first = -1;
    for (int g = 0; g < GridCount; ++g) {
        const QTableView* grid = m_grids[static_cast<std::size_t>(g)];
        // In the page shown: under the current tab of every page control above it.
        bool shown = true;
        for (const QWidget* w = grid->parentWidget(); w && w != this; w = w->parentWidget())
            if (auto* tabs = qobject_cast<const QTabWidget*>(w)) {
                const QWidget* current = tabs->currentWidget();
                shown = shown && current && current->isAncestorOf(grid);
            }
        if (!shown)
            continue;
        if (grid == m_lastGrid || grid == focusWidget())
            return g;
        if (first < 0)
            first = g;
    }
    return first;
}

void TfrmResultados::updateCommands()
{
    const int g = visibleGrid();
    // An empty reason means both commands are available.
    QString why;
    if (g < 0)
        why = "Esta página tem seus próprios comandos de exportar e imprimir";
    else if (!m_models[static_cast<std::size_t>(g)]->isOpen())
        why = "A tabela mostrada está vazia";
    // Disabled buttons show the reason as their tooltip; enabled ones get their usual tooltips
    // back below.
    for (QToolButton* b : {m_export, m_print}) {
        b->setEnabled(why.isEmpty());
        if (!why.isEmpty())
            b->setToolTip(why);
    }
    if (why.isEmpty()) {
        m_export->setToolTip("Exporta a tabela mostrada na página");
        m_print->setToolTip("Imprime a tabela mostrada na página");
    }
}

// The age-group and totals grids use the view statements stored by sb_pesq_anoClick. PsFinais
// reads the year file. Every other grid selects all rows of its table file, resolved inside the
// project directory.
std::string TfrmResultados::statementOf(int grid) const
{
    if (grid == PsFinFx)
        return m_fxQuery;
    if (grid == PsFinTot)
        return m_totQuery;
    const std::string path = grid == PsFinais ? m_yearFile
                                              : resolveFile(m_ctx.state.projectDir / kGrids[grid].file).string();
    return "select * from " + quotedTable(path) + ";";
}

void TfrmResultados::tb_exportaClick()
{
    const int g = visibleGrid();
    // Checked again because the grid shown may have changed since the button was enabled.
    if (g < 0 || !m_models[static_cast<std::size_t>(g)]->isOpen())
        return;
    try {
        DialogFeedback progress(this, "Exportando...");
        // With no presentation read yet, an empty context is used.
        showExportOutcome(exportStatementChosen(statementOf(g), m_people ? *m_people : PresentationContext{},
                                                m_ctx.format, m_ctx.dialogs, &progress),
                          m_ctx.dialogs);
    } catch (const Error& e) {
        m_ctx.dialogs.show(e);
    } catch (const std::exception& e) {
        reportGeneral(e);
    }
}

void TfrmResultados::tb_imprimeClick()
{
    const int g = visibleGrid();
    if (g < 0 || !m_models[static_cast<std::size_t>(g)]->isOpen())
        return;
    try {
        // Prints with the grid's report layout, previews through showReport, and sizes columns by
        // the report fonts' text widths in millimetres.
        printPresented(statementOf(g), kGrids[g].report, m_ctx.format, m_people ? *m_people : PresentationContext{},
                       {}, m_ctx.dialogs, showReport, reportTextWidth());
    } catch (const Error& e) {
        m_ctx.dialogs.show(e);
    }
}

QWidget* TfrmResultados::makeChartPage(QWidget* parent)
{
    auto* page = new QWidget(parent);
    page->setObjectName("ts_graficos");
    // Kept so that other code can tell whether the chart page is current.
    m_chartPage = page;
    auto* l = new QVBoxLayout(page);
    l->setContentsMargins(0, 0, 0, 0);
    auto* strip = new QHBoxLayout;
    strip->setContentsMargins(4, 2, 4, 2);

    addChartChoices(page, strip);

    auto* draw = makeToolButton(page, "sb_desenhar", "&Desenhar", "Desenha o gráfico de novo, com as tabelas como estão agora");
    auto* save = makeToolButton(page, "sb_salvar_grafico", "&Salvar imagem", "Salva o gráfico em PNG ou SVG");
    auto* print = makeToolButton(page, "sb_imprimir_grafico", "Im&primir gráfico", "Imprime o gráfico");
    strip->addWidget(draw);
    strip->addWidget(save);
    strip->addWidget(print);
    strip->addStretch();
    l->addLayout(strip);

    m_chart = new ChartView(page);
    m_chart->setObjectName("img_grafico");
    l->addWidget(m_chart, 1);

    connect(draw, &QToolButton::clicked, this, &TfrmResultados::sb_desenharClick);
    connect(save, &QToolButton::clicked, this, &TfrmResultados::sb_salvar_graficoClick);
    connect(print, &QToolButton::clicked, this, &TfrmResultados::sb_imprimir_graficoClick);
    // Each choice shows its chart at once; a code when it is confirmed.
    for (QComboBox* c : {m_chartKind, m_chartYear, m_chartCompare, m_chartIndicator})
        connect(c, &QComboBox::currentIndexChanged, this, &TfrmResultados::chartChoiceChanged);
    for (QCheckBox* c : {m_chartGroups, m_chartPercent})
        connect(c, &QCheckBox::toggled, this, &TfrmResultados::chartChoiceChanged);
    connect(m_chartMun, &QLineEdit::editingFinished, this, &TfrmResultados::chartChoiceChanged);
    // A member callback that sb_salvar_graficoClick calls. It returns no value when the dialog is
    // cancelled, and it starts in the project's folder.
    chooseChartFile = [this]() -> std::optional<std::string> {
        const QString f = saveFileName(this, "Salvar gráfico", {FileKind::Png, FileKind::Svg, FileKind::Pdf},
                                       QString::fromStdString(folderText(m_ctx.state.projectDir)));
        if (f.isEmpty())
            return std::nullopt;
        return f.toStdString();
    };
    return page;
}

// The chart's choices in the strip: the kind, then what that kind asks for
// (year, municipality, outline, groups, percent, or the indicator).
void TfrmResultados::addChartChoices(QWidget* page, QHBoxLayout* strip)
{
    m_chartKind = new QComboBox(page);
    m_chartKind->setObjectName("cb_grafico");
    m_chartKind->addItems({"Pirâmide etária", "População total", "Indicador ao longo dos anos"});
    m_chartKind->setToolTip("Gráfico a desenhar");
    m_chartKind->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_chartKind->setMinimumContentsLength(22);
    strip->addWidget(m_chartKind);

    auto* yearLabel = new QLabel("Ano", page);
    strip->addWidget(yearLabel);
    m_chartYear = new QComboBox(page);
    m_chartYear->setObjectName("cb_ano_grafico");
    m_chartYear->setToolTip("Ano da pirâmide");
    m_chartYear->setMinimumContentsLength(6);
    yearLabel->setBuddy(m_chartYear);
    strip->addWidget(m_chartYear);

    auto* munLabel = new QLabel("Município", page);
    strip->addWidget(munLabel);
    m_chartMun = new MunicipalityPicker(m_ctx.state, page);
    m_chartMun->setObjectName("edt_mun_grafico");
    m_chartMun->setPlaceholderText("UF inteira");
    m_chartMun->setToolTip("Município do gráfico (código ou parte do nome); vazio: a UF inteira");
    munLabel->setBuddy(m_chartMun);
    strip->addWidget(m_chartMun);

    auto* compareLabel = new QLabel("Contorno", page);
    strip->addWidget(compareLabel);
    m_chartCompare = new QComboBox(page);
    m_chartCompare->setObjectName("cb_comparar");
    m_chartCompare->setToolTip("Outro ano, ou o censo 2, desenhado em contorno sobre a pirâmide");
    compareLabel->setBuddy(m_chartCompare);
    strip->addWidget(m_chartCompare);

    m_chartIndicator = new QComboBox(page);
    m_chartIndicator->setObjectName("cb_indicador_grafico");
    m_chartIndicator->setToolTip("Indicador desenhado ao longo dos anos");
    for (const IndicatorInfo& i : indicatorList())
        m_chartIndicator->addItem(QString::fromUtf8(i.caption));
    m_chartIndicator->setCurrentIndex(11); // the old-age dependency ratio
    // The long captions show whole in the open list; the closed box keeps the strip inside the window.
    m_chartIndicator->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_chartIndicator->setMinimumContentsLength(30);
    strip->addWidget(m_chartIndicator);

    m_chartGroups = new QCheckBox("Por &faixa etária", page);
    m_chartGroups->setObjectName("ck_faixas");
    strip->addWidget(m_chartGroups);
    m_chartPercent = new QCheckBox("Em &%", page);
    m_chartPercent->setObjectName("ck_percentual");
    strip->addWidget(m_chartPercent);

    // Only the choices of the chart chosen are shown: the strip stays inside the window.
    const auto showChoices = [=, this](int kind) {
        for (QWidget* w : std::initializer_list<QWidget*>{yearLabel, m_chartYear, compareLabel, m_chartCompare,
                                                          m_chartGroups, m_chartPercent})
            w->setVisible(kind == 0);
        m_chartIndicator->setVisible(kind == 2);
    };
    // Matches the initial kind, the pyramid.
    showChoices(0);
    connect(m_chartKind, &QComboBox::currentIndexChanged, page, showChoices);
}

// Every change marks the chart stale; it is drawn now only when its page is current, and otherwise
// when the page is next shown.
void TfrmResultados::chartChoiceChanged()
{
    m_chartStale = true;
    if (m_pages->currentWidget() == m_chartPage)
        drawChart(false);
}

void TfrmResultados::sb_desenharClick() { drawChart(true); }

// asked is true only for the Desenhar button, so the warning about missing years appears only when
// the user asked for a drawing.
void TfrmResultados::drawChart(bool asked)
{
    if (m_ctx.state.projectDir.empty() || m_chartYear->count() == 0) {
        m_chart->clear();
        if (asked)
            m_ctx.dialogs.warning("Não há anos projetados para desenhar.\n\nExecute a projeção até o passo 6.");
        return;
    }
    // Cleared before drawing, so a drawing that fails is not retried on every tab change.
    m_chartStale = false;
    ChartRequest r;
    r.appDir = m_ctx.state.appDir;
    r.projectDir = m_ctx.state.projectDir;
    r.uf = m_ctx.state.ufCode();
    r.format = m_ctx.format;
    r.census1Year = m_census1Year;
    r.census2Year = m_ctx.state.run.baseYear > 0 ? m_ctx.state.run.baseYear : m_census2Year;
    // The list holds the years in order, so item 0 is the first projected year.
    r.firstProjectedYear = m_chartYear->itemText(0).toInt();
    r.year = m_chartYear->currentText().toInt();
    r.options = {m_chartGroups->isChecked(), m_chartPercent->isChecked()};
    // Outline index 0 means none, 1 means census 2, and higher indexes mean the year in that
    // item's text.
    const int compare = m_chartCompare->currentIndex();
    if (compare == 1)
        r.compare = CompareWith::Census2;
    else if (compare > 1) {
        r.compare = CompareWith::Year;
        r.compareYear = m_chartCompare->currentText().toInt();
    }
    try {
        // An empty picker draws the whole state. A code that cannot be resolved throws, and the
        // handler below reports it.
        if (!m_chartMun->text().trimmed().isEmpty()) {
            r.mun = m_chartMun->code();
            m_chartMun->showCode(r.mun);
        }
        BusyGuard busy(m_ctx.dialogs);
        if (m_chartKind->currentIndex() == 0)
            m_chart->setChart(projectPyramid(r));
        else if (m_chartKind->currentIndex() == 1)
            m_chart->setChart(projectTotals(r));
        else if (const ProjectIndicators* pi = m_indicatorsPage->indicators()) {
            // A municipality absent from the per-municipality rows is reported as an error instead
            // of being drawn.
            if (!r.mun.empty() && !pi->byMunicipality.count(r.mun))
                throw Error("O município " + r.mun + " não está nas tabelas anuais do projeto.");
            const auto& rows = r.mun.empty() ? pi->state : pi->byMunicipality.at(r.mun);
            // The list's index is the indicator's position in indicatorList, in the same order the
            // list was filled.
            m_chart->setChart(indicatorChart(rows, static_cast<std::size_t>(m_chartIndicator->currentIndex()),
                                             chartArea(r.appDir, r.uf, r.mun), r.format));
        }
    } catch (const std::exception& e) {
        // Any failure leaves an empty chart and warns with the cause.
        m_chart->clear();
        m_ctx.dialogs.warning(std::string("Não foi possível desenhar o gráfico.\n\nErro original: ") + e.what());
    }
}

void TfrmResultados::sb_salvar_graficoClick()
{
    if (!m_chart->hasChart()) {
        m_ctx.dialogs.warning("Desenhe um gráfico antes de salvá-lo.");
        return;
    }
    // A missing callback counts the same as a cancelled dialog.
    const auto file = chooseChartFile ? chooseChartFile() : std::nullopt;
    if (!file)
        return;
    std::string failure;
    // A failed write reports its cause and skips the success message.
    if (!writeChartFile(m_chart->chart(), QString::fromStdString(*file), failure)) {
        m_ctx.dialogs.warning("Não foi possível salvar o gráfico.\n\nErro original: " + failure);
        return;
    }
    m_ctx.dialogs.information("Arquivo " + *file + "\ncriado com sucesso");
}

void TfrmResultados::sb_imprimir_graficoClick()
{
    // Only a chart already drawn can be previewed for printing.
    if (!m_chart->hasChart()) {
        m_ctx.dialogs.warning("Desenhe um gráfico antes de imprimi-lo.");
        return;
    }
    previewChart(m_chart->chart(), this);
}

} // namespace demovia::ui
