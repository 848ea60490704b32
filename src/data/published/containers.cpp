/*
 * Reads the containers that published data arrives in: zip archives through libzip, legacy .xls
 * workbooks through freexl, the first sheet of .xlsx workbooks through expat, and dBase tables
 * through shapelib without touching the disk. Zip opens an archive read-only and hands out members
 * either whole (read) or as a ByteSource (stream). A ByteSource, in memory or inflating a zip
 * member, then feeds MemoryDbf, whose shapelib hooks read through it instead of a file. The xlsx
 * path runs in a fixed order: find the first sheet's member through workbook.xml and its
 * relationships, load the shared strings, then place each cell into a Grid by its reference.
 * Failures become Error with a message for the person naming the file and, where there is one, the
 * member.
 */
#include "data/published/containers.h"

#include "data/error.h"

#include <expat.h>
#include <freexl.h>
#include <shapefil.h>
#include <zip.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace demovia::published {

namespace fs = std::filesystem;

// Text cells give their text; cells of any other kind give an empty string. Whole numbers print
// without a decimal point, so 2010.0 gives "2010"; the others use %.15g, so 0.1 gives "0.1" rather
// than the binary noise that more digits would show.
std::string Cell::str() const
{
    if (kind == Text)
        return text;
    if (kind == Number) {
        // The 1e15 bound keeps the value well inside long long and within the digits a double
        // holds exactly.
        if (std::nearbyint(number) == number && std::fabs(number) < 1e15)
            return std::to_string(static_cast<long long>(number));
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.15g", number);
        return buf;
    }
    return {};
}

// Returns up to n first bytes of the file. A shorter file gives fewer bytes, and a file that
// cannot be opened gives an empty string, since gcount reports only what was actually read.
std::string fileHead(const fs::path& file, std::size_t n)
{
    std::ifstream in(file, std::ios::binary);
    std::string s(n, '\0');
    in.read(s.data(), static_cast<std::streamsize>(n));
    s.resize(static_cast<std::size_t>(in.gcount()));
    return s;
}

// ---- zip -----------------------------------------------------------------

Zip::Zip(const fs::path& file) : m_file(file)
{
    int err = 0;
    // ZIP_CHECKCONS makes libzip check the archive's consistency on open, so a cut or damaged
    // archive fails here rather than midway through a read.
    m_zip = zip_open(file.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
    if (!m_zip) {
        // Turns libzip's error code into its text for the message; the zip_error_t is finished
        // afterwards to release it.
        zip_error_t ze;
        zip_error_init_with_code(&ze, err);
        std::string why = zip_error_strerror(&ze);
        zip_error_fini(&ze);
        throw Error("O arquivo " + file.string() + " não é um arquivo zip legível (danificado ou incompleto: " + why +
                    ")");
    }
}

Zip::~Zip()
{
    // zip_discard closes without writing anything back, which fits the read-only open.
    if (m_zip)
        zip_discard(static_cast<zip_t*>(m_zip));
}

std::vector<std::string> Zip::names() const
{
    std::vector<std::string> out;
    // Entries whose name libzip cannot give are skipped, so the list may be shorter than the entry
    // count.
    const zip_int64_t n = zip_get_num_entries(static_cast<zip_t*>(m_zip), 0);
    for (zip_int64_t i = 0; i < n; ++i)
        if (const char* name = zip_get_name(static_cast<zip_t*>(m_zip), static_cast<zip_uint64_t>(i), 0))
            out.emplace_back(name);
    return out;
}

bool Zip::has(const std::string& name) const
{
    // Flags 0: the name must match exactly, case included.
    return zip_name_locate(static_cast<zip_t*>(m_zip), name.c_str(), 0) >= 0;
}

// Reads a whole member into memory. The size comes from zip_stat first, because the buffer is
// allocated before reading; a read that fails or returns fewer bytes than the recorded size
// throws, naming the member.
std::string Zip::read(const std::string& name) const
{
    auto* z = static_cast<zip_t*>(m_zip);
    const auto damaged = [&](const std::string& why) {
        return Error("O arquivo " + m_file.string() + " está danificado: o membro " + name +
                     " não pôde ser lido (" + why + ")");
    };
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(z, name.c_str(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        throw damaged(zip_strerror(z));
    zip_file_t* f = zip_fopen(z, name.c_str(), 0);
    if (!f)
        throw damaged(zip_strerror(z));
    std::string bytes(static_cast<std::size_t>(st.size), '\0');
    const zip_int64_t got = zip_fread(f, bytes.data(), st.size);
    // The file's error text is taken before zip_fclose, which releases it.
    std::string why = got < 0 ? zip_file_strerror(f) : std::string();
    zip_fclose(f);
    if (got < 0 || static_cast<zip_uint64_t>(got) != st.size)
        throw damaged(got < 0 ? why : "dados incompletos");
    return bytes;
}

namespace {

// A ByteSource over bytes already in memory. readAt returns fewer than n bytes at the end and 0
// past it: with size 10, offset 8 and n 4 it copies 2.
class MemorySource : public ByteSource {
public:
    explicit MemorySource(std::string bytes) : m_bytes(std::move(bytes)) {}
    std::uint64_t size() const override { return m_bytes.size(); }
    std::size_t readAt(std::uint64_t offset, void* out, std::size_t n) override
    {
        if (offset >= m_bytes.size())
            return 0;
        const std::size_t got = std::min<std::uint64_t>(n, m_bytes.size() - offset);
        std::memcpy(out, m_bytes.data() + offset, got);
        return got;
    }

private:
    std::string m_bytes;
};

// A zip member inflated through a sliding window. Its first bytes (the dBase
// header) are kept apart, since they are read again after the stream moved on.
class ZipMemberSource : public ByteSource {
public:
    // Takes ownership of f, which the destructor closes. The window holds 256 KiB; the first fill
    // happens here, and up to 64 KiB of it are copied into the head.
    ZipMemberSource(zip_file_t* f, std::uint64_t size, fs::path file, std::string member)
        : m_f(f), m_size(size), m_file(std::move(file)), m_member(std::move(member)), m_buf(1 << 18)
    {
        fill();
        m_head.assign(m_buf.data(), std::min<std::size_t>(m_len, 1 << 16));
    }
    ~ZipMemberSource() override { zip_fclose(m_f); }
    std::uint64_t size() const override { return m_size; }
    std::size_t readAt(std::uint64_t offset, void* out, std::size_t n) override
    {
        // A read lying wholly inside the head is served from it at any time, even after the window
        // has moved past those bytes.
        if (offset + n <= m_head.size()) {
            std::memcpy(out, m_head.data() + offset, n);
            return n;
        }
        // The stream cannot go back: an offset before the window, or a request larger than the
        // whole window, yields 0.
        if (offset < m_start || n > m_buf.size())
            return 0;
        // Slides the window forward until it covers the request. With start 0, len 262144 and
        // offset 300000, drop is min(300000, 262144) = 262144, so start becomes 262144, len 0, and
        // fill reads the next bytes; the loop repeats until offset + n fits.
        while (offset + n > m_start + m_len) {
            const std::size_t drop = static_cast<std::size_t>(std::min<std::uint64_t>(offset - m_start, m_len));
            std::memmove(m_buf.data(), m_buf.data() + drop, m_len - drop);
            m_start += drop;
            m_len -= drop;
            // At the member's end or on a failure the loop stops, and the check below decides what
            // can be returned.
            if (!fill())
                break;
        }
        if (offset < m_start || offset >= m_start + m_len)
            return 0;
        // Near the member's end fewer than n bytes may be returned.
        const std::size_t got = std::min<std::uint64_t>(n, m_start + m_len - offset);
        std::memcpy(out, m_buf.data() + (offset - m_start), got);
        return got;
    }
    // Drains the rest of the member so libzip reaches its end, where it checks the CRC, then
    // throws when a read failed or the bytes inflated differ from the recorded size.
    void finish() override
    {
        // What is left is read only for the CRC check at the member's end.
        do {
            m_start += m_len;
            m_len = 0;
        } while (fill());
        if (m_failed || m_read != m_size)
            throw Error("O arquivo " + m_file.string() + " está danificado: o membro " + m_member +
                        " não pôde ser lido (" + (m_failed ? m_why : std::string("dados incompletos")) + ")");
    }

private:
    // Appends to the window; false at the end of the member or on failure.
    bool fill()
    {
        // A full window or an earlier failure stops filling; the failure stays set, so m_why keeps
        // the first cause.
        if (m_failed || m_len == m_buf.size())
            return false;
        const zip_int64_t got = zip_fread(m_f, m_buf.data() + m_len, m_buf.size() - m_len);
        if (got < 0) {
            m_failed = true;
            m_why = zip_file_strerror(m_f);
            return false;
        }
        m_len += static_cast<std::size_t>(got);
        // m_read counts every byte ever inflated; finish compares it with m_size.
        m_read += static_cast<std::uint64_t>(got);
        // A read of 0 bytes means the member has ended.
        return got > 0;
    }

    zip_file_t* m_f;
    std::uint64_t m_size;
    fs::path m_file;
    std::string m_member, m_head, m_why;
    std::vector<char> m_buf;
    // m_start is the member offset of m_buf[0]; m_len is the number of valid bytes in the window.
    std::uint64_t m_start = 0, m_read = 0;
    std::size_t m_len = 0;
    bool m_failed = false;
};

} // namespace

std::unique_ptr<ByteSource> memorySource(std::string bytes) { return std::make_unique<MemorySource>(std::move(bytes)); }

// Like read, but returns a streaming source instead of the whole member; a failed stat, an unknown
// size or a failed open all give the same message. The open zip_file_t passes to the source.
std::unique_ptr<ByteSource> Zip::stream(const std::string& name) const
{
    auto* z = static_cast<zip_t*>(m_zip);
    zip_stat_t st;
    zip_stat_init(&st);
    zip_file_t* f = nullptr;
    if (zip_stat(z, name.c_str(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || !(f = zip_fopen(z, name.c_str(), 0)))
        throw Error("O arquivo " + m_file.string() + " está danificado: o membro " + name + " não pôde ser lido (" +
                    zip_strerror(z) + ")");
    return std::make_unique<ZipMemberSource>(f, st.size, m_file, name);
}

// ---- xls -----------------------------------------------------------------

Xls::Xls(const fs::path& file) : m_file(file)
{
    // freexl may leave a handle even when opening fails, so it is closed here; the destructor does
    // not run for a constructor that throws.
    if (freexl_open(file.c_str(), &m_handle) != FREEXL_OK) {
        if (m_handle)
            freexl_close(m_handle);
        m_handle = nullptr;
        throw Error("O arquivo " + file.string() + " não é uma pasta de trabalho do Excel (.xls) legível");
    }
    unsigned int count = 0;
    freexl_get_info(m_handle, FREEXL_BIFF_SHEET_COUNT, &count);
    for (unsigned int i = 0; i < count; ++i) {
        const char* name = nullptr;
        freexl_get_worksheet_name(m_handle, static_cast<unsigned short>(i), &name);
        // A sheet without a name is kept as an empty string, so positions in m_sheets stay aligned
        // with freexl's sheet numbers.
        m_sheets.emplace_back(name ? name : "");
    }
}

Xls::~Xls()
{
    if (m_handle)
        freexl_close(m_handle);
}

// Integers and doubles become Number; text, shared text and the date and time kinds become Text,
// as freexl delivers them in text form. Any other type is left as a default Cell, which str()
// shows as empty.
static Cell toCell(const FreeXL_CellValue& v)
{
    Cell c;
    switch (v.type) {
    case FREEXL_CELL_INT: c.kind = Cell::Number; c.number = v.value.int_value; break;
    case FREEXL_CELL_DOUBLE: c.kind = Cell::Number; c.number = v.value.double_value; break;
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
        c.kind = Cell::Text;
        c.text = v.value.text_value ? v.value.text_value : "";
        break;
    default: break;
    }
    return c;
}

// Selects the sheet on each call, which changes the handle's active sheet. An unselectable sheet,
// coordinates outside its dimensions or a failed read all give a default Cell rather than an
// error.
Cell Xls::cell(std::size_t sheet, unsigned row, unsigned short column) const
{
    if (freexl_select_active_worksheet(m_handle, static_cast<unsigned short>(sheet)) != FREEXL_OK)
        return {};
    unsigned int rows = 0;
    unsigned short cols = 0;
    freexl_worksheet_dimensions(m_handle, &rows, &cols);
    if (row >= rows || column >= cols)
        return {};
    FreeXL_CellValue v;
    if (freexl_get_cell_value(m_handle, row, column, &v) != FREEXL_OK)
        return {};
    return toCell(v);
}

Grid Xls::sheet(std::size_t index) const
{
    if (freexl_select_active_worksheet(m_handle, static_cast<unsigned short>(index)) != FREEXL_OK)
        throw Error("O arquivo " + m_file.string() + " está danificado: a planilha " + m_sheets.at(index) +
                    " não pôde ser lida");
    unsigned int rows = 0;
    unsigned short cols = 0;
    freexl_worksheet_dimensions(m_handle, &rows, &cols);
    // The grid gets the sheet's full dimensions up front; cells whose read fails stay default.
    Grid g(rows, std::vector<Cell>(cols));
    for (unsigned int r = 0; r < rows; ++r)
        for (unsigned short c = 0; c < cols; ++c) {
            FreeXL_CellValue v;
            if (freexl_get_cell_value(m_handle, r, c, &v) == FREEXL_OK)
                g[r][c] = toCell(v);
        }
    return g;
}

// ---- xlsx ----------------------------------------------------------------

namespace {

// Collects the events of one XML document into a small state machine.
struct XmlParser {
    XML_Parser p = XML_ParserCreate("UTF-8");
    ~XmlParser() { XML_ParserFree(p); }
    void parse(const std::string& xml, const fs::path& file, const std::string& member)
    {
        // The whole document goes in one call, marked final, so an unclosed element is also
        // reported as invalid XML.
        if (XML_Parse(p, xml.data(), static_cast<int>(xml.size()), 1) == XML_STATUS_ERROR)
            throw Error("O arquivo " + file.string() + " está danificado: o membro " + member +
                        " não é XML válido (" + XML_ErrorString(XML_GetErrorCode(p)) + ")");
    }
};

// Local name of an element or attribute, without its namespace prefix.
std::string_view local(const char* name)
{
    // "x:sheet" gives "sheet"; a name without a prefix is returned unchanged.
    std::string_view s(name);
    const auto colon = s.rfind(':');
    return colon == std::string_view::npos ? s : s.substr(colon + 1);
}

// Expat passes attributes as name and value pairs ending with a null name. Matching is by local
// name, so "r:id" matches "id", and the first match wins.
const char* attr(const char** atts, std::string_view name)
{
    for (int i = 0; atts[i]; i += 2)
        if (local(atts[i]) == name)
            return atts[i + 1];
    return nullptr;
}

// Every t inside an si appends to that si's string, so rich text with several runs joins into one
// string.
struct SharedStrings {
    std::vector<std::string> strings;
    bool inSi = false, inT = false;
};

struct SheetState {
    const std::vector<std::string>* shared = nullptr;
    Grid grid;
    // col starts at the largest size_t, so a first cell without a reference wraps to column 0 when
    // incremented.
    std::size_t row = 0, col = static_cast<std::size_t>(-1);
    std::string type, value;
    bool inCell = false, inValue = false;
};

struct FirstSheet {
    std::string id, target;
    bool wanted = false;
};

// Splits a reference like "AB12": letters count in base 26 with A = 1, so AB = 1·26 + 2 = 28 and
// the zero-based column is 27, while row receives 12, still one-based. Only uppercase letters
// count, and a reference without letters gives column 0.
std::size_t columnIndex(const char* ref, std::size_t& row)
{
    std::size_t col = 0;
    const char* s = ref;
    for (; *s >= 'A' && *s <= 'Z'; ++s)
        col = col * 26 + static_cast<std::size_t>(*s - 'A' + 1);
    row = static_cast<std::size_t>(std::strtoul(s, nullptr, 10));
    return col == 0 ? 0 : col - 1;
}

// The member of the workbook's first sheet, through its relationship.
std::string firstSheetMember(Zip& zip, const fs::path& file)
{
    // Used when the workbook or its relationships are absent, or no relationship matches the first
    // sheet.
    std::string sheetMember = "xl/worksheets/sheet1.xml";
    if (zip.has("xl/workbook.xml") && zip.has("xl/_rels/workbook.xml.rels")) {
        FirstSheet fsh;
        {
            XmlParser x;
            XML_SetUserData(x.p, &fsh);
            XML_SetStartElementHandler(x.p, [](void* u, const char* name, const char** atts) {
                auto* s = static_cast<FirstSheet*>(u);
                // Only the first sheet element's id is kept, which ties the result to the
                // workbook's first sheet.
                if (s->id.empty() && local(name) == "sheet")
                    if (const char* id = attr(atts, "id"))
                        s->id = id;
            });
            x.parse(zip.read("xl/workbook.xml"), file, "xl/workbook.xml");
        }
        {
            XmlParser x;
            XML_SetUserData(x.p, &fsh);
            XML_SetStartElementHandler(x.p, [](void* u, const char* name, const char** atts) {
                auto* s = static_cast<FirstSheet*>(u);
                const char* id = attr(atts, "Id");
                const char* target = attr(atts, "Target");
                if (local(name) == "Relationship" && id && target && s->id == id)
                    s->target = target;
            });
            x.parse(zip.read("xl/_rels/workbook.xml.rels"), file, "xl/_rels/workbook.xml.rels");
        }
        if (!fsh.target.empty())
            sheetMember = fsh.target.front() == '/' ? fsh.target.substr(1) : "xl/" + fsh.target;
    }
    if (!zip.has(sheetMember))
        throw Error("O arquivo " + file.string() + " não é uma planilha do Excel (.xlsx): falta " + sheetMember);
    return sheetMember;
}

// The workbook's shared strings, in order; none when it has no such member.
std::vector<std::string> sharedStrings(Zip& zip, const fs::path& file)
{
    SharedStrings ss;
    if (zip.has("xl/sharedStrings.xml")) {
        XmlParser x;
        XML_SetUserData(x.p, &ss);
        XML_SetStartElementHandler(x.p, [](void* u, const char* name, const char**) {
            auto* s = static_cast<SharedStrings*>(u);
            const auto n = local(name);
            // Each si opens a new entry, even one without text, so string indices keep matching
            // the cells that refer to them.
            if (n == "si") {
                s->inSi = true;
                s->strings.emplace_back();
            } else if (n == "t" && s->inSi)
                s->inT = true;
        });
        XML_SetEndElementHandler(x.p, [](void* u, const char* name) {
            auto* s = static_cast<SharedStrings*>(u);
            const auto n = local(name);
            if (n == "si")
                s->inSi = false;
            else if (n == "t")
                s->inT = false;
        });
        // Expat may deliver one text in several pieces, so they are appended.
        XML_SetCharacterDataHandler(x.p, [](void* u, const char* text, int len) {
            auto* s = static_cast<SharedStrings*>(u);
            if (s->inT)
                s->strings.back().append(text, static_cast<std::size_t>(len));
        });
        x.parse(zip.read("xl/sharedStrings.xml"), file, "xl/sharedStrings.xml");
    }
    return std::move(ss.strings);
}

// The cells of a sheet member, placed by their references.
Grid readSheet(Zip& zip, const fs::path& file, const std::string& sheetMember, const std::vector<std::string>& shared)
{
    SheetState st;
    st.shared = &shared;
    XmlParser x;
    XML_SetUserData(x.p, &st);
    XML_SetStartElementHandler(x.p, [](void* u, const char* name, const char** atts) {
        auto* s = static_cast<SheetState*>(u);
        const auto n = local(name);
        // A cell takes its type from t and its place from r; a cell without r goes one column to
        // the right of the previous one.
        if (n == "c") {
            s->inCell = true;
            s->value.clear();
            const char* t = attr(atts, "t");
            s->type = t ? t : "";
            if (const char* r = attr(atts, "r")) {
                std::size_t row = 0;
                s->col = columnIndex(r, row);
                // The reference's row is one-based; a reference without digits leaves the current
                // row as it was.
                if (row > 0)
                    s->row = row - 1;
            } else
                ++s->col;
        } else if ((n == "v" || n == "t") && s->inCell)
            s->inValue = true;
        else if (n == "row")
            if (const char* r = attr(atts, "r"))
                s->row = static_cast<std::size_t>(std::strtoul(r, nullptr, 10)) - 1;
    });
    XML_SetEndElementHandler(x.p, [](void* u, const char* name) {
        auto* s = static_cast<SheetState*>(u);
        const auto n = local(name);
        if (n == "v" || n == "t")
            s->inValue = false;
        else if (n == "c") {
            s->inCell = false;
            Cell c;
            // A shared-string index past the table's end leaves the cell default.
            if (s->type == "s") {
                std::size_t i = 0;
                std::from_chars(s->value.data(), s->value.data() + s->value.size(), i);
                if (i < s->shared->size()) {
                    c.kind = Cell::Text;
                    c.text = (*s->shared)[i];
                }
            } else if (s->type == "inlineStr" || s->type == "str") {
                c.kind = Cell::Text;
                c.text = s->value;
            } else if (!s->value.empty()) {
                c.kind = Cell::Number;
                c.number = std::strtod(s->value.c_str(), nullptr);
            }
            // The grid grows to hold the cell; rows are ragged, each as long as its last cell.
            if (s->grid.size() <= s->row)
                s->grid.resize(s->row + 1);
            auto& r = s->grid[s->row];
            if (r.size() <= s->col)
                r.resize(s->col + 1);
            r[s->col] = std::move(c);
        } else if (n == "row")
            s->col = static_cast<std::size_t>(-1); // a cell without reference starts the row over
    });
    XML_SetCharacterDataHandler(x.p, [](void* u, const char* text, int len) {
        auto* s = static_cast<SheetState*>(u);
        if (s->inValue)
            s->value.append(text, static_cast<std::size_t>(len));
    });
    x.parse(zip.read(sheetMember), file, sheetMember);
    return std::move(st.grid);
}

} // namespace

Grid readXlsxFirstSheet(const fs::path& file)
{
    Zip zip(file);
    const std::string sheetMember = firstSheetMember(zip, file);
    // The shared strings are loaded before the sheet, because its cells name them by index.
    const std::vector<std::string> shared = sharedStrings(zip, file);
    return readSheet(zip, file, sheetMember, shared);
}


// ---- dBase from memory -----------------------------------------------------

namespace {

// Each opened handle keeps its own position over the same ByteSource.
struct MemFile {
    ByteSource* bytes;
    std::uint64_t pos = 0;
};

// Hands the source to memOpen during DBFOpenLL only; thread_local keeps opens on other threads
// from seeing it.
thread_local ByteSource* tOpening = nullptr;

// Opens only names ending in ".dbf", in any case, and only while a source is set; any other file
// shapelib asks for gets null.
SAFile memOpen(const char* name, const char*)
{
    const std::size_t n = std::strlen(name);
    if (!tOpening || n < 4 || strcasecmp(name + n - 4, ".dbf") != 0)
        return nullptr;
    return reinterpret_cast<SAFile>(new MemFile{tOpening, 0});
}
SAOffset memRead(void* p, SAOffset size, SAOffset nmemb, SAFile file)
{
    auto* f = reinterpret_cast<MemFile*>(file);
    // Reads size·nmemb bytes and reports how many whole items arrived.
    const std::size_t got = f->bytes->readAt(f->pos, p, static_cast<std::size_t>(size * nmemb));
    f->pos += got;
    return size ? static_cast<SAOffset>(got / size) : 0;
}
// Writes always fail: these tables are read only.
SAOffset memWrite(void*, SAOffset, SAOffset, SAFile) { return 0; }
// SEEK_END counts from the source's size. The seek always reports success; reads past the end then
// return 0.
SAOffset memSeek(SAFile file, SAOffset offset, int whence)
{
    auto* f = reinterpret_cast<MemFile*>(file);
    if (whence == SEEK_SET)
        f->pos = offset;
    else if (whence == SEEK_CUR)
        f->pos += offset;
    else
        f->pos = f->bytes->size() + offset;
    return 0;
}
SAOffset memTell(SAFile file) { return reinterpret_cast<MemFile*>(file)->pos; }
int memFlush(SAFile) { return 0; }
int memClose(SAFile file)
{
    delete reinterpret_cast<MemFile*>(file);
    return 0;
}
// Removing files is refused.
int memRemove(const char*) { return -1; }
void memError(const char*) {}
double memAtof(const char* s) { return std::strtod(s, nullptr); }

} // namespace

// The hooks route shapelib's file calls to the ByteSource. The name "memoria.dbf" only has to pass
// memOpen's suffix test.
MemoryDbf::MemoryDbf(std::unique_ptr<ByteSource> bytes, const fs::path& file) : m_bytes(std::move(bytes))
{
    SAHooks hooks;
    SASetupDefaultHooks(&hooks);
    hooks.FOpen = memOpen;
    hooks.FRead = memRead;
    hooks.FWrite = memWrite;
    hooks.FSeek = memSeek;
    hooks.FTell = memTell;
    hooks.FFlush = memFlush;
    hooks.FClose = memClose;
    hooks.Remove = memRemove;
    hooks.Error = memError;
    hooks.Atof = memAtof;
    // shapelib trusts the header's record count and length: a cut table would
    // read past its end, so the size is checked first.
    unsigned char h[32] = {};
    bool sane = m_bytes->size() >= 32 && m_bytes->readAt(0, h, 32) == 32;
    if (sane) {
        // The dBase header keeps the record count in bytes 4–7, the header length in 8–9 and the
        // record length in 10–11, all little-endian. For 1000 records of 50 bytes after a 161-byte
        // header, the source must hold 161 + 50000 = 50161 bytes.
        const std::uint64_t records = h[4] | h[5] << 8 | h[6] << 16 | static_cast<std::uint64_t>(h[7]) << 24;
        const std::uint64_t header = h[8] | h[9] << 8, length = h[10] | h[11] << 8;
        sane = header >= 33 && length > 0 && header + records * length <= m_bytes->size();
    }
    if (sane) {
        // tOpening is set only around the open because memOpen reads it; the MemFile then keeps
        // its own pointer to the source.
        tOpening = m_bytes.get();
        m_dbf = DBFOpenLL("memoria.dbf", "rb", &hooks);
        tOpening = nullptr;
    }
    // Reached both by a header that failed the size check and by a failed DBFOpenLL.
    if (!m_dbf)
        throw Error("O arquivo " + file.string() + " não é uma tabela dBase íntegra (cabeçalho ou tamanho inválido)");
}

MemoryDbf::~MemoryDbf()
{
    if (m_dbf)
        DBFClose(static_cast<DBFHandle>(m_dbf));
}

int MemoryDbf::rows() const { return DBFGetRecordCount(static_cast<DBFHandle>(m_dbf)); }
int MemoryDbf::field(const char* name) const { return DBFGetFieldIndex(static_cast<DBFHandle>(m_dbf), name); }
std::vector<std::string> MemoryDbf::fieldNames() const
{
    std::vector<std::string> out;
    auto* h = static_cast<DBFHandle>(m_dbf);
    for (int i = 0; i < DBFGetFieldCount(h); ++i) {
        // The buffer holds shapelib's longest field name plus the terminator.
        char name[XBASE_FLDNAME_LEN_READ + 1] = {};
        DBFGetFieldInfo(h, i, name, nullptr, nullptr);
        out.emplace_back(name);
    }
    return out;
}
bool MemoryDbf::deleted(int row) const { return DBFIsRecordDeleted(static_cast<DBFHandle>(m_dbf), row); }
const char* MemoryDbf::text(int row, int field) const
{
    const char* s = DBFReadStringAttribute(static_cast<DBFHandle>(m_dbf), row, field);
    // A null from shapelib becomes an empty string, so callers always get text.
    return s ? s : "";
}
double MemoryDbf::number(int row, int field) const
{
    return DBFReadDoubleAttribute(static_cast<DBFHandle>(m_dbf), row, field);
}

} // namespace demovia::published
