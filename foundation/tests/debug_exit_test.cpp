/*
 * Runs two child programs inside a temporary platform root and checks the debug log they leave in
 * its C:\Debug folder. Each child must end within 30 seconds with exit code 0. The test then joins
 * every file in that folder and checks the numbered lines in it. It also checks that the file's
 * last line says the log was closed.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/child_process.h"
#include "platform/text.h"
#include "testing/child_program.h"
#include "testing/temp_root.h"

namespace ruzd::foundation {
namespace {

TEST(DebugLogAtExit, ProgramThatNeverStopsTheLogStillWritesEveryLineAndEnds) {
    testing::TempRoot root;
    // The folder the child's C:\Debug maps to under the temporary root; it is created before the
    // child starts.
    const std::filesystem::path folder = root.path() / "drives" / "c" / "Debug";
    std::filesystem::create_directories(folder);

    const pid_t pid =
        testing::StartProgram({.program = testing::ProgramFolder() / "foundation_debug_exit_child",
                               .arguments = {"3000"}});
    ASSERT_GT(pid, 0);
    platform::ChildProcess child(pid);
    // A hang fails here, and ASSERT stops the test before it reads a log that may still be
    // written.
    ASSERT_EQ(child.ended().Wait(30000), platform::kWaitObject0) << "the program hangs at exit";
    EXPECT_EQ(child.ExitCode(), 0);

    std::string content;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        content.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    EXPECT_NE(content.find(" line 0\r\n"), std::string::npos);
    EXPECT_NE(content.find(" line 2999\r\n"), std::string::npos);
    const size_t closed = content.rfind("Log file closed\r\n");
    ASSERT_NE(closed, std::string::npos);
    // 17 is the size of "Log file closed\r\n", so the closing line is the file's last bytes.
    EXPECT_EQ(closed + 17, content.size());
}

// Threads still write through copies of the log as the program stops it and leaves, and one
// will never let go of its copy: every line ended before the stop is in the file, each thread's
// in order, and the file's last line says it was closed.
TEST(DebugLogAtExit, AStopWhileThreadsWriteKeepsEveryLineEndedBeforeItAndEndsTheFile) {
    testing::TempRoot root;
    const std::filesystem::path folder = root.path() / "drives" / "c" / "Debug";
    std::filesystem::create_directories(folder);
    const std::filesystem::path said = root.path() / "said.txt";

    const pid_t pid = testing::StartProgram(
        {.program = testing::ProgramFolder() / "foundation_debug_stop_child", .stdout_file = said});
    ASSERT_GT(pid, 0);
    platform::ChildProcess child(pid);
    ASSERT_EQ(child.ended().Wait(30000), platform::kWaitObject0) << "the program hangs at exit";
    EXPECT_EQ(child.ExitCode(), 0);

    std::map<int, int> ended_before_the_stop;
    std::ifstream counts(said);
    // Reads the "<writer> <count>" pairs the child printed just before it stopped the log.
    for (int writer = 0, count = 0; counts >> writer >> count;) {
        ended_before_the_stop[writer] = count;
    }
    ASSERT_EQ(ended_before_the_stop.size(), 4u);

    std::vector<std::string> lines;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        // getline splits at '\n' and leaves each line's '\r', which is why the closing check looks
        // for "closed\r".
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
    }
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("Log file closed\r"), std::string::npos) << lines.back();
    std::map<int, int> written;
    for (const std::string& line : lines) {
        const size_t at = line.find(":Vo");
        int writer = 0;
        int number = 0;
        // Banners, the closing line and anything not numbered are skipped.
        if (at == std::string::npos ||
            std::sscanf(line.c_str() + at, ":Vo%d 1 --- line %d", &writer, &number) != 2) {
            continue;
        }
        // Each writer's numbers must start at 0 and rise by one, so any gap, repeat or reordering
        // fails.
        ASSERT_EQ(number, written[writer]) << "writer " << writer << ": " << line;
        ++written[writer];
    }
    for (const auto& [writer, count] : ended_before_the_stop) {
        // Lines ended after the counts were printed may also reach the file, so the check is at
        // least, not equal.
        EXPECT_GE(written[writer], count) << "writer " << writer;
    }
}

}  // namespace
}  // namespace ruzd::foundation
