// Step 6: the projection itself, year after year from census 2, with the
// checks before it and, for seven steps, the pro-rating of every year.
#include "engine/calculo.h"
#include "data/census.h"
#include "data/table_catalogue.h"

#include "data/error.h"
#include "data/project_guard.h"
#include "engine/table_query.h"
#include "data/growing_table.h"
#include "results/charts.h"
#include "results/run_summary.h"
#include "data/text_util.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <cstring>
#include <ctime>
#include <exception>
#include <thread>
#include <unordered_map>

namespace demovia::calculo {

std::optional<std::vector<CensusTotals>> countedTotalsOf(const fs::path& projectDir)
{
    try {
        return countedCensusTotals(projectDir);
    } catch (const Error&) {
        return std::nullopt; // a damaged table: the chart says so when it reads it
    }
}

namespace {

long long secondsOfDay()
{
    std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    return t.tm_hour * 3600LL + t.tm_min * 60LL + t.tm_sec;
}

const std::string kSurvivalMissing = "Você deve especificar o arquivo de sobreviventes ao nascer.\n\n"
                                     "Abra a janela \"Projeção do censo\" e, com a guia \"Rel. de Sobrev. ao Nasc.\"\n"
                                     "selecionada, clique no botão \"Importa\"";

std::string copyFailed(const Step& step, const std::string& name)
{
    return "Não foi possível copiar o arquivo " + step.folderText() + name + "\n\n" +
           "Ele pode estar em uso por outra aplicação." + "\n\n" + "Não será possível continuar";
}

// Rows of one municipality placed by age; each age exactly once.
class ByAge {
public:
    ByAge(const std::vector<std::string>& muns, const char* table) : m_table(table), m_filled(muns.size() * kAges, 0)
    {
        for (std::size_t i = 0; i < muns.size(); ++i)
            m_index.emplace(muns[i], i);
    }
    // The slot of (mun, age), or -1 when the municipality is not projected.
    long long slot(std::string_view mun, double age)
    {
        // A municipality's rows follow each other: its place is looked up once.
        if (!m_looked || mun != m_lastMun) {
            m_looked = true;
            m_lastMun = mun;
            auto it = m_index.find(m_lastMun);
            m_lastIndex = it == m_index.end() ? -1 : static_cast<long long>(it->second);
        }
        if (m_lastIndex < 0)
            return -1;
        const auto at = static_cast<std::size_t>(m_lastIndex);
        const int a = static_cast<int>(age);
        if (a < 0 || a >= kAges || a != age || m_filled[at * kAges + a])
            throw Error("Idade inválida ou repetida (" + formatGeneral(age) + ") no município " + std::string(mun) +
                        " de " + m_table);
        const std::size_t s = at * kAges + static_cast<std::size_t>(a);
        m_filled[s] = 1;
        return static_cast<long long>(s);
    }
    void requireAll(const std::vector<std::string>& muns) const
    {
        for (std::size_t i = 0; i < m_filled.size(); ++i)
            if (!m_filled[i])
                throw Error("Falta a idade " + age3(static_cast<long long>(i % kAges)) + " do município " +
                            muns[i / kAges] + " em " + m_table);
    }

private:
    std::string m_table;
    std::vector<char> m_filled;
    std::unordered_map<std::string, std::size_t> m_index;
    bool m_looked = false;
    std::string m_lastMun;
    long long m_lastIndex = -1;
};

} // namespace

double maleShareOfBirths(const std::string& sexRatioText)
{
    const std::string text = trim(sexRatioText);
    if (text.empty())
        throw Error("'' não é um valor numérico válido");
    const double ratio = Value(text).toDouble();
    return divide(ratio, ratio + 100, "razão de sexo ao nascimento");
}

std::string clockText(long long seconds)
{
    const long long h = seconds / 3600, m = seconds % 3600 / 60, s = seconds % 60;
    return formatMask(h, "00") + ":" + formatMask(m, "00") + ":" + formatMask(s, "00");
}

namespace {

bool enoughInput(const ProjectionInput& in)
{
    const std::size_t cells = in.muns.size() * kAges;
    const std::size_t y = static_cast<std::size_t>(std::max(in.years, 0));
    return in.popMale.size() >= cells && in.popFemale.size() >= cells && in.kMale.size() >= cells &&
           in.kFemale.size() >= cells && in.crMale.size() >= 80 * y && in.crFemale.size() >= 80 * y &&
           in.birthMale.size() >= y && in.birthFemale.size() >= y && in.rates.size() >= in.muns.size() * y &&
           (!in.prorate || in.larger.size() >= y + 1);
}

// One year of every municipality from the populations of the year before
// (in.popMale, in.popFemale): the survivors, then the births of the year
// (their rows in births) at age 0; s counts the years from the base year.
void survive(const ProjectionInput& in, std::size_t s, const std::string& yearText, std::vector<Row>& births,
             std::vector<double>& nextMale, std::vector<double>& nextFemale)
{
    births.clear();
    const double* crm = &in.crMale[s * 80];
    const double* crf = &in.crFemale[s * 80];
    for (std::size_t m = 0; m < in.muns.size(); ++m) {
        const std::size_t b = m * kAges;
        const double* pm = &in.popMale[b];
        const double* pf = &in.popFemale[b];
        double* qm = &nextMale[b];
        double* qf = &nextFemale[b];
        for (int a = 1; a <= 79; ++a) {
            qm[a] = pm[a - 1] * crm[a - 1] * in.kMale[b + a];
            qf[a] = pf[a - 1] * crf[a - 1] * in.kFemale[b + a];
        }
        qm[80] = (pm[79] + pm[80]) * crm[79] * in.kMale[b + 80];
        qf[80] = (pf[79] + pf[80]) * crf[79] * in.kFemale[b + 80];

        // Mothers: the women of 15 to 49, mean of the start and the end of the year.
        const auto& rate = in.rates[m * static_cast<std::size_t>(in.years) + s];
        double born = 0;
        for (int g = 0; g < kRates; ++g) {
            double sum = 0;
            for (int x = 15 + 5 * g; x <= 19 + 5 * g; ++x)
                sum += pf[x] + qf[x];
            born += roundHalfEven(sum / 2) * rate[g];
        }
        const double bornMale = born * in.maleShare;
        const double bornFemale = born * (1 - in.maleShare);
        births.push_back({yearText, in.muns[m], roundHalfEven(bornMale), roundHalfEven(bornFemale)});
        qm[0] = bornMale * in.birthMale[s] * in.kMale[b];
        qf[0] = bornFemale * in.birthFemale[s] * in.kFemale[b];
    }
}

// The year table of the run: codes, groups and ages are the same every year,
// only the year and the populations are formatted anew.
class YearTable {
public:
    YearTable(const fs::path& templ, const std::vector<std::string>& muns)
        : m_image(readSchema(templ), muns.size() * kAges), m_wholeMale(m_image.size()), m_wholeFemale(m_image.size())
    {
        const Table layout(m_image.fields());
        fAno = layout.field("ano"), fHomInt = layout.field("hom_int"), fMulInt = layout.field("mul_int"),
        fHomDec = layout.field("hom_dec"), fMulDec = layout.field("mul_dec");
        const int fMun = layout.field("mun"), fFaixa = layout.field("faixa"), fIdade = layout.field("idade");
        for (std::size_t m = 0; m < muns.size(); ++m)
            for (int a = 0; a < kAges; ++a) {
                const std::size_t r = m * kAges + static_cast<std::size_t>(a);
                m_image.setText(r, fMun, muns[m]);
                m_image.setText(r, fFaixa, age3(a / 5 + 1));
                m_image.setNumber(r, fIdade, a);
            }
    }

    // The year's cell, the same on every row: checked and laid out once,
    // before the rows are filled.
    void prepare(int year)
    {
        const auto& f = m_image.fields();
        m_image.setText(0, fAno, std::to_string(year));
        m_yearCell.assign(m_image.cell(0, fAno), static_cast<std::size_t>(f[static_cast<std::size_t>(fAno)].width));
    }

    // Rows [from, to) of the year prepared; the whole persons are kept for
    // the checks. Rows apart may be filled at the same time.
    void fillRows(std::size_t from, std::size_t to, const std::vector<double>& men, const std::vector<double>& women)
    {
        for (std::size_t c = from; c < to; ++c) {
            m_wholeMale[c] = roundHalfEven(men[c]);
            m_wholeFemale[c] = roundHalfEven(women[c]);
            std::memcpy(m_image.cell(c, fAno), m_yearCell.data(), m_yearCell.size());
        }
        // A column at a time. A number that does not fit is named by
        // setNumber, going row by row, as the first that a single pass meets.
        const std::size_t n = to - from;
        if (m_image.setNumbers(fHomInt, from, n, m_wholeMale.data() + from) &&
            m_image.setNumbers(fMulInt, from, n, m_wholeFemale.data() + from) &&
            m_image.setNumbers(fHomDec, from, n, men.data() + from) &&
            m_image.setNumbers(fMulDec, from, n, women.data() + from))
            return;
        for (std::size_t c = from; c < to; ++c) {
            m_image.setNumber(c, fHomInt, m_wholeMale[c]);
            m_image.setNumber(c, fMulInt, m_wholeFemale[c]);
            m_image.setNumber(c, fHomDec, men[c]);
            m_image.setNumber(c, fMulDec, women[c]);
        }
    }
    std::size_t size() const { return m_image.size(); }
    void write(const fs::path& file) { m_image.write(file); }
    const std::vector<double>& wholeMale() const { return m_wholeMale; }
    const std::vector<double>& wholeFemale() const { return m_wholeFemale; }

private:
    TableImage m_image;
    std::vector<double> m_wholeMale, m_wholeFemale;
    std::string m_yearCell;
    int fAno = 0, fHomInt = 0, fMulInt = 0, fHomDec = 0, fMulDec = 0;
};

// A year's rows formatted in chunks by whichever thread is free: the
// computing thread and, between its writes, the writing one.
class FillJob {
public:
    FillJob(YearTable& table, const std::vector<double>& men, const std::vector<double>& women)
        : m_table(table), m_men(men), m_women(women), m_rows(table.size())
    {
    }
    // Takes chunks until none is left.
    void help()
    {
        for (;;) {
            const std::size_t from = m_next.fetch_add(kChunk);
            if (from >= m_rows)
                return;
            try {
                m_table.fillRows(from, std::min(from + kChunk, m_rows), m_men, m_women);
            } catch (...) {
                const std::lock_guard<std::mutex> lock(m_errorLock);
                if (!m_error || from < m_errorFrom)
                    m_error = std::current_exception(), m_errorFrom = from;
            }
        }
    }
    bool allTaken() const { return m_next.load() >= m_rows; }
    // Once every chunk is done: the error of the first row that met one, as a
    // single pass would have met it.
    void rethrow() const
    {
        if (m_error)
            std::rethrow_exception(m_error);
    }

private:
    static constexpr std::size_t kChunk = 2048;
    YearTable& m_table;
    const std::vector<double>& m_men;
    const std::vector<double>& m_women;
    const std::size_t m_rows;
    std::atomic<std::size_t> m_next{0};
    std::mutex m_errorLock;
    std::exception_ptr m_error;
    std::size_t m_errorFrom = 0;
};

// Writes a year's table, then its births, which list the year, on a thread of
// its own while the next year is computed: a run cut short anywhere leaves
// the years it finished, each with its births, and nothing else listed.
// Between two writes the thread helps format the next year (offer).
class YearWriter {
public:
    YearWriter(Step& step, GrowingTable& births) : m_step(step), m_births(births), m_thread([this] { work(); }) {}
    ~YearWriter()
    {
        {
            const std::lock_guard<std::mutex> lock(m_lock);
            m_stopping = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    YearWriter(const YearWriter&) = delete;
    YearWriter& operator=(const YearWriter&) = delete;

    bool busy() const { return m_posted; }

    // The births' rows join the table here, on the writing thread: the table
    // is touched by one thread at a time.
    // written: what the year's tables being in place lets count (the checks
    // and the summary take the year), on the same thread, after them.
    template <class Written>
    void start(YearTable& table, std::vector<Row>& births, const std::string& yearText, Written written)
    {
        m_yearText = yearText;
        m_failedFile.clear();
        m_failure = nullptr;
        {
            const std::lock_guard<std::mutex> lock(m_lock);
            m_task = [this, &table, &births, written] {
                std::string file;
                try {
                    for (const Row& r : births)
                        m_births.append(r);
                    file = m_yearText + ".dbf";
                    table.write(m_step.table(file));
                    file = tables::kNascSexo;
                    m_births.write(m_step.table(file));
                    file.clear();
                    written();
                } catch (...) {
                    m_failedFile = file;
                    m_failure = std::current_exception();
                }
            };
            m_taskDone = false;
        }
        m_posted = true;
        m_wake.notify_all();
    }

    // Writes what the run keeps besides its years (its summary): work writes
    // the files, their names told in turn through file, so that a failure
    // names the one that failed. Waited for with finish, as a year.
    void startOther(std::function<void(std::string& file)> work)
    {
        m_failedFile.clear();
        m_failure = nullptr;
        {
            const std::lock_guard<std::mutex> lock(m_lock);
            m_task = [this, work = std::move(work)] {
                std::string file;
                try {
                    work(file);
                } catch (...) {
                    m_failedFile = file.empty() ? std::string("?") : file;
                    m_failure = std::current_exception();
                }
            };
            m_taskDone = false;
        }
        m_posted = true;
        m_wake.notify_all();
    }

    // Waits for the year under way. A file that cannot be replaced is
    // reported as a failed copy would be, with the system's cause; false
    // then. An error before any file (a birth that does not fit) is thrown.
    bool finish()
    {
        {
            std::unique_lock<std::mutex> lock(m_lock);
            m_done.wait(lock, [this] { return m_taskDone; });
        }
        m_posted = false;
        if (!m_failure)
            return true;
        if (m_failedFile.empty())
            std::rethrow_exception(m_failure);
        try {
            std::rethrow_exception(m_failure);
        } catch (const Error& e) {
            m_step.dialogs.setBusy(false);
            m_step.writeError = originalError(e);
            // A year's table is named by its year; any other file by its name.
            m_step.writeFailed(copyFailed(m_step, m_failedFile == m_yearText + ".dbf" ? m_yearText : m_failedFile));
            return false;
        }
    }

    // The writing thread takes chunks of job when it has nothing to write;
    // withdraw() returns once it no longer does.
    void offer(FillJob& job)
    {
        {
            const std::lock_guard<std::mutex> lock(m_lock);
            m_job = &job;
        }
        m_wake.notify_all();
    }
    void withdraw()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_job = nullptr;
        m_done.wait(lock, [this] { return !m_helping; });
    }

private:
    void work()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        for (;;) {
            m_wake.wait(lock, [this] { return m_stopping || m_task || (m_job && !m_job->allTaken()); });
            if (m_task) {
                const std::function<void()> task = std::move(m_task);
                m_task = nullptr;
                lock.unlock();
                task();
                lock.lock();
                m_taskDone = true;
                m_done.notify_all();
            } else if (m_job && !m_job->allTaken()) {
                FillJob* job = m_job;
                m_helping = true;
                lock.unlock();
                job->help();
                lock.lock();
                m_helping = false;
                m_done.notify_all();
            } else if (m_stopping) {
                return;
            }
        }
    }

    Step& m_step;
    GrowingTable& m_births;
    std::string m_yearText, m_failedFile;
    std::exception_ptr m_failure;
    bool m_posted = false; // a write started and not yet waited for
    std::mutex m_lock;
    std::condition_variable m_wake, m_done;
    std::function<void()> m_task;
    bool m_taskDone = true, m_stopping = false, m_helping = false;
    FillJob* m_job = nullptr;
    std::thread m_thread; // last: started once the rest is in place
};

} // namespace

namespace {
bool earlierRunCleared(Step& step, ProjectionInput& in); // below, with the reading
} // namespace

void projectYears(Step& step, ProjectionInput& in)
{
    if (!enoughInput(in))
        throw Error("Dados insuficientes para a projeção");
    const fs::path templates = step.ctx.appDir / "DBVazio";
    const int base = step.ctx.settings.baseYear;
    const std::size_t n = in.muns.size();
    std::vector<double> nextMale(n * kAges), nextFemale(n * kAges);
    GrowingTable births(readSchema(templates / tables::kNascSexo));
    // Two tables: one is written while the other takes the next year.
    YearTable first(templates / tables::kPsFinais, in.muns);
    YearTable yearTables[2] = {first, std::move(first)};
    std::vector<Row> yearBirths[2];
    step.yearChecks = std::make_unique<YearChecks>(loadCheckThresholds(step.ctx.appDir, step.dialogs));
    step.yearChecks->holdInputs(std::move(in.interp), std::move(in.fatorK));
    std::vector<SummaryRow> summary;
    summary.reserve(n * static_cast<std::size_t>(in.years));

    const long long startSeconds = secondsOfDay();
    const std::string startText = clockText(startSeconds);
    step.monitor.setProgressRange(in.years);
    step.monitor.setProgress(0);
    step.dialogs.setBusy(true);

    // A year counts once its files are in place.
    // Taken on the writing thread, once the year's files are in place: the
    // checks and the summary are touched by one thread at a time.
    auto countYear = [&](int done) {
        return [&, done] {
            const int year = base + done + 1;
            const YearTable& table = yearTables[done % 2];
            step.yearChecks->addYear(year, in.muns, table.wholeMale().data(), table.wholeFemale().data());
            addSummaryYear(summary, year, in.muns, table.wholeMale().data(), table.wholeFemale().data());
        };
    };
    auto yearWritten = [&](int done) {
        const int year = base + done + 1;
        step.outcome.projectedYears.push_back(year);
        // Kept from the first year on: a step that ends early keeps its years listed.
        step.outcome.firstProjectedYear = step.outcome.projectedYears.front();
        step.lastYearWritten = done + 1 == in.years;

        step.monitor.setProgress(done + 1);
        long long elapsed = secondsOfDay() - startSeconds;
        if (elapsed < 0)
            elapsed += 24 * 3600; // past midnight
        step.monitor.setRemainingTime(clockText(static_cast<long long>(in.years) * elapsed / (done + 1) - elapsed));
        step.monitor.processEvents();
    };

    try {
        YearWriter writer(step, births);
        for (int done = 0; done < in.years && !step.monitor.stopped(); ++done) {
            const int year = base + done + 1;
            const std::string yearText = year4(year);
            std::vector<Row>& born = yearBirths[done % 2];
            survive(in, static_cast<std::size_t>(done), yearText, born, nextMale, nextFemale);
            if (in.prorate) {
                const auto& u = in.larger[static_cast<std::size_t>(done + 1)];
                prorate(nextMale.data(), n, u.data(), year, false);
                prorate(nextFemale.data(), n, u.data() + kAges, year, true);
            }
            {
                // Formatting the numbers is most of a year's work: the writing
                // thread, once the year before is written, takes its share.
                YearTable& table = yearTables[done % 2];
                table.prepare(year);
                FillJob job(table, nextMale, nextFemale);
                writer.offer(job);
                job.help();
                writer.withdraw();
                job.rethrow();
            }
            in.popMale.swap(nextMale);
            in.popFemale.swap(nextFemale);

            if (writer.busy()) {
                if (!writer.finish())
                    return;
                yearWritten(done - 1);
                if (step.monitor.stopped())
                    break; // as if this year had not begun
            }
            if (!earlierRunCleared(step, in))
                return; // nothing of this run written
            writer.start(yearTables[done % 2], born, yearText, countYear(done));
            if (done + 1 == in.years || step.monitor.stopped()) {
                if (!writer.finish())
                    return;
                yearWritten(done);
            }
        }
        if (!earlierRunCleared(step, in))
            return;
        // The summary of the years done, for the readers of totals, written
        // while the checks measure the inputs they hold.
        writer.startOther([&](std::string& file) {
            file = kRunSummaryTable;
            writeRunSummary(step.table(kRunSummaryTable), templates / kRunSummaryTable, summary);
            if (!in.censusTotals.empty()) {
                file = kCensusTotalsTable;
                const auto counted = in.countedTotals.valid() ? in.countedTotals.get() : std::nullopt;
                writeCensusTotals(step.table(kCensusTotalsTable), templates / kCensusTotalsTable, in.censusTotals,
                                  counted ? *counted : std::vector<CensusTotals>{});
            }
        });
        step.yearChecks->measureHeldInputs();
        if (!writer.finish())
            return;
    } catch (...) {
        step.dialogs.setBusy(false);
        throw; // the years finished stay listed, with their births
    }

    endProjection(step, startText);
}

void endProjection(Step& step, const std::string& startText)
{
    if (!step.outcome.projectedYears.empty())
        step.outcome.firstProjectedYear = step.outcome.projectedYears.front();
    const std::string endText = clockText(secondsOfDay());
    step.dialogs.setBusy(false);
    step.monitor.appendLine("Horário inicial: " + startText);
    step.monitor.appendLine("Horário final: " + endText);
    step.monitor.appendLine("Saindo... ");
}

namespace {

// The municipalities' fertility by year, and how far the projection goes.
struct FertilityInput {
    const Table* table = nullptr; // tef_mun.dbf, as the run wrote it
    int rateColumn[kRates] = {};  // trf_0 .. trf_6 in it
    std::optional<int> horizon; // nullopt: the last year could not be told
    int years = 0;
    // rows of each municipality by year: [s] for the year base + 1 + s
    std::unordered_map<std::string, std::vector<const Row*>> byMunicipality;

    bool complete(const std::string& mun) const
    {
        auto it = byMunicipality.find(mun);
        if (it == byMunicipality.end())
            return false;
        for (const Row* r : it->second)
            if (!r)
                return false;
        return true;
    }
};

// How far each state input lets the run go, in years after the base year,
// and which inputs stop it there.
struct Horizon {
    int years = 0;
    std::string reason;
    std::size_t inputs = 0; // how many inputs end there
};

Horizon horizonOf(const std::vector<std::pair<int, std::string>>& reaches)
{
    Horizon h;
    h.years = reaches.front().first;
    for (const auto& r : reaches)
        h.years = std::min(h.years, r.first);
    std::vector<std::string> names;
    for (const auto& r : reaches)
        if (r.first == h.years && std::find(names.begin(), names.end(), r.second) == names.end())
            names.push_back(r.second);
    for (std::size_t i = 0; i < names.size(); ++i)
        h.reason += (i == 0 ? "" : i + 1 == names.size() ? " e " : ", ") + names[i];
    h.inputs = names.size();
    return h;
}

const std::string kFertilityName = "as taxas de fecundidade da UF (tx_fec.dbf)";
const std::string kSurvivalName = "as relações de sobrevivência ao nascer (rel_nas.dbf)";
const std::string kProjectionName = "a população projetada da UF (pop_proj.dbf)";

// reaches: the years the other state inputs cover.
void readFertility(const Table& table, std::vector<std::pair<int, std::string>> reaches, int base,
                   FertilityInput& f, Horizon& horizon)
{
    // The rows read where they are, in the file's order: of two rows for one
    // municipality and year the first is taken, as it would be after a stable
    // sort by year and municipality.
    f.table = &table;
    const int fano = table.field("ano"), fmun = table.field("mun");
    for (int g = 0; g < kRates; ++g)
        f.rateColumn[g] = table.field("trf_" + std::to_string(g));
    table.field("tft"); // the table must have it, as every table of rates
    const ResultSet last = maxOf(table, "ano");
    if (!last.rows.empty() && !last.rows[0].empty() && !last.rows[0][0].isNull()) {
        const long long y = static_cast<long long>(last.rows[0][0].toDouble()) - base;
        reaches.insert(reaches.begin(), {static_cast<int>(std::min<long long>(y, 100000)), kFertilityName});
        horizon = horizonOf(reaches);
        f.horizon = horizon.years;
    }
    f.years = f.horizon ? std::max(*f.horizon, 0) : 0;
    std::vector<const Row*>* slots = nullptr;
    std::string slotsMun;
    for (const Row& r : table.rows) {
        // A municipality's rows follow each other: its slots are looked up once.
        const std::string* code = r[static_cast<std::size_t>(fmun)].text();
        if (!slots || !code || *code != slotsMun) {
            slotsMun = r[static_cast<std::size_t>(fmun)].toText();
            slots = &f.byMunicipality[slotsMun];
            slots->resize(static_cast<std::size_t>(f.years), nullptr);
        }
        const long long s = static_cast<long long>(r[static_cast<std::size_t>(fano)].toDouble()) - base - 1;
        if (s >= 0 && s < f.years && !(*slots)[static_cast<std::size_t>(s)])
            (*slots)[static_cast<std::size_t>(s)] = &r;
    }
}

// The checks before the projection: the municipalities with every input, the
// user asked whether to go on without the others. Empty when the step stops.
std::vector<std::string> selectMunicipalities(Step& step, const Table& interp, const Table& k,
                                              const Table& fertilityTable, const FertilityInput& f)
{
    Checks checks;
    bool ok = checks.interpolated(countBy(interp, "mun", "qtd_idades"));
    ok = ok && checks.kFactors(countBy(k, "mun", "qtd_idades"));
    // Which municipalities have rates counts, not their order: no sort.
    ok = ok && checks.fertility(selectOrdered(fertilityTable, {"mun"}, {}),
                                [&](const std::string& mun) { return f.complete(mun); });
    if (!ok) {
        step.stop(checks.emptyMessage);
        return {};
    }
    checks.singleCensus(unpairedMunicipalities(step.ctx.projectDir).text());
    if (checks.anyMarked() && !step.dialogs.confirm(checks.confirmation()))
        return {};
    std::vector<std::string> muns = checks.selected();
    if (muns.empty())
        step.stop("Nenhum município disponível para projeção");
    return muns;
}

// With NascSexo.dbf empty no year is listed any more: the earlier run's year
// tables go, so that none of them can pass for a year of this run, and the
// first year of this run is recorded before its first table is written. The
// files are removed on a thread of their own while the first year is
// computed (in.clearing), and waited for before it is written.
bool clearEarlierRun(Step& step, int base, ProjectionInput& in)
{
    if (!step.freshTable(tables::kNascSexo, tables::kNascSexo)) {
        step.writeFailed(copyFailed(step, tables::kNascSexo));
        return false;
    }
    std::vector<fs::path> earlier = yearTableFiles(step.ctx.projectDir);
    for (const char* derived : {kRunSummaryTable, kCensusTotalsTable})
        if (fileExists(step.table(derived)))
            earlier.push_back(resolveFile(step.table(derived)));
    in.clearing = std::async(std::launch::async, [earlier = std::move(earlier), dir = step.ctx.projectDir,
                                                  folder = step.folderText(),
                                                  base]() -> std::optional<ProjectionInput::ClearFailure> {
        for (const fs::path& old : earlier) {
            std::error_code ec;
            fs::remove(old, ec);
            if (ec)
                return ProjectionInput::ClearFailure{"Não foi possível apagar a tabela " + old.filename().string() +
                                                         " da projeção anterior.\n\nFeche o programa que a usa e "
                                                         "processe novamente",
                                                     ec.message()};
        }
        try {
            recordFirstProjectedYear(dir, base + 1);
        } catch (const Error& e) {
            return ProjectionInput::ClearFailure{
                "Não foi possível gravar o primeiro ano da projeção em " + folder + "detalhes.ini", originalError(e)};
        }
        return std::nullopt;
    });
    return true;
}

// Waits for the earlier run's tables to be gone (clearEarlierRun); false, the
// run stopped with the cause, when they could not be.
bool earlierRunCleared(Step& step, ProjectionInput& in)
{
    if (!in.clearing.valid())
        return true;
    const std::optional<ProjectionInput::ClearFailure> failed = in.clearing.get();
    if (!failed)
        return true;
    step.dialogs.setBusy(false);
    step.writeError = failed->cause;
    step.writeFailed(failed->message);
    return false;
}

// The years to project are the ones every state input covers; else the run stops and false.
bool horizonCovered(Step& step, const FertilityInput& f, const Horizon& horizon)
{
    const int base = step.ctx.settings.baseYear;
    const int years = f.years;
    if (!f.horizon) {
        step.stop("Não foi possível verificar o ano limite da projeção");
        return false;
    }
    if (years <= 0) {
        step.stop("Não há anos a projetar: as taxas de fecundidade dos municípios e as relações de\n"
                  "sobrevivência ao nascer não vão além do ano base " +
                  std::to_string(base) + ".\n\nVerifique os arquivos da área maior");
        return false;
    }
    step.monitor.appendLine("Último ano projetado: " + std::to_string(base + years) +
                            (horizon.inputs > 1 ? ", até onde vão " : ", até onde vai ") + horizon.reason);
    return true;
}

// The rows of a table by municipality code and age into men and women (81
// per municipality of in.muns); the municipalities left out by the checks
// are passed over, and each age must be there exactly once.
void placeByAge(const Table& t, const char* table, const char* menField, const char* womenField,
                const std::vector<std::string>& muns, std::vector<double>& men, std::vector<double>& women)
{
    men.assign(muns.size() * kAges, 0);
    women.assign(muns.size() * kAges, 0);
    ByAge place(muns, table);
    const int fm = t.field("mun"), fa = t.field("idade"), fh = t.field(menField), fw = t.field(womenField);
    for (const Row& r : t.rows) {
        const Value& mun = r[fm];
        const std::string* code = mun.text();
        const long long s = place.slot(code ? std::string_view(*code) : std::string_view(mun.toText()), r[fa].toDouble());
        if (s < 0)
            continue;
        men[s] = r[fh].toDouble();
        women[s] = r[fw].toDouble();
    }
    place.requireAll(muns);
}

void placeYearly(const ResultSet& cr, const ResultSet& survival, const FertilityInput& f, ProjectionInput& in)
{
    const int fh = column(cr, "cr_hom"), fw = column(cr, "cr_mul");
    for (const Row& r : cr.rows) {
        in.crMale.push_back(r[fh].toDouble());
        in.crFemale.push_back(r[fw].toDouble());
    }
    const int bh = column(survival, "hom"), bw = column(survival, "mul");
    for (const Row& r : survival.rows) {
        in.birthMale.push_back(r[bh].toDouble());
        in.birthFemale.push_back(r[bw].toDouble());
    }
    const int* col = f.rateColumn;
    const auto years = static_cast<std::size_t>(f.years);
    in.rates.resize(in.muns.size() * years);
    for (std::size_t m = 0; m < in.muns.size(); ++m) {
        const auto& slots = f.byMunicipality.at(in.muns[m]);
        for (std::size_t s = 0; s < years; ++s)
            for (int g = 0; g < kRates; ++g)
                in.rates[m * years + s][g] = (*slots[s])[col[g]].toDouble();
    }
}

} // namespace

std::optional<ProjectionInput> readProjectionInput(Step& step)
{
    if (!step.has(tables::kRelNas) || !step.has(tables::kRelNasMean)) {
        step.stop(kSurvivalMissing);
        return std::nullopt;
    }
    const int base = step.ctx.settings.baseYear;
    ProjectionInput in;
    in.prorate = step.ctx.settings.stepsToRun >= 7;
    if (in.prorate) {
        in.larger = readLargerArea(step.table(tables::kPopProj));
        for (auto& row : in.larger)
            for (double& v : row)
                v = roundHalfEven(v); // whole persons
    }

    step.monitor.insertStep("Verificando arquivos...");
    // Each input is read once; the reading statements' results are computed over them.
    const Table fertilityTable = step.written.take(step.table(tables::kTefMun));
    Table interpTable = step.written.take(step.table(tables::kInterp));
    Table kTable = step.written.take(step.table(tables::kFatorK));
    // Survival row i is the interval from its year to the next: the rows
    // before census 2 are not projected.
    ResultSet survival;
    {
        const Table means = readTable(step.table(tables::kRelNasMean));
        const std::vector<int> years = stateRowYears(means, base, tables::kRelNas);
        if (!years.empty() && years.front() > base) {
            step.stop("As relações de sobrevivência ao nascer (" + std::string(tables::kRelNas) +
                      ") começam em " + std::to_string(years.front()) + ", depois do ano do censo 2, " +
                      std::to_string(base) +
                      ".\n\nImporte as relações de sobrevivência a partir do ano do censo 2");
            return std::nullopt;
        }
        const int fh = means.field("hom"), fm = means.field("mul");
        survival.columns = {"hom", "mul"};
        for (std::size_t r = 0; r < means.rows.size(); ++r)
            if (years[r] >= base)
                survival.rows.push_back({means.rows[r][static_cast<std::size_t>(fh)],
                                         means.rows[r][static_cast<std::size_t>(fm)]});
    }
    const ResultSet cr = selectOrdered(step.written.take(step.table(tables::kCrUfp)), {"ano", "idade", "cr_hom", "cr_mul"},
                                       {"ano", "idade"});
    std::vector<std::pair<int, std::string>> reaches = {
        {static_cast<int>(cr.rows.size() / 80), kProjectionName},
        {static_cast<int>(survival.rows.size()), kSurvivalName}};
    if (in.prorate)
        reaches.push_back({static_cast<int>(in.larger.size()) - 1, kProjectionName});
    FertilityInput fertility;
    Horizon horizon;
    readFertility(fertilityTable, reaches, base, fertility, horizon);

    in.muns = selectMunicipalities(step, interpTable, kTable, fertilityTable, fertility);
    if (in.muns.empty())
        return std::nullopt;

    step.monitor.insertStep("Projeção...");
    // Everything that can refuse the run is read and checked while the earlier
    // run's results are still there: a refusal leaves them listed.
    if (!horizonCovered(step, fertility, horizon))
        return std::nullopt;
    // Every input placed by municipality code, never by position alone.
    placeByAge(interpTable, tables::kInterp, "hom2", "mul2", in.muns, in.popMale, in.popFemale);
    placeByAge(kTable, tables::kFatorK, "k_hom", "k_mul", in.muns, in.kMale, in.kFemale);
    placeYearly(cr, survival, fertility, in);
    in.years = fertility.years;
    in.maleShare = maleShareOfBirths(step.ctx.sexRatioText);
    in.censusTotals = censusTotals(interpTable);
    // Summed while steps 1 to 4 ran, when they were (startEarlyWork).
    in.countedTotals = step.countedTotals.valid()
                           ? std::move(step.countedTotals)
                           : std::async(std::launch::async, [dir = step.ctx.projectDir] { return countedTotalsOf(dir); });
    in.interp = std::move(interpTable);
    in.fatorK = std::move(kTable);
    if (!clearEarlierRun(step, base, in))
        return std::nullopt;
    return in;
}

void stepProjection(Step& step)
{
    std::optional<ProjectionInput> in = readProjectionInput(step);
    if (in)
        projectYears(step, *in);
}

} // namespace demovia::calculo
