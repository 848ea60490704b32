#pragma once
#include <QSortFilterProxyModel>
#include <QString>

#include <string>

class QEvent;
class QTableView;
class QToolBar;
class QToolButton;
class QWidget;

namespace demovia::ui {

// A tool button with its objectName, caption and hint, and the picture of
// the toolbar image list that goes with its name.
QToolButton* makeToolButton(QWidget* parent, const char* name, const QString& text, const QString& hint = {});
// The same button, added to a toolbar.
QToolButton* addToolButton(QToolBar* bar, const char* name, const QString& text, const QString& hint = {});

class TableModel;

// What a grid's model answers besides the text it shows.
enum GridRole {
    // The value itself (a number as a number, text as text, null when empty):
    // what a column sorts by.
    SortRole = Qt::UserRole + 1,
    // True on a row that closes the table (the state's totals): it stays last
    // in either order.
    ClosingRowRole,
    // The cell as copied to the clipboard: regional decimal comma, no
    // thousands separators, so a spreadsheet reads the number back.
    CopyRole,
};

// Sorts a grid's rows by the values themselves (numbers as numbers, empty
// cells first, text in the regional collation), the closing row staying last.
class GridSortProxy : public QSortFilterProxyModel {
public:
    explicit GridSortProxy(QObject* parent = nullptr);

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
};

// A read-only grid over a table model: sorted by a click on any heading
// (stored order until then), ranges of cells selected, Ctrl+C copying them.
QTableView* makeTableGrid(const char* name, TableModel* model, QWidget* parent);
// The same for a grid already made: puts a sorting proxy between it and the
// model, and turns on range selection and the copy.
void makeGridSortable(QTableView* grid, QAbstractItemModel* model);
// Ranges selection and Ctrl+C, for a grid that keeps its own model (an
// edited grid keeps its rows in stored order).
void makeGridCopyable(QTableView* grid);
// The selection of a grid as tab-separated lines, one per row of the
// rectangle that bounds it (cells out of the selection left empty).
QString selectionText(const QTableView* grid);
// The row of the grid's own model that a row of the grid shows, and back.
int modelRow(const QTableView* grid, int viewRow);
int viewRow(const QTableView* grid, int modelRow);

// Lets through a keystroke the key filter accepts, and every key that types
// nothing (moves, Tab, Enter). True when the event is to be dropped.
bool dropFilteredKey(QEvent* event);

// Moves a grid to the first row whose field equals text exactly, selecting it
// and bringing it into view; a grid without such a row stays where it was.
bool locateInGrid(QTableView* grid, const TableModel& model, const std::string& field, const std::string& text);

} // namespace demovia::ui
