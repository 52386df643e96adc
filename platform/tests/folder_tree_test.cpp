// Walks and removals through folder descriptors: a folder swapped for a link between the walk's
// listing and its removals, or planted before, leads no removal outside the tree; a file put in
// the place of one the walk met stays; emptying a folder takes links away as links.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "platform/folder_tree.h"
#include "testing/file_contents.h"
#include "testing/temp_root.h"

namespace ruzd::platform {
namespace {

namespace fs = std::filesystem;

using ruzd::testing::ReadAll;
using ruzd::testing::WriteAll;

TEST(FolderTreeTest, AFolderSwappedForALinkDuringTheWalkLeadsNoRemovalOutside) {
    testing::TempDir work;
    const fs::path tree = work.path() / "tree";
    const fs::path outside = work.path() / "outside";
    for (const char* name : {"A.VOX", "B.VOX", "C.VOX"}) {
        WriteAll(tree / "C" / "REC" / name, "stray");
        WriteAll(outside / name, "precious");
    }
    WriteAll(tree / "C" / "VOX" / "REPLACED.VOX", "met by the walk");
    fs::create_directory_symlink(outside, tree / "PLANTED");
    fs::create_symlink(outside / "A.VOX", tree / "C" / "LINK.VOX");

    std::set<std::string> met;
    bool swapped = false;
    const int walked = WalkFolderTree(tree, [&](const TreeFile& file) {
        met.insert(file.relative);
        if (!swapped && file.relative.rfind("C/REC/", 0) == 0) {
            swapped = true;
            // Between the listing of the folder and its first removal.
            fs::rename(tree / "C" / "REC", work.path() / "aside");
            fs::create_directory_symlink(outside, tree / "C" / "REC");
        }
        if (file.relative == "C/VOX/REPLACED.VOX") {
            fs::remove(tree / file.relative);
            WriteAll(tree / file.relative, "put in its place");
            EXPECT_EQ(file.RemoveIfUnchanged(), ESTALE);
            return true;
        }
        EXPECT_EQ(file.RemoveIfUnchanged(), 0) << file.relative;
        return true;
    });
    ASSERT_EQ(walked, 0);
    EXPECT_EQ(met, (std::set<std::string>{"C/REC/A.VOX", "C/REC/B.VOX", "C/REC/C.VOX",
                                          "C/VOX/REPLACED.VOX"}));
    for (const char* name : {"A.VOX", "B.VOX", "C.VOX"}) {
        EXPECT_EQ(ReadAll(outside / name), "precious") << name;
    }
    EXPECT_TRUE(fs::is_empty(work.path() / "aside"));
    EXPECT_EQ(ReadAll(tree / "C" / "VOX" / "REPLACED.VOX"), "put in its place");
    EXPECT_TRUE(fs::is_symlink(tree / "C" / "LINK.VOX"));
    const int throughALink = WalkFolderTree(tree / "PLANTED", [](const TreeFile&) { return true; });
    EXPECT_TRUE(throughALink == ELOOP || throughALink == ENOTDIR) << throughALink;

    EXPECT_EQ(EmptyFolderTree(tree), 0);
    EXPECT_TRUE(fs::is_empty(tree));
    for (const char* name : {"A.VOX", "B.VOX", "C.VOX"}) {
        EXPECT_EQ(ReadAll(outside / name), "precious") << name;
    }
}

// A file removed and made again while the walk visits it is another file, however soon the
// system gives its inode to the new one (ext4 gives a freed inode again at once): none of 300
// such files is removed.
TEST(FolderTreeTest, AFileMadeAgainInThePlaceOfOneMetIsNeverRemoved) {
    testing::TempDir work;
    const fs::path tree = work.path() / "tree";
    constexpr int kFiles = 300;
    for (int i = 0; i < kFiles; ++i) {
        WriteAll(tree / ("F" + std::to_string(i) + ".VOX"), "met by the walk");
    }
    int stale = 0;
    ASSERT_EQ(WalkFolderTree(tree,
                             [&](const TreeFile& file) {
                                 fs::remove(tree / file.relative);
                                 WriteAll(tree / file.relative, "put in its place");
                                 stale += file.RemoveIfUnchanged() == ESTALE ? 1 : 0;
                                 return true;
                             }),
              0);
    EXPECT_EQ(stale, kFiles);
    for (int i = 0; i < kFiles; ++i) {
        EXPECT_EQ(ReadAll(tree / ("F" + std::to_string(i) + ".VOX")), "put in its place") << i;
    }
}

}  // namespace
}  // namespace ruzd::platform
