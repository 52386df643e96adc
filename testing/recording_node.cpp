#include "testing/recording_node.h"

#include <chrono>
#include <vector>

#include "testing/eventually.h"
#include "testing/file_contents.h"
#include "testing/night_zone.h"
#include "testing/random_bytes.h"
#include "testing/tormbel_program.h"

namespace ruzd::testing {

namespace fs = std::filesystem;

void RecordingNodeTest::SetUp() {
    UseBoards("network 1 30\nip 0 0\n");
}

void RecordingNodeTest::Start(int32_t firstId, const fs::path& outputs) {
    StartAndInitialise({"-debug", "-d", "-w1"}, firstId, outputs);
}

fs::path RecordingNodeTest::Recording(const std::string& name) const {
    return Folder() / "FileCache" / "C" / "REC" / name;
}

fs::path RecordingNodeTest::SetAside(const std::string& name) const {
    return Folder() / "FileCacheProblems" / "C" / "REC" / name;
}

void RecordingNodeTest::SendOpen(int32_t code, uint32_t vhandle, const std::string& name,
                                 int32_t flags) {
    SendOpenAs(code, vhandle, "C:\\REC\\" + name, flags);
}

void RecordingNodeTest::SendOpenAs(int32_t code, uint32_t vhandle, const std::string& windowsName,
                                   int32_t flags, uint32_t size, uint32_t crc) {
    peer_->Send(code, 50, [&](net::COutputStreamSocket& writer) {
        writer.WriteUInt(vhandle).WriteString(windowsName).WriteInt(flags).WriteInt(0x180);
        writer.WriteUInt(size).WriteUInt(crc);
    });
}

std::optional<std::pair<uint32_t, int32_t>> RecordingNodeTest::NextOpenAnswer() {
    // An open beside a folder of many thousand files, on a loaded machine, may take long.
    const std::optional<Payload> answer = peer_->ReceiveCode(9, std::chrono::seconds(60));
    if (!answer) {
        return std::nullopt;
    }
    const std::vector<int32_t> values = LeadingInts(*answer);
    if (values.size() != 3) {
        ADD_FAILURE() << "message 9 with " << values.size() << " values";
        return std::nullopt;
    }
    return std::make_pair(static_cast<uint32_t>(values[1]), values[2]);
}

std::optional<int32_t> RecordingNodeTest::Open(int32_t code, uint32_t vhandle,
                                               const std::string& name, int32_t flags) {
    return OpenAs(code, vhandle, "C:\\REC\\" + name, flags);
}

std::optional<int32_t> RecordingNodeTest::OpenAnswer(uint32_t vhandle) {
    const std::optional<std::pair<uint32_t, int32_t>> answer = NextOpenAnswer();
    if (!answer) {
        ADD_FAILURE() << "no answer to the open of vhandle " << vhandle;
        return std::nullopt;
    }
    EXPECT_EQ(answer->first, vhandle);
    return answer->second;
}

std::optional<int32_t> RecordingNodeTest::OpenAs(int32_t code, uint32_t vhandle,
                                                 const std::string& windowsName, int32_t flags) {
    SendOpenAs(code, vhandle, windowsName, flags);
    return OpenAnswer(vhandle);
}

std::optional<int32_t> RecordingNodeTest::OpenToPlay(uint32_t vhandle,
                                                     const std::string& windowsName) {
    SendOpenAs(kDXFOPE, vhandle, windowsName, kReadBinary, kAnyFile, kAnyFile);
    return OpenAnswer(vhandle);
}

void RecordingNodeTest::Close(uint32_t vhandle) {
    peer_->Send(kRECFCLO, 51,
                [&](net::COutputStreamSocket& writer) { writer.WriteUInt(vhandle).WriteLong(8); });
}

void RecordingNodeTest::CloseVoiceFile(uint32_t vhandle) {
    peer_->Send(kDXFCLO, 52,
                [&](net::COutputStreamSocket& writer) { writer.WriteUInt(vhandle).WriteLong(8); });
}

void RecordingNodeTest::OpenRecording(uint32_t vhandle, const std::string& name,
                                      const std::string& voice) {
    EXPECT_EQ(Open(kRECFOPE, vhandle, name, kCreateReadWriteBinary), 0) << name;
    WriteAll(Recording(name), voice);
}

void RecordingNodeTest::Record(uint32_t vhandle, const std::string& name,
                               const std::string& voice) {
    OpenRecording(vhandle, name, voice);
    Close(vhandle);
}

void RecordingNodeTest::TakeUpload(const std::string& name, const std::string& voice) {
    TakeUploadAs(".\\FileCache\\C\\REC\\" + name, "C:\\REC\\" + name, voice);
}

void RecordingNodeTest::TakeUploads(const std::map<std::string, std::string>& voices) {
    std::map<std::string, std::string> left = voices;
    const std::string folder = ".\\FileCache\\C\\REC\\";
    while (!left.empty()) {
        const std::optional<FilePeer::Upload> upload = files_->ReadUpload();
        ASSERT_TRUE(upload) << left.size() << " uploads still to come";
        ASSERT_EQ(upload->localPath.compare(0, folder.size(), folder), 0) << upload->localPath;
        const std::string name = upload->localPath.substr(folder.size());
        const auto voice = left.find(name);
        ASSERT_NE(voice, left.end()) << "an upload of " << name << " not expected now";
        EXPECT_EQ(upload->targetPath, "C:\\REC\\" + name);
        EXPECT_TRUE(IsWhole(files_->ReadUploadBytes(*upload), voice->second)) << name;
        files_->AnswerUpload(*upload, true);
        EXPECT_TRUE(node_->WaitForLog("to 'C:\\REC\\" + name + "' succeeded"));
        left.erase(voice);
    }
}

void RecordingNodeTest::TakeUploadAs(const std::string& localPath, const std::string& target,
                                     const std::string& voice) {
    const std::optional<FilePeer::Upload> upload = files_->ReadUpload();
    ASSERT_TRUE(upload);
    EXPECT_EQ(upload->localPath, localPath);
    EXPECT_EQ(upload->targetPath, target);
    EXPECT_TRUE(IsWhole(files_->ReadUploadBytes(*upload), voice)) << localPath;
    files_->AnswerUpload(*upload, true);
    EXPECT_TRUE(node_->WaitForLog("to '" + upload->targetPath + "' succeeded"));
}

void RecordingNodeTest::DropFileConnection() {
    const std::string closed = "File Socket connection of the central server closed";
    const size_t before = CountInLog(closed);
    files_.reset();
    ASSERT_TRUE(Eventually([&] { return CountInLog(closed) > before; }));
}

void RecordingNodeTest::ConnectFiles() {
    files_ = FilePeer::Authorised(file_port_);
    ASSERT_TRUE(files_);
}

void RecordingNodeTest::StartThroughTheCleanUp(const fs::path& outputs) {
    // Long enough for a loaded machine to start the node and tick in the hour before.
    constexpr auto kBeforeTheCleanUp = std::chrono::seconds(8);
    const auto cleanUp = std::chrono::system_clock::now() + kBeforeTheCleanUp;
    environment_.Set("TZ", ZoneWhereTwoComesAfterMidnightAt(cleanUp));
    node_ = StartNode({"-debug", "-d", "-w1"}, "node", outputs);
    CommandPeer early(command_port_);
    ASSERT_TRUE(early.AwaitCommandsAccepted([this] { return node_->HasEnded(); }));
    ASSERT_LT(std::chrono::system_clock::now(), cleanUp - std::chrono::seconds(1))
        << "the node took too long to start: it may not have ticked before 02:00";
    ASSERT_TRUE(node_->WaitForLog("open file handles")) << "no clean-up";
}

size_t RecordingNodeTest::CountInLog(const std::string& text) const {
    return CountOf(node_->DebugLog(), text);
}

std::string VoiceOf(uint32_t seed, size_t size) {
    const std::vector<uint8_t> bytes = RandomBytes(size, seed);
    return std::string(bytes.begin(), bytes.end());
}

::testing::AssertionResult IsWhole(const std::optional<std::string>& actual,
                                   const std::string& voice) {
    if (!actual) {
        return ::testing::AssertionFailure() << "no bytes, " << voice.size() << " expected";
    }
    if (*actual == voice) {
        return ::testing::AssertionSuccess();
    }
    size_t first = 0;
    while (first < actual->size() && first < voice.size() && (*actual)[first] == voice[first]) {
        ++first;
    }
    return ::testing::AssertionFailure() << actual->size() << " bytes, " << voice.size()
                                         << " expected; the first that differs at " << first;
}

}  // namespace ruzd::testing
