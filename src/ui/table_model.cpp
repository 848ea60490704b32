/*
 * Shows a Table in Qt views, either as stored or, once a presentation context is set, as the
 * PresentedTable that presentTable builds from it. setTable, setPresentation and clear each wrap
 * their change in a model reset, and present() rebuilds the presented form after every table or
 * context change. Counts, data and headers then read m_presented when it exists and m_table
 * otherwise. Beyond display text, data answers a sort role with raw values, a copy role and a
 * state-row role, and shows state rows in bold.
 */
#include "ui/table_model.h"

#include "data/text_util.h"
#include "ui/widgets.h"

#include <QFont>

namespace demovia::ui {

std::shared_ptr<const PresentationContext> peopleWithoutTotals(PresentationContext ctx)
{
    // The context is taken by value and only this copy loses stateTotal, so the caller's context
    // keeps its setting.
    ctx.stateTotal = false;
    return std::make_shared<const PresentationContext>(std::move(ctx));
}

void TableModel::setTable(Table table)
{
    beginResetModel();
    m_table = std::move(table);
    m_open = true;
    // present() runs inside the reset, so views never see the new table with counts from the old
    // presented form.
    present();
    endResetModel();
}

void TableModel::setPresentation(std::shared_ptr<const PresentationContext> people)
{
    beginResetModel();
    m_people = std::move(people);
    present();
    endResetModel();
}

void TableModel::setCaptionHeaders(bool on)
{
    m_captionHeaders = on;
    // With no columns there is no range to report, so no signal is sent.
    if (columnCount() > 0)
        emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

void TableModel::present()
{
    m_presented.reset();
    // The presented form needs a context, an open table and at least one field; otherwise views
    // read m_table directly.
    if (m_people && m_open && !m_table.fields.empty())
        m_presented = std::make_unique<PresentedTable>(presentTable(m_table, *m_people));
}

bool TableModel::load(const fs::path& file)
{
    // A missing file empties the model and returns false; this case never throws.
    if (!fileExists(file)) {
        clear();
        return false;
    }
    try {
        setTable(readTable(file));
    } catch (...) {
        // A failed read also empties the model, so no view keeps the previous file's rows, and
        // then the error goes on to the caller.
        clear();
        throw;
    }
    return true;
}

int TableModel::findRow(const std::string& field, const std::string& text) const
{
    // Looks in the stored rows and compares each value's text exactly; returns the first match's
    // index in m_table, or -1 for an unknown field or no match.
    const int f = m_table.fieldIndex(field);
    if (f < 0)
        return -1;
    for (std::size_t r = 0; r < m_table.rows.size(); ++r)
        if (m_table.rows[r][static_cast<std::size_t>(f)].toText() == text)
            return static_cast<int>(r);
    return -1;
}

void TableModel::clear()
{
    beginResetModel();
    m_table = Table();
    m_open = false;
    m_presented.reset();
    endResetModel();
}

int TableModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return static_cast<int>(m_presented ? m_presented->rows.size() : m_table.rows.size());
}

int TableModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return static_cast<int>(m_presented ? m_presented->columns.size() : m_table.fields.size());
}

QString TableModel::cellText(int row, int column) const
{
    if (row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
        return QString();
    // Display passes true as presentedText's last argument and CopyRole passes false; that flag is
    // the only difference between the two texts.
    if (m_presented)
        return QString::fromStdString(presentedText(*m_presented, static_cast<std::size_t>(row),
                                                    static_cast<std::size_t>(column), m_format, true));
    const Value& v = m_table.rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
    if (v.isNumber())
        return QString::fromStdString(formatRegionalNumber(v.toDouble(), m_format));
    return QString::fromStdString(v.toText());
}

QVariant TableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    if (role == Qt::DisplayRole)
        return cellText(index.row(), index.column());
    const auto row = static_cast<std::size_t>(index.row());
    const auto column = static_cast<std::size_t>(index.column());
    // Sorting gets numbers as doubles, so 9 sorts before 10 rather than after it as text would; a
    // null value gives an invalid QVariant.
    if (role == SortRole) {
        const Value& v = m_presented ? m_presented->rows[row][column] : m_table.rows[row][column];
        if (v.isNull())
            return QVariant();
        if (v.isNumber())
            return v.toDouble();
        return QString::fromStdString(v.toText());
    }
    // True only for rows the presented table marks as state rows; always false on a raw table.
    if (role == ClosingRowRole)
        return m_presented && m_presented->stateRow[row];
    if (role == CopyRole) {
        if (m_presented)
            return QString::fromStdString(presentedText(*m_presented, row, column, m_format, false));
        return cellText(index.row(), index.column()); // stored numbers are never grouped
    }
    if (role == Qt::FontRole && m_presented &&
        m_presented->stateRow[static_cast<std::size_t>(index.row())]) {
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    if (role == Qt::TextAlignmentRole && m_presented) {
        const PresentedColumn& c = m_presented->columns[static_cast<std::size_t>(index.column())];
        // Text and code columns align left, and every other kind aligns right.
        const bool right = c.kind != FieldKind::Text && c.kind != FieldKind::Code;
        return QVariant::fromValue(Qt::Alignment(right ? Qt::AlignRight | Qt::AlignVCenter
                                                       : Qt::AlignLeft | Qt::AlignVCenter));
    }
    if (role == Qt::TextAlignmentRole) {
        const FieldDef& f = m_table.fields[static_cast<std::size_t>(index.column())];
        return QVariant::fromValue(Qt::Alignment(f.isNumeric() ? Qt::AlignRight | Qt::AlignVCenter
                                                               : Qt::AlignLeft | Qt::AlignVCenter));
    }
    return QVariant();
}

QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Horizontal) {
        if (m_presented && section >= 0 && section < columnCount())
            return QString::fromStdString(m_presented->columns[static_cast<std::size_t>(section)].caption);
        if (section >= 0 && section < columnCount()) {
            const FieldDef& f = m_table.fields[static_cast<std::size_t>(section)];
            // fieldLook gets the field's decimals for a numeric field and -1 for any other.
            if (m_captionHeaders)
                return QString::fromStdString(fieldLook(f.name, f.isNumeric() ? f.decimals : -1).caption);
            return QString::fromStdString(f.name);
        }
        return QVariant();
    }
    // Rows are numbered from 1: section 0 shows 1.
    return section + 1;
}

} // namespace demovia::ui
