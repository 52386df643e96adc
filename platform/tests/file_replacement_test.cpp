// Replacing and renaming files durably: a rename that happened is told apart from one that did
// not, also when the flush of the folder fails afterwards (strace makes the disk's flush fail
// for real), so that a caller keeps the name the file has.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/file_replacement.h"
#include "platform/process_identity.h"
#include "platform/replace_file.h"
#include "platform/win_error.h"
#include "testing/injected_failure.h"
#include "testing/os_for_tests.h"
#include "testing/temp_root.h"

namespace ruzd::platform {
namespace {

namespace fs = std::filesystem;
using Outcome = DurableRename::Outcome;

std::string ReadAll(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(RenameFileDurablyTest, RenamesNeverOverAFileAndSaysWhatItDid) {
    testing::TempDir folder;
    std::ofstream(folder.path() / "a") << "a";
    std::ofstream(folder.path() / "b") << "b";

    DurableRename renamed = RenameFileDurably(folder.path() / "a", folder.path() / "b");
    EXPECT_EQ(renamed.outcome, Outcome::kNotRenamed);
    EXPECT_EQ(renamed.error, kErrorFileExists);
    EXPECT_FALSE(renamed.Renamed());
    EXPECT_EQ(ReadAll(folder.path() / "b"), "b");

    renamed = RenameFileDurably(folder.path() / "missing", folder.path() / "c");
    EXPECT_EQ(renamed.outcome, Outcome::kNotRenamed);
    EXPECT_NE(renamed.error, 0u);

    renamed = RenameFileDurably(folder.path() / "a", folder.path() / "c");
    EXPECT_EQ(renamed.outcome, Outcome::kDurable);
    EXPECT_EQ(renamed.error, 0u);
    EXPECT_EQ(ReadAll(folder.path() / "c"), "a");
    EXPECT_FALSE(fs::exists(folder.path() / "a"));
}

// The folder's flush fails (EIO from fsync, as on a failing disk): the rename happened, and says
// so; a later flush of the folder goes through once the disk flushes again.
TEST(RenameFileDurablyTest, ARenameWhoseFolderFlushFailsHappenedButIsNotYetDurable) {
    ASSERT_TRUE(testing::RunningAsRoot()) << "strace attaches to the test's own process";
    testing::TempDir folder;
    std::ofstream(folder.path() / "a") << "a";
    {
        testing::InjectedFailure failing(static_cast<pid_t>(CurrentProcessId()), folder.path(),
                                         "fsync", "EIO");
        ASSERT_TRUE(failing.active()) << failing.Output();
        const DurableRename renamed =
            RenameFileDurably(folder.path() / "a", folder.path() / "moved");
        EXPECT_EQ(renamed.outcome, Outcome::kNotYetDurable);
        EXPECT_TRUE(renamed.Renamed());
        EXPECT_NE(renamed.error, 0u);
        EXPECT_NE(FlushFolder(folder.path()), 0u);
        // A replacement's rename happened too: the file holds its new content, though the
        // folder's failed flush is reported.
        EXPECT_NE(ReplaceFileDurably(folder.path() / "moved", "new", 3, folder.path()), 0u);
        EXPECT_EQ(ReadAll(folder.path() / "moved"), "new");
    }
    EXPECT_EQ(ReadAll(folder.path() / "moved"), "new");
    EXPECT_FALSE(fs::exists(folder.path() / "a"));
    EXPECT_EQ(FlushFolder(folder.path()), 0u);
}

}  // namespace
}  // namespace ruzd::platform
