#pragma once
#include "data/table.h"
#include "data/text_exchange.h"
#include "results/presentation.h"

#include <memory>

#include <QAbstractTableModel>

namespace demovia::ui {

// A presentation for grids of a project's tables as stored: captions, names
// and fixed decimals, no total rows added.
std::shared_ptr<const PresentationContext> peopleWithoutTotals(PresentationContext ctx);

// A grid's view of one table held in memory: read-only, one column per field
// (headed by the field name), rows in stored order. Numbers of fields with
// decimals are shown with the regional decimal separator.
class TableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TableModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}
    explicit TableModel(NumberFormat format, QObject* parent = nullptr)
        : QAbstractTableModel(parent), m_format(format)
    {
    }

    void setTable(Table table);
    // Shows the table as people read it (captions, the name beside the code,
    // age labels, fixed decimals with the thousands grouped, the state's
    // totals closing it); null shows the fields as stored. The table itself
    // stays as read: its rows keep their numbers, the totals come after them.
    void setPresentation(std::shared_ptr<const PresentationContext> people);
    // Heads the stored fields with their captions, cells and rows as stored:
    // for grids that edit the table they show.
    void setCaptionHeaders(bool on);
    // Reads the file when it exists; a missing file leaves the grid empty (the
    // view stays closed) and returns false. A damaged file throws Error, for
    // the caller to report.
    bool load(const fs::path& file);
    void clear();
    // The first row, from the top, whose field equals text exactly; -1 when none.
    int findRow(const std::string& field, const std::string& text) const;

    const Table& table() const { return m_table; }
    // The table as shown when presented for people; null otherwise.
    const PresentedTable* presented() const { return m_presented.get(); }
    bool isOpen() const { return m_open; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The text a cell shows.
    QString cellText(int row, int column) const;

protected:
    // For a model that edits the rows it shows.
    Table& rows() { return m_table; }
    const NumberFormat& format() const { return m_format; }

private:
    void present();

    Table m_table;
    NumberFormat m_format;
    bool m_open = false;
    std::shared_ptr<const PresentationContext> m_people;
    std::unique_ptr<PresentedTable> m_presented;
    bool m_captionHeaders = false;
};

} // namespace demovia::ui
