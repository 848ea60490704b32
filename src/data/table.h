#pragma once
#include "data/atomic_file.h"
#include "data/error.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace demovia {

namespace fs = std::filesystem;

// One field of a dBase table. type: 'C' text, 'N' number (decimals > 0 for
// fractions), 'F' float, 'L' logical, 'D' date (the last two read as text).
struct FieldDef {
    std::string name;
    char type = 'C';
    int width = 1;
    int decimals = 0;

    bool isNumeric() const { return type == 'N' || type == 'F'; }
};

// A cell: empty, a number or a text (UTF-8 in memory).
class Value {
public:
    Value() = default;
    Value(double d) : m_v(d) {}
    Value(int i) : m_v(static_cast<double>(i)) {}
    Value(long long i) : m_v(static_cast<double>(i)) {}
    Value(std::string s) : m_v(std::move(s)) {}
    Value(const char* s) : m_v(std::string(s)) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(m_v); }
    bool isNumber() const { return std::holds_alternative<double>(m_v); }
    bool isText() const { return std::holds_alternative<std::string>(m_v); }

    // A number, or a text read as a number ('.' decimal point); empty is 0.
    // Throws Error when the text is not a number.
    double toDouble() const;
    long long toInt() const; // toDouble truncated toward zero
    // A text, or a number in the shortest general form; empty is "".
    std::string toText() const;
    // The text itself, without a copy; nullptr when the cell is not a text.
    const std::string* text() const { return std::get_if<std::string>(&m_v); }

    bool operator==(const Value& o) const { return m_v == o.m_v; }

private:
    std::variant<std::monostate, double, std::string> m_v;
};

using Row = std::vector<Value>;

// A whole dBase table held in memory: its fields and its rows in stored order.
class Table {
public:
    std::vector<FieldDef> fields;
    std::vector<Row> rows;

    Table() = default;
    explicit Table(std::vector<FieldDef> f) : fields(std::move(f)) {}

    // Field position by name without regard to case; -1 when absent.
    int fieldIndex(std::string_view name) const;
    // As fieldIndex, but throws Error naming the field when absent.
    int field(std::string_view name) const;

    Row& append();                         // a row of empty cells, at the end
    void append(Row r);                    // sized to the fields
    std::size_t size() const { return rows.size(); }
};

// ---- files ----------------------------------------------------------------

// The file as it is on disk: the name is matched without regard to case (the
// first match when several differ only in case). Returns the path unchanged
// when nothing matches. Doubled separators are harmless.
fs::path resolveFile(const fs::path& p);
bool fileExists(const fs::path& p);   // through resolveFile

// Reads schema and rows (rows flagged deleted are not rows). Text fields are
// trimmed of trailing blanks and decoded from the header's code page.
// Read strictly (see strict_cells.h); throws Error when missing or damaged.
Table readTable(const fs::path& file);
// As readTable, but only the named fields (without regard to case) are decoded:
// the schema is whole and the other cells are empty; names the table lacks are
// ignored. Readers that need a few columns of a wide table save the decoding.
Table readTable(const fs::path& file, const std::vector<std::string_view>& only);
// A table's records as the bytes of its file, for readers of a few fields of
// many rows that want no Value per cell: the header as readTable checks it,
// the records mapped from the file (read whole where it cannot be mapped),
// cells decoded on demand as readTable decodes them.
class RecordBytes {
public:
    // Throws Error as readTable does when the file is missing or damaged.
    explicit RecordBytes(const fs::path& file);
    ~RecordBytes();
    RecordBytes(const RecordBytes&) = delete;
    RecordBytes& operator=(const RecordBytes&) = delete;
    const std::vector<FieldDef>& fields() const { return m_fields; }
    // Field position by name without regard to case; throws Error when absent.
    int field(std::string_view name) const;
    bool hasField(std::string_view name) const;
    std::size_t size() const { return m_count; } // records, deleted ones too
    bool deleted(std::size_t row) const { return record(row)[0] == '*'; }
    // The cell without its trailing blanks, in the file's code page.
    std::string_view rawText(std::size_t row, int field) const;
    // The cell as readTable gives it: trimmed, decoded to UTF-8.
    std::string text(std::size_t row, int field) const;
    // The cell as a number ('.' decimal point, blanks around). Throws Error naming
    // file, record and field when it is blank or not a number (strict_cells.h).
    double number(std::size_t row, int field) const;

private:
    const char* record(std::size_t row) const { return m_records + row * m_recLen; }

    fs::path m_file;
    std::vector<FieldDef> m_fields;
    std::vector<std::size_t> m_offset;
    std::size_t m_recLen = 0, m_count = 0;
    bool m_cp1252 = false;
    const char* m_records = nullptr;
    void* m_map = nullptr; // the file's mapping, when it was mapped
    std::size_t m_mapLength = 0;
    std::string m_copy; // the records, when it was not
};

// What a blank numeric cell is. A cell holding anything but a number ("****",
// letters) is a damaged file either way.
enum class BlankCells {
    Empty,   // an empty cell, as tables edited by hand may hold
    Damaged, // the calculation's tables (the default): a number in every cell read
};
// As readTable with only (empty: every field), blank numeric cells of the
// decoded fields as told.
Table readTable(const fs::path& file, const std::vector<std::string_view>& only, BlankCells blanks);
// Only the fields (for templates).
std::vector<FieldDef> readSchema(const fs::path& file);

// Writes the table atomically: a temporary file in the same folder, renamed
// over the target when complete. Every value is checked against its field:
// a text longer than its width or a number that does not fit throws Error
// naming table, row and field, and the target stays untouched.
// The name written is the existing file's (any case) or the one given.
void writeTable(const fs::path& file, const Table& table, Durability durability = Durability::Deferred);

// Writes a table row by row into a temporary file beside the target and puts
// it in place of the target at commit: memory stays the same whatever the
// number of rows, and a failure before commit (or no commit at all) leaves
// the target as it was and no temporary file behind.
class TableWriter {
public:
    // Throws Error when the temporary file cannot be made.
    TableWriter(const fs::path& target, std::vector<FieldDef> fields);
    ~TableWriter();
    TableWriter(const TableWriter&) = delete;
    TableWriter& operator=(const TableWriter&) = delete;

    const std::vector<FieldDef>& fields() const { return m_fields; }
    std::size_t size() const { return m_rows; }
    // Checks the row as writeTable does: throws Error naming the field when a
    // value does not fit; the row is then not written.
    void append(const Row& row);
    // Completes the file and renames it over the target (the name on disk
    // kept, whatever its case). Throws Error with the system's cause.
    void commit(Durability durability = Durability::Deferred);

private:
    void flush();

    AtomicFile m_file;
    std::vector<FieldDef> m_fields;
    std::string m_buffer;
    std::size_t m_recLen = 0;
    std::size_t m_rows = 0;
};

// A table laid out once as the bytes of its file, for a writer that writes
// the same rows over and over with new values (the yearly tables of the
// projection): cells are formatted straight into place, each write is one
// atomic file write. Values are checked as writeTable checks them.
class TableImage {
public:
    TableImage(std::vector<FieldDef> fields, std::size_t rows);
    const std::vector<FieldDef>& fields() const { return m_fields; }
    std::size_t size() const { return m_rows; }
    // Throw Error naming field and row when the value does not fit.
    void setNumber(std::size_t row, int field, double v);
    // The numbers of one numeric field for rows [from, from + count), as
    // setNumber writes them; false at the first that does not fit (the rows
    // before it are written), for the caller to go through setNumber, which
    // names it. The year tables write their millions of cells this way.
    bool setNumbers(int field, std::size_t from, std::size_t count, const double* values);
    void setText(std::size_t row, int field, std::string_view text);
    // The first byte of a row's cell, for a writer of cells of a known layout
    // (the year that every row of a year table repeats).
    char* cell(std::size_t row, int field)
    {
        return &m_bytes[m_headerLen + m_recLen * row + m_offset[static_cast<std::size_t>(field)]];
    }
    // Writes the file atomically, keeping an existing file's name on disk.
    void write(const fs::path& file, Durability durability = Durability::Deferred);

private:
    std::vector<FieldDef> m_fields;
    std::vector<std::size_t> m_offset; // of each field within a record
    std::size_t m_rows = 0;
    std::size_t m_headerLen = 0;
    std::size_t m_recLen = 0;
    std::string m_bytes;
};

// A table that only grows, written whole after each batch of rows (the births
// of the projection, written with every year): the rows are kept as the bytes
// of their records, so each write costs one copy, not a new formatting.
class AppendedTable {
public:
    explicit AppendedTable(std::vector<FieldDef> fields);
    const std::vector<FieldDef>& fields() const { return m_fields; }
    std::size_t size() const { return m_rows; }
    void reserve(std::size_t rows) { m_records.reserve(rows * m_recLen); }
    // Checked as writeTable checks; a row that does not fit is not added.
    void append(const Row& row);
    // Writes every row so far, atomically, keeping an existing file's name on disk.
    void write(const fs::path& file, Durability durability = Durability::Deferred) { writeFirst(file, m_rows, durability); }
    // The same with only the first rows (at most size()): the table writeTable
    // writes from those rows. Rows formatted ahead are written in part when
    // the work is cut short.
    void writeFirst(const fs::path& file, std::size_t rows, Durability durability = Durability::Deferred);

private:
    std::vector<FieldDef> m_fields;
    std::string m_name;
    std::size_t m_recLen = 0;
    std::size_t m_rows = 0;
    std::string m_records;
};

// Reads the template's fields and writes an empty table with them.
enum class CopyMode {
    Replace,           // over an existing target
    DeleteThenCreate   // delete the target first; fails if it cannot be deleted
};
void copyTemplate(const fs::path& templateFile, const fs::path& target, CopyMode mode);

// Formats a value for a numeric field of the given width and decimals;
// throws Error when it does not fit. Exposed for the SQL write-back and tests.
std::string formatNumericField(double v, const FieldDef& f);

// The whole file's bytes; throws Error naming the file when it is missing,
// not a regular file or cannot be read.
std::string readFileBytes(const fs::path& file);

} // namespace demovia
