#pragma once
// A table written again and again as rows are added (the births of a run, a
// year at a time), at a constant cost per write.
#include "data/table.h"

namespace demovia {

class GrowingTable {
public:
    explicit GrowingTable(std::vector<FieldDef> fields);
    // Checked as writeTable checks; a row that does not fit is not added.
    void append(const Row& row);
    std::size_t size() const { return m_rows; }
    // The first write of a file is whole (atomic, through the door); after it
    // only the rows added since go, at the file's end, with the header's record
    // count written last. A kill in between leaves the file as it was for any
    // reader, with bytes past its records that cutTornAppend removes.
    void write(const fs::path& file);

private:
    std::vector<FieldDef> m_fields;
    std::size_t m_recLen = 0, m_headerLen = 0;
    std::size_t m_rows = 0;
    std::string m_records;
    fs::path m_file;           // the file written last, holding
    std::size_t m_written = 0; // this many rows
};

// Removes what an append cut short left past the records the header counts.
// True when there was something.
bool cutTornAppend(const fs::path& file);

} // namespace demovia
