/*
 * Implements the Dialogs interface with Qt message boxes, an input dialog and file dialogs, all
 * parented to m_parent, with messages and questions captioned by kTitle. File choosers start in
 * lastFolder, falling back to the folder given to setStartFolder, and record the chosen file's
 * folder with rememberFolder. Saving and exporting go through makeSaveDialog and chosenFile, so
 * the chosen filter's extension is added. Any cancel yields nullopt and leaves the remembered
 * folder as it was.
 */
#include "ui/qt_dialogs.h"

#include "ui/file_dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <memory>

namespace demovia::ui {

static const char* kTitle = "Módulo Demovia 2.0";

// Trimmed first, so "Excluir a linha 3 " becomes "Excluir a linha 3?", while a text that ends in
// '?' once trimmed gains nothing.
QString questionText(const std::string& text)
{
    QString t = QString::fromStdString(text).trimmed();
    if (!t.endsWith('?'))
        t += '?';
    return t;
}

void QtDialogs::message(Kind kind, const std::string& text)
{
    const QString t = QString::fromStdString(text);
    // Each kind goes to its own static box, which returns only after the person closes it.
    switch (kind) {
    case Kind::Warning: QMessageBox::warning(m_parent, kTitle, t); break;
    case Kind::Error: QMessageBox::critical(m_parent, kTitle, t); break;
    case Kind::Information: QMessageBox::information(m_parent, kTitle, t); break;
    }
}

bool QtDialogs::confirm(const std::string& text)
{
    // The buttons speak the system's language whatever translations are installed.
    QMessageBox box(QMessageBox::Question, kTitle, questionText(text), QMessageBox::Yes | QMessageBox::No, m_parent);
    box.button(QMessageBox::Yes)->setText("&Sim");
    box.button(QMessageBox::No)->setText("&Não");
    // A question that destroys or replaces something is never answered by a stray Enter.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

std::optional<std::string> QtDialogs::chooseOpenFile(const std::string& title)
{
    // An empty title gives "Abrir arquivo"; the filters are text, dBase and sheet, followed by
    // every file.
    QFileDialog d(m_parent, QString::fromStdString(title.empty() ? "Abrir arquivo" : title),
                  lastFolder(QString::fromStdString(m_folder)),
                  fileFilters({FileKind::Text, FileKind::Dbase, FileKind::Sheet}).join(";;"));
    d.setFileMode(QFileDialog::ExistingFile);
    // Qt's own dialog, as makeSaveDialog also uses for saving.
    d.setOption(QFileDialog::DontUseNativeDialog, true);
    // An accepted dialog with no selection counts as a cancel, and the folder is not remembered.
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty())
        return std::nullopt;
    const QString f = d.selectedFiles().first();
    rememberFolder(f);
    return f.toStdString();
}

std::optional<std::string> QtDialogs::chooseSaveFile()
{
    // The overwrite question is the caller's.
    std::unique_ptr<QFileDialog> d(makeSaveDialog(m_parent, "Salvar", fileFilters({FileKind::Text, FileKind::Sheet}),
                                                  lastFolder(QString::fromStdString(m_folder))));
    d->setOption(QFileDialog::DontConfirmOverwrite, true);
    if (d->exec() != QDialog::Accepted)
        return std::nullopt;
    const QString f = chosenFile(*d);
    // chosenFile gives an empty name when nothing was selected, which is treated as a cancel.
    if (f.isEmpty())
        return std::nullopt;
    rememberFolder(f);
    return f.toStdString();
}

std::optional<Dialogs::ExportChoice> QtDialogs::chooseExportFile()
{
    // The raw table for machines, as always, or the table for publication.
    const QString pubSheet = "Tabela para publicação, planilha (*.xlsx)";
    const QString pubText = "Tabela para publicação, texto separado por ; (*.csv)";
    QStringList filters = fileFilters({FileKind::Text, FileKind::Sheet});
    // Positions 2 and 3 put the two publication filters after text and sheet and before the
    // catch-all that fileFilters appended last.
    filters.insert(2, pubSheet);
    filters.insert(3, pubText);
    std::unique_ptr<QFileDialog> d(
        makeSaveDialog(m_parent, "Exportar", filters, lastFolder(QString::fromStdString(m_folder))));
    d->setOption(QFileDialog::DontConfirmOverwrite, true);
    if (d->exec() != QDialog::Accepted)
        return std::nullopt;
    const QString f = chosenFile(*d);
    if (f.isEmpty())
        return std::nullopt;
    rememberFolder(f);
    // Publication is told by the filter's prefix, which only the two inserted filters have:
    // "resumo" under the publication text filter comes back as "resumo.csv" with publication true.
    return ExportChoice{f.toStdString(), d->selectedNameFilter().startsWith("Tabela para")};
}

std::optional<std::string> QtDialogs::inputBox(const std::string& title, const std::string& prompt,
                                               const std::string& defaultText)
{
    QInputDialog d(m_parent);
    d.setWindowTitle(QString::fromStdString(title));
    d.setLabelText(QString::fromStdString(prompt));
    d.setTextValue(QString::fromStdString(defaultText));
    d.setOkButtonText("OK");
    d.setCancelButtonText("Cancelar");
    // Wide enough for the whole title beside the frame's buttons (the dialog's
    // own minimum follows its layout, so the box is widened).
    if (auto* box = d.findChild<QLineEdit*>())
        box->setMinimumWidth(d.fontMetrics().horizontalAdvance(d.windowTitle()) + 120);
    if (d.exec() != QDialog::Accepted)
        return std::nullopt;
    return d.textValue().toStdString();
}

void QtDialogs::setBusy(bool busy)
{
    // Override cursors stack in Qt, so each setBusy(true) needs its own setBusy(false) before the
    // normal cursor returns.
    if (busy)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::restoreOverrideCursor();
}

void QtDialogs::beep() { QApplication::beep(); }

} // namespace demovia::ui
