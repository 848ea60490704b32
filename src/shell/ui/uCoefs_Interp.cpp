/*
 * Shows the Karup-King and Sprague multiplier tables in a modal dialog, one tab each, with an
 * EditableTableModel for each tab. Both models are opened on their files under appDir/DBPadrao
 * when the dialog is built. Import replaces the table of the tab that is shown through Registry
 * and then reopens that model. Closing the dialog by any route goes through done, which commits
 * both models' pending rows first.
 */
#include "shell/ui/uCoefs_Interp.h"

#include "data/table_catalogue.h"
#include "ui/editable_table_model.h"
#include "ui/widgets.h"
#include "ui/user_settings.h"

#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace demovia::ui {

namespace {

// Builds one tab: the editable grid takes all the spare height, with a status bar below it that
// has no size grip.
QWidget* page(const char* name, const char* grid, const char* status, EditableTableModel* model, QWidget* parent)
{
    auto* w = new QWidget(parent);
    w->setObjectName(name);
    auto* lay = new QVBoxLayout(w);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(makeEditableGrid(grid, model, w), 1);
    auto* bar = new QStatusBar(w);
    bar->setObjectName(status);
    bar->setSizeGripEnabled(false);
    lay->addWidget(bar);
    return w;
}

} // namespace

TfrmCoefs_Interp::TfrmCoefs_Interp(UiContext& ctx, QWidget* parent)
    : QDialog(parent), m_ctx(ctx), m_registry(ctx.state.appDir, ctx.dialogs)
{
    setObjectName("frmCoefs_Interp");
    setWindowTitle("Coeficientes de interpolação");
    setModal(true);
    // A title bar with no close button: the dialog ends through Fecha or Esc, and both reach done.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    keepSize(this, QSize(560, 440));

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(4, 4, 4, 4);
    auto* bar = new QToolBar(this);
    auto* importa = addToolButton(bar, "tb_importa", "&Importa", "Importa arquivo de coeficientes");
    auto* fecha = addToolButton(bar, "tb_fecha", "&Fecha", "Fecha a tela");
    root->addWidget(bar);

    m_kking = new EditableTableModel(ctx.format, ctx.dialogs, this);
    m_sprague = new EditableTableModel(ctx.format, ctx.dialogs, this);
    m_pages = new QTabWidget(this);
    m_pages->setObjectName("pc_Pag_Coef");
    m_pages->setTabPosition(QTabWidget::West);
    m_pages->addTab(page("ts_kking", "grd_kking", "Status_KKing", m_kking, m_pages), "Karup King");
    m_pages->addTab(page("ts_sprague", "grd_sprague", "Status_Sprague", m_sprague, m_pages), "Sprague");
    // Page 0 must stay Karup King: importaClick picks the model and file by testing the index
    // against 0.
    m_pages->setCurrentIndex(0);
    root->addWidget(m_pages, 1);

    connect(importa, &QToolButton::clicked, this, &TfrmCoefs_Interp::importaClick);
    connect(fecha, &QToolButton::clicked, this, &QDialog::accept);

    open(m_kking, tables::kKarupKing);
    open(m_sprague, tables::kSprague);
}

TfrmCoefs_Interp::~TfrmCoefs_Interp() = default;

void TfrmCoefs_Interp::done(int result)
{
    // Both models are committed, whatever page is shown, before the dialog result is set.
    m_kking->commitRow();
    m_sprague->commitRow();
    QDialog::done(result);
}

void TfrmCoefs_Interp::open(EditableTableModel* model, const std::string& file)
{
    try {
        model->open(m_ctx.state.appDir / "DBPadrao" / file, true);
    } catch (const std::exception& e) {
        // A damaged table leaves its page empty; the next import replaces it.
        model->clear();
        m_ctx.dialogs.warning("Erro ao tentar abrir o arquivo\n" + (m_ctx.state.appDir / "DBPadrao" / file).string() +
                              "\n\nErro original: " + e.what());
    }
}

void TfrmCoefs_Interp::importaClick()
{
    const auto chosen = m_ctx.dialogs.chooseOpenFile("Abrir arquivo");
    // A cancelled chooser or an empty name leaves both tables untouched.
    if (!chosen || chosen->empty())
        return;
    const bool kking = m_pages->currentIndex() == 0;
    EditableTableModel* model = kking ? m_kking : m_sprague;
    const std::string file = kking ? tables::kKarupKing : tables::kSprague;
    // Cleared before the import. If importMultipliers throws, the page stays empty because the
    // model is not reopened.
    model->clear();
    try {
        // n is the line count that Registry reports. For example, 20 shows "20 linhas de
        // multiplicadores importadas em …".
        const std::size_t n = m_registry.importMultipliers(file, *chosen, m_ctx.format);
        open(model, file);
        m_ctx.dialogs.information(std::to_string(n) + " linhas de multiplicadores importadas em " + file + ".");
    } catch (const Error& e) {
        m_ctx.dialogs.show(e);
    }
}

} // namespace demovia::ui
