/*
 * Keeps one writer per project folder and lets a change that a killed process cut short be undone.
 * ProjectLock::acquire takes an exclusive, non-blocking flock on the folder itself. It records the
 * lock in a process-wide map keyed by canonical folder and process id, so repeated acquires in one
 * process share one object, and the lock is let go with the last shared_ptr. ProjectJournal copies
 * the files a change will touch into ~diario and writes a marker that makes the copies count.
 * commit then removes the marker, or the destructor rolls the change back. recoverProject undoes a
 * leftover journal, clears leftovers of atomic writes and cuts a torn append of the births table.
 */
#include "data/project_guard.h"

#include "data/growing_table.h"
#include "data/table_catalogue.h"

#include "data/error.h"
#include "data/ini_file.h"
#include "data/project_details.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace demovia {

// ---- lock --------------------------------------------------------------------------

namespace {

// The locks this process holds, by folder. A child made by fork() inherits
// the map but not the right to the locks: entries of another process do not count.
struct Held {
    // Compared with getpid, so an entry inherited across fork is ignored and the child takes its
    // own flock.
    pid_t pid = 0;
    // Weak, so the map never keeps a lock alive; the destructor erases the entry once it has
    // expired.
    std::weak_ptr<ProjectLock> lock;
};
std::mutex g_locksMutex;
std::map<std::string, Held>& heldLocks()
{
    static std::map<std::string, Held> m;
    return m;
}

// Canonical when it resolves, otherwise absolute, with trailing separators dropped, so
// "Trabalho/ABC/" and "Trabalho/ABC" share one entry; a lone "/" is kept.
std::string folderKey(const fs::path& dir)
{
    std::error_code ec;
    fs::path p = fs::weakly_canonical(dir, ec);
    if (ec)
        p = fs::absolute(dir, ec);
    std::string s = p.lexically_normal().string();
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

// Folders from projectFolder end with a separator, so their filename is empty and the parent's is
// taken: ".../Trabalho/ABC/" gives "ABC".
std::string projectNameOf(const fs::path& dir)
{
    fs::path p = dir;
    if (p.filename().empty())
        p = p.parent_path();
    return p.filename().string();
}

} // namespace

std::shared_ptr<ProjectLock> ProjectLock::acquire(const fs::path& projectDir)
{
    const std::string key = folderKey(projectDir);
    // Held through the whole acquire, so two threads cannot both open and flock the same folder.
    std::lock_guard<std::mutex> g(g_locksMutex);
    {
        // A second flock on a new descriptor of the same folder would fail with EWOULDBLOCK even
        // within this process, so a live lock of this process is returned instead.
        Held& h = heldLocks()[key];
        if (h.pid == ::getpid())
            if (auto held = h.lock.lock())
                return held;
    }

    const std::string name = projectNameOf(projectDir);
    // The lock is on the folder itself: no file of its own to leave behind.
    const int fd = ::open(key.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        // errno is saved at once, before building the message can change it.
        const int err = errno;
        throw Error("Não foi possível reservar o projeto " + name + " para gravação: a pasta " + key +
                    " não pôde ser aberta.\n\nVerifique se ela existe e pode ser lida.\n\nErro original: " +
                    std::strerror(err));
    }
    // LOCK_NB makes a held lock fail at once instead of waiting; the descriptor is closed before
    // throwing.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK)
            throw Error("O projeto " + name +
                        " está sendo usado por outro processo: um comando do demovia-cli ou o programa Demovia "
                        "com esse projeto aberto.\n\nAguarde o fim desse processo, ou feche o projeto no outro "
                        "programa, e tente novamente");
        throw Error("Não foi possível reservar o projeto " + name + " para gravação.\n\nErro original: " +
                    std::strerror(err));
    }
    std::shared_ptr<ProjectLock> lock(new ProjectLock(key, fd));
    // Replaces any stale entry, whether expired or left by a parent process.
    heldLocks()[key] = Held{::getpid(), lock};
    return lock;
}

ProjectLock::~ProjectLock()
{
    std::lock_guard<std::mutex> g(g_locksMutex);
    // When the destructor runs, this lock's weak_ptr has already expired; an entry holding a
    // newer, live lock for the key is kept.
    auto it = heldLocks().find(m_key);
    if (it != heldLocks().end() && it->second.lock.expired())
        heldLocks().erase(it);
    if (m_fd >= 0)
        ::close(m_fd); // releases the flock
}

// The project of a table is the folder directly holding it, when that folder has detalhes.ini; the
// path is made absolute but not canonical.
std::optional<fs::path> projectFolderOf(const fs::path& table)
{
    std::error_code ec;
    fs::path folder = fs::absolute(table, ec).parent_path();
    if (ec || folder.empty())
        return std::nullopt;
    if (!fileExists(folder / tables::kDetails))
        return std::nullopt;
    return folder;
}

std::vector<std::shared_ptr<ProjectLock>> lockProjectsOf(const std::vector<fs::path>& tables)
{
    std::vector<std::shared_ptr<ProjectLock>> locks;
    // If one acquire throws, the locks already taken are released as the vector unwinds.
    for (const auto& t : tables)
        if (auto folder = projectFolderOf(t))
            locks.push_back(ProjectLock::acquire(*folder)); // the same folder twice: the lock held
    return locks;
}

// ---- journal -------------------------------------------------------------------------

namespace {

constexpr const char* kJournalDir = "~diario";
constexpr const char* kJournalMarker = "diario.ini";

fs::path journalDir(const fs::path& projectDir) { return projectDir / kJournalDir; }

void removeJournalDir(const fs::path& dir)
{
    std::error_code ec;
    fs::remove_all(dir, ec);
}

} // namespace

// Order matters: an older journal is replayed, the folder is emptied, the copies are made and only
// then is the marker written.
ProjectJournal::ProjectJournal(const fs::path& projectDir, const std::vector<std::string>& files)
    : m_dir(journalDir(projectDir))
{
    // An unfinished change of a killed process comes first.
    rollBackJournal(projectDir);
    removeJournalDir(m_dir);
    std::error_code ec;
    fs::create_directory(m_dir, ec);
    if (ec)
        throw Error("Não foi possível criar a pasta " + m_dir.string() + "\n\nErro original: " + ec.message());
    // One line per file: "1 name" when it was copied aside, "0 name" when it did not exist.
    std::string marker;
    try {
        for (const auto& name : files) {
            // A copy is stored under the name the resolved file has on disk; a missing file is
            // recorded under the name the caller gave.
            const fs::path real = resolveFile(projectDir / name);
            if (fs::is_regular_file(real, ec)) {
                const std::string onDisk = real.filename().string();
                writeFileAtomically(m_dir / onDisk, readFileBytes(real));
                marker += "1 " + onDisk + "\n";
            } else {
                marker += "0 " + name + "\n";
            }
        }
        // The marker makes the journal count: before it, nothing has changed.
        writeFileAtomically(m_dir / kJournalMarker, marker);
    } catch (...) {
        // Before the marker nothing had changed, so the half-made journal is dropped and the error
        // passed on.
        removeJournalDir(m_dir);
        throw;
    }
}

// Repeated calls do nothing after the first success.
void ProjectJournal::commit()
{
    if (m_done)
        return;
    // Removing the marker is the moment the change is made.
    std::error_code ec;
    fs::remove(m_dir / kJournalMarker, ec);
    // m_done stays false on failure, so the destructor still rolls the change back.
    if (ec)
        throw Error("Não foi possível concluir a gravação em " + m_dir.parent_path().string() +
                    "\n\nErro original: " + ec.message());
    m_done = true;
    removeJournalDir(m_dir);
}

// Without a commit the files go back to their copies; errors are swallowed because a destructor
// must not throw.
ProjectJournal::~ProjectJournal()
{
    if (m_done)
        return;
    try {
        rollBackJournal(m_dir.parent_path());
    } catch (const std::exception&) {
        // left for the next writer's recovery
    }
}

// Returns true only when a marker was found and its lines replayed.
bool rollBackJournal(const fs::path& projectDir)
{
    const fs::path dir = journalDir(projectDir);
    const fs::path markerFile = dir / kJournalMarker;
    std::error_code ec;
    if (!fs::is_regular_file(markerFile, ec)) {
        if (fs::exists(dir, ec))
            removeJournalDir(dir); // copies made before the marker: nothing had changed
        return false;
    }
    const std::string text = readFileBytes(markerFile);
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        // A line needs a 0 or 1, a blank and at least one character of name; anything else is
        // skipped.
        if (line.size() < 3 || (line[0] != '0' && line[0] != '1') || line[1] != ' ')
            continue;
        const std::string name = line.substr(2);
        // Names with '/', ".", or ".." are skipped, so each target is named directly inside the
        // project folder.
        if (name.find('/') != std::string::npos || name == "." || name == "..")
            continue;
        const fs::path target = resolveFile(projectDir / name);
        if (line[0] == '1') {
            // "1" puts the copy back; "0" removes a file that the change created.
            writeFileAtomically(target, readFileBytes(dir / name));
        } else if (fs::exists(target, ec) && !fs::remove(target, ec)) {
            // Throwing here leaves the marker in place, so the next recovery tries again.
            throw Error("Não foi possível desfazer a gravação interrompida de " + target.string() +
                        "\n\nErro original: " + ec.message());
        }
    }
    // The marker goes only after every line has been replayed.
    fs::remove(markerFile, ec);
    removeJournalDir(dir);
    return true;
}

// ---- recovery ------------------------------------------------------------------------

void recoverProject(const fs::path& projectDir)
{
    // The journal is undone first, so the leftover clean-up and the births check see the files as
    // they were before the change.
    rollBackJournal(projectDir);
    removeAtomicWriteLeftovers(projectDir);
    // The births grow a year at a time in place: a kill during an append
    // leaves bytes past the records the header counts.
    if (const fs::path births = projectDir / tables::kNascSexo; fileExists(births))
        cutTornAppend(births);
}

// Year tables are regular files whose names are eight characters: four digits, then ".dbf" in any
// case, such as "2031.DBF". They are returned in directory order.
std::vector<fs::path> yearTableFiles(const fs::path& projectDir)
{
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::directory_iterator it(projectDir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string n = it->path().filename().string();
        if (n.size() != 8)
            continue;
        bool digits = true;
        for (int i = 0; i < 4; ++i)
            digits = digits && n[i] >= '0' && n[i] <= '9';
        std::string ext = n.substr(4);
        for (char& c : ext)
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        std::error_code e2;
        if (digits && ext == ".dbf" && it->is_regular_file(e2))
            files.push_back(it->path());
    }
    return files;
}

// Only ano1_proj of [projecao] is written, through IniFile; every other key of the file is left as
// it was.
void recordFirstProjectedYear(const fs::path& projectDir, int firstYear)
{
    const fs::path file = projectDetailsFile(projectDir);
    IniFile ini = IniFile::load(file);
    ini.write("projecao", "ano1_proj", std::to_string(firstYear));
    ini.save(file);
}

} // namespace demovia
