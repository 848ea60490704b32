#pragma once
#include "data/error.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace demovia {

namespace fs = std::filesystem;

// A write that the system refused (disk full, no permission, ...): the text
// names the file, cause() is the system's own words ("No space left on device").
class WriteError : public Error {
public:
    WriteError(const std::string& text, std::string cause) : Error(text), m_cause(std::move(cause)) {}
    const std::string& cause() const { return m_cause; }

private:
    std::string m_cause;
};

// How far a commit goes before it returns.
enum class Durability {
    Deferred, // renamed into place; the disk catches up later (or at syncDeferredWrites)
    Synced    // file and folder on disk before commit returns: what the user typed or imported
};

// The one door for every file the program writes. The bytes go to a temporary
// "~{name}.{n}.tmp" beside the target, created exclusively, and commit renames
// it over the target: a crash or a full disk never leaves a half file under a
// real name. The target's permission bits are kept; a new file gets the usual
// 0666 less the umask. The name written is the one on disk, whatever its case.
// An uncommitted temporary is removed when the object goes.
class AtomicFile {
public:
    // Throws WriteError when the temporary cannot be made.
    explicit AtomicFile(const fs::path& target);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    const fs::path& target() const { return m_target; }
    // For a library that writes by file name: it may write (and truncate) this
    // path until commit.
    const fs::path& temporaryPath() const { return m_tmp; }

    // Appends; throws WriteError with the system's cause.
    void write(std::string_view bytes);
    // Overwrites bytes already written (a header completed at the end).
    void writeAt(std::size_t offset, std::string_view bytes);
    // Puts the file in place of the target. Throws WriteError; the target is
    // then as it was.
    void commit(Durability durability);

private:
    [[noreturn]] void fail(const std::string& what, int err);

    fs::path m_target, m_tmp;
    int m_fd = -1;
    bool m_committed = false;
};

// The whole file through the door in one call. Throws WriteError.
void writeFileAtomically(const fs::path& target, std::string_view bytes,
                         Durability durability = Durability::Deferred);

// While one lives, deferred commits are remembered; finish() puts all of them
// on disk at once (a run's tables: one wait at the end, not one per table).
class DeferredSync {
public:
    DeferredSync();
    ~DeferredSync(); // without finish(): forgets the list, syncs nothing
    DeferredSync(const DeferredSync&) = delete;
    DeferredSync& operator=(const DeferredSync&) = delete;
    // Syncs every file committed since, then their folders. Throws WriteError.
    void finish();
};

// What the user typed or imported: Synced, but Deferred while a DeferredSync
// lives (a run's edits, synced with the run at its end).
Durability userDurability();

// True for the name of a temporary file of the door.
bool isAtomicWriteLeftover(const std::string& fileName);
// Removes the temporaries a killed writer left in the folder (not its sub-folders).
// Returns how many were removed. Only call it while no other process writes there.
int removeAtomicWriteLeftovers(const fs::path& dir);

// The text of a failure for a message's "Erro original: ": the system's cause
// of a WriteError, else the error's text.
std::string originalError(const std::exception& e);

#ifdef DEMOVIA_FAULT_POINT
// The fault point of the door, built only with DEMOVIA_FAULT_POINT (the build
// tree, for the tests and the benchmarks); without it nothing here exists and
// the environment is never read. The n-th commit from now (1 = the next one)
// fails as a full disk would (Fail) or kills the process half way through,
// leaving its temporary file behind (Kill). n <= 0 switches it off.
// The environment sets it for a whole process: DEMOVIA_FAIL_WRITE=n or
// DEMOVIA_ABORT_WRITE=n, counted from the start; or =NAME (2015.dbf), the
// first write of the file of that name.
enum class WriteFault { Fail, Kill };
void setWriteFault(WriteFault kind, long long n);
// Commits tried by this process so far.
long long atomicWriteCount();
#endif

} // namespace demovia
