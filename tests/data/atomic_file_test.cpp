/*
 * Tests AtomicFile and DeferredSync in a scratch folder. Bytes go to a temporary file beside the
 * target and appear only at commit, under the existing name and with the existing permissions.
 * Without a commit the target stays as it was and no temporary is left. A folder that cannot be
 * written is reported with the system's cause. namesIn and modeOf are the inspection helpers.
 */
#include "data/atomic_file.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>

namespace demovia {
namespace {

using test::TempDir;
using test::readBytes;

// The names are sorted so that comparisons do not depend on directory order; a leftover temporary
// would show up as an extra name.
std::vector<std::string> namesIn(const fs::path& dir)
{
    std::vector<std::string> n;
    for (const auto& e : fs::directory_iterator(dir))
        n.push_back(e.path().filename().string());
    std::sort(n.begin(), n.end());
    return n;
}

mode_t modeOf(const fs::path& p)
{
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    // Masking with 07777 keeps only the permission bits and drops the file-type bits. A failed
    // stat is reported, and the zeroed struct then gives mode 0.
    return st.st_mode & 07777;
}

TEST(AtomicFile, CommitPutsTheBytesInPlaceKeepingTheTargetsPermissionsAndName)
{
    // Both durabilities must produce the same visible result.
    for (Durability d : {Durability::Deferred, Durability::Synced}) {
        TempDir dir;
        test::writeBytes(dir / "Dados.TXT", "old");
        ::chmod((dir / "Dados.TXT").c_str(), 0640);
        {
            // The file on disk is "Dados.TXT" while the path asks for lower case; after commit the
            // folder must still hold only that one name.
            AtomicFile f(dir / "dados.txt"); // the name on disk wins, whatever its case
            EXPECT_TRUE(isAtomicWriteLeftover(f.temporaryPath().filename().string()));
            EXPECT_EQ(f.temporaryPath().parent_path(), dir.path());
            f.write("header--");
            f.write("rest");
            // writeAt(6, "!!") overwrites bytes 6 and 7 of "header--rest", giving "header!!rest".
            f.writeAt(6, "!!");
            EXPECT_EQ(readBytes(dir / "Dados.TXT"), "old"); // nothing visible before commit
            f.commit(d);
        }
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"Dados.TXT"});
        EXPECT_EQ(readBytes(dir / "Dados.TXT"), "header!!rest");
        EXPECT_EQ(modeOf(dir / "Dados.TXT"), 0640u);
    }
}

TEST(AtomicFile, ANewFileGetsTheUsualPermissions)
{
    TempDir dir;
    // The mask is fixed at 022 so the expected mode does not depend on the test runner's own
    // umask; the old mask is restored straight after the write.
    const mode_t mask = ::umask(022);
    writeFileAtomically(dir / "novo.txt", "x");
    ::umask(mask);
    EXPECT_EQ(modeOf(dir / "novo.txt"), 0644u);
}

TEST(AtomicFile, WithoutCommitTheTargetStaysAndNoTemporaryIsLeft)
{
    TempDir dir;
    test::writeBytes(dir / "a.dbf", "old");
    {
        AtomicFile f(dir / "a.dbf");
        f.write("new bytes");
        // The temporary exists while the object lives, and leaving the scope without a commit must
        // remove it.
        EXPECT_TRUE(fs::exists(f.temporaryPath()));
    }
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"a.dbf"});
    EXPECT_EQ(readBytes(dir / "a.dbf"), "old");
}

TEST(AtomicFile, AFolderThatCannotBeWrittenIsRefusedWithTheSystemsCause)
{
    TempDir dir;
    try {
        // The constructor itself throws, because the temporary is created at once in the missing
        // folder.
        AtomicFile f(dir / "nao-existe" / "a.dbf");
        FAIL() << "a temporary was made in a missing folder";
    } catch (const WriteError& e) {
        EXPECT_EQ(e.cause(), "No such file or directory");
        EXPECT_NE(std::string(e.what()).find("nao-existe"), std::string::npos);
    }
}

TEST(DeferredSync, SyncsWhatWasCommittedAndToleratesAFileRemovedSince)
{
    TempDir dir;
    // Outside any DeferredSync the durability is Synced. A live DeferredSync switches it to
    // Deferred, and its destruction restores Synced.
    EXPECT_EQ(userDurability(), Durability::Synced);
    {
        DeferredSync sync;
        EXPECT_EQ(userDurability(), Durability::Deferred);
        writeFileAtomically(dir / "2011.dbf", "a");
        writeFileAtomically(dir / "2012.dbf", "b");
        // A file committed under deferral and removed before finish must not make finish throw.
        fs::remove(dir / "2012.dbf");
        EXPECT_NO_THROW(sync.finish());
    }
    EXPECT_EQ(userDurability(), Durability::Synced);
    EXPECT_EQ(readBytes(dir / "2011.dbf"), "a");
}

} // namespace
} // namespace demovia
