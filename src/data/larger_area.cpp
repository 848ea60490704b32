/*
 * Imports a state's series (population by sex and age, fertility rates, or birth survival ratios)
 * from a file into the project table made from its DBVazio template. importLargerArea reads one
 * UF's rows, checks every value's range, fills the template's fields by position, then writes
 * under a file snapshot and a project journal, so a failure restores the old files. Survival
 * ratios also get buildAveragedSurvival's table of means within the same journal.
 */
#include "data/larger_area.h"

#include "data/encoding.h"

#include "data/import_messages.h"
#include "data/error.h"
#include "data/project.h"
#include "data/project_guard.h"
#include "data/sql_engine.h"
#include "data/table_catalogue.h"
#include "data/text_util.h"
#include "data/value_ranges.h"


namespace demovia {


const char* largerAreaFile(LargerAreaTable t)
{
    switch (t) {
    case LargerAreaTable::PopProj: return tables::kPopProj;
    case LargerAreaTable::TxFec: return tables::kTxFec;
    case LargerAreaTable::RelNas: return tables::kRelNas;
    }
    return "";
}

int largerAreaValues(LargerAreaTable t)
{
    switch (t) {
    // Ages 0 to 80 for men, then the same for women, as the layout shows.
    case LargerAreaTable::PopProj: return 162;
    case LargerAreaTable::TxFec: return 7;
    case LargerAreaTable::RelNas: return 2;
    }
    return 0;
}

std::string largerAreaLayout(LargerAreaTable t)
{
    switch (t) {
    case LargerAreaTable::PopProj: return "UF;HOM_0 … HOM_80;MUL_0 … MUL_80";
    case LargerAreaTable::TxFec: return "UF;TRF_0 … TRF_6";
    case LargerAreaTable::RelNas: return "UF;HOM;MUL";
    }
    return "";
}

namespace {

// The rows read, as the table keeps them: the values after UF, then the year.
struct StateRows {
    // Row r's year is years[r] when years is not empty; values[r] holds the fields after UF.
    std::vector<int> years; // empty: the file gave none
    std::vector<std::vector<double>> values;
    ReadReport report;
};

StateRows readStateRows(LargerAreaTable table, const fs::path& file, int uf, const NumberFormat& fmt,
                        bool fromInfantMortality)
{
    StateRows out;
    switch (table) {
    case LargerAreaTable::PopProj: {
        StateSeriesRead r = readStateProjection(file, uf, fmt);
        // Each row is the men's values followed by the women's, the order HOM_0 … MUL_80 has in
        // the table.
        for (std::size_t i = 0; i < r.men.size(); ++i) {
            std::vector<double> v(r.men[i].begin(), r.men[i].end());
            v.insert(v.end(), r.women[i].begin(), r.women[i].end());
            out.values.push_back(std::move(v));
        }
        out.years = std::move(r.years);
        out.report = std::move(r.report);
        break;
    }
    case LargerAreaTable::TxFec: {
        FertilityRead r = readFertility(file, uf, fmt);
        for (const auto& rates : r.rates)
            out.values.emplace_back(rates.begin(), rates.end());
        out.years = std::move(r.years);
        out.report = std::move(r.report);
        break;
    }
    case LargerAreaTable::RelNas: {
        SurvivalRead r = readSurvival(file, uf, fromInfantMortality, fmt);
        for (const auto& ratios : r.ratios)
            out.values.emplace_back(ratios.begin(), ratios.end());
        out.years = std::move(r.years);
        out.report = std::move(r.report);
        break;
    }
    }
    return out;
}

// The fields of a template; a template that cannot be read is named with its cause.
std::vector<FieldDef> templateSchema(const fs::path& file)
{
    try {
        return readSchema(file);
    } catch (const std::exception& e) {
        // The reader's own text is decoded for display, and the person is pointed to reinstalling
        // the templates.
        throw Error("A tabela modelo " + shownPath(file) + " não pôde ser lida: " + decodeText(e.what()) +
                        "\n\nReinstale as tabelas modelo da pasta DBVazio.",
                    Error::Shown::Error);
    }
}

// The fixed layouts are checked line by line as they are read; the
// workbooks' values are checked here, by year, before anything is written.
void checkRanges(LargerAreaTable table, const StateRows& read, const fs::path& file)
{
    const ValueRange& range = table == LargerAreaTable::PopProj ? ranges::kCount
                              : table == LargerAreaTable::TxFec ? ranges::kFertilityRate
                                                                : ranges::kBirthSurvival;
    for (std::size_t r = 0; r < read.values.size(); ++r)
        for (std::size_t i = 0; i < read.values[r].size(); ++i) {
            const auto problem = rangeProblem(read.values[r][i], range);
            if (!problem)
                continue;
            std::string field;
            // Index to field name: in the projection index 100 is past the 81 men's fields, so
            // MUL_19; in fertility index 2 is TX_25.
            switch (table) {
            case LargerAreaTable::PopProj: field = (i < 81 ? "HOM_" : "MUL_") + std::to_string(i % 81); break;
            case LargerAreaTable::TxFec: field = "TX_" + std::to_string(15 + 5 * i); break;
            case LargerAreaTable::RelNas: field = i == 0 ? "HOM" : "MUL"; break;
            }
            // A file without years names the row's place among the state's rows, counted from 1.
            const std::string where = r < read.years.size() ? "ano " + std::to_string(read.years[r])
                                                            : "linha " + std::to_string(r + 1) + " da UF";
            // Only the first bad value is reported, scanning rows in order and fields within each.
            throw Error("Arquivo " + file.string() + ", " + where + ", campo " + field + ": " + *problem +
                        ". Corrija o valor no arquivo.");
        }
}

} // namespace

ReadReport importLargerArea(const fs::path& appDir, const fs::path& projectDir, const std::string& uf,
                            LargerAreaTable table, const fs::path& file, const NumberFormat& fmt, Feedback* feedback,
                            bool fromInfantMortality)
{
    const std::string name = largerAreaFile(table);
    // jobEnded is told on every way out, failures included; a total of 0 shows progress of unknown
    // length.
    JobEndGuard ended(feedback);
    if (feedback)
        feedback->setProgress(0, 0);
    // The encoding is refused and the ranges are checked before any file of the project is
    // touched, so a bad file changes nothing.
    refuseUtf16(file);
    // parseWhole throws Error when the state code is not a whole number.
    const StateRows read = readStateRows(table, file, static_cast<int>(parseWhole(uf)), fmt, fromInfantMortality);
    checkRanges(table, read, file);
    Table out = Table(templateSchema(appDir / "DBVazio" / name));
    const auto values = static_cast<std::size_t>(largerAreaValues(table));
    const int fano = out.fieldIndex("ANO");
    // Fields by position: UF first, then the values in the template's order; ANO is set only when
    // the template has it and the file gave years.
    for (std::size_t i = 0; i < read.values.size(); ++i) {
        Row& r = out.append();
        r[0] = Value(uf);
        for (std::size_t v = 0; v < values; ++v)
            r[1 + v] = Value(read.values[i][v]);
        if (fano >= 0 && !read.years.empty())
            r[static_cast<std::size_t>(fano)] = Value(static_cast<double>(read.years[i]));
    }

    const fs::path target = projectDir / name;
    // Survival ratios also replace the means table, so both files are snapshotted and journaled
    // together.
    std::vector<fs::path> kept = {target};
    if (table == LargerAreaTable::RelNas)
        kept.push_back(projectDir / tables::kRelNasMean);
    const FileSnapshot before(kept);
    // rel_nas.dbf and its means in relnas_m.dbf change together, also across a kill.
    std::vector<std::string> names;
    for (const auto& k : kept)
        names.push_back(k.filename().string());
    ProjectJournal journal(projectDir, names);
    try {
        writeTable(target, out, Durability::Synced);
        if (table == LargerAreaTable::RelNas)
            buildAveragedSurvival(appDir, projectDir, uf);
    } catch (const WriteError& e) {
        before.restore();
        throw Error(decodeText(e.what()) + "\n\nConfira o espaço livre no disco e a permissão de gravação da pasta "
                    "do projeto.", Error::Shown::Error);
    } catch (...) {
        before.restore();
        throw;
    }
    // Committed only after every write succeeded; each failure path above leaves it uncommitted.
    journal.commit();
    if (feedback)
        feedback->setProgress(1, 1);
    return read.report;
}

void buildAveragedSurvival(const fs::path& appDir, const fs::path& projectDir, const std::string& uf)
{
    // Averages the project's survival table as it is on disk.
    Table source = readTable(projectDir / tables::kRelNas);
    const int fh = source.field("hom"), fm = source.field("mul"), fy = source.fieldIndex("ano");
    std::vector<double> h, m;
    std::vector<Value> year;
    for (const auto& r : source.rows) {
        h.push_back(r[static_cast<std::size_t>(fh)].toDouble());
        m.push_back(r[static_cast<std::size_t>(fm)].toDouble());
        year.push_back(fy >= 0 ? r[static_cast<std::size_t>(fy)] : Value());
    }

    const fs::path target = projectDir / tables::kRelNasMean;
    Table averaged = Table(templateSchema(appDir / "DBVazio" / tables::kRelNas));
    // By position, as the template gives them: UF, boys, girls, year.
    const int ay = averaged.fieldIndex("ano");
    // Row i is the mean of rows i and i+1, so n rows give n-1 and one or none give an empty table;
    // hom 1.05 and 1.03 give 1.04, with the earlier row's year.
    for (std::size_t i = 0; i + 1 < h.size(); ++i) {
        Row& r = averaged.append();
        r[0] = Value(uf);
        r[1] = Value((h[i] + h[i + 1]) / 2);
        r[2] = Value((m[i] + m[i + 1]) / 2);
        if (ay >= 0)
            r[static_cast<std::size_t>(ay)] = year[i];
    }
    // Written here on its own; inside importLargerArea it falls under that import's snapshot and
    // journal.
    writeTable(target, averaged, Durability::Synced);
}

} // namespace demovia
