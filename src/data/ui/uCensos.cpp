/*
 * Window for the two initial census files. It has a tool bar (import, group, and a municipality
 * search), a Detalhes page and one grid page per census. On the Detalhes page each census has a
 * month, year, file and record count, and radio buttons choose which census an import acts on.
 * projectOpened fills those fields from ProjectDetails and loads both grids from CENSO1.db and
 * CENSO2.db in the project directory; storeDetails writes the fields back. Agrupa is enabled only
 * while both file boxes hold text. An import runs importCensusRecorded with a progress window that
 * can be cancelled, then refreshes that census's fields and grid. Grouping runs groupCensuses with
 * the progress bar, then calls onGrouped. Year boxes are normalised when they lose focus, through
 * the event filter.
 */
#include "data/ui/uCensos.h"

#include "data/table_catalogue.h"

#include "data/census.h"
#include "data/error.h"
#include "data/text_util.h"
#include "results/presentation.h"
#include "ui/progress_feedback.h"
#include "ui/table_model.h"
#include "ui/municipality_picker.h"
#include "ui/widgets.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QProgressBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <set>

namespace demovia::ui {

namespace {

// A month's position here is its combo index, and that index is stored as the census's mes; for
// example, 5 is "Junho".
const char* const kMonths[] = {"Janeiro", "Fevereiro", "Março",    "Abril",   "Maio",     "Junho",
                               "Julho",   "Agosto",    "Setembro", "Outubro", "Novembro", "Dezembro"};

// QString::fromStdString reads the bytes as UTF-8.
QString q(const std::string& s) { return QString::fromStdString(s); }

// A box holding only spaces counts as blank.
bool blank(const QLineEdit* e) { return e->text().trimmed().isEmpty(); }

} // namespace

TfrmCensos::TfrmCensos(UiContext& ctx, QWidget* parent) : WorkWindow(ctx, parent)
{
    setObjectName("frmCensos");
    setWindowTitle("Arquivos dos censos iniciais");

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(4, 4, 4, 4);

    root->addWidget(makeToolBar());

    m_pages = new QTabWidget(this);
    m_pages->setObjectName("pc_censos");
    m_pages->setDocumentMode(true);
    root->addWidget(m_pages, 1);
    m_pages->addTab(makeDetailsPage(m_pages), "Detalhes");
    // The census pages follow Detalhes, so they are tabs 1 and 2.
    for (int n = 0; n < 2; ++n)
        m_pages->addTab(makeCensusPage(m_pages, n), q("Censo " + std::to_string(n + 1)));

    // The grouping's progress, shown only while it runs.
    m_progress = new QProgressBar(this);
    m_progress->setObjectName("pb_agrupa");
    m_progress->hide();
    root->addWidget(m_progress);

    // Progress goes here; it is not shown.
    m_status = new QStatusBar(this);
    m_status->setObjectName("sb_situacao");
    m_status->hide();

    connect(m_import, &QToolButton::clicked, this, [this] { tb_importaClick(); });
    connect(m_group, &QToolButton::clicked, this, [this] { tb_agrupaClick(); });
    connect(m_search, &QPushButton::clicked, this, [this] { sb_localizarClick(); });
    // Enter in the municipality box runs the same search as the button.
    connect(m_mun, &QLineEdit::returnPressed, this, [this] { sb_localizarClick(); });

    resize(500, 300);
    // Every field starts empty, with June selected and grouping disabled.
    resetaForm();
}

// The tool bar with the search bar beside it.
QToolBar* TfrmCensos::makeToolBar()
{
    auto* bar = new QToolBar(this);
    bar->setObjectName("tbr_censos");
    m_import = addToolButton(bar, "tb_importa", "&Importa", "Importa arquivo referente ao censo selecionado");
    m_group = addToolButton(bar, "tb_agrupa", "&Agrupa",
                            "O processo de agrupar combinará as populações das duas pesquisas em \n"
                            "um mesmo arquivo de dados, onde cada registro (linha) terá:\n\n"
                            "UF, município, idade, faixa etária, e as populaçoes para homens e \n"
                            "mulheres nos dois momentos.\n\n"
                            "A idade 81 anos, por ser a idade ignorada, não é considerada neste processo.");
    bar->addSeparator();
    auto* munLabel = new QLabel("Município", bar);
    bar->addWidget(munLabel);
    m_mun = new MunicipalityPicker(m_ctx.state, bar);
    m_mun->setObjectName("edt_id_mun");
    // The picker is fixed at its minimum width, so it does not stretch across the tool bar.
    m_mun->setFixedWidth(m_mun->minimumWidth());
    munLabel->setBuddy(m_mun);
    bar->addWidget(m_mun);
    m_search = new QPushButton("&Localizar", bar);
    m_search->setObjectName("sb_localizar");
    m_search->setToolTip("Seleciona os registros, segundo a condição");
    m_search->setAutoDefault(false);
    bar->addWidget(m_search);
    return bar;
}

// Page "Detalhes": the census the import acts on and the details of both.
QWidget* TfrmCensos::makeDetailsPage(QWidget* parent)
{
    auto* details = new QWidget(parent);
    details->setObjectName("ts_detalhes");
    auto* grid = new QGridLayout(details);
    // The headings go in row 0, columns 1 to 4; column 0 holds the radio buttons in the rows
    // below.
    const char* headings[] = {"Mês", "Ano", "Arquivo", "Qtd. de regs."};
    for (int c = 0; c < 4; ++c)
        grid->addWidget(new QLabel(headings[c], details), 0, c + 1);
    for (int n = 0; n < 2; ++n) {
        const std::string sfx = std::to_string(n + 1);
        m_rb[n] = new QRadioButton(q("Censo " + sfx), details);
        m_rb[n]->setObjectName(q("rb_censo" + sfx));
        m_month[n] = new QComboBox(details);
        m_month[n]->setObjectName(q("cb_mes_censo" + sfx));
        for (const char* m : kMonths)
            m_month[n]->addItem(m);
        m_year[n] = new QLineEdit(details);
        m_year[n]->setObjectName(q("edt_ano_censo" + sfx));
        // A year box takes four characters and is wide enough for five digits plus 16 pixels of
        // margin.
        m_year[n]->setMaxLength(4);
        m_year[n]->setFixedWidth(m_year[n]->fontMetrics().horizontalAdvance("00000") + 16);
        // The window filters this box's events: leaving it normalises the year, and eventFilter
        // drops keys rejected by dropFilteredKey.
        m_year[n]->installEventFilter(this);
        m_file[n] = new QLineEdit(details);
        m_file[n]->setObjectName(q("edt_censo" + sfx));
        // The file and count boxes are read-only; only projectOpened, an import and resetaForm
        // change them.
        m_file[n]->setReadOnly(true);
        m_count[n] = new QLineEdit(details);
        m_count[n]->setObjectName(q("edt_qtd_censo" + sfx));
        m_count[n]->setReadOnly(true);
        m_count[n]->setFixedWidth(m_count[n]->fontMetrics().horizontalAdvance("0000000000") + 16);
        grid->addWidget(m_rb[n], n + 1, 0);
        grid->addWidget(m_month[n], n + 1, 1);
        grid->addWidget(m_year[n], n + 1, 2);
        grid->addWidget(m_file[n], n + 1, 3);
        grid->addWidget(m_count[n], n + 1, 4);
    }
    // The file column takes the spare width. Row 3, below both censuses, takes the spare height,
    // which keeps the rows at the top.
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(3, 1);
    // Imports act on census 1 unless census 2 is chosen.
    m_rb[0]->setChecked(true);
    return details;
}

// Page "Censo n+1": the grid of the census's wide table.
QWidget* TfrmCensos::makeCensusPage(QWidget* parent, int n)
{
    auto* page = new QWidget(parent);
    page->setObjectName(q("ts_censo" + std::to_string(n + 1)));
    auto* lay = new QVBoxLayout(page);
    lay->setContentsMargins(0, 0, 0, 0);
    m_model[n] = new TableModel(this);
    m_grid[n] = makeTableGrid(n == 0 ? "grd_censo1" : "grd_censo2", m_model[n], page);
    lay->addWidget(m_grid[n]);
    return page;
}

void TfrmCensos::resetaForm()
{
    // "0000" is also the default code that sb_localizarClick passes to code().
    m_mun->setText("0000");
    for (int n = 0; n < 2; ++n) {
        // Index 5 is "Junho".
        m_month[n]->setCurrentIndex(5);
        m_year[n]->clear();
        m_file[n]->clear();
        m_count[n]->clear();
        m_model[n]->clear();
    }
    // Stays disabled until atualizaAgrupa finds both files set.
    m_group->setEnabled(false);
    m_pages->setCurrentIndex(0);
}

void TfrmCensos::projectOpened(const ProjectDetails& details)
{
    const CensusDetails* c[2] = {&details.census1, &details.census2};
    for (int n = 0; n < 2; ++n) {
        // A month outside 0..11 leaves the combo empty (index -1), and storeDetails then writes -1
        // back. For example, mes 12 is shown as no month.
        m_month[n]->setCurrentIndex(c[n]->mes >= 0 && c[n]->mes < 12 ? c[n]->mes : -1);
        m_year[n]->setText(q(c[n]->ano));
        m_file[n]->setText(q(c[n]->arquivo));
        m_count[n]->setText(q(c[n]->registros));
    }
    // A damaged table throws: the project opener reports it.
    for (int n = 1; n <= 2; ++n)
        showCensus(n);
    atualizaAgrupa();
}

void TfrmCensos::storeDetails(ProjectDetails& details) const
{
    CensusDetails* c[2] = {&details.census1, &details.census2};
    for (int n = 0; n < 2; ++n) {
        // This is -1 when no month is selected.
        c[n]->mes = m_month[n]->currentIndex();
        c[n]->ano = m_year[n]->text().toStdString();
        c[n]->arquivo = m_file[n]->text().toStdString();
        c[n]->registros = m_count[n]->text().toStdString();
    }
}

// For example, once only census 1 is imported, the box for census 2 is still blank, so grouping
// stays disabled.
void TfrmCensos::atualizaAgrupa() { m_group->setEnabled(!blank(m_file[0]) && !blank(m_file[1])); }

CensusDates TfrmCensos::censusDates() const
{
    return {m_year[0]->text().toStdString(), m_month[0]->currentIndex(), m_year[1]->text().toStdString(),
            m_month[1]->currentIndex()};
}

void TfrmCensos::showCensus(int census)
{
    TableModel* m = m_model[census - 1];
    // With no project open, the grid is emptied instead of loading a path that has no project
    // directory.
    if (m_ctx.state.projectDir.empty())
        m->clear();
    else {
        // The presentation is rebuilt on each load from the application directory and the
        // project's UF code, using wholeCountLooks.
        PresentationContext counted = presentationContext(m_ctx.state.appDir, m_ctx.state.ufCode());
        counted.looks = wholeCountLooks();
        m->setPresentation(peopleWithoutTotals(std::move(counted)));
        // The file name comes from the census number: census 2 loads CENSO2.db.
        m->load(m_ctx.state.projectDir / ("CENSO" + std::to_string(census) + ".db"));
    }
}


void TfrmCensos::tb_importaClick()
{
    // Census 2 is chosen only when its radio button is checked; otherwise the import acts on
    // census 1.
    const int census = m_rb[1]->isChecked() ? 2 : 1;
    try {
        const auto chosen = m_ctx.dialogs.chooseOpenFile("Abrir arquivo");
        // A cancelled dialog or an empty path ends the click with nothing changed.
        if (!chosen || chosen->empty())
            return;
        // The core keeps the tables as they were when the import fails, so the
        // grid shows the table on disk whatever the outcome.
        std::optional<CensusImport> done;
        try {
            // The census's details go to detalhes.ini with its tables, as one change.
            CensusDetails typed;
            // The month and year typed on Detalhes go with the import, so they are stored together
            // with the census's tables.
            typed.mes = m_month[census - 1]->currentIndex();
            typed.ano = m_year[census - 1]->text().toStdString();
            // The busy state and the progress window last only for the inner try block, so both
            // end before any result or message is shown.
            BusyGuard busy(m_ctx.dialogs);
            // A long job: its own progress window with "Cancelar"; a cancel
            // leaves the census and its details as they were.
            DialogFeedback progress(this, q("Importando o censo " + std::to_string(census) + "..."));
            done = importCensusRecorded(m_ctx.state.appDir, m_ctx.state.projectDir, m_ctx.state.ufCode(), census,
                                        *chosen, typed, m_ctx.format, &progress);
        } catch (const Error& e) {
            // The grid is reloaded from disk before the message, so it shows the table the failed
            // import left in place.
            showCensus(census);
            m_ctx.dialogs.show(e);
            return;
        } catch (...) {
            // Any other exception also reloads the grid. It is then rethrown to the outer handler,
            // which reports it through reportGeneral.
            showCensus(census);
            throw;
        }
        // Only a returned result updates the year, file and count; the year is taken from the
        // result, not from what was typed.
        if (done) {
            m_year[census - 1]->setText(q(done->year));
            m_file[census - 1]->setText(q(done->file));
            m_count[census - 1]->setText(q(done->recordCount));
        }
        // The grid is reloaded whether or not a result came back.
        showCensus(census);
        // This must follow the file box update, since grouping depends on both file boxes.
        atualizaAgrupa();
        if (done)
            m_ctx.dialogs.information("Censo " + std::to_string(census) + " importado: " +
                                      std::to_string(done->municipalities) + " municípios.\n\n" + done->report.text());
    } catch (const std::exception& e) {
        // This catches any std::exception from the whole click, including from chooseOpenFile and
        // rethrown import failures.
        reportGeneral(e);
    }
}

void TfrmCensos::tb_agrupaClick()
{
    try {
        // The status bar is hidden, so these messages are not visible.
        m_status->showMessage("Agrupando arquivos censitários...");
        try {
            // The progress bar is fed only during groupCensuses; the feedback object ends with
            // this inner block.
            BarFeedback progress(m_progress);
            const UnpairedMunicipalities unpaired =
                groupCensuses(m_ctx.state.appDir, m_ctx.state.projectDir, m_ctx.dialogs, &progress);
            // Unpaired municipalities only produce a warning; the grouping still counts as done
            // and continues below.
            if (!unpaired.empty())
                m_ctx.dialogs.warning(unpaired.notice());
        } catch (const Error& e) {
            m_ctx.dialogs.show(e);
            m_status->showMessage("Não foi possível agrupar os censos");
            // After a failed grouping, onGrouped is not called and no count is shown.
            return;
        }
        m_status->showMessage("Carregando lista de municípios para Ks modificados...");
        // onGrouped is optional and runs only after a successful grouping.
        if (onGrouped)
            onGrouped();
        m_status->clearMessage();
        // What the grouping wrote, counted from its table of municipalities.
        std::set<std::string> grouped;
        // Only the "mun" column of the grouped table is read.
        const Table written = readTable(m_ctx.state.projectDir / tables::kTotUfm, {"mun"});
        const int mun = written.fieldIndex("mun");
        for (const Row& r : written.rows)
            grouped.insert(r[static_cast<std::size_t>(mun)].toText());
        m_ctx.dialogs.information("Censos agrupados: " + std::to_string(grouped.size()) + " municípios.");
    } catch (const std::exception& e) {
        reportGeneral(e);
    }
}

void TfrmCensos::sb_localizarClick()
{
    try {
        const std::string code = m_mun->code("0000");
        // The code is written back into the box, so the box shows the code that is actually
        // searched.
        m_mun->showCode(code);
        BusyGuard busy(m_ctx.dialogs);
        for (int n = 0; n < 2; ++n) {
            // A census with no file is skipped, so its grid is not searched.
            if (blank(m_file[n]))
                continue;
            // Each census that has a file is searched in its MUN column.
            locateInGrid(m_grid[n], *m_model[n], "MUN", code);
        }
    } catch (const Error& e) {
        m_ctx.dialogs.show(e);
    } catch (const std::exception& e) {
        reportGeneral(e);
    }
}

void TfrmCensos::yearBoxLeft(QLineEdit* box)
{
    try {
        // If normalising fails, the error is reported and the box keeps its text as typed.
        box->setText(q(normaliseCensusYear(box->text().toStdString())));
    } catch (const std::exception& e) {
        reportGeneral(e);
    }
}

bool TfrmCensos::eventFilter(QObject* watched, QEvent* event)
{
    for (QLineEdit* box : m_year) {
        if (watched != box)
            continue;
        // Focus-out is not consumed, so the box still loses focus normally; only keys that
        // dropFilteredKey rejects are consumed.
        if (event->type() == QEvent::FocusOut)
            yearBoxLeft(box);
        else if (dropFilteredKey(event))
            return true;
    }
    // Events on other objects, and year-box events not consumed above, go to WorkWindow.
    return WorkWindow::eventFilter(watched, event);
}

} // namespace demovia::ui
