/*
 * Builds the program's open and save file dialogs from a fixed set of file kinds, one name filter
 * each, and keeps the last folder used in the user setting "dialogos/pasta". Both openFileName and
 * saveFileName start in lastFolder and end with rememberFolder. Saving runs makeSaveDialog, exec
 * and then chosenFile, which adds the chosen filter's extension. Only after that does it ask about
 * overwriting, so the name it tests is the one the caller will write.
 */
#include "ui/file_dialogs.h"

#include "ui/user_settings.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>

namespace demovia::ui {

namespace {
const char* kAll = "Todos os arquivos (*)";
}

QString fileFilter(FileKind kind)
{
    switch (kind) {
    case FileKind::Dbase: return "Tabela dBase (*.dbf)";
    case FileKind::Text: return "Texto (*.txt *.csv)";
    case FileKind::Sheet: return "Planilha (*.xlsx)";
    case FileKind::Png: return "Imagem PNG (*.png)";
    case FileKind::Svg: return "Imagem SVG (*.svg)";
    case FileKind::Pdf: return "PDF (*.pdf)";
    case FileKind::Shape: return "Malha municipal (*.shp *.json *.geojson)";
    }
    // Reached only by a value outside the enum, since every kind has its own case.
    return kAll;
}

QStringList fileFilters(std::initializer_list<FileKind> kinds)
{
    QStringList l;
    for (FileKind k : kinds)
        l << fileFilter(k);
    // The catch-all comes last, so whenever any kind is given, the first filter, the one the
    // dialog starts with, is a real kind.
    l << kAll;
    return l;
}

QString withFilterSuffix(const QString& file, const QString& filter)
{
    // An empty name, or one with any suffix, is returned as it is: "dados.csv" under the PNG
    // filter stays "dados.csv".
    if (file.isEmpty() || !QFileInfo(file).suffix().isEmpty())
        return file;
    // The first "*.ext" of the filter wins: "Texto (*.txt *.csv)" turns "saida" into "saida.txt",
    // while "(*)" has no match and leaves the name bare.
    static const QRegularExpression firstPattern(R"(\*\.([A-Za-z0-9]+))");
    const auto m = firstPattern.match(filter);
    return m.hasMatch() ? file + "." + m.captured(1) : file;
}

QString lastFolder(const QString& fallback)
{
    const QString f = userSetting("dialogos/pasta").toString();
    // A remembered folder that no longer exists falls back to the caller's folder.
    return !f.isEmpty() && QDir(f).exists() ? f : fallback;
}

void rememberFolder(const QString& file)
{
    // A cancelled dialog's empty name leaves the stored folder unchanged.
    if (!file.isEmpty())
        setUserSetting("dialogos/pasta", QFileInfo(file).absolutePath());
}

QString openFileName(QWidget* parent, const QString& title, std::initializer_list<FileKind> kinds)
{
    const QString f = QFileDialog::getOpenFileName(parent, title, lastFolder(), fileFilters(kinds).join(";;"));
    rememberFolder(f);
    return f;
}

QFileDialog* makeSaveDialog(QWidget* parent, const QString& title, const QStringList& filters, const QString& folder)
{
    auto* d = new QFileDialog(parent, title, folder, filters.join(";;"));
    d->setAcceptMode(QFileDialog::AcceptSave);
    // Qt's own dialog everywhere, so the chosen kind is always known.
    d->setOption(QFileDialog::DontUseNativeDialog, true);
    // The ending of the kind chosen is added by chosenFile, so the dialog's own
    // overwrite question would miss the real name: the callers ask.
    d->setOption(QFileDialog::DontConfirmOverwrite, true);
    return d;
}

QString chosenFile(const QFileDialog& dialog)
{
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty())
        return {};
    return withFilterSuffix(files.first(), dialog.selectedNameFilter());
}

QString saveFileName(QWidget* parent, const QString& title, std::initializer_list<FileKind> kinds,
                     const QString& fallbackFolder)
{
    std::unique_ptr<QFileDialog> d(makeSaveDialog(parent, title, fileFilters(kinds), lastFolder(fallbackFolder)));
    if (d->exec() != QDialog::Accepted)
        return {};
    const QString f = chosenFile(*d);
    // The check uses the name with its added extension, since the dialog's own overwrite question
    // is switched off in makeSaveDialog.
    if (QFileInfo::exists(f)) {
        QMessageBox box(QMessageBox::Question, title,
                        "O arquivo " + QDir::toNativeSeparators(f) + " já existe.\n\nDeseja substituí-lo?",
                        QMessageBox::Yes | QMessageBox::No, parent);
        box.button(QMessageBox::Yes)->setText("&Sim");
        box.button(QMessageBox::No)->setText("&Não");
        box.setDefaultButton(QMessageBox::No);
        if (box.exec() != QMessageBox::Yes)
            return {};
    }
    rememberFolder(f);
    return f;
}

} // namespace demovia::ui
