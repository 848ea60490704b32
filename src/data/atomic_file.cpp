/*
 * Writes every file through a temporary beside the target that commit renames over it, and changes
 * growing tables in place with appendInPlace and cutInPlace. A process-wide Pending record,
 * guarded by its mutex, counts the live DeferredSync scopes and collects the paths that Deferred
 * commits and appends leave unsynced. DeferredSync::finish takes that list and fsyncs each file
 * once, then each folder. Paths are recorded only while at least one scope lives, and the list is
 * dropped when the last scope ends. With DEMOVIA_FAULT_POINT built in, each commit and append
 * first asks nextWriteFault whether to fail or kill the process half way.
 */
#include "data/atomic_file.h"
#include "data/project_guard.h"

#include "data/atomic_append.h"

#include "data/table.h"
#include "data/text_util.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <set>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace demovia {

namespace {

// strerror(0) reads as success, so a zero code is reported as EIO and a message never names no
// cause.
std::string systemCause(int err) { return std::strerror(err ? err : EIO); }

// Syncs one file or folder by name; 0 or the error.
int syncPath(const fs::path& p, bool folder)
{
    // fsync needs a descriptor, so folders are opened read-only with O_DIRECTORY; syncing the
    // folder is what puts a rename inside it on disk.
    const int fd = ::open(p.c_str(), (folder ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
    if (fd < 0)
        return errno;
    // errno is taken before close, which could overwrite it.
    int err = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return err;
}

// A bare name such as "2015.dbf" has an empty parent; "." stands in so the temporary and the
// folder sync both get a real folder.
fs::path folderOf(const fs::path& file)
{
    fs::path dir = file.parent_path();
    return dir.empty() ? fs::path(".") : dir;
}

// The commits waiting for DeferredSync::finish.
struct Pending {
    std::mutex lock;
    // Live DeferredSync objects; Deferred paths are remembered only while this is above zero.
    int scopes = 0;
    // May hold the same path more than once; finish skips the repeats.
    std::vector<fs::path> files;
};

Pending& pending()
{
    static Pending p;
    return p;
}

#ifdef DEMOVIA_FAULT_POINT
// Which commit fails or dies, counted over the whole process.
struct FaultPoint {
    std::mutex lock;
    long long writes = 0;
    long long failAt = 0; // commit number that fails; 0 none
    long long killAt = 0; // commit number that dies half way; 0 none
    std::string failName, killName; // or the first commit of the file of that name

    FaultPoint()
    {
        // A whole number sets the commit count (0 or negative means none); any other text, such as
        // "2015.DBF", becomes a lowercased file name.
        auto fromEnv = [](const char* name, long long& at, std::string& file) {
            const char* v = std::getenv(name);
            if (!v || !*v)
                return;
            char* end = nullptr;
            const long long n = std::strtoll(v, &end, 10);
            if (end && *end == '\0')
                at = n > 0 ? n : 0;
            else
                file = lowerAscii(v);
        };
        fromEnv("DEMOVIA_FAIL_WRITE", failAt, failName);
        fromEnv("DEMOVIA_ABORT_WRITE", killAt, killName);
    }
};

FaultPoint& faultPoint()
{
    static FaultPoint f;
    return f;
}

// The fault point's verdict on the next commit of target.
void nextWriteFault(const fs::path& target, bool& fail, bool& die)
{
    FaultPoint& fp = faultPoint();
    std::lock_guard<std::mutex> g(fp.lock);
    // Every commit and append is counted, faulty or not, so setWriteFault's n is measured from
    // this running total.
    const long long n = ++fp.writes;
    fail = n == fp.failAt;
    die = n == fp.killAt;
    // A name matches once: it is cleared, so only the first commit of that file is hit.
    if (!fp.failName.empty() || !fp.killName.empty()) {
        const std::string name = lowerAscii(target.filename().string());
        if (name == fp.failName) {
            fail = true;
            fp.failName.clear();
        }
        if (name == fp.killName) {
            die = true;
            fp.killName.clear();
        }
    }
}
#endif

} // namespace

#ifdef DEMOVIA_FAULT_POINT
void setWriteFault(WriteFault kind, long long n)
{
    FaultPoint& f = faultPoint();
    std::lock_guard<std::mutex> g(f.lock);
    (kind == WriteFault::Fail ? f.failAt : f.killAt) = n > 0 ? f.writes + n : 0;
}

long long atomicWriteCount()
{
    FaultPoint& f = faultPoint();
    std::lock_guard<std::mutex> g(f.lock);
    return f.writes;
}
#endif

// ---- AtomicFile ---------------------------------------------------------------

AtomicFile::AtomicFile(const fs::path& target) : m_target(resolveFile(target))
{
    // One generator shared by all objects; the mutex is needed because mt19937_64 is not safe to
    // call from two threads at once.
    static std::mutex rngLock;
    static std::mt19937_64 rng{std::random_device{}()};
    const fs::path dir = folderOf(m_target);
    const std::string base = "~" + m_target.filename().string() + ".";
    // Exclusive: never a file someone else holds, never through a planted link.
    for (int attempt = 0; m_fd < 0; ++attempt) {
        unsigned long long n;
        {
            std::lock_guard<std::mutex> g(rngLock);
            // The suffix is below one billion, e.g. "~2015.dbf.123456789.tmp".
            n = rng() % 1000000000;
        }
        m_tmp = dir / (base + std::to_string(n) + ".tmp");
        m_fd = ::open(m_tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Only a name clash is retried, up to 17 tries in all; any other error throws at once.
        if (m_fd < 0 && (errno != EEXIST || attempt >= 16)) {
            const int err = errno;
            throw WriteError("Não foi possível criar o arquivo " + m_tmp.string() + ": " + systemCause(err),
                             systemCause(err));
        }
    }
}

AtomicFile::~AtomicFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // Unless the rename in commit succeeded, the temporary is removed, so a throw before it leaves
    // no temporary and the target untouched.
    if (!m_committed)
        ::unlink(m_tmp.c_str());
}

void AtomicFile::fail(const std::string& what, int err)
{
    throw WriteError(what + m_target.string() + ": " + systemCause(err), systemCause(err));
}

void AtomicFile::write(std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(m_fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fail("Não foi possível gravar o arquivo ", n < 0 ? errno : ENOSPC);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// pwrite does not move the file position, so a later write still appends after the last appended
// byte, not after the overwritten header.
void AtomicFile::writeAt(std::size_t offset, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::pwrite(m_fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fail("Não foi possível gravar o arquivo ", n < 0 ? errno : ENOSPC);
        bytes.remove_prefix(static_cast<std::size_t>(n));
        offset += static_cast<std::size_t>(n);
    }
}

void AtomicFile::commit(Durability durability)
{
#ifdef DEMOVIA_FAULT_POINT
    bool failNow = false, die = false;
    nextWriteFault(m_target, failNow, die);
    if (die || failNow) {
        // As a kill or a full disk would leave it: the temporary half written.
        struct stat st {};
        if (::fstat(m_fd, &st) == 0 && ::ftruncate(m_fd, st.st_size / 2) != 0)
            st.st_size = 0; // the whole temporary stays: it is dropped or left behind all the same
        // SIGKILL runs no destructor, so the half temporary stays behind as a real kill would
        // leave it; a plain failure throws and the destructor removes it.
        if (die) {
            ::close(m_fd);
            m_fd = -1;
            ::kill(::getpid(), SIGKILL);
        }
        fail("Não foi possível gravar o arquivo ", ENOSPC);
    }
#endif
    struct stat st {};
    // The existing target's permission bits go onto the temporary before the rename; with no
    // target yet, stat fails and the creation mode stays.
    if (::stat(m_target.c_str(), &st) == 0 && ::fchmod(m_fd, st.st_mode & 07777) != 0)
        fail("Não foi possível gravar o arquivo ", errno);
    // The data is synced before the rename, so the real name never points at bytes that are not
    // yet on disk.
    if (durability == Durability::Synced && ::fsync(m_fd) != 0)
        fail("Não foi possível gravar o arquivo ", errno);
    // m_fd is cleared before checking, so the destructor never closes the descriptor twice; close
    // can report a delayed write failure.
    const int closed = ::close(m_fd);
    m_fd = -1;
    if (closed != 0)
        fail("Não foi possível gravar o arquivo ", errno);
    // The temporary sits in the target's own folder, so rename replaces the target in one step.
    if (::rename(m_tmp.c_str(), m_target.c_str()) != 0)
        fail("Não foi possível substituir o arquivo ", errno);
    // Set right after the rename so the destructor no longer unlinks the temporary name.
    m_committed = true;
    if (durability == Durability::Synced) {
        if (const int err = syncPath(folderOf(m_target), true))
            fail("Não foi possível gravar o arquivo ", err);
    } else {
        // Without a live DeferredSync nothing would ever sync this path, so it is not remembered.
        Pending& p = pending();
        std::lock_guard<std::mutex> g(p.lock);
        if (p.scopes > 0)
            p.files.push_back(m_target);
    }
}

void writeFileAtomically(const fs::path& target, std::string_view bytes, Durability durability)
{
    AtomicFile file(target);
    file.write(bytes);
    file.commit(durability);
}

// ---- in place -------------------------------------------------------------------

namespace {

// An open file changed in place; every failure names it with the system's cause.
class InPlace {
public:
    // Opens without O_CREAT: a missing target throws rather than being created.
    explicit InPlace(const fs::path& target) : m_target(resolveFile(target))
    {
        m_fd = ::open(m_target.c_str(), O_WRONLY | O_CLOEXEC);
        if (m_fd < 0)
            fail(errno);
    }
    ~InPlace()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    InPlace(const InPlace&) = delete;
    InPlace& operator=(const InPlace&) = delete;

    void writeAt(std::size_t offset, std::string_view bytes)
    {
        while (!bytes.empty()) {
            const ssize_t n = ::pwrite(m_fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
            if (n <= 0)
                fail(n < 0 ? errno : ENOSPC);
            bytes.remove_prefix(static_cast<std::size_t>(n));
            offset += static_cast<std::size_t>(n);
        }
    }
    void cut(std::size_t size)
    {
        if (::ftruncate(m_fd, static_cast<off_t>(size)) != 0)
            fail(errno);
    }
    // Like commit without a rename: the name does not change, so no folder sync is needed.
    void finish(Durability durability)
    {
        if (durability == Durability::Synced && ::fsync(m_fd) != 0)
            fail(errno);
        const int closed = ::close(m_fd);
        m_fd = -1;
        if (closed != 0)
            fail(errno);
        if (durability == Durability::Deferred) {
            Pending& p = pending();
            std::lock_guard<std::mutex> g(p.lock);
            if (p.scopes > 0)
                p.files.push_back(m_target);
        }
    }
    const fs::path& target() const { return m_target; }
    int fd() const { return m_fd; }

private:
    [[noreturn]] void fail(int err)
    {
        throw WriteError("Não foi possível gravar o arquivo " + m_target.string() + ": " + systemCause(err),
                         systemCause(err));
    }

    fs::path m_target;
    int m_fd = -1;
};

} // namespace

// The tail is written before the count: were the count written first, a kill between them would
// count bytes never written.
void appendInPlace(const fs::path& target, std::size_t end, std::string_view tail, std::size_t commitOffset,
                   std::string_view commitBytes)
{
    InPlace file(target);
#ifdef DEMOVIA_FAULT_POINT
    bool failNow = false, die = false;
    nextWriteFault(file.target(), failNow, die);
    if (die || failNow) {
        // As a kill or a full disk would leave it: half the tail, no new count.
        file.writeAt(end, tail.substr(0, tail.size() / 2));
        if (die)
            ::kill(::getpid(), SIGKILL);
        throw WriteError("Não foi possível gravar o arquivo " + file.target().string() + ": " + systemCause(ENOSPC),
                         systemCause(ENOSPC));
    }
#endif
    file.writeAt(end, tail);
    file.writeAt(commitOffset, commitBytes);
    file.finish(Durability::Deferred);
}

// Truncates first so bytes beyond size from the broken append are gone before the tail is
// rewritten; synced because it repairs the file.
void cutInPlace(const fs::path& target, std::size_t size, std::string_view tail)
{
    InPlace file(target);
    file.cut(size);
    file.writeAt(size, tail);
    file.finish(Durability::Synced);
}

// ---- DeferredSync ---------------------------------------------------------------

Durability userDurability()
{
    Pending& p = pending();
    std::lock_guard<std::mutex> g(p.lock);
    return p.scopes > 0 ? Durability::Deferred : Durability::Synced;
}

DeferredSync::DeferredSync()
{
    Pending& p = pending();
    std::lock_guard<std::mutex> g(p.lock);
    ++p.scopes;
}

// Nested scopes share one list; it is cleared only when the outermost scope ends, and an inner
// finish syncs the outer scope's files too.
DeferredSync::~DeferredSync()
{
    Pending& p = pending();
    std::lock_guard<std::mutex> g(p.lock);
    if (--p.scopes == 0)
        p.files.clear();
}

void DeferredSync::finish()
{
    std::vector<fs::path> files;
    {
        Pending& p = pending();
        std::lock_guard<std::mutex> g(p.lock);
        // Swapped out under the lock so the slow syncs run without holding it; commits made
        // meanwhile go to the fresh list.
        files.swap(p.files);
    }
    std::set<fs::path> seen, folders;
    for (const fs::path& f : files) {
        if (!seen.insert(f).second)
            continue;
        folders.insert(folderOf(f));
        // A file replaced again since was synced by its own commit or is in the list again.
        const int err = syncPath(f, false);
        // ENOENT is tolerated: the file was removed or renamed away after its commit.
        if (err && err != ENOENT)
            throw WriteError("Não foi possível gravar o arquivo " + f.string() + ": " + systemCause(err),
                             systemCause(err));
    }
    // Folders come after their files so the renames they hold are synced last.
    for (const fs::path& d : folders)
        if (const int err = syncPath(d, true))
            throw WriteError("Não foi possível gravar a pasta " + d.string() + ": " + systemCause(err),
                             systemCause(err));
}

// ---- leftovers --------------------------------------------------------------------

bool isAtomicWriteLeftover(const std::string& name)
{
    // "~{name}.{digits}.tmp"
    if (name.size() < 8 || name[0] != '~' || name.compare(name.size() - 4, 4, ".tmp") != 0)
        return false;
    // Example "~a.1.tmp": end = 4, the last dot before it is at 2, and "1" is all digits.
    const std::size_t end = name.size() - 4;
    const std::size_t dot = name.rfind('.', end - 1);
    // Rejects an empty name part ("~.1.tmp") and an empty number ("~ab..tmp").
    if (dot == std::string::npos || dot < 2 || dot + 1 == end)
        return false;
    for (std::size_t i = dot + 1; i < end; ++i)
        if (name[i] < '0' || name[i] > '9')
            return false;
    return true;
}

void renameInOneStep(const fs::path& from, const fs::path& to)
{
    // A single rename with no copy fallback, so a move across file systems fails with the system's
    // cause.
    if (::rename(from.c_str(), to.c_str()) != 0) {
        const int err = errno;
        throw WriteError("Não foi possível renomear " + from.string() + " para " + to.string() + ": " +
                             systemCause(err),
                         systemCause(err));
    }
}

int removeAtomicWriteLeftovers(const fs::path& dir)
{
    int removed = 0;
    std::error_code ec;
    // An unreadable folder yields 0; an entry whose type or removal fails is skipped.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code e2;
        if (it->is_regular_file(e2) && isAtomicWriteLeftover(it->path().filename().string()) &&
            fs::remove(it->path(), e2))
            ++removed;
    }
    return removed;
}

std::string originalError(const std::exception& e)
{
    if (auto w = dynamic_cast<const WriteError*>(&e))
        return w->cause();
    return e.what();
}

} // namespace demovia
