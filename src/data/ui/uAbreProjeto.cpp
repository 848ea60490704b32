/*
 * Dialog for opening an existing project, built on ProjectDialog. It adds Abrir and Fechar
 * buttons, puts the list and the description side by side, and reloads the project list each time
 * the dialog is shown. Opening a project runs in this order: openProject, which may leave the
 * current project through a host callback; then the host's refreshState, restoreProject and
 * showProject; then the dialog closes. If openProject or restoreProject fails, a message is shown
 * and the dialog stays open.
 */
#include "data/ui/uAbreProjeto.h"
#include "ui/user_settings.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace demovia::ui {

TfrmAbreProjeto::TfrmAbreProjeto(ProjectHost& host, QWidget* parent) : ProjectDialog(host, parent)
{
    setObjectName("frmAbreProjeto");
    setWindowTitle("Abrindo um projeto existente");
    lb_trabs->setToolTip("Projetos disponíveis");
    mm_descricao->setToolTip("Detalhes do projeto selecionado");

    bb_abrir = makeButton("bb_abrir", "&Abrir", "Abre o projeto selecionado");
    bb_fechar = makeButton("bb_fechar", "&Fechar", "Fecha a tela");
    // Abrir is the default button, so Enter opens the selected project unless another button has
    // focus.
    bb_abrir->setDefault(true);
    connect(bb_abrir, &QPushButton::clicked, this, &TfrmAbreProjeto::bb_abrirClick);
    connect(bb_fechar, &QPushButton::clicked, this, &QDialog::reject);
    // A double-click opens the project just as the button does.
    connect(lb_trabs, &QListWidget::itemDoubleClicked, this, &TfrmAbreProjeto::bb_abrirClick);
    // There is nothing to open on the placeholder line.
    connect(this, &ProjectDialog::selectionChanged, this, [this] { bb_abrir->setEnabled(selectedEntry()); });

    auto* top = new QHBoxLayout;
    // The description panel gets twice the list's share of the width.
    top->addWidget(listPanel(), 1);
    top->addWidget(descriptionPanel(), 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(bb_abrir);
    buttons->addWidget(bb_fechar);
    auto* lay = new QVBoxLayout(this);
    lay->addLayout(top, 1);
    lay->addLayout(buttons);
    keepSize(this, QSize(480, 280));
}

void TfrmAbreProjeto::showEvent(QShowEvent* e)
{
    ProjectDialog::showEvent(e);
    // The list is reloaded on every show, so projects created or removed since the last show
    // appear correctly.
    listaProjetos();
    lb_trabs->setFocus();
}

void TfrmAbreProjeto::bb_abrirClick()
{
    const ProjectEntry* entry = selectedEntry();
    // This covers a double-click on the placeholder line, which has no entry.
    if (!entry)
        return;
    const std::string name = entry->name;
    ProjectDetails details;
    try {
        // The callback leaves the current project. If openProject throws Error, the message is
        // shown and nothing after this step runs.
        details = openProject(m_ctx.state, name, m_ctx.dialogs, [this] { m_host.leaveProject(); });
    } catch (const Error& e) {
        m_ctx.dialogs.show(e);
        return;
    }
    m_host.refreshState();
    // A failure here is reported with the exception's own text, and the dialog stays open without
    // showing the project.
    try {
        BusyGuard busy(m_ctx.dialogs);
        m_host.restoreProject(details);
    } catch (const std::exception& ex) {
        m_ctx.dialogs.error(std::string("Nem todos os arquivos do projeto puderam ser carregados.\n\nVerifique se "
                                        "algum deles está em uso e tente novamente\n\nErro original: ") +
                            ex.what());
        return;
    }
    // Only after both steps succeed is the project shown and the dialog accepted.
    m_host.showProject();
    accept();
}

} // namespace demovia::ui
