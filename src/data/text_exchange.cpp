#include "data/text_exchange.h"

#include "data/census.h"
#include "data/encoding.h"
#include "data/import_messages.h"
#include "data/project.h"
#include "data/error.h"
#include "data/text_util.h"
#include "data/xlsx_export.h"

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <system_error>

namespace demovia {

namespace {

constexpr std::size_t kMaxFields = 200;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimBlanks(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// The field rule shared by the import and the splitter: a line has as many
// fields as it has ";", plus one unless it ends with ";" (a final ";" opens no
// empty last field); every ";" separates, quotes or not. Calls f(i, field) for
// each field found, at most maxFields. Returns {fields found, field count}.
template <class F>
std::pair<std::size_t, std::size_t> forEachField(std::string_view line, std::size_t maxFields, F&& f)
{
    std::size_t count = static_cast<std::size_t>(countChar(line, ';'));
    if (line.empty() || line.back() != ';')
        ++count;
    count = std::min(count, maxFields);
    std::size_t i = 0;
    std::string_view rest = line;
    for (; i < count && !rest.empty(); ++i) {
        std::size_t p = rest.find(';');
        f(i, rest.substr(0, p));
        rest = p == std::string_view::npos ? std::string_view() : rest.substr(p + 1);
    }
    return {i, count};
}

// One double quote at the start and one at the end go, each on its own.
std::string_view unquote(std::string_view f)
{
    if (!f.empty() && f.front() == '"')
        f.remove_prefix(1);
    if (!f.empty() && f.back() == '"')
        f.remove_suffix(1);
    return f;
}

// Why no new file can be made in the folder, or empty when one can: tried,
// not guessed, so that permissions, read-only mounts and the like all count.
std::string cannotCreateIn(const fs::path& dir)
{
    std::error_code ec;
    if (!fs::is_directory(dir, ec))
        return "a pasta não existe";
    try {
        // The door's temporary, made and dropped: nothing is committed.
        AtomicFile probe(dir / "demovia.probe");
    } catch (const WriteError& e) {
        return e.cause();
    }
    return {};
}

// A field as messages show it: control bytes made visible, long garbage cut.
std::string shownField(std::string_view f)
{
    std::string out;
    for (std::size_t i = 0; i < f.size() && out.size() < 40; ++i) {
        const unsigned char c = static_cast<unsigned char>(f[i]);
        if (c < 0x20 || c == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else
            out += static_cast<char>(c);
    }
    std::string shown = decodeText(out);
    if (out.size() >= 40) {
        // Cut on a character, never inside one.
        while (!shown.empty() && (static_cast<unsigned char>(shown.back()) & 0xC0) == 0x80)
            shown.pop_back();
        if (!shown.empty() && static_cast<unsigned char>(shown.back()) >= 0xC0)
            shown.pop_back();
        shown += "…";
    }
    return shown;
}

// UTF-16 as the byte order mark or the zero bytes of its first characters
// show it: a text of Latin letters has a zero in every other byte.
bool looksUtf16(std::string_view head)
{
    if (head.rfind("\xFF\xFE", 0) == 0 || head.rfind("\xFE\xFF", 0) == 0)
        return true;
    const std::size_t n = std::min<std::size_t>(head.size(), 64) & ~std::size_t(1);
    if (n < 4)
        return false;
    // Without a mark: one byte of each pair zero, the other a character of
    // text (a workbook or a zip has zeros too, but not in this rhythm).
    for (std::size_t zeroAt : {0u, 1u}) {
        bool utf16 = true;
        for (std::size_t i = 0; i < n && utf16; i += 2) {
            const auto text = static_cast<unsigned char>(head[i + 1 - zeroAt]);
            utf16 = head[i + zeroAt] == 0 && (text >= 0x20 || text == '\t' || text == '\r' || text == '\n');
        }
        if (utf16)
            return true;
    }
    return false;
}

// A field that reads as a name rather than a value: letters and no digit.
bool looksLikeHeading(std::string_view f)
{
    bool letter = false;
    for (unsigned char c : f) {
        if (isDigit(static_cast<char>(c)))
            return false;
        letter = letter || std::isalpha(c) || c >= 0x80;
    }
    return letter;
}

bool hasControl(std::string_view f)
{
    for (unsigned char c : f)
        if ((c < 0x20 && c != '\t') || c == 0x7F)
            return true;
    return false;
}

constexpr std::size_t kChunk = 1 << 20;
constexpr std::size_t kMaxLine = 1 << 20;

} // namespace

// ---- numbers ------------------------------------------------------------------

double parseRegionalNumber(std::string_view text, const NumberFormat& fmt)
{
    const std::string_view t = trimBlanks(text);
    const bool grouping = fmt.grouping != 0 && fmt.grouping != fmt.decimal;
    // The message says which separator the number should have used: a value
    // written with the other region's separator is the usual cause.
    auto notANumber = [&] {
        std::string why = "'" + std::string(t) + "' não é um número no formato regional: o separador decimal esperado é \"" +
                          std::string(1, fmt.decimal) + "\"";
        if (grouping)
            why += " e \"" + std::string(1, fmt.grouping) + "\" só separa milhares em grupos de três algarismos (1" +
                   fmt.grouping + "234" + fmt.decimal + "5)";
        return Error(why + ". Corrija o valor ou escolha o separador decimal do arquivo.");
    };

    std::string norm; // the same number in the C form from_chars reads
    std::size_t i = 0;
    const std::size_t n = t.size();
    if (i < n && (t[i] == '+' || t[i] == '-')) {
        if (t[i] == '-')
            norm += '-';
        ++i;
    }
    int wholeDigits = 0, groupLen = 0;
    bool grouped = false;
    const std::size_t firstDigit = i;
    while (i < n) {
        if (isDigit(t[i])) {
            norm += t[i];
            ++wholeDigits;
            ++groupLen;
        } else if (grouping && t[i] == fmt.grouping) {
            // "1.234.567": a first group of one to three digits that does not
            // start with 0, then groups of three. "0.056" is a decimal written
            // with the other separator, never 56.
            if (groupLen == 0 || groupLen > 3 || (grouped && groupLen != 3) || (!grouped && t[firstDigit] == '0'))
                throw notANumber();
            grouped = true;
            groupLen = 0;
        } else
            break;
        ++i;
    }
    if (grouped && groupLen != 3)
        throw notANumber();
    if (wholeDigits == 0)
        norm += '0';
    int fractionDigits = 0;
    if (i < n && t[i] == fmt.decimal) {
        ++i;
        std::string fraction;
        while (i < n && isDigit(t[i])) {
            fraction += t[i++];
            ++fractionDigits;
        }
        if (!fraction.empty())
            norm += '.' + fraction;
    }
    if (wholeDigits + fractionDigits == 0)
        throw notANumber();
    if (i < n && (t[i] == 'e' || t[i] == 'E')) {
        norm += 'e';
        ++i;
        if (i < n && (t[i] == '+' || t[i] == '-'))
            norm += t[i++];
        int expDigits = 0;
        while (i < n && isDigit(t[i])) {
            norm += t[i++];
            ++expDigits;
        }
        if (expDigits == 0)
            throw notANumber();
    }
    if (i != n)
        throw notANumber();

    double v = 0;
    auto [p, ec] = std::from_chars(norm.data(), norm.data() + norm.size(), v);
    if (ec == std::errc::result_out_of_range)
        throw Error("'" + std::string(t) + "' está fora da faixa dos valores numéricos");
    if (ec != std::errc() || p != norm.data() + norm.size())
        throw notANumber();
    return v;
}

std::string formatRegionalNumber(double v, const NumberFormat& fmt)
{
    if (v == 0)
        return "0"; // also -0
    if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 1e18)
        return std::to_string(static_cast<long long>(v));
    std::string s = formatGeneral(v);
    for (char& c : s)
        if (c == '.')
            c = fmt.decimal;
    return s;
}

// ---- import -------------------------------------------------------------------

void refuseUtf16(const fs::path& file)
{
    std::FILE* in = std::fopen(file.string().c_str(), "rb");
    if (!in)
        return; // the reader names a file it cannot open
    char head[64];
    const std::size_t n = std::fread(head, 1, sizeof head, in);
    std::fclose(in);
    if (looksUtf16(std::string_view(head, n)))
        throw Error("O arquivo " + shownPath(file) +
                    " está gravado em UTF-16, uma codificação de texto que a importação não lê.\n\n"
                    "Grave-o de novo como texto UTF-8 ou Windows-1252 (ANSI) e importe outra vez.");
}

ImportLines::ImportLines(const fs::path& file, int headingLines) : m_file(file)
{
    std::error_code ec;
    if (!fs::exists(file, ec))
        throw Error("Arquivo não encontrado: " + shownPath(file) + "\n\nConfira o nome e a pasta do arquivo.");
    if (!fs::is_regular_file(file, ec))
        throw Error("Não é um arquivo: " + shownPath(file) + "\n\nEscolha um arquivo de texto, não uma pasta.");
    m_in = std::fopen(file.string().c_str(), "rb");
    if (!m_in)
        throw Error("Não foi possível abrir o arquivo " + shownPath(file) + ": " + std::strerror(errno) +
                    "\n\nConfira a permissão de leitura do arquivo.");
    m_size = static_cast<long long>(fs::file_size(file, ec));
    refuseUtf16(file);
    // UTF-8 only when the whole file is: a first pass over the lines decides.
    while (readLine())
        if (!isValidUtf8(m_line)) {
            m_cp1252 = true;
            break;
        }
    std::rewind(m_in);
    m_cr = m_end = false;
    m_chunk.clear();
    m_pos = 0;
    m_number = 0;
    for (int k = 0; k < headingLines && readLine(); ++k) {
    }
}

ImportLines::~ImportLines()
{
    if (m_in)
        std::fclose(m_in);
}

namespace {

// Bytes that may follow the end-of-file mark of an old DOS text file.
bool onlyLineEnds(std::string_view bytes)
{
    return bytes.find_first_not_of("\x1A\r\n \t") == std::string_view::npos;
}

} // namespace

// A text file ends at its last byte. A Ctrl-Z (the DOS end-of-file mark) or a
// NUL with data after it would cut the file short, silently: refused, naming
// the line. A Ctrl-Z followed only by line ends is the end. UTF-16 (its
// byte-order mark, or a NUL in every other byte) is told apart where the
// encoding is read.
void ImportLines::checkEarlyEnd(std::size_t n)
{
    const bool firstChunk = std::ftell(m_in) == static_cast<long>(n);
    if (firstChunk) {
        // With or without its byte-order mark: half the bytes of Latin text in UTF-16 are NUL.
        std::size_t nuls[2] = {0, 0};
        for (std::size_t i = 0; i < m_chunk.size(); ++i)
            nuls[i % 2] += m_chunk[i] == '\0';
        m_utf16 = m_chunk.compare(0, 2, "\xFF\xFE") == 0 || m_chunk.compare(0, 2, "\xFE\xFF") == 0 ||
                  (m_chunk.size() >= 4 && std::max(nuls[0], nuls[1]) * 5 >= m_chunk.size() * 2);
    }
    const auto lineOf = [&](std::size_t at) {
        long long line = m_number + 1;
        const std::size_t from = m_cr && m_pos < m_chunk.size() && m_chunk[m_pos] == '\n' ? m_pos + 1 : m_pos;
        for (std::size_t i = from; i < at; ++i)
            line += m_chunk[i] == '\n' || (m_chunk[i] == '\r' && (i + 1 >= at || m_chunk[i + 1] != '\n'));
        return line;
    };
    const std::size_t nul = m_utf16 ? std::string::npos : m_chunk.find('\0', m_pos);
    const std::size_t z = m_chunk.find('\x1A', m_pos);
    if (nul != std::string::npos && (z == std::string::npos || nul < z))
        throw Error("O arquivo " + m_file.string() + " tem um byte nulo (NUL) na linha " +
                    std::to_string(lineOf(nul)) + ": o texto está danificado e o que vem depois seria perdido." +
                    "\n\nSalve o arquivo de novo como texto separado por \";\" e importe-o outra vez");
    if (z == std::string::npos)
        return;
    // Everything after the mark, to the end of the file, must be line ends.
    bool rest = onlyLineEnds(std::string_view(m_chunk).substr(z + 1));
    char buf[4096];
    for (std::size_t k; rest && (k = std::fread(buf, 1, sizeof buf, m_in)) > 0;)
        rest = onlyLineEnds(std::string_view(buf, k));
    if (!rest)
        throw Error("O arquivo " + m_file.string() + " termina antes do fim: na linha " +
                    std::to_string(lineOf(z)) + " há um caractere de fim de arquivo (Ctrl-Z) com mais dados " +
                    "depois dele, que não seriam lidos.\n\nRemova esse caractere do arquivo e importe-o outra vez");
    m_chunk.resize(z);
    m_end = true;
}

bool ImportLines::readLine()
{
    m_line.clear();
    bool any = false;
    for (;;) {
        if (m_pos >= m_chunk.size()) {
            if (m_end) {
                if (any)
                    ++m_number;
                return any;
            }
            m_chunk.resize(kChunk);
            const std::size_t n = std::fread(m_chunk.data(), 1, kChunk, m_in);
            if (n < kChunk && std::ferror(m_in))
                throw Error("Erro de leitura no arquivo " + shownPath(m_file) + ": " + std::strerror(errno));
            m_chunk.resize(n);
            m_pos = 0;
            if (m_number == 0 && !any && m_chunk.compare(0, 3, "\xEF\xBB\xBF") == 0)
                m_pos = 3;
            checkEarlyEnd(n);
            if (n == 0)
                m_end = true;
            continue;
        }
        if (m_cr) {
            m_cr = false;
            if (m_chunk[m_pos] == '\n') {
                ++m_pos;
                continue;
            }
        }
        const std::size_t e = m_chunk.find_first_of("\r\n", m_pos);
        const std::size_t stop = e == std::string::npos ? m_chunk.size() : e;
        m_line.append(m_chunk, m_pos, stop - m_pos);
        any = true;
        if (m_line.size() > kMaxLine)
            throw Error("Arquivo " + shownPath(m_file) + ", linha " + std::to_string(m_number + 1) +
                        ": a linha passa de 1 MB; o arquivo não parece ser um texto separado por \";\"");
        if (e == std::string::npos) {
            m_pos = m_chunk.size();
            continue;
        }
        m_cr = m_chunk[e] == '\r';
        m_pos = e + 1;
        ++m_number;
        return true;
    }
}

bool ImportLines::next()
{
    while (readLine()) {
        if (trimBlanks(m_line).empty())
            continue;
        m_fields.clear();
        forEachField(m_line, kMaxFields, [&](std::size_t, std::string_view f) { m_fields.push_back(unquote(f)); });
        m_count = static_cast<std::size_t>(countChar(m_line, ';')) + (m_line.back() != ';' ? 1 : 0);
        return true;
    }
    return false;
}

std::string ImportLines::text(std::size_t i) const
{
    const std::string_view f = m_fields[i];
    return m_cp1252 ? cp1252ToUtf8(f) : std::string(f);
}

long long ImportLines::bytesRead() const
{
    const long long at = std::ftell(m_in);
    return at < 0 ? 0 : std::max(0LL, at - static_cast<long long>(m_chunk.size() - m_pos));
}

void importProgress(Feedback* feedback, const ImportLines& lines)
{
    if (!feedback || lines.number() % 256 != 0)
        return;
    feedback->setProgress(lines.bytesRead(), lines.size());
    feedback->processEvents();
    if (feedback->cancelRequested())
        throw ImportCancelled();
}

Error ImportLines::error(std::size_t i, const std::string& name, const std::string& what) const
{
    return Error("Arquivo " + shownPath(m_file) + ", linha " + std::to_string(m_number) + ", campo " +
                 std::to_string(i + 1) + (name.empty() ? "" : " (" + name + ")") + ": " + what);
}

Error ImportLines::error(const std::string& what) const
{
    return Error("Arquivo " + shownPath(m_file) + ", linha " + std::to_string(m_number) + ": " + what);
}

namespace {

const char* const kHeadingHint = "a linha parece ser de títulos, não de dados; apague-a do arquivo ou mande pular "
                                 "uma linha de títulos na importação";

} // namespace

std::string notANumberText(const ImportLines& lines, std::string_view raw, const NumberFormat& fmt,
                           const std::string& parserText)
{
    const std::string_view t = trimBlanks(raw);
    // A heading line names its fields from the first one on.
    if (lines.number() == 1 && looksLikeHeading(t) && looksLikeHeading(trimBlanks(lines.field(0))))
        return "'" + shownField(t) + "': " + kHeadingHint;
    const char other = fmt.decimal == ',' ? '.' : ',';
    bool digits = false, onlyNumberChars = true;
    for (char c : t) {
        digits = digits || isDigit(c);
        onlyNumberChars = onlyNumberChars && (isDigit(c) || c == other || c == '+' || c == '-');
    }
    if (digits && onlyNumberChars && t.find(other) != std::string_view::npos && t.find(fmt.decimal) == t.npos)
        return "'" + shownField(t) + "' usa o separador decimal '" + std::string(1, other) + "' e o esperado é '" +
               std::string(1, fmt.decimal) + "'; troque o separador no arquivo ou escolha o separador decimal '" +
               std::string(1, other) + "'";
    // The parser quotes the bytes as read: shown as readable text instead.
    std::string said = parserText;
    if (const std::size_t at = said.find(std::string(t)); at != std::string::npos)
        said.replace(at, t.size(), shownField(t));
    return said;
}

Value importValue(const ImportLines& lines, std::size_t i, const FieldDef& field, const NumberFormat& fmt)
{
    const std::string_view raw = lines.field(i);
    if (field.isNumeric()) {
        if (trimBlanks(raw).empty())
            throw lines.error(i, field.name, "o campo está vazio; é esperado um número");
        if (hasControl(raw) || raw.size() > 60)
            throw lines.error(i, field.name, "'" + shownField(raw) + "' não é um valor numérico válido");
        double v = 0;
        try {
            v = parseRegionalNumber(raw, fmt);
        } catch (const Error& e) {
            throw lines.error(i, field.name, notANumberText(lines, raw, fmt, e.what()));
        }
        try {
            (void)formatNumericField(v, field); // a number that does not fit is refused, never cut
        } catch (const Error& e) {
            throw lines.error(i, field.name, e.what());
        }
        return Value(v);
    }
    if (hasControl(raw))
        throw lines.error(i, field.name, "'" + shownField(raw) + "' contém caracteres de controle");
    std::string t = lines.text(i);
    std::size_t chars = 0;
    for (unsigned char c : t)
        chars += (c & 0xC0) != 0x80;
    if (chars > static_cast<std::size_t>(field.width))
        throw lines.error(i, field.name,
                          "'" + shownField(t) + "' tem " + std::to_string(chars) + " caracteres e o campo comporta " +
                              std::to_string(field.width) + "; o valor não é cortado");
    return Value(std::move(t));
}

// The fields from `from` on; a field the line lacks is 0 or empty.
void fillRow(const ImportLines& lines, const std::vector<FieldDef>& schema, const NumberFormat& fmt, std::size_t from,
             Row& row, std::size_t skip = static_cast<std::size_t>(-1))
{
    for (std::size_t c = from; c < schema.size(); ++c) {
        const FieldDef& fd = schema[c];
        if (c == skip)
            continue;
        if (c >= lines.found())
            row[c] = fd.isNumeric() ? Value(0.0) : Value(std::string());
        else
            row[c] = importValue(lines, c, fd, fmt);
    }
}

int lineState(const ImportLines& lines)
{
    const std::string_view f = trimBlanks(lines.field(0));
    bool ok = !f.empty() && f.size() <= 2;
    for (char c : f)
        ok = ok && isDigit(c);
    if (!ok && lines.number() == 1 && looksLikeHeading(f))
        throw lines.error(0, "UF", "'" + shownField(f) + "': " + kHeadingHint);
    if (!ok)
        throw lines.error(0, "UF",
                          "'" + shownField(lines.field(0)) +
                              "' não é um código de UF (um ou dois dígitos); confira se o separador dos campos é \";\"");
    return f.size() == 1 ? f[0] - '0' : (f[0] - '0') * 10 + (f[1] - '0');
}

void checkFieldCount(const ImportLines& lines, const StateLayout& layout)
{
    if (lines.count() != layout.fields)
        throw lines.error(std::string(lines.count() < layout.fields ? "linha curta" : "linha longa") + ": tem " +
                          std::to_string(lines.count()) + " campos e são esperados " + std::to_string(layout.fields) +
                          " (" + layout.description + "); complete ou corrija a linha, e confira se o separador "
                          "dos campos é \";\"");
}

namespace {

// The checks before reading: the old target can be replaced, the template read.
std::vector<FieldDef> prepareImport(const fs::path& target, const fs::path& templateFile)
{
    const fs::path real = resolveFile(target);
    fs::path folder = real.parent_path();
    if (folder.empty())
        folder = ".";
    std::error_code ec;
    if (fs::exists(real, ec) && !fs::is_regular_file(real, ec))
        throw Error("O destino " + shownPath(target) + " não é um arquivo de tabela.\n\nEscolha outro nome para "
                    "a tabela importada.", Error::Shown::Error);
    if (const std::string why = cannotCreateIn(folder); !why.empty())
        throw Error("Não é possível gravar na pasta " + shownPath(folder) + ": " + why +
                        ".\n\nConfira se a pasta existe e se há permissão de gravação e espaço nela.",
                    Error::Shown::Error);
    std::vector<FieldDef> schema;
    try {
        schema = readSchema(templateFile);
    } catch (const std::exception& e) {
        throw Error("A tabela modelo " + shownPath(templateFile) + " não pôde ser lida: " + decodeText(e.what()) +
                        "\n\nReinstale as tabelas modelo da pasta DBVazio.",
                    Error::Shown::Error);
    }
    if (schema.empty())
        throw Error("A tabela modelo " + shownPath(templateFile) + " não tem campos.\n\nReinstale as tabelas "
                    "modelo da pasta DBVazio.", Error::Shown::Error);
    if (schema.size() > kMaxFields)
        throw Error("A tabela modelo " + shownPath(templateFile) + " tem mais de " + std::to_string(kMaxFields) +
                        " campos, mais do que a importação lê.",
                    Error::Shown::Error);
    return schema;
}

// What the import shows: its own errors as they are (warnings, the file's
// fault), a failed write as an error box with the system's cause.
[[noreturn]] void rethrowImportFailure()
{
    try {
        throw;
    } catch (const WriteError& e) {
        throw Error(decodeText(e.what()) + "\n\nConfira o espaço livre no disco e a permissão de gravação da pasta.",
                    Error::Shown::Error);
    } catch (const Error&) {
        throw;
    } catch (const std::exception& e) {
        throw Error(decodeText(e.what()), Error::Shown::Error);
    }
}

} // namespace

std::size_t importText(const fs::path& textFile, const fs::path& target, const fs::path& templateFile,
                       int headingLines, const NumberFormat& fmt, Feedback* feedback)
{
    // The new table is written row by row beside the old one and put in its
    // place only when the whole file was read, so a bad line, a missing file
    // or a full disk leaves the old table as it was.
    JobEndGuard ended(feedback);
    const std::vector<FieldDef> schema = prepareImport(target, templateFile);
    try {
        ImportLines lines(textFile, std::max(headingLines, 0));
        TableWriter out(target, schema);
        Row row(schema.size());
        while (lines.next()) {
            fillRow(lines, schema, fmt, 0, row);
            out.append(row);
            importProgress(feedback, lines);
        }
        const std::size_t rows = out.size();
        out.commit(Durability::Synced);
        if (feedback)
            feedback->setProgress(lines.size(), lines.size());
        return rows;
    } catch (const ImportCancelled&) {
        throw;
    } catch (...) {
        rethrowImportFailure();
    }
}

std::size_t importStateRows(const fs::path& textFile, const fs::path& target, const fs::path& templateFile,
                            const StateLayout& layout, bool refuseEmpty, const NumberFormat& fmt, Feedback* feedback)
{
    JobEndGuard ended(feedback);
    const std::vector<FieldDef> schema = prepareImport(target, templateFile);
    std::size_t kept = 0;
    try {
        const int uf = static_cast<int>(parseWhole(layout.uf));
        // A MUN field takes the municipality as a census does: its 4-digit code
        // or the IBGE code of 6 or 7 digits, stored with 4.
        std::size_t munColumn = schema.size();
        for (std::size_t c = 1; c < schema.size(); ++c)
            if (equalsNoCase(schema[c].name, "MUN"))
                munColumn = c;
        ImportLines lines(textFile, 0);
        TableWriter out(target, schema);
        Row row(schema.size());
        while (lines.next()) {
            importProgress(feedback, lines);
            if (lineState(lines) != uf)
                continue;
            checkFieldCount(lines, layout);
            row[0] = Value(uf2(uf));
            fillRow(lines, schema, fmt, 1, row, munColumn);
            if (munColumn < lines.found()) {
                try {
                    row[munColumn] = Value(censusMunicipality(lines.field(munColumn), uf));
                } catch (const Error& e) {
                    throw lines.error(munColumn, schema[munColumn].name, e.what());
                }
            }
            for (const auto& [name, range] : layout.ranges)
                for (std::size_t c = 1; c < schema.size() && c < lines.found(); ++c)
                    if (equalsNoCase(schema[c].name, name) && !row[c].isNull())
                        if (const auto problem = rangeProblem(row[c].toDouble(), *range, trim(lines.field(c))))
                            throw lines.error(c, schema[c].name, *problem + ". Corrija o valor no arquivo.");
            out.append(row);
        }
        kept = out.size();
        if (kept > 0 || !refuseEmpty)
            out.commit(Durability::Synced);
        if (feedback)
            feedback->setProgress(lines.size(), lines.size());
    } catch (const ImportCancelled&) {
        throw;
    } catch (...) {
        rethrowImportFailure();
    }
    if (kept == 0 && refuseEmpty)
        throw Error("Esse arquivo não possui registro para a UF escolhida.");
    return kept;
}

// ---- export -------------------------------------------------------------------

namespace {

// The rows of an export as text, row by row, with the progress and the cancel
// of feedback every few hundred rows.
std::string exportTextWatched(const ResultSet& rows, const NumberFormat& fmt, std::string_view lineEnd,
                              Feedback* feedback)
{
    std::string out;
    for (const auto& c : rows.columns) {
        out += c;
        out += ';';
    }
    out += lineEnd;
    const Value empty;
    const auto total = static_cast<long long>(rows.rows.size());
    for (long long n = 0; n < total; ++n) {
        const Row& r = rows.rows[static_cast<std::size_t>(n)];
        for (std::size_t i = 0; i < rows.columns.size(); ++i) {
            const Value& v = i < r.size() ? r[i] : empty;
            if (v.isNumber())
                out += formatRegionalNumber(v.toDouble(), fmt);
            else
                out += v.toText();
            out += ';';
        }
        out += lineEnd;
        if (feedback && n % 512 == 0) {
            feedback->setProgress(n, total);
            feedback->processEvents();
            if (feedback->cancelRequested())
                throw ExportCancelled();
        }
    }
    return out;
}

} // namespace

std::string exportText(const ResultSet& rows, const NumberFormat& fmt, std::string_view lineEnd)
{
    return exportTextWatched(rows, fmt, lineEnd, nullptr);
}

void writeExportFile(const fs::path& file, const ResultSet& rows, const NumberFormat& fmt, const std::string& sheetName,
                     Feedback* feedback)
{
    if (isSpreadsheetName(file))
        writeXlsxFile(file, rows, sheetName.empty() ? file.stem().string() : sheetName, feedback);
    else
        writeFileAtomically(file, utf8ToCp1252(exportTextWatched(rows, fmt, "\r\n", feedback)));
    if (feedback)
        feedback->setProgress(static_cast<long long>(rows.rows.size()), static_cast<long long>(rows.rows.size()));
}

std::string tableNameOf(std::string_view statement)
{
    // Double-quoted tokens, a doubled quote inside one standing for one quote.
    for (std::size_t i = statement.find('"'); i != std::string_view::npos;) {
        std::string token;
        std::size_t j = i + 1;
        for (; j < statement.size(); ++j) {
            if (statement[j] != '"')
                token += statement[j];
            else if (j + 1 < statement.size() && statement[j + 1] == '"')
                token += statement[++j];
            else
                break;
        }
        if (j >= statement.size())
            break;
        const fs::path path(token);
        const std::string ext = lowerAscii(path.extension().string());
        if (ext == ".dbf" || ext == ".db")
            return path.stem().string();
        i = statement.find('"', j + 1);
    }
    return {};
}

void showExportOutcome(const ExportOutcome& outcome, Dialogs& dialogs)
{
    if (outcome.kind == ExportOutcome::Kind::NoRows)
        dialogs.warning("Sem registros a exportar");
    else if (outcome.kind == ExportOutcome::Kind::Written)
        dialogs.information("Arquivo " + shownPath(outcome.file) + "\ncriado com sucesso");
}

ExportOutcome exportQuery(SqlEngine& sql, const std::string& statement, const fs::path& file, const NumberFormat& fmt,
                          Feedback* feedback)
{
    JobEndGuard ended(feedback);
    // Whatever chose the file, a project's table is never replaced by text.
    refuseTableAsOutput({}, file);
    ExportOutcome outcome;
    outcome.file = file;
    ResultSet rs;
    try {
        if (feedback)
            feedback->setProgress(0, 0);
        rs = sql.query(statement);
    } catch (const std::exception& e) {
        throw Error("A consulta das informações a exportar falhou: " + decodeText(e.what()) +
                    "\n\nConfira se as tabelas existem e não estão danificadas.");
    }
    outcome.rows = rs.rows.size();
    if (rs.rows.empty()) {
        outcome.kind = ExportOutcome::Kind::NoRows;
        return outcome;
    }
    try {
        writeExportFile(file, rs, fmt, tableNameOf(statement), feedback); // atomic: a failure leaves no partial file
    } catch (const WriteError& e) {
        // Named by the file chosen, not by the door's temporary.
        throw Error("Não foi possível gravar o arquivo " + shownPath(file) + ": " + e.cause() +
                        ".\n\nConfira o espaço livre no disco e a permissão de gravação da pasta.",
                    Error::Shown::Error);
    }
    outcome.kind = ExportOutcome::Kind::Written;
    return outcome;
}

ExportOutcome exportStatement(SqlEngine& sql, const std::string& statement, const NumberFormat& fmt, Dialogs& dialogs,
                              Feedback* feedback)
{
    std::optional<std::string> chosen = dialogs.chooseSaveFile();
    if (!chosen || chosen->empty())
        return {};
    BusyGuard busy(dialogs);
    return exportQuery(sql, statement, *chosen, fmt, feedback);
}

ExportOutcome exportStatement(const std::string& statement, const NumberFormat& fmt, Dialogs& dialogs,
                              Feedback* feedback)
{
    SqlEngine sql;
    return exportStatement(sql, statement, fmt, dialogs, feedback);
}

std::string shownPath(const fs::path& file) { return decodeText(file.string()); }

// ---- field splitter -------------------------------------------------------------

bool splitFields(std::string_view line, FieldArray& fields)
{
    const std::string t = trim(line);
    if (t.empty())
        return false;
    auto [found, count] =
        forEachField(t, fields.size(), [&](std::size_t i, std::string_view f) { fields[i] = std::string(f); });
    for (std::size_t i = found; i < count; ++i)
        fields[i].clear();
    return true;
}

} // namespace demovia
