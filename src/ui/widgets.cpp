/*
 * Builds toolbar buttons and read-only table grids, and gives grids sorting, row mapping,
 * selection copying and key filtering. makeTableGrid passes its TableModel to makeGridSortable,
 * which puts a GridSortProxy in front of it and then calls makeGridCopyable. As a result the view
 * holds the proxy rather than the model, and modelRow and viewRow translate rows across it
 * whenever it is there. GridSortProxy reads the model's SortRole and ClosingRowRole answers, and
 * selectionText reads CopyRole, falling back to the display text for a model that gives none.
 */
#include "ui/widgets.h"

#include "data/text_util.h"
#include "ui/images.h"
#include "ui/table_model.h"

#include <QApplication>
#include <QClipboard>
#include <QCollator>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <climits>

namespace demovia::ui {

QToolButton* makeToolButton(QWidget* parent, const char* name, const QString& text, const QString& hint)
{
    // The button is a child of parent, so Qt deletes it along with the parent; an empty hint
    // leaves the tool tip unset.
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    if (!hint.isEmpty())
        b->setToolTip(hint);
    // The picture of imgl_botoes that goes with the button's name, beside its caption.
    b->setToolButtonStyle(applyButtonImage(b) ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonTextOnly);
    return b;
}

QToolButton* addToolButton(QToolBar* bar, const char* name, const QString& text, const QString& hint)
{
    QToolButton* b = makeToolButton(bar, name, text, hint);
    bar->addWidget(b);
    return b;
}

bool locateInGrid(QTableView* grid, const TableModel& model, const std::string& field, const std::string& text)
{
    // findRow counts rows in stored order, so the result is a row of the TableModel, not of the
    // view.
    const int row = model.findRow(field, text);
    if (row < 0)
        return false;
    // When a sorting proxy sits in between, the stored row is mapped to the row shown before it
    // becomes an index of the view's own model.
    const int shown = viewRow(grid, row);
    const QModelIndex at = grid->model()->index(shown, 0);
    grid->setCurrentIndex(at);
    grid->selectRow(shown);
    grid->scrollTo(at);
    return true;
}

GridSortProxy::GridSortProxy(QObject* parent) : QSortFilterProxyModel(parent)
{
    // Columns sort by the raw value the model gives under SortRole rather than by the formatted
    // text.
    setSortRole(SortRole);
}

// Checks run in a fixed order: the closing row first, then empty cells, then numbers, then text.
// Example of the first check: in ascending order, with a closing row on the left and a plain row
// on the right, the result is lastR, which is false, so the closing row is never less. In
// descending order Qt calls with the arguments swapped and the result becomes lastL, so the
// closing row again ends up last.
bool GridSortProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    const QAbstractItemModel* m = sourceModel();
    // The closing row comes after every other whichever way the column runs:
    // a descending sort asks lessThan(right, left).
    const bool lastL = m->data(left.siblingAtColumn(0), ClosingRowRole).toBool();
    const bool lastR = m->data(right.siblingAtColumn(0), ClosingRowRole).toBool();
    if (lastL != lastR)
        return sortOrder() == Qt::AscendingOrder ? lastR : lastL;
    QVariant a = m->data(left, SortRole), b = m->data(right, SortRole);
    // Display text is used only when neither cell answers SortRole; if just one does, both values
    // are kept as they are.
    if (!a.isValid() && !b.isValid()) { // a model without raw values: its text
        a = m->data(left, Qt::DisplayRole);
        b = m->data(right, Qt::DisplayRole);
    }
    // An empty string counts the same as a null value. Two empty cells return false, so they
    // compare as equal and keep their relative order.
    const bool nullA = a.isNull() || (a.typeId() == QMetaType::QString && a.toString().isEmpty());
    const bool nullB = b.isNull() || (b.typeId() == QMetaType::QString && b.toString().isEmpty());
    if (nullA || nullB)
        return nullA && !nullB;
    // Only a double counts as a number here. Any other variant type falls through to the text
    // comparison.
    const bool numA = a.typeId() == QMetaType::Double, numB = b.typeId() == QMetaType::Double;
    if (numA && numB)
        return a.toDouble() < b.toDouble();
    if (numA != numB) // numbers before text in a mixed column
        return numA;
    // The collator is built once, on the first call, and uses the default locale. Numeric mode
    // orders "a2" before "a10" instead of comparing digit by digit.
    static const QCollator collator = [] {
        QCollator c;
        c.setNumericMode(true);
        return c;
    }();
    return collator.compare(a.toString(), b.toString()) < 0;
}

int modelRow(const QTableView* grid, int viewRow)
{
    // Column 0 is used because only the row matters; a grid without a QSortFilterProxyModel shows
    // model rows unchanged.
    if (const auto* proxy = qobject_cast<const QSortFilterProxyModel*>(grid->model()))
        return proxy->mapToSource(proxy->index(viewRow, 0)).row();
    return viewRow;
}

int viewRow(const QTableView* grid, int modelRow)
{
    if (const auto* proxy = qobject_cast<const QSortFilterProxyModel*>(grid->model()))
        return proxy->mapFromSource(proxy->sourceModel()->index(modelRow, 0)).row();
    return modelRow;
}

// The cells are enclosed in their bounding rectangle in on-screen order. For example, with cell
// (0,0) holding "a" and cell (2,1) holding "b" selected, and nothing moved, the result is
// "a\t\n\t\n\tb\n". Every line, including the last, ends in "\n". Hidden rows and columns are left
// out entirely rather than written as empty fields.
QString selectionText(const QTableView* grid)
{
    const QModelIndexList cells = grid->selectionModel() ? grid->selectionModel()->selectedIndexes()
                                                         : QModelIndexList();
    if (cells.isEmpty())
        return QString();
    const QHeaderView* rowsHeader = grid->verticalHeader();
    const QHeaderView* columnsHeader = grid->horizontalHeader();
    // Rows and columns in the order the grid shows them (a moved column stays
    // where the person put it).
    int top = INT_MAX, bottom = -1, left = INT_MAX, right = -1;
    for (const QModelIndex& i : cells) {
        // The headers map logical indices to visual ones, so the bounds follow what the person
        // sees, not the model's order.
        const int r = rowsHeader->visualIndex(i.row()), c = columnsHeader->visualIndex(i.column());
        top = std::min(top, r);
        bottom = std::max(bottom, r);
        left = std::min(left, c);
        right = std::max(right, c);
    }
    const QItemSelectionModel* sel = grid->selectionModel();
    const QAbstractItemModel* m = grid->model();
    QString text;
    for (int r = top; r <= bottom; ++r) {
        const int row = rowsHeader->logicalIndex(r);
        if (grid->isRowHidden(row))
            continue;
        QStringList line;
        for (int c = left; c <= right; ++c) {
            const int column = columnsHeader->logicalIndex(c);
            if (grid->isColumnHidden(column))
                continue;
            const QModelIndex at = m->index(row, column);
            // A cell inside the rectangle but outside the selection still takes its tab-separated
            // place, so columns stay aligned.
            if (!sel->isSelected(at)) {
                line << QString();
                continue;
            }
            // CopyRole is the text meant for spreadsheets; a model that does not answer it gives
            // its display text instead.
            const QVariant copy = m->data(at, CopyRole);
            line << (copy.isValid() ? copy : m->data(at, Qt::DisplayRole)).toString();
        }
        text += line.join('\t') + '\n';
    }
    return text;
}

namespace {

// Ctrl+C on a grid copies its selection whole; the view alone would copy the
// current cell.
class GridCopy : public QObject {
public:
    using QObject::QObject;

protected:
    // The filter accepts ShortcutOverride so that an application-wide Copy shortcut does not take
    // the key away from the grid. Only the KeyPress itself copies. Returning true keeps the view
    // from copying just the current cell, and an empty selection leaves the clipboard untouched.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const bool press = event->type() == QEvent::KeyPress;
        if ((press || event->type() == QEvent::ShortcutOverride) &&
            static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
            event->accept();
            if (press) {
                const QString text = selectionText(static_cast<QTableView*>(watched));
                if (!text.isEmpty())
                    QApplication::clipboard()->setText(text);
            }
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void makeGridCopyable(QTableView* grid)
{
    // ExtendedSelection lets Shift and Ctrl build ranges. The filter object is a child of the grid
    // and is deleted with it.
    grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid->installEventFilter(new GridCopy(grid));
}

void makeGridSortable(QTableView* grid, QAbstractItemModel* model)
{
    // The proxy belongs to the grid, but the model does not. From here on, grid->model() is the
    // proxy, which is what modelRow and viewRow detect.
    auto* proxy = new GridSortProxy(grid);
    proxy->setSourceModel(model);
    grid->setModel(proxy);
    // SelectItems lets a selection be any block of cells, which selectionText then copies as a
    // rectangle.
    grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    makeGridCopyable(grid);
    // Stored order until a heading is clicked.
    grid->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    grid->setSortingEnabled(true);
}

QTableView* makeTableGrid(const char* name, TableModel* model, QWidget* parent)
{
    auto* grid = new QTableView(parent);
    grid->setObjectName(name);
    // Editing is off, so the grid stays read-only; the row height is the font's height plus 6
    // pixels.
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    makeGridSortable(grid, model);
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    // Columns as wide as what the first rows show; a long table is not measured whole.
    grid->horizontalHeader()->setResizeContentsPrecision(100);
    // After the sorting proxy has taken the new rows.
    QObject::connect(grid->model(), &QAbstractItemModel::modelReset, grid, &QTableView::resizeColumnsToContents);
    return grid;
}

bool dropFilteredKey(QEvent* event)
{
    // Only key presses are examined, and one that carries no text (arrows, function keys) always
    // passes.
    if (event->type() != QEvent::KeyPress)
        return false;
    const QString text = static_cast<QKeyEvent*>(event)->text();
    if (text.isEmpty())
        return false;
    // Control characters pass to the view untouched, except code 8, which goes on to the checks
    // like a printable key.
    const char16_t c = text.at(0).unicode();
    // Keys that type nothing visible (Tab, Enter, Escape, Delete) are not the filter's business.
    if (c != 8 && (c < 0x20 || c == 0x7f))
        return false;
    // Text longer than one character, or any code above 0x7e, is dropped outright. For example,
    // 'é' is dropped, while 'a' is decided by keyFilter and dropped only when keyFilter returns 0.
    if (text.size() != 1 || c > 0x7e)
        return true;
    return keyFilter(static_cast<char>(c)) == 0;
}

} // namespace demovia::ui
