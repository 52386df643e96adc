#include "platform/own_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "testing/os_for_tests.h"
#include "testing/temp_root.h"

namespace ruzd::platform {
namespace {

namespace fs = std::filesystem;

// The umask of the process for the object's lifetime.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(previous_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t previous_;
};

class OwnPathTest : public ::testing::Test {
protected:
    testing::TempRoot root_;
    testing::TempWorkFolder work_;
    const fs::path working_ = fs::current_path();
    testing::TempDir elsewhere_;
};

// The way from the working folder (or the root) down to a recording: each folder a real one that
// only the program's account may write, the file no link. What does not exist yet is the
// program's to make.
TEST_F(OwnPathTest, AFolderOnTheWayThatAnotherAccountMayChangeIsNamed) {
    const fs::path rec = working_ / "FileCache" / "C" / "REC";
    fs::create_directories(rec);
    fs::permissions(working_ / "FileCache", fs::perms(0755));
    fs::permissions(working_ / "FileCache" / "C", fs::perms(0755));
    fs::permissions(rec, fs::perms(0755));
    EXPECT_EQ(PathOthersMayChange(rec / "CALL.VOX"), std::nullopt);
    EXPECT_EQ(PathOthersMayChange("FileCache/C/NEW/CALL.VOX"), std::nullopt) << "not there yet";

    fs::permissions(rec, fs::perms(0777));
    EXPECT_EQ(PathOthersMayChange("./FileCache/C/REC/CALL.VOX"),
              "another account may write its folder " + rec.string() +
                  " (mode 0777, writable by every account)");
    ASSERT_TRUE(testing::GiveToNobody(rec));
    fs::permissions(rec, fs::perms(0755));
    EXPECT_EQ(
        PathOthersMayChange(rec / "CALL.VOX"),
        "another account may write its folder " + rec.string() + " (owned by uid 65534, nobody)");

    // A link to a folder on the way, and one in the file's place.
    fs::remove_all(rec);
    fs::create_directory_symlink(elsewhere_.path(), rec);
    EXPECT_EQ(PathOthersMayChange(rec / "CALL.VOX"),
              "its folder " + rec.string() + " is a symbolic link");
    fs::remove(rec);
    fs::create_directory(rec);
    fs::permissions(rec, fs::perms(0755));
    fs::create_symlink(elsewhere_.path() / "shadow", rec / "CALL.VOX");
    EXPECT_EQ(PathOthersMayChange(rec / "CALL.VOX"), "it is a symbolic link");

    // Below the root, from the root on; nowhere else.
    const fs::path vox = root_.path() / "drives" / "d" / "VOX";
    fs::create_directories(vox);
    fs::permissions(vox.parent_path(), fs::perms(0775));
    ASSERT_TRUE(testing::GiveToGroupNogroup(vox.parent_path()));
    EXPECT_EQ(PathOthersMayChange(vox / "A.VOX"),
              "another account may write its folder " + vox.parent_path().string() +
                  " (mode 0775, writable by the group nogroup)");
    EXPECT_EQ(PathOthersMayChange(elsewhere_.path() / "A.VOX"),
              "it lies outside the working folder and the platform root");
}

// The start's sentence names the working folder, or the folder outside it that the program
// would use, and what of it another account may change.
TEST_F(OwnPathTest, AWorkingFolderThatAnotherAccountMayChangeStopsTheStart) {
    fs::permissions(working_, fs::perms(0700));
    const fs::path debug = working_ / "debug";
    const fs::path logs = root_.path() / "drives" / "c" / "Logs";
    EXPECT_EQ(WorkingFolderProblem({debug, logs}, {working_ / "Tormbel.log"}), std::nullopt);

    fs::permissions(working_, fs::perms(01777));
    EXPECT_EQ(WorkingFolderProblem({debug}, {}),
              "Cannot use the working folder " + working_.string() +
                  ": another account may write it (mode 1777, writable by every account)");
    fs::permissions(working_, fs::perms(0700));

    fs::create_directory_symlink(elsewhere_.path(), debug);
    EXPECT_EQ(WorkingFolderProblem({debug}, {}), "Cannot use the working folder " +
                                                     working_.string() + ": its folder " +
                                                     debug.string() + " is a symbolic link");
    fs::remove(debug);
    fs::create_directory(debug);
    fs::permissions(debug, fs::perms(0777));
    EXPECT_EQ(WorkingFolderProblem({debug}, {}),
              "Cannot use the working folder " + working_.string() + ": another account may " +
                  "write its folder " + debug.string() + " (mode 0777, writable by every account)");
    fs::permissions(debug, fs::perms(0755));

    fs::create_symlink(elsewhere_.path() / "shadow", working_ / "Tormbel.log");
    EXPECT_EQ(WorkingFolderProblem({debug}, {working_ / "Tormbel.log"}),
              "Cannot use the working folder " + working_.string() + ": its file " +
                  (working_ / "Tormbel.log").string() + " is a symbolic link");
    fs::remove(working_ / "Tormbel.log");

    fs::create_directories(logs);
    fs::permissions(logs, fs::perms(0777));
    EXPECT_EQ(WorkingFolderProblem({debug, logs}, {}),
              "Cannot use the folder " + logs.string() +
                  ": another account may write it (mode 0777, writable by every account)");
}

// Whatever the umask, the folders the programs make are closed to other accounts; one that is
// there already is left as it is.
TEST_F(OwnPathTest, FoldersAreMadeClosedToOthers) {
    const ScopedUmask open(0);
    fs::create_directory(working_ / "FileCache");
    fs::permissions(working_ / "FileCache", fs::perms(0750));
    ASSERT_TRUE(CreateFoldersClosedToOthers(working_ / "FileCache" / "C" / "REC"));
    EXPECT_EQ(fs::status(working_ / "FileCache").permissions(), fs::perms(0750));
    EXPECT_EQ(fs::status(working_ / "FileCache" / "C").permissions(), fs::perms(0755));
    EXPECT_EQ(fs::status(working_ / "FileCache" / "C" / "REC").permissions(), fs::perms(0755));
    EXPECT_TRUE(CreateFoldersClosedToOthers("FileCache/C/REC"));
    std::ofstream(working_ / "file") << "x";
    EXPECT_FALSE(CreateFoldersClosedToOthers(working_ / "file"));
    EXPECT_FALSE(CreateFoldersClosedToOthers(working_ / "file" / "below"));
}

}  // namespace
}  // namespace ruzd::platform
