#include "testing/recording_node.h"

#include <chrono>
#include <vector>

#include "testing/eventually.h"
#include "testing/night_zone.h"
#include "testing/tormbel_program.h"

namespace ruzd::testing {

void RecordingNodeTest::SendOpen(int32_t code, uint32_t vhandle, const std::string& name,
                                 int32_t flags) {
    peer_->Send(code, 50, [&](net::COutputStreamSocket& writer) {
        writer.WriteUInt(vhandle).WriteString(name).WriteInt(flags).WriteInt(0x180);
        writer.WriteUInt(0).WriteUInt(0);
    });
}

std::optional<int32_t> RecordingNodeTest::OpenAnswer(uint32_t vhandle) {
    const std::optional<Payload> answer = peer_->ReceiveCode(9, std::chrono::seconds(60));
    if (!answer) {
        return std::nullopt;
    }
    const std::vector<int32_t> values = LeadingInts(*answer);
    EXPECT_EQ(values.size(), 3u);
    EXPECT_EQ(values.at(1), static_cast<int32_t>(vhandle));
    return values.at(2);
}

std::optional<int32_t> RecordingNodeTest::Open(int32_t code, uint32_t vhandle,
                                               const std::string& name, int32_t flags) {
    SendOpen(code, vhandle, name, flags);
    return OpenAnswer(vhandle);
}

void RecordingNodeTest::Close(uint32_t vhandle) {
    peer_->Send(kRECFCLO, 51,
                [&](net::COutputStreamSocket& w) { w.WriteUInt(vhandle).WriteLong(8); });
}

void RecordingNodeTest::TakeUpload(const std::string& localPath, const std::string& target,
                                   const std::string& voice) {
    const std::optional<FilePeer::Upload> upload = files_->ReadUpload();
    ASSERT_TRUE(upload);
    EXPECT_EQ(upload->localPath, localPath);
    EXPECT_EQ(upload->targetPath, target);
    EXPECT_EQ(files_->ReadUploadBytes(*upload), voice) << localPath;
    files_->AnswerUpload(*upload, true);
    EXPECT_TRUE(node_->WaitForLog("to '" + upload->targetPath + "' succeeded"));
}

void RecordingNodeTest::DropFileConnection() {
    const std::string closed = "File Socket connection of the central server closed";
    const size_t before = CountInLog(closed);
    files_.reset();
    ASSERT_TRUE(Eventually([&] { return CountInLog(closed) > before; }));
}

void RecordingNodeTest::StartThroughTheCleanUp() {
    // Long enough for a loaded machine to start the node and tick in the hour before.
    constexpr auto kBeforeTheCleanUp = std::chrono::seconds(8);
    const auto cleanUp = std::chrono::system_clock::now() + kBeforeTheCleanUp;
    environment_.Set("TZ", ZoneWhereTwoComesAfterMidnightAt(cleanUp));
    node_ = StartNode({"-debug", "-d", "-w1"});
    CommandPeer early(command_port_);
    ASSERT_TRUE(early.AwaitCommandsAccepted([this] { return node_->HasEnded(); }));
    ASSERT_LT(std::chrono::system_clock::now(), cleanUp - std::chrono::seconds(1))
        << "the node took too long to start: it may not have ticked before 02:00";
    ASSERT_TRUE(node_->WaitForLog("open file handles")) << "no clean-up";
}

size_t RecordingNodeTest::CountInLog(const std::string& text) const {
    return CountOf(node_->DebugLog(), text);
}

}  // namespace ruzd::testing
