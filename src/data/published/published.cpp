/*
 * Reads published population tables into the program's inputs: DATASUS dBase files (bare or
 * zipped), SIDRA downloads (CSV or XLSX), the IBGE projection and indicator workbooks (.xls) and
 * the program's own semicolon layouts. recognise looks at a file's first bytes and structure to
 * pick a PublishedFormat. Each public read function calls recognise first, passes the file to the
 * reader for that format and refuses any other format with an Error saying what was expected. The
 * readers keep only the requested state, fold most ages above 80 into 80 and pick one year when a
 * table has several. Each read fills a ReadReport, whose notes say what was left out, folded or
 * computed.
 */
#include "data/published/published.h"

#include "data/census.h"
#include "data/import_messages.h"
#include "data/error.h"
#include "data/published/containers.h"
#include "data/value_ranges.h"

#include <algorithm>
#include <functional>
#include <charconv>
#include <csv.h>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <unordered_map>

namespace demovia {

namespace fs = std::filesystem;
using published::Cell;
using published::Grid;

namespace {

// Pairs an IBGE state code with its two-letter abbreviation; kStates is searched linearly, by
// abbrevOf and directly by recognise.
struct State {
    int code;
    const char* abbrev;
};
// The states by IBGE code, with the abbreviation the IBGE workbooks name their sheets by.
constexpr State kStates[] = {
    {11, "RO"}, {12, "AC"}, {13, "AM"}, {14, "RR"}, {15, "PA"}, {16, "AP"}, {17, "TO"},
    {21, "MA"}, {22, "PI"}, {23, "CE"}, {24, "RN"}, {25, "PB"}, {26, "PE"}, {27, "AL"},
    {28, "SE"}, {29, "BA"}, {31, "MG"}, {32, "ES"}, {33, "RJ"}, {35, "SP"}, {41, "PR"},
    {42, "SC"}, {43, "RS"}, {50, "MS"}, {51, "MT"}, {52, "GO"}, {53, "DF"},
};

// An unknown code gives an empty string, which ufText treats as no abbreviation to append and
// stateSheet as no sheet to match.
std::string abbrevOf(int uf)
{
    for (const auto& s : kStates)
        if (s.code == uf)
            return s.abbrev;
    return {};
}

// Two-digit code, with the abbreviation when known: 35 gives "35 (SP)", 5 gives "05" and 99 just
// "99".
std::string ufText(int uf)
{
    const std::string a = abbrevOf(uf);
    std::string s = (uf < 10 ? "0" : "") + std::to_string(uf);
    return a.empty() ? s : s + " (" + a + ")";
}

// Strips blanks and double quotes from both ends only, so a CSV field written as "Homens" with
// quotes and a trailing space comes out as Homens; quotes inside the text are kept.
std::string trim(std::string_view s)
{
    const auto b = s.find_first_not_of(" \t\r\n\"");
    if (b == std::string_view::npos)
        return {};
    const auto e = s.find_last_not_of(" \t\r\n\"");
    return std::string(s.substr(b, e - b + 1));
}

// Upper case of the ASCII letters and of the accented Portuguese ones, for
// comparing headings written either way.
std::string upper(std::string_view s)
{
    std::string out(s);
    for (std::size_t i = 0; i < out.size(); ++i) {
        auto& ch = out[i];
        if (ch >= 'a' && ch <= 'z')
            ch = static_cast<char>(ch - 'a' + 'A');
        else if (static_cast<unsigned char>(ch) == 0xC3 && i + 1 < out.size()) {
            auto& next = out[i + 1];
            const auto n = static_cast<unsigned char>(next);
            if (n >= 0xA0 && n <= 0xBE)
                next = static_cast<char>(n - 0x20);
            ++i;
        }
    }
    return out;
}

bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool contains(std::string_view s, std::string_view p) { return s.find(p) != std::string_view::npos; }

// Rounds to a whole number and groups the digits in threes with dots: 1234567.4 gives "1.234.567"
// and -1500 gives "-1.500". A dot goes before digit i when the count of digits from i on,
// digits.size() - i, is a multiple of three.
std::string thousands(double v)
{
    const long long n = std::llround(v);
    std::string digits = std::to_string(n < 0 ? -n : n), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += '.';
        out += digits[i];
    }
    return (n < 0 ? "-" : "") + out;
}

// Puts sep between consecutive parts; an empty vector gives an empty string.
std::string joined(const std::vector<std::string>& parts, const std::string& sep)
{
    std::string out;
    for (const auto& p : parts)
        out += (out.empty() ? "" : sep) + p;
    return out;
}

// Runs are found by adjacency alone, so sorted input gives the shortest text: {2010, 2011, 2012,
// 2015} gives "2010–2012, 2015", and a single year is written alone.
std::string yearsText(const std::vector<int>& years)
{
    std::vector<std::string> parts;
    // Consecutive years are written as a range.
    for (std::size_t i = 0; i < years.size();) {
        std::size_t j = i;
        while (j + 1 < years.size() && years[j + 1] == years[j] + 1)
            ++j;
        parts.push_back(j > i ? std::to_string(years[i]) + "–" + std::to_string(years[j]) : std::to_string(years[i]));
        i = j + 1;
    }
    return joined(parts, ", ");
}

// Trims blanks and quotes, then requires from_chars to take every remaining character. " 2022 "
// gives 2022; "2022a", "20.5" and a blank text give false, and callers then ignore out.
bool parseWholeText(std::string_view s, long long& out)
{
    const auto t = trim(s);
    if (t.empty())
        return false;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), out);
    return r.ec == std::errc() && r.ptr == t.data() + t.size();
}

// Exactly len ASCII digits: "3550308" is a 7-digit code, "355030" is not, and neither is a code
// with a blank around it, so callers pass trimmed text.
bool isCode(std::string_view s, std::size_t len)
{
    return s.size() == len && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Appended to the refusals at the end of readCensusFile, so that a file it cannot read is answered
// with the list of census formats it accepts.
const char* kCensusExpected =
    "esperado: a população do DATASUS por município, sexo e idade (zip ou dbf), uma tabela do SIDRA "
    "por sexo e idade simples (CSV ou XLSX) ou o leiaute UF;MUN;HOM_0 … HOM_81;MUL_0 … MUL_81";

// ---- text files ------------------------------------------------------------

// The first line holding more than blanks, without a UTF-8 byte order mark.
std::string firstLine(const fs::path& file)
{
    // Only the first 4096 bytes are examined, so a file whose first filled line starts later gives
    // an empty string, and so does an empty file.
    std::string head = published::fileHead(file, 4096);
    if (startsWith(head, "\xEF\xBB\xBF"))
        head.erase(0, 3);
    std::size_t pos = 0;
    while (pos < head.size()) {
        // Splitting at either \r or \n makes a CRLF ending yield an empty piece between the two
        // bytes, which the blank test below passes over.
        const auto end = head.find_first_of("\r\n", pos);
        std::string line = head.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        if (line.find_first_not_of(" \t") != std::string::npos)
            return line;
        if (end == std::string::npos)
            break;
        pos = end + 1;
    }
    return {};
}

bool looksLikeText(const std::string& head)
{
    // A NUL byte anywhere in the head marks the file as binary. recognise reaches this test only
    // when the zip, .xls and dBase tests did not match.
    return std::none_of(head.begin(), head.end(), [](char c) { return c == '\0'; });
}

// A SIDRA CSV download as a grid of texts. The lines of a table by sex and
// single age have far more fields than the program's text import takes, so
// the file is read here as a whole.
Grid sidraCsvGrid(const fs::path& file)
{
    // The whole file is read into memory; the encoding check, the conversion and libcsv all work
    // on that one buffer.
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw Error("Não foi possível abrir o arquivo " + file.string());
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (startsWith(bytes, "\xEF\xBB\xBF"))
        bytes.erase(0, 3);
    // SIDRA writes UTF-8; an older download in Windows-1252 is converted.
    auto validUtf8 = [&] {
        for (std::size_t i = 0; i < bytes.size();) {
            const auto c = static_cast<unsigned char>(bytes[i]);
            // The lead byte gives the sequence length: below 0x80 one byte, 110xxxxx two, 1110xxxx
            // three, 11110xxx four. Any other lead byte, a sequence cut off by the end of the file
            // or a following byte not of the form 10xxxxxx makes the whole file count as not
            // UTF-8.
            const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
            if (n == 0 || i + n > bytes.size())
                return false;
            for (std::size_t k = 1; k < n; ++k)
                if ((static_cast<unsigned char>(bytes[i + k]) >> 6) != 2)
                    return false;
            i += n;
        }
        return true;
    };
    if (!validUtf8()) {
        std::string utf8;
        for (const char ch : bytes) {
            const auto c = static_cast<unsigned char>(ch);
            if (c < 0x80)
                utf8 += ch;
            else if (c >= 0xA0) { // Latin-1 part of Windows-1252, enough for Portuguese
                // Each byte 0xA0 or above becomes two UTF-8 bytes, 0xC0|(c>>6) then 0x80|(c&0x3F),
                // so 0xE7 gives 0xC3 0xA7. Bytes 0x80–0x9F are dropped.
                utf8 += static_cast<char>(0xC0 | (c >> 6));
                utf8 += static_cast<char>(0x80 | (c & 0x3F));
            }
        }
        bytes.swap(utf8);
    }
    // libcsv splits the fields and takes the quotes off; blank lines give no row.
    struct Collect {
        // Passed to libcsv as its data pointer: the field callback appends cells to row, and the
        // row callback moves row into g and starts a new one.
        Grid g;
        std::vector<Cell> row;
    } c;
    // Both callbacks are captureless lambdas, so they convert to the plain function pointers
    // libcsv takes. A missing or blank field becomes an Empty cell. Any other field stays Text,
    // even a number, so later code reads counts through str().
    const auto field = [](void* text, std::size_t len, void* data) {
        Cell cell;
        if (text)
            cell.text = trim(std::string_view(static_cast<const char*>(text), len));
        cell.kind = cell.text.empty() ? Cell::Empty : Cell::Text;
        static_cast<Collect*>(data)->row.push_back(std::move(cell));
    };
    const auto rowEnd = [](int, void* data) {
        auto* k = static_cast<Collect*>(data);
        k->g.push_back(std::move(k->row));
        k->row.clear();
    };
    csv_parser p;
    // Options 0 leave libcsv's defaults, and the delimiter is then set to ';'. The parse counts as
    // read only when csv_parse takes every byte and csv_fini succeeds. csv_fini passes the last
    // field and row to the callbacks, so a file without a final line break keeps its last line.
    // csv_free runs before any throw.
    if (csv_init(&p, 0) != 0)
        throw Error("Não foi possível ler o arquivo " + file.string());
    csv_set_delim(&p, ';');
    const bool parsed = csv_parse(&p, bytes.data(), bytes.size(), field, rowEnd, &c) == bytes.size() &&
                        csv_fini(&p, field, rowEnd, &c) == 0;
    csv_free(&p);
    if (!parsed)
        throw Error("O arquivo " + file.string() + " não pôde ser lido como texto separado por ';'");
    return std::move(c.g);
}

// ---- the report ------------------------------------------------------------

ReadReport startReport(const fs::path& file, PublishedFormat f, int uf)
{
    // Only file, format and state are set; each reader fills the counts, years and notes itself.
    ReadReport r;
    r.file = file.string();
    r.format = f;
    r.uf = uf;
    return r;
}

void noteCount(ReadReport& r, long long n, const std::string& what)
{
    // A zero count adds no line, so a read that left nothing out says nothing about it; the count
    // is shown with thousands separators, 1290 as "1.290".
    if (n > 0)
        r.notes.push_back(thousands(static_cast<double>(n)) + " " + what);
}

// ---- DATASUS ---------------------------------------------------------------

// The year read from a DATASUS table of the given years (in order): the one
// asked for, or the table's only one.
int datasusYear(const std::vector<int>& years, std::optional<int> year, const fs::path& file, int uf)
{
    if (year) {
        // years comes from the keys of a std::map and is therefore sorted, as binary_search needs.
        if (!std::binary_search(years.begin(), years.end(), *year))
            throw Error("O arquivo " + file.string() + " não tem o ano " + std::to_string(*year) + " para a UF " +
                        ufText(uf) + "; tem " + yearsText(years));
        return *year;
    }
    // With no year asked for, several years are refused rather than summed. years is never empty
    // here, because readDatasus refuses a table without records for the state before calling.
    if (years.size() > 1)
        throw Error("O arquivo " + file.string() + " tem vários anos (" + yearsText(years) +
                    "); escolha o ano a importar");
    return years.front();
}

// Reads the dBase records once, in order, grouping the state's counts by year and then by
// municipality, and at the end keeps the chosen year. The ByteSource may be a zip member that
// inflates as it goes, so its CRC is known only once dbf.finish() has read to the end.
CensusRead readDatasus(std::unique_ptr<published::ByteSource> bytes, const fs::path& file, const std::string& member,
                       PublishedFormat f, int uf, std::optional<int> year)
{
    published::MemoryDbf dbf(std::move(bytes), file);
    const int fCode = dbf.field("COD_MUN"), fYear = dbf.field("ANO"), fSex = dbf.field("SEXO"),
              fAge = dbf.field("IDADE"), fPop = dbf.field("POP");
    if (fCode < 0 || fYear < 0 || fSex < 0 || fAge < 0 || fPop < 0)
        throw Error("O arquivo " + file.string() + (member.empty() ? "" : " (tabela " + member + ")") +
                    " não é a população do DATASUS por município, sexo e idade: a tabela tem os campos " +
                    joined(dbf.fieldNames(), ", ") + "; são esperados COD_MUN, ANO, SEXO, IDADE e POP");
    // Municipal codes start with the two-digit state code: uf 5 gives "05", compared with the
    // first two characters of COD_MUN.
    const std::string prefix = (uf < 10 ? "0" : "") + std::to_string(uf);
    // One per ANO value: muns in first-seen order, index from the 7-digit code to a slot in muns,
    // the sexes' totals for the report and the count of records aged above 80.
    struct YearData {
        std::vector<MunicipalCounts> muns;
        std::unordered_map<std::string, std::size_t> index; // by the 7-digit code
        double men = 0, women = 0;
        long long folded = 0;
    };
    std::map<int, YearData> byYear;
    long long otherStates = 0;
    // i is the dBase record index, deleted records included, and messages number records from 1.
    const auto rowError = [&](int row, const std::string& what) {
        return Error("O arquivo " + file.string() + ", registro " + std::to_string(row + 1) + ": " + what);
    };
    const int rows = dbf.rows();
    // A damaged zip member shows only at its end (the CRC): a row that makes no
    // sense is first checked against that, so the fault is named right.
    try {
        for (int i = 0; i < rows; ++i) {
            if (dbf.deleted(i))
                continue;
            const char* raw = dbf.text(i, fCode);
            if (raw[0] != prefix[0] || raw[1] != prefix[1]) {
                ++otherStates;
                continue;
            }
            const std::string code = raw; // the next read overwrites shapelib's buffer
            long long y = 0, sex = 0, age = 0;
            // Each kept record must have a whole ANO, a SEXO of 1 or 2, a whole IDADE not below 0
            // and a POP not below 0. Writing the last test as !(pop >= 0) also refuses a NaN.
            if (!parseWholeText(dbf.text(i, fYear), y))
                throw rowError(i, "o ano (ANO) não é um número");
            if (!parseWholeText(dbf.text(i, fSex), sex) || (sex != 1 && sex != 2))
                throw rowError(i, "o sexo (SEXO) deve ser 1 (homens) ou 2 (mulheres)");
            if (!parseWholeText(dbf.text(i, fAge), age) || age < 0)
                throw rowError(i, "a idade (IDADE) não é um número");
            const double pop = dbf.number(i, fPop);
            if (!(pop >= 0))
                throw rowError(i, "a população (POP) é negativa");
            // operator[] creates the year's group at its first record, so byYear holds only the
            // years found among the state's records.
            auto& yd = byYear[static_cast<int>(y)];
            auto it = yd.index.find(code);
            // At a municipality's first record of the year, censusMunicipality checks the code
            // against uf. Its Error is thrown again with the record number added.
            if (it == yd.index.end()) {
                MunicipalCounts m;
                try {
                    m.mun = censusMunicipality(code, uf);
                } catch (const Error& e) {
                    throw rowError(i, e.what());
                }
                it = yd.index.emplace(code, yd.muns.size()).first;
                yd.muns.push_back(std::move(m));
            }
            // Ages above 80 are added into slot 80, the open group: a record with IDADE 95 adds
            // its POP there and counts once in folded.
            if (age > 80) {
                ++yd.folded;
                age = 80;
            }
            auto& m = yd.muns[it->second];
            (sex == 1 ? m.men : m.women)[static_cast<std::size_t>(age)] += pop;
            (sex == 1 ? yd.men : yd.women) += pop;
        }
    } catch (const Error&) {
        // When the source is damaged, finish() throws its own Error from inside this handler,
        // which takes the place of the row error. Only when the bytes check out is the row error
        // thrown again.
        dbf.finish();
        throw;
    }
    // The CRC of a zip member is checked only here, after the last record, so a damaged source is
    // refused even when every record parsed.
    dbf.finish();
    if (byYear.empty())
        throw Error("O arquivo " + file.string() + " não possui registro para a UF " + ufText(uf));
    std::vector<int> years;
    for (const auto& [y, d] : byYear)
        years.push_back(y);
    const int chosen = datasusYear(years, year, file, uf);
    // d refers into byYear, which is not used again, so its municipalities are moved out below
    // rather than copied.
    auto& d = byYear[chosen];
    CensusRead out;
    out.report = startReport(file, f, uf);
    out.report.municipalities = static_cast<long long>(d.muns.size());
    out.report.years = {chosen};
    out.report.men = d.men;
    out.report.women = d.women;
    noteCount(out.report, otherStates, "registros de outras UFs deixados de fora");
    // Other years are counted in municipalities, not records: two other years of 645
    // municipalities each give the note "1.290".
    long long otherYears = 0;
    for (const auto& [y, yd] : byYear)
        if (y != chosen)
            otherYears += static_cast<long long>(yd.muns.size());
    if (otherYears > 0)
        out.report.notes.push_back("municípios de outros anos deixados de fora (" + thousands(otherYears) + ")");
    noteCount(out.report, d.folded, "registros de idade acima de 80 somados a 80 e mais");
    out.municipalities = std::move(d.muns);
    return out;
}

// ---- SIDRA -----------------------------------------------------------------

struct AgeLabel {
    // How a SIDRA age label reads: Skip for the total; Single for one age, with 0 for "Menos de 1
    // ano" and 81 for the undeclared age; Group for a range or for any label without a leading
    // number.
    enum Kind { Skip, Single, Group } kind = Skip;
    int age = 0;
    bool open = false;       // "N anos ou mais"
    bool undeclared = false; // "Idade ignorada", kept apart as age 81
};

AgeLabel parseAge(const std::string& label)
{
    // Labels are compared upper-cased, so "Total", "TOTAL" and "total" all give Skip.
    const std::string u = upper(label);
    AgeLabel a;
    if (u == "TOTAL")
        return a;
    if (startsWith(u, "MENOS DE 1")) {
        a.kind = AgeLabel::Single;
        return a;
    }
    if (contains(u, "IGNORAD")) {
        a.kind = AgeLabel::Single;
        a.age = 81;
        a.undeclared = true;
        return a;
    }
    std::size_t i = 0;
    // Leading digits give the age. "5 anos" is Single 5, and "80 anos ou mais" is Single 80 with
    // open set. "0 a 4 anos" is a Group because of the upper-cased " A ".
    while (i < u.size() && u[i] >= '0' && u[i] <= '9')
        ++i;
    if (i == 0) {
        a.kind = AgeLabel::Group; // a label that is no age at all cannot be one single age
        return a;
    }
    a.age = std::stoi(u.substr(0, i));
    a.open = contains(u, "OU MAIS");
    a.kind = contains(u, " A ") ? AgeLabel::Group : AgeLabel::Single;
    return a;
}

// The heading line of a SIDRA grid: the first line after the title with two
// cells or more filled in; g.size() when there is none.
std::size_t sidraHeadingRow(const Grid& g)
{
    for (std::size_t h = 1; h < g.size(); ++h) {
        int filled = 0;
        for (const auto& c : g[h])
            filled += !trim(c.str()).empty();
        if (filled >= 2)
            return h;
    }
    return g.size();
}

// Cells of line h up to its last one filled in.
std::size_t filledWidth(const Grid& g, std::size_t h)
{
    // Trailing cells that are empty or hold only blanks are not counted: a heading line
    // "Município;Ano x Sexo;;" gives 2.
    std::size_t k = g[h].size();
    while (k > 0 && trim(g[h][k - 1].str()).empty())
        --k;
    return k;
}

// A SIDRA table as a grid of dimensions: the heading line holds the row
// dimensions' names, then the column dimensions joined by " x " in its last
// cell ("Ano x Sexo x Idade"); the lines below it the column dimensions'
// values, then the data lines up to the source note.
struct SidraLayout {
    // Not owned: cell() reads through this pointer, so the grid must outlive the layout.
    const Grid* g = nullptr;
    std::size_t k = 0;     // columns of row dimensions; the counts start here
    std::size_t first = 0; // first data line
    // Length of the longest line in the whole grid, so colValue has a slot for every count column,
    // even when the heading line is shorter.
    std::size_t width = 0;
    // Dimension names as written in the heading. The column dimensions come in the order of the
    // value lines below the heading; colValue is indexed [dimension][grid column] and rowValue
    // [data line from first][row column].
    std::vector<std::string> colDims, rowDims;
    // Values of each dimension, merged cells (left blank) taking the value before them.
    std::vector<std::vector<std::string>> colValue, rowValue;

    // Where a dimension lives: a row dimension (column index) or a column one.
    struct Where {
        bool inRows = false;
        std::size_t index = 0;
        bool found = false;
    };

    std::string cell(std::size_t r, std::size_t c) const
    {
        // Positions past a line's end read as an empty string, because lines of a CSV grid differ
        // in length.
        return r < g->size() && c < (*g)[r].size() ? trim((*g)[r][c].str()) : std::string();
    }
    Where locate(const std::string& name) const
    {
        // name must already be upper-cased. Column dimensions are searched before row ones, and a
        // name found in neither gives found false.
        for (std::size_t d = 0; d < colDims.size(); ++d)
            if (upper(colDims[d]) == name)
                return Where{false, d, true};
        for (std::size_t c = 0; c < rowDims.size(); ++c)
            if (upper(rowDims[c]) == name)
                return Where{true, c, true};
        return {};
    }
    const std::string& valueOf(const Where& w, std::size_t r, std::size_t c) const
    {
        // r counts data lines from first and c is a grid column: a row dimension's value depends
        // only on r, a column dimension's only on c.
        return w.inRows ? rowValue[r][w.index] : colValue[w.index][c];
    }
    std::set<std::string> distinct(const Where& w) const
    {
        // For a column dimension only the count columns k to width - 1 are taken, and the blank
        // left by an unfilled position is removed from the set.
        std::set<std::string> s;
        if (w.inRows)
            for (const auto& rv : rowValue)
                s.insert(rv[w.index]);
        else
            for (std::size_t c = k; c < width; ++c)
                s.insert(colValue[w.index][c]);
        s.erase("");
        return s;
    }
};

using Refusal = std::function<Error(const std::string&)>;

SidraLayout sidraLayout(const Grid& g, const Refusal& refuse)
{
    SidraLayout l;
    l.g = &g;
    const std::size_t h = sidraHeadingRow(g);
    if (h >= g.size())
        throw refuse("sem a linha de cabeçalho");
    // sidraHeadingRow only returns a line with two filled cells, so filledWidth is at least 2 and
    // k at least 1. The last filled cell names the column dimensions, and every cell before it
    // names a row dimension.
    l.k = filledWidth(g, h) - 1;
    const std::string dims = l.cell(h, l.k);
    for (std::size_t p = 0;;) {
        // Splits at " x ": "Ano x Sexo x Idade" gives three names, and a heading cell without " x
        // " gives one.
        const auto x = dims.find(" x ", p);
        l.colDims.push_back(trim(dims.substr(p, x == std::string::npos ? std::string::npos : x - p)));
        if (x == std::string::npos)
            break;
        p = x + 3;
    }
    for (std::size_t c = 0; c < l.k; ++c)
        l.rowDims.push_back(l.cell(h, c));
    // Each column dimension has one line of values right below the heading, so the data starts
    // after those lines.
    l.first = h + 1 + l.colDims.size();
    for (const auto& row : g)
        l.width = std::max(l.width, row.size());
    l.colValue.assign(l.colDims.size(), std::vector<std::string>(l.width));
    // A merged heading cell is exported as one value followed by blanks, so "2022", "", "" fill as
    // "2022" three times. The fill starts afresh for each dimension line.
    for (std::size_t d = 0; d < l.colDims.size(); ++d) {
        std::string last;
        for (std::size_t c = l.k; c < l.width; ++c) {
            const std::string v = l.cell(h + 1 + d, c);
            if (!v.empty())
                last = v;
            l.colValue[d][c] = last;
        }
    }
    std::size_t end = l.first;
    // The data ends at the first line whose first cell starts with "Fonte" or "Notas", or else at
    // the end of the grid.
    while (end < g.size() && !startsWith(l.cell(end, 0), "Fonte") && !startsWith(l.cell(end, 0), "Notas"))
        ++end;
    l.rowValue.assign(end > l.first ? end - l.first : 0, std::vector<std::string>(l.k));
    // Row dimensions fill down each column in the same way, so a municipality written once above
    // several lines applies to all of them.
    for (std::size_t c = 0; c < l.k; ++c) {
        std::string last;
        for (std::size_t r = l.first; r < end; ++r) {
            const std::string v = l.cell(r, c);
            if (!v.empty())
                last = v;
            l.rowValue[r - l.first][c] = last;
        }
    }
    return l;
}

// Single ages up to an open "80 anos ou mais" or above, every one of them, and
// both sexes; groups of ages refused.
void checkSingleAgesAndSexes(const SidraLayout& l, const SidraLayout::Where& ageW, const SidraLayout::Where& sexW,
                             const Refusal& refuse)
{
    bool anyAge = false;
    std::array<bool, 81> ages{};
    for (const auto& label : l.distinct(ageW)) {
        const AgeLabel a = parseAge(label);
        // A group label, or an open label starting below 80 such as "60 anos ou mais", cannot be
        // split into single ages and is refused.
        if (a.kind == AgeLabel::Group || (a.open && a.age < 80))
            throw refuse("por grupos de idade (\"" + label + "\")");
        anyAge = anyAge || a.kind == AgeLabel::Single;
        // Any age above 80, open or not, marks slot 80, so "80 anos ou mais", or "90 anos"
        // together with "100 anos ou mais", covers it. "Idade ignorada" counts as an age but
        // covers no slot.
        if (a.kind == AgeLabel::Single && !a.undeclared)
            ages[static_cast<std::size_t>(std::min(a.age, 80))] = true;
    }
    const auto sexes = l.distinct(sexW);
    // The sex values must read "Homens" and "Mulheres" exactly. An age dimension holding only
    // "Total" leaves anyAge false.
    if (!anyAge || !sexes.count("Homens") || !sexes.count("Mulheres"))
        throw refuse("com só o total de sexo ou de idade");
    // An age left out of the download would read as nobody.
    for (std::size_t a = 0; a <= 80; ++a)
        if (!ages[a])
            throw refuse("sem a idade " + std::to_string(a) + (a == 80 ? " e mais" : ""));
}

// The year read: the one asked for, or the table's only one; 0 when neither.
int sidraYear(const SidraLayout& l, const SidraLayout::Where& yearW, std::optional<int> year, const fs::path& file)
{
    // Without an ANO dimension, the year asked for is taken as the table's without check, and 0
    // stands for no known year.
    if (!yearW.found)
        return year ? *year : 0;
    const auto ys = l.distinct(yearW);
    std::vector<int> years;
    // atoi is used only to sort the years and write the message. The check of a year asked for
    // compares text, so "2022" must appear exactly as written.
    for (const auto& y : ys)
        years.push_back(std::atoi(y.c_str()));
    std::sort(years.begin(), years.end());
    if (year) {
        if (!ys.count(std::to_string(*year)))
            throw Error("O arquivo " + file.string() + " não tem o ano " + std::to_string(*year) + "; tem " +
                        yearsText(years));
        return *year;
    }
    if (years.size() > 1)
        throw Error("O arquivo " + file.string() + " tem vários anos (" + yearsText(years) +
                    "); escolha o ano a importar");
    return years.empty() ? 0 : years.front();
}

// Any other dimension: only its total is read. A row column that holds one
// value per code is the municipality's name, no dimension.
std::vector<SidraLayout::Where> otherDimensions(const SidraLayout& l, std::size_t munCol, const Refusal& refuse)
{
    std::vector<SidraLayout::Where> others;
    const auto otherDim = [&](const std::string& name, const SidraLayout::Where& w) {
        const std::string u = upper(name);
        // Names are compared upper-cased and whole: a dimension named "Sexo" is left to the
        // caller, while one named "Grupo de idade" is handled here. The municipality's own column
        // is also left out.
        if (u == "SEXO" || u == "IDADE" || u == "ANO" || (w.inRows && w.index == munCol))
            return;
        const auto values = l.distinct(w);
        // A dimension with a single value needs no filter. With several, the value "Total" must be
        // among them, and the reader keeps only the cells at Total.
        if (values.size() > 1 && !values.count("Total"))
            throw refuse("com a dimensão \"" + name + "\" aberta e sem total");
        if (values.size() > 1)
            others.push_back(w);
    };
    // True when the column never pairs one code with two different values, as a name column does:
    // code 3550308 is always beside the same name.
    const auto labelsTheMunicipality = [&](std::size_t c) {
        std::unordered_map<std::string, std::string> name;
        for (const auto& rv : l.rowValue)
            if (auto [it, fresh] = name.emplace(rv[munCol], rv[c]); !fresh && it->second != rv[c])
                return false;
        return true;
    };
    for (std::size_t d = 0; d < l.colDims.size(); ++d)
        otherDim(l.colDims[d], SidraLayout::Where{false, d, true});
    for (std::size_t c = 0; c < l.rowDims.size(); ++c)
        if (c != munCol && !labelsTheMunicipality(c))
            otherDim(l.rowDims[c], SidraLayout::Where{true, c, true});
    return others;
}

// A count cell: "-" is a true zero; "..", "...", "X" and a blank are not
// available or withheld, read as 0 and counted among the markers.
double sidraCount(const std::string& v, const fs::path& file, std::size_t line, std::size_t column,
                  long long& markers, std::set<std::string>& markerKinds)
{
    if (v == "-" || v == ".." || v == "..." || v == "X" || v.empty()) {
        if (v != "-") {
            ++markers;
            markerKinds.insert(v.empty() ? "vazia" : v);
        }
        return 0;
    }
    // from_chars must take the whole text and the count must not be negative. "12,5" or "1 234"
    // stop early and are refused, with the line and column numbered from 1.
    double n = 0;
    const auto res = std::from_chars(v.data(), v.data() + v.size(), n);
    if (res.ec != std::errc() || res.ptr != v.data() + v.size() || n < 0)
        throw Error("O arquivo " + file.string() + ", linha " + std::to_string(line + 1) + ", coluna " +
                    std::to_string(column + 1) + ": \"" + v + "\" não é uma contagem");
    return n;
}

CensusRead readSidraCensus(const Grid& g, const fs::path& file, PublishedFormat f, int uf,
                           std::optional<int> year)
{
    // Every structural refusal names the file and ends by saying what table is expected.
    const Refusal refuse = [&](const std::string& why) {
        return Error("O arquivo " + file.string() + " é uma tabela do SIDRA " + why +
                     "; é esperada a população por município, sexo e idade simples");
    };
    const SidraLayout l = sidraLayout(g, refuse);
    const std::size_t k = l.k, first = l.first, width = l.width;
    const auto& rowValue = l.rowValue;
    const auto cell = [&](std::size_t r, std::size_t c) { return l.cell(r, c); };
    const auto valueOf = [&](const SidraLayout::Where& w, std::size_t r, std::size_t c) -> const std::string& {
        return l.valueOf(w, r, c);
    };

    // The dimensions are looked up upper-cased; the year dimension may be absent, but sex and age
    // are required.
    const SidraLayout::Where sexW = l.locate("SEXO"), ageW = l.locate("IDADE"), yearW = l.locate("ANO");
    if (!sexW.found || !ageW.found)
        throw refuse("sem as dimensões sexo e idade");
    // The municipality: the row dimension holding 7-digit codes.
    std::optional<std::size_t> munCol;
    // The municipality column is the first row column in which some data line holds a 7-digit
    // code. The total lines of larger areas in the same column hold other values.
    for (std::size_t c = 0; c < k && !munCol; ++c)
        for (const auto& rv : rowValue)
            if (isCode(rv[c], 7)) {
                munCol = c;
                break;
            }
    if (!munCol)
        throw refuse("sem a coluna de códigos de município (7 dígitos)");
    // The checks, the year and the other dimensions are all settled before any count is read, so a
    // refused table has added nothing.
    checkSingleAgesAndSexes(l, ageW, sexW, refuse);
    const int chosenYear = sidraYear(l, yearW, year, file);
    // The year filter compares text. With no ANO dimension the text stays empty and the filter is
    // skipped.
    const std::string chosenYearText = yearW.found ? std::to_string(chosenYear) : std::string();
    const std::vector<SidraLayout::Where> others = otherDimensions(l, *munCol, refuse);

    CensusRead out;
    out.report = startReport(file, f, uf);
    std::unordered_map<std::string, std::size_t> index;
    long long otherStates = 0, markers = 0, folded = 0;
    std::set<std::string> markerKinds;
    const std::string prefix = (uf < 10 ? "0" : "") + std::to_string(uf);
    // Each data line with a code of the state is read across its count columns. Only the cells at
    // the chosen year, at Total in the other dimensions, for one sex and one single age are kept.
    for (std::size_t r = 0; r < rowValue.size(); ++r) {
        const std::string& code = rowValue[r][*munCol];
        if (!isCode(code, 7))
            continue; // a total line of a larger area
        if (!startsWith(code, prefix)) {
            ++otherStates;
            continue;
        }
        for (std::size_t c = k; c < width; ++c) {
            if (yearW.found && valueOf(yearW, r, c) != chosenYearText)
                continue;
            bool total = true;
            for (const auto& w : others)
                total = total && valueOf(w, r, c) == "Total";
            if (!total)
                continue;
            const std::string& sex = valueOf(sexW, r, c);
            if (sex != "Homens" && sex != "Mulheres")
                continue;
            const AgeLabel a = parseAge(valueOf(ageW, r, c));
            if (a.kind != AgeLabel::Single)
                continue;
            // The count sits at grid line first + r, which is also the line the messages name.
            const double n = sidraCount(cell(first + r, c), file, first + r, c, markers, markerKinds);
            auto it = index.find(code);
            // A municipality is added at its first kept cell, so a line whose cells are all
            // filtered out adds none.
            if (it == index.end()) {
                MunicipalCounts m;
                try {
                    m.mun = censusMunicipality(code, uf);
                } catch (const Error& e) {
                    throw Error("O arquivo " + file.string() + ", linha " + std::to_string(first + r + 1) + ": " +
                                e.what());
                }
                it = index.emplace(code, out.municipalities.size()).first;
                out.municipalities.push_back(std::move(m));
            }
            int age = a.age;
            // Ages above 80 fold into slot 80, while "Idade ignorada" keeps slot 81. folded counts
            // only the cells whose count is above 0.
            if (age > 80 && !a.undeclared) {
                age = 80;
                folded += n > 0;
            }
            auto& m = out.municipalities[it->second];
            (sex == "Homens" ? m.men : m.women)[static_cast<std::size_t>(age)] += n;
            (sex == "Homens" ? out.report.men : out.report.women) += n;
        }
    }
    if (out.municipalities.empty())
        throw Error("O arquivo " + file.string() + " não possui registro para a UF " + ufText(uf));
    out.report.municipalities = static_cast<long long>(out.municipalities.size());
    // chosenYear 0 means no year is known, and the report then lists none.
    if (chosenYear)
        out.report.years = {chosenYear};
    noteCount(out.report, otherStates, "municípios de outras UFs deixados de fora");
    noteCount(out.report, folded, "contagens de idade acima de 80 somadas a 80 e mais");
    // The kinds of marks found are listed in set order, with "vazia" standing for blank cells.
    if (markers > 0)
        out.report.notes.push_back(thousands(static_cast<double>(markers)) + " células com marcas (" +
                                   joined({markerKinds.begin(), markerKinds.end()}, ", ") + ") lidas como 0");
    return out;
}

// ---- fixed layouts ---------------------------------------------------------

// A SIDRA download of one value per municipality: the total of each
// municipality of the state, every column dimension but the year at "Total".
// The year of a totals table: its one value column must be the total of
// every column dimension but the year, and a year asked for must be its own.
int sidraTotalsYear(const Grid& g, std::size_t h, std::size_t k, const std::vector<std::string>& colDims,
                    const fs::path& file, std::optional<int> year, const Refusal& refuse)
{
    // Same bounds rule as SidraLayout::cell: positions past a line's end read as empty.
    const auto cell = [&](std::size_t r, std::size_t c) -> std::string {
        return r < g.size() && c < g[r].size() ? trim(g[r][c].str()) : std::string();
    };
    // A second value column shows as a filled cell at column k + 1 on any of the lines that hold
    // the column dimensions' values.
    for (std::size_t d = 0; d < colDims.size(); ++d)
        if (!cell(h + 1 + d, k + 1).empty())
            throw refuse("com mais de uma coluna de valores (" + colDims[d] + ": " + cell(h + 1 + d, k) + ", " +
                         cell(h + 1 + d, k + 1) + ", …)");
    std::optional<int> fileYear;
    // Each column dimension's value over the value column is read. One whose name starts with
    // "ANO" and whose value is a whole number gives the year; any other must read Total. "Ano x
    // Sexo" over "2022" and "Total" gives 2022, while "Homens" in place of "Total" is refused.
    for (std::size_t d = 0; d < colDims.size(); ++d) {
        const std::string v = cell(h + 1 + d, k);
        long long y = 0;
        if (startsWith(upper(colDims[d]), "ANO") && parseWholeText(v, y))
            fileYear = static_cast<int>(y);
        else if (upper(v) != "TOTAL")
            throw refuse("por " + colDims[d] + " (" + v + ")");
    }
    // A year in the file must agree with the year asked for. Without either, the read is refused
    // rather than given a year.
    if (fileYear && year && *fileYear != *year)
        throw Error("O arquivo " + file.string() + " não tem o ano " + std::to_string(*year) + "; tem " +
                    std::to_string(*fileYear));
    if (!fileYear && !year)
        throw Error("O arquivo " + file.string() + " não diz o ano dos totais; informe o ano");
    return fileYear ? *fileYear : *year;
}

MunicipalTotalsRead readSidraTotals(const Grid& g, const fs::path& file, PublishedFormat f, int uf,
                                    std::optional<int> year)
{
    const auto cell = [&](std::size_t r, std::size_t c) -> std::string {
        return r < g.size() && c < g[r].size() ? trim(g[r][c].str()) : std::string();
    };
    const Refusal refuse = [&](const std::string& why) {
        return Error("O arquivo " + file.string() + " é uma tabela do SIDRA " + why +
                     "; é esperado o total de cada município (uma só coluna de valores)");
    };
    const std::size_t h = sidraHeadingRow(g);
    if (h >= g.size())
        throw refuse("sem a linha de cabeçalho");
    // Counts the heading cells up to the last filled one. Fewer than two means there is no row
    // column beside the value column.
    std::size_t k = filledWidth(g, h);
    if (k < 2)
        throw refuse("sem a linha de cabeçalho");
    --k; // the value column, under the column dimensions' names
    std::vector<std::string> colDims;
    // Splits the value column's heading at " x " into the column dimensions' names, as sidraLayout
    // does.
    for (std::size_t p = 0;;) {
        const std::string dims = cell(h, k);
        const auto x = dims.find(" x ", p);
        colDims.push_back(trim(dims.substr(p, x == std::string::npos ? std::string::npos : x - p)));
        if (x == std::string::npos)
            break;
        p = x + 3;
    }
    const std::size_t first = h + 1 + colDims.size();
    const int totalsYear = sidraTotalsYear(g, h, k, colDims, file, year, refuse);
    // The municipality code: the first row dimension whose first value is one.
    std::size_t codeCol = k;
    // k marks not found, since the code column must lie left of the value column. Only the first
    // data line is examined, and 6-digit codes are accepted as well as 7-digit ones.
    for (std::size_t c = 0; c < k && codeCol == k; ++c)
        if (isCode(cell(first, c), 7) || isCode(cell(first, c), 6))
            codeCol = c;
    if (codeCol == k)
        throw refuse("sem o código do município nas linhas");

    MunicipalTotalsRead out;
    out.report = startReport(file, f, uf);
    out.report.years = {totalsYear};
    const std::string prefix = (uf < 10 ? "0" : "") + std::to_string(uf);
    std::unordered_map<std::string, std::size_t> seen;
    long long otherStates = 0, markers = 0;
    for (std::size_t r = first; r < g.size(); ++r) {
        const std::string code = cell(r, codeCol);
        // The "Fonte" or "Notas" line ends the data.
        if (startsWith(cell(r, 0), "Fonte") || startsWith(cell(r, 0), "Notas"))
            break;
        // Lines without a code, such as the totals of larger areas, are skipped.
        if (!isCode(code, 7) && !isCode(code, 6))
            continue;
        // The first two digits of a 6- or 7-digit code are the state.
        if (code.substr(0, 2) != prefix) {
            ++otherStates;
            continue;
        }
        // Another row dimension (by sex, by age…) repeats the code: refused below.
        const std::string v = cell(r, k);
        double n = 0;
        // Unlike readSidraCensus, a marked value leaves the whole municipality out instead of
        // reading as 0; "-" stays a true 0.
        if (v == ".." || v == "..." || v == "X" || v.empty()) {
            ++markers; // not available or withheld: the municipality is left out
            continue;
        }
        if (v != "-") {
            // An XLSX cell keeps its number. CSV text is parsed, and n = -1 sends any text that
            // from_chars cannot take whole to the error below, together with a negative value or a
            // NaN.
            if (r < g.size() && k < g[r].size() && g[r][k].kind == Cell::Number)
                n = g[r][k].number;
            else {
                const auto res = std::from_chars(v.data(), v.data() + v.size(), n);
                if (res.ec != std::errc() || res.ptr != v.data() + v.size())
                    n = -1;
            }
            if (!(n >= 0))
                throw Error("O arquivo " + file.string() + ", linha " + std::to_string(r + 1) + ": \"" + v +
                            "\" não é uma contagem");
        }
        std::string mun;
        try {
            mun = censusMunicipality(code, uf);
        } catch (const Error& e) {
            throw Error("O arquivo " + file.string() + ", linha " + std::to_string(r + 1) + ": " + e.what());
        }
        // Duplicates are found by the value censusMunicipality returns. A second line for the same
        // municipality means another row dimension, such as sex or age, splits the table.
        if (!seen.emplace(mun, r).second)
            throw refuse("com o município " + code + " em mais de uma linha");
        out.totals.emplace_back(mun, n);
        out.report.persons += n;
    }
    if (out.totals.empty())
        throw Error("O arquivo " + file.string() + " não possui registro para a UF " + ufText(uf));
    out.report.municipalities = static_cast<long long>(out.totals.size());
    noteCount(out.report, otherStates, "municípios de outras UFs deixados de fora");
    noteCount(out.report, markers, "municípios com células marcadas (.., ..., X ou vazias) deixados de fora");
    return out;
}

CensusRead readFixedCensus(const fs::path& file, int uf, const NumberFormat& fmt)
{
    // UF and MUN, then 82 men's counts HOM_0 to HOM_81 and 82 women's MUL_0 to MUL_81: 166 fields.
    // Slot 81 is the one SIDRA's undeclared age fills.
    constexpr std::size_t kFields = 2 + 2 * 82;
    const std::string ufs = (uf < 10 ? "0" : "") + std::to_string(uf);
    const StateLayout layout{ufs, kFields, "UF;MUN;HOM_0 … HOM_81;MUL_0 … MUL_81"};
    CensusRead out;
    out.report = startReport(file, PublishedFormat::FixedText, uf);
    ImportLines lines(file, 0);
    long long otherStates = 0;
    // Maps each municipality to the line where it first appeared, so that a duplicate's message
    // can cite both lines.
    std::unordered_map<std::string, long long> seen;
    while (lines.next()) {
        // Lines of other states are counted and skipped before checkFieldCount, so their field
        // count is never checked.
        if (lineState(lines) != uf) {
            ++otherStates;
            continue;
        }
        checkFieldCount(lines, layout);
        MunicipalCounts m;
        try {
            m.mun = censusMunicipality(lines.field(1), uf);
        } catch (const Error& e) {
            throw lines.error(1, "MUN", e.what());
        }
        if (auto [it, fresh] = seen.emplace(m.mun, lines.number()); !fresh)
            throw lines.error("o município " + m.mun + " aparece mais de uma vez no arquivo (linhas " +
                              std::to_string(it->second) + " e " + std::to_string(lines.number()) + ")");
        for (std::size_t a = 0; a < 82; ++a) {
            for (int s = 0; s < 2; ++s) {
                // HOM_a is field 2 + a and MUL_a is field 84 + a: MUL_5 is field 89.
                const std::size_t i = 2 + static_cast<std::size_t>(s) * 82 + a;
                double v = 0;
                const std::string name = (s == 0 ? "HOM_" : "MUL_") + std::to_string(a);
                try {
                    // Numbers are read with the user's NumberFormat. Both the parse error and the
                    // range problem name the field, as HOM_12 for example.
                    v = parseRegionalNumber(lines.field(i), fmt);
                } catch (const Error& e) {
                    throw lines.error(i, name, notANumberText(lines, lines.field(i), fmt, e.what()));
                }
                if (const auto problem = rangeProblem(v, ranges::kCount, trim(lines.field(i))))
                    throw lines.error(i, name, *problem + ". Corrija a contagem no arquivo.");
                (s == 0 ? m.men : m.women)[a] = v;
                (s == 0 ? out.report.men : out.report.women) += v;
            }
        }
        out.municipalities.push_back(std::move(m));
    }
    if (out.municipalities.empty())
        throw Error("O arquivo " + file.string() + " não possui registro para a UF " + ufText(uf) +
                    " no leiaute UF;MUN;HOM_0 … HOM_81;MUL_0 … MUL_81");
    out.report.municipalities = static_cast<long long>(out.municipalities.size());
    noteCount(out.report, otherStates, "linhas de outras UFs deixadas de fora");
    return out;
}

// The state's rows of a fixed layout UF;v1…vn, or UF;ANO;v1…vn (told by the
// field count of the state's first row; every row of the state must have it).
struct FixedState {
    // years stays empty when the layout has no ANO column. rows holds the values line by line in
    // file order, and otherStates counts skipped lines.
    std::vector<int> years;
    std::vector<std::vector<double>> rows;
    long long otherStates = 0;
};

// Every value must lie in range; fieldName(i) names value i in messages.
FixedState readFixedState(const fs::path& file, int uf, std::size_t values, const std::string& names,
                          const NumberFormat& fmt, const ValueRange& range,
                          const std::function<std::string(std::size_t)>& fieldName)
{
    const std::string ufs = (uf < 10 ? "0" : "") + std::to_string(uf);
    FixedState out;
    ImportLines lines(file, 0);
    // Unset until the state's first line decides the layout by its field count. With values = 7, 8
    // fields means UF;v1…v7 and 9 means UF;ANO;v1…v7; any other count is refused.
    std::optional<bool> withYear;
    while (lines.next()) {
        if (lineState(lines) != uf) {
            ++out.otherStates;
            continue;
        }
        if (!withYear) {
            if (lines.count() != 1 + values && lines.count() != 2 + values)
                throw lines.error(std::string(lines.count() < 1 + values ? "linha curta" : "linha longa") +
                                  ": tem " + std::to_string(lines.count()) + " campos e são esperados " +
                                  std::to_string(1 + values) + " (UF;" + names + ") ou " + std::to_string(2 + values) +
                                  " (UF;ANO;" + names + "); complete ou corrija a linha, e confira se o separador "
                                  "dos campos é \";\"");
            withYear = lines.count() == 2 + values;
        }
        // Every line of the state, the first included, must then have the count that was chosen.
        checkFieldCount(lines, StateLayout{ufs, (*withYear ? 2 : 1) + values,
                                           (*withYear ? "UF;ANO;" : "UF;") + names});
        std::size_t at = 1;
        if (*withYear) {
            long long y = 0;
            // ANO must have four digits, and each year must be one more than the last: 2020 then
            // 2022 is refused, with 2021 expected. So years runs upward without gaps, one per
            // line.
            if (!parseWholeText(lines.field(1), y) || y < 1000 || y > 9999)
                throw lines.error(1, "ANO", "o ano deve ter quatro algarismos");
            if (!out.years.empty() && y != out.years.back() + 1)
                throw lines.error(1, "ANO", "os anos devem seguir um a um (" + std::to_string(out.years.back() + 1) +
                                                " era esperado)");
            out.years.push_back(static_cast<int>(y));
            at = 2;
        }
        std::vector<double> row(values);
        for (std::size_t i = 0; i < values; ++i) {
            try {
                row[i] = parseRegionalNumber(lines.field(at + i), fmt);
            } catch (const Error& e) {
                throw lines.error(at + i, fieldName(i), notANumberText(lines, lines.field(at + i), fmt, e.what()));
            }
            if (const auto problem = rangeProblem(row[i], range, trim(lines.field(at + i))))
                throw lines.error(at + i, fieldName(i), *problem + ". Corrija o valor no arquivo.");
        }
        out.rows.push_back(std::move(row));
    }
    // A state without lines is refused here, so callers can take rows.front().
    if (out.rows.empty())
        throw Error("O arquivo " + file.string() + " não possui registro para a UF " + ufText(uf) +
                    " no leiaute UF;" + names + " (ou UF;ANO;" + names + ")");
    return out;
}

// ---- IBGE workbooks ----------------------------------------------------------

// The state's sheet of an IBGE workbook: named by the state's abbreviation.
Grid stateSheet(const published::Xls& xls, const fs::path& file, int uf, const std::string& what)
{
    const std::string abbrev = abbrevOf(uf);
    // Sheet names are trimmed and upper-cased before comparing, so " sp " matches SP. An unknown
    // uf has no abbreviation, and its read always ends in the error below.
    for (std::size_t i = 0; i < xls.sheets().size(); ++i)
        if (!abbrev.empty() && upper(trim(xls.sheets()[i])) == abbrev)
            return xls.sheet(i);
    throw Error("O arquivo " + file.string() + " não tem a planilha da UF " + ufText(uf) +
                "; é esperada " + what + " com uma planilha por UF, nomeada pela sigla");
}

StateSeriesRead readIbgeProjection(const fs::path& file, int uf)
{
    published::Xls xls(file);
    const Grid g = stateSheet(xls, file, uf, "a projeção da população do IBGE por sexo e idade simples");
    const auto text = [&](std::size_t r, std::size_t c) {
        // Upper-cased, trimmed text of a cell; positions past a line's end read empty.
        return r < g.size() && c < g[r].size() ? upper(trim(g[r][c].str())) : std::string();
    };
    const auto refuse = [&](const std::string& why) {
        return Error("O arquivo " + file.string() + ", planilha " + abbrevOf(uf) + ": " + why +
                     "; são esperados os blocos de homens e de mulheres com IDADE, os anos nas colunas, "
                     "as idades 0 a 89 e 90+ nas linhas");
    };
    StateSeriesRead out;
    out.report = startReport(file, PublishedFormat::IbgeProjection, uf);
    bool haveMen = false, haveWomen = false;
    long long folded = 0;
    // Each line whose first cell reads IDADE starts a block: its numeric cells are the years, and
    // the lines below it are the ages.
    for (std::size_t r = 0; r < g.size(); ++r) {
        if (text(r, 0) != "IDADE")
            continue;
        // The block's title is the nearest filled line above its heading.
        std::string title;
        for (std::size_t t = r; t-- > 0 && title.empty();)
            title = text(t, 0);
        const bool men = contains(title, "HOMENS"), women = contains(title, "MULHERES");
        // A title naming neither sex is taken as the total block and skipped.
        if (!men && !women)
            continue; // the total block
        std::vector<int> years;
        std::vector<std::size_t> cols;
        for (std::size_t c = 1; c < g[r].size(); ++c)
            if (g[r][c].kind == Cell::Number) {
                years.push_back(static_cast<int>(g[r][c].number));
                cols.push_back(c);
            }
        if (years.empty())
            throw refuse("o bloco " + title + " não tem anos");
        // The first sex block sets the years and sizes both series; the other block must list the
        // same years in the same order.
        if (out.years.empty()) {
            out.years = years;
            out.men.assign(years.size(), {});
            out.women.assign(years.size(), {});
        } else if (out.years != years)
            throw refuse("os blocos de homens e de mulheres têm anos diferentes");
        auto& series = men ? out.men : out.women;
        std::array<bool, 81> seen{};
        // On an age line, a numeric first cell is the age. Text ending in '+', such as "90+", is
        // read by atoi as 90. TOTAL is skipped, and anything else ends the block.
        for (std::size_t a = r + 1; a < g.size(); ++a) {
            const std::string label = text(a, 0);
            if (label == "TOTAL")
                continue;
            int age = 0;
            if (g[a][0].kind == Cell::Number)
                age = static_cast<int>(g[a][0].number);
            else if (!label.empty() && label.back() == '+')
                age = std::atoi(label.c_str());
            else
                break; // the block ends
            // Ages from 81 up are added into slot 80: the line for 85 adds its counts for every
            // year to those of 80.
            if (age > 80) {
                ++folded;
                age = 80;
            }
            seen[static_cast<std::size_t>(age)] = true;
            for (std::size_t y = 0; y < cols.size(); ++y) {
                // A line shorter than the year column reads as an empty cell and is refused like
                // any other cell that is not a number.
                const Cell& v = cols[y] < g[a].size() ? g[a][cols[y]] : Cell{};
                if (v.kind != Cell::Number)
                    throw refuse("a idade " + label + " de " + std::to_string(years[y]) + " não tem número");
                series[y][static_cast<std::size_t>(age)] += v.number;
            }
        }
        // Every age from 0 to 80 must appear in the block, with 80 also covered by a folded age.
        for (int a = 0; a <= 80; ++a)
            if (!seen[static_cast<std::size_t>(a)])
                throw refuse("falta a idade " + std::to_string(a) + " no bloco " + title);
        (men ? haveMen : haveWomen) = true;
    }
    if (!haveMen || !haveWomen)
        throw refuse("faltam os blocos de homens e de mulheres");
    out.report.years = out.years;
    // The report's totals are the first year's.
    for (double v : out.men.front())
        out.report.men += v;
    for (double v : out.women.front())
        out.report.women += v;
    // folded counts the lines of both blocks: ages 81 to 89 and 90+ make 10 per sex, 20 in all,
    // and the note shows 10.
    out.report.notes.push_back("idades de 81 a 89 e 90+ somadas a 80 e mais (" + std::to_string(folded / 2) +
                               " linhas por sexo)");
    return out;
}

// The indicators' table of the state's sheet: the heading line (first cell
// "Ano"), the sub-heading line under it, and the year lines.
struct Indicators {
    // g holds the sheet; heading is the line whose first cell is Ano; yearRows and years run in
    // parallel, one entry per year line.
    Grid g;
    std::size_t heading = 0;
    std::vector<std::size_t> yearRows;
    std::vector<int> years;
};

Indicators readIndicators(const fs::path& file, int uf)
{
    // The workbook closes on return, after the sheet has been copied into ind.g as a Grid.
    published::Xls xls(file);
    Indicators ind;
    ind.g = stateSheet(xls, file, uf, "a tabela de indicadores da projeção do IBGE");
    const Grid& g = ind.g;
    std::size_t h = 0;
    while (h < g.size() && !(g[h].size() > 0 && upper(trim(g[h][0].str())) == "ANO"))
        ++h;
    if (h >= g.size())
        throw Error("O arquivo " + file.string() + ", planilha " + abbrevOf(uf) +
                    ": falta a linha de cabeçalho \"Ano\"; são esperados os indicadores da projeção do IBGE, "
                    "um ano por linha");
    ind.heading = h;
    // Year lines start two below the heading, past the line of sub-headings, and run while the
    // first cell is a number; a blank line or a note ends them.
    for (std::size_t r = h + 2; r < g.size(); ++r) {
        if (g[r].empty() || g[r][0].kind != Cell::Number)
            break;
        ind.yearRows.push_back(r);
        ind.years.push_back(static_cast<int>(g[r][0].number));
    }
    return ind;
}

// The columns under a heading whose text holds key, by their sub-headings.
std::vector<std::size_t> indicatorColumns(const Indicators& ind, const fs::path& file, int uf, const std::string& key,
                                          const std::vector<std::string>& subs)
{
    const Grid& g = ind.g;
    const auto& head = g[ind.heading];
    const auto sub = [&](std::size_t c) {
        return ind.heading + 1 < g.size() && c < g[ind.heading + 1].size() ? upper(trim(g[ind.heading + 1][c].str()))
                                                                            : std::string();
    };
    // Each heading cell whose upper-cased text holds key is tried in turn. Its span covers the
    // blank heading cells after it, which is how a merged cell is exported.
    for (std::size_t c = 0; c < head.size(); ++c) {
        if (!contains(upper(head[c].str()), key))
            continue;
        std::size_t end = c + 1;
        while (end < head.size() && head[end].empty())
            ++end;
        std::vector<std::size_t> cols;
        // Each sub-heading must be found within the span; if one is missing, the next heading
        // holding key is tried. Seven columns under a fertility heading with sub-headings 15-19 to
        // 45-49 give those seven columns in the order of subs.
        for (const auto& s : subs) {
            std::size_t found = end;
            // When a sub-heading appears twice in the span, the last match wins.
            for (std::size_t k = c; k < end; ++k)
                if (sub(k) == upper(s))
                    found = k;
            if (found == end)
                break;
            cols.push_back(found);
        }
        if (cols.size() == subs.size())
            return cols;
    }
    throw Error("O arquivo " + file.string() + ", planilha " + abbrevOf(uf) + ": faltam as colunas " +
                joined(subs, ", ") + " sob \"" + key + "\"; são esperados os indicadores da projeção do IBGE");
}

double indicatorValue(const Indicators& ind, const fs::path& file, std::size_t r, std::size_t c)
{
    // A line that ends before column c reads as an empty cell and so as a missing number. The line
    // and column in the message are numbered from 1.
    const Cell& v = c < ind.g[r].size() ? ind.g[r][c] : Cell{};
    if (v.kind != Cell::Number)
        throw Error("O arquivo " + file.string() + ", linha " + std::to_string(r + 1) + ", coluna " +
                    std::to_string(c + 1) + ": falta o número do indicador");
    return v.number;
}

std::string stateWorkbookExpected(const std::string& what)
{
    return "; esperado: " + what;
}

} // namespace

// ---- public ----------------------------------------------------------------

std::string formatName(PublishedFormat f)
{
    // Unknown, and any value the switch does not list, gives "formato desconhecido".
    switch (f) {
    case PublishedFormat::DatasusZip: return "população por município, sexo e idade do DATASUS (zip)";
    case PublishedFormat::DatasusDbf: return "população por município, sexo e idade do DATASUS (dbf)";
    case PublishedFormat::SidraCsv: return "tabela do SIDRA (CSV)";
    case PublishedFormat::SidraXlsx: return "tabela do SIDRA (XLSX)";
    case PublishedFormat::IbgeProjection: return "projeção da população do IBGE por sexo e idade simples (xls)";
    case PublishedFormat::IbgeIndicators: return "indicadores da projeção da população do IBGE (xls)";
    case PublishedFormat::FixedText: return "arquivo texto no leiaute do programa";
    case PublishedFormat::Unknown: break;
    }
    return "formato desconhecido";
}

std::string ReadReport::text() const
{
    std::string s = "Formato reconhecido: " + formatName(format) + "\n";
    s += "Arquivo: " + file + "\n";
    s += "UF: " + ufText(uf) + "\n";
    // Municipalities and persons are printed only when above 0, so a state series shows neither.
    if (municipalities > 0)
        s += "Municípios: " + thousands(static_cast<double>(municipalities)) + "\n";
    if (!years.empty())
        s += std::string(years.size() > 1 ? "Anos: " : "Ano: ") + yearsText(years) + "\n";
    // A municipal read or a single year prints "Total". A series without years, from a fixed
    // layout with no ANO column, names its first line, and one with several years names its first
    // year, whose totals these are.
    if (men > 0 || women > 0) {
        // A state series gives the totals of its first year.
        const std::string label = municipalities > 0 || years.size() == 1 ? "Total"
                                  : years.empty()                         ? "Total da primeira linha"
                                                                          : "Total de " + std::to_string(years.front());
        s += label + ": " + thousands(men) + " homens, " + thousands(women) + " mulheres\n";
    } else if (persons > 0)
        s += "Total: " + thousands(persons) + " pessoas\n";
    if (!notes.empty()) {
        s += "Deixado de fora, agrupado ou calculado:\n";
        for (const auto& n : notes)
            s += "- " + n + "\n";
    }
    return s;
}

PublishedFormat recognise(const fs::path& file)
{
    // 512 bytes cover the signatures and the dBase header fields read below; fewer than 4 bytes
    // never makes a known format.
    const std::string head = published::fileHead(file, 512);
    if (head.size() < 4)
        return PublishedFormat::Unknown;
    try {
        // A zip is an XLSX when it holds xl/workbook.xml, and it is taken as SIDRA's only when its
        // first cell starts with "Tabela ". Otherwise it must hold exactly one member ending in
        // .dbf, compared without regard to case, to count as a DATASUS zip.
        if (startsWith(head, "PK\x03\x04")) {
            published::Zip zip(file);
            if (zip.has("xl/workbook.xml")) {
                const Grid g = published::readXlsxFirstSheet(file);
                return !g.empty() && !g[0].empty() && startsWith(trim(g[0][0].str()), "Tabela ")
                           ? PublishedFormat::SidraXlsx
                           : PublishedFormat::Unknown;
            }
            const auto names = zip.names();
            int dbfs = 0;
            for (const auto& n : names)
                dbfs += n.size() > 4 && strcasecmp(n.c_str() + n.size() - 4, ".dbf") == 0;
            return dbfs == 1 ? PublishedFormat::DatasusZip : PublishedFormat::Unknown;
        }
        if (startsWith(head, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) {
            // Files with this signature are opened as .xls; a failure to open lands in the catch
            // below and gives Unknown.
            published::Xls xls(file);
            for (std::size_t i = 0; i < xls.sheets().size(); ++i) {
                const std::string name = upper(trim(xls.sheets()[i]));
                if (std::none_of(std::begin(kStates), std::end(kStates),
                                 [&](const State& st) { return name == st.abbrev; }))
                    continue;
                // The first sheet named like a state tells the workbook by its headings.
                for (unsigned r = 0; r < 12; ++r) {
                    const std::string a = upper(trim(xls.cell(i, r, 0).str()));
                    if (a == "IDADE")
                        return PublishedFormat::IbgeProjection;
                    if (a == "ANO")
                        return PublishedFormat::IbgeIndicators;
                }
                break;
            }
            return PublishedFormat::Unknown;
        }
        // dBase: a version byte, then a header length of 32 bytes per field plus one.
        const auto v = static_cast<unsigned char>(head[0]);
        if ((v == 0x03 || v == 0x83 || v == 0x30 || v == 0x8B || v == 0xF5) && head.size() >= 32) {
            // The header length is bytes 8 and 9, little-endian. 65 is the smallest length
            // accepted, as (65 - 1) % 32 == 0.
            const std::size_t header = static_cast<unsigned char>(head[8]) | static_cast<unsigned char>(head[9]) << 8;
            if (header >= 65 && ((header - 1) % 32 == 0 || (header - 264) % 32 == 0))
                return PublishedFormat::DatasusDbf;
        }
        if (looksLikeText(head)) {
            // A first line starting with "Tabela " is a SIDRA CSV. A first field of one or two
            // digits before a ';' is the fixed layout, as in "35;3550308;…".
            const std::string line = firstLine(file);
            if (startsWith(trim(line), "Tabela "))
                return PublishedFormat::SidraCsv;
            const auto semi = line.find(';');
            const std::string uf = trim(line.substr(0, semi));
            if (semi != std::string::npos && (isCode(uf, 1) || isCode(uf, 2)))
                return PublishedFormat::FixedText;
        }
    } catch (const Error&) {
    }
    // An Error from opening a container, such as a damaged zip, gives Unknown here; readCensusFile
    // names the damage separately.
    return PublishedFormat::Unknown;
}

CensusRead readCensusFile(const fs::path& file, int uf, std::optional<int> year, const NumberFormat& fmt)
{
    const PublishedFormat f = recognise(file);
    switch (f) {
    case PublishedFormat::DatasusZip: {
        // The member's stream reads from zip, which stays open until readDatasus returns, as the
        // stream needs. recognise has already made sure the .dbf member is the only one.
        published::Zip zip(file);
        for (const auto& n : zip.names())
            if (n.size() > 4 && strcasecmp(n.c_str() + n.size() - 4, ".dbf") == 0)
                return readDatasus(zip.stream(n), file, n, f, uf, year);
        break;
    }
    case PublishedFormat::DatasusDbf: {
        // A bare .dbf file is loaded whole and read from memory through the same readDatasus.
        std::ifstream in(file, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return readDatasus(published::memorySource(std::move(bytes)), file, {}, f, uf, year);
    }
    case PublishedFormat::SidraCsv: return readSidraCensus(sidraCsvGrid(file), file, f, uf, year);
    case PublishedFormat::SidraXlsx:
        return readSidraCensus(published::readXlsxFirstSheet(file), file, f, uf, year);
    case PublishedFormat::FixedText: return readFixedCensus(file, uf, fmt);
    default: break;
    }
    // recognise hides a zip's opening error. Opening the zip again here lets that Error, which
    // names the damage, reach the user with the accepted formats appended.
    if (startsWith(published::fileHead(file, 4), "PK\x03\x04")) {
        try {
            published::Zip check(file); // a damaged zip is named as such
        } catch (const Error& e) {
            throw Error(std::string(e.what()) + "; " + kCensusExpected);
        }
    }
    throw Error("O arquivo " + file.string() + " não é um arquivo de população por município reconhecido (" +
                formatName(f) + "); " + kCensusExpected);
}

StateSeriesRead readStateProjection(const fs::path& file, int uf, const NumberFormat& fmt)
{
    const PublishedFormat f = recognise(file);
    if (f == PublishedFormat::IbgeProjection)
        return readIbgeProjection(file, uf);
    if (f != PublishedFormat::FixedText)
        throw Error("O arquivo " + file.string() + " não é uma projeção da população da UF (" + formatName(f) + ")" +
                    stateWorkbookExpected("a projeção do IBGE por sexo e idade simples (xls) ou o leiaute "
                                          "UF;HOM_0 … HOM_80;MUL_0 … MUL_80, também com UF;ANO;"));
    // 162 values per line: the men's ages 0 to 80, then the women's. fieldName maps index 81 to
    // MUL_0 and 161 to MUL_80.
    const FixedState s = readFixedState(file, uf, 162, "HOM_0 … HOM_80;MUL_0 … MUL_80", fmt, ranges::kCount,
                                          [](std::size_t i) {
                                              return (i < 81 ? "HOM_" : "MUL_") + std::to_string(i % 81);
                                          });
    StateSeriesRead out;
    out.report = startReport(file, f, uf);
    out.years = s.years;
    out.report.years = s.years;
    // Each line splits into a men's and a women's array of 81 ages, in the order of the lines,
    // which is the order of years when an ANO column is present.
    for (const auto& row : s.rows) {
        std::array<double, 81> m{}, w{};
        std::copy(row.begin(), row.begin() + 81, m.begin());
        std::copy(row.begin() + 81, row.end(), w.begin());
        out.men.push_back(m);
        out.women.push_back(w);
    }
    // readFixedState refuses a state without lines, so front() exists; the totals are those of the
    // first line.
    for (double v : out.men.front())
        out.report.men += v;
    for (double v : out.women.front())
        out.report.women += v;
    if (s.years.empty())
        out.report.notes.push_back(std::to_string(s.rows.size()) + " linhas sem coluna de ano, uma por ano");
    noteCount(out.report, s.otherStates, "linhas de outras UFs deixadas de fora");
    return out;
}

FertilityRead readFertility(const fs::path& file, int uf, const NumberFormat& fmt)
{
    const PublishedFormat f = recognise(file);
    FertilityRead out;
    out.report = startReport(file, f, uf);
    if (f == PublishedFormat::IbgeIndicators) {
        const Indicators ind = readIndicators(file, uf);
        // Seven five-year groups from 15-19 to 45-49 are read, for each year line, under the
        // heading holding "FECUNDIDADE POR GRUPO".
        const auto cols = indicatorColumns(ind, file, uf, "FECUNDIDADE POR GRUPO",
                                           {"15-19", "20-24", "25-29", "30-34", "35-39", "40-44", "45-49"});
        for (std::size_t r : ind.yearRows) {
            std::array<double, 7> rates{};
            for (std::size_t i = 0; i < 7; ++i)
                rates[i] = indicatorValue(ind, file, r, cols[i]);
            out.rates.push_back(rates);
        }
        out.years = ind.years;
    } else if (f == PublishedFormat::FixedText) {
        // fieldName gives TX_15, TX_20 and so on up to TX_45 for i from 0 to 6.
        const FixedState s = readFixedState(file, uf, 7, "TX_15 … TX_45", fmt, ranges::kFertilityRate,
                                              [](std::size_t i) { return "TX_" + std::to_string(15 + 5 * i); });
        out.years = s.years;
        for (const auto& row : s.rows) {
            std::array<double, 7> rates{};
            std::copy(row.begin(), row.end(), rates.begin());
            out.rates.push_back(rates);
        }
        noteCount(out.report, s.otherStates, "linhas de outras UFs deixadas de fora");
    } else
        throw Error("O arquivo " + file.string() + " não é uma tabela de fecundidade da UF (" + formatName(f) + ")" +
                    stateWorkbookExpected("os indicadores da projeção do IBGE (xls) ou o leiaute UF;TX_15 … TX_45 "
                                          "com as sete taxas, também com UF;ANO;"));
    // An indicators sheet without year lines reaches this point with no rates.
    if (out.rates.empty())
        throw Error("O arquivo " + file.string() + " não tem anos de fecundidade para a UF " + ufText(uf));
    out.report.years = out.years;
    return out;
}

double survivalAtBirth(double infantMortalityPerThousand, bool men)
{
    // q0 is the infant mortality as a probability, and a0 grows linearly with it, with
    // coefficients set by sex. For men at 12 per thousand: q0 = 0.012, a0 = 0.0425 + 0.0345 =
    // 0.077, and the result is 1 − 0.923 × 0.012 = 0.988924.
    const double q0 = infantMortalityPerThousand / 1000.0;
    const double a0 = men ? 0.0425 + 2.875 * q0 : 0.05 + 3.0 * q0;
    return 1.0 - (1.0 - a0) * q0;
}

SurvivalRead readSurvival(const fs::path& file, int uf, bool fromInfantMortality, const NumberFormat& fmt)
{
    const PublishedFormat f = recognise(file);
    SurvivalRead out;
    out.report = startReport(file, f, uf);
    // Computing from infant mortality needs the indicators workbook; a fixed file is read only
    // when fromInfantMortality is false.
    if (fromInfantMortality) {
        if (f != PublishedFormat::IbgeIndicators)
            throw Error("O arquivo " + file.string() + " não traz a mortalidade infantil por sexo (" + formatName(f) +
                        ")" + stateWorkbookExpected("os indicadores da projeção do IBGE (xls)"));
        const Indicators ind = readIndicators(file, uf);
        // The men's and women's columns under the heading holding MORTALIDADE INFANTIL;
        // sub-headings are compared upper-cased.
        const auto cols = indicatorColumns(ind, file, uf, "MORTALIDADE INFANTIL", {"Homens", "Mulheres"});
        for (std::size_t r : ind.yearRows)
            out.ratios.push_back({survivalAtBirth(indicatorValue(ind, file, r, cols[0]), true),
                                  survivalAtBirth(indicatorValue(ind, file, r, cols[1]), false)});
        out.years = ind.years;
        out.report.notes.push_back("sobrevivência ao nascer calculada da mortalidade infantil por sexo: "
                                   "L0 = 1 − (1 − a0)·q0, a0 de Coale–Demeny");
    } else if (f == PublishedFormat::FixedText) {
        // Two values per line, HOM then MUL, each checked against the range for survival at birth.
        const FixedState s = readFixedState(file, uf, 2, "HOM;MUL", fmt, ranges::kBirthSurvival,
                                              [](std::size_t i) { return std::string(i == 0 ? "HOM" : "MUL"); });
        out.years = s.years;
        for (const auto& row : s.rows)
            out.ratios.push_back({row[0], row[1]});
        noteCount(out.report, s.otherStates, "linhas de outras UFs deixadas de fora");
    } else
        throw Error("O arquivo " + file.string() + " não é uma tabela de sobrevivência ao nascer da UF (" +
                    formatName(f) + ")" +
                    stateWorkbookExpected("o leiaute UF;HOM;MUL, também com UF;ANO;, ou, calculada da "
                                          "mortalidade infantil, os indicadores da projeção do IBGE (xls)"));
    if (out.ratios.empty())
        throw Error("O arquivo " + file.string() + " não tem anos de sobrevivência para a UF " + ufText(uf));
    out.report.years = out.years;
    return out;
}

MunicipalTotalsRead readMunicipalTotals(const fs::path& file, int uf, std::optional<int> year,
                                        const NumberFormat& fmt)
{
    const PublishedFormat f = recognise(file);
    if (f == PublishedFormat::SidraCsv || f == PublishedFormat::SidraXlsx) {
        // A SIDRA table must already hold one total per municipality; readSidraTotals refuses one
        // split by sex or age.
        const Grid g = f == PublishedFormat::SidraCsv ? sidraCsvGrid(file) : published::readXlsxFirstSheet(file);
        return readSidraTotals(g, file, f, uf, year);
    }
    if (f != PublishedFormat::DatasusZip && f != PublishedFormat::DatasusDbf)
        throw Error("O arquivo " + file.string() + " não é um arquivo de totais por município reconhecido (" +
                    formatName(f) + "); esperado: a população do DATASUS por município (zip ou dbf) ou uma "
                    "tabela do SIDRA com o total de cada município (CSV ou XLSX)");
    // DATASUS holds counts by sex and age, so the full census read is made. Each municipality's
    // total is then the sum over all its age slots for both sexes.
    CensusRead read = readCensusFile(file, uf, year, fmt);
    MunicipalTotalsRead out;
    for (const auto& m : read.municipalities) {
        double t = 0;
        for (std::size_t a = 0; a < m.men.size(); ++a)
            t += m.men[a] + m.women[a];
        out.totals.emplace_back(m.mun, t);
    }
    // The census report is kept as it is, so its text shows men and women rather than persons.
    out.report = std::move(read.report);
    return out;
}

} // namespace demovia
