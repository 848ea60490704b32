#include "data/census.h"

#include "data/encoding.h"
#include "data/import_messages.h"
#include "data/error.h"
#include "data/ibge.h"
#include "data/project.h"
#include "data/project_guard.h"
#include "data/published/containers.h"
#include "data/sql_engine.h"
#include "data/table_catalogue.h"
#include "data/text_util.h"
#include "data/value_ranges.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>

namespace demovia {

namespace {

std::string censusName(int census) { return "CENSO" + std::to_string(census); }

constexpr std::size_t kCensusFields = 2 + 2 * 82; // UF;MUN;HOM_0..HOM_81;MUL_0..MUL_81

// 12345 as "12.345", as the import's report writes its counts.
std::string thousandsText(long long n)
{
    std::string digits = std::to_string(n), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += '.';
        out += digits[i];
    }
    return out;
}

} // namespace

std::string censusMunicipality(std::string_view field, int uf)
{
    std::string_view t = field;
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t'))
        t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t'))
        t.remove_suffix(1);
    bool digits = !t.empty() && t.size() <= 18;
    for (char c : t)
        digits = digits && c >= '0' && c <= '9';
    if (!digits)
        throw Error("'" + std::string(t.substr(0, 40)) + "' não é um código de município");
    const std::string state = uf2(uf);
    // The IBGE code: the state's two digits, the four of the municipality and,
    // in its 7-digit form, the check digit.
    if (const auto ibge = ibgeCodeOfState(t, uf)) {
        if (ibge->check == IbgeCode::Check::NotListed)
            throw Error("o código IBGE " + std::string(t) +
                        " não consta da lista oficial de municípios; confira o código");
        if (ibge->check == IbgeCode::Check::Wrong)
            throw Error("o dígito verificador do código IBGE " + std::string(t) + " não confere (o oficial é " +
                        std::to_string(ibge->official) + "); confira o código do município");
        return ibge->mun;
    }
    const long long v = parseWhole(t);
    if (v > 9999)
        throw Error("'" + std::string(t) + "' não cabe nos 4 dígitos do código de município e não é um código IBGE "
                    "(6 ou 7 dígitos) da UF " + state + "; o código não é cortado");
    return mun4(v);
}


std::string normaliseCensusYear(const std::string& typed)
{
    std::string t = trim(typed);
    if (t.empty())
        t = "0";
    return year4(parseWhole(t));
}

std::string ageGroupsProblem(const Table& faixas)
{
    if (faixas.size() != 17)
        return "a tabela deve ter as 17 faixas etárias e tem " + std::to_string(faixas.size()) + " linhas";
    const int f = faixas.fieldIndex("FAIXA"), i0 = faixas.fieldIndex("IDADE0"), i1 = faixas.fieldIndex("IDADE1");
    if (f < 0 || i0 < 0 || i1 < 0)
        return "faltam os campos FAIXA, IDADE0 e IDADE1";
    for (int n = 1; n <= 17; ++n) {
        const Row& r = faixas.rows[static_cast<std::size_t>(n - 1)];
        const std::string want[] = {formatMask(n, "000"), formatMask(5 * n - 5, "000"),
                                    formatMask(n == 17 ? 80 : 5 * n - 1, "000")};
        const std::string got[] = {r[static_cast<std::size_t>(f)].toText(), r[static_cast<std::size_t>(i0)].toText(),
                                   r[static_cast<std::size_t>(i1)].toText()};
        if (got[0] != want[0] || got[1] != want[1] || got[2] != want[2])
            return "a linha " + std::to_string(n) + " é " + got[0] + " (" + got[1] + " a " + got[2] +
                   "); deve ser " + want[0] + " (" + want[1] + " a " + want[2] + ")";
    }
    return {};
}

long long censusRows(const fs::path& projectDir, int census)
{
    fs::path wide = projectDir / (censusName(census) + ".db");
    if (!fileExists(wide))
        return -1;
    return static_cast<long long>(readTable(wide).size());
}

namespace {

// A census as read, whatever the file: the municipalities kept, in the order
// of the file, with HOM_0..HOM_81 then MUL_0..MUL_81.
struct CensusRows {
    struct Municipality {
        std::string mun;
        std::vector<double> counts;
    };
    std::vector<Municipality> kept;
    ReadReport report;
};

// The program's own layout, with its line-by-line checks. Other states' rows
// are only read as far as their state code.
CensusRows readFixedLayout(const fs::path& textFile, const std::string& uf, const std::vector<FieldDef>& wideFields,
                           const NumberFormat& fmt, Feedback* feedback)
{
    const int state = static_cast<int>(parseWhole(uf));
    const StateLayout layout{uf, kCensusFields, "UF;MUN;HOM_0 … HOM_81;MUL_0 … MUL_81"};
    ImportLines lines(textFile, 0);
    CensusRows out;
    out.report.file = textFile.string();
    out.report.format = PublishedFormat::FixedText;
    out.report.uf = state;
    std::unordered_map<std::string, long long> seen;
    long long otherStates = 0;
    while (lines.next()) {
        importProgress(feedback, lines);
        if (lineState(lines) != state) {
            ++otherStates;
            continue;
        }
        checkFieldCount(lines, layout);
        CensusRows::Municipality m;
        try {
            m.mun = censusMunicipality(lines.field(1), state);
        } catch (const Error& e) {
            throw lines.error(1, wideFields[1].name, e.what());
        }
        if (auto [it, fresh] = seen.emplace(m.mun, lines.number()); !fresh)
            throw lines.error("o município " + m.mun + " aparece mais de uma vez no arquivo (linhas " +
                              std::to_string(it->second) + " e " + std::to_string(lines.number()) +
                              "); deixe uma só linha para ele");
        m.counts.resize(kCensusFields - 2);
        for (std::size_t c = 2; c < kCensusFields; ++c) {
            const double v = importValue(lines, c, wideFields[c], fmt).toDouble();
            if (const auto problem = rangeProblem(v, ranges::kCount, trim(lines.field(c))))
                throw lines.error(c, wideFields[c].name, *problem + ". Corrija a contagem no arquivo.");
            m.counts[c - 2] = v;
            (c < 2 + 82 ? out.report.men : out.report.women) += v;
        }
        out.kept.push_back(std::move(m));
    }
    out.report.municipalities = static_cast<long long>(out.kept.size());
    if (otherStates > 0)
        out.report.notes.push_back(std::to_string(otherStates) + " linhas de outras UFs deixadas de fora");
    return out;
}

// A published file (DATASUS, SIDRA) through its reader, in the same shape.
CensusRows readPublishedCensus(const fs::path& file, const std::string& uf, std::optional<int> year,
                               const NumberFormat& fmt)
{
    CensusRead read = readCensusFile(file, static_cast<int>(parseWhole(uf)), year, fmt);
    CensusRows out;
    std::unordered_map<std::string, std::size_t> seen;
    for (auto& m : read.municipalities) {
        if (!seen.emplace(m.mun, out.kept.size()).second)
            throw Error("O arquivo " + file.string() + " tem o município " + m.mun + " mais de uma vez");
        for (std::size_t a = 0; a < m.men.size(); ++a)
            for (int sex = 0; sex < 2; ++sex)
                if (const auto problem = rangeProblem(sex == 0 ? m.men[a] : m.women[a], ranges::kCount))
                    throw Error("Arquivo " + file.string() + ", município " + m.mun + ", campo " +
                                (sex == 0 ? "HOM_" : "MUL_") + std::to_string(a) + ": " + *problem +
                                ". Corrija a contagem no arquivo.");
        CensusRows::Municipality k;
        k.mun = m.mun;
        k.counts.assign(m.men.begin(), m.men.end());
        k.counts.insert(k.counts.end(), m.women.begin(), m.women.end());
        out.kept.push_back(std::move(k));
    }
    out.report = std::move(read.report);
    return out;
}

// Files the layout checks explain best: the program's own layout, and any
// file that is none of the published formats and no zip or workbook either
// (those are refused as files of another kind, with what was expected).
bool readAsFixedLayout(const fs::path& file)
{
    const PublishedFormat f = recognise(file);
    if (f == PublishedFormat::FixedText)
        return true;
    if (f != PublishedFormat::Unknown)
        return false;
    std::string head;
    try {
        head = published::fileHead(file, 8);
    } catch (const std::exception&) {
        return true; // the text import names a file it cannot open
    }
    return head.rfind("PK\x03\x04", 0) != 0 && head.rfind("\xD0\xCF\x11\xE0", 0) != 0;
}

// The other census's file (its path as detalhes.ini records it, or the name of
// its table) when its wide table holds the same municipalities with the same
// counts as kept; empty otherwise, or when it has not been imported.
std::string sameAsOtherCensus(const fs::path& projectDir, int census,
                              const std::vector<CensusRows::Municipality>& kept)
{
    const std::string otherName = censusName(3 - census);
    const fs::path otherWide = projectDir / (otherName + ".db");
    if (!fileExists(otherWide))
        return {};
    Table other;
    try {
        other = readTable(otherWide);
    } catch (const std::exception&) {
        return {}; // a damaged table is refused where it is read
    }
    if (other.rows.size() != kept.size() || other.fields.size() != kCensusFields)
        return {};
    std::unordered_map<std::string, const Row*> byMun;
    for (const Row& r : other.rows)
        byMun.emplace(r[1].toText(), &r);
    for (const auto& m : kept) {
        auto it = byMun.find(m.mun);
        if (it == byMun.end())
            return {};
        for (std::size_t c = 2; c < kCensusFields; ++c)
            if (std::abs((*it->second)[c].toDouble() - m.counts[c - 2]) > 0.005)
                return {};
    }
    std::string file;
    try {
        const ProjectDetails d = readProjectDetails(projectDetailsFile(projectDir));
        file = trim(census == 1 ? d.census2.arquivo : d.census1.arquivo);
    } catch (const std::exception&) {
    }
    return file.empty() || file == "?" ? otherName + ".db" : "arquivo " + file;
}

} // namespace

namespace {

// The two templates of census n: the wide table (UF, MUN and the 164 counts)
// and the long one (UF, MUN, age, men, women).
std::pair<std::vector<FieldDef>, std::vector<FieldDef>> censusTemplates(const fs::path& templates,
                                                                        const std::string& name)
{
    std::vector<FieldDef> wideFields, longFields;
    for (auto [file, fields] : {std::pair{templates / (name + ".db"), &wideFields},
                                std::pair{templates / (name + ".dbf"), &longFields}}) {
        try {
            *fields = readSchema(file);
        } catch (const std::exception& e) {
            throw Error("A tabela modelo " + shownPath(file) + " não pôde ser lida: " + decodeText(e.what()) +
                            "\n\nReinstale as tabelas modelo da pasta DBVazio.",
                        Error::Shown::Error);
        }
    }
    if (wideFields.size() != kCensusFields || longFields.size() < 5)
        throw Error("A tabela modelo " + shownPath(templates / (name + ".db")) + " não tem os campos de um censo." +
                        "\n\nReinstale as tabelas modelo da pasta DBVazio.",
                    Error::Shown::Error);
    return {std::move(wideFields), std::move(longFields)};
}

// Later steps divide by the counts: one that rounds below one person counts
// as one, and the report says how many.
void raiseCountsBelowOne(CensusRows& read)
{
    long long raised = 0, undeclared = 0;
    for (auto& m : read.kept)
        for (std::size_t i = 0; i < m.counts.size(); ++i)
            if (roundHalfEven(m.counts[i]) < 1) {
                m.counts[i] = 1;
                ++(i % 82 == 81 ? undeclared : raised);
            }
    if (raised > 0)
        read.report.notes.push_back(thousandsText(raised) + " contagens abaixo de uma pessoa gravadas como 1");
    if (undeclared > 0)
        read.report.notes.push_back(thousandsText(undeclared) +
                                    " contagens da idade ignorada (81) abaixo de uma pessoa gravadas como 1");
}

// The counts as read (zeros kept), in the wide layout.
void writeCountedTable(const std::vector<CensusRows::Municipality>& kept, const std::string& uf, TableWriter& out)
{
    const std::string state = uf2(static_cast<int>(parseWhole(uf)));
    Row row(kCensusFields);
    for (const auto& m : kept) {
        row[0] = Value(state);
        row[1] = Value(m.mun);
        for (std::size_t c = 2; c < kCensusFields; ++c)
            row[c] = Value(m.counts[c - 2]);
        out.append(row);
    }
}

// The wide table and the long one, which holds the same counts age by age,
// written beside the old ones; the caller commits both.
void writeCensusTables(const CensusRows& read, const std::string& uf, TableWriter& wideOut, TableWriter& longOut,
                       std::size_t longColumns, Feedback* feedback)
{
    const std::string state = uf2(static_cast<int>(parseWhole(uf)));
    // Progress: one unit per municipality of the wide table, one per age of the long one.
    const auto total = static_cast<long long>(read.kept.size()) + 82;
    long long done = 0;
    auto tick = [&](bool often) {
        if (feedback && (++done % 64 == 0 || !often)) {
            feedback->setProgress(done, total);
            feedback->processEvents();
            if (feedback->cancelRequested())
                throw ImportCancelled();
        }
    };
    Row row(kCensusFields);
    for (const auto& m : read.kept) {
        row[0] = Value(state);
        row[1] = Value(m.mun);
        for (std::size_t c = 2; c < kCensusFields; ++c)
            row[c] = Value(m.counts[c - 2]);
        wideOut.append(row);
        tick(true);
    }
    Row r(longColumns);
    for (int a = 0; a <= 81; ++a) {
        const std::string age = formatMask(a, "000");
        for (const auto& m : read.kept) {
            r[0] = Value(state);
            r[1] = Value(m.mun);
            r[2] = Value(age);
            r[3] = Value(m.counts[static_cast<std::size_t>(a)]);
            r[4] = Value(m.counts[static_cast<std::size_t>(82 + a)]);
            longOut.append(r);
        }
        tick(false);
    }
}

} // namespace

CensusImport importCensus(const fs::path& appDir, const fs::path& projectDir, const std::string& uf, int census,
                          const fs::path& textFile, const NumberFormat& fmt, std::optional<int> year,
                          Feedback* feedback)
{
    if (census != 1 && census != 2)
        throw Error("Censo inválido: " + std::to_string(census));
    JobEndGuard ended(feedback);
    const std::string name = censusName(census);
    const fs::path wide = projectDir / (name + ".db");
    const fs::path longTable = projectDir / (name + ".dbf");
    const fs::path counted = projectDir / (census == 1 ? tables::kCenso1Counted : tables::kCenso2Counted);
    const auto [wideFields, longFields] = censusTemplates(appDir / "DBVazio", name);

    // The file is read whole and checked, then written to the wide table and
    // to the long one. Both tables replace the old ones only when everything
    // was read.
    if (feedback)
        feedback->setProgress(0, 0);
    CensusRows read;
    refuseUtf16(textFile);
    if (readAsFixedLayout(textFile))
        read = readFixedLayout(textFile, uf, wideFields, fmt, feedback);
    else
        try {
            read = readPublishedCensus(textFile, uf, year, fmt);
        } catch (const ImportCancelled&) {
            throw;
        } catch (const Error& e) {
            throw Error(e.what(), Error::Shown::Error); // names the file and what was expected
        }
    if (read.kept.empty())
        throw Error("Esse arquivo não possui registro para a UF escolhida.");
    // The counts as read, kept for what shows the census; the calculation reads them raised.
    std::vector<CensusRows::Municipality> asCounted = read.kept;
    raiseCountsBelowOne(read);

    // The same counts as the other census would make a projection without any
    // growth to measure: almost surely one file imported twice.
    if (const std::string other = sameAsOtherCensus(projectDir, census, read.kept); !other.empty()) {
        throw Error("O censo " + std::to_string(census) + " tem as mesmas contagens do censo " +
                        std::to_string(3 - census) + " já importado (" + other +
                        "): os dois censos seriam iguais e não haveria crescimento a medir entre eles.\n\n"
                        "Importe para o censo " + std::to_string(census) + " o arquivo do outro ano",
                    Error::Shown::Warning);
    }

    // A failed replacement keeps the census imported before, both tables alike.
    try {
        TableWriter wideOut(wide, wideFields), longOut(longTable, longFields), countedOut(counted, wideFields);
        writeCountedTable(asCounted, uf, countedOut);
        writeCensusTables(read, uf, wideOut, longOut, longFields.size(), feedback);
        const FileSnapshot before({wide, longTable, counted});
        try {
            wideOut.commit();
            longOut.commit();
            countedOut.commit();
        } catch (...) {
            before.restore();
            throw;
        }
    } catch (const WriteError& e) {
        throw Error(decodeText(e.what()) + "\n\nConfira o espaço livre no disco e a permissão de gravação da pasta "
                    "do projeto.", Error::Shown::Error);
    }
    if (feedback)
        feedback->setProgress(1, 1);

    CensusImport result;
    result.file = textFile.string();
    result.municipalities = static_cast<long long>(read.kept.size());
    result.recordCount = std::to_string(81 * read.kept.size());
    result.report = std::move(read.report);
    return result;
}

CensusImport importCensusRecorded(const fs::path& appDir, const fs::path& projectDir, const std::string& uf,
                                  int census, const fs::path& textFile, const CensusDetails& typed,
                                  const NumberFormat& fmt, Feedback* feedback)
{
    const std::string name = censusName(census);
    const fs::path detailsFile = projectDetailsFile(projectDir);
    // A year typed is the one to take from a file of several years, and must
    // be the year of a file of one; none typed takes the file's own year.
    std::optional<int> year;
    if (const std::string t = trim(typed.ano); !t.empty() && parseWhole(t) != 0)
        year = static_cast<int>(parseWhole(t));
    ProjectJournal journal(projectDir, {name + ".db", name + ".dbf",
                                        census == 1 ? tables::kCenso1Counted : tables::kCenso2Counted,
                                        detailsFile.filename().string()});
    // A failure throws: the journal puts everything back.
    CensusImport result = importCensus(appDir, projectDir, uf, census, textFile, fmt, year, feedback);
    ProjectDetails details = readProjectDetails(detailsFile);
    CensusDetails& c = census == 1 ? details.census1 : details.census2;
    c = typed;
    if (!year && result.report.years.size() == 1)
        c.ano = year4(result.report.years.front());
    result.year = c.ano;
    c.arquivo = result.file;
    c.registros = result.recordCount;
    writeProjectDetails(detailsFile, details);
    journal.commit();
    return result;
}

namespace {

const char* const kGroupFailure = "Não foi possível agrupar os censos.\n\nErro original: ";
const char* const kGroupedTables[] = {tables::kTCensos0, tables::kTCensos1, tables::kTotUf, tables::kTotUfm};

// Both censuses imported, with as many rows each.
void checkCensusesPaired(const fs::path& projectDir)
{
    const long long rows1 = censusRows(projectDir, 1), rows2 = censusRows(projectDir, 2);
    if (rows1 < 0 || rows2 < 0 || !fileExists(projectDir / tables::kCenso1) || !fileExists(projectDir / tables::kCenso2))
        throw Error("Os dois censos devem ser importados antes do agrupamento");
    if (rows1 != rows2)
        throw Error("O número de linhas importadas nos dois censos deve ser o mesmo");
}

// The grouping joins on the age groups: a table of another shape would give
// an empty or partial Tot_UF that looks like a result.
void checkAgeGroupTable(const fs::path& appDir)
{
    const fs::path faixasFile = appDir / "DBPadrao" / tables::kFaixas;
    try {
        const std::string problem = ageGroupsProblem(readTable(faixasFile));
        if (!problem.empty())
            throw Error(problem);
    } catch (const std::exception& e) {
        throw Error("A tabela de faixas etárias " + faixasFile.string() + " não está como o agrupamento precisa: " +
                        e.what() + ".\n\nRefaça-a (ela é criada com o sistema) e agrupe de novo.",
                    Error::Shown::Error);
    }
}

// The four grouped tables, removed and copied anew from their templates.
void freshGroupedTables(const fs::path& templates, const fs::path& projectDir)
{
    const char* const fix = "\n\nConfira o espaço livre no disco e a permissão de gravação da pasta do projeto.";
    for (const char* f : kGroupedTables) {
        std::error_code ec;
        const fs::path old = resolveFile(projectDir / f);
        if (!fs::remove(old, ec) && ec && fileExists(old))
            throw Error("Não foi possível apagar o arquivo " + shownPath(old) + ": " + ec.message() + "." + fix,
                        Error::Shown::Error);
    }
    const std::pair<const char*, const char*> copies[] = {{tables::kCensos, tables::kTCensos0},
                                                          {tables::kCensos, tables::kTCensos1},
                                                          {tables::kTotUf, tables::kTotUf},
                                                          {tables::kTotUfm, tables::kTotUfm}};
    for (const auto& [tpl, target] : copies) {
        try {
            copyTemplate(templates / tpl, projectDir / target, CopyMode::DeleteThenCreate);
        } catch (const WriteError&) {
            throw; // named with its cause by the grouping
        } catch (const Error& e) {
            throw Error("A tabela modelo " + shownPath(templates / tpl) + " não pôde ser copiada: " +
                            decodeText(e.what()) + "\n\nReinstale as tabelas modelo da pasta DBVazio.",
                        Error::Shown::Error);
        }
    }
}

struct GroupedCensuses {
    Table t0, t1, totUf, totUfm;
};

// The four statements of the grouping, done in one pass over the two long
// tables instead of through the SQL engine (a state of 853 municipalities
// groups in a fraction of the time), with the same rows in the same order:
//  TCensos0 = census 1 joined with census 2 on UF, MUN and IDADE, in the
//             order of census 1 (municipalities in only one census dropped);
//  TCensos1 = those rows with the group whose IDADE0..IDADE1 (three-digit
//             texts) enclose their age, age "081" left out;
//  Tot_UF / Tot_UFM = their sums by UF, FAIXA / UF, MUN, FAIXA, ascending.
GroupedCensuses groupRows(const fs::path& appDir, const fs::path& projectDir, Feedback* feedback)
{
    const fs::path templates = appDir / "DBVazio";
    // A blank count would be grouped as 0: the long tables are read strictly.
    const Table c1 = readTable(projectDir / tables::kCenso1, {}, BlankCells::Damaged),
                c2 = readTable(projectDir / tables::kCenso2, {}, BlankCells::Damaged);
    const Table faixas = readTable(appDir / "DBPadrao" / tables::kFaixas);
    const auto col = [](const Table& t, const char* name) { return static_cast<std::size_t>(t.field(name)); };
    const std::size_t aUf = col(c1, "UF"), aMun = col(c1, "MUN"), aAge = col(c1, "IDADE"), aH = col(c1, "HOM"),
                      aM = col(c1, "MUL");
    const std::size_t bUf = col(c2, "UF"), bMun = col(c2, "MUN"), bAge = col(c2, "IDADE"), bH = col(c2, "HOM"),
                      bM = col(c2, "MUL");
    const std::size_t fF = col(faixas, "FAIXA"), f0 = col(faixas, "IDADE0"), f1 = col(faixas, "IDADE1");

    std::unordered_multimap<std::string, std::size_t> second;
    second.reserve(c2.size());
    const auto key = [](const Row& r, std::size_t u, std::size_t m, std::size_t a) {
        return r[u].toText() + '\x1F' + r[m].toText() + '\x1F' + r[a].toText();
    };
    for (std::size_t i = 0; i < c2.size(); ++i)
        second.emplace(key(c2.rows[i], bUf, bMun, bAge), i);

    const auto number = [](const Value& v) { return v.isNull() ? Value() : Value(v.toDouble()); };
    GroupedCensuses g{Table(readSchema(templates / tables::kCensos)), Table(), Table(readSchema(templates / tables::kTotUf)),
                      Table(readSchema(templates / tables::kTotUfm))};
    g.t1 = Table(g.t0.fields);
    using Sums = std::array<double, 4>;
    std::map<std::pair<std::string, std::string>, Sums> byUf;
    std::map<std::tuple<std::string, std::string, std::string>, Sums> byMun;
    std::map<std::string, std::vector<std::string>> groupsOfAge;
    const auto groupsOf = [&](const std::string& age) -> const std::vector<std::string>& {
        auto it = groupsOfAge.find(age);
        if (it == groupsOfAge.end()) {
            std::vector<std::string> codes;
            for (const Row& f : faixas.rows)
                if (age >= f[f0].toText() && age <= f[f1].toText())
                    codes.push_back(f[fF].toText());
            it = groupsOfAge.emplace(age, std::move(codes)).first;
        }
        return it->second;
    };
    for (std::size_t r = 0; r < c1.size(); ++r) {
        const Row& a = c1.rows[r];
        const auto [from, to] = second.equal_range(key(a, aUf, aMun, aAge));
        std::vector<std::size_t> matches;
        for (auto it = from; it != to; ++it)
            matches.push_back(it->second);
        std::sort(matches.begin(), matches.end());
        for (std::size_t j : matches) {
            const Row& b = c2.rows[j];
            const std::string uf = a[aUf].toText(), mun = a[aMun].toText(), age = a[aAge].toText();
            g.t0.append({Value(uf), Value(mun), Value(age), Value(), number(a[aH]), number(a[aM]), number(b[bH]),
                         number(b[bM])});
            if (age == "081")
                continue;
            const Sums v = {a[aH].toDouble(), a[aM].toDouble(), b[bH].toDouble(), b[bM].toDouble()};
            for (const std::string& faixa : groupsOf(age)) {
                g.t1.append({Value(uf), Value(mun), Value(age), Value(faixa), number(a[aH]), number(a[aM]),
                             number(b[bH]), number(b[bM])});
                Sums& su = byUf[{uf, faixa}];
                Sums& sm = byMun[{uf, mun, faixa}];
                for (std::size_t k = 0; k < 4; ++k) {
                    su[k] += v[k];
                    sm[k] += v[k];
                }
            }
        }
        if (feedback && r % 1024 == 0) {
            feedback->setProgress(static_cast<long long>(r), static_cast<long long>(c1.size()));
            feedback->processEvents();
        }
    }
    for (const auto& [k, v] : byUf)
        g.totUf.append({Value(k.first), Value(k.second), Value(v[0]), Value(v[1]), Value(v[2]), Value(v[3])});
    for (const auto& [k, v] : byMun)
        g.totUfm.append({Value(std::get<0>(k)), Value(std::get<1>(k)), Value(std::get<2>(k)), Value(v[0]),
                         Value(v[1]), Value(v[2]), Value(v[3])});
    return g;
}

// Every paired municipality has its 17 groups, and the state its 17 sums;
// what is wrong otherwise, or an empty text.
std::string groupedProblem(const fs::path& projectDir)
{
    try {
        const Table uf = readTable(projectDir / tables::kTotUf), ufm = readTable(projectDir / tables::kTotUfm);
        std::set<std::string> muns;
        const int fm = ufm.field("MUN");
        for (const auto& r : ufm.rows)
            muns.insert(r[static_cast<std::size_t>(fm)].toText());
        if (uf.size() != 17)
            return "Tot_UF.dbf tem " + std::to_string(uf.size()) + " linhas em vez das 17 faixas etárias";
        if (muns.empty() || ufm.size() != 17 * muns.size())
            return "Tot_UFM.dbf tem " + std::to_string(ufm.size()) + " linhas para " + std::to_string(muns.size()) +
                   " municípios, e não 17 por município";
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

} // namespace

std::string UnpairedMunicipalities::notice() const
{
    if (empty())
        return {};
    return "Municípios presentes em um só censo ficaram fora do agrupamento e não serão projetados: " + text() +
           ".\n\nSe o código de um município mudou entre os censos, corrija-o num dos arquivos, importe-o de novo "
           "e agrupe outra vez";
}

std::string UnpairedMunicipalities::text() const
{
    std::string t;
    const auto add = [&](const std::vector<std::string>& codes, const char* which) {
        if (codes.empty())
            return;
        if (!t.empty())
            t += "; ";
        for (std::size_t i = 0; i < codes.size(); ++i)
            t += (i ? ", " : "") + codes[i];
        t += which;
    };
    add(onlyIn1, " (só no censo 1)");
    add(onlyIn2, " (só no censo 2)");
    return t;
}

UnpairedMunicipalities unpairedMunicipalities(const fs::path& projectDir)
{
    UnpairedMunicipalities u;
    std::set<std::string> muns[2];
    for (int n = 0; n < 2; ++n) {
        const fs::path wide = projectDir / (censusName(n + 1) + ".db");
        if (!fileExists(wide))
            return u;
        const RecordBytes t(wide); // only the codes are compared, read in place
        if (!t.hasField("MUN"))
            return u;
        const int f = t.field("MUN");
        std::string_view last;
        for (std::size_t r = 0; r < t.size(); ++r) {
            const std::string_view code = t.rawText(r, f);
            if (t.deleted(r) || (r > 0 && code == last))
                continue; // a municipality's rows follow each other
            last = code;
            muns[n].insert(t.text(r, f));
        }
    }
    std::set_difference(muns[0].begin(), muns[0].end(), muns[1].begin(), muns[1].end(), std::back_inserter(u.onlyIn1));
    std::set_difference(muns[1].begin(), muns[1].end(), muns[0].begin(), muns[0].end(), std::back_inserter(u.onlyIn2));
    return u;
}

namespace {

// The grouping proper, inside its journal.
UnpairedMunicipalities groupInJournal(const fs::path& appDir, const fs::path& projectDir, Dialogs& dialogs,
                                      Feedback* feedback)
{
    // The four grouped tables change together: a failure or a kill half way
    // leaves the grouping done before.
    ProjectJournal journal(projectDir, {tables::kTCensos0, tables::kTCensos1, tables::kTotUf, tables::kTotUfm});
    BusyGuard busy(dialogs);
    JobEndGuard ended(feedback);
    freshGroupedTables(appDir / "DBVazio", projectDir);
    try {
        const GroupedCensuses g = groupRows(appDir, projectDir, feedback);
        writeTable(projectDir / tables::kTCensos0, g.t0);
        writeTable(projectDir / tables::kTCensos1, g.t1);
        writeTable(projectDir / tables::kTotUf, g.totUf);
        writeTable(projectDir / tables::kTotUfm, g.totUfm);
    } catch (const WriteError&) {
        throw;
    } catch (const std::exception& e) {
        throw Error(kGroupFailure + std::string(e.what()), Error::Shown::Error);
    }
    // Anything less than whole is not left behind as a result: not committed,
    // the journal puts the grouping done before back.
    if (const std::string problem = groupedProblem(projectDir); !problem.empty())
        throw Error(kGroupFailure + problem + ". Confira se os dois censos têm municípios em comum.",
                    Error::Shown::Error);
    if (feedback)
        feedback->setProgress(1, 1);
    journal.commit();
    // Told, not refused: the others are projected, as when a municipality
    // lacks some other input.
    return unpairedMunicipalities(projectDir);
}

} // namespace

UnpairedMunicipalities groupCensuses(const fs::path& appDir, const fs::path& projectDir, Dialogs& dialogs,
                                     Feedback* feedback)
{
    checkCensusesPaired(projectDir);
    checkAgeGroupTable(appDir);
    try {
        return groupInJournal(appDir, projectDir, dialogs, feedback);
    } catch (const WriteError& e) {
        // The cause first: a full disk is no fault of the censuses.
        throw Error(decodeText(e.what()) + ".\n\nConfira o espaço livre no disco e a permissão de gravação da "
                    "pasta do projeto.", Error::Shown::Error);
    }
}

} // namespace demovia
