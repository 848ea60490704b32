#pragma once
#include <QString>
#include <QStringList>

class QFileDialog;
class QWidget;

namespace demovia::ui {

// The kinds of file the dialogs offer, each with its own filter.
enum class FileKind { Dbase, Text, Sheet, Png, Svg, Pdf, Shape };

// "Tabela dBase (*.dbf)", "Texto (*.txt *.csv)", … ; the list of kinds given
// ends with "Todos os arquivos (*)".
QString fileFilter(FileKind kind);
QStringList fileFilters(std::initializer_list<FileKind> kinds);

// A name without an extension takes the first extension of the filter
// chosen ("mediana" + "Imagem PNG (*.png)" -> "mediana.png"); a name with
// one, or a filter of every file, leaves it as it is.
QString withFilterSuffix(const QString& file, const QString& filter);

// The folder the file dialogs start in: the last one used, else fallback.
QString lastFolder(const QString& fallback = {});
void rememberFolder(const QString& file);

// The dialogs of the program: they start in the last folder used, offer one
// filter per kind of file, remember the folder of the file chosen, and a
// saved name takes the chosen kind's extension. Empty when cancelled.
QString openFileName(QWidget* parent, const QString& title, std::initializer_list<FileKind> kinds);
QString saveFileName(QWidget* parent, const QString& title, std::initializer_list<FileKind> kinds,
                     const QString& fallbackFolder = {});
// The save dialog as saveFileName makes it (the tests drive it), and the
// file it yields once accepted.
QFileDialog* makeSaveDialog(QWidget* parent, const QString& title, const QStringList& filters, const QString& folder);
QString chosenFile(const QFileDialog& dialog);

} // namespace demovia::ui
