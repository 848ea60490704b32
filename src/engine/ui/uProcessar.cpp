/*
 * Builds the pre-processing work window: a toolbar with export, run and municipality search, a
 * side panel, and three tabs of grouped census tables loaded from the project folder. The side
 * panel picks how many of the seven steps to run, the multipliers and the K damping exponent. The
 * main window fills the std::function hooks before use. tb_processaClick reads the census dates
 * through one hook, checks the damping and the dates, builds a RunContext, runs it in the modal
 * TfrmProcessando and hands any outcome to onRunFinished. projectOpened and storeDetails move the
 * damping between its box and the project's details, and showGroupedTables reloads the three
 * grids.
 */
#include "engine/ui/uProcessar.h"

#include "ui/progress_feedback.h"
#include "data/error.h"
#include "data/project.h"
#include "data/table_catalogue.h"
#include "data/text_exchange.h"
#include "data/text_util.h"
#include "engine/preprocessing.h"
#include "engine/ui/uProcessando.h"
#include "results/presentation.h"
#include "ui/table_model.h"
#include "ui/municipality_picker.h"
#include "ui/widgets.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace demovia::ui {

namespace {

// True when a year box holds something that is not a whole number: that is
// no message of the window but an error for the general report.
bool yearNotNumber(const std::string& typed)
{
    // Trimmed first, so a box holding only blanks counts as empty rather than as a non-number.
    const std::string t = trim(typed);
    // An empty box returns false, so the caller shows deriveRunSettings' own warning instead of a
    // general report.
    if (t.empty())
        return false;
    // parseWhole decides: "1980" parses and gives false, while "19x0" throws Error and gives true.
    try {
        parseWhole(t);
        return false;
    } catch (const Error&) {
        return true;
    }
}

} // namespace

TfrmProcessar::TfrmProcessar(UiContext& ctx, QWidget* parent) : WorkWindow(ctx, parent)
{
    setObjectName("frmProcessar");
    setWindowTitle("Pré-processamento da projeção");
    resize(900, 560);

    // The window's parts are stacked vertically: toolbar, then the side panel, strip and tabs in
    // one row, then the status bar.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(makeToolBar());

    auto* middle = new QHBoxLayout;
    middle->setContentsMargins(4, 4, 4, 4);
    middle->setSpacing(2);
    middle->addWidget(makeStepsPanel());
    middle->addLayout(makePanelStrip());
    middle->addWidget(makePages(), 1);
    layout->addLayout(middle, 1);

    m_status = new QStatusBar(this);
    m_status->setObjectName("Status");
    m_status->setSizeGripEnabled(false);
    layout->addWidget(m_status);

    // One processing window is made here, kept hidden, and reused by every run.
    m_processando = new TfrmProcessando(m_ctx.dialogs, this);
    m_processando->hide();

    // m_export, m_run, m_munCode and m_stepCount exist only after the make* calls above, so these
    // connections must follow them.
    connect(m_export, &QToolButton::clicked, this, &TfrmProcessar::tb_exportaClick);
    connect(m_run, &QToolButton::clicked, this, &TfrmProcessar::tb_processaClick);
    // Enter in the code box runs the same search as the Localizar button.
    connect(m_munCode, &QLineEdit::returnPressed, this, &TfrmProcessar::sb_localizarClick);
    connect(m_stepCount, &QSlider::valueChanged, this, &TfrmProcessar::tkb_processosChange);

    m_pages->setCurrentIndex(0);
    m_method->setCurrentIndex(0);
    // The range is 1 to 7, so 7 selects every step by default.
    m_stepCount->setValue(7);
    // Called directly so the labels are coloured even when setValue emitted no change.
    tkb_processosChange();
}

// Toolbar: the commands, then the municipality search.
QToolBar* TfrmProcessar::makeToolBar()
{
    auto* bar = new QToolBar(this);
    // These tables have no printed report: the window exports them only.
    m_export = makeToolButton(this, "tb_exporta", "&Exporta", "Exporta a tabela mostrada na página");
    m_run = makeToolButton(this, "tb_processa", "&Processa", "Executa os cálculos até o passo desejado");
    bar->addWidget(m_export);
    bar->addSeparator();
    bar->addWidget(m_run);
    bar->addSeparator();
    auto* munLabel = new QLabel(" Município ", this);
    bar->addWidget(munLabel);
    m_munCode = new MunicipalityPicker(m_ctx.state, this);
    // Starts with the same "0000" that sb_localizarClick passes to code().
    m_munCode->setText("0000");
    m_munCode->setObjectName("edt_id_mun");
    // The box is fixed at its minimum width so it does not stretch along the toolbar.
    m_munCode->setFixedWidth(m_munCode->minimumWidth());
    munLabel->setBuddy(m_munCode);
    bar->addWidget(m_munCode);
    auto* find = makeToolButton(this, "sb_localizar", "&Localizar", "Seleciona os registros, segundo a condição");
    bar->addWidget(find);
    connect(find, &QToolButton::clicked, this, &TfrmProcessar::sb_localizarClick);
    return bar;
}

// Side panel: the step selector and the multipliers.
QGroupBox* TfrmProcessar::makeStepsPanel()
{
    auto* steps = new QGroupBox(" Etapas do processamento", this);
    steps->setObjectName("pnl_passos");
    steps->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred); // as wide as its labels
    m_steps = steps;
    auto* stepsLayout = new QVBoxLayout(steps);
    auto* selector = new QHBoxLayout;
    m_stepCount = new QSlider(Qt::Vertical, steps);
    m_stepCount->setObjectName("tkb_processos");
    // One position for each of the seven step labels below.
    m_stepCount->setRange(1, 7);
    m_stepCount->setSingleStep(1);
    m_stepCount->setPageStep(1);
    m_stepCount->setTickInterval(1);
    m_stepCount->setTickPosition(QSlider::TicksBothSides);
    // Inverted appearance and controls put value 1 at the top, so the handle moving down adds
    // steps.
    m_stepCount->setInvertedAppearance(true); // step 1 at the top, beside its label
    m_stepCount->setInvertedControls(true);
    m_stepCount->setToolTip("Passos a executar");
    // Each tick level with the middle of its label: ticks 26 pixels apart.
    m_stepCount->setFixedHeight(6 * 26 + m_stepCount->style()->pixelMetric(QStyle::PM_SliderLength, nullptr, m_stepCount));
    selector->addWidget(m_stepCount, 0, Qt::AlignVCenter);
    auto* labels = new QVBoxLayout;
    labels->setSpacing(0);
    labels->setContentsMargins(0, 0, 0, 0);
    // names and texts are indexed together in step order: index i is step i + 1, which
    // tkb_processosChange compares with the slider value.
    const char* names[7] = {"lbl_coef_cresc", "lbl_fator_k", "lbl_rcm", "lbl_fecundidade", "lbl_interpolacao",
                            "lbl_proj_pop", "lbl_prorrat"};
    const char* texts[7] = {"Coeficientes de crescimento", "Fator K", "Relação criança / mulher", "Fecundidade",
                            "Interpolação", "Projeção populacional", "Prorrateio"};
    for (int i = 0; i < 7; ++i) {
        m_stepLabels[i] = new QLabel(texts[i], steps);
        m_stepLabels[i]->setObjectName(names[i]);
        // Each label is 26 pixels high, matching the tick spacing.
        m_stepLabels[i]->setFixedHeight(26);
        labels->addWidget(m_stepLabels[i]);
    }
    auto* labelBox = new QWidget(steps);
    labelBox->setLayout(labels);
    // 7 × 26 = 182 pixels, the same span as the labels, so the box does not stretch them apart.
    labelBox->setFixedHeight(7 * 26);
    selector->addWidget(labelBox, 1);
    stepsLayout->addLayout(selector);
    stepsLayout->addSpacing(12);
    stepsLayout->addWidget(new QLabel("Multiplicadores a usar", steps));
    m_method = new QComboBox(steps);
    m_method->setObjectName("cb_coef_interp");
    m_method->addItems({"Karup King", "Sprague"});
    stepsLayout->addWidget(m_method);
    stepsLayout->addSpacing(8);
    auto* dampingLabel = new QLabel("Amortecimento do fator K (0 a 1)", steps);
    stepsLayout->addWidget(dampingLabel);
    m_damping = new QLineEdit(steps);
    m_damping->setObjectName("edt_amortecimento_k");
    // The default of 1 is written in the user's regional number format, the same format
    // storeDetails and tb_processaClick parse with.
    m_damping->setText(QString::fromStdString(formatRegionalNumber(1.0, m_ctx.format)));
    m_damping->setToolTip("Expoente a aplicado a cada fator K (K elevado a a); 1 deixa os fatores como são");
    // The validator lets through digits with at most one point or comma, empty text included.
    // Unreadable input is refused later, when the text is parsed.
    m_damping->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*[.,]?[0-9]*"), m_damping));
    dampingLabel->setBuddy(m_damping);
    stepsLayout->addWidget(m_damping);
    stepsLayout->addStretch();
    return steps;
}

// The narrow bar with the two small images that show and hide the panel.
QVBoxLayout* TfrmProcessar::makePanelStrip()
{
    auto* strip = new QVBoxLayout;
    strip->setSpacing(2);
    auto* showButton = new QToolButton(this);
    showButton->setObjectName("img_mostra_conf");
    showButton->setArrowType(Qt::RightArrow);
    showButton->setAutoRaise(true);
    showButton->setFixedSize(14, 14);
    showButton->setToolTip("Mostra as opções de configuração do cálculo");
    auto* hideButton = new QToolButton(this);
    hideButton->setObjectName("img_esconde_conf");
    hideButton->setArrowType(Qt::LeftArrow);
    hideButton->setAutoRaise(true);
    hideButton->setFixedSize(14, 14);
    hideButton->setToolTip("Esconde as opções de configuração do cálculo");
    strip->addWidget(showButton);
    strip->addWidget(hideButton);
    strip->addStretch();
    // Both buttons only toggle the visibility of m_steps through showSteps.
    connect(showButton, &QToolButton::clicked, this, [this] { showSteps(true); });
    connect(hideButton, &QToolButton::clicked, this, [this] { showSteps(false); });
    return strip;
}

// The grouped census tables, one tab each.
QTabWidget* TfrmProcessar::makePages()
{
    m_pages = new QTabWidget(this);
    m_pages->setObjectName("pc_paginas");
    // The models are parented to this window; each grid shows one of them.
    m_uf = new TableModel(this);
    m_ufMun = new TableModel(this);
    m_detail = new TableModel(this);
    m_gridUf = makeGrid("Grade_UF", m_uf);
    m_gridUfMun = makeGrid("Grade_UF_MUN", m_ufMun);
    m_gridDetail = makeGrid("Grade_Uniao", m_detail);
    // Tab order 0, 1, 2 is the index tb_exportaClick passes to preprocessingExportStatement.
    const std::pair<const char*, const char*> tabs[3] = {
        {"ts_uf", "Por UF"}, {"ts_uf_mun", "Por UF e município"}, {"ts_detalhado", "Detalhado"}};
    QTableView* grids[3] = {m_gridUf, m_gridUfMun, m_gridDetail};
    for (int i = 0; i < 3; ++i) {
        auto* page = new QWidget(m_pages);
        page->setObjectName(tabs[i].first);
        auto* pageLayout = new QVBoxLayout(page);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        // The grid is reparented from the window to its tab page.
        grids[i]->setParent(page);
        pageLayout->addWidget(grids[i]);
        m_pages->addTab(page, tabs[i].second);
    }
    return m_pages;
}

QTableView* TfrmProcessar::makeGrid(const char* name, TableModel* model)
{
    // Whole rows, no editing, columns as wide as what they show.
    return makeTableGrid(name, model, this);
}

void TfrmProcessar::resetaForm()
{
    m_uf->clear();
    m_ufMun->clear();
    m_detail->clear();
    // Tab 0 is "Por UF".
    m_pages->setCurrentIndex(0);
    showSteps(true);
}

void TfrmProcessar::projectOpened(const ProjectDetails& details)
{
    // The stored damping is shown in regional format before the tables are reloaded.
    m_damping->setText(QString::fromStdString(formatRegionalNumber(details.kDamping, m_ctx.format)));
    showGroupedTables();
}

void TfrmProcessar::storeDetails(ProjectDetails& details) const
{
    // Only a value the run would accept is kept; a box left wrong keeps the last one.
    try {
        // A parse failure or a value outside 0 to 1, such as 1.5, leaves details.kDamping
        // unchanged.
        const double a = parseRegionalNumber(m_damping->text().trimmed().toStdString(), m_ctx.format);
        if (a >= 0 && a <= 1)
            details.kDamping = a;
    } catch (const Error&) {
    }
}

void TfrmProcessar::load(TableModel* model, const char* file)
{
    try {
        // The file is looked up in the open project's folder.
        model->load(m_ctx.state.projectDir / file);
    } catch (const std::exception& e) {
        // On failure the model is cleared so no stale rows remain. The error goes to the general
        // report, and the other tables still load.
        model->clear();
        reportGeneral(e);
    }
}

void TfrmProcessar::showGroupedTables()
{
    // With no project open there is nothing to load.
    if (m_ctx.state.projectDir.empty())
        return;
    // One presentation with whole-count looks is built and set on all three models before they
    // load.
    PresentationContext counted = presentationContext(m_ctx.state.appDir, m_ctx.state.ufCode());
    counted.looks = wholeCountLooks();
    const auto people = peopleWithoutTotals(std::move(counted));
    for (TableModel* m : {m_uf, m_ufMun, m_detail})
        m->setPresentation(people);
    load(m_uf, tables::kTotUf);
    load(m_ufMun, tables::kTotUfm);
    load(m_detail, tables::kTCensos1);
}

void TfrmProcessar::tkb_processosChange()
{
    for (int i = 0; i < 7; ++i) {
        QPalette p = m_stepLabels[i]->palette();
        p.setColor(QPalette::WindowText, i < m_stepCount->value() ? Qt::blue : Qt::black);
        m_stepLabels[i]->setPalette(p);
    }
}

void TfrmProcessar::showSteps(bool show)
{
    m_steps->setVisible(show);
}

void TfrmProcessar::sb_localizarClick()
{
    std::string code;
    try {
        // Error from the picker is shown as a message; any other exception goes to the general
        // report. In both cases nothing is searched.
        code = m_munCode->code("0000");
    } catch (const Error& e) {
        m_ctx.dialogs.show(e);
        return;
    } catch (const std::exception& e) {
        reportGeneral(e);
        return;
    }
    // The box then shows the code as code() returned it.
    m_munCode->showCode(code);

    // Both searches run under one busy indicator. The by-UF grid is not searched.
    BusyGuard busy(m_ctx.dialogs);
    locateInGrid(m_gridUfMun, *m_ufMun, "mun", code);
    locateInGrid(m_gridDetail, *m_detail, "mun", code);
}

void TfrmProcessar::tb_exportaClick()
{
    // Without a project there is no folder to export from.
    if (m_ctx.state.projectDir.empty())
        return;
    // clamp keeps the index within the 0 to 2 the statement builder takes; -1, when no tab is
    // current, becomes 0.
    const int tab = std::clamp(m_pages->currentIndex(), 0, 2);
    try {
        const std::string statement = preprocessingExportStatement(m_ctx.state.projectDir, tab);
        DialogFeedback progress(this, "Exportando...");
        showExportOutcome(exportStatement(statement, m_ctx.format, m_ctx.dialogs, &progress), m_ctx.dialogs);
    } catch (const Error& e) {
        m_ctx.dialogs.show(e);
    } catch (const std::exception& e) {
        reportGeneral(e);
    }
}

void TfrmProcessar::tb_processaClick()
{
    // With the hook unset, default-constructed dates go to deriveRunSettings.
    const CensusDates dates = censusDates ? censusDates() : CensusDates{};
    // Index 1 selects Sprague; any other index selects Karup King.
    const InterpolationMethod method =
        m_method->currentIndex() == 1 ? InterpolationMethod::Sprague : InterpolationMethod::KarupKing;
    // -1 stays when parsing fails, so an unreadable box and an out-of-range value reach the same
    // warning.
    double damping = -1;
    try {
        damping = parseRegionalNumber(m_damping->text().trimmed().toStdString(), m_ctx.format);
    } catch (const Error&) {
    }
    // Negated so that a NaN, which fails both comparisons, is also refused.
    if (!(damping >= 0 && damping <= 1)) {
        m_ctx.dialogs.warning("O amortecimento do fator K deve ser um número de 0 a 1.");
        m_damping->setFocus();
        return;
    }
    RunSettings settings;
    try {
        settings = deriveRunSettings(dates.year1, dates.month1, dates.year2, dates.month2, m_stepCount->value(), method);
        // The damping is set after deriveRunSettings, which does not take it.
        settings.kDamping = damping;
    } catch (const Error& e) {
        // Year boxes holding non-numbers go to the general report; any other failure to derive the
        // settings is shown as a plain warning.
        if (yearNotNumber(dates.year1) || yearNotNumber(dates.year2))
            reportGeneral(e);
        else
            m_ctx.dialogs.warning(e.what());
        return;
    }
    RunContext run =
        makeRunContext(m_ctx.state, sexRatioText ? sexRatioText() : std::string(), settings, offerKModifiers);

    if (minimiseAll) {
        minimiseAll();
        // After every window is minimised, this window's own frame is restored so it stays
        // visible.
        if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget()))
            frame->showNormal();
    }

    // Reset, then prepare, then exec: exec is modal and returns only when the processing window
    // closes.
    m_processando->resetaForm();
    m_processando->prepareRun(std::move(run));
    m_processando->exec();

    // onRunFinished is called only when the run left an outcome and the hook is set.
    if (m_processando->outcome() && onRunFinished)
        onRunFinished(*m_processando->outcome());
}

} // namespace demovia::ui
