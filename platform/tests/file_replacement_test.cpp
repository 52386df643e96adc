// Replacing and renaming files durably: a rename that happened is told apart from one that did
// not, also when the flush of the folder fails afterwards (strace makes the disk's flush fail
// for real), so that a caller keeps the name the file has.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/file_replacement.h"
#include "platform/open_folder.h"
#include "platform/process_identity.h"
#include "platform/replace_file.h"
#include "platform/win_error.h"
#include "testing/file_contents.h"
#include "testing/injected_failure.h"
#include "testing/os_for_tests.h"
#include "testing/temp_root.h"
#include "testing/traced_calls.h"

namespace ruzd::platform {
namespace {

namespace fs = std::filesystem;
using Outcome = DurableRename::Outcome;

using ruzd::testing::ReadAll;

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

// A rename between two folders changes both: each is flushed, whether the names are paths or
// entries of open folders; a rename within one folder flushes it once.
TEST(RenameFileDurablyTest, ARenameBetweenTwoFoldersFlushesBoth) {
    ASSERT_TRUE(testing::RunningAsRoot()) << "strace attaches to the test's own process";
    testing::TempDir work;
    const fs::path from = work.path() / "from";
    const fs::path to = work.path() / "to";
    fs::create_directories(from);
    fs::create_directories(to);
    std::ofstream(from / "a") << "a";
    std::ofstream(from / "b") << "b";
    OpenFolder fromFolder;
    OpenFolder toFolder;
    ASSERT_EQ(fromFolder.Open(from), 0);
    ASSERT_EQ(toFolder.Open(to), 0);
    testing::TracedCalls traced(static_cast<pid_t>(CurrentProcessId()), "fsync");
    ASSERT_TRUE(traced.active()) << traced.Output();
    const auto flushes = [&traced](const fs::path& folder) {
        size_t count = 0;
        for (const std::string& call : traced.Calls()) {
            count += call.find("fsync(") != std::string::npos &&
                     call.find("<" + fs::canonical(folder).string() + ">") != std::string::npos;
        }
        return count;
    };

    EXPECT_EQ(RenameFileDurably(from / "a", to / "a").outcome, Outcome::kDurable);
    EXPECT_EQ(RenameFileDurably(fromFolder, "b", toFolder, "b").outcome, Outcome::kDurable);
    EXPECT_EQ(RenameFileDurably(to / "a", to / "c").outcome, Outcome::kDurable);
    traced.Stop();
    EXPECT_EQ(flushes(from), 2u);
    EXPECT_EQ(flushes(to), 3u);
    EXPECT_EQ(ReadAll(to / "b"), "b");
    EXPECT_EQ(ReadAll(to / "c"), "a");
}

}  // namespace
}  // namespace ruzd::platform
