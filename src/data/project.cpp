#include "data/project.h"

#include "data/atomic_file.h"
#include "data/error.h"
#include "data/project_guard.h"
#include "data/table_catalogue.h"
#include "data/text_util.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

namespace demovia {

fs::path workFolder(const fs::path& appDir) { return appDir / "Trabalho" / ""; }

fs::path projectFolder(const fs::path& appDir, const std::string& name) { return appDir / "Trabalho" / name / ""; }

std::string folderText(const fs::path& dir)
{
    std::string s = dir.string();
    if (s.empty() || s.back() != '/')
        s += '/';
    return s;
}

// ---- projects -------------------------------------------------------------------

bool isValidProjectName(std::string_view name)
{
    if (name.empty() || name.size() > 8)
        return false;
    for (char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

char projectNameKey(char key)
{
    if (key >= 'a' && key <= 'z')
        key = static_cast<char>(key - 'a' + 'A');
    if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9') || key == 8 || key == 27)
        return key;
    return 0;
}

namespace {

// A project being deleted is first renamed to "~excluindo.{name}": one step that
// takes it out of every list, so that a crash while its files are removed
// never leaves a folder that looks half like a project. No project name
// starts with "~".
constexpr std::string_view kDeletingPrefix = "~excluindo.";

bool isBeingDeleted(const std::string& folderName) { return folderName.starts_with(kDeletingPrefix); }

} // namespace

int finishInterruptedDeletes(const fs::path& appDir)
{
    int finished = 0;
    std::error_code ec;
    std::vector<fs::path> aside;
    for (fs::directory_iterator it(workFolder(appDir), ec), end; !ec && it != end; it.increment(ec))
        if (isBeingDeleted(it->path().filename().string()))
            aside.push_back(it->path());
    for (const auto& dir : aside) {
        std::error_code e2;
        fs::remove_all(dir, e2);
        if (!fs::exists(dir, e2))
            ++finished;
    }
    return finished;
}

std::vector<ProjectEntry> listProjects(const fs::path& appDir)
{
    std::vector<ProjectEntry> list;
    std::error_code ec;
    const fs::path work = workFolder(appDir);
    fs::create_directory(work, ec); // one level; a failure shows as an empty list
    finishInterruptedDeletes(appDir);
    for (fs::directory_iterator it(work, ec), end; !ec && it != end; it.increment(ec)) {
        try {
            if (!it->is_directory() || isBeingDeleted(it->path().filename().string()))
                continue;
            const fs::path details = projectDetailsFile(it->path() / "");
            if (!fileExists(details))
                continue;
            ProjectDetails d = readProjectDetails(details);
            list.push_back({it->path().filename().string(), d.uf, d.obs});
        } catch (const std::exception&) {
            // an unreadable folder is simply not listed
        }
    }
    // The folder's own order is the file system's: by name, as people look for them.
    std::sort(list.begin(), list.end(), [](const ProjectEntry& a, const ProjectEntry& b) { return a.name < b.name; });
    return list;
}

std::vector<std::string> ufChoices(const fs::path& appDir)
{
    Table uf = readTable(appDir / "DBPadrao" / tables::kUf);
    const auto fId = static_cast<std::size_t>(uf.field("id_uf")), fSigla = static_cast<std::size_t>(uf.field("sigla"));
    std::vector<std::string> lines;
    for (const auto& r : uf.rows)
        lines.push_back(r[fSigla].toText() + " (" + uf2(r[fId].toInt()) + ")");
    return lines;
}

namespace {

bool isProject(const fs::path& appDir, const std::string& name)
{
    if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos)
        return false;
    return fileExists(projectDetailsFile(projectFolder(appDir, name)));
}

void makeOpen(AppState& state, const std::string& name, const std::string& uf, const std::string& description)
{
    state.projectDir = projectFolder(state.appDir, name);
    state.caption = "Demovia - " + name;
    state.statusUf = "UF = " + uf;
    state.statusDescription = description;
}

} // namespace

void createProject(AppState& state, const std::string& uf, std::string& name, std::string& description,
                   ProjectDetails& details, const LeaveProject& leave)
{
    name = trim(name);
    description = trim(description);
    state.newProjectMark = true;
    if (trim(uf).empty() || name.empty() || description.empty()) {
        throw Error("Os três campos são obrigatórios");
    }
    if (!isValidProjectName(name)) {
        throw Error("O nome do projeto deve ter de 1 a 8 caracteres, cada um de A a Z ou de 0 a 9");
    }
    for (const auto& p : listProjects(state.appDir))
        if (upperAscii(p.name) == name)
            throw Error("Um nome como o digitado já existe.\n\nEscolha outro");
    // A folder of that name that is no project may hold anything: its files
    // would pass for the new project's tables.
    const fs::path folder = projectFolder(state.appDir, name);
    std::error_code ec;
    if (fs::exists(folder, ec) && !fs::is_empty(folder, ec)) {
        throw Error("Já existe em Trabalho uma pasta " + name + " que não é um projeto.\n\nEscolha outro nome");
    }

    if (state.projectOpen() && leave)
        leave();
    std::shared_ptr<ProjectLock> lock;
    try {
        fs::create_directory(workFolder(state.appDir), ec);
        fs::create_directory(folder, ec);
        lock = ProjectLock::acquire(folder);
        details.uf = trim(uf);
        details.obs = description;
        writeProjectDetails(projectDetailsFile(folder), details);
    } catch (const std::exception& e) {
        throw Error(std::string("Não foi possível configurar o ambiente de trabalho\npara o novo projeto.\n\n"
                                "Erro original: ") + e.what(),
                    Error::Shown::Error);
    }
    makeOpen(state, name, details.uf, description);
    state.lock = std::move(lock);
    state.firstProjectedYear = details.ano1Proj;
}

namespace {

// Two digits naming a state of the registry (uf.dbf); any two digits when the
// registry cannot be read, which its own loading reports.
bool isStateCode(const fs::path& appDir, const std::string& uf)
{
    if (uf.size() != 2 || uf.find_first_not_of("0123456789") != std::string::npos)
        return false;
    Table t;
    try {
        t = readTable(appDir / "DBPadrao" / tables::kUf);
    } catch (const std::exception&) {
        return true;
    }
    const int f = t.fieldIndex("id_uf");
    if (f < 0)
        return true;
    for (const auto& r : t.rows)
        if (r[static_cast<std::size_t>(f)].toText() == std::to_string(std::stoi(uf)))
            return true;
    return false;
}

} // namespace

namespace {
const std::string kNotLoaded = "Nem todos os arquivos do projeto puderam ser carregados.\n\nVerifique se algum "
                               "deles está em uso e tente novamente\n\nErro original: ";
} // namespace

ProjectDetails openProject(AppState& state, const std::string& name, Dialogs& dialogs, const LeaveProject& leave,
                           ProjectAccess access)
{
    if (!isProject(state.appDir, name))
        throw Error("Projeto não encontrado: " + name);
    const fs::path folder = projectFolder(state.appDir, name);
    std::shared_ptr<ProjectLock> lock;
    if (access == ProjectAccess::Write) {
        lock = ProjectLock::acquire(folder); // in use: its Error, a warning
        // What a killed writer left: an unfinished change is undone, its
        // temporary files removed, before anything of the project is read.
        try {
            recoverProject(folder);
        } catch (const std::exception& e) {
            throw Error(kNotLoaded + e.what(), Error::Shown::Error);
        }
    } else {
        // A reader finishes what a killed writer left too, when no writer is at
        // work (as a writer would, under the lock, which it then lets go); with
        // a writer at work it reads as things are.
        try {
            auto writer = ProjectLock::acquire(folder);
            recoverProject(folder);
        } catch (const std::exception&) {
            // in use, or not recoverable now: the writer's next open reports it
        }
    }
    if (state.projectOpen() && leave)
        leave();
    ProjectDetails d;
    std::vector<std::string> problems;
    const fs::path file = projectDetailsFile(projectFolder(state.appDir, name));
    try {
        d = readProjectDetails(file, &problems);
    } catch (const std::exception& e) {
        throw Error(kNotLoaded + e.what(), Error::Shown::Error);
    }
    // The state code has no default to fall back on: every import and step
    // keeps only its rows.
    if (d.uf != ProjectDetails().uf && !isStateCode(state.appDir, d.uf)) {
        throw Error("O projeto " + name + " não pode ser aberto: o valor '" + d.uf +
                        "' da chave uf da seção [projeto] do arquivo " + file.string() +
                        " não é o código de uma UF cadastrada. Corrija o arquivo (por exemplo: uf= 35).",
                    Error::Shown::Error);
    }
    for (const auto& p : problems)
        dialogs.warning(p);
    makeOpen(state, name, d.uf, d.obs);
    state.lock = std::move(lock);
    state.firstProjectedYear = d.ano1Proj;
    return d;
}

void saveProjectDetails(const AppState& state, ProjectDetails details)
{
    if (!state.projectOpen())
        return;
    details.uf = state.ufCode();
    details.obs = state.statusDescription;
    writeProjectDetails(projectDetailsFile(state.projectDir), details);
}

std::vector<int> projectedYears(const fs::path& projectDir, int firstYear)
{
    std::vector<int> years;
    if (firstYear <= 0)
        return years;
    // A year belongs to the latest run when its births are in NascSexo.dbf: the
    // run writes them right after the year's table, and empties the file before
    // its first year (see the projection step).
    std::optional<std::set<long long>> born;
    const fs::path births = projectDir / tables::kNascSexo;
    if (fileExists(births)) {
        const RecordBytes t(births); // only the years are read
        const int fAno = t.field("ano");
        born.emplace();
        // A year's births come together: its text is decoded where it changes.
        std::optional<std::string_view> last;
        for (std::size_t r = 0; r < t.size(); ++r) {
            if (t.deleted(r) || t.rawText(r, fAno) == last)
                continue;
            last = t.rawText(r, fAno);
            try {
                born->insert(parseWhole(t.text(r, fAno)));
            } catch (const Error&) {
                // a row without a year lists nothing
            }
        }
    }
    for (int y = firstYear; fileExists(projectDir / (year4(y) + ".dbf")) && (!born || born->count(y)); ++y)
        years.push_back(y);
    return years;
}

DeleteOutcome deleteProject(const AppState& state, const std::string& name, Dialogs& dialogs)
{
    if (!isProject(state.appDir, name))
        throw Error("Projeto não encontrado: " + name);
    const fs::path folder = projectFolder(state.appDir, name);
    if (state.projectOpen() && folderText(state.projectDir) == folderText(folder))
        throw Error("O projeto " + name + " está aberto e não pode ser excluído.\n\nAbra ou crie outro projeto "
                    "antes de excluí-lo");
    const std::shared_ptr<ProjectLock> lock = ProjectLock::acquire(folder); // in use: its Error
    if (!dialogs.confirm("Você está para excluir o projeto " + name + ".\n\nContinuar"))
        return DeleteOutcome::Declined;
    // An earlier deletion cut short under the same name goes first.
    finishInterruptedDeletes(state.appDir);
    const fs::path here = folder.parent_path(); // the path without its final separator
    const fs::path aside = here.parent_path() / (std::string(kDeletingPrefix) + name);
    // The one step that deletes the project; the lock stays on the folder through the rename.
    try {
        renameInOneStep(here, aside);
    } catch (const WriteError& e) {
        throw Error("Não foi possível excluir o projeto " + name + ": a pasta " + here.string() +
                        " não pôde ser renomeada.\n\nVerifique se ela ou um arquivo dela está aberto em outro "
                        "programa e tente novamente.\n\nErro original: " + e.cause(),
                    Error::Shown::Error);
    }
    std::error_code ec;
    fs::remove_all(aside, ec);
    // What is left of the folder is out of the lists and is removed by the next listing.
    return !ec && !fs::exists(aside, ec) ? DeleteOutcome::Deleted : DeleteOutcome::FolderKept;
}

void refuseTableAsOutput(const fs::path& appDir, const fs::path& output)
{
    const std::string ext = lowerAscii(output.extension().string());
    if (ext != ".dbf" && ext != ".db" && ext != ".ini")
        return;
    std::error_code ec;
    const auto canonicalFolder = [&](const fs::path& p) {
        fs::path c = fs::weakly_canonical(fs::absolute(p, ec), ec);
        return folderText(c.lexically_normal());
    };
    const fs::path file = fs::absolute(output, ec);
    const std::string folder = canonicalFolder(file.parent_path());
    std::string owner;
    if (const auto project = projectFolderOf(file))
        owner = "do projeto " + project->filename().string();
    for (const char* sub : {"", "DBPadrao", "DBVazio"})
        if (owner.empty() && !appDir.empty() && folder == canonicalFolder(appDir / sub))
            owner = "da pasta do programa " + folder;
    if (owner.empty())
        return;
    throw Error("O arquivo de saída " + file.string() + " é uma tabela " + owner +
                ": a exportação a substituiria por texto.\n\nEscolha um arquivo fora das pastas de projetos e do "
                "programa, ou com outra extensão (.txt, .csv, .xlsx)");
}

// ---- FileSnapshot --------------------------------------------------------------

FileSnapshot::FileSnapshot(const std::vector<fs::path>& files)
{
    for (const auto& f : files) {
        Saved s;
        s.path = resolveFile(f);
        std::error_code ec;
        if (fs::is_regular_file(s.path, ec)) {
            std::ifstream in(s.path, std::ios::binary);
            std::ostringstream ss;
            ss << in.rdbuf();
            if (!in && !in.eof())
                throw Error("Não foi possível ler o arquivo " + s.path.string());
            s.bytes = ss.str();
        }
        m_files.push_back(std::move(s));
    }
}

void FileSnapshot::restore() const
{
    for (const auto& f : m_files) {
        if (f.bytes) {
            writeFileAtomically(resolveFile(f.path), *f.bytes);
        } else {
            std::error_code ec;
            fs::remove(resolveFile(f.path), ec);
        }
    }
}

} // namespace demovia
