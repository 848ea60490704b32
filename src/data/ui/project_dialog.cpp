/*
 * Builds the part shared by the project dialogs: a list of the projects found under the
 * application directory and a read-only box with the description of the selected one.
 * listaProjetos refills the list from listProjects and keeps m_entries in the same order as the
 * list rows, so selectedEntry maps the current row back to its entry. A row with no entry, such as
 * the placeholder line shown when there are no projects, gives null. Every change of row refreshes
 * the description and emits selectionChanged, which subclasses use to enable or disable their own
 * buttons.
 */
#include "data/ui/project_dialog.h"

#include <QGroupBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace demovia::ui {

ProjectDialog::ProjectDialog(ProjectHost& host, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_host(host),
      m_ctx(host.context())
{
    setModal(true);
    m_listPanel = new QGroupBox(" Projetos disponíveis", this);
    lb_trabs = new QListWidget(m_listPanel);
    lb_trabs->setObjectName("lb_trabs");
    lb_trabs->setMinimumWidth(190);
    auto* l1 = new QVBoxLayout(m_listPanel);
    l1->addWidget(lb_trabs);

    m_descPanel = new QGroupBox("Descrição", this);
    mm_descricao = new QPlainTextEdit(m_descPanel);
    mm_descricao->setObjectName("mm_descricao");
    mm_descricao->setReadOnly(true);
    auto* l2 = new QVBoxLayout(m_descPanel);
    l2->addWidget(mm_descricao);

    // This runs on the user's clicks and on row changes made in code, except while listaProjetos
    // blocks the list's signals.
    connect(lb_trabs, &QListWidget::currentRowChanged, this, [this] {
        showDescription();
        emit selectionChanged();
    });
}

QPushButton* ProjectDialog::makeButton(const char* name, const QString& caption, const QString& hint)
{
    auto* b = new QPushButton(caption, this);
    b->setObjectName(name);
    b->setAutoDefault(true); // the focused button takes Enter
    if (!hint.isEmpty())
        b->setToolTip(hint);
    return b;
}

void ProjectDialog::listaProjetos()
{
    // The list's signals are blocked while it is rebuilt, so clear() and setCurrentRow(0) do not
    // each trigger a refresh; the description and selectionChanged are sent once at the end
    // instead.
    const QSignalBlocker block(lb_trabs);
    lb_trabs->clear();
    m_entries = listProjects(m_ctx.state.appDir);
    for (const auto& e : m_entries)
        lb_trabs->addItem(QString::fromStdString(e.name));
    // The placeholder has no entry in m_entries, so selectedEntry never returns it.
    if (m_entries.empty())
        lb_trabs->addItem(QString::fromUtf8(kNoProjects));
    else
        lb_trabs->setCurrentRow(0);
    showDescription();
    emit selectionChanged();
}

const ProjectEntry* ProjectDialog::selectedEntry() const
{
    const int row = lb_trabs->currentRow();
    // Gives null for -1 (no current row) and for any row past the entries. With no projects,
    // m_entries is empty, so even row 0 gives null.
    if (row < 0 || row >= static_cast<int>(m_entries.size()))
        return nullptr;
    return &m_entries[static_cast<std::size_t>(row)];
}

void ProjectDialog::showDescription()
{
    const ProjectEntry* e = selectedEntry();
    mm_descricao->setPlainText(e ? QString::fromStdString(e->description) : QString());
}

} // namespace demovia::ui
