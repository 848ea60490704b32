/*
 * Builds the map page and draws a choropleth when "Desenhar" is pressed. That click reads the
 * variable, the two year boxes, the class method with its count or typed limits, and the mesh path
 * together, turns them into map values and a MapRequest, and hands the result to the MapView.
 * setSource fills the year boxes, and until it has given projected years, drawing only warns. The
 * indicators and the last evaluation are fetched through the constructor's callbacks only at draw
 * time. Saving and printing work on the map the view already holds, through the replaceable
 * chooseMapFile and showPreview.
 */
#include "results/ui/map_page.h"

#include "data/error.h"
#include "data/project.h"
#include "data/text_util.h"
#include "results/charts.h"
#include "results/ui/map_painter.h"
#include "ui/file_dialogs.h"
#include "ui/widgets.h"

#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace demovia::ui {

namespace {

// The item data of the two choices that are not indicators. The slots compare the chosen item's
// data with these words, so an indicator column with the same name would be taken for one of them.
constexpr const char* kGrowth = "crescimento";
constexpr const char* kError = "erro";

// The & in text gives a mnemonic that moves keyboard focus to buddy.
QLabel* label(const char* text, QWidget* buddy, QWidget* parent)
{
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->setBuddy(buddy);
    return l;
}

} // namespace

MapPage::MapPage(UiContext& ctx, std::function<const ProjectIndicators*()> indicators,
                 std::function<const Evaluation*()> evaluation, QWidget* parent)
    : QWidget(parent), m_ctx(ctx), m_indicators(std::move(indicators)), m_evaluation(std::move(evaluation))
{
    setObjectName("ts_mapa");
    auto* layout = new QVBoxLayout(this);
    auto* strip = new QHBoxLayout;
    m_variable = new QComboBox(this);
    m_variable->setObjectName("cb_variavel_mapa");
    // Each indicator item carries its column name as data, and the two items added next carry
    // kGrowth and kError, so the data alone tells which kind of map is wanted.
    for (const IndicatorInfo& info : indicatorList())
        m_variable->addItem(QString::fromUtf8(info.caption), QString(info.column));
    m_variable->addItem("Crescimento anual entre dois anos (%)", QString(kGrowth));
    m_variable->addItem("Erro da última avaliação (%)", QString(kError));
    // Starts on the item whose column is "ind_envelhec" when the list has one; otherwise the first
    // item stays chosen.
    for (int i = 0; i < m_variable->count(); ++i)
        if (m_variable->itemData(i).toString() == "ind_envelhec")
            m_variable->setCurrentIndex(i);
    m_from = new QComboBox(this);
    m_from->setObjectName("cb_de_mapa");
    m_year = new QComboBox(this);
    m_year->setObjectName("cb_ano_mapa");
    m_method = new QComboBox(this);
    m_method->setObjectName("cb_classes_mapa");
    // The draw slot and the lambda below test this combo's index: 0 means quantiles, 1 equal
    // intervals and 2 typed limits, so the order of these items matters.
    m_method->addItems({"Quantis", "Intervalos iguais", "Limites digitados"});
    m_classes = new QSpinBox(this);
    m_classes->setObjectName("sp_classes_mapa");
    m_classes->setRange(2, 9);
    m_classes->setValue(5);
    m_breaks = new QLineEdit(this);
    m_breaks->setObjectName("edt_limites_mapa");
    m_breaks->setPlaceholderText("N1;N2;...");
    // Off because the method starts at quantiles; the currentIndexChanged lambda below switches
    // between this field and the class count.
    m_breaks->setEnabled(false);
    strip->addWidget(label("&Variável:", m_variable, this));
    strip->addWidget(m_variable, 1);
    strip->addWidget(label("&De:", m_from, this));
    strip->addWidget(m_from);
    strip->addWidget(label("&Ano:", m_year, this));
    strip->addWidget(m_year);
    strip->addWidget(label("&Classes:", m_method, this));
    strip->addWidget(m_method);
    strip->addWidget(m_classes);
    strip->addWidget(m_breaks);
    layout->addLayout(strip);

    auto* strip2 = new QHBoxLayout;
    m_boundaries = new QLineEdit(this);
    m_boundaries->setObjectName("edt_malha_mapa");
    m_boundaries->setPlaceholderText("malha do programa");
    auto* chooseMesh = makeToolButton(this, "sb_malha_mapa", "...", "Escolher uma malha municipal (.shp ou GeoJSON)");
    auto* draw = makeToolButton(this, "sb_desenhar_mapa", "Desenhar");
    auto* save = makeToolButton(this, "sb_salvar_mapa", "Salvar...", "Salvar como PNG, SVG ou PDF");
    auto* print = makeToolButton(this, "sb_imprimir_mapa", "Imprimir...");
    strip2->addWidget(label("&Malha:", m_boundaries, this));
    strip2->addWidget(m_boundaries, 1);
    strip2->addWidget(chooseMesh);
    strip2->addWidget(draw);
    strip2->addWidget(save);
    strip2->addWidget(print);
    layout->addLayout(strip2);

    m_view = new MapView(this);
    m_view->setObjectName("map_view");
    layout->addWidget(m_view, 1);
    m_info = new QLabel(this);
    m_info->setObjectName("lbl_mapa");
    m_info->setWordWrap(true);
    layout->addWidget(m_info);

    // Hover text replaces whatever the label showed, including the join note or municipality count
    // set after drawing.
    m_view->hovered = [this](const std::string& text) { m_info->setText(QString::fromStdString(text)); };
    // The page's selected is looked up at click time, so a handler assigned after construction
    // still receives the code; with none assigned the click only highlights.
    m_view->selected = [this](const std::string& mun) {
        if (selected)
            selected(mun);
    };
    connect(draw, &QToolButton::clicked, this, &MapPage::sb_desenhar_mapaClick);
    connect(save, &QToolButton::clicked, this, &MapPage::sb_salvar_mapaClick);
    connect(print, &QToolButton::clicked, this, &MapPage::sb_imprimir_mapaClick);
    connect(chooseMesh, &QToolButton::clicked, this, &MapPage::sb_malha_mapaClick);
    connect(m_variable, &QComboBox::currentIndexChanged, this, &MapPage::cb_variavel_mapaChange);
    connect(m_method, &QComboBox::currentIndexChanged, this, [this](int i) {
        m_classes->setEnabled(i != 2);
        m_breaks->setEnabled(i == 2);
    });
    // The save dialog opens in the project folder; a cancelled dialog gives nullopt.
    chooseMapFile = [this]() -> std::optional<std::string> {
        const QString f = saveFileName(this, "Salvar mapa", {FileKind::Png, FileKind::Svg, FileKind::Pdf},
                                       QString::fromStdString(folderText(m_ctx.state.projectDir)));
        if (f.isEmpty())
            return std::nullopt;
        return f.toStdString();
    };
    showPreview = [this](const ChoroplethMap& map) { previewMap(map, this); };
    // Run once so the year boxes' enabled state matches the initial variable before any change
    // signal arrives.
    cb_variavel_mapaChange();
}

void MapPage::setSource(AnalysisSource source)
{
    // Clearing the view drops the map drawn from the previous source, so save and print warn until
    // the map is redrawn. "De" gets the second census year (when positive) and then every
    // projected year, while "Ano" gets only projected years and defaults to the last. Example:
    // census2Year 2010 and years {2015, 2020} give De = 2010, 2015, 2020 and Ano = 2015, 2020 with
    // 2020 chosen.
    m_source = std::move(source);
    m_view->clear();
    m_info->clear();
    for (QComboBox* box : {m_year, m_from})
        box->clear();
    if (m_source.census2Year > 0)
        m_from->addItem(QString::number(m_source.census2Year));
    for (int y : m_source.years) {
        m_year->addItem(QString::number(y));
        m_from->addItem(QString::number(y));
    }
    if (m_year->count() > 0)
        m_year->setCurrentIndex(m_year->count() - 1);
}

void MapPage::cb_variavel_mapaChange()
{
    const QString v = m_variable->currentData().toString();
    // Only growth uses a starting year, and the error map takes its year from the evaluation.
    m_from->setEnabled(v == kGrowth);
    m_year->setEnabled(v != kError); // the evaluation has its own year
}

void MapPage::sb_malha_mapaClick()
{
    const QString f = openFileName(this, "Malha municipal", {FileKind::Shape});
    if (!f.isEmpty())
        m_boundaries->setText(f);
}

void MapPage::sb_desenhar_mapaClick()
{
    // Both are needed because the year boxes are filled only from m_source.years.
    if (m_ctx.state.projectDir.empty() || m_source.years.empty()) {
        m_ctx.dialogs.warning("Não há anos projetados para o mapa.\n\nExecute a projeção até o passo 6.");
        return;
    }
    const std::string variable = m_variable->currentData().toString().toStdString();
    const Evaluation* evaluation = nullptr;
    std::string method;
    // The error map needs an evaluation, and its method is the last one marked recommended, or
    // empty when none is.
    if (variable == kError) {
        evaluation = m_evaluation ? m_evaluation() : nullptr;
        if (!evaluation) {
            m_ctx.dialogs.warning("O mapa do erro mostra a última avaliação.\n\nAvalie a projeção na página "
                                  "\"Avaliação\" antes.");
            return;
        }
        for (const MethodEvaluation& m : evaluation->methods)
            if (m.recommended)
                method = m.method;
    }
    BusyGuard busy(m_ctx.dialogs);
    try {
        const ProjectIndicators empty;
        // The error map takes its values from the evaluation, so it gets an empty
        // ProjectIndicators and the indicators callback is not called.
        const ProjectIndicators* pi = variable == kError ? &empty : (m_indicators ? m_indicators() : nullptr);
        // A null pointer comes back when there is no callback or the indicators cannot be
        // computed, and drawing stops silently.
        if (!pi)
            return; // the indicators page said why
        std::optional<int> from;
        // Only growth passes a starting year; toInt turns an empty "De" into 0.
        if (variable == kGrowth)
            from = m_from->currentText().toInt();
        const MapValues values =
            projectMapValues(*pi, variable, m_year->currentText().toInt(), from, evaluation, method);
        MapRequest r;
        r.uf = m_ctx.state.ufCode();
        r.stateArea = chartArea(m_ctx.state.appDir, r.uf, "");
        // A blank mesh field picks the shipped boundaries of the state, and the source line then
        // names no mesh file.
        const std::string mesh = trim(m_boundaries->text().toStdString());
        const fs::path file = mesh.empty() ? shippedBoundariesFile(m_ctx.state.appDir, r.uf) : fs::path(mesh);
        // A project path ending in a separator has an empty filename, so its parent is used.
        // Example: "/x/proj/" gives "/x/proj", and "proj" goes into the source line.
        fs::path project = m_ctx.state.projectDir;
        if (project.filename().empty())
            project = project.parent_path();
        r.source = mapSourceLine(project.filename().string(), mesh.empty() ? "" : file.filename().string(),
                                 variable == kError);
        r.format = m_ctx.format;
        const int how = m_method->currentIndex();
        // Typed limits must parse as ClassMethod::Typed. Otherwise the Error thrown here reaches
        // the catch below and the view keeps its previous map.
        if (how == 2) {
            r.classes = parseClassRequest(m_breaks->text().toStdString(), m_ctx.format);
            if (r.classes.method != ClassMethod::Typed)
                throw Error("Digite os limites das classes, separados por ponto e vírgula.");
        } else {
            r.classes.method = how == 1 ? ClassMethod::EqualIntervals : ClassMethod::Quantiles;
            r.classes.classes = m_classes->value();
        }
        // An Error thrown while reading the boundaries or building the map is shown by the catch,
        // and the view keeps its earlier map.
        ChoroplethMap map = choroplethMap(readBoundaries(file), values, r);
        const std::string note = mapJoinNote(map);
        // A non-empty join note takes the place of the municipality count and the hint to click.
        m_info->setText(QString::fromStdString(note.empty() ? std::to_string(map.areas.size()) +
                                                                  " municípios no mapa. Clique em um para selecioná-lo."
                                                            : note));
        m_view->setMap(std::move(map), m_ctx.format);
    } catch (const Error& e) {
        m_ctx.dialogs.show(e);
    }
}

void MapPage::sb_salvar_mapaClick()
{
    if (!m_view->hasMap()) {
        m_ctx.dialogs.warning("Desenhe um mapa antes de salvá-lo.");
        return;
    }
    // A missing chooser and a cancelled dialog both end here without a message.
    const auto file = chooseMapFile ? chooseMapFile() : std::nullopt;
    if (!file)
        return;
    std::string failure;
    // writeMapFile picks the format from the file's ending and puts the reason in failure.
    if (!writeMapFile(m_view->map(), QString::fromStdString(*file), failure)) {
        m_ctx.dialogs.warning("Não foi possível salvar o mapa.\n\nErro original: " + failure);
        return;
    }
    m_ctx.dialogs.information("Arquivo " + *file + "\ncriado com sucesso");
}

void MapPage::sb_imprimir_mapaClick()
{
    if (!m_view->hasMap()) {
        m_ctx.dialogs.warning("Desenhe um mapa antes de imprimi-lo.");
        return;
    }
    if (showPreview)
        showPreview(m_view->map());
}

} // namespace demovia::ui
