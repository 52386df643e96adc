#include "platform/folder_name_index.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "testing/temp_root.h"

namespace ruzd::platform {
namespace {
namespace fs = std::filesystem;

void Touch(const fs::path& file) {
    std::ofstream(file) << "x";
}

std::string Numbered(const char* prefix, int number) {
    char name[32];
    std::snprintf(name, sizeof name, "%s%06d.vox", prefix, number);
    return name;
}

class FolderNameIndexTest : public ::testing::Test {
protected:
    FolderNameIndexTest() : folder_(work_.path() / "REC") { fs::create_directory(folder_); }

    ruzd::testing::TempDir work_;
    fs::path folder_;
};

// Whoever changes the folder (here the test, as a person would by hand), the next look-up knows
// of it without reading the folder again: a name made, renamed to another case, moved in from
// elsewhere, moved out and removed.
TEST_F(FolderNameIndexTest, EveryChangeIsSeenWithoutReadingTheFolderAgain) {
    FolderNameIndex index;
    Touch(folder_ / "first.vox");
    EXPECT_EQ(index.Find(folder_, "FIRST.VOX"), "first.vox");
    EXPECT_EQ(index.Find(folder_, "LATE.VOX"), std::nullopt);

    Touch(folder_ / "Late.vox");
    EXPECT_EQ(index.Find(folder_, "LATE.VOX"), "Late.vox");
    fs::rename(folder_ / "Late.vox", folder_ / "LATER.VOX");
    EXPECT_EQ(index.Find(folder_, "late.vox"), std::nullopt);
    EXPECT_EQ(index.Find(folder_, "later.vox"), "LATER.VOX");
    fs::remove(folder_ / "LATER.VOX");
    EXPECT_EQ(index.Find(folder_, "later.vox"), std::nullopt);

    Touch(work_.path() / "elsewhere.vox");
    fs::rename(work_.path() / "elsewhere.vox", folder_ / "Moved.vox");
    EXPECT_EQ(index.Find(folder_, "MOVED.VOX"), "Moved.vox");
    fs::rename(folder_ / "Moved.vox", work_.path() / "away.vox");
    EXPECT_EQ(index.Find(folder_, "MOVED.VOX"), std::nullopt);

    // The exact spelling wins, else the first in byte order; one of them gone leaves the other.
    Touch(folder_ / "abc");
    Touch(folder_ / "ABC");
    EXPECT_EQ(index.Find(folder_, "abc"), "abc");
    EXPECT_EQ(index.Find(folder_, "ABC"), "ABC");
    EXPECT_EQ(index.Find(folder_, "Abc"), "ABC");
    fs::remove(folder_ / "ABC");
    EXPECT_EQ(index.Find(folder_, "Abc"), "abc");
    fs::create_directory(folder_ / "Sub");
    EXPECT_EQ(index.Find(folder_, "SUB"), "Sub");

    EXPECT_EQ(index.FolderReads(), 1u);
}

// Two files swapped by one rename (RENAME_EXCHANGE, as `mv --exchange` does), in one folder and
// across two: each name is still there, holding the other's file, and each is found.
TEST_F(FolderNameIndexTest, FilesSwappedByHandAreAllFound) {
    FolderNameIndex index;
    const fs::path other = work_.path() / "OTHER";
    fs::create_directory(other);
    Touch(folder_ / "one.vox");
    Touch(folder_ / "two.vox");
    Touch(other / "three.vox");
    for (const auto& [folder, name] :
         {std::pair{folder_, "ONE.VOX"}, {folder_, "TWO.VOX"}, {other, "THREE.VOX"}}) {
        EXPECT_TRUE(index.Find(folder, name)) << name;
    }
    ASSERT_EQ(::renameat2(AT_FDCWD, (folder_ / "one.vox").c_str(), AT_FDCWD,
                          (folder_ / "two.vox").c_str(), RENAME_EXCHANGE),
              0);
    ASSERT_EQ(::renameat2(AT_FDCWD, (folder_ / "two.vox").c_str(), AT_FDCWD,
                          (other / "three.vox").c_str(), RENAME_EXCHANGE),
              0);
    EXPECT_EQ(index.Find(folder_, "ONE.VOX"), "one.vox");
    EXPECT_EQ(index.Find(folder_, "TWO.VOX"), "two.vox");
    EXPECT_EQ(index.Find(other, "THREE.VOX"), "three.vox");
}

// A folder removed and made again (its inode may well be the old one's), or renamed away with
// another made in its place, is read anew: none of the old folder's names is found in it. The
// folder renamed away is still known for what it holds.
TEST_F(FolderNameIndexTest, AFolderInThePlaceOfAnotherIsReadAnew) {
    FolderNameIndex index;
    Touch(folder_ / "old.vox");
    EXPECT_EQ(index.Find(folder_, "OLD.VOX"), "old.vox");
    fs::rename(folder_, work_.path() / "REC.OLD");
    fs::create_directory(folder_);
    Touch(folder_ / "new.vox");
    EXPECT_EQ(index.Find(folder_, "OLD.VOX"), std::nullopt);
    EXPECT_EQ(index.Find(folder_, "NEW.VOX"), "new.vox");
    EXPECT_EQ(index.Find(work_.path() / "REC.OLD", "OLD.VOX"), "old.vox");

    for (int round = 0; round < 30; ++round) {
        fs::remove_all(folder_);
        fs::create_directory(folder_);
        Touch(folder_ / Numbered("round", round));
        EXPECT_EQ(index.Find(folder_, Numbered("ROUND", round)), Numbered("round", round));
        if (round > 0) {
            EXPECT_EQ(index.Find(folder_, Numbered("ROUND", round - 1)), std::nullopt);
        }
    }
    fs::remove_all(folder_);
    EXPECT_EQ(index.Find(folder_, "NEW.VOX"), std::nullopt);
}

// More changes than the kernel's queue holds: the changes it lost are read from the folder
// once, at the next look-up.
TEST_F(FolderNameIndexTest, ChangesTheKernelLostAreReadFromTheFolder) {
    int queued = 0;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> queued;
    ASSERT_GT(queued, 0);
    FolderNameIndex index;
    Touch(folder_ / "gone.vox");
    EXPECT_EQ(index.Find(folder_, "GONE.VOX"), "gone.vox");
    for (int file = 0; file <= queued; ++file) {
        Touch(folder_ / Numbered("f", file));
    }
    // Both told after the queue ran over.
    fs::remove(folder_ / "gone.vox");
    Touch(folder_ / "last.vox");
    EXPECT_EQ(index.Find(folder_, "GONE.VOX"), std::nullopt);
    EXPECT_EQ(index.Find(folder_, "LAST.VOX"), "last.vox");
    EXPECT_EQ(index.Find(folder_, Numbered("F", queued)), Numbered("f", queued));
    EXPECT_EQ(index.FolderReads(), 2u);
    EXPECT_EQ(index.Find(folder_, Numbered("F", 0)), Numbered("f", 0));
    EXPECT_EQ(index.FolderReads(), 2u);
}

// Beyond its limits the index lets the folders looked in least recently go, and a folder of more
// names than it may keep is read at every look-up: the answers stay right.
TEST_F(FolderNameIndexTest, FoldersBeyondTheLimitsAreReadAgain) {
    FolderNameIndex index(FolderNameIndex::Limits{2, 100});
    std::vector<fs::path> folders;
    for (const char* name : {"A", "B", "C"}) {
        folders.push_back(work_.path() / name);
        fs::create_directory(folders.back());
        Touch(folders.back() / "x.vox");
        EXPECT_EQ(index.Find(folders.back(), "X.VOX"), "x.vox");
    }
    fs::rename(folders[0] / "x.vox", folders[0] / "Y.vox");
    EXPECT_EQ(index.Find(folders[0], "X.VOX"), std::nullopt);
    EXPECT_EQ(index.Find(folders[0], "Y.VOX"), "Y.vox");
    EXPECT_EQ(index.FolderReads(), 4u);
    EXPECT_EQ(index.Find(folders[2], "X.VOX"), "x.vox");
    EXPECT_EQ(index.FolderReads(), 4u);

    for (int file = 0; file < 150; ++file) {
        Touch(folder_ / Numbered("n", file));
    }
    EXPECT_EQ(index.Find(folder_, Numbered("N", 149)), Numbered("n", 149));
    fs::remove(folder_ / Numbered("n", 149));
    EXPECT_EQ(index.Find(folder_, Numbered("N", 149)), std::nullopt);
    EXPECT_EQ(index.FolderReads(), 6u);
}

// Look-ups from several threads while the folder changes: a name made before a look-up began
// is found by it.
TEST_F(FolderNameIndexTest, LookUpsFromManyThreadsSeeEveryNameMadeBefore) {
    FolderNameIndex index;
    constexpr int kNames = 400;
    std::atomic<int> made{0};
    std::atomic<int> missed{0};
    std::vector<std::thread> readers;
    for (int reader = 0; reader < 4; ++reader) {
        readers.emplace_back([&] {
            for (int seen = 0; seen < kNames;) {
                seen = made.load();
                if (seen > 0 &&
                    index.Find(folder_, Numbered("N", seen - 1)) != Numbered("n", seen - 1)) {
                    ++missed;
                }
            }
        });
    }
    for (int name = 0; name < kNames; ++name) {
        Touch(folder_ / Numbered("n", name));
        made = name + 1;
    }
    for (std::thread& reader : readers) {
        reader.join();
    }
    EXPECT_EQ(missed.load(), 0);
}

// A process forked from one that uses the index looks up with an index of its own: its look-ups
// take none of the changes its parent is told of.
TEST_F(FolderNameIndexTest, AForkedProcessTakesNoneOfItsParentsChanges) {
    FolderNameIndex index;
    EXPECT_EQ(index.Find(folder_, "BEFORE.VOX"), std::nullopt);
    Touch(folder_ / "before.vox");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Touch(folder_ / "child.vox");
        const bool found = index.Find(folder_, "BEFORE.VOX") == "before.vox" &&
                           index.Find(folder_, "CHILD.VOX") == "child.vox";
        ::_exit(found ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(index.Find(folder_, "BEFORE.VOX"), "before.vox");
    EXPECT_EQ(index.Find(folder_, "CHILD.VOX"), "child.vox");
    EXPECT_EQ(index.FolderReads(), 1u);
}

}  // namespace
}  // namespace ruzd::platform
