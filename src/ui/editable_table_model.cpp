/*
 * Makes a TableModel editable one row at a time. setData changes values only in memory and marks
 * the row as pending. The whole table is then written to m_file by saveEditedTable when the row is
 * committed: on leaving the row or the grid, on opening another file, on adding or deleting a row,
 * or on a model reset. m_pending holds the row index or -1, m_pendingIsNew marks an appended row,
 * and m_pendingBefore keeps the row's old values for revertRow. makeEditableGrid wires a
 * QTableView to these calls through row changes, focus changes, keys and a context menu. A failed
 * write is shown through Dialogs, and the row or the table is rolled back.
 */
#include "ui/editable_table_model.h"

#include "data/cell_value.h"
#include "data/error.h"
#include "data/table_edit.h"
#include "data/text_util.h"
#include "ui/widgets.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTableView>
#include <QTimer>

namespace demovia::ui {

EditableTableModel::EditableTableModel(NumberFormat format, Dialogs& dialogs, QObject* parent)
    : TableModel(format, parent), m_dialogs(dialogs)
{
    // A table replaced or closed by its window takes the row being changed
    // with it only after writing it, as leaving the row would.
    connect(this, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        // Runs before the table is replaced, while rows() still holds the edited row. A new row
        // left blank is dropped without a write. Any other pending row is written, and a failure
        // is only shown, since the table is about to go away.
        if (m_pending < 0)
            return;
        const int r = m_pending;
        m_pending = -1;
        Row& row = rows().rows[static_cast<std::size_t>(r)];
        bool blank = true;
        for (const Value& v : row)
            blank = blank && v.isNull();
        if (m_pendingIsNew && blank) {
            // No beginRemoveRows here: the reset already tells every view that all rows go.
            rows().rows.erase(rows().rows.begin() + r);
            return;
        }
        try {
            saveEditedTable(m_file, rows());
        } catch (const Error& e) {
            m_dialogs.show(e);
        }
    });
}

bool EditableTableModel::open(const fs::path& file, bool rowsEditable)
{
    // Pending edits are committed before load while m_file still names the old file, so they go to
    // the table they belong to. m_file is set only after loading.
    commitRow();
    m_pending = -1;
    const bool found = load(file);
    m_file = file;
    m_rowsEditable = rowsEditable;
    return found;
}

Qt::ItemFlags EditableTableModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = TableModel::flags(index);
    // Without a file name there is nowhere to write, so cells stay read-only.
    if (index.isValid() && isOpen() && !m_file.empty())
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant EditableTableModel::data(const QModelIndex& index, int role) const
{
    // The editor starts from cellEditText in the model's number format, which is text that
    // cellValueFromText can read back.
    if (role == Qt::EditRole && index.isValid()) {
        const Table& t = table();
        const Value& v = t.rows[static_cast<std::size_t>(index.row())][static_cast<std::size_t>(index.column())];
        return QString::fromStdString(cellEditText(v, t.fields[static_cast<std::size_t>(index.column())], format()));
    }
    return TableModel::data(index, role);
}

bool EditableTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || !(flags(index) & Qt::ItemIsEditable))
        return false;
    const int r = index.row();
    const auto c = static_cast<std::size_t>(index.column());
    // Editing a different row first commits the pending one. If that write fails, the pending row
    // is reverted and this value is refused.
    if (m_pending >= 0 && m_pending != r && !commitRow())
        return false;
    const FieldDef& field = table().fields[c];
    Value typed;
    try {
        typed = cellValueFromText(value.toString().toStdString(), field, format());
        // Every range registered under this field's name, compared without regard to case, is
        // checked against the value as a number. A null value skips the checks. A range problem
        // goes through the same warning as a parse error.
        for (const auto& [name, range] : m_ranges)
            if (!typed.isNull() && equalsNoCase(name, field.name))
                if (const auto problem = rangeProblem(typed.toDouble(), range, trim(value.toString().toStdString())))
                    throw Error(*problem + ".");
    } catch (const Error& e) {
        m_dialogs.warning("O valor digitado na linha " + std::to_string(r + 1) + ", coluna " + field.name +
                          ", não foi aceito.\n\n" + e.what() + "\n\nO valor anterior foi mantido.");
        return false;
    }
    Row& row = rows().rows[static_cast<std::size_t>(r)];
    // An unchanged value is accepted without marking the row, so it causes no write.
    if (row[c] == typed)
        return true;
    // Only the first change to a row takes the snapshot. Later changes to the same row keep the
    // values from before any of them.
    if (m_pending < 0) {
        m_pending = r;
        m_pendingIsNew = false;
        m_pendingBefore = row;
    }
    row[c] = std::move(typed);
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

void EditableTableModel::setFieldRange(const std::string& field, const ValueRange& range)
{
    // Ranges accumulate: a field registered twice is checked against both.
    m_ranges.emplace_back(field, range);
}

bool EditableTableModel::commitRow()
{
    // With no row pending, there is nothing to write and the commit counts as a success.
    if (m_pending < 0)
        return true;
    const int r = m_pending;
    const Row& row = table().rows[static_cast<std::size_t>(r)];
    bool blank = true;
    for (const Value& v : row)
        blank = blank && v.isNull();
    // The whole table is written, not just the row. On failure the error is shown, the row is
    // taken back to its snapshot (or removed if it was new), and false tells callers to stop what
    // they were doing.
    if (m_pendingIsNew && blank) { // added and left untouched: nothing to keep
        revertRow();
        return true;
    }
    try {
        saveEditedTable(m_file, table());
    } catch (const Error& e) {
        m_dialogs.show(e);
        revertRow();
        return false;
    }
    m_pending = -1;
    return true;
}

void EditableTableModel::revertRow()
{
    if (m_pending < 0)
        return;
    const int r = m_pending;
    m_pending = -1;
    // A new row is removed with the begin/end calls so views drop it. An existing row gets its
    // snapshot back, and every column of that row is reported as changed.
    if (m_pendingIsNew) {
        beginRemoveRows(QModelIndex(), r, r);
        rows().rows.erase(rows().rows.begin() + r);
        endRemoveRows();
        return;
    }
    rows().rows[static_cast<std::size_t>(r)] = m_pendingBefore;
    emit dataChanged(index(r, 0), index(r, columnCount() - 1));
}

int EditableTableModel::appendRow()
{
    // The call returns -1 when rows cannot be edited, when no table is open, or when writing the
    // previous pending row fails. Otherwise the new row's index equals the old row count: with 10
    // rows it is 10. The row is pending and new with an empty snapshot, so leaving it blank drops
    // it.
    if (!m_rowsEditable || !isOpen() || !commitRow())
        return -1;
    const int r = rowCount();
    beginInsertRows(QModelIndex(), r, r);
    rows().append();
    m_pending = r;
    m_pendingIsNew = true;
    m_pendingBefore.clear();
    endInsertRows();
    return r;
}

bool EditableTableModel::deleteRow(int row)
{
    // A row of -1, as an invalid current index gives, or any row past the end is refused before
    // the question is asked.
    if (!m_rowsEditable || row < 0 || row >= rowCount())
        return false;
    if (!m_dialogs.confirm("A linha " + std::to_string(row + 1) + " da tabela " + m_file.filename().string() +
                           " será excluída.\n\nContinuar com a exclusão"))
        return false;
    // A pending row that was just added was never written, so removing it from memory is enough.
    if (row == m_pending && m_pendingIsNew) { // never written: nothing to rewrite
        revertRow();
        return true;
    }
    // Other pending edits are written first, so the write after the deletion holds them too. If
    // that write fails, nothing is deleted.
    if (!commitRow())
        return false;
    // The copy from before the deletion is what writeOrRestore brings back if the write fails.
    Table before = table();
    beginRemoveRows(QModelIndex(), row, row);
    rows().rows.erase(rows().rows.begin() + row);
    endRemoveRows();
    writeOrRestore(std::move(before));
    return true;
}

void EditableTableModel::writeOrRestore(Table before)
{
    try {
        saveEditedTable(m_file, table());
    } catch (const Error& e) {
        m_dialogs.show(e);
        setTable(std::move(before));
    }
}

namespace {

// True for the grid itself and for any widget inside it, such as an open cell editor. A null
// widget gives false.
bool within(const QWidget* w, const QWidget* grid) { return w && (w == grid || grid->isAncestorOf(w)); }

// The keys of a data grid: Insert adds a row, Ctrl+Delete deletes the
// current one, Escape drops the changes of the row being changed.
class GridKeys : public QObject {
public:
    GridKeys(QTableView* grid, EditableTableModel* model) : QObject(grid), m_grid(grid), m_model(model) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only key presses on the grid itself are handled. Everything else passes on.
        if (watched != m_grid || event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // Insert with no modifier adds a row and Ctrl+Delete deletes one, each only when rows can
        // be edited. Escape is taken only while a row is pending, so otherwise it still reaches
        // the other handlers.
        if (key->key() == Qt::Key_Insert && key->modifiers() == Qt::NoModifier && m_model->rowsEditable()) {
            addRow(m_grid, m_model);
            return true;
        }
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::ControlModifier && m_model->rowsEditable()) {
            // With no current cell the row is -1, which deleteRow refuses.
            m_model->deleteRow(m_grid->currentIndex().row());
            return true;
        }
        if (key->key() == Qt::Key_Escape && m_model->pendingRow() >= 0) {
            m_model->revertRow();
            return true;
        }
        return false;
    }

    static void addRow(QTableView* grid, EditableTableModel* model)
    {
        // When appendRow refuses, the grid is left as it was. Otherwise the new row's first cell
        // becomes current and is scrolled into view.
        const int r = model->appendRow();
        if (r < 0)
            return;
        const QModelIndex at = model->index(r, 0);
        grid->setCurrentIndex(at);
        grid->scrollTo(at);
    }

private:
    QTableView* m_grid;
    EditableTableModel* m_model;
};

} // namespace

QTableView* makeEditableGrid(const char* name, EditableTableModel* model, QWidget* parent)
{
    QTableView* grid = makeTableGrid(name, model, parent);
    // Rows are edited where they are stored: this grid does not sort.
    QAbstractItemModel* sorter = grid->model();
    grid->setSortingEnabled(false);
    grid->setModel(model);
    delete sorter;
    QObject::connect(model, &QAbstractItemModel::modelReset, grid, &QTableView::resizeColumnsToContents);
    // Any key typed on a cell starts editing it.
    grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed);
    // Leaving the row writes it.
    QObject::connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, model,
                     [model](const QModelIndex& now, const QModelIndex& before) {
                         // A commit happens only when the row left is the pending one and the new
                         // current cell is on another row.
                         if (before.isValid() && before.row() == model->pendingRow() && now.row() != before.row())
                             model->commitRow();
                     });
    // So does leaving the grid; after the editor has handed over what it holds.
    QObject::connect(qApp, &QApplication::focusChanged, grid, [grid, model](QWidget* old, QWidget* now) {
        // The zero-delay timer runs the commit after the focus change is over. It is tied to the
        // model, so it is dropped if the model is destroyed first.
        if (model->pendingRow() >= 0 && within(old, grid) && !within(now, grid))
            QTimer::singleShot(0, model, [model] { model->commitRow(); });
    });
    // The filter object is a child of the grid and goes away with it.
    grid->installEventFilter(new GridKeys(grid, model));
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(grid, &QWidget::customContextMenuRequested, grid, [grid, model](const QPoint& at) {
        // No menu appears for a grid whose rows cannot be edited or whose table is not open.
        if (!model->rowsEditable() || !model->isOpen())
            return;
        QMenu menu(grid);
        QAction* add = menu.addAction("Incluir linha\tInsert");
        QAction* del = menu.addAction("Excluir linha\tCtrl+Del");
        // Deleting needs a current cell. Without one, that action is greyed out.
        del->setEnabled(grid->currentIndex().isValid());
        QAction* chosen = menu.exec(grid->viewport()->mapToGlobal(at));
        if (chosen == add)
            GridKeys::addRow(grid, model);
        else if (chosen == del)
            model->deleteRow(grid->currentIndex().row());
    });
    // Columns follow what they show as values change and rows come.
    QObject::connect(model, &QAbstractItemModel::rowsInserted, grid, [grid] { grid->resizeColumnsToContents(); });
    QObject::connect(model, &QAbstractItemModel::dataChanged, grid,
                     [grid](const QModelIndex& from, const QModelIndex& to) {
                         // Only the columns in the changed range are resized. A revert reports
                         // every column of its row.
                         for (int c = from.column(); c <= to.column(); ++c)
                             grid->resizeColumnToContents(c);
                     });
    return grid;
}

} // namespace demovia::ui
