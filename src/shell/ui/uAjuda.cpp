/*
 * Shows one of two manuals in a window that stays on top and is not modal. The list's index picks
 * a name from kManualDocuments, and cb_manualChange turns it into the ".htm" twin under
 * appDir/Ajuda. It checks that the file exists and can be read, then loads it with setSource so
 * that Back and Forward can step between places. The browser's backwardAvailable and
 * forwardAvailable signals enable and disable the two history buttons. The search steps through
 * matches and wraps to the top once. The first show centres the window and loads the first manual.
 */
#include "shell/ui/uAjuda.h"

#include "data/table.h"
#include "ui/user_settings.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTextBrowser>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace demovia::ui {

namespace {

// Indexed in step with the list's items added in the constructor: item 0 loads the first name,
// item 1 the second, so both must keep the same order.
const char* const kManualDocuments[] = {"Manual Demovia 5.rtf", "METODOLOGIA.rtf"};

// What is shown for a manual: its HTML twin, the same name with ".htm".
fs::path htmlTwin(const fs::path& helpDir, const char* documentName)
{
    // Only the last extension is replaced, e.g. "METODOLOGIA.rtf" becomes
    // helpDir/"METODOLOGIA.htm".
    return helpDir / fs::path(documentName).replace_extension(".htm");
}

} // namespace

TfrmAjuda::TfrmAjuda(UiContext& ctx, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), m_ctx(ctx)
{
    setObjectName("frmAjuda");
    setWindowTitle("Manual do sistema");
    keepSize(this, QSize(820, 620));

    auto* root = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel("Escolha o manual", this));
    cb_manual = new QComboBox(this);
    cb_manual->setObjectName("cb_manual");
    cb_manual->setEditable(false);
    cb_manual->addItems({"Manual do sistema", "Metodologia"});
    top->addWidget(cb_manual);
    sb_voltar = new QToolButton(this);
    sb_voltar->setObjectName("sb_voltar");
    sb_voltar->setText("◀ Voltar");
    sb_voltar->setToolTip("Volta ao lugar visto antes (Alt+Esquerda)");
    sb_voltar->setShortcut(QKeySequence::Back);
    // Stays disabled until the browser reports history through backwardAvailable.
    sb_voltar->setEnabled(false);
    sb_avancar = new QToolButton(this);
    sb_avancar->setObjectName("sb_avancar");
    sb_avancar->setText("Avançar ▶");
    sb_avancar->setToolTip("Vai ao lugar visto depois (Alt+Direita)");
    sb_avancar->setShortcut(QKeySequence::Forward);
    sb_avancar->setEnabled(false);
    top->addWidget(sb_voltar);
    top->addWidget(sb_avancar);
    top->addStretch(1);
    // The "&" makes Alt+P a mnemonic that moves the focus to the buddy field set below.
    auto* findLabel = new QLabel("&Procurar", this);
    top->addWidget(findLabel);
    edt_procura = new QLineEdit(this);
    edt_procura->setObjectName("edt_procura");
    edt_procura->setPlaceholderText("texto no manual");
    edt_procura->setToolTip("Enter: a próxima ocorrência");
    findLabel->setBuddy(edt_procura);
    top->addWidget(edt_procura);
    auto* next = new QToolButton(this);
    next->setObjectName("sb_procura");
    next->setText("Próxima");
    top->addWidget(next);
    lbl_procura = new QLabel(this);
    lbl_procura->setObjectName("lbl_procura");
    top->addWidget(lbl_procura);
    root->addLayout(top);
    re_manual = new QTextBrowser(this);
    re_manual->setObjectName("re_manual");
    re_manual->setOpenLinks(true);          // the tables of contents jump inside the manual
    re_manual->setOpenExternalLinks(false); // nothing leaves the help window
    root->addWidget(re_manual, 1);

    // activated fires only on a choice made by the person, not on setCurrentIndex, so showEvent
    // calls cb_manualChange itself.
    connect(cb_manual, &QComboBox::activated, this, [this] { cb_manualChange(); });
    connect(sb_voltar, &QToolButton::clicked, re_manual, &QTextBrowser::backward);
    connect(sb_avancar, &QToolButton::clicked, re_manual, &QTextBrowser::forward);
    connect(re_manual, &QTextBrowser::backwardAvailable, sb_voltar, &QToolButton::setEnabled);
    connect(re_manual, &QTextBrowser::forwardAvailable, sb_avancar, &QToolButton::setEnabled);
    connect(edt_procura, &QLineEdit::returnPressed, this, [this] { sb_procuraClick(); });
    connect(next, &QToolButton::clicked, this, [this] { sb_procuraClick(); });
    // textEdited fires only on typing, so a stale "Não encontrado" goes away once the search text
    // changes.
    connect(edt_procura, &QLineEdit::textEdited, lbl_procura, &QLabel::clear);
}

bool TfrmAjuda::sb_procuraClick()
{
    // Surrounding spaces are ignored: "  tabela " searches for "tabela".
    const QString text = edt_procura->text().trimmed();
    lbl_procura->clear();
    if (text.isEmpty())
        return false;
    // find searches forward from the cursor and selects the match, which moves the cursor;
    // repeated calls therefore step through the occurrences.
    if (re_manual->find(text))
        return true;
    // From the top once more.
    QTextCursor c = re_manual->textCursor();
    // Nothing after the cursor: restart from the top. A second failure means the text appears
    // nowhere in the manual.
    c.movePosition(QTextCursor::Start);
    re_manual->setTextCursor(c);
    if (re_manual->find(text))
        return true;
    lbl_procura->setText("Não encontrado");
    return false;
}

void TfrmAjuda::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // Only the first show centres the window and loads a manual; later shows keep the place and
    // page the person left.
    if (m_shown)
        return;
    m_shown = true;
    if (QScreen* s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
    // Does not emit activated, so the load is called just below.
    cb_manual->setCurrentIndex(0);
    cb_manualChange();
}

void TfrmAjuda::cb_manualChange()
{
    const int i = cb_manual->currentIndex();
    // currentIndex is -1 when the list is empty; the range check also keeps the index inside the
    // two-entry table.
    if (i < 0 || i >= static_cast<int>(std::size(kManualDocuments)))
        return;
    const fs::path helpDir = m_ctx.state.appDir / "Ajuda";
    const fs::path file = htmlTwin(helpDir, kManualDocuments[i]);
    // A missing twin leaves the page that is already shown.
    if (!fileExists(file)) {
        m_ctx.dialogs.warning("Manual não encontrado");
        return;
    }
    try {
        readFileBytes(resolveFile(file)); // a manual that cannot be read is said so here
    } catch (const std::exception&) {
        m_ctx.dialogs.error("Erro ao tentar carregar o manual selecionado");
        return;
    }
    // Pictures and links are named relative to the help folder.
    const QString dir = QString::fromStdString(helpDir.string());
    re_manual->setSearchPaths({dir});
    // The trailing "/" makes the base the help folder itself, so a relative picture such as
    // "img/a.png" resolves inside it.
    re_manual->document()->setBaseUrl(QUrl::fromLocalFile(dir + "/"));
    // Each manual is a place of its own in the back and forward history.
    re_manual->setSource(QUrl::fromLocalFile(QString::fromStdString(resolveFile(file).string())),
                         QTextDocument::HtmlResource);
    // A newly loaded manual starts at the top, so the next search begins from its first line.
    re_manual->moveCursor(QTextCursor::Start);
}

} // namespace demovia::ui
