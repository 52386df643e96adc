// The night's clean-up of the file cache on the node program: with a move queue of 160,000 lines
// it does not understand and 5,000 copies in the cache, every open sent during the clean-up is
// answered in its usual time; the clean-up leaves every file an open, a queued move or a kept
// line names (however the line names it) and every file an open took while it walked, and
// removes the rest. A cache folder swapped for a link in the middle of the walk (another
// account's doing, preloaded into the node at its first removal there) leads no removal outside
// the cache.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/crc32.h"
#include "platform/open_folder.h"
#include "platform/text.h"
#include "testing/child_program.h"
#include "testing/command_peer.h"
#include "testing/file_contents.h"
#include "testing/initialised_node.h"
#include "testing/night_zone.h"
#include "testing/preloaded_shim.h"

namespace ruzd::app {
namespace {

namespace fs = std::filesystem;
using ruzd::testing::LeadingInts;
using Clock = std::chrono::steady_clock;

constexpr int32_t kDXFOPE = 41;
constexpr int32_t kRECFCLO = 166;
constexpr int32_t kRECFOPE = 167;
constexpr int32_t kReadBinary = 0x8000;
constexpr int32_t kCreateReadWriteBinary = 0x8102;
constexpr int kCopies = 5000;
constexpr int kLinesNotUnderstood = 160000;
constexpr const char* kCleanUpBegins = "Clean-up: removing from .\\FileCache";
constexpr const char* kCleanUpEnds = "open file handles";

using ruzd::testing::ReadAll;
using ruzd::testing::WriteAll;

// The file that `path` names now; none when there is none.
std::optional<platform::OpenFolder::Identity> FileOf(const fs::path& path) {
    platform::OpenFolder folder;
    if (folder.Open(path.parent_path()) != 0) {
        return std::nullopt;
    }
    return folder.IdentityOf(path.filename().string());
}

class CacheCleanUpEndToEndTest : public testing::InitialisedNodeTest {
protected:
    void SetUp() override { UseBoards("network 1 30\nip 0 0\n"); }

    fs::path Folder() const { return work_.path() / "node"; }
    fs::path Cache() const { return Folder() / "FileCache"; }

    // Starts the node in a time zone where the night's clean-up comes `lead` from now; the
    // central server's session made when `initialise`, else only the commands taken.
    void StartBeforeTheCleanUp(std::chrono::seconds lead, bool initialise) {
        const auto cleanUp = std::chrono::system_clock::now() + lead;
        environment_.Set("TZ", testing::ZoneWhereTwoComesAfterMidnightAt(cleanUp));
        node_ = StartNode({"-debug", "-d", "-w1"});
        if (initialise) {
            Initialise(1);
        } else {
            testing::CommandPeer early(command_port_);
            ASSERT_TRUE(early.AwaitCommandsAccepted([this] { return node_->HasEnded(); }));
        }
        ASSERT_LT(std::chrono::system_clock::now(), cleanUp - std::chrono::seconds(1))
            << "the node took too long to start: it may not have ticked before 02:00";
    }

    bool Logged(const std::string& text) const {
        return node_->DebugLog().find(text) != std::string::npos;
    }

    void SendOpen(int32_t code, uint32_t vhandle, const std::string& name, int32_t flags,
                  uint32_t size = 0, uint32_t crc = 0) {
        peer_->Send(code, 50, [&](net::COutputStreamSocket& writer) {
            writer.WriteUInt(vhandle).WriteString(name).WriteInt(flags).WriteInt(0x180);
            writer.WriteUInt(size).WriteUInt(crc);
        });
    }

    // Message 9's virtual handle and length.
    std::vector<int32_t> OpenResult() {
        const std::optional<testing::Payload> result =
            peer_->ReceiveCode(9, std::chrono::seconds(120));
        EXPECT_TRUE(result) << "no message 9";
        return result ? LeadingInts(*result, 3) : std::vector<int32_t>{};
    }

    void Close(uint32_t vhandle) {
        peer_->Send(kRECFCLO, 51,
                    [&](net::COutputStreamSocket& w) { w.WriteUInt(vhandle).WriteLong(8); });
    }

    // A recording opened under `vhandle` as `name` and spoken into as the boards would, through
    // the file the open made; how long the open took to be answered.
    Clock::duration Record(uint32_t vhandle, const std::string& name, const fs::path& file,
                           const std::string& voice) {
        const Clock::time_point sent = Clock::now();
        SendOpen(kRECFOPE, vhandle, name, kCreateReadWriteBinary);
        const std::vector<int32_t> result = OpenResult();
        EXPECT_TRUE(result.size() == 3 && result[1] == static_cast<int32_t>(vhandle) &&
                    result[2] >= 0)
            << name << " not opened";
        const Clock::duration taken = Clock::now() - sent;
        std::fstream(file, std::ios::in | std::ios::out | std::ios::binary) << voice;
        return taken;
    }
};

// Files the cache does not know from before a restart, each named by a kept line in one of the
// ways a damaged line may name a file, among 160,000 lines that name none of them, and one whose
// move is queued; 5,000 copies of the central server's. Before the night: a prompt checked, a
// recording left open and three closed while no central server takes them. During the
// clean-up, recordings are opened one after the other over copies the walk has still to reach:
// each is answered within a few seconds, and each stays the very file its open took. Every
// other copy goes.
TEST_F(CacheCleanUpEndToEndTest, OpensGoOnDuringTheCleanUpWhichLeavesWhatAnyoneNamesAndNoMore) {
    const std::map<std::string, std::string> namedByLines = {
        {"C/REC/FIRST.VOX", ".\\FileCache\\C\\REC\\FIRST.VOX\tC:\\REC\\FIRST.VOX\t3x\t0"},
        {"C/REC/JUNK.VOX", "\x01\xFE junk .\\filecache\\c\\rec\\\\junk.vox\x02 more junk"},
        {"C/REC/CENTRAL.VOX", "junk\tzzC:/REC/CENTRAL.VOXzz\tjunk"},
        {"C/REC/CUT.VOX", ".\\FileCache\\C\\REC\\CU"},
        {"SRV/SHARE/S.VOX", "junk \\\\SRV\\SHARE\\S.VOX\x7F"},
    };
    std::string queue;
    for (int line = 0; line < kLinesNotUnderstood; ++line) {
        const std::string name = platform::Format("L%06d.VOX", line);
        queue += "\x01junk .\\FileCache\\C\\OLD\\" + name + "\x02\tC:\\OLD\\" + name + "\tx\r\n";
    }
    for (const auto& [file, line] : namedByLines) {
        queue += line + "\r\n";
        WriteAll(Cache() / file, "named: " + file);
    }
    queue += ".\\FileCache\\C\\REC\\QUEUED.VOX\tC:\\REC\\QUEUED.VOX\t3\t0\r\n";
    WriteAll(Cache() / "C" / "REC" / "QUEUED.VOX", "queued before the restart");
    WriteAll(Folder() / "MoveFileQueue.txt", queue);
    for (int copy = 0; copy < kCopies; ++copy) {
        WriteAll(Cache() / "C" / "VOX" / platform::Format("P%04d.VOX", copy),
                 platform::Format("copy %04d", copy));
    }
    WriteAll(Cache() / "C" / "REC" / "STRAY.VOX", "no one's");
    const std::string prompt = "a prompt the table knows";
    WriteAll(Cache() / "C" / "VOX" / "KNOWN.VOX", prompt);

    StartBeforeTheCleanUp(std::chrono::seconds(15), true);
    SendOpen(kDXFOPE, 3, "C:\\VOX\\KNOWN.VOX", kReadBinary, prompt.size(),
             foundation::GetBufferCrc32(prompt.data(), prompt.size()));
    ASSERT_EQ(OpenResult(), (std::vector<int32_t>{9, 3, static_cast<int32_t>(prompt.size())}));
    // Without the central server's file connection nothing is uploaded: the closed recordings
    // stay queued through the night.
    files_.reset();
    ASSERT_TRUE(node_->WaitForLog("File Socket connection of the central server closed"));
    Record(4, "C:\\REC\\OPEN.VOX", Cache() / "C" / "REC" / "OPEN.VOX", "still spoken into");
    Clock::duration usual{};
    for (uint32_t base = 0; base < 3; ++base) {
        const std::string name = "BASE" + std::to_string(base) + ".VOX";
        usual = std::max(usual, Record(10 + base, "C:\\REC\\" + name, Cache() / "C" / "REC" / name,
                                       "before the night"));
        Close(10 + base);
    }
    ASSERT_FALSE(Logged(kCleanUpBegins)) << "the clean-up came before the node was ready";

    // Recordings over the copies, from the last one down, until the clean-up has ended.
    std::map<int, std::optional<platform::OpenFolder::Identity>> recorded;
    Clock::duration slowest{};
    int during = 0;
    uint32_t vhandle = 20;
    const Clock::time_point patience = Clock::now() + std::chrono::seconds(240);
    for (int copy = kCopies - 1; copy >= 0 && Clock::now() < patience; --copy, ++vhandle) {
        const bool begun = Logged(kCleanUpBegins);
        const fs::path file = Cache() / "C" / "VOX" / platform::Format("P%04d.VOX", copy);
        const Clock::duration taken =
            Record(vhandle, platform::Format("C:\\VOX\\P%04d.VOX", copy), file, "recorded over it");
        recorded[copy] = FileOf(file);
        Close(vhandle);
        const bool ended = Logged(kCleanUpEnds);
        if (begun) {
            slowest = std::max(slowest, taken);
            during += ended ? 0 : 1;
        }
        if (ended) {
            break;
        }
    }
    ASSERT_TRUE(Logged(kCleanUpEnds)) << "no clean-up";

    EXPECT_GE(during, 1) << "no open was answered while the clean-up ran";
    EXPECT_LT(slowest, std::chrono::seconds(10))
        << "an open during the clean-up took "
        << std::chrono::duration_cast<std::chrono::milliseconds>(slowest).count()
        << " ms; before it " << std::chrono::duration_cast<std::chrono::milliseconds>(usual).count()
        << " ms";
    std::cout << "RECFOPE answered before the clean-up within "
              << std::chrono::duration_cast<std::chrono::milliseconds>(usual).count()
              << " ms, during it within "
              << std::chrono::duration_cast<std::chrono::milliseconds>(slowest).count() << " ms ("
              << during << " opens during it)\n";

    for (const auto& [file, line] : namedByLines) {
        EXPECT_EQ(ReadAll(Cache() / file), "named: " + file);
    }
    for (const char* name : {"FIRST.VOX", "JUNK.VOX", "CENTRAL.VOX", "CUT.VOX"}) {
        EXPECT_TRUE(Logged(std::string("Clean-up: .\\FileCache\\C\\REC\\") + name +
                           " is left: a line of the move queue that was not understood names it"))
            << name;
    }
    EXPECT_EQ(ReadAll(Cache() / "C" / "REC" / "QUEUED.VOX"), "queued before the restart");
    EXPECT_TRUE(
        Logged("Clean-up: .\\FileCache\\C\\REC\\QUEUED.VOX is left: its move to the "
               "central server is queued"));
    EXPECT_EQ(ReadAll(Cache() / "C" / "REC" / "OPEN.VOX"), "still spoken into");
    for (int base = 0; base < 3; ++base) {
        const std::string name = "BASE" + std::to_string(base) + ".VOX";
        EXPECT_EQ(ReadAll(Cache() / "C" / "REC" / name), "before the night");
    }
    EXPECT_EQ(ReadAll(Cache() / "C" / "VOX" / "KNOWN.VOX"), prompt);
    EXPECT_FALSE(fs::exists(Cache() / "C" / "REC" / "STRAY.VOX"));
    // What an open took stays the very file it opened; every other copy is gone.
    size_t left = 0;
    for (int copy = 0; copy < kCopies; ++copy) {
        const fs::path file = Cache() / "C" / "VOX" / platform::Format("P%04d.VOX", copy);
        const auto taken = recorded.find(copy);
        if (taken == recorded.end()) {
            left += fs::exists(file) ? 1 : 0;
            continue;
        }
        EXPECT_EQ(ReadAll(file), "recorded over it") << file;
        EXPECT_TRUE(taken->second && FileOf(file) == taken->second)
            << file << " was removed after its open";
    }
    EXPECT_EQ(left, 0u) << "copies no one names are left";
}

// A cache folder another account may write (left 0777), swapped by it for a link to a folder of
// root's at the node's first removal inside it: the night's walk goes on in the folder it
// opened, and removes nothing where the link leads. Links planted beforehand, to a folder and to
// a file, are neither followed nor removed.
TEST_F(CacheCleanUpEndToEndTest, AFolderSwappedForALinkDuringTheWalkLeadsNoRemovalOutside) {
    const fs::path rec = Cache() / "C" / "REC";
    const fs::path outside = work_.path() / "outside";
    for (const char* name : {"A.VOX", "B.VOX"}) {
        WriteAll(rec / name, std::string("a stray ") + name);
        WriteAll(outside / name, std::string("root's own ") + name);
    }
    fs::permissions(Cache() / "C", fs::perms::all);
    fs::permissions(rec, fs::perms::all);
    fs::create_directory_symlink(outside, Cache() / "C" / "PLANTED");
    fs::create_symlink(outside / "A.VOX", rec / "LINK.VOX");
    testing::PreloadShim(environment_, "libswap_on_removal.so");
    environment_.Set("RUZD_SWAP_FOLDERS", rec.string() + "=" + outside.string());
    StartBeforeTheCleanUp(std::chrono::seconds(6), false);
    environment_.Unset("LD_PRELOAD");
    ASSERT_TRUE(node_->WaitForLog(kCleanUpEnds)) << "no clean-up";

    ASSERT_TRUE(fs::is_symlink(rec)) << "the folder was not swapped: nothing was removed in it";
    for (const char* name : {"A.VOX", "B.VOX"}) {
        EXPECT_EQ(ReadAll(outside / name), std::string("root's own ") + name);
        EXPECT_FALSE(fs::exists(Cache() / "C" / "REC.swapped" / name)) << name;
    }
    EXPECT_TRUE(fs::is_symlink(Cache() / "C" / "REC.swapped" / "LINK.VOX"));
    EXPECT_TRUE(fs::is_symlink(Cache() / "C" / "PLANTED"));
}

}  // namespace
}  // namespace ruzd::app
