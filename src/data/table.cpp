#include "data/table.h"
#include "data/halves.h"
#include "data/fixed_decimal.h"

#include "data/atomic_append.h"
#include "data/growing_table.h"

#include "data/encoding.h"
#include "data/error.h"
#include "data/strict_cells.h"
#include "data/table_catalogue.h"
#include "data/text_util.h"

#include <shapefil.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <utility>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <random>
#include <system_error>
#include <mutex>
#include <cerrno>
#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace demovia {

// ---- Value ------------------------------------------------------------------

double Value::toDouble() const
{
    if (auto d = std::get_if<double>(&m_v))
        return *d;
    if (auto s = std::get_if<std::string>(&m_v)) {
        std::string t = trim(*s);
        if (t.empty())
            return 0;
        double v = 0;
        const char* b = t.data();
        if (*b == '+')
            ++b;
        auto [p, ec] = std::from_chars(b, t.data() + t.size(), v);
        if (ec != std::errc() || p != t.data() + t.size())
            throw Error("'" + t + "' não é um valor numérico válido");
        return v;
    }
    return 0;
}

long long Value::toInt() const
{
    double d = toDouble();
    if (!std::isfinite(d))
        throw Error("valor numérico inválido");
    return static_cast<long long>(d);
}

std::string Value::toText() const
{
    if (auto s = std::get_if<std::string>(&m_v))
        return *s;
    if (auto d = std::get_if<double>(&m_v))
        return formatGeneral(*d);
    return {};
}

// ---- Table ------------------------------------------------------------------

int Table::fieldIndex(std::string_view name) const
{
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (equalsNoCase(fields[i].name, name))
            return static_cast<int>(i);
    return -1;
}

int Table::field(std::string_view name) const
{
    int i = fieldIndex(name);
    if (i < 0)
        throw Error("Campo não encontrado: " + std::string(name));
    return i;
}

Row& Table::append()
{
    rows.emplace_back(fields.size());
    return rows.back();
}

void Table::append(Row r)
{
    r.resize(fields.size());
    rows.push_back(std::move(r));
}

// ---- paths ------------------------------------------------------------------

fs::path resolveFile(const fs::path& p)
{
    fs::path clean = p.lexically_normal();
    std::error_code ec;
    if (fs::exists(clean, ec))
        return clean;
    fs::path dir = clean.parent_path();
    if (dir.empty())
        dir = ".";
    std::string name = clean.filename().string();
    if (!fs::is_directory(dir, ec)) {
        // The folder itself may differ in case.
        fs::path rdir = resolveFile(dir);
        if (rdir == dir || !fs::is_directory(rdir, ec))
            return clean;
        dir = rdir;
    }
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        if (equalsNoCase(e.path().filename().string(), name))
            return e.path();
    }
    return dir / name;
}

bool fileExists(const fs::path& p)
{
    std::error_code ec;
    return fs::is_regular_file(resolveFile(p), ec);
}

// ---- reading ----------------------------------------------------------------

namespace {

struct DbfCloser {
    void operator()(DBFInfo* h) const
    {
        if (h)
            DBFClose(h);
    }
};
using DbfHandle = std::unique_ptr<DBFInfo, DbfCloser>;

Error damagedTable(const fs::path& shown, const std::string& why)
{
    return Error("Arquivo danificado: " + shown.string() + "\n" + why +
                 " Recupere o arquivo de uma cópia de segurança ou refaça-o.");
}

// The header's record count and record length must fit in the file: a damaged
// header is reported before anything is allocated for it.
void checkDbfHeader(const fs::path& real, const fs::path& shown)
{
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(real, ec);
    unsigned char h[32] = {};
    std::size_t got = 0;
    if (!ec) {
        if (std::FILE* f = std::fopen(real.string().c_str(), "rb")) {
            got = std::fread(h, 1, sizeof h, f);
            std::fclose(f);
        }
    }
    const auto damaged = [&](const std::string& why) { return damagedTable(shown, why); };
    if (got < sizeof h)
        throw damaged("O arquivo é curto demais para uma tabela dBase (" + std::to_string(size) + " bytes).");
    const std::uint64_t records = h[4] | (h[5] << 8) | (h[6] << 16) | (std::uint64_t(h[7]) << 24);
    const std::uint64_t headerLen = h[8] | (h[9] << 8), recLen = h[10] | (h[11] << 8);
    if (headerLen < 33 || recLen < 1 || headerLen > size)
        throw damaged("O cabeçalho declara um tamanho de cabeçalho de " + std::to_string(headerLen) +
                      " bytes e registros de " + std::to_string(recLen) + " bytes.");
    if (records > (size - headerLen) / recLen)
        throw damaged("O cabeçalho declara " + std::to_string(records) + " registros de " + std::to_string(recLen) +
                      " bytes, mas o arquivo tem só " + std::to_string(size) + " bytes.");
}

// Rows beyond the count would be dropped without a word: a table the
// calculation reads holds exactly the records declared, and at most the
// end-of-file byte after them. (A table appended in place may hold a torn
// append past its count until recovery cuts it: it is not read this way.)
void checkNoUncountedRecords(const fs::path& file, DBFHandle h)
{
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(resolveFile(file), ec);
    const std::uint64_t expected = static_cast<std::uint64_t>(h->nHeaderLength) +
                                   static_cast<std::uint64_t>(DBFGetRecordCount(h)) *
                                       static_cast<std::uint64_t>(h->nRecordLength);
    if (!ec && size > expected + 1)
        throw damagedTable(file, "O cabeçalho declara " + std::to_string(DBFGetRecordCount(h)) + " registros de " +
                                     std::to_string(h->nRecordLength) + " bytes, mas o arquivo tem " +
                                     std::to_string(size - expected) +
                                     " bytes a mais depois deles (registros não contados).");
}

DbfHandle openDbf(const fs::path& file)
{
    fs::path real = resolveFile(file);
    std::error_code ec;
    if (!fs::is_regular_file(real, ec))
        throw Error("Arquivo não encontrado: " + file.string());
    checkDbfHeader(real, file);
    // shapelib always opens "<base>.dbf"; the wide census tables keep their ".db"
    // names, so the hook hands it the real file whatever the extension.
    SAHooks hooks;
    SASetupDefaultHooks(&hooks);
    static thread_local std::string s_real, s_asked;
    static SAFile (*s_default)(const char*, const char*) = hooks.FOpen;
    s_real = real.string();
    fs::path asked = real;
    asked.replace_extension(".dbf");
    s_asked = asked.string();
    hooks.FOpen = [](const char* name, const char* access) -> SAFile {
        std::string n = name;
        if (n.size() == s_asked.size() && equalsNoCase(n, s_asked))
            return s_default(s_real.c_str(), access);
        return s_default(name, access);
    };
    DBFHandle h = DBFOpenLL(real.string().c_str(), "rb", &hooks);
    if (!h)
        throw Error("Não foi possível abrir a tabela " + real.string() + " (arquivo danificado ou em uso)");
    DbfHandle handle(h);
    for (int i = 0; i < DBFGetFieldCount(h); ++i) {
        char name[XBASE_FLDNAME_LEN_READ + 1] = {};
        int w = 0;
        DBFGetFieldInfo(h, i, name, &w, nullptr);
        if (w <= 0)
            throw damagedTable(file, "O campo " + std::string(name) + " tem largura " + std::to_string(w) + ".");
    }
    return handle;
}

std::vector<FieldDef> fieldsOf(DBFHandle h)
{
    std::vector<FieldDef> f;
    int n = DBFGetFieldCount(h);
    for (int i = 0; i < n; ++i) {
        char name[XBASE_FLDNAME_LEN_READ + 1] = {};
        int w = 0, d = 0;
        DBFGetFieldInfo(h, i, name, &w, &d);
        FieldDef fd;
        fd.name = name;
        fd.type = DBFGetNativeFieldType(h, i);
        fd.width = w;
        fd.decimals = d;
        f.push_back(fd);
    }
    return f;
}

bool headerIsCp1252(DBFHandle h)
{
    const char* cp = DBFGetCodePage(h);
    if (!cp)
        return false;
    return std::strcmp(cp, "LDID/3") == 0 || std::strcmp(cp, "LDID/87") == 0 || std::strcmp(cp, "1252") == 0;
}

} // namespace

std::vector<FieldDef> readSchema(const fs::path& file)
{
    auto h = openDbf(file);
    return fieldsOf(h.get());
}

Table readTable(const fs::path& file)
{
    return readTable(file, {}, BlankCells::Damaged);
}

namespace {

// The records of an open table in one read: asking for them one by one costs
// a seek each. Throws Error when fewer bytes than the header counts are there.
std::string readRecords(DBFHandle h, const fs::path& file)
{
    const int n = DBFGetRecordCount(h);
    const std::size_t recLen = static_cast<std::size_t>(h->nRecordLength);
    std::string records(recLen * static_cast<std::size_t>(n), '\0');
    std::size_t got = 0;
    if (n > 0) {
        std::FILE* f = std::fopen(resolveFile(file).string().c_str(), "rb");
        if (f) {
            if (std::fseek(f, h->nHeaderLength, SEEK_SET) == 0)
                got = std::fread(records.data(), 1, records.size(), f);
            std::fclose(f);
        }
    }
    if (got < records.size())
        throw Error("Não foi possível ler o registro " + std::to_string(got / recLen + 1) + " de " + file.string());
    return records;
}

// The records of an open table mapped from its file: no copy into fresh
// memory, which the kernel would clear page by page first. Tables are
// replaced by renaming and grow only past their counted records, so the
// mapped bytes stay as they were while they are read. Falls back to one read
// when the file cannot be mapped (or is shorter than its header says, which
// the read then reports).
class Records {
public:
    Records(DBFHandle h, const fs::path& file)
    {
        const std::size_t n = static_cast<std::size_t>(std::max(DBFGetRecordCount(h), 0));
        const std::size_t header = static_cast<std::size_t>(h->nHeaderLength);
        const std::size_t length = header + n * static_cast<std::size_t>(h->nRecordLength);
        const int fd = n > 0 ? ::open(resolveFile(file).string().c_str(), O_RDONLY | O_CLOEXEC) : -1;
        if (fd >= 0) {
            struct stat st {};
            if (::fstat(fd, &st) == 0 && static_cast<std::size_t>(st.st_size) >= length) {
                void* p = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
                if (p != MAP_FAILED) {
                    m_map = p;
                    m_length = length;
                    m_data = static_cast<const char*>(p) + header;
                }
            }
            ::close(fd);
        }
        if (!m_map) {
            m_copy = readRecords(h, file);
            m_data = m_copy.data();
        }
    }
    ~Records()
    {
        if (m_map)
            ::munmap(m_map, m_length);
    }
    Records(const Records&) = delete;
    Records& operator=(const Records&) = delete;
    const char* data() const { return m_data; }
    // Hands the mapping (or the copy) over to a longer-lived owner; data() is
    // then the owner's to find again.
    void release(void*& map, std::size_t& length, std::string& copy)
    {
        map = std::exchange(m_map, nullptr);
        length = m_length;
        copy = std::move(m_copy);
        m_data = nullptr;
    }

private:
    void* m_map = nullptr;
    std::size_t m_length = 0;
    const char* m_data = nullptr;
    std::string m_copy;
};

std::vector<std::size_t> fieldOffsets(const std::vector<FieldDef>& fields)
{
    std::vector<std::size_t> offset(fields.size());
    std::size_t off = 1; // byte 0 of a record is the deletion flag
    for (std::size_t i = 0; i < fields.size(); ++i) {
        offset[i] = off;
        off += static_cast<std::size_t>(fields[i].width);
    }
    return offset;
}

// A numeric cell's text without the blanks around it; empty (or dBase's
// asterisks of an overflow) when it holds no number.
std::string_view numericText(std::string_view raw)
{
    std::size_t b0 = 0, e0 = raw.size();
    while (b0 < e0 && (raw[b0] == ' ' || raw[b0] == '\t' || raw[b0] == '\0'))
        ++b0;
    while (e0 > b0 && (raw[e0 - 1] == ' ' || raw[e0 - 1] == '\t' || raw[e0 - 1] == '\0'))
        --e0;
    std::string_view s = raw.substr(b0, e0 - b0);
    return s;
}

// The number of a cell's text (not empty); false when it is not one.
bool parseNumber(std::string_view s, double& v)
{
    const char* b = s.data();
    if (*b == '+')
        ++b;
    auto [p, ec] = std::from_chars(b, s.data() + s.size(), v);
    // "****" is what dBase writes for a number that did not fit: no number.
    return ec == std::errc() && p == s.data() + s.size() && std::isfinite(v);
}

// Past a run of c from p (not beyond end), eight bytes at a time while it
// lasts: numbers stand right-aligned in wide cells after many blanks.
inline const char* skipRun(const char* p, const char* end, char c)
{
    const std::uint64_t eight = 0x0101010101010101ULL * static_cast<unsigned char>(c);
    for (std::uint64_t w; end - p >= 8 && (std::memcpy(&w, p, 8), w == eight);)
        p += 8;
    while (p < end && *p == c)
        ++p;
    return p;
}

std::string_view trimmedText(std::string_view raw)
{
    std::size_t e = raw.size();
    while (e > 0 && (raw[e - 1] == ' ' || raw[e - 1] == '\0'))
        --e;
    return raw.substr(0, e);
}

} // namespace

bool optionalNumericField(const fs::path& file, std::string_view field)
{
    struct Optional {
        const char* table;
        const char* field;
    };
    // A year the imported file did not have; a child/woman ratio without
    // women (or a fertility index without either ratio), which fertility
    // leaves out.
    static constexpr Optional kOptional[] = {
        {tables::kPopProj, "ANO"}, {tables::kTxFec, "ANO"},     {tables::kRelNas, "ANO"},
        {tables::kRelNasMean, "ANO"}, {tables::kRcm, "rcm_amaior"}, {tables::kRcm, "rcm_amenor"},
        {tables::kRcm, "idf"},
    };
    const std::string name = file.filename().string();
    for (const Optional& o : kOptional)
        if (equalsNoCase(field, o.field) && equalsNoCase(name, o.table))
            return true;
    return false;
}

Table readTable(const fs::path& file, const std::vector<std::string_view>& only)
{
    return readTable(file, only, BlankCells::Damaged);
}

Table readTable(const fs::path& file, const std::vector<std::string_view>& only, BlankCells blanks)
{
    auto h = openDbf(file);
    // The births are appended in place: a torn append past the count is cut by recovery.
    if (blanks == BlankCells::Damaged && !equalsNoCase(file.filename().string(), tables::kNascSexo))
        checkNoUncountedRecords(file, h.get());
    Table t(fieldsOf(h.get()));
    const bool cp1252 = headerIsCp1252(h.get());
    const int nf = static_cast<int>(t.fields.size());
    // The fields decoded: all of them, or those named (the others stay empty).
    std::vector<int> decoded;
    for (int i = 0; i < nf; ++i) {
        bool asked = only.empty();
        for (std::string_view name : only)
            asked = asked || equalsNoCase(t.fields[i].name, name);
        if (asked)
            decoded.push_back(i);
    }
    const std::vector<std::size_t> offset = fieldOffsets(t.fields);
    // Per field: a blank number is an empty cell, or damage.
    std::vector<char> blankIsDamage(t.fields.size(), 0);
    if (blanks == BlankCells::Damaged)
        for (int i : decoded)
            blankIsDamage[static_cast<std::size_t>(i)] = !optionalNumericField(file, t.fields[static_cast<std::size_t>(i)].name);
    const int n = DBFGetRecordCount(h.get());
    const std::size_t recLen = static_cast<std::size_t>(h->nRecordLength);
    const Records records(h.get(), file);
    // Decoding the rows of a large table is shared by two cores, each half
    // into its own rows, joined in order.
    std::vector<Row> secondHalf;
    auto decode = [&](std::size_t from, std::size_t to) {
        std::vector<Row>& out = from == 0 ? t.rows : secondHalf;
        out.reserve(to - from);
        for (std::size_t r = from; r < to; ++r) {
            const char* rec = records.data() + r * recLen;
            if (rec[0] == '*')
                continue;
            Row row(nf);
            for (int i : decoded) {
                const FieldDef& f = t.fields[i];
                std::string_view raw(rec + offset[i], f.width);
                if (f.isNumeric()) {
                    const std::string_view s = numericText(raw);
                    if (s.empty()) {
                        if (!blankIsDamage[static_cast<std::size_t>(i)])
                            continue; // empty number
                        throw damagedTable(file, "O registro " + std::to_string(r + 1) + " tem o campo numérico " +
                                                     f.name + " em branco.");
                    }
                    double v = 0;
                    if (!parseNumber(s, v))
                        throw damagedTable(file, "O registro " + std::to_string(r + 1) + " tem '" + std::string(s) +
                                                     "' no campo numérico " + f.name + ".");
                    row[i] = Value(v);
                } else {
                    const std::string_view v = trimmedText(raw);
                    row[i] = Value(cp1252 ? cp1252ToUtf8(v) : decodeText(v));
                }
            }
            out.push_back(std::move(row));
        }
    };
    inTwoHalves(static_cast<std::size_t>(std::max(n, 0)), 8192, decode);
    t.rows.insert(t.rows.end(), std::make_move_iterator(secondHalf.begin()), std::make_move_iterator(secondHalf.end()));
    return t;
}

RecordBytes::RecordBytes(const fs::path& file) : m_file(file)
{
    auto h = openDbf(file);
    // The births are appended in place: a torn append past the count is cut by recovery.
    if (!equalsNoCase(file.filename().string(), tables::kNascSexo))
        checkNoUncountedRecords(file, h.get());
    m_fields = fieldsOf(h.get());
    m_offset = fieldOffsets(m_fields);
    m_recLen = static_cast<std::size_t>(h->nRecordLength);
    m_count = static_cast<std::size_t>(DBFGetRecordCount(h.get()));
    m_cp1252 = headerIsCp1252(h.get());
    Records records(h.get(), file);
    const char* mapped = records.data();
    records.release(m_map, m_mapLength, m_copy);
    m_records = m_map ? mapped : m_copy.data(); // a moved string may have moved its bytes
}

RecordBytes::~RecordBytes()
{
    if (m_map)
        ::munmap(m_map, m_mapLength);
}

std::string RecordBytes::text(std::size_t row, int field) const
{
    const std::string_view v = rawText(row, field);
    return m_cp1252 ? cp1252ToUtf8(v) : decodeText(v);
}

bool RecordBytes::hasField(std::string_view name) const
{
    for (const FieldDef& f : m_fields)
        if (equalsNoCase(f.name, name))
            return true;
    return false;
}

int RecordBytes::field(std::string_view name) const
{
    for (std::size_t i = 0; i < m_fields.size(); ++i)
        if (equalsNoCase(m_fields[i].name, name))
            return static_cast<int>(i);
    throw Error("Campo não encontrado: " + std::string(name));
}

std::string_view RecordBytes::rawText(std::size_t row, int field) const
{
    const auto f = static_cast<std::size_t>(field);
    return trimmedText(std::string_view(record(row) + m_offset[f], static_cast<std::size_t>(m_fields[f].width)));
}

double RecordBytes::number(std::size_t row, int field) const
{
    const auto f = static_cast<std::size_t>(field);
    // Most cells are numbers of up to 15 digits between blanks ("   123",
    // "123.0000", "  94587.5"): taken digit by digit in one pass over the
    // cell, as the whole number n of their digits over 10^k (k the decimals),
    // both exact in a double, so that the one rounding of the division gives
    // the double nearest the text, what from_chars gives. Anything else
    // (other blanks, a sign but '-', more digits, an exponent) goes the long way.
    {
        const char* p = record(row) + m_offset[f];
        const char* const end = p + m_fields[f].width;
        p = skipRun(p, end, ' ');
        const bool negative = p < end && *p == '-';
        p += negative ? 1 : 0;
        std::uint64_t n = 0;
        int digits = 0, decimals = 0;
        for (unsigned d; p < end && digits < 15 && (d = static_cast<unsigned char>(*p) - '0') < 10; ++p, ++digits)
            n = n * 10 + d;
        if (digits > 0 && (p == end || *p == '.' || *p == ' ')) {
            if (p < end && *p == '.') {
                for (++p; p < end && digits < 15 && static_cast<unsigned char>(*p - '0') < 10; ++p, ++digits, ++decimals)
                    n = n * 10 + static_cast<unsigned>(*p - '0');
                p = skipRun(p, end, '0'); // zeros past the 15 digits change nothing
            }
            if (skipRun(p, end, ' ') == end) {
                static constexpr double kTens[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6, 1e7,
                                                   1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14};
                const double v = decimals ? static_cast<double>(n) / kTens[decimals] : static_cast<double>(n);
                return negative ? -v : v;
            }
        }
    }
    const std::string_view s =
        numericText(std::string_view(record(row) + m_offset[f], static_cast<std::size_t>(m_fields[f].width)));
    double v = 0;
    if (s.empty()) {
        if (optionalNumericField(m_file, m_fields[f].name))
            return 0;
        throw damagedTable(m_file, "O registro " + std::to_string(row + 1) + " tem o campo numérico " +
                                       m_fields[f].name + " em branco.");
    }
    if (!parseNumber(s, v))
        throw damagedTable(m_file, "O registro " + std::to_string(row + 1) + " tem '" + std::string(s) +
                                       "' no campo numérico " + m_fields[f].name + ".");
    return v;
}

// ---- writing ----------------------------------------------------------------

namespace {

constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
// v times 10^decimals rounded to the nearest whole number exactly as the
// decimal expansion of v would round it (the product's rounding error is
// recovered with fma, a tie goes to the even neighbour). False when out of
// the range where that holds.
inline bool scaledWhole(double v, int decimals, long long& whole)
{
    if (decimals < 0 || decimals > 15)
        return false;
    const double scale = kPow10[decimals];
    const double p = v * scale;
    if (!(std::fabs(p) < 4.0e15))
        return false;
    constexpr double kShift = 4503599627370496.0; // 2^52: no room left for a fraction
    double r = p >= 0 ? (p + kShift) - kShift : (p - kShift) + kShift;
    const double d = p - r; // exact
    if (d == 0.5 || d == -0.5) {
        const double e = std::fma(v, scale, -p); // v * scale == p + e exactly
        if (d == 0.5 && e > 0)
            r += 1;
        else if (d == -0.5 && e < 0)
            r -= 1;
    }
    whole = static_cast<long long>(r);
    return true;
}

// x's eight decimal digits (x < 10^8, leading zeros kept) as eight ASCII
// bytes, the first digit in the lowest byte: x is split into halves of four
// digits, pairs and single digits, each in its own lane of one 64-bit word,
// by multiplications that stand for the divisions by 10,000, 100 and 10.
inline std::uint64_t eightDigits(std::uint32_t x)
{
    static_assert(std::endian::native == std::endian::little, "the digits are stored as a little-endian word");
    const std::uint64_t merged = (x / 10000) | (static_cast<std::uint64_t>(x % 10000) << 32);
    const std::uint64_t top = ((merged * 10486) >> 20) & ((0x7FULL << 32) | 0x7FULL); // each half / 100
    const std::uint64_t bottom = merged - 100 * top;                                    // each half % 100
    const std::uint64_t hundreds = (bottom << 16) + top; // four pairs, in 16-bit lanes
    std::uint64_t tens = ((hundreds * 103) >> 10) & 0x000F000F000F000FULL; // each pair / 10
    tens += (hundreds - 10 * tens) << 8;                                   // each pair % 10 beside it
    return tens + 0x3030303030303030ULL;
}

// How many decimal digits x has (at least one).
inline int digitCount(std::uint32_t x)
{
    static constexpr std::uint32_t kTens[] = {1,      10,      100,      1000,      10000,
                                              100000, 1000000, 10000000, 100000000, 1000000000};
    x |= 1; // as many digits, and zero has one
    const int t = ((32 - std::countl_zero(x)) * 1233) >> 12; // about log10
    return t + 1 - (x < kTens[t] ? 1 : 0);
}

// u's decimal digits (u < 10^16), their last one at end[-1], at least
// minDigits (at most 16) of them with leading zeros; returns where they
// begin. The sixteen bytes before end are written. The year tables write
// millions of cells: two 64-bit words of digits replace a division per pair.
inline char* digitsBackward(unsigned long long u, int minDigits, char* end)
{
    const auto high = static_cast<std::uint32_t>(u / 100000000ULL);
    const auto low = static_cast<std::uint32_t>(u % 100000000ULL);
    const std::uint64_t a = eightDigits(high), b = eightDigits(low);
    std::memcpy(end - 16, &a, 8);
    std::memcpy(end - 8, &b, 8);
    const int digits = high ? 8 + digitCount(high) : digitCount(low);
    return end - std::max(digits, minDigits);
}

// The common case of formatFixed: scaledWhole written as digits. -1 when out
// of its range.
int formatFixedFast(double v, int decimals, char* out)
{
    long long n = 0;
    if (!scaledWhole(v, decimals, n))
        return -1;
    const unsigned long long u = n < 0 ? static_cast<unsigned long long>(-n) : static_cast<unsigned long long>(n);
    char buf[24];
    char* const end = buf + sizeof buf;
    const char* p = digitsBackward(u, decimals + 1, end);
    const int digits = static_cast<int>(end - p);
    int len = 0;
    if (std::signbit(v)) // "-0.00" is made zero by the caller
        out[len++] = '-';
    const int wholeDigits = digits - decimals;
    std::memcpy(out + len, p, static_cast<std::size_t>(wholeDigits));
    len += wholeDigits;
    if (decimals > 0) {
        out[len++] = '.';
        std::memcpy(out + len, p + wholeDigits, static_cast<std::size_t>(decimals));
        len += decimals;
    }
    return len;
}

// Writes v with the field's decimals into out (at most 128 bytes); returns the length.
int formatFixed(double v, int decimals, char* out)
{
    int n = formatFixedFast(v, decimals, out);
    if (n < 0) {
        auto [p, ec] = std::to_chars(out, out + 128, v, std::chars_format::fixed, decimals);
        if (ec != std::errc())
            return -1;
        n = static_cast<int>(p - out);
    }
    if (out[0] == '-') {
        // "-0.000" is written as zero.
        bool allZero = true;
        for (int i = 1; i < n; ++i)
            if (out[i] >= '1' && out[i] <= '9') {
                allZero = false;
                break;
            }
        if (allZero) {
            std::memmove(out, out + 1, static_cast<std::size_t>(n - 1));
            --n;
        }
    }
    return n;
}

constexpr unsigned long long kTensWhole[] = {1ULL,
                                             10ULL,
                                             100ULL,
                                             1000ULL,
                                             10000ULL,
                                             100000ULL,
                                             1000000ULL,
                                             10000000ULL,
                                             100000000ULL,
                                             1000000000ULL,
                                             10000000000ULL,
                                             100000000000ULL,
                                             1000000000000ULL,
                                             10000000000000ULL,
                                             100000000000000ULL,
                                             1000000000000000ULL};

inline void putEight(char* at, std::uint64_t digits) { std::memcpy(at, &digits, 8); }

// The bytes of a numeric cell: v as formatFixed writes it, right-aligned in
// width bytes after blanks. False when the number does not fit.
// Any number: the whole part and the decimals are laid out as words of eight
// digits in a blank scratch line, and the cell is copied from its end with
// fixed-size moves.
bool putAnyFixedCell(double v, int decimals, int width, char* cell)
{
    constexpr int kEnd = 48; // where the scratch line's cell ends
    long long n = 0;
    if (width > 32 || !scaledWhole(v, decimals, n)) {
        char num[128];
        const int len = std::isfinite(v) ? formatFixed(v, decimals, num) : -1;
        if (len < 0 || len > width)
            return false;
        std::memset(cell, ' ', static_cast<std::size_t>(width - len));
        std::memcpy(cell + width - len, num, static_cast<std::size_t>(len));
        return true;
    }
    // Below 4e15: sixteen digits at most, a point and a sign.
    const unsigned long long u = n < 0 ? static_cast<unsigned long long>(-n) : static_cast<unsigned long long>(n);
    const unsigned long long whole = decimals ? u / kTensWhole[decimals] : u;
    const unsigned long long fraction = u - whole * kTensWhole[decimals];
    const auto wholeHigh = static_cast<std::uint32_t>(whole / 100000000ULL);
    const auto wholeLow = static_cast<std::uint32_t>(whole % 100000000ULL);
    const int wholeDigits = wholeHigh ? 8 + digitCount(wholeHigh) : digitCount(wholeLow);
    const bool negative = u != 0 && std::signbit(v); // "-0.00" is written as zero
    const int point = decimals > 0 ? 1 : 0;
    if ((negative ? 1 : 0) + wholeDigits + point + decimals > width)
        return false;

    char line[64];
    std::memset(line, ' ', sizeof line);
    if (decimals > 0) {
        putEight(line + kEnd - 8, eightDigits(static_cast<std::uint32_t>(fraction % 100000000ULL)));
        if (decimals > 8)
            putEight(line + kEnd - 16, eightDigits(static_cast<std::uint32_t>(fraction / 100000000ULL)));
        line[kEnd - decimals - 1] = '.';
    }
    char* const wholeEnd = line + kEnd - decimals - point;
    putEight(wholeEnd - 8, eightDigits(wholeLow));
    if (wholeHigh)
        putEight(wholeEnd - 16, eightDigits(wholeHigh));
    std::memset(wholeEnd - wholeDigits - 16, ' ', 16); // the leading zeros of the words
    if (negative)
        wholeEnd[-wholeDigits - 1] = '-';

    const char* from = line + kEnd - width;
    if (width >= 16) { // two overlapping moves of 16
        std::memcpy(cell, from, 16);
        std::memcpy(cell + width - 16, from + width - 16, 16);
    } else if (width >= 8) {
        std::memcpy(cell, from, 8);
        std::memcpy(cell + width - 8, from + width - 8, 8);
    } else {
        std::memcpy(cell, from, static_cast<std::size_t>(width));
    }
    return true;
}

constexpr std::uint64_t kEightBlanks = 0x2020202020202020ULL;

constexpr char kDigitPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                               "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                               "8081828384858687888990919293949596979899";

// The cells of the year tables, millions of them: a number of Decimals
// decimals, not negative, with a whole part of eight digits at most, in a
// cell with room for eight whole digits. The digits are made as words in
// registers and stored straight into the cell, back to front, each part over
// what the one before left: nothing is read back. False, and nothing written,
// for any other number: putAnyFixedCell writes those.
template <int Decimals>
[[gnu::always_inline]] inline bool putSmallFixedCell(double v, int width, char* cell)
{
    constexpr int point = Decimals > 0 ? 1 : 0;
    constexpr unsigned long long ten = kTensWhole[Decimals];
    if (width < 8 + point + Decimals || width > 32)
        return false;
    unsigned long long u = 0;
    if (Decimals == 0 && v >= 0 && v < 1e8 && static_cast<double>(u = static_cast<std::uint32_t>(v)) == v) {
        // Whole persons, half the cells: whole already, nothing to round.
    } else {
        constexpr double scale = static_cast<double>(ten);
        const double p = v * scale;
        if (!(p >= 0 && p < 4.0e15)) // negatives, NaN and the large go the general way
            return false;
        // Rounded as scaledWhole rounds.
        constexpr double kShift = 4503599627370496.0;
        double r = (p + kShift) - kShift;
        const double d = p - r;
        if (d == 0.5 || d == -0.5) {
            const double e = std::fma(v, scale, -p);
            if (d == 0.5 && e > 0)
                r += 1;
            else if (d == -0.5 && e < 0)
                r -= 1;
        }
        u = static_cast<unsigned long long>(r);
    }
    const unsigned long long whole = u / ten;
    if (whole >= 100000000ULL)
        return false;
    int end = width; // where the part being written ends
    if constexpr (Decimals > 0) {
        const unsigned long long fraction = u - whole * ten;
        putEight(cell + end - 8, eightDigits(static_cast<std::uint32_t>(fraction % 100000000ULL)));
        if constexpr (Decimals > 10) {
            putEight(cell + end - 16, eightDigits(static_cast<std::uint32_t>(fraction / 100000000ULL)));
        } else if constexpr (Decimals > 8) { // one or two digits more: a pair from the table
            const auto pair = static_cast<std::size_t>(fraction / 100000000ULL);
            std::memcpy(cell + end - 10, &kDigitPairs[2 * pair], 2); // the point comes over a leading zero
        }
        end -= Decimals + 1;
        cell[end] = '.';
    }
    const int blanks = end - 8;
    if (blanks > 16)
        std::memset(cell, ' ', static_cast<std::size_t>(blanks));
    else if (blanks > 0) { // the first word may reach into the whole part's, written next
        putEight(cell, kEightBlanks);
        if (blanks > 8)
            putEight(cell + blanks - 8, kEightBlanks);
    }
    // The word's leading zeros, in its low bytes, become blanks.
    const auto w = static_cast<std::uint32_t>(whole);
    const std::uint64_t leading = (1ULL << (8 * (8 - digitCount(w)))) - 1;
    putEight(cell + blanks, (eightDigits(w) & ~leading) | (kEightBlanks & leading));
    return true;
}

// A column of cells of the same layout, one under the other (stride bytes
// apart); false at the first number that does not fit.
template <int Decimals>
bool putFixedColumn(const double* values, std::size_t count, int width, char* cell, std::size_t stride)
{
    for (std::size_t i = 0; i < count; ++i, cell += stride)
        if (!putSmallFixedCell<Decimals>(values[i], width, cell) &&
            !putAnyFixedCell(values[i], Decimals, width, cell))
            return false;
    return true;
}

using ColumnWriter = bool (*)(const double*, std::size_t, int, char*, std::size_t);
constexpr ColumnWriter kColumnWriters[] = {
    putFixedColumn<0>,  putFixedColumn<1>,  putFixedColumn<2>,  putFixedColumn<3>,
    putFixedColumn<4>,  putFixedColumn<5>,  putFixedColumn<6>,  putFixedColumn<7>,
    putFixedColumn<8>,  putFixedColumn<9>,  putFixedColumn<10>, putFixedColumn<11>,
    putFixedColumn<12>, putFixedColumn<13>, putFixedColumn<14>, putFixedColumn<15>};

// A single cell: a column of one.
bool putFixedCell(double v, int decimals, int width, char* cell)
{
    if (decimals >= 0 && decimals <= 15)
        return kColumnWriters[decimals](&v, 1, width, cell, 0);
    return putAnyFixedCell(v, decimals, width, cell);
}

[[noreturn]] void numberTooWide(double v, const FieldDef& f)
{
    if (!std::isfinite(v))
        throw Error("valor numérico inválido (" + std::string(std::isnan(v) ? "NaN" : "infinito") + ") no campo " +
                    f.name);
    throw Error("O valor " + formatGeneral(v) + " não cabe no campo " + f.name + " (largura " +
                std::to_string(f.width) + ")");
}

bool isAscii(std::string_view s)
{
    for (unsigned char c : s)
        if (c >= 0x80)
            return false;
    return true;
}

} // namespace

bool scaledToDecimals(double v, int decimals, long long& whole)
{
    return std::isfinite(v) && scaledWhole(v, decimals, whole);
}

std::string formatNumericField(double v, const FieldDef& f)
{
    char buf[128];
    int n = std::isfinite(v) ? formatFixed(v, f.decimals, buf) : -1;
    if (n < 0 || n > f.width)
        numberTooWide(v, f);
    return std::string(buf, static_cast<std::size_t>(n));
}

std::string readFileBytes(const fs::path& file)
{
    std::error_code ec;
    if (!fs::exists(file, ec))
        throw Error("Arquivo não encontrado: " + file.string());
    if (!fs::is_regular_file(file, ec))
        throw Error("Não é um arquivo: " + file.string());
    std::FILE* f = std::fopen(file.string().c_str(), "rb");
    if (!f)
        throw Error("Não foi possível abrir o arquivo " + file.string() + ": " + std::strerror(errno));
    std::string bytes;
    char buf[1 << 16];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        bytes.append(buf, n);
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed)
        throw Error("Erro de leitura no arquivo " + file.string());
    return bytes;
}

static void put16(std::string& b, std::size_t at, unsigned v)
{
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
static void put32(std::string& b, std::size_t at, unsigned v)
{
    for (int k = 0; k < 4; ++k)
        b[at + k] = static_cast<char>((v >> (8 * k)) & 0xFF);
}

namespace {

// The header of a dBase III table (date of today, code page 1252) and the
// length of its records. Throws Error for fields it cannot hold.
std::string dbfHeader(const std::string& tableName, const std::vector<FieldDef>& fields, std::size_t rows,
                      std::size_t& recLen)
{
    const std::size_t nf = fields.size();
    if (nf == 0)
        throw Error("A tabela " + tableName + " não tem campos");
    recLen = 1;
    for (const auto& f : fields) {
        if (f.width < 1 || f.width > 254)
            throw Error("Largura inválida no campo " + f.name);
        recLen += f.width;
    }
    if (recLen > 65535)
        throw Error("Registro longo demais em " + tableName);
    const std::size_t headerLen = 32 + 32 * nf + 1;
    std::string buf(headerLen, '\0');
    buf[0] = 0x03; // dBase III without memo
    std::time_t now = std::time(nullptr);
    std::tm tmv{};
    localtime_r(&now, &tmv);
    buf[1] = static_cast<char>(tmv.tm_year); // years since 1900, as dBase keeps them
    buf[2] = static_cast<char>(tmv.tm_mon + 1);
    buf[3] = static_cast<char>(tmv.tm_mday);
    put32(buf, 4, static_cast<unsigned>(rows));
    put16(buf, 8, static_cast<unsigned>(headerLen));
    put16(buf, 10, static_cast<unsigned>(recLen));
    buf[29] = 0x03; // language driver: Windows ANSI, code page 1252
    for (std::size_t i = 0; i < nf; ++i) {
        std::size_t at = 32 + 32 * i;
        std::string name = utf8ToCp1252(fields[i].name).substr(0, 10);
        std::memcpy(&buf[at], name.data(), name.size());
        buf[at + 11] = fields[i].type;
        buf[at + 16] = static_cast<char>(fields[i].width);
        buf[at + 17] = static_cast<char>(fields[i].decimals);
    }
    buf[headerLen - 1] = 0x0D;
    return buf;
}

} // namespace

namespace {

// One record's bytes (after the deletion flag) from a row; every value checked
// against its field. rec points at the record's first byte, blanks already.
void encodeRecord(const std::vector<FieldDef>& fields, const Row& row, char* rec, const std::string& tableName,
                  std::size_t rowNumber)
{
    char num[128];
    std::size_t at = 1;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const FieldDef& f = fields[i];
        static const Value kEmpty;
        const Value& v = i < row.size() ? row[i] : kEmpty;
        try {
            if (f.isNumeric()) {
                if (!v.isNull()) {
                    double d = v.toDouble();
                    int n = std::isfinite(d) ? formatFixed(d, f.decimals, num) : -1;
                    if (n < 0 || n > f.width)
                        numberTooWide(d, f);
                    std::memcpy(rec + at + f.width - n, num, static_cast<std::size_t>(n));
                }
            } else if (const std::string* plain = v.text(); plain && isAscii(*plain)) {
                // Most texts are codes: written as they are, with no copy.
                if (static_cast<int>(plain->size()) > f.width)
                    throw Error("O texto '" + *plain + "' não cabe no campo " + f.name + " (largura " +
                                std::to_string(f.width) + ")");
                std::memcpy(rec + at, plain->data(), plain->size());
            } else if (!v.isNull()) {
                std::string text = v.toText();
                std::string s = isAscii(text) ? std::move(text) : utf8ToCp1252(text);
                if (static_cast<int>(s.size()) > f.width)
                    throw Error("O texto '" + v.toText() + "' não cabe no campo " + f.name + " (largura " +
                                std::to_string(f.width) + ")");
                std::memcpy(rec + at, s.data(), s.size());
            }
        } catch (const Error& e) {
            throw Error(std::string(e.what()) + " - tabela " + tableName + ", registro " +
                        std::to_string(rowNumber + 1));
        }
        at += f.width;
    }
}

} // namespace

void writeTable(const fs::path& file, const Table& table, Durability durability)
{
    std::size_t recLen = 0;
    std::string buf = dbfHeader(file.string(), table.fields, table.rows.size(), recLen);
    const std::size_t headerLen = buf.size();
    // The end-of-file mark sized in with the records: appending it later
    // would copy the whole image once more.
    buf.resize(headerLen + recLen * table.rows.size() + 1, ' ');
    buf.back() = '\x1A';
    const std::string name = file.filename().string();
    // Large tables (a run's steps write several of 70,000 rows) are formatted on two cores.
    inTwoHalves(table.rows.size(), 8192, [&](std::size_t from, std::size_t to) {
        for (std::size_t r = from; r < to; ++r)
            encodeRecord(table.fields, table.rows[r], &buf[headerLen + recLen * r], name, r);
    });

    writeFileAtomically(file, buf, durability);
}

// ---- appended table ------------------------------------------------------------

AppendedTable::AppendedTable(std::vector<FieldDef> fields) : m_fields(std::move(fields))
{
    dbfHeader("", m_fields, 0, m_recLen);
}

void AppendedTable::append(const Row& row)
{
    const std::size_t at = m_records.size();
    m_records.resize(at + m_recLen, ' ');
    try {
        encodeRecord(m_fields, row, &m_records[at], m_name, m_rows);
    } catch (...) {
        m_records.resize(at);
        throw;
    }
    ++m_rows;
}

void AppendedTable::writeFirst(const fs::path& file, std::size_t rows, Durability durability)
{
    rows = std::min(rows, m_rows);
    std::size_t recLen = 0;
    const std::string header = dbfHeader(file.string(), m_fields, rows, recLen);
    AtomicFile out(file);
    out.write(header);
    out.write(std::string_view(m_records.data(), rows * recLen));
    out.write("\x1A");
    out.commit(durability);
}

// ---- growing table ------------------------------------------------------------

GrowingTable::GrowingTable(std::vector<FieldDef> fields) : m_fields(std::move(fields))
{
    m_headerLen = dbfHeader("", m_fields, 0, m_recLen).size();
}

void GrowingTable::append(const Row& row)
{
    const std::size_t at = m_records.size();
    m_records.resize(at + m_recLen, ' ');
    try {
        encodeRecord(m_fields, row, &m_records[at], m_file.filename().string(), m_rows);
    } catch (...) {
        m_records.resize(at);
        throw;
    }
    ++m_rows;
}

void GrowingTable::write(const fs::path& file)
{
    if (m_file.empty() || m_file != file) {
        std::size_t recLen = 0;
        std::string buf = dbfHeader(file.string(), m_fields, m_rows, recLen);
        buf += m_records;
        buf += '\x1A';
        writeFileAtomically(file, buf, Durability::Deferred);
        m_file = file;
        m_written = m_rows;
        return;
    }
    const std::size_t end = m_headerLen + m_recLen * m_written;
    std::string tail = m_records.substr(m_recLen * m_written);
    tail += '\x1A';
    const auto n = static_cast<std::uint32_t>(m_rows);
    const char count[4] = {static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF),
                           static_cast<char>((n >> 16) & 0xFF), static_cast<char>((n >> 24) & 0xFF)};
    appendInPlace(file, end, tail, 4, std::string_view(count, 4)); // bytes 4-7: the record count
    m_written = m_rows;
}

bool cutTornAppend(const fs::path& file)
{
    std::size_t counted = 0;
    {
        auto h = openDbf(file);
        counted = static_cast<std::size_t>(h->nHeaderLength) +
                  static_cast<std::size_t>(h->nRecordLength) * static_cast<std::size_t>(DBFGetRecordCount(h.get()));
    }
    std::error_code ec;
    const auto size = fs::file_size(resolveFile(file), ec);
    if (ec || size <= counted + 1)
        return false;
    cutInPlace(file, counted, "\x1A");
    return true;
}

// ---- table writer -------------------------------------------------------------

namespace {
constexpr std::size_t kWriterBuffer = 1 << 20;
}

TableWriter::TableWriter(const fs::path& target, std::vector<FieldDef> fields)
    : m_file(target), m_fields(std::move(fields))
{
    m_buffer = dbfHeader(m_file.target().string(), m_fields, 0, m_recLen);
    m_buffer.reserve(kWriterBuffer + m_recLen);
}

TableWriter::~TableWriter() = default;

void TableWriter::flush()
{
    m_file.write(m_buffer);
    m_buffer.clear();
}

void TableWriter::append(const Row& row)
{
    const std::size_t at = m_buffer.size();
    m_buffer.resize(at + m_recLen, ' ');
    try {
        encodeRecord(m_fields, row, &m_buffer[at], m_file.target().filename().string(), m_rows);
    } catch (...) {
        m_buffer.resize(at);
        throw;
    }
    ++m_rows;
    if (m_buffer.size() >= kWriterBuffer)
        flush();
}

void TableWriter::commit(Durability durability)
{
    m_buffer += '\x1A';
    flush();
    // The record count goes into the header now that it is known.
    char count[4];
    for (int k = 0; k < 4; ++k)
        count[k] = static_cast<char>((m_rows >> (8 * k)) & 0xFF);
    m_file.writeAt(4, std::string_view(count, 4));
    m_file.commit(durability);
}

// ---- table image ------------------------------------------------------------

TableImage::TableImage(std::vector<FieldDef> fields, std::size_t rows) : m_fields(std::move(fields)), m_rows(rows)
{
    m_bytes = dbfHeader("", m_fields, rows, m_recLen);
    m_headerLen = m_bytes.size();
    std::size_t at = 1;
    for (const auto& f : m_fields) {
        m_offset.push_back(at);
        at += f.width;
    }
    m_bytes.resize(m_headerLen + m_recLen * rows, ' ');
    m_bytes += '\x1A';
}

bool TableImage::setNumbers(int field, std::size_t from, std::size_t count, const double* values)
{
    const FieldDef& f = m_fields.at(static_cast<std::size_t>(field));
    if (!f.isNumeric() || f.decimals < 0 || f.decimals > 15 || from > m_rows || count > m_rows - from)
        return false;
    return kColumnWriters[f.decimals](values, count, f.width, cell(from, field), m_recLen);
}

void TableImage::setNumber(std::size_t row, int field, double v)
{
    const FieldDef& f = m_fields.at(static_cast<std::size_t>(field));
    char* cell = &m_bytes[m_headerLen + m_recLen * row + m_offset[static_cast<std::size_t>(field)]];
    if (!f.isNumeric() || !putFixedCell(v, f.decimals, f.width, cell)) { // a refused value writes nothing
        try {
            numberTooWide(v, f);
        } catch (const Error& e) {
            throw Error(std::string(e.what()) + " - registro " + std::to_string(row + 1));
        }
    }
}

void TableImage::setText(std::size_t row, int field, std::string_view text)
{
    const FieldDef& f = m_fields.at(static_cast<std::size_t>(field));
    std::string converted;
    std::string_view s = text;
    if (!isAscii(text)) {
        converted = utf8ToCp1252(text);
        s = converted;
    }
    if (static_cast<int>(s.size()) > f.width || f.isNumeric())
        throw Error("O texto '" + std::string(text) + "' não cabe no campo " + f.name + " (largura " +
                    std::to_string(f.width) + ") - registro " + std::to_string(row + 1));
    char* cell = &m_bytes[m_headerLen + m_recLen * row + m_offset[static_cast<std::size_t>(field)]];
    std::memcpy(cell, s.data(), s.size());
    std::memset(cell + s.size(), ' ', static_cast<std::size_t>(f.width) - s.size());
}

void TableImage::write(const fs::path& file, Durability durability)
{
    std::time_t now = std::time(nullptr);
    std::tm tmv{};
    localtime_r(&now, &tmv);
    m_bytes[1] = static_cast<char>(tmv.tm_year);
    m_bytes[2] = static_cast<char>(tmv.tm_mon + 1);
    m_bytes[3] = static_cast<char>(tmv.tm_mday);
    writeFileAtomically(file, m_bytes, durability);
}

void copyTemplate(const fs::path& templateFile, const fs::path& target, CopyMode mode)
{
    std::vector<FieldDef> f = readSchema(templateFile);
    fs::path real = resolveFile(target);
    std::error_code ec;
    if (mode == CopyMode::DeleteThenCreate && fs::exists(real, ec)) {
        if (!fs::remove(real, ec) || ec)
            throw Error("Não foi possível apagar o arquivo " + real.string());
    }
    writeTable(real, Table(std::move(f)));
}

} // namespace demovia
