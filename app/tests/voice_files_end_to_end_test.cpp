// Voice and record files from end to end: the node program on the simulated boards, a central
// server of the test's own on both connections. Prompts are fetched into the file cache and
// trusted for the hour, recordings go back to the central server by the five-second timer, and
// a node killed while a new copy arrives keeps its old copy and its pending moves. A caller's
// call goes the whole way: answered, a prompt played, digits collected, the caller recorded and
// the recording moved to the central server; a prompt whose CRC-32 the central server has wrong
// is taken all the same, with a warning. The file connection from the central server's machine
// authorised last before its CNINIT carries its files until it closes, the next one authorised
// after that then; strangers on the file port, even authorised ones and ones from its machine,
// get none of the central server's files, write none into the cache and do not set the clock;
// names from the wire never reach the node's own files; a long move queue drains. Strangers who
// open connections and never speak hold up neither the central server's transfers nor a new
// connection. A central server that drops its file connection mid-upload costs a recording no
// try; one it refuses until its move is given up is kept in .\FileCacheProblems. Another account
// on the central server's own address is never bound, asked for its setup nor sent a recording,
// and nobody but the bound connection removes a file of the cache. No recording is lost to the
// night's clean-up after a restart: not one open at a stop or a kill, nor one closed on a disk
// full across the restart, nor one that a damaged queue line names.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "foundation/crc32.h"
#include "foundation/registry.h"
#include "platform/stop_signals.h"
#include "platform/text.h"
#include "telephony/vendorapi/isdn.h"
#include "telephony/vendorapi/voice.h"
#include "testing/child_program.h"
#include "testing/command_peer.h"
#include "testing/eventually.h"
#include "testing/file_contents.h"
#include "testing/file_peer.h"
#include "testing/initialised_node.h"
#include "testing/injected_failure.h"
#include "testing/loopback_socket.h"
#include "testing/night_zone.h"
#include "testing/os_for_tests.h"
#include "testing/port_stranger.h"
#include "testing/recording_node.h"
#include "testing/small_tmpfs.h"
#include "testing/stranger_flood.h"
#include "testing/temp_root.h"
#include "testing/tormbel_program.h"

namespace ruzd::app {
namespace {

namespace fs = std::filesystem;
using ruzd::testing::LeadingInts;

constexpr int32_t kCCACCA = 77;
constexpr int32_t kCCANCA = 78;
constexpr int32_t kCCOPEN = 85;
constexpr int32_t kCCWCAL = 91;
constexpr int32_t kDXGDIG = 43;
constexpr int32_t kDXOPEN = 45;
constexpr int32_t kDXPIOT = 47;
constexpr int32_t kDXRIOT = 48;
constexpr int32_t kGCOPEN = 127;
constexpr int32_t kGCSTAT = 140;
constexpr int kKillSignal = 9;
constexpr int kStopSignal = 15;
constexpr int32_t kNetworkLine = 3;
constexpr const char* kPrompt = "C:\\VOX\\PROMPT.VOX";

using ruzd::testing::ReadAll;

uint32_t CrcOf(const std::string& content) {
    return foundation::GetBufferCrc32(content.data(), content.size());
}

class VoiceFilesEndToEndTest : public testing::RecordingNodeTest {
protected:
    // A command whose values `write` writes, its text `name` among them, with the byte 1 in
    // that text sent as a NUL (which the writer would cut the text at).
    void SendWithNul(int32_t code, const std::string& name, const testing::ValueWriter& write) {
        std::vector<uint8_t> frame = testing::MessageFrame(code, [&](net::COutputStreamSocket& w) {
            w.WriteInt(60);
            write(w);
        });
        const auto at = std::search(frame.begin(), frame.end(), name.begin(), name.end());
        ASSERT_NE(at, frame.end());
        *std::find(at, at + static_cast<std::ptrdiff_t>(name.size()), uint8_t{1}) = 0;
        peer_->SendFrame(frame);
    }

    // The next line of the file connection, split at its first two blanks: word, id, rest.
    struct Line {
        std::string word, id, rest;
    };
    Line NextLine() { return NextLine(*files_); }
    Line NextLine(testing::FilePeer& files) {
        const std::optional<std::string> text = files.ReadLine();
        EXPECT_TRUE(text) << "nothing on the file connection";
        if (!text) {
            return {};
        }
        const size_t first = text->find(' ');
        const size_t second = text->find(' ', first + 1);
        return {text->substr(0, first), text->substr(first + 1, second - first - 1),
                text->substr(second + 1)};
    }

    void SendFile(const Line& request, const std::string& content) {
        const std::string local = request.rest.substr(request.rest.find(' ') + 1);
        files_->SendText("TXFILE " + request.id + " 1 0 " + local + " " +
                         std::to_string(content.size()) + "\r" + content);
    }

    // Kills the node that strace runs, and strace, which would hold the killed node until its
    // delays ran out; returns once the node's last thread has ended and its ports are free.
    void KillTracedNode() {
        node_->Signal(kKillSignal);
        testing::SendSignal(node_->pid(), kKillSignal);
        node_->WaitForExit();
        ASSERT_TRUE(testing::Eventually([&] {
            return !testing::RawConnection::Connect(command_port_).valid() &&
                   !testing::RawConnection::Connect(file_port_).valid();
        })) << "the killed node still listens";
    }

    // The notes of the five recordings CloseFiveRecordingsOnAFullDisk opens, as the kept queue
    // holds them.
    static std::string FiveNotes() {
        std::string notes;
        for (uint32_t call = 0; call < 5; ++call) {
            const std::string name = "FULL" + std::to_string(call) + ".VOX";
            notes += ".\\FileCache\\C\\REC\\" + name + "\tC:\\REC\\" + name + "\topen\t0\t-\t-\r\n";
        }
        return notes;
    }
    // A line the node does not understand in the kept queue, so long that the five notes that
    // follow it end the file's first page: on a full disk, a line appended to a page with room
    // left finds room, and only the line after them meets the full disk. Its text.
    std::string FillTheQueuesFirstPageUpToFiveNotes() {
        constexpr size_t kPage = 4096;
        const std::string padding(kPage - FiveNotes().size() - 2, 'p');
        std::ofstream(Folder() / "MoveFileQueue.txt", std::ios::binary) << padding << "\r\n";
        return padding + "\r\n";
    }

    // Five recordings written while a central file connection is bound, dropped, and closed once
    // the working folder `disk` is full: the closes are done when this returns. What each holds,
    // by name.
    std::map<std::string, std::string> CloseFiveRecordingsOnAFullDisk(testing::SmallTmpfs& disk) {
        std::map<std::string, std::string> voices;
        for (uint32_t call = 0; call < 5; ++call) {
            const std::string name = "FULL" + std::to_string(call) + ".VOX";
            voices[name] = std::string(20000 + call, static_cast<char>('a' + call));
            OpenRecording(10 + call, name, voices[name]);
        }
        DropFileConnection();
        disk.FillUp();
        for (uint32_t call = 0; call < 5; ++call) {
            Close(10 + call);
        }
        // The file commands are taken in turn: once this open is answered, the closes are done.
        SendOpenAs(kDXFOPE, 99, "C:\\VOX\\NONE.VOX", kReadBinary, 10, 0);
        EXPECT_EQ(OpenAnswer(99), -1);
        return voices;
    }

    // Whether each of `voices` is on disk in the file cache, byte for byte.
    bool AllOnDisk(const std::map<std::string, std::string>& voices) const {
        bool all = true;
        for (const auto& [name, voice] : voices) {
            const fs::path file = Folder() / "FileCache" / "C" / "REC" / name;
            EXPECT_EQ(ReadAll(file), voice) << name;
            all = all && ReadAll(file) == voice;
        }
        return all;
    }

    // Plays the file open under `vhandle` on `channel` (the first channel of the first voice
    // board) to its end: the channel plays all of `content`.
    void ExpectPlayedWhole(int32_t channel, uint32_t vhandle, const std::string& content) {
        const int32_t length = static_cast<int32_t>(content.size());
        SendTransfer(kDXPIOT, 20, channel, vhandle, 0, 0);
        const std::optional<testing::Payload> played = peer_->ReceiveCode(5);
        ASSERT_TRUE(played);
        EXPECT_EQ(LeadingInts(*played), (std::vector<int32_t>{5, channel, TM_EOD, length}));
        EXPECT_EQ(Control("query voice dxxxB1C1"), "OK state=1 termmask=" + std::to_string(TM_EOD) +
                                                       " trcount=" + std::to_string(length) +
                                                       " played=" + std::to_string(length) + ":" +
                                                       std::to_string(CrcOf(content)));
    }

    // Sends a keep-alive on the file connection: once it is answered, what the connection sent
    // before has been handled, and nothing came for it before the answer.
    static void ExpectNothingBeforeHeartbeat(testing::FilePeer& files) {
        files.SendText("HEARTB 1 00000000010000000002\r");
        EXPECT_EQ(files.ReadLine(), "HEARTB 0 00000000010000000002");
    }

    // How far the node's clock is behind the test's, in seconds, as its answer to a bare TTSYNC
    // on `files` tells.
    static int64_t NodeClockShift(testing::FilePeer& files) {
        files.SendText("TTSYNC\r");
        const std::optional<std::string> answer = files.ReadLine();
        std::tm utc{};
        if (!answer ||
            std::sscanf(answer->c_str(), "TTSYNC %4d-%2d-%2dT%2d:%2d:%2d", &utc.tm_year,
                        &utc.tm_mon, &utc.tm_mday, &utc.tm_hour, &utc.tm_min, &utc.tm_sec) != 6) {
            ADD_FAILURE() << "no clock from the node: " << answer.value_or("nothing");
            return 0;
        }
        utc.tm_year -= 1900;
        utc.tm_mon -= 1;
        return static_cast<int64_t>(std::time(nullptr) - timegm(&utc));
    }

    // The clock text of a central server whose clock is `offset` seconds ahead of the test's.
    static std::string ClockText(int64_t offset) {
        const std::time_t when = std::time(nullptr) + offset;
        std::tm utc{};
        gmtime_r(&when, &utc);
        return platform::Format("%04d-%02d-%02dT%02d:%02d:%02d+00000", utc.tm_year + 1900,
                                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    }

    // The next device event's leading values: 12, 1, the port type, the handle, the event.
    std::vector<int32_t> NextDeviceEvent() {
        const std::optional<testing::Payload> event =
            peer_->ReceiveCode(12, std::chrono::seconds(20));
        EXPECT_TRUE(event) << "no device event";
        return event ? LeadingInts(*event, 5) : std::vector<int32_t>{};
    }

    // A play or record command for one file entry and one termination entry.
    void SendTransfer(int32_t code, int32_t id, int32_t ldev, uint32_t vhandle,
                      uint16_t termination, uint16_t length) {
        peer_->Send(code, id, [&](net::COutputStreamSocket& w) {
            w.WriteUInt(ldev).WriteInt(0x8000);
            w.WriteInt(IO_EOT).WriteUInt(vhandle).WriteUInt(0).WriteLong(-1);
            w.WriteInt(IO_EOT).WriteInt(termination).WriteInt(length).WriteInt(0).WriteInt(0);
            w.WriteInt(1).WriteInt(0).WriteUInt(8000).WriteInt(8);
        });
    }
};

TEST_F(VoiceFilesEndToEndTest, PromptsAreCachedRecordingsMovedAndAKilledNodeKeepsBoth) {
    Start(1);
    const std::string prompt(3000, 'p');

    // An uncached prompt is fetched, then opened.
    SendOpenAs(kDXFOPE, 1, kPrompt, kReadBinary, prompt.size(), CrcOf(prompt));
    const Line request = NextLine();
    EXPECT_EQ(request.word, "REQFIL");
    EXPECT_EQ(request.rest, std::string(kPrompt) + " .\\FileCache\\C\\VOX\\PROMPT.VOX");
    SendFile(request, prompt);
    EXPECT_EQ(OpenAnswer(1), 3000);
    EXPECT_EQ(ReadAll(Folder() / "FileCache" / "C" / "VOX" / "PROMPT.VOX"), prompt);

    // Within the hour: no request, the answer at once.
    SendOpenAs(kDXFOPE, 2, kPrompt, kReadBinary, prompt.size(), CrcOf(prompt));
    EXPECT_EQ(OpenAnswer(2), 3000);

    // A recording: opened, written, closed, and moved; a refused upload is tried again.
    EXPECT_EQ(OpenAs(kRECFOPE, 5, "C:\\REC\\CALL.VOX", kCreateReadWriteBinary), 0);
    std::ofstream(Folder() / "FileCache" / "C" / "REC" / "CALL.VOX", std::ios::binary)
        << "the caller spoke";
    Close(5);
    Line upload = NextLine();
    EXPECT_EQ(upload.word, "UPFILE");
    EXPECT_EQ(upload.rest, "1 .\\FileCache\\C\\REC\\CALL.VOX C:\\REC\\CALL.VOX 16");
    EXPECT_TRUE(files_->ReadBytes(16));
    files_->SendText("TXQRES " + upload.id + " 0 refused 0\r");
    upload = NextLine();
    EXPECT_EQ(upload.word, "UPFILE");
    EXPECT_TRUE(files_->ReadBytes(16));
    files_->SendText("TXQRES " + upload.id + " 0 stored 1\r");
    EXPECT_TRUE(
        node_->WaitForLog("Moving file: from '.\\FileCache\\C\\REC\\CALL.VOX' to "
                          "'C:\\REC\\CALL.VOX' succeeded"));

    // A second recording waits for its move while a new copy of the prompt arrives half way,
    // and the node is killed.
    EXPECT_EQ(OpenAs(kRECFOPE, 6, "C:\\REC\\LATER.VOX", kCreateReadWriteBinary), 0);
    std::ofstream(Folder() / "FileCache" / "C" / "REC" / "LATER.VOX", std::ios::binary) << "later";
    peer_->Send(kRECFCLO, 52, [](net::COutputStreamSocket& w) { w.WriteUInt(6).WriteLong(9); });
    ASSERT_TRUE(node_->WaitForLog("Adding file to be moved: '.\\FileCache\\C\\REC\\LATER.VOX'"));
    const std::string newer(3000, 'n');
    SendOpenAs(kDXFOPE, 3, kPrompt, kReadBinary, newer.size(), CrcOf(newer));
    const Line refetch = NextLine();
    EXPECT_EQ(refetch.word, "REQFIL");
    const std::string local = refetch.rest.substr(refetch.rest.find(' ') + 1);
    files_->SendText("TXFILE " + refetch.id + " 1 0 " + local + " 3000\r" + newer.substr(0, 1500));
    node_->Signal(kKillSignal);
    node_->WaitForExit();
    peer_.reset();
    files_.reset();
    EXPECT_EQ(ReadAll(Folder() / "FileCache" / "C" / "VOX" / "PROMPT.VOX"), prompt);

    // Restarted, it carries out the pending move.
    Start(10);
    upload = NextLine();
    EXPECT_EQ(upload.word, "UPFILE");
    EXPECT_EQ(upload.rest, "1 .\\FileCache\\C\\REC\\LATER.VOX C:\\REC\\LATER.VOX 5");
    EXPECT_TRUE(files_->ReadBytes(5));
    files_->SendText("TXQRES " + upload.id + " 0 stored 1\r");
    EXPECT_TRUE(node_->WaitForLog("'C:\\REC\\LATER.VOX' succeeded"));
    EXPECT_EQ(ReadAll(Folder() / "FileCache" / "C" / "VOX" / "PROMPT.VOX"), prompt);
}

TEST_F(VoiceFilesEndToEndTest, ACallerHearsAPromptDialsAndIsRecorded) {
    // Media time a thousand times faster than the wall clock: the 3 s recording takes 3 ms.
    WriteConfig("network 1 30\nip 0 0\nspeed 1000\n");
    Start(1);
    constexpr int32_t kLine = 1;
    constexpr int32_t kChannel = 5;
    peer_->SendInts(kCCOPEN, 10, {kLine});
    peer_->SendInts(kCCWCAL, 11, {kLine});
    peer_->SendInts(kDXOPEN, 12, {kChannel, 1, 1});
    ASSERT_TRUE(peer_->ReceiveCode(8).has_value());

    // The call comes in and is answered.
    ASSERT_EQ(Control("call dtiB1T1 5551000 5552000"), "OK crn=4097");
    EXPECT_EQ(NextDeviceEvent().back(), CCEV_OFFERED);
    peer_->SendInts(kCCACCA, 13, {kLine, 0, 2, 0});
    EXPECT_EQ(NextDeviceEvent().back(), CCEV_ACCEPT);
    peer_->SendInts(kCCANCA, 14, {kLine, 0, 0, 0});
    EXPECT_EQ(NextDeviceEvent().back(), CCEV_ANSWERED);

    // The prompt is fetched over the file connection and played to its end.
    std::string prompt(12000, '\0');
    for (size_t i = 0; i < prompt.size(); ++i) {
        prompt[i] = static_cast<char>(i * 7 % 253);
    }
    SendOpenAs(kDXFOPE, 1, kPrompt, kReadBinary, prompt.size(), CrcOf(prompt));
    const Line request = NextLine();
    ASSERT_EQ(request.word, "REQFIL");
    SendFile(request, prompt);
    EXPECT_EQ(OpenAnswer(1), 12000);
    ExpectPlayedWhole(kChannel, 1, prompt);

    // The caller presses 1, 2 and #, which ends the collection.
    peer_->Send(kDXGDIG, 21, [](net::COutputStreamSocket& w) {
        w.WriteUInt(kChannel).WriteInt(IO_EOT).WriteInt(DX_DIGMASK).WriteInt(0x1000);
        w.WriteInt(0).WriteInt(0);
    });
    ASSERT_TRUE(node_->WaitForLog("dx_getdig dev="));
    ASSERT_EQ(Control("digits dxxxB1C1 12#"), "OK events=3");
    EXPECT_EQ(peer_->ReceiveCode(10), testing::MessagePayload(10, [](auto& w) {
                  w.WriteInt(kChannel).WriteString("12#").WriteString("000");
                  w.WriteInt(TM_DIGIT).WriteInt(0);
              }));

    // Three seconds of the caller's voice are recorded, closed and moved.
    std::string voice(30000, '\0');
    for (size_t i = 0; i < voice.size(); ++i) {
        voice[i] = static_cast<char>(i * 13 % 241);
    }
    const fs::path source = work_.path() / "caller.raw";
    std::ofstream(source, std::ios::binary) << voice;
    ASSERT_EQ(Control("source dxxxB1C1 file " + source.string()), "OK");
    EXPECT_EQ(OpenAs(kRECFOPE, 5, "C:\\REC\\CALL.VOX", kCreateReadWriteBinary), 0);
    SendTransfer(kDXRIOT, 22, kChannel, 5, DX_MAXTIME, 30);
    const std::optional<testing::Payload> recorded = peer_->ReceiveCode(13);
    ASSERT_TRUE(recorded);
    EXPECT_EQ(LeadingInts(*recorded), (std::vector<int32_t>{13, kChannel, TM_MAXTIME, 24000}));
    peer_->Send(kRECFCLO, 23, [](net::COutputStreamSocket& w) { w.WriteUInt(5).WriteLong(8); });
    const Line upload = NextLine();
    EXPECT_EQ(upload.word, "UPFILE");
    EXPECT_EQ(upload.rest, "1 .\\FileCache\\C\\REC\\CALL.VOX C:\\REC\\CALL.VOX 24000");
    const std::optional<std::vector<uint8_t>> moved = files_->ReadBytes(24000);
    ASSERT_TRUE(moved);
    EXPECT_EQ(std::string(moved->begin(), moved->end()), voice.substr(0, 24000));
    files_->SendText("TXQRES " + upload.id + " 0 stored 1\r");
    EXPECT_TRUE(node_->WaitForLog("'C:\\REC\\CALL.VOX' succeeded"));
}

TEST_F(VoiceFilesEndToEndTest, ASecondAuthorisedFileConnectionGetsNothingAndWritesNothing) {
    Start(1);
    // Authorised from the central server's own machine, but after its connection.
    std::unique_ptr<testing::FilePeer> second = testing::FilePeer::Authorised(file_port_);
    ASSERT_TRUE(second);
    const std::string prompt(3000, 'p');
    const fs::path copy = Folder() / "FileCache" / "C" / "VOX" / "PROMPT.VOX";

    // The request goes to the central server alone, and only its answer for the file it
    // named is written.
    SendOpenAs(kDXFOPE, 1, kPrompt, kReadBinary, prompt.size(), CrcOf(prompt));
    Line request = NextLine();
    ASSERT_EQ(request.word, "REQFIL");
    ExpectNothingBeforeHeartbeat(*second);
    second->SendText("TXFILE " + request.id + " 1 0 .\\FileCache\\C\\VOX\\PROMPT.VOX 3000\r" +
                     std::string(3000, 'x'));
    ExpectNothingBeforeHeartbeat(*second);
    EXPECT_FALSE(fs::exists(copy));
    files_->SendText("TXFILE " + request.id + " 1 0 .\\FileCache\\C\\VOX\\OTHER.VOX 5\rother");
    EXPECT_EQ(OpenAnswer(1), -1);
    EXPECT_FALSE(fs::exists(copy.parent_path() / "OTHER.VOX"));
    SendOpenAs(kDXFOPE, 2, kPrompt, kReadBinary, prompt.size(), CrcOf(prompt));
    request = NextLine();
    SendFile(request, prompt);
    EXPECT_EQ(OpenAnswer(2), 3000);
    EXPECT_EQ(ReadAll(copy), prompt);
    second->SendText(std::string("FILREM ") + kPrompt + "\r");
    ExpectNothingBeforeHeartbeat(*second);
    EXPECT_TRUE(fs::exists(copy));

    // A recording goes to the central server alone, and only its answer counts.
    EXPECT_EQ(OpenAs(kRECFOPE, 5, "C:\\REC\\CALL.VOX", kCreateReadWriteBinary), 0);
    std::ofstream(Folder() / "FileCache" / "C" / "REC" / "CALL.VOX", std::ios::binary) << "spoken";
    Close(5);
    const Line upload = NextLine();
    ASSERT_EQ(upload.word, "UPFILE");
    EXPECT_TRUE(files_->ReadBytes(6));
    second->SendText("TXQRES " + upload.id + " 0 refused 0\r");
    ExpectNothingBeforeHeartbeat(*second);
    files_->SendText("TXQRES " + upload.id + " 0 stored 1\r");
    EXPECT_TRUE(node_->WaitForLog("'C:\\REC\\CALL.VOX' succeeded"));
    EXPECT_EQ(node_->DebugLog().find("'C:\\REC\\CALL.VOX' failed"), std::string::npos);
}

TEST_F(VoiceFilesEndToEndTest,
       AFileConnectionAuthorisedAfterCninitGetsNoneOfTheCentralServersFiles) {
    // From the central server's machine, taken before the central server's own connection and
    // through its handshake, but authorised only once CNINIT made the central server active.
    std::unique_ptr<testing::FilePeer> early;
    on_commands_accepted_ = [&] {
        early = testing::FilePeer::ConnectWhenListening(file_port_);
        ASSERT_TRUE(early->Handshake(false));
    };
    Start(1);
    ASSERT_TRUE(early);
    early->SendText("STARTS 2\r");
    ASSERT_EQ(early->ReadLine(), "STARTS 1");

    // Recordings and requests go on the connection the central server had at its CNINIT.
    for (uint32_t call = 1; call <= 2; ++call) {
        const std::string name = "CALL" + std::to_string(call) + ".VOX";
        Record(4 + call, name, "spoken " + name);
        TakeUpload(name, "spoken " + name);
    }
    const std::string prompt(3000, 'p');
    SendOpenAs(kDXFOPE, 1, kPrompt, kReadBinary, prompt.size(), CrcOf(prompt));
    const Line request = NextLine();
    ASSERT_EQ(request.word, "REQFIL");
    SendFile(request, prompt);
    EXPECT_EQ(OpenAnswer(1), 3000);
    ExpectNothingBeforeHeartbeat(*early);

    // That connection gone, the one authorised meanwhile does not take its place: no prompt can
    // be fetched, and a recording waits in the queue...
    files_.reset();
    ASSERT_TRUE(node_->WaitForLog("File Socket connection of the central server closed"));
    SendOpenAs(kDXFOPE, 2, "C:\\VOX\\OTHER.VOX", kReadBinary, prompt.size(), CrcOf(prompt));
    EXPECT_EQ(OpenAnswer(2), -1);
    Record(7, "CALL3.VOX", "spoken while away");
    ASSERT_TRUE(node_->WaitForLog("Adding file to be moved: '.\\FileCache\\C\\REC\\CALL3.VOX'"));
    // ...until a connection from the central server's machine is authorised: it takes the place.
    files_ = testing::FilePeer::Authorised(file_port_);
    ASSERT_TRUE(files_);
    TakeUpload("CALL3.VOX", "spoken while away");
    ExpectNothingBeforeHeartbeat(*early);
    EXPECT_EQ(node_->DebugLog().find("failed, error="), std::string::npos);
}

TEST_F(VoiceFilesEndToEndTest, APromptWhoseCrcTheCentralServerHasWrongIsTakenAndPlayed) {
    // Media time a thousand times faster than the wall clock.
    WriteConfig("network 1 30\nip 0 0\nspeed 1000\n");
    Start(1);
    constexpr int32_t kChannel = 5;
    std::string prompt(12000, '\0');
    for (size_t i = 0; i < prompt.size(); ++i) {
        prompt[i] = static_cast<char>(i * 11 % 251);
    }
    // The central server's record of the prompt is older than the prompt it sends.
    const uint32_t stale = CrcOf(prompt) ^ 0x00FF00FFu;
    SendOpenAs(kDXFOPE, 1, kPrompt, kReadBinary, prompt.size(), stale);
    const Line request = NextLine();
    ASSERT_EQ(request.word, "REQFIL");
    SendFile(request, prompt);
    EXPECT_EQ(OpenAnswer(1), 12000);
    EXPECT_TRUE(node_->WaitForLog(platform::Format(
        "WARNING: TXFILE %s: .\\FileCache\\C\\VOX\\PROMPT.VOX came with 12000 bytes and the "
        "CRC-32 %08X, the central server named 12000 bytes and the CRC-32 %08X",
        request.id.c_str(), CrcOf(prompt), stale)));
    EXPECT_EQ(node_->DebugLog().find("Request File Failed"), std::string::npos);
    EXPECT_EQ(ReadAll(Folder() / "FileCache" / "C" / "VOX" / "PROMPT.VOX"), prompt);

    // And it plays to its end.
    peer_->SendInts(kDXOPEN, 12, {kChannel, 1, 1});
    ASSERT_TRUE(peer_->ReceiveCode(8).has_value());
    ExpectPlayedWhole(kChannel, 1, prompt);
}

TEST_F(VoiceFilesEndToEndTest, SilentStrangersOnTheFilePortHoldUpNeitherTransfersNorNewcomers) {
    ASSERT_TRUE(testing::RunningAsRoot()) << "another account is acted as through setpriv";
    Start(1);
    const std::string prompt(3000, 'p');
    // Connections of another account that never speak come faster than their handshakes could
    // time out, more than the port holds: none of them holds the connection's thread while it
    // waits.
    testing::PortStranger stranger;
    ASSERT_EQ(stranger.Ask("silent " + std::to_string(file_port_) + " 200 127.0.0.1", "silent"),
              "silent started");
    ASSERT_TRUE(testing::Eventually([&] { return stranger.SilentCount() >= 200; }))
        << stranger.SilentCount() << " silent connections opened";

    // While they keep coming, the central server's fetch goes through...
    SendOpenAs(kDXFOPE, 1, kPrompt, kReadBinary, prompt.size(), CrcOf(prompt));
    const Line request = NextLine();
    ASSERT_EQ(request.word, "REQFIL");
    SendFile(request, prompt);
    EXPECT_EQ(OpenAnswer(1), 3000);
    // ...and a newcomer of the central server's account is authorised: the other account's
    // connections make room for it.
    EXPECT_TRUE(testing::FilePeer::Authorised(file_port_));
    EXPECT_TRUE(node_->WaitForLog(" connections of loopback uid 65534 (of 32 held), one "));
    ExpectNothingBeforeHeartbeat(*files_);
}

// Another account of the machine acts as a central server on the same host would: from
// 127.0.0.1, through the public handshake and `STARTS 2`, offering a newer setup and repeating
// its STARTS every second, there before the central server and again right after its file
// connection dropped. It is never bound: it is asked for no setup, gets no recording (nor could it
// answer "stored" for one), and the central server, back, gets its recordings byte for byte.
TEST_F(VoiceFilesEndToEndTest, AnotherAccountOnTheCentralsAddressGetsNoneOfItsPowers) {
    ASSERT_TRUE(testing::RunningAsRoot()) << "another account is acted as through setpriv";
    foundation::CRegistry("Pelwix").WriteString("LatestInstalledSetup", "10.6.0.0");
    foundation::CRegistry("Pelwix").WriteString("Central Server Addresses", "127.0.0.1");
    testing::PortStranger other;
    const std::string impostor = "impostor " + std::to_string(file_port_) + " 10.6.1.0 Setup";
    on_commands_accepted_ = [&] {
        ASSERT_EQ(other.Ask(impostor, "impostor 0"), "impostor 0 authorised");
    };
    Start(1);
    const auto answeredStarts = [&other](size_t index) {
        const std::string header = other.Report(index).front();
        const size_t at = header.find("starts=");
        return at == std::string::npos ? size_t{0} : std::stoul(header.substr(at + 7));
    };
    Record(5, "CALL1.VOX", "spoken while the central server is there");
    TakeUpload("CALL1.VOX", "spoken while the central server is there");
    EXPECT_TRUE(node_->WaitForLog("Setup 10.6.1.0 offered by 127.0.0.1:"));

    // The central server's file connection drops: the other account's STARTS, repeated, and
    // its new connection come first.
    DropFileConnection();
    const size_t dropped = answeredStarts(0);
    ASSERT_TRUE(testing::Eventually([&] { return answeredStarts(0) >= dropped + 2; }));
    ASSERT_EQ(other.Ask(impostor, "impostor 1"), "impostor 1 authorised");
    const std::string voice = "spoken while the central server was away";
    Record(6, "CALL2.VOX", voice);
    ASSERT_TRUE(node_->WaitForLog("Adding file to be moved: '.\\FileCache\\C\\REC\\CALL2.VOX'"));
    // A pass of the move queue comes every five seconds: six more STARTS answered leave room for
    // one.
    const size_t queued = answeredStarts(0);
    ASSERT_TRUE(testing::Eventually([&] { return answeredStarts(0) >= queued + 6; }));

    // The central server back: its new connection is bound and takes the recording.
    files_ = testing::FilePeer::Authorised(file_port_);
    ASSERT_TRUE(files_);
    TakeUpload("CALL2.VOX", voice);
    // The other account got nothing but its STARTS answered: no UPDATE, no UPFILE.
    for (size_t index = 0; index < 2; ++index) {
        const std::vector<std::string> report = other.Report(index);
        EXPECT_EQ(report.size(), 1u) << report.back();
        EXPECT_THAT(report.front(), ::testing::HasSubstr(" lines=0 closed=0"));
    }
    // Bound twice: the central server's connection at its CNINIT, and its new one.
    EXPECT_EQ(CountInLog("is the central server's now"), 2u);
}

// FILREM of anyone but the central server's bound connection, before the first CNINIT and after
// the central server's session: refused and said, and the file stays. The bound connection's own
// is heard.
TEST_F(VoiceFilesEndToEndTest, AStrangersFilremBeforeTheSessionAndAfterItIsRefusedAndTheFileStays) {
    ASSERT_TRUE(testing::RunningAsRoot()) << "another account is acted as through setpriv";
    const fs::path kept = Folder() / "FileCache" / "C" / "REC" / "KEPT.VOX";
    const fs::path gone = Folder() / "FileCache" / "C" / "REC" / "GONE.VOX";
    fs::create_directories(kept.parent_path());
    std::ofstream(kept, std::ios::binary) << "a recording of an earlier run";
    std::ofstream(gone, std::ios::binary) << "a copy the central server removes";
    testing::PortStranger other;
    std::unique_ptr<testing::FilePeer> early;
    on_commands_accepted_ = [&] {
        // Another machine's, and another account's on the central server's own address.
        early = testing::FilePeer::AuthorisedFrom("127.0.0.2", file_port_);
        ASSERT_TRUE(early);
        early->SendText("FILREM C:\\REC\\KEPT.VOX\r");
        ExpectNothingBeforeHeartbeat(*early);
        ASSERT_EQ(other.Ask("impostor " + std::to_string(file_port_), "impostor 0"),
                  "impostor 0 authorised");
        ASSERT_EQ(other.Ask("filrem 0 C:\\REC\\KEPT.VOX", "filrem 0"), "filrem 0 answered");
    };
    Start(1);
    EXPECT_TRUE(node_->WaitForLog("FILREM refused: C:\\REC\\KEPT.VOX from 127.0.0.2:"));
    EXPECT_TRUE(node_->WaitForLog("FILREM refused: C:\\REC\\KEPT.VOX from 127.0.0.1:"));
    EXPECT_EQ(CountInLog("no central server's connection is bound, the file stays"), 2u);
    EXPECT_EQ(ReadAll(kept), "a recording of an earlier run");

    // The central server's own bound connection is heard.
    files_->SendText("FILREM C:\\REC\\GONE.VOX\r");
    ExpectNothingBeforeHeartbeat(*files_);
    EXPECT_TRUE(testing::Eventually([&] { return !fs::exists(gone); }));

    // Its session ends with its command connection: nobody is heard, its file connection
    // neither.
    peer_.reset();
    ASSERT_TRUE(node_->WaitForLog("Previously connected socket is now disconnected"));
    auto late = testing::FilePeer::AuthorisedFrom("127.0.0.3", file_port_);
    ASSERT_TRUE(late);
    late->SendText("FILREM C:\\REC\\KEPT.VOX\r");
    ExpectNothingBeforeHeartbeat(*late);
    files_->SendText("FILREM C:\\REC\\KEPT.VOX\r");
    ExpectNothingBeforeHeartbeat(*files_);
    EXPECT_TRUE(node_->WaitForLog("FILREM refused: C:\\REC\\KEPT.VOX from 127.0.0.3:"));
    EXPECT_EQ(ReadAll(kept), "a recording of an earlier run");
}

// On the node's own machine only its account or root takes the session: another account that
// reaches 127.0.0.1 with an authorised file connection of its own has its CNINIT refused while no
// central server is active, and the recording queued from before goes to the central server.
TEST_F(VoiceFilesEndToEndTest, AnotherAccountOnTheCentralsAddressCannotTakeTheSession) {
    ASSERT_TRUE(testing::RunningAsRoot()) << "another account is acted as through setpriv";
    foundation::CRegistry("Pelwix").WriteString("Central Server Addresses", "127.0.0.1");
    const std::string voice = "recorded before the restart";
    fs::create_directories(Folder() / "FileCache" / "C" / "REC");
    std::ofstream(Folder() / "FileCache" / "C" / "REC" / "EARLIER.VOX", std::ios::binary) << voice;
    std::ofstream(Folder() / "MoveFileQueue.txt", std::ios::binary)
        << ".\\FileCache\\C\\REC\\EARLIER.VOX\tC:\\REC\\EARLIER.VOX\t3\t0\r\n";
    testing::PortStranger other;
    on_commands_accepted_ = [&] {
        const std::string session =
            "session " + std::to_string(command_port_) + " " + std::to_string(file_port_);
        ASSERT_EQ(other.Ask(session, "session"), "session sent");
        ASSERT_TRUE(
            node_->WaitForLog("of this machine, neither the node's account nor root. "
                              "Ignoring CNINIT"));
        EXPECT_EQ(other.Ask("session-answer", "session"), "session unanswered");
    };
    Start(1);
    TakeUpload("EARLIER.VOX", voice);
    EXPECT_EQ(CountInLog("CNINIT refused: 127.0.0.1:"), 1u);
}

TEST_F(VoiceFilesEndToEndTest, NamesFromTheWireNeverReachTheNodesOwnFiles) {
    WriteConfig("network 1 30\nip 1 4\n");
    Start(1);
    const fs::path queue = Folder() / "MoveFileQueue.txt";
    const std::string kept = "kept\tC:\\REC\\KEPT.VOX\t3\t0\r\n";
    std::ofstream(queue, std::ios::binary) << kept;

    // A name the cache has no place for is refused, not opened in the working folder.
    EXPECT_EQ(OpenAs(kRECFOPE, 5, "..\\MoveFileQueue.txt", kTruncateReadWriteBinary), -1);
    // One the cache could hold, but that the central server does not send, is not opened as
    // it stands either.
    SendOpenAs(kRECFOPE, 6, "MoveFileQueue.txt", kTruncateReadWriteBinary, 5, 0);
    const Line request = NextLine();
    ASSERT_EQ(request.word, "REQFIL");
    files_->SendText("TXFILE " + request.id + " 0 0 .\\FileCache\\MOVEFILEQUEUE.TXT 0\r");
    EXPECT_EQ(OpenAnswer(6), -1);
    // Nor is a trace file.
    peer_->SendInts(kGCOPEN, 10, {kNetworkLine, 1});
    peer_->Send(kGCSTAT, 11, [](net::COutputStreamSocket& w) {
        w.WriteInt(1).WriteString("..\\MoveFileQueue.txt");
    });
    EXPECT_TRUE(node_->WaitForLog("refused: one of the node's own files"));
    EXPECT_EQ(ReadAll(queue), kept);
    // Nor one of the queues set aside beside it, however it is spelt.
    peer_->Send(kGCSTAT, 12, [](net::COutputStreamSocket& w) {
        w.WriteInt(1).WriteString("..\\movefilequeue.UNREAD-1.txt");
    });
    EXPECT_TRUE(testing::Eventually(
        [&] { return CountInLog("refused: one of the node's own files") == 2; }));

    // A name with a NUL is refused, never taken as the name before it.
    const std::string recording = "C:\\REC\\x\x01y.vox";
    SendWithNul(kRECFOPE, recording, [&](net::COutputStreamSocket& w) {
        w.WriteUInt(7).WriteString(recording).WriteInt(kTruncateReadWriteBinary);
        w.WriteInt(0x180).WriteUInt(0).WriteUInt(0);
    });
    EXPECT_EQ(OpenAnswer(7), -1);
    EXPECT_TRUE(
        node_->WaitForLog("rec_fileopen vhandle=7 refused: C:\\REC\\x\\0y.vox holds a NUL"));
    const std::string trace = "C:\\trace\x01.txt";
    SendWithNul(kGCSTAT, trace,
                [&](net::COutputStreamSocket& w) { w.WriteInt(1).WriteString(trace); });
    EXPECT_TRUE(node_->WaitForLog("file=C:\\trace\\0.txt refused: the name holds a NUL"));
    std::error_code error;
    EXPECT_FALSE(fs::exists(Folder() / "FileCache" / "C" / "REC" / "X", error));
    EXPECT_FALSE(fs::exists(root_.path() / "drives" / "c" / "trace", error));
}

// FileCache\C\REC opened to every account by mistake: another account plants a link there to a
// file of root's. The recording is refused with the failure reply, and the file is as it was.
// One step on: a link in the place of a folder on the way, planted while its folder was open and
// left there once it is closed again, takes neither a recording nor a prompt the central server
// sends, which lands nowhere.
TEST_F(VoiceFilesEndToEndTest, LinksAnotherAccountPlantsInTheFileCacheAreNeverFollowed) {
    Start(1);
    const fs::path c = Folder() / "FileCache" / "C";
    const fs::path rec = c / "REC";
    fs::create_directories(rec);
    fs::permissions(rec, fs::perms::all);
    fs::permissions(c, fs::perms::all);
    fs::permissions(work_.path(), fs::perms::others_exec, fs::perm_options::add);
    const fs::path precious = work_.path() / "precious";
    std::ofstream(precious, std::ios::binary) << "root's own";
    const fs::path elsewhere = work_.path() / "elsewhere";
    fs::create_directory(elsewhere);
    ASSERT_TRUE(testing::PlantLinksAsAnotherAccount(precious, {rec / "LINK.VOX"}));
    ASSERT_TRUE(testing::PlantLinksAsAnotherAccount(elsewhere, {c / "VOX2"}));

    EXPECT_EQ(OpenAs(kRECFOPE, 5, "C:\\REC\\LINK.VOX", kTruncateReadWriteBinary), -1);
    EXPECT_TRUE(
        node_->WaitForLog("rec_fileopen vhandle=5 refused: .\\FileCache\\C\\REC\\LINK.VOX "
                          "is not the node's alone: another account may write its "
                          "folder " +
                          c.string() + " (mode 0777, writable by every account)"));

    fs::permissions(c, fs::perms(0755));
    fs::permissions(rec, fs::perms(0755));
    EXPECT_EQ(OpenAs(kRECFOPE, 6, "C:\\VOX2\\NEW.VOX", kCreateReadWriteBinary), -1);
    EXPECT_TRUE(node_->WaitForLog("is not the node's alone: its folder " + (c / "VOX2").string() +
                                  " is a symbolic link"));
    const std::string prompt = "a prompt";
    SendOpenAs(kDXFOPE, 3, "C:\\VOX2\\P.VOX", kReadBinary, prompt.size(), CrcOf(prompt));
    EXPECT_EQ(OpenAnswer(3), -1);
    EXPECT_TRUE(
        node_->WaitForLog("FileCache refused: .\\FileCache\\C\\VOX2\\P.VOX is not the "
                          "node's alone: its folder " +
                          (c / "VOX2").string() + " is a symbolic link"));

    // A prompt asked for while its way was the node's, the link put on the way (the folder
    // opened for a moment) before the copy came: the copy is put nowhere.
    SendOpenAs(kDXFOPE, 4, "C:\\VOX3\\P.VOX", kReadBinary, prompt.size(), CrcOf(prompt));
    const Line request = NextLine();
    ASSERT_EQ(request.word, "REQFIL");
    fs::permissions(c, fs::perms::all);
    ASSERT_EQ(testing::RunAsAnotherAccount({"/bin/sh", "-c",
                                            "rmdir \"$0/VOX3\" && ln -s \"$1\" \"$0/VOX3\"",
                                            c.string(), elsewhere.string()}),
              0);
    fs::permissions(c, fs::perms(0755));
    SendFile(request, prompt);
    EXPECT_EQ(OpenAnswer(4), -1);
    EXPECT_TRUE(node_->WaitForLog("P.VOX is not put in place: its folder " + (c / "VOX3").string() +
                                  " is a symbolic link"));

    EXPECT_EQ(testing::ReadWholeFile(precious), "root's own");
    EXPECT_TRUE(fs::is_empty(elsewhere));
    EXPECT_TRUE(fs::is_symlink(c / "VOX2"));
}

TEST_F(VoiceFilesEndToEndTest, TheClockComesOnlyFromTheCentralServersConnectionByADayAtMost) {
    Start(1);
    const int64_t before = NodeClockShift(*files_);
    testing::FilePeer stranger(file_port_);
    ASSERT_TRUE(stranger.Handshake(false));
    stranger.SendText("TTSYNC " + ClockText(7200) + "\r");
    std::unique_ptr<testing::FilePeer> second = testing::FilePeer::Authorised(file_port_);
    ASSERT_TRUE(second);
    second->SendText("TTSYNC " + ClockText(7200) + "\r");
    files_->SendText("TTSYNC " + ClockText(2 * 86400) + "\r");
    EXPECT_NEAR(NodeClockShift(*second), before, 5);
    EXPECT_NEAR(NodeClockShift(stranger), before, 5);
    EXPECT_NEAR(NodeClockShift(*files_), before, 5);

    // Within a day it is taken; sent before the authorisation, once the connection is the
    // central server's.
    files_->SendText("TTSYNC " + ClockText(3600) + "\r");
    EXPECT_NEAR(NodeClockShift(*files_), -3600, 5);
    second.reset();
    files_.reset();
    auto again = testing::FilePeer::ConnectWhenListening(file_port_);
    again->SetHandshakeClock(ClockText(-1800));
    ASSERT_TRUE(again->Handshake(true));
    EXPECT_NEAR(NodeClockShift(*again), -3600, 5);
    again->SendText("STARTS 2\r");
    ASSERT_EQ(again->ReadLine(), "STARTS 1");
    EXPECT_NEAR(NodeClockShift(*again), 1800, 5);
}

// A kept move queue that cannot be read at the start (every open of it refused with EACCES for
// the whole run) is set aside as it is, byte for byte, and a new queue is kept for the two
// recordings closed meanwhile. Stopped and started again with the queue readable, through the
// night's clean-up, the node loses none of the three: the old move and both new recordings
// reach the central server byte for byte.
TEST_F(VoiceFilesEndToEndTest, AMoveQueueThatCannotBeReadIsSetAsideAndNoneOfItsMovesIsLost) {
    fs::create_directories(Folder() / "FileCache" / "C" / "REC");
    std::ofstream(Folder() / "FileCache" / "C" / "REC" / "EARLIER.VOX", std::ios::binary) << "e";
    const std::string queue =
        ".\\FileCache\\C\\REC\\EARLIER.VOX\tC:\\REC\\EARLIER.VOX\t3\t0\r\nno move at all\r\n";
    std::ofstream(Folder() / "MoveFileQueue.txt", std::ios::binary) << queue;
    const fs::path aside = Folder() / "MoveFileQueue.unread-1.txt";
    TraceNode({"-e", "trace=openat", "-P", (Folder() / "MoveFileQueue.txt").string(), "-P",
               aside.string(), "-e", "inject=openat:error=EACCES"});
    Start(1);
    EXPECT_TRUE(node_->WaitForLog(
        "Moving file: ERROR the queue in .\\MoveFileQueue.txt could not be read (Permission "
        "denied): it is set aside as .\\MoveFileQueue.unread-1.txt"));
    DropFileConnection();
    Record(5, "NEW1.VOX", "the first caller spoke");
    Record(6, "NEW2.VOX", "the second caller spoke");
    ASSERT_TRUE(node_->WaitForLog("Adding file to be moved: '.\\FileCache\\C\\REC\\NEW2.VOX'"));
    EXPECT_TRUE(testing::Eventually([&] {
        return ReadAll(Folder() / "MoveFileQueue.txt") ==
               ".\\FileCache\\C\\REC\\NEW1.VOX\tC:\\REC\\NEW1.VOX\t3\t8\r\n"
               ".\\FileCache\\C\\REC\\NEW2.VOX\tC:\\REC\\NEW2.VOX\t3\t8\r\n";
    })) << ReadAll(Folder() / "MoveFileQueue.txt");
    EXPECT_EQ(ReadAll(aside), queue);
    node_->Signal(kStopSignal);
    ASSERT_TRUE(node_->WaitForExit());
    EXPECT_EQ(ReadAll(aside), queue);

    node_tracer_.clear();
    StartThroughTheCleanUp();
    EXPECT_TRUE(
        node_->WaitForLog("Moving file: the queue set aside as .\\MoveFileQueue.unread-1.txt is "
                          "taken in and removed"));
    EXPECT_FALSE(fs::exists(aside));
    Initialise(10);
    TakeUpload("NEW1.VOX", "the first caller spoke");
    TakeUpload("NEW2.VOX", "the second caller spoke");
    TakeUpload("EARLIER.VOX", "e");
    EXPECT_TRUE(testing::Eventually([&] {
        return ReadAll(Folder() / "MoveFileQueue.txt") == "no move at all\r\n";
    })) << ReadAll(Folder() / "MoveFileQueue.txt");
}

// The working folder full (a small tmpfs, filled up) while five recordings close without a
// central file connection: the queue that cannot be written is said once where an operator
// looks, and written at the first pass that finds room. Stopped and started again through the
// night's clean-up, the node keeps all five on disk until the central server has them, byte for
// byte.
TEST_F(VoiceFilesEndToEndTest, RecordingsClosedOnAFullDiskAreKeptAndMovedAfterARestart) {
    ASSERT_TRUE(testing::RunningAsRoot()) << "only root may mount a tmpfs";
    testing::SmallTmpfs disk(Folder(), 4 * 1024 * 1024);
    ASSERT_TRUE(disk.mounted());
    const std::string padding = FillTheQueuesFirstPageUpToFiveNotes();
    // The outputs lie beside the full disk, where the test can read what the node says.
    testing::TempDir outputs;
    Start(1, outputs.path());
    const std::map<std::string, std::string> voices = CloseFiveRecordingsOnAFullDisk(disk);
    const std::string alert = "MoveFileQueue.txt cannot be written (No space left on the disk)";
    EXPECT_NE(node_->Stderr().find(alert), std::string::npos) << node_->Stderr();
    // The notes written at the opens, before the disk filled, are there still.
    EXPECT_EQ(ReadAll(Folder() / "MoveFileQueue.txt"), padding + FiveNotes());
    disk.MakeRoom();
    EXPECT_TRUE(
        node_->WaitForLog("Moving file: the queue in .\\MoveFileQueue.txt is kept again: 5 moves"));
    EXPECT_EQ(node_->Stderr().find(alert), node_->Stderr().rfind(alert)) << "said once";
    node_->Signal(kStopSignal);
    ASSERT_TRUE(node_->WaitForExit());

    StartThroughTheCleanUp(outputs.path());
    EXPECT_TRUE(AllOnDisk(voices));
    Initialise(20);
    TakeUploads(voices);
}

// Two recordings open (RECFOPE, 40,000 bytes written into each) when the node is told to stop:
// the stop closes them and queues them as their RECFCLO would. Started again through the night's
// clean-up, which leaves them, and with a central server only after it, the node moves both,
// byte for byte.
TEST_F(VoiceFilesEndToEndTest, RecordingsOpenAtAStopAreQueuedAndMovedAfterTheCleanUp) {
    Start(1);
    const std::map<std::string, std::string> voices = {{"STOP1.VOX", std::string(40000, 'a')},
                                                       {"STOP2.VOX", std::string(40000, 'b')}};
    OpenRecording(11, "STOP1.VOX", voices.at("STOP1.VOX"));
    OpenRecording(12, "STOP2.VOX", voices.at("STOP2.VOX"));
    EXPECT_EQ(ReadAll(Folder() / "MoveFileQueue.txt"),
              ".\\FileCache\\C\\REC\\STOP1.VOX\tC:\\REC\\STOP1.VOX\topen\t0\t-\t-\r\n"
              ".\\FileCache\\C\\REC\\STOP2.VOX\tC:\\REC\\STOP2.VOX\topen\t0\t-\t-\r\n")
        << "on record before their opens were answered";
    node_->Signal(kStopSignal);
    EXPECT_EQ(node_->WaitForExit(), 255);
    for (const auto& [name, voice] : voices) {
        EXPECT_TRUE(node_->WaitForLog("C:\\REC\\" + name +
                                      " was still open at the shut-down: it is handed to the file "
                                      "cache as written"));
        EXPECT_TRUE(node_->WaitForLog("Adding file to be moved: '.\\FileCache\\C\\REC\\" + name));
    }
    EXPECT_EQ(ReadAll(Folder() / "MoveFileQueue.txt"),
              ".\\FileCache\\C\\REC\\STOP1.VOX\tC:\\REC\\STOP1.VOX\t3\t0\r\n"
              ".\\FileCache\\C\\REC\\STOP2.VOX\tC:\\REC\\STOP2.VOX\t3\t0\r\n");

    StartThroughTheCleanUp();
    EXPECT_TRUE(AllOnDisk(voices));
    EXPECT_TRUE(
        node_->WaitForLog("Clean-up: .\\FileCache\\C\\REC\\STOP1.VOX is left: its move to "
                          "the central server is queued"));
    Initialise(10);
    TakeUploads(voices);
}

// Killed (SIGKILL) with two recordings open and three whose RECFCLO the node has taken but not
// yet worked (their closes held up in the disk, as strace makes them): nothing was queued, but
// all five are on record from their opens. Started again through the night's clean-up, the node
// queues each as it stands, the clean-up leaves them, and a central server that comes after it
// gets all five, byte for byte.
TEST_F(VoiceFilesEndToEndTest, RecordingsOpenOrClosingAtAKillAreQueuedAtTheNextStart) {
    std::map<std::string, std::string> voices;
    std::vector<std::string> held;
    for (int call = 1; call <= 5; ++call) {
        const std::string name = "KILL" + std::to_string(call) + ".VOX";
        voices[name] = std::string(10000 + call, static_cast<char>('k' + call));
        if (call > 2) {
            held.insert(held.end(), {"-P", (Folder() / "FileCache" / "C" / "REC" / name).string()});
        }
    }
    std::vector<std::string> options = {"-e", "trace=close"};
    options.insert(options.end(), held.begin(), held.end());
    options.insert(options.end(), {"-e", "inject=close:delay_enter=600000000"});
    TraceNode(options);
    Start(1);
    uint32_t vhandle = 20;
    for (const auto& [name, voice] : voices) {
        OpenRecording(++vhandle, name, voice);
    }
    for (uint32_t closed = 23; closed <= 25; ++closed) {
        Close(closed);
        ASSERT_TRUE(node_->WaitForLog("REC fileclose vhandle=" + std::to_string(closed)));
    }
    KillTracedNode();
    EXPECT_EQ(CountInLog("Adding file to be moved"), 0u);

    node_tracer_.clear();
    StartThroughTheCleanUp();
    for (const auto& [name, voice] : voices) {
        EXPECT_TRUE(node_->WaitForLog("Moving file: '.\\FileCache\\C\\REC\\" + name +
                                      "' was open when the node stopped: it is queued as it "
                                      "stands"));
    }
    EXPECT_TRUE(AllOnDisk(voices));
    Initialise(10);
    TakeUploads(voices);
}

// A stop while the file worker is held in a recording's close (a disk that does not answer, as
// strace makes it): the stop does not wait for it beyond its bound, queues the other recording
// still open, and ends; the held one, noted from its open, is queued at the next start. Both
// reach the central server, byte for byte.
TEST_F(VoiceFilesEndToEndTest, AStopWhileACloseIsHeldQueuesTheOtherRecordingsAndLosesNone) {
    const std::map<std::string, std::string> voices = {{"HELD.VOX", std::string(30000, 'h')},
                                                       {"OPEN.VOX", std::string(30000, 'o')}};
    TraceNode({"-e", "trace=close", "-P",
               (Folder() / "FileCache" / "C" / "REC" / "HELD.VOX").string(), "-e",
               "inject=close:delay_enter=600000000"});
    Start(1);
    OpenRecording(11, "HELD.VOX", voices.at("HELD.VOX"));
    OpenRecording(12, "OPEN.VOX", voices.at("OPEN.VOX"));
    Close(11);
    ASSERT_TRUE(node_->WaitForLog("REC fileclose vhandle=11"));
    node_->Signal(kStopSignal);
    // The other recording's move is appended, which ends its note; the held one's note stays.
    EXPECT_TRUE(testing::Eventually([&] {
        const std::string queue = ReadAll(Folder() / "MoveFileQueue.txt");
        return queue.ends_with(".\\FileCache\\C\\REC\\OPEN.VOX\tC:\\REC\\OPEN.VOX\t3\t0\r\n") &&
               queue.starts_with(
                   ".\\FileCache\\C\\REC\\HELD.VOX\tC:\\REC\\HELD.VOX\topen\t0\t-\t-\r\n");
    })) << ReadAll(Folder() / "MoveFileQueue.txt");
    // The held thread keeps the node from ending under strace: both go.
    KillTracedNode();

    node_tracer_.clear();
    Start(10);
    EXPECT_TRUE(
        node_->WaitForLog("Moving file: '.\\FileCache\\C\\REC\\HELD.VOX' was open when the "
                          "node stopped: it is queued as it stands"));
    TakeUploads(voices);
}

// The working folder full (a small tmpfs, filled up) while five recordings close, and still full
// at the stop and at the start after it, through the night's clean-up: the queue could never be
// written since the recordings were opened, but their notes were. The clean-up removes nothing
// while the queue is behind; once there is room the queue is written, and a central server gets
// all five, byte for byte.
TEST_F(VoiceFilesEndToEndTest, RecordingsClosedOnADiskFullAcrossARestartAreAllMoved) {
    ASSERT_TRUE(testing::RunningAsRoot()) << "only root may mount a tmpfs";
    testing::SmallTmpfs disk(Folder(), 4 * 1024 * 1024);
    ASSERT_TRUE(disk.mounted());
    // The debug log has room of its own, for the test to read what the node says meanwhile.
    testing::SmallTmpfs debug(Folder() / "debug", 64 * 1024 * 1024);
    ASSERT_TRUE(debug.mounted());
    FillTheQueuesFirstPageUpToFiveNotes();
    testing::TempDir outputs;
    Start(1, outputs.path());
    const std::map<std::string, std::string> voices = CloseFiveRecordingsOnAFullDisk(disk);
    EXPECT_TRUE(
        node_->WaitForLog("Moving file: ERROR could not keep the queue in "
                          ".\\MoveFileQueue.txt"));
    node_->Signal(kStopSignal);
    ASSERT_TRUE(node_->WaitForExit());

    StartThroughTheCleanUp(outputs.path());
    EXPECT_TRUE(
        node_->WaitForLog("The move queue is not whole on disk (the queue in "
                          ".\\MoveFileQueue.txt could not be written since it changed): "
                          "nothing is removed from .\\FileCache"));
    EXPECT_TRUE(AllOnDisk(voices));
    disk.MakeRoom();
    EXPECT_TRUE(
        node_->WaitForLog("Moving file: the queue in .\\MoveFileQueue.txt is kept again: 5 moves"));
    Initialise(20);
    TakeUploads(voices);
}

// A kept queue with damaged lines (retries that read "3x", binary junk around a path, a line
// cut after "C:\R", a last line cut without its end) beside a good one: the node keeps each
// line (the one cut short as a text it never reads as a move), and the night's clean-up leaves
// the four recordings they name, naming each, while it still removes a copy of the central
// server's that no line names. The good line's recording reaches the central server, and the
// queue written anew at the stop holds the damaged lines alone.
TEST_F(VoiceFilesEndToEndTest, RecordingsThatDamagedQueueLinesNameAreLeftByTheCleanUp) {
    const fs::path rec = Folder() / "FileCache" / "C" / "REC";
    fs::create_directories(rec);
    fs::create_directories(Folder() / "FileCache" / "C" / "VOX");
    for (const char* name : {"GOOD.VOX", "RETRIES.VOX", "JUNK.VOX", "CUT.VOX", "LAST.VOX"}) {
        std::ofstream(rec / name, std::ios::binary) << "voice of " << name;
    }
    std::ofstream(Folder() / "FileCache" / "C" / "VOX" / "OLD.VOX", std::ios::binary) << "old";
    const std::string damaged =
        ".\\FileCache\\C\\REC\\RETRIES.VOX\tC:\\REC\\RETRIES.VOX\t3x\t0\r\n"
        "\x01\xFE\x7Fjunk .\\FileCache\\C\\REC\\JUNK.VOX\x02\x9D\tC:\\REC\\JUNK.VOX\r\n"
        ".\\FileCache\\C\\REC\\CUT.VOX\tC:\\R\r\n"
        ".\\FileCache\\C\\REC\\LAST.VOX\tC:\\REC\\LAST.VOX\t3";
    std::ofstream(Folder() / "MoveFileQueue.txt", std::ios::binary)
        << ".\\FileCache\\C\\REC\\GOOD.VOX\tC:\\REC\\GOOD.VOX\t3\t0\r\n"
        << damaged;

    StartThroughTheCleanUp();
    EXPECT_FALSE(fs::exists(Folder() / "FileCache" / "C" / "VOX" / "OLD.VOX"));
    for (const char* name : {"RETRIES.VOX", "JUNK.VOX", "CUT.VOX", "LAST.VOX"}) {
        EXPECT_EQ(ReadAll(rec / name), std::string("voice of ") + name);
        EXPECT_EQ(CountInLog(std::string("Clean-up: .\\FileCache\\C\\REC\\") + name +
                             " is left: a line of the move queue that was not understood names "
                             "it"),
                  1u)
            << name;
    }
    EXPECT_EQ(CountInLog("queue line not understood, kept as it is"), 3u);
    EXPECT_EQ(CountInLog("the queue's last line was cut short (an append that did not end): it is "
                         "kept as it stands, never read as a move: .\\FileCache\\C\\REC\\LAST.VOX"),
              1u);
    Initialise(10);
    TakeUpload("GOOD.VOX", "voice of GOOD.VOX");
    node_->Signal(kStopSignal);
    ASSERT_TRUE(node_->WaitForExit());
    EXPECT_EQ(ReadAll(Folder() / "MoveFileQueue.txt"),
              ".\\FileCache\\C\\REC\\RETRIES.VOX\tC:\\REC\\RETRIES.VOX\t3x\t0\r\n"
              "\x01\xFE\x7Fjunk .\\FileCache\\C\\REC\\JUNK.VOX\x02\x9D\tC:\\REC\\JUNK.VOX\r\n"
              ".\\FileCache\\C\\REC\\CUT.VOX\tC:\\R\r\n"
              ".\\FileCache\\C\\REC\\LAST.VOX\x0C"
              "C:\\REC\\LAST.VOX\x0C"
              "3\tkept\r\n");
}

// A line of the kept queue that is no move stays in the file when the queue is written anew.
TEST_F(VoiceFilesEndToEndTest, AQueueLineThatIsNoMoveIsKept) {
    fs::create_directories(Folder());
    std::ofstream(Folder() / "MoveFileQueue.txt", std::ios::binary) << "no move at all\r\n";
    Start(1);
    EXPECT_TRUE(node_->WaitForLog("queue line not understood, kept as it is: no move at all"));
    Record(5, "NEW.VOX", "voice");
    TakeUpload("NEW.VOX", "voice");
    EXPECT_TRUE(testing::Eventually(
        [&] { return ReadAll(Folder() / "MoveFileQueue.txt") == "no move at all\r\n"; }));
}

// A recording whose close fails is said to be cut; and one the file cache refuses at its close
// (the copy could not be opened to take its CRC-32: the node's second open of it fails) is
// queued for the move all the same, and moved.
TEST_F(VoiceFilesEndToEndTest, ARecordingTheCacheRefusesIsMovedAllTheSame) {
    fs::create_directories(Folder() / "FileCache" / "C" / "REC");
    TraceNode({"-e", "trace=openat,close", "-P",
               (Folder() / "FileCache" / "C" / "REC" / "CUT.VOX").string(), "-e",
               "inject=openat:error=EACCES:when=2", "-e", "inject=close:error=EIO:when=1"});
    Start(1);
    Record(5, "CUT.VOX", "what there is");
    EXPECT_TRUE(node_->WaitForLog("ERROR: the recording C:\\REC\\CUT.VOX is cut"));
    EXPECT_TRUE(node_->WaitForLog("Could not open file .\\FileCache\\C\\REC\\CUT.VOX"));
    EXPECT_TRUE(
        node_->WaitForLog("FileCache refused the recording .\\FileCache\\C\\REC\\CUT.VOX: it is "
                          "queued for the central server without its CRC record"));
    TakeUpload("CUT.VOX", "what there is");
}

// FIFOs where the node's own files, or the voice and record files it opens, should be: the
// node starts, takes CNINIT, names each and goes on; none of them is waited on.
TEST_F(VoiceFilesEndToEndTest, FifosInPlaceOfTheNodesFilesAreNamedAndNeverWaitedOn) {
    fs::create_directories(Folder() / "FileCache" / "C" / "VOX");
    fs::create_directories(Folder() / "LOCAL");
    ASSERT_TRUE(testing::MakeFifo(Folder() / "MoveFileQueue.txt"));
    ASSERT_TRUE(testing::MakeFifo(Folder() / "FileCache" / "C" / "VOX" / "PROMPT.VOX"));
    ASSERT_TRUE(testing::MakeFifo(Folder() / "LOCAL" / "MAPPED.VOX"));
    ASSERT_TRUE(testing::MakeFifo(Folder() / "LOCAL" / "TAKE.VOX"));
    std::ofstream(Folder() / "FILEMAP.TXT") << "C:\\MAPPED .\\LOCAL\n";
    Start(1);
    EXPECT_TRUE(
        node_->WaitForLog("Moving file: ERROR the queue in .\\MoveFileQueue.txt could not be read "
                          "(not a regular file)"));

    // A voice file of the cache, one of the file map, a record file of the file map.
    SendOpenAs(kDXFOPE, 1, kPrompt, kReadBinary, 10, 0);
    EXPECT_EQ(OpenAnswer(1), -1);
    EXPECT_TRUE(node_->WaitForLog("Could not open file .\\FileCache\\C\\VOX\\PROMPT.VOX"));
    SendOpenAs(kDXFOPE, 2, "C:\\MAPPED\\MAPPED.VOX", kReadBinary, 10, 0);
    EXPECT_EQ(OpenAnswer(2), -1);
    EXPECT_TRUE(node_->WaitForLog(
        "dx_fileopen vhandle=2 refused: .\\LOCAL\\MAPPED.VOX is not a regular file"));
    EXPECT_EQ(OpenAs(kRECFOPE, 3, "C:\\MAPPED\\TAKE.VOX", kTruncateReadWriteBinary), -1);
    EXPECT_TRUE(node_->WaitForLog(
        "rec_fileopen vhandle=3 refused: .\\LOCAL\\TAKE.VOX is not a regular file"));

    // The file map, read at the next CNINIT; the node answers it, and the next command.
    fs::remove(Folder() / "FILEMAP.TXT");
    ASSERT_TRUE(testing::MakeFifo(Folder() / "FILEMAP.TXT"));
    peer_->SendInit(20);
    EXPECT_TRUE(peer_->ReceiveCode(31).has_value());
    EXPECT_TRUE(node_->WaitForLog(
        "ERROR: FILEMAP.TXT could not be read (not a regular file). No fileconversion used"));
    Settle();
}

// The event log's store a FIFO that nobody reads, full, and the debug folder a FIFO too: the
// debug log's alert that its file cannot be opened, made under its lock, would wait there for
// ever and every logging thread with it. The node starts, takes CNINIT and keep-alives, stops,
// and names the store once.
TEST_F(VoiceFilesEndToEndTest, AnEventLogThatIsAFullFifoIsNamedOnceAndNeverWaitedOn) {
    fs::create_directories(Folder());
    ASSERT_TRUE(testing::MakeFifo(Folder() / "debug"));
    const fs::path store = root_.path() / "eventlog" / "Application.events";
    fs::create_directories(store.parent_path());
    testing::FullFifo fifo(store);
    ASSERT_TRUE(fifo.valid());
    Start(1);
    Settle();
    node_->Signal(platform::SignalNumber(platform::StopSignal::kTerminate));
    EXPECT_EQ(node_->WaitForExit(), 255) << node_->Stderr();
    const std::string said = node_->Stderr();
    EXPECT_EQ(testing::CountOf(said, "Pelwix: Event log " + store.string() +
                                         " cannot be opened (not a regular file): its events go "
                                         "to syslog only\n"),
              1u)
        << said;
    EXPECT_EQ(testing::CountOf(said, "Pelwix: Debug file " + (Folder() / "debug").string()), 1u)
        << said;
}

// A queued recording whose reads fail (as on a failing disk: strace makes each read of it
// fail for real), with no retry left: the node finds it before announcing the upload, so the
// central server gets no byte that is not the file's own and keeps its connection. Tried at
// pass after pass while the central server's file connection comes and goes, the move spends
// no try and stays queued, said once; once the disk reads again, the file arrives whole.
TEST_F(VoiceFilesEndToEndTest, ARecordingThatCannotBeReadStaysQueuedAndCostsNoTry) {
    std::string voice(100000, '\0');
    for (size_t i = 0; i < voice.size(); ++i) {
        voice[i] = static_cast<char>('a' + i % 26);
    }
    const fs::path recording = Folder() / "FileCache" / "C" / "REC" / "KEPT.VOX";
    fs::create_directories(recording.parent_path());
    std::ofstream(recording, std::ios::binary) << voice;
    const fs::path queue = Folder() / "MoveFileQueue.txt";
    const std::string record = ".\\FileCache\\C\\REC\\KEPT.VOX\tC:\\REC\\KEPT.VOX\t0\t0\r\n";
    std::ofstream(queue, std::ios::binary) << record;
    // The reads fail from before the first try, which needs the file connection.
    std::unique_ptr<testing::InjectedFailure> failing;
    on_commands_accepted_ = [&] {
        failing = std::make_unique<testing::InjectedFailure>(node_->pid(), fs::canonical(recording),
                                                             "read,pread64", "EIO");
    };
    Start(1);
    ASSERT_TRUE(failing && failing->active()) << (failing ? failing->Output() : "");

    for (size_t tries = 1; tries <= 3; ++tries) {
        ASSERT_TRUE(testing::Eventually([&] { return failing->Injected() >= tries; }));
        // Nothing was announced, and the connection goes on.
        ExpectNothingBeforeHeartbeat(*files_);
        // The central server's file connection comes anew.
        DropFileConnection();
        files_ = testing::FilePeer::Authorised(file_port_);
        ASSERT_TRUE(files_);
    }
    EXPECT_EQ(ReadAll(queue), record) << "no try spent";
    EXPECT_EQ(ReadAll(recording), voice);
    EXPECT_EQ(CountInLog("Moving file: ERROR '.\\FileCache\\C\\REC\\KEPT.VOX' could not be read: "
                         "Could not read (.\\FileCache\\C\\REC\\KEPT.VOX): An input/output error "
                         "occurred on the device"),
              1u);
    EXPECT_EQ(CountInLog("File Socket connection of the central server closed"), 3u)
        << "closed by the test only";
    EXPECT_EQ(CountInLog("Could not move File"), 0u);

    // The disk reads again: the next try sends the file's own bytes.
    failing.reset();
    TakeUpload("KEPT.VOX", voice);
    EXPECT_TRUE(testing::Eventually([&] { return ReadAll(queue).empty(); })) << ReadAll(queue);
}

// A central server whose file connection closes a thousand bytes into each upload, five times
// over, coming back each time: every try ends as the connection closes (no "Timeout File
// Update"), none spends a try, nothing is given up, and once the central server behaves the
// recording arrives byte for byte, without a restart.
TEST_F(VoiceFilesEndToEndTest, ARecordingOutlastsACentralServerThatDropsItsFileConnection) {
    // The passes come ten times as often; the sockets' waits stay real.
    environment_.Set("RUZD_TIME_SCALE", "10");
    Start(1);
    // Three times the piece the node hands over at once: it is still sending when the
    // connection drops.
    std::string voice(3u << 20, '\0');
    for (size_t i = 0; i < voice.size(); ++i) {
        voice[i] = static_cast<char>(i * 7 % 251);
    }
    Record(5, "DROPPED.VOX", voice);
    const std::string dropped =
        "closed during the upload of .\\FileCache\\C\\REC\\DROPPED.VOX: the central server has "
        "not stored it";
    const std::string unbound = "File Socket connection of the central server closed";
    for (size_t drop = 1; drop <= 5; ++drop) {
        const std::optional<testing::FilePeer::Upload> upload = files_->ReadUpload();
        ASSERT_TRUE(upload);
        EXPECT_EQ(upload->localPath, ".\\FileCache\\C\\REC\\DROPPED.VOX");
        EXPECT_EQ(upload->size, voice.size());
        ASSERT_TRUE(files_->DropInsideUpload(1000));
        // The node has let go of the connection before the central server's next one comes.
        ASSERT_TRUE(testing::Eventually([&] {
            return CountInLog(dropped) == drop && CountInLog(unbound) == drop;
        })) << node_->DebugLog();
        files_ = testing::FilePeer::Authorised(file_port_);
        ASSERT_TRUE(files_);
    }
    TakeUpload("DROPPED.VOX", voice);
    EXPECT_TRUE(testing::Eventually([&] {
        return ReadAll(Folder() / "MoveFileQueue.txt").empty();
    })) << ReadAll(Folder() / "MoveFileQueue.txt");
    EXPECT_EQ(CountInLog("Timeout File Update"), 0u);
    EXPECT_EQ(CountInLog("failed, error="), 0u) << "no try spent";
    EXPECT_EQ(CountInLog("given up"), 0u);
    EXPECT_EQ(CountInLog("Could not move File"), 0u);
    EXPECT_EQ(CountInLog("'.\\FileCache\\C\\REC\\DROPPED.VOX' to 'C:\\REC\\DROPPED.VOX' was not "
                         "stored: File Socket connection closed during the upload"),
              1u)
        << "said once";
}

// A central server that refuses a recording four times: the move is given up, the recording
// moved byte for byte to .\FileCacheProblems under its path below .\FileCache and named, its
// line gone from the queue; a move given up by an older node (-1 retries) goes the same way as
// the node reads it. The night's clean-up after a restart leaves both where they are.
TEST_F(VoiceFilesEndToEndTest, ARecordingRefusedFourTimesIsKeptInFileCacheProblems) {
    const fs::path cache = Folder() / "FileCache" / "C" / "REC";
    const fs::path problems = Folder() / "FileCacheProblems" / "C" / "REC";
    fs::create_directories(cache);
    std::ofstream(cache / "OLDER.VOX", std::ios::binary) << "given up by an older node";
    std::ofstream(Folder() / "MoveFileQueue.txt", std::ios::binary)
        << ".\\FileCache\\C\\REC\\OLDER.VOX\tC:\\REC\\OLDER.VOX\t-1\t0\r\n";
    // The passes come ten times as often; the sockets' waits stay real.
    environment_.Set("RUZD_TIME_SCALE", "10");
    Start(1);
    EXPECT_TRUE(node_->WaitForLog(
        "Moving file: '.\\FileCache\\C\\REC\\OLDER.VOX' is given up: the recording is moved to "
        ".\\FileCacheProblems\\C\\REC\\OLDER.VOX"));

    std::string voice(100000, '\0');
    for (size_t i = 0; i < voice.size(); ++i) {
        voice[i] = static_cast<char>(i * 13 % 241);
    }
    Record(5, "REFUSED.VOX", voice);
    for (int refusal = 0; refusal < 4; ++refusal) {
        const std::optional<testing::FilePeer::Upload> upload = files_->ReadUpload();
        ASSERT_TRUE(upload);
        EXPECT_EQ(files_->ReadUploadBytes(*upload), voice);
        files_->AnswerUpload(*upload, false);
    }
    EXPECT_TRUE(node_->WaitForLog(
        "Moving file: '.\\FileCache\\C\\REC\\REFUSED.VOX' is given up: the recording is moved "
        "to .\\FileCacheProblems\\C\\REC\\REFUSED.VOX, out of the file cache, and leaves the "
        "queue"));
    EXPECT_EQ(CountInLog("Could not move File '.\\FileCache\\C\\REC\\REFUSED.VOX' to "
                         "'C:\\REC\\REFUSED.VOX'  Error = refused"),
              1u);
    EXPECT_EQ(ReadAll(problems / "REFUSED.VOX"), voice);
    EXPECT_FALSE(fs::exists(cache / "REFUSED.VOX"));
    EXPECT_TRUE(testing::Eventually([&] {
        return ReadAll(Folder() / "MoveFileQueue.txt").empty();
    })) << ReadAll(Folder() / "MoveFileQueue.txt");
    node_->Signal(kStopSignal);
    ASSERT_TRUE(node_->WaitForExit());

    // The clean-up comes by the wall clock's hour.
    environment_.Unset("RUZD_TIME_SCALE");
    StartThroughTheCleanUp();
    EXPECT_EQ(ReadAll(problems / "REFUSED.VOX"), voice);
    EXPECT_EQ(ReadAll(problems / "OLDER.VOX"), "given up by an older node");
}

// The machine's side of an upload: a stop while the node waits for the central server's answer
// ends the node in time and costs the move no try, and the restarted node moves the recording;
// a move given up whose recording cannot be renamed into .\FileCacheProblems (each rename of it
// fails with EIO for real) stays queued, given up, its recording in the file cache and named,
// until the disk lets it go there.
TEST_F(VoiceFilesEndToEndTest, AStopOrAFailingDiskDuringAnUploadLosesNoRecording) {
    // The passes come ten times as often; the sockets' waits stay real.
    environment_.Set("RUZD_TIME_SCALE", "10");
    Start(1);
    const fs::path queue = Folder() / "MoveFileQueue.txt";
    Record(5, "STOPPED.VOX", "spoken before the stop");
    std::optional<testing::FilePeer::Upload> upload = files_->ReadUpload();
    ASSERT_TRUE(upload);
    EXPECT_EQ(files_->ReadUploadBytes(*upload), "spoken before the stop");
    node_->Signal(kStopSignal);
    ASSERT_TRUE(node_->WaitForExit());
    EXPECT_EQ(ReadAll(queue), ".\\FileCache\\C\\REC\\STOPPED.VOX\tC:\\REC\\STOPPED.VOX\t3\t8\r\n");
    files_.reset();
    peer_.reset();

    EXPECT_EQ(CountInLog("'.\\FileCache\\C\\REC\\STOPPED.VOX' to 'C:\\REC\\STOPPED.VOX' was not "
                         "stored: File Update broken off by the stop"),
              1u);
    Start(10);
    TakeUpload("STOPPED.VOX", "spoken before the stop");

    const fs::path recording = Folder() / "FileCache" / "C" / "REC" / "STUCK.VOX";
    Record(6, "STUCK.VOX", "refused, then stuck");
    // The rename goes from the descriptor of the recording's folder.
    auto failing = std::make_unique<testing::InjectedFailure>(
        node_->pid(), fs::canonical(recording.parent_path()), "rename,renameat,renameat2", "EIO");
    ASSERT_TRUE(failing->active()) << failing->Output();
    for (int refusal = 0; refusal < 4; ++refusal) {
        upload = files_->ReadUpload();
        ASSERT_TRUE(upload);
        EXPECT_EQ(files_->ReadUploadBytes(*upload), "refused, then stuck");
        files_->AnswerUpload(*upload, false);
    }
    ASSERT_TRUE(node_->WaitForLog(
        "Moving file: ERROR '.\\FileCache\\C\\REC\\STUCK.VOX' is given up but could not be "
        "moved to .\\FileCacheProblems: An input/output error occurred on the device"));
    EXPECT_TRUE(testing::Eventually([&] {
        return ReadAll(queue) == ".\\FileCache\\C\\REC\\STUCK.VOX\tC:\\REC\\STUCK.VOX\t-1\t8\r\n";
    })) << ReadAll(queue);
    ASSERT_TRUE(testing::Eventually([&] { return failing->Injected() >= 3; }))
        << "tried again at every pass";
    EXPECT_EQ(ReadAll(recording), "refused, then stuck");
    EXPECT_EQ(CountInLog("'.\\FileCache\\C\\REC\\STUCK.VOX' is given up but could not be moved"),
              1u)
        << "said once";

    failing.reset();
    EXPECT_TRUE(node_->WaitForLog(
        "Moving file: '.\\FileCache\\C\\REC\\STUCK.VOX' is given up: the recording is moved to "
        ".\\FileCacheProblems\\C\\REC\\STUCK.VOX"));
    EXPECT_EQ(ReadAll(Folder() / "FileCacheProblems" / "C" / "REC" / "STUCK.VOX"),
              "refused, then stuck");
    EXPECT_TRUE(testing::Eventually([&] { return ReadAll(queue).empty(); })) << ReadAll(queue);
}

TEST_F(VoiceFilesEndToEndTest, AMoveQueueOfFiftyThousandRecordsDrains) {
    // Recordings whose files are gone: each is tried four times and dropped.
    std::string queue;
    for (int record = 0; record < 50000; ++record) {
        queue += platform::Format(
            ".\\FileCache\\C\\REC\\GONE%05d.VOX\tC:\\REC\\GONE%05d.VOX\t3\t0\r\n", record, record);
    }
    fs::create_directories(Folder());
    std::ofstream(Folder() / "MoveFileQueue.txt", std::ios::binary) << queue;
    Start(1);
    EXPECT_TRUE(testing::Eventually(
        [&] {
            std::error_code error;
            return fs::file_size(Folder() / "MoveFileQueue.txt", error) == 0 && !error;
        },
        std::chrono::minutes(10)));
    EXPECT_TRUE(
        node_->WaitForLog("'C:\\REC\\GONE49999.VOX', because original file doesn't exist."));
}

}  // namespace
}  // namespace ruzd::app
