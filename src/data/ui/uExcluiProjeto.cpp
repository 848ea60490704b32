/*
 * Dialog for deleting an existing project. It reuses the project list and description panels of
 * ProjectDialog and lists the projects again each time it is shown. On Excluir it passes the
 * selected entry's name to deleteProject, and lists again only when that reports the project
 * deleted.
 */
#include "data/ui/uExcluiProjeto.h"
#include "ui/user_settings.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace demovia::ui {

TfrmExcluiProjeto::TfrmExcluiProjeto(ProjectHost& host, QWidget* parent) : ProjectDialog(host, parent)
{
    setObjectName("frmExcluiProjeto");
    setWindowTitle("Excluindo um projeto existente");
    lb_trabs->setToolTip("Projetos disponíveis");
    mm_descricao->setToolTip("Detalhes do projeto selecionado");

    bb_excluir = makeButton("bb_excluir", "&Excluir", "Exclui o projeto selecionado");
    bb_fechar = makeButton("bb_fechar", "&Fechar", "Fecha a tela");
    connect(bb_excluir, &QPushButton::clicked, this, &TfrmExcluiProjeto::bb_excluirClick);
    connect(bb_fechar, &QPushButton::clicked, this, &QDialog::reject);
    // Excluir is enabled only while the list has a selected entry; a null selectedEntry() disables
    // it.
    connect(this, &ProjectDialog::selectionChanged, this, [this] { bb_excluir->setEnabled(selectedEntry()); });

    auto* top = new QHBoxLayout;
    top->addWidget(listPanel(), 1);
    top->addWidget(descriptionPanel(), 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(bb_excluir);
    buttons->addWidget(bb_fechar);
    auto* lay = new QVBoxLayout(this);
    lay->addLayout(top, 1);
    lay->addLayout(buttons);
    keepSize(this, QSize(480, 280));
}

void TfrmExcluiProjeto::showEvent(QShowEvent* e)
{
    ProjectDialog::showEvent(e);
    // Listing on every show, not once in the constructor, makes the list match the projects as
    // they are when the dialog opens.
    listaProjetos();
    lb_trabs->setFocus();
}

void TfrmExcluiProjeto::bb_excluirClick()
{
    const ProjectEntry* entry = selectedEntry();
    if (!entry)
        return;
    try {
        // deleteProject gets the dialogs, so it can ask or report on its own. The list is redrawn
        // only for DeleteOutcome::Deleted, and an Error is shown while the dialog stays open.
        if (deleteProject(m_ctx.state, entry->name, m_ctx.dialogs) == DeleteOutcome::Deleted)
            listaProjetos();
    } catch (const Error& e) {
        m_ctx.dialogs.show(e);
    }
}

} // namespace demovia::ui
