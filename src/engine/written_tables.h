#pragma once
// The tables a run has written, kept in memory as a reader of their files
// would find them, so that a later step takes them from here instead of
// reading back (and decoding again) what was just written.
#include "data/table.h"

#include <string>
#include <unordered_map>

namespace demovia::calculo {

class WrittenTables {
public:
    // Writes the table (as writeTable does, throwing what it throws) and keeps
    // what readTable would read from the file, when every cell can be told
    // without decoding it again; otherwise the next reader reads the file.
    void write(const fs::path& file, Table table);
    // The file was just written by other means from rows whose values are
    // already as a reader of it finds them (asRead was true): kept as write keeps.
    void wrote(const fs::path& file, Table readBack);
    // The table as this run wrote it (handed over: a second call reads the
    // file), or else as readTable reads it.
    Table take(const fs::path& file);
    // The file was replaced by other means (a template copied over it, a
    // statement): what was kept of it is no longer what it holds.
    void forget(const fs::path& file);

    // What readTable reads back from the file writeTable makes of table; false
    // when some cell cannot be told without writing and decoding it (a blank
    // or a text in a numeric field, a number beyond exact scaling, a text that
    // is not plain ASCII or ends in blanks, a field neither text nor number).
    static bool asRead(Table& table);

private:
    static std::string key(const fs::path& file);
    std::unordered_map<std::string, Table> m_kept;
};

} // namespace demovia::calculo
