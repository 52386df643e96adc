/*
 * Checks how Windows path text becomes host paths and back. MapWindowsPath places drives, UNC
 * shares and relative names under a per-test platform root, and takes the on-disk spelling of any
 * component that already exists. MapWindowsPathWithin keeps a relative name inside a base folder,
 * and WindowsPathOf goes the other way. The fixture moves the process into a working folder of its
 * own, so relative results are built from fs::current_path after construction. The text helpers
 * (JoinWindowsPath, WindowsFolder, WindowsFileName, WindowsNameRefusal, StoredWindowsPath) are
 * checked without touching disk.
 */
#include "platform/win_path.h"
#include "platform/windows_name.h"

#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "testing/temp_root.h"

namespace ruzd::platform {
namespace {
namespace fs = std::filesystem;

// Creates the file and every missing parent, so a test can set up on-disk spellings that the
// mapping must then find; only existence matters, not content.
void Touch(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
}

// Each test gets its own platform root and its own working folder.
class WinPathTest : public ::testing::Test {
protected:
    // The working folder is process-wide, so it is saved before moving into work_; without that,
    // relative-path tests would leak into later ones.
    WinPathTest() : previous_working_folder_(fs::current_path()) { fs::current_path(work_.path()); }
    // The destructor body runs before the members are destroyed, so the process has left work_ by
    // the time its TempDir goes away.
    ~WinPathTest() override { fs::current_path(previous_working_folder_); }

    fs::path Drive(char letter) const { return root_.path() / "drives" / std::string(1, letter); }
    fs::path Unc() const { return root_.path() / "unc"; }

    ruzd::testing::TempRoot root_;
    ruzd::testing::TempDir work_;
    fs::path previous_working_folder_;
};

TEST_F(WinPathTest, DriveLettersMapToLowerCaseDriveFoldersCreatedOnDemand) {
    // The drive folder is absent before the first mapping and a directory after it: mapping
    // creates it as a side effect.
    EXPECT_FALSE(fs::exists(Drive('c')));
    EXPECT_EQ(MapWindowsPath("C:\\Vox\\a.vox"), Drive('c') / "Vox" / "a.vox");
    EXPECT_TRUE(fs::is_directory(Drive('c')));
    EXPECT_EQ(MapWindowsPath("c:\\Vox\\a.vox"), Drive('c') / "Vox" / "a.vox");
    // Forward slashes count as separators, and a doubled one adds no empty component.
    EXPECT_EQ(MapWindowsPath("D:/logs//x.txt"), Drive('d') / "logs" / "x.txt");
    // A bare drive root maps to the drive folder itself.
    EXPECT_EQ(MapWindowsPath("E:\\"), Drive('e'));
}

TEST_F(WinPathTest, ExistingComponentsAreFoundWhateverTheirCase) {
    Touch(Drive('c') / "Voice" / "NL" / "Welcome.VOX");
    // Each existing component is matched regardless of case and replaced by its on-disk spelling.
    EXPECT_EQ(MapWindowsPath("C:\\VOICE\\nl\\welcome.vox"),
              Drive('c') / "Voice" / "NL" / "Welcome.VOX");
    // From the first missing component on, the caller's spelling is kept.
    EXPECT_EQ(MapWindowsPath("c:\\voice\\New\\Sub\\File.vox"),
              Drive('c') / "Voice" / "New" / "Sub" / "File.vox");
    // NL is taken from disk even though the file beneath it does not exist.
    EXPECT_EQ(MapWindowsPath("c:\\voice\\nl\\Other.vox"),
              Drive('c') / "Voice" / "NL" / "Other.vox");
}

TEST_F(WinPathTest, AccentedLettersOfTheCodePageFoldToo) {
    Touch(Drive('c') / "\xC3\x89t\xC3\xA9" /
          "\xC5\xA0"
          "a.vox");  // "Été/Ša.vox"
    // Folder and file differ from what is on disk only in the case of non-ASCII letters, yet the
    // stored spelling comes back.
    EXPECT_EQ(MapWindowsPath("C:\\\xC3\xA9T\xC3\x89\\\xC5\xA1"
                             "A.VOX"),
              Drive('c') / "\xC3\x89t\xC3\xA9" /
                  "\xC5\xA0"
                  "a.vox");
    EXPECT_EQ(FoldWindowsNameCase("\xC3\xBF"), FoldWindowsNameCase("\xC5\xB8"));  // ÿ and Ÿ
    EXPECT_NE(FoldWindowsNameCase("\xC3\xB7"), FoldWindowsNameCase("\xC3\x97"));  // ÷ and ×
    EXPECT_NE(FoldWindowsNameCase("a\xFF"), FoldWindowsNameCase("a\xFE"));        // raw bytes
}

TEST_F(WinPathTest, TheExactSpellingWinsOverOtherCases) {
    Touch(Drive('c') / "abc" / "lower.txt");
    Touch(Drive('c') / "ABC" / "upper.txt");
    EXPECT_EQ(MapWindowsPath("C:\\abc"), Drive('c') / "abc");
    EXPECT_EQ(MapWindowsPath("C:\\ABC"), Drive('c') / "ABC");
    // With both spellings present, an exact match wins; for a third spelling the first candidate
    // in byte order is taken, and 'A' (0x41) sorts before 'a' (0x61).
    EXPECT_EQ(MapWindowsPath("C:\\Abc"), Drive('c') / "ABC");  // first match in byte order
}

// A name's trailing dots and spaces are no part of it, as Windows stores it: one file, one key.
// A file an earlier version made under the very spelling is still found by it; the host's own
// folders that a relative path starts from keep theirs.
TEST_F(WinPathTest, TrailingDotsAndSpacesNameTheFileWithoutThem) {
    // Stripping applies to each component, the folder's as well as the file's.
    EXPECT_EQ(MapWindowsPath("C:\\REC\\A.VOX. "), Drive('c') / "REC" / "A.VOX");
    EXPECT_EQ(MapWindowsPath("C:\\REC. \\A.VOX."), Drive('c') / "REC" / "A.VOX");
    // WindowsPathKey gives equal keys for both spellings, so anything keyed by it sees one file.
    EXPECT_EQ(WindowsPathKey("C:\\REC\\A.VOX. "), WindowsPathKey("C:\\REC\\A.VOX"));
    EXPECT_EQ(WindowsPathKey(".\\FileCache\\C\\REC..\\a.vox"),
              WindowsPathKey(".\\FileCache\\C\\REC\\A.VOX"));
    // Dots and spaces alone are no trailing part: "..." stays a name of its own.
    EXPECT_NE(WindowsPathKey("C:\\REC\\...\\A.VOX"), WindowsPathKey("C:\\REC\\A.VOX"));

    Touch(Drive('c') / "OLD" / "B.VOX.");
    Touch(Drive('c') / "OLD" / "C.VOX.");
    Touch(Drive('c') / "OLD" / "C.VOX");
    EXPECT_EQ(MapWindowsPath("C:\\OLD\\B.VOX."), Drive('c') / "OLD" / "B.VOX.");
    EXPECT_EQ(MapWindowsPath("c:\\old\\b.vox."), Drive('c') / "OLD" / "B.VOX.");
    // When C.VOX. and C.VOX both exist, each exact spelling reaches its own file; "C.VOX " names
    // neither exactly and falls to the stripped one.
    EXPECT_EQ(MapWindowsPath("C:\\OLD\\C.VOX."), Drive('c') / "OLD" / "C.VOX.");
    EXPECT_EQ(MapWindowsPath("C:\\OLD\\C.VOX"), Drive('c') / "OLD" / "C.VOX");
    EXPECT_EQ(MapWindowsPath("C:\\OLD\\C.VOX "), Drive('c') / "OLD" / "C.VOX");

    const fs::path base = work_.path() / "FileCache";
    // Stripping applies within the contained mapping too.
    EXPECT_EQ(MapWindowsPathWithin(base, "C\\REC.\\A.VOX."), base / "C" / "REC" / "A.VOX");
    fs::create_directories(work_.path() / "node. ");
    fs::current_path(work_.path() / "node. ");
    EXPECT_EQ(MapWindowsPath(".\\FileCache\\a.vox."),
              work_.path() / "node. " / "FileCache" / "a.vox");
}

TEST_F(WinPathTest, DotDotNeverClimbsAboveTheDriveRoot) {
    // A '..' at the drive root is dropped instead of reaching root_, so the result stays under the
    // C: folder.
    EXPECT_EQ(MapWindowsPath("C:\\..\\..\\etc\\passwd"), Drive('c') / "etc" / "passwd");
    EXPECT_EQ(MapWindowsPath("C:\\a\\.\\b\\..\\c"), Drive('c') / "a" / "c");
    // For UNC paths, server and share together form the root that absorbs the '..'.
    EXPECT_EQ(MapWindowsPath("\\\\srv\\share\\..\\..\\x"), Unc() / "srv" / "share" / "x");
}

TEST_F(WinPathTest, UncPathsMapBelowTheUncFolder) {
    EXPECT_EQ(MapWindowsPath("\\\\Server\\Share\\dir\\f.txt"),
              Unc() / "Server" / "Share" / "dir" / "f.txt");
    fs::create_directories(Unc() / "fileserver" / "voice");
    // Server and share names are matched to existing folders like any other component.
    EXPECT_EQ(MapWindowsPath("\\\\FILESERVER\\Voice\\x.vox"),
              Unc() / "fileserver" / "voice" / "x.vox");
    EXPECT_EQ(MapWindowsPath("//srv/share"), Unc() / "srv" / "share");
}

TEST_F(WinPathTest, MalformedAndDevicePathsMapToNothing) {
    // A UNC path needs both a server and a share; without them, with '..' in either place, with
    // the device form, or with an embedded NUL, the result is an empty path.
    EXPECT_EQ(MapWindowsPath("\\\\srv"), fs::path());
    EXPECT_EQ(MapWindowsPath("\\\\srv\\"), fs::path());
    EXPECT_EQ(MapWindowsPath("\\\\..\\share\\x"), fs::path());
    EXPECT_EQ(MapWindowsPath("\\\\srv\\..\\x"), fs::path());
    EXPECT_EQ(MapWindowsPath("\\\\.\\Watchdog"), fs::path());
    // The explicit length keeps the embedded NUL, which a plain C string would stop at.
    EXPECT_EQ(MapWindowsPath(std::string_view("C:\\a\0\\..\\..\\b", 12)), fs::path());
}

TEST_F(WinPathTest, ExtendedLengthPrefixIsDropped) {
    // The prefix is removed first, so the rest maps as an ordinary drive or, after UNC, as a
    // share.
    EXPECT_EQ(MapWindowsPath("\\\\?\\C:\\x\\y"), Drive('c') / "x" / "y");
    EXPECT_EQ(MapWindowsPath("\\\\?\\UNC\\srv\\share\\x"), Unc() / "srv" / "share" / "x");
}

TEST_F(WinPathTest, RelativePathsStartAtTheWorkingFolder) {
    const fs::path working = fs::current_path();
    EXPECT_EQ(MapWindowsPath(".\\FileCache\\a.vox"), working / "FileCache" / "a.vox");
    EXPECT_EQ(MapWindowsPath("FileCache\\a.vox"), working / "FileCache" / "a.vox");
    fs::create_directory(working / "filecache");
    // Once a lower-case filecache exists, the same input resolves to it.
    EXPECT_EQ(MapWindowsPath(".\\FileCache\\a.vox"), working / "filecache" / "a.vox");
    // Outside the drives a relative name never leaves the working folder.
    EXPECT_EQ(MapWindowsPath("..\\x"), working / "x");
    // Climbing past the working folder stops there, as it does at a drive root.
    EXPECT_EQ(MapWindowsPath(".\\FileCache\\..\\..\\..\\etc\\passwd"), working / "etc" / "passwd");
    EXPECT_EQ(MapWindowsPath(""), working);
}

TEST_F(WinPathTest, RootedAndDriveRelativePathsFollowTheWorkingDrive) {
    // Outside the drives, the current drive is C:.
    EXPECT_EQ(MapWindowsPath("\\Ruzd\\Logging"), Drive('c') / "Ruzd" / "Logging");
    // Outside drive D, "D:x" starts at that drive's root.
    EXPECT_EQ(MapWindowsPath("D:x"), Drive('d') / "x");

    fs::create_directories(Drive('d') / "Work");
    // Working inside drive D makes D the current drive: rooted, d:-relative and plain relative
    // paths resolve against it, and '..' stops at the drive root.
    fs::current_path(Drive('d') / "Work");
    EXPECT_EQ(MapWindowsPath("\\x"), Drive('d') / "x");
    EXPECT_EQ(MapWindowsPath("d:y"), Drive('d') / "Work" / "y");
    EXPECT_EQ(MapWindowsPath("D:..\\..\\y"), Drive('d') / "y");
    EXPECT_EQ(MapWindowsPath("..\\..\\y"), Drive('d') / "y");
    EXPECT_EQ(MapWindowsPath(".\\z"), Drive('d') / "Work" / "z");
    // Another drive's relative path still starts at that drive's root.
    EXPECT_EQ(MapWindowsPath("E:y"), Drive('e') / "y");
}

TEST_F(WinPathTest, HostPathsOnTheDrivesAndSharesHaveTheirWindowsPath) {
    fs::create_directories(Drive('d') / "Work" / "debug");
    // The letter comes back upper case with backslash separators; a drive folder alone gives the
    // root with its trailing backslash.
    EXPECT_EQ(WindowsPathOf(Drive('d') / "Work" / "debug"), "D:\\Work\\debug");
    EXPECT_EQ(WindowsPathOf(Drive('c')), "C:\\");
    EXPECT_EQ(WindowsPathOf(Unc() / "srv" / "share" / "x.txt"), "\\\\srv\\share\\x.txt");
    // Each maps back to the same folder, whatever the working folder.
    fs::current_path(Drive('d') / "Work");
    // The Windows path maps back to the same host folder.
    EXPECT_EQ(MapWindowsPath(*WindowsPathOf(Drive('d') / "Work" / "debug")),
              Drive('d') / "Work" / "debug");
    // Elsewhere no Windows path names a folder but relative to a working folder.
    EXPECT_EQ(WindowsPathOf(work_.path()), std::nullopt);
    // Only a drive folder, or a UNC folder with both server and share, has an absolute Windows
    // form; "cd" is no single drive letter.
    EXPECT_EQ(WindowsPathOf(root_.path() / "node"), std::nullopt);
    EXPECT_EQ(WindowsPathOf(Unc() / "srv"), std::nullopt);
    EXPECT_EQ(WindowsPathOf(root_.path() / "drives" / "cd" / "x"), std::nullopt);
}

TEST_F(WinPathTest, ContainedMappingStaysInsideTheBase) {
    const fs::path base = work_.path() / "FileCache";
    Touch(base / "Voice" / "Hello.vox");
    // Case matching and separator handling work as in MapWindowsPath, but start from base instead
    // of the working folder.
    EXPECT_EQ(MapWindowsPathWithin(base, "voice\\HELLO.VOX"), base / "Voice" / "Hello.vox");
    EXPECT_EQ(MapWindowsPathWithin(base, ".\\new\\b.vox"), base / "new" / "b.vox");
    EXPECT_EQ(MapWindowsPathWithin(base, "a//b"), base / "a" / "b");
}

TEST_F(WinPathTest, ContainedMappingRefusesEveryWayOut) {
    const fs::path base = work_.path() / "FileCache";
    // Each of these is refused outright rather than clamped: any '..', even one that would stay
    // inside, any rooted, drive or UNC form, and a colon in a name.
    for (std::string_view refused : {
             "..\\secret",
             "a\\..\\..\\secret",
             "a\\..\\b",
             "..",
             "a/../b",
             "\\etc\\passwd",
             "/etc/passwd",
             "C:\\x",
             "C:x",
             "\\\\srv\\share\\x",
             "//srv/share/x",
             "a.vox:stream",
         }) {
        EXPECT_EQ(MapWindowsPathWithin(base, refused), std::nullopt) << refused;
    }
    // The length 3 keeps the embedded NUL in the view, and the NUL alone causes the refusal.
    EXPECT_EQ(MapWindowsPathWithin(base, std::string_view("a\0b", 3)), std::nullopt);
}

TEST(WinPathText, JoinUsesExactlyOneSeparator) {
    EXPECT_EQ(JoinWindowsPath("C:\\Vox", "a.vox"), "C:\\Vox\\a.vox");
    EXPECT_EQ(JoinWindowsPath("C:\\Vox\\", "a.vox"), "C:\\Vox\\a.vox");
    // Separators at the end of the folder and at the start of the name are dropped before one
    // backslash joins them.
    EXPECT_EQ(JoinWindowsPath("C:\\Vox\\\\", "\\\\sub\\a.vox"), "C:\\Vox\\sub\\a.vox");
    // The folder's own forward slashes are kept as written; only the joining separator is a
    // backslash.
    EXPECT_EQ(JoinWindowsPath("C:/Vox/", "/a.vox"), "C:/Vox\\a.vox");
    // A bare drive gets a backslash, which makes the result rooted instead of drive-relative.
    EXPECT_EQ(JoinWindowsPath("C:", "a.vox"), "C:\\a.vox");
    // An empty side adds no separator.
    EXPECT_EQ(JoinWindowsPath("", "a.vox"), "a.vox");
    EXPECT_EQ(JoinWindowsPath("C:\\Vox", ""), "C:\\Vox");
}

TEST(WinPathText, FileNameAndFolder) {
    const struct {
        const char* path;
        const char* folder;
        const char* file;
    } table[] = {
        {"C:\\Vox\\a.vox", "C:\\Vox", "a.vox"},
        {"C:\\Vox\\\\a.vox", "C:\\Vox", "a.vox"},
        {"C:\\a.vox", "C:\\", "a.vox"},
        {"C:a.vox", "C:", "a.vox"},
        {"\\a.vox", "\\", "a.vox"},
        {"a.vox", "", "a.vox"},
        {"C:\\Vox\\", "C:\\Vox", ""},
        {"\\\\srv\\share\\a.vox", "\\\\srv\\share", "a.vox"},
        {"dir/sub/a.vox", "dir/sub", "a.vox"},
        {"", "", ""},
    };
    // Doubled separators leave the folder; a root keeps its separator ("C:\\", "\\"), "C:" stays
    // drive-relative, and a trailing separator leaves an empty file name.
    for (const auto& row : table) {
        EXPECT_EQ(WindowsFolder(row.path), row.folder) << row.path;
        EXPECT_EQ(WindowsFileName(row.path), row.file) << row.path;
    }
}

// The names a Windows file may have: no NUL, control byte nor one of " * < > ? |; ':' after the
// drive letter only; no component of dots and spaces alone but "." and "..".
TEST(WindowsNameRule, RefusesWhatNoWindowsNameHolds) {
    // Punctuation such as ; , = + [ ] ' and a leading space in a component are allowed, and so is
    // a colon straight after a drive letter with no backslash.
    for (const std::string_view name : {
             "C:\\REC\\A.VOX",
             "c:\\rec\\ a;b,c=d+e[f]'g.vox",
             "\\\\SRV\\SHARE\\A.VOX",
             ".\\FileCache\\..\\A.VOX. ",
             "C:A.VOX",
             "C:\\REC\\\xC3\xA9t\xC3\xA9.VOX",
         }) {
        EXPECT_EQ(WindowsNameRefusal(name), std::nullopt) << name;
    }
    // The string_view excludes the literal's terminating NUL, so the loop tries exactly the six
    // listed characters.
    for (const char refused : std::string_view("\"*<>?|")) {
        const std::string name = std::string("C:\\REC\\Q") + refused + "1.VOX";
        EXPECT_EQ(WindowsNameRefusal(name),
                  std::string("holds '") + refused + "', which no Windows name holds")
            << name;
        // IsWindowsNameByte agrees with the refusal for each of these bytes.
        EXPECT_FALSE(IsWindowsNameByte(refused));
    }
    EXPECT_EQ(WindowsNameRefusal(std::string_view("C:\\A\0B", 6)), "holds a NUL");
    EXPECT_EQ(WindowsNameRefusal("C:\\A\x1B"
                                 "B"),
              "holds a control character");
    for (const std::string_view name :
         {"C:\\REC\\A:B.VOX", "C:\\REC\\A.VOX:stream", "\\\\SRV\\C:\\A.VOX", "1:\\A.VOX",
          "\\\\?\\C:\\A.VOX", "REC\\C:\\A.VOX"}) {
        EXPECT_NE(WindowsNameRefusal(name), std::nullopt) << name;
    }
    for (const std::string_view name :
         {"C:\\REC\\...\\A.VOX", "C:\\REC\\ \\A.VOX", "C:\\. .", "C: \\A.VOX"}) {
        // In "C: \\A.VOX" the space after the colon forms a component of its own, which is why it
        // is refused.
        EXPECT_EQ(WindowsNameRefusal(name),
                  "has a component of dots and spaces alone, which names no file")
            << name;
    }
    // Trailing dots and spaces are stripped from each component, as MapWindowsPath does.
    EXPECT_EQ(StoredWindowsPath("C:\\REC. \\A.VOX. "), "C:\\REC\\A.VOX");
    // ".." and "..." are kept as they are, and so is the inner ". " of "a. b."; only the final dot
    // goes, and the trailing backslash stays.
    EXPECT_EQ(StoredWindowsPath("C:..\\...\\a. b.\\"), "C:..\\...\\a. b\\");
}

}  // namespace
}  // namespace ruzd::platform
