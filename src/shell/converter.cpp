/*
 * Restructures a semicolon-separated text file in place. readRecords splits its lines into
 * fixed-size field arrays. combineRecords merges each run of linesPerGroup records into one output
 * line behind the group's key fields. convertTextFile ties the two together, reports progress
 * through an optional callback and writes the result atomically. The records must come in whole
 * groups: convertTextFile checks this and combineRecords assumes it.
 */
#include "shell/converter.h"

#include "data/error.h"
#include "data/table.h"
#include "data/text_util.h"

#include <algorithm>
#include <system_error>

namespace demovia {

namespace {

constexpr std::size_t kFields = std::tuple_size_v<FieldArray>;

// Fields of a trimmed line as the field splitter counts them: a trailing ';'
// closes the last field instead of opening an empty one.
std::size_t fieldCount(std::string_view t)
{
    // For example, "a;b;c" has two semicolons and gives 3 fields, while "a;b;" also has two but
    // its trailing one closes the last field, so it gives 2.
    std::size_t n = static_cast<std::size_t>(std::count(t.begin(), t.end(), ';'));
    if (t.empty() || t.back() != ';')
        ++n;
    return n;
}

// The line end the file already uses, so the rewritten file keeps it.
std::string lineEndOf(std::string_view text)
{
    const std::size_t lf = text.find('\n');
    if (lf != std::string_view::npos)
        return lf > 0 && text[lf - 1] == '\r' ? "\r\n" : "\n";
    // With no LF, a CR alone marks the file's line ends; a single-line file has no line end to
    // copy and gets CR LF.
    return text.find('\r') != std::string_view::npos ? "\r" : "\r\n";
}

void report(const std::function<void(const std::string&)>& status, const std::string& text)
{
    if (status)
        status(text);
}

} // namespace

std::vector<FieldArray> readRecords(std::string_view text, int firstLine)
{
    // A firstLine of zero or below counts from the first line.
    const int first = std::max(firstLine, 1);
    std::vector<FieldArray> records;
    std::size_t pos = 0;
    int number = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        std::string_view line = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        if (end == std::string_view::npos)
            pos = text.size();
        else
            pos = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
        // Blank and skipped lines are counted too, so firstLine and the line number in the error
        // refer to the file's physical lines.
        ++number;
        if (number < first)
            continue;
        const std::string t = trim(line);
        if (t.empty())
            continue;
        if (fieldCount(t) > kFields)
            throw Error("A linha " + std::to_string(number) + " tem mais de " + std::to_string(kFields) + " campos");
        FieldArray fields; // a fresh record: nothing carried over from a longer line before it
        splitFields(t, fields);
        records.push_back(std::move(fields));
    }
    return records;
}

std::vector<std::string> combineRecords(const std::vector<FieldArray>& records, const ConversionSettings& s)
{
    // keyFields is clamped to 1..kFields and the group size to at least 1, so indexing
    // records[g][k] stays in range.
    const std::size_t keys = std::min<std::size_t>(static_cast<std::size_t>(std::max(s.keyFields, 1)), kFields);
    const std::size_t group = static_cast<std::size_t>(std::max(s.linesPerGroup, 1));
    std::vector<std::string> lines;
    // The condition drops a trailing partial group; convertTextFile rejects such input before
    // calling this.
    for (std::size_t g = 0; g + group <= records.size(); g += group) {
        std::string line;
        for (std::size_t k = 0; k < keys; ++k)
            line += records[g][k] + ";";
        for (std::size_t p = keys; p < kFields; ++p) {
            // With group 2 and 1 key, the records "A;1;2" and "A;3;" give "A;1;3;2;": position 1
            // takes 1 then 3, and position 2 takes 2 then stops at the second record's empty
            // field.
            for (std::size_t r = g; r < g + group; ++r) {
                if (records[r][p].empty())
                    break;
                line += records[r][p] + ";";
            }
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

std::string convertTextFile(const std::string& fileName, const ConversionSettings& s,
                     const std::function<void(const std::string&)>& status)
{
    const fs::path file(trim(fileName));
    report(status, "Abrindo arquivo de origem...");

    std::string text;
    std::vector<FieldArray> records;
    try {
        text = readFileBytes(file);
        records = readRecords(text, s.firstLine);
    } catch (const std::exception& e) {
        report(status, "Erro na carga do arquivo de origem");
        // Any read or split failure becomes an Error shown as an error, with the original message
        // appended.
        throw Error(std::string("\n\nErro original: ") + e.what(), Error::Shown::Error);
    }

    const std::size_t group = static_cast<std::size_t>(std::max(s.linesPerGroup, 1));
    // This check comes before anything is written, so a file whose record count is not a multiple
    // of the group is left untouched.
    if (records.size() % group != 0) {
        throw Error("O número de linhas não é múltiplo do número de linhas a combinar");
    }

    auto failed = [&](const std::string& why) {
        report(status, "Erro na re-estruturação do arquivo");
        return Error("Não foi possível concluir a conversão\n\nErro original: " + why, Error::Shown::Error);
    };
    // Nothing to take a key from: the file stays as it is.
    if (records.empty())
        throw failed("O arquivo " + file.string() + " não tem linhas a converter");

    report(status, "Preparando re-gravação do arquivo de origem...");
    std::string bytes;
    // text holds the source's raw bytes, so the output keeps the source's line end.
    const std::string eol = lineEndOf(text);
    const std::vector<std::string> combined = combineRecords(records, s);
    for (const std::string& line : combined)
        bytes += line + eol;

    // A write-protected file is not replaced: the result stays in {file}.tmp.
    std::error_code ec;
    const fs::perms perms = fs::status(file, ec).permissions();
    // When the status cannot be read (ec set), the file counts as writable and the write itself
    // decides.
    const bool protectedFile = !ec && (perms & fs::perms::owner_write) == fs::perms::none;
    fs::path tmp = file;
    tmp += ".tmp";
    try {
        // One rename: the file holds either its old lines or the new ones, never neither.
        writeFileAtomically(protectedFile ? tmp : file, bytes, Durability::Synced);
    } catch (const std::exception& e) {
        throw failed(e.what());
    }
    // The result in the .tmp file is kept, but the call still throws, so the caller knows that the
    // original was not replaced.
    if (protectedFile)
        throw failed("O arquivo " + file.string() + " está protegido contra gravação; o resultado ficou em " +
                      tmp.string());

    report(status, "Abrindo re-organizado");
    // For 10 records in groups of 2, this reports 10 lines read and 5 written.
    return "Arquivo " + file.string() + " convertido: " + std::to_string(records.size()) + " linhas lidas, " +
           std::to_string(combined.size()) + " linhas gravadas.";
}

} // namespace demovia
