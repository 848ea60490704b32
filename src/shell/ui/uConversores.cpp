/*
 * Converts a chosen CSV file in place, according to the kind of file picked on a tab bar, in a
 * modal dialog. Each entry of kKinds gives one tab, a help page under Ajuda/traducao and its
 * conversion settings. ts_arqsChange shows the page of the current tab. tb_converteClick asks for
 * a file and confirms that the file will be overwritten. It then runs convertTextFile while a
 * BusyGuard is held and shows progress messages in the status bar.
 */
#include "shell/ui/uConversores.h"

#include "data/table.h"
#include "ui/widgets.h"
#include "ui/user_settings.h"

#include <QStatusBar>
#include <QTabBar>
#include <QTextBrowser>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace demovia::ui {

namespace {

// One convertible kind: the tab caption, its description page and the settings passed to
// convertTextFile.
struct FileKind {
    const char* tab;
    const char* description; // under Ajuda/traducao, an HTML page
    ConversionSettings settings;
};
// The tab index is the index into this array, since the tabs are added in this order.
const FileKind kKinds[] = {{"Projeção da população", "pop_proj.htm", populationProjectionSettings()}};

} // namespace

TfrmConversores::TfrmConversores(UiContext& ctx, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_ctx(ctx)
{
    setObjectName("frmConversores");
    setWindowTitle("Conversor de estrutura de arquivo-texto (*.CSV)");
    setModal(true);
    keepSize(this, QSize(560, 420));

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    auto* bar = new QToolBar(this);
    tb_converte = addToolButton(bar, "tb_converte", "&Converte", "Importa arquivo para a guia selecionada");
    tb_fecha = addToolButton(bar, "tb_fecha", "&Fecha", "Fecha a tela");
    root->addWidget(bar);

    ts_arqs = new QTabBar(this);
    ts_arqs->setObjectName("ts_arqs");
    ts_arqs->setToolTip("Arquivos passíveis de re-estruturação");
    for (const FileKind& k : kKinds)
        ts_arqs->addTab(QString::fromUtf8(k.tab));
    root->addWidget(ts_arqs);

    re_detalhes = new QTextBrowser(this);
    re_detalhes->setObjectName("re_detalhes");
    re_detalhes->setOpenLinks(false);
    re_detalhes->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    root->addWidget(re_detalhes, 1);

    sb_situacao = new QStatusBar(this);
    sb_situacao->setObjectName("sb_situacao");
    sb_situacao->setSizeGripEnabled(false);
    root->addWidget(sb_situacao);

    connect(tb_converte, &QToolButton::clicked, this, [this] { tb_converteClick(); });
    connect(tb_fecha, &QToolButton::clicked, this, &QDialog::close);
    connect(ts_arqs, &QTabBar::currentChanged, this, [this] { ts_arqsChange(); });
    // currentChanged does not fire when the tab already current is clicked, so tabBarClicked
    // reloads the page in that case too.
    connect(ts_arqs, &QTabBar::tabBarClicked, this, [this] { ts_arqsChange(); });
}

void TfrmConversores::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // The page is reloaded on every show, so a changed description file is picked up.
    ts_arqsChange();
}

void TfrmConversores::ts_arqsChange()
{
    // A currentIndex of -1 (no current tab) is clamped to 0, so kKinds is never indexed with a
    // negative value.
    const int i = std::max(ts_arqs->currentIndex(), 0);
    const fs::path file = m_ctx.state.appDir / "Ajuda" / "traducao" / kKinds[i].description;
    // Cleared first, so a failed read leaves an empty area rather than the previous page.
    re_detalhes->clear();
    try {
        re_detalhes->setHtml(QString::fromUtf8(readFileBytes(resolveFile(file))));
    } catch (const std::exception& e) {
        m_ctx.dialogs.error(generalErrorText(e.what()));
    }
}

void TfrmConversores::tb_converteClick()
{
    const auto file = m_ctx.dialogs.chooseOpenFile("Abrir");
    if (!file)
        return;
    if (!m_ctx.dialogs.confirm("O arquivo selecionado será substituído e a conversão\n"
                               "não é reversível.\n\nDeseja continuar"))
        return;
    const int i = std::max(ts_arqs->currentIndex(), 0);
    try {
        std::string done;
        {
            BusyGuard busy(m_ctx.dialogs);
            done = convertTextFile(*file, kKinds[i].settings, [this](const std::string& s) {
                sb_situacao->showMessage(QString::fromStdString(s));
                // The conversion runs on this thread without returning to the event loop, so
                // repaint draws each message at once instead of waiting.
                sb_situacao->repaint();
            });
        }
        m_ctx.dialogs.information(done);
    } catch (const Error& e) {
        m_ctx.dialogs.show(e);
    }
}

} // namespace demovia::ui
