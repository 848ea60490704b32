#include "data/xlsx_export.h"

#include "data/atomic_file.h"
#include "data/encoding.h"
#include "data/error.h"
#include "data/text_util.h"

#include "data/published/containers.h"

#include <expat.h>
#include <xlsxwriter.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

namespace demovia {

namespace {

// A sheet name holds at most 31 characters and none of : \ / ? * [ ].
std::string sheetNameOf(const std::string& wanted)
{
    std::string out;
    for (char c : wanted)
        if (std::string_view(":\\/?*[]").find(c) == std::string_view::npos)
            out += c;
    // Cut on a character boundary: never inside a UTF-8 sequence.
    std::size_t chars = 0, i = 0;
    for (; i < out.size(); ++i)
        if ((static_cast<unsigned char>(out[i]) & 0xC0) != 0x80 && ++chars > 31)
            break;
    out.resize(i);
    return out.empty() ? "Planilha1" : out;
}

std::size_t displayLength(const std::string& utf8)
{
    std::size_t n = 0;
    for (unsigned char c : utf8)
        n += (c & 0xC0) != 0x80;
    return n;
}

// The library drops the errors of its own temporary files (a full disk cuts a
// sheet short and the workbook still closes without error): the file written
// is read back, every member checked against its CRC and every XML part
// parsed to its end. Throws Error naming what is damaged.
void checkWrittenWorkbook(const fs::path& written)
{
    published::Zip zip(written);
    for (const std::string& name : zip.names()) {
        const std::string bytes = zip.read(name);
        const std::string ext = lowerAscii(fs::path(name).extension().string());
        if (ext != ".xml" && ext != ".rels")
            continue;
        XML_Parser parser = XML_ParserCreate(nullptr);
        if (!parser)
            throw Error("memória insuficiente para conferir a planilha");
        const bool whole = XML_Parse(parser, bytes.data(), static_cast<int>(bytes.size()), 1) == XML_STATUS_OK;
        const std::string why = whole ? std::string() : XML_ErrorString(XML_GetErrorCode(parser));
        XML_ParserFree(parser);
        if (!whole)
            throw Error("a parte " + name + " saiu incompleta (" + why + ")");
    }
}

// What a killed export of a spreadsheet left in the folder: its temporary
// "~{name}.{n}.tmp", held under a lock while its writer lives. One that can be
// locked has no writer any more.
void removeDeadSpreadsheetTemporaries(const fs::path& folder, const std::string& targetName)
{
    const std::string head = "~" + targetName + ".";
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string n = it->path().filename().string();
        if (!n.starts_with(head) || !isAtomicWriteLeftover(n))
            continue;
        const int fd = ::open(it->path().c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            std::error_code e2;
            fs::remove(it->path(), e2);
        }
        ::close(fd);
    }
}

// Holds the lock that tells the temporary of a live writer.
struct HeldTemporary {
    int fd = -1;
    explicit HeldTemporary(const fs::path& tmp) : fd(::open(tmp.c_str(), O_RDONLY | O_CLOEXEC))
    {
        if (fd >= 0)
            ::flock(fd, LOCK_EX);
    }
    ~HeldTemporary()
    {
        if (fd >= 0)
            ::close(fd);
    }
    HeldTemporary(const HeldTemporary&) = delete;
    HeldTemporary& operator=(const HeldTemporary&) = delete;
};

std::string libraryFailure(const fs::path& file, std::string cause)
{
    while (!cause.empty() && (cause.back() == '.' || cause.back() == ' '))
        cause.pop_back();
    return "Não foi possível gravar a planilha " + file.string() + ": " + cause +
           ".\n\nVerifique o espaço livre no disco da pasta de destino e se ela aceita gravação, e exporte "
           "novamente.";
}

// Writes the sheets of one workbook: a bold heading row, the cells with one
// number format per count of decimals, the columns as wide as their texts
// (at most 60) and the heading row frozen. The person's cancel is seen every
// 512 rows across the sheets.
class SheetWriter {
public:
    SheetWriter(lxw_workbook* wb, const fs::path& file, Feedback* feedback, long long total)
        : m_wb(wb), m_file(file), m_feedback(feedback), m_total(total)
    {
        m_bold = workbook_add_format(wb);
        if (!m_bold)
            throw Error(libraryFailure(file, "memória insuficiente"));
        format_set_bold(m_bold);
    }

    bool cancelled = false;

    lxw_error write(const std::string& sheetName, const ResultSet& rows)
    {
        const std::string sheet = sheetNameOf(sheetName);
        lxw_worksheet* ws = workbook_add_worksheet(m_wb, sheet.c_str());
        if (!ws)
            return LXW_ERROR_SHEETNAME_ALREADY_USED;
        lxw_error err = LXW_NO_ERROR;
        const std::size_t nc = rows.columns.size();
        std::vector<std::size_t> width(nc, 0);
        for (std::size_t c = 0; c < nc && !err; ++c) {
            err = worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), rows.columns[c].c_str(), m_bold);
            width[c] = displayLength(rows.columns[c]);
        }
        for (std::size_t r = 0; r < rows.rows.size() && !err && !cancelled; ++r, ++m_done) {
            if (m_feedback && m_done % 512 == 0) {
                m_feedback->setProgress(m_done, m_total);
                m_feedback->processEvents();
                cancelled = m_feedback->cancelRequested();
            }
            err = writeRow(ws, rows, r, width);
        }
        for (std::size_t c = 0; c < nc && !err; ++c)
            err = worksheet_set_column(ws, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                                       static_cast<double>(std::min<std::size_t>(width[c], 60)) + 2, nullptr);
        worksheet_freeze_panes(ws, 1, 0);
        return err;
    }

private:
    // Row r of rows as sheet row r + 1; width grows to the longest text of each column.
    lxw_error writeRow(lxw_worksheet* ws, const ResultSet& rows, std::size_t r, std::vector<std::size_t>& width)
    {
        lxw_error err = LXW_NO_ERROR;
        const Row& row = rows.rows[r];
        for (std::size_t c = 0; c < width.size() && c < row.size() && !err; ++c) {
            const Value& v = row[c];
            const auto R = static_cast<lxw_row_t>(r + 1);
            const auto C = static_cast<lxw_col_t>(c);
            if (v.isNull())
                continue;
            if (v.isNumber()) {
                const double d = v.toDouble();
                if (!std::isfinite(d))
                    continue; // never an infinite or undefined number in a cell
                const int decimals = c < rows.decimals.size() ? rows.decimals[c] : -1;
                err = worksheet_write_number(ws, R, C, d, formatFor(decimals, rows.groupDigits));
                char buf[64];
                std::snprintf(buf, sizeof buf, decimals >= 0 ? "%.*f" : "%.*g", decimals >= 0 ? decimals : 15, d);
                width[c] = std::max(width[c], std::string(buf).size());
            } else {
                const std::string& s = *v.text();
                err = worksheet_write_string(ws, R, C, s.c_str(), nullptr);
                width[c] = std::max(width[c], displayLength(s));
            }
        }
        return err;
    }

    // One number format per count of decimals (and grouping); -1 keeps the general form.
    lxw_format* formatFor(int decimals, bool grouped)
    {
        if (decimals < 0)
            return nullptr;
        auto it = m_formats.find({decimals, grouped});
        if (it != m_formats.end())
            return it->second;
        lxw_format* f = workbook_add_format(m_wb);
        if (!f)
            throw Error(libraryFailure(m_file, "memória insuficiente"));
        const std::string whole = grouped ? "#,##0" : "0";
        const std::string mask =
            decimals == 0 ? whole : whole + "." + std::string(static_cast<std::size_t>(decimals), '0');
        format_set_num_format(f, mask.c_str());
        return m_formats[{decimals, grouped}] = f;
    }

    lxw_workbook* m_wb;
    const fs::path& m_file;
    Feedback* m_feedback;
    long long m_total;
    long long m_done = 0;
    lxw_format* m_bold = nullptr;
    std::map<std::pair<int, bool>, lxw_format*> m_formats;
};

} // namespace

bool isSpreadsheetName(const fs::path& file) { return lowerAscii(file.extension().string()) == ".xlsx"; }

void writeXlsxFile(const fs::path& file, const ResultSet& rows, const std::string& sheetName, Feedback* feedback)
{
    writeXlsxWorkbook(file, {{sheetName, &rows}}, feedback);
}

void writeXlsxWorkbook(const fs::path& file, const std::vector<std::pair<std::string, const ResultSet*>>& sheets,
                       Feedback* feedback)
{
    const fs::path folder = fs::absolute(file).parent_path();
    removeDeadSpreadsheetTemporaries(folder, file.filename().string());
    long long total = 0;
    for (const auto& s : sheets)
        total += static_cast<long long>(s.second->rows.size());
    // The library writes by name: it writes the door's temporary, which commit
    // puts in place. Its own temporaries go beside the target, on the disk
    // that must hold the result (they are unlinked as soon as made).
    AtomicFile out(file);
    HeldTemporary held(out.temporaryPath());
    std::string tmpdir = folder.string();
    lxw_workbook_options options{};
    options.tmpdir = tmpdir.data();
    lxw_workbook* wb = workbook_new_opt(out.temporaryPath().c_str(), &options);
    if (!wb)
        throw Error(libraryFailure(file, "a biblioteca de planilhas não conseguiu criá-la"));
    // Closes the workbook on every way out, so that its memory and files go with it.
    struct Closer {
        lxw_workbook*& wb;
        ~Closer()
        {
            if (wb)
                workbook_close(wb);
        }
    } closer{wb};
    SheetWriter sheetWriter(wb, file, feedback, total);
    lxw_error err = LXW_NO_ERROR;
    for (const auto& [sheetName, rowsOf] : sheets) {
        err = sheetWriter.write(sheetName, *rowsOf);
        if (err)
            break;
    }
    const bool cancelled = sheetWriter.cancelled;
    const lxw_error closed = workbook_close(wb);
    wb = nullptr; // closed, also after a failure of the close
    if (cancelled)
        throw ExportCancelled(); // the door drops the temporary
    if (!err)
        err = closed;
    if (err)
        throw Error(libraryFailure(file, lxw_strerror(err)));
    try {
        checkWrittenWorkbook(out.temporaryPath());
    } catch (const Error& e) {
        throw Error(libraryFailure(file, e.what()));
    }
    out.commit(Durability::Deferred);
}

} // namespace demovia
