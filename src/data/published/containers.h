#pragma once
// Thin wrappers over the libraries that open the published containers:
// libzip (zip, xlsx), FreeXL (.xls), expat (the xlsx sheet XML), shapelib
// (dBase, here read from memory). They throw Error naming the file.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace demovia::published {

// A spreadsheet cell: empty, a number or a text (UTF-8).
struct Cell {
    enum Kind { Empty, Number, Text } kind = Empty;
    double number = 0;
    std::string text;
    bool empty() const { return kind == Empty || (kind == Text && text.find_first_not_of(" \t\r\n") == std::string::npos); }
    // The cell as text: numbers without a needless ".0".
    std::string str() const;
};
using Grid = std::vector<std::vector<Cell>>; // rows of cells

// The first bytes of a file (fewer when it is shorter).
std::string fileHead(const std::filesystem::path& file, std::size_t n);

// Bytes read mostly front to back: a whole file held in memory, or a zip
// member inflated as it is read, so that a large table never sits whole in memory.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;
    // Copies up to n bytes from offset; fewer at the end or after a failure.
    virtual std::size_t readAt(std::uint64_t offset, void* out, std::size_t n) = 0;
    // Reads to the end and throws Error when the bytes were damaged.
    virtual void finish() {}
};
std::unique_ptr<ByteSource> memorySource(std::string bytes);

// A zip archive opened for reading.
class Zip {
public:
    explicit Zip(const std::filesystem::path& file); // throws Error when it is not a readable zip
    ~Zip();
    Zip(const Zip&) = delete;
    Zip& operator=(const Zip&) = delete;
    std::vector<std::string> names() const;
    bool has(const std::string& name) const;
    // The whole member, checked against its CRC. Throws Error when damaged.
    std::string read(const std::string& name) const;
    // The member as a stream; it reads from this archive, which must outlive it.
    std::unique_ptr<ByteSource> stream(const std::string& name) const;

private:
    std::filesystem::path m_file;
    void* m_zip = nullptr;
};

// An .xls workbook (BIFF) read through FreeXL.
class Xls {
public:
    explicit Xls(const std::filesystem::path& file); // throws Error
    ~Xls();
    Xls(const Xls&) = delete;
    Xls& operator=(const Xls&) = delete;
    const std::vector<std::string>& sheets() const { return m_sheets; }
    // The whole sheet as a grid.
    Grid sheet(std::size_t index) const;
    // One cell of a sheet, without reading the rest.
    Cell cell(std::size_t sheet, unsigned row, unsigned short column) const;

private:
    std::filesystem::path m_file;
    const void* m_handle = nullptr;
    std::vector<std::string> m_sheets;
};

// The first sheet of an .xlsx workbook (shared strings resolved).
Grid readXlsxFirstSheet(const std::filesystem::path& file);

// A dBase table read through shapelib from a byte source (a zip member or a
// whole file). Rows flagged as deleted are skipped by the caller via deleted().
// Rows are best read in order: a zip member cannot go back.
class MemoryDbf {
public:
    MemoryDbf(std::unique_ptr<ByteSource> bytes, const std::filesystem::path& file); // throws Error
    // After the last row: throws Error when the source turned out damaged.
    void finish() { m_bytes->finish(); }
    ~MemoryDbf();
    MemoryDbf(const MemoryDbf&) = delete;
    MemoryDbf& operator=(const MemoryDbf&) = delete;
    int rows() const;
    int field(const char* name) const; // -1 when absent
    std::vector<std::string> fieldNames() const;
    bool deleted(int row) const;
    // The field's text, blanks trimmed; valid until the next read.
    const char* text(int row, int field) const;
    double number(int row, int field) const;

private:
    std::unique_ptr<ByteSource> m_bytes;
    void* m_dbf = nullptr;
};

} // namespace demovia::published
