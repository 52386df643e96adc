// The session commands that open and end the central server's work with the
// node (CNINIT, CNSTGR), on a manager in the test process with the simulated
// boards, a central peer on its command port and a file-transfer peer on its
// file port.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/module_version.h"
#include "foundation/registry.h"
#include "net/server_stream_socket_thread.h"
#include "node/vesmarin_manager.h"
#include "platform/message_box.h"
#include "platform/sntp_client.h"
#include "testing/command_peer.h"
#include "testing/file_peer.h"
#include "testing/loopback_socket.h"
#include "testing/manager_on_boards.h"
#include "testing/sntp_test_server.h"
#include "testing/temp_root.h"

namespace ruzd::node {
namespace {

namespace fs = std::filesystem;
using ruzd::testing::SntpTestServer;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

// Command numbers as the central peer sends them; the refusal test waits for the log lines
// "command: 11 ignored." and "command: 12 ignored.", which carry the same values.
constexpr int32_t kCNINIT = 11;
constexpr int32_t kCNPING = 12;
constexpr int32_t kCNSTGR = 13;
// The one integer the node sends to the central peer to ask it to stop, checked as the whole body
// of that message.
constexpr int32_t kMessageStopRequest = 3;
using State = std::pair<int32_t, int32_t>;

// The encoding of the message stream, written out by hand so that the reply is
// checked against the format rather than against the node's own writer.
void AppendSmallInt(std::vector<uint8_t>& bytes, int32_t value) {
    // Only 0 to 0x3F go out as a single byte. ASSERT_TRUE returns from this void helper alone, so
    // a value out of range fails the test, adds no byte, and lets the caller go on building.
    ASSERT_TRUE(value >= 0 && value <= 0x3F);
    bytes.push_back(static_cast<uint8_t>(value));
}
void AppendShortText(std::vector<uint8_t>& bytes, const std::string& text) {
    // 61 is the longest text this helper writes as one length byte and its characters.
    ASSERT_LE(text.size(), 61u);
    // The length byte has the 0x80 bit set, so "abc" becomes 0x83 followed by 'a', 'b', 'c', and
    // an empty text is the single byte 0x80.
    bytes.push_back(static_cast<uint8_t>(0x80 | text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
}

// Adds an SNTP test server to the shared manager-on-boards fixture; its request count shows
// whether INIT asked for the time.
class SessionCommandsTest : public testing::ManagerOnBoardsTest {
protected:
    // The SNTP port variable points the node at sntp_ before any test calls Start. The debug log
    // starts here so that every test can wait on the node's lines.
    SessionCommandsTest() {
        environment_.Set("RUZD_SET_CLOCK", "0");
        environment_.Set(platform::kSntpPortVariable, std::to_string(sntp_.port()));
        StartDebugLog();
    }

    // Tests call this after their own setup, such as a FILEMAP.TXT or a registry value, so the
    // manager sees that setup when it starts. Headless is the default, and only the window test
    // passes another mode.
    void Start(int32_t runMode = foundation::kRunModeHeadless) {
        ManagerSettings settings;
        settings.runMode = runMode;
        ManagerOnBoardsTest::Start(settings);
    }

    // The only part that differs between run modes is the fourth value: 1 without a window, 0 with
    // one.
    std::vector<uint8_t> ExpectedInitReply(bool withoutWindow) {
        foundation::CModuleVersion version;
        // The version text comes from the built module, as the node reads it, so the expected
        // reply needs no fixed version number.
        EXPECT_TRUE(version.Load());
        std::vector<uint8_t> bytes;
        AppendSmallInt(bytes, 31);
        AppendShortText(bytes, version.GetFileVersionString());
        AppendSmallInt(bytes,
                       1);         // Global Call runs: the simulated IP boards started it
        AppendSmallInt(bytes, 1);  // IP telephony and IP media boards
        AppendSmallInt(bytes, withoutWindow ? 1 : 0);
        AppendShortText(bytes, "");  // no Dialogic release installed
        return bytes;
    }

    SntpTestServer sntp_;
};

// A file connection that is not authorised does not count. INIT is logged and dropped, the manager
// stays unconnected, the device tables keep their entries, no FileCache folder is made and the
// clock is not asked.
TEST_F(SessionCommandsTest, InitIsIgnoredWithoutAnAuthorisedFileConnection) {
    Start();
    auto unauthorised = testing::FilePeer::ConnectWhenListening(file_port_);
    ASSERT_TRUE(unauthorised->Connected());
    testing::CommandPeer peer(command_port_);
    // A voice entry stored before INIT. It survives here, while the full INIT test shows that an
    // accepted INIT clears it.
    manager_->Devices().Voice().Set(3, 77);

    peer.SendInit(1);
    LinesOnceLogged("File Socket not connected. Ignoring CNINIT");
    // No answer: the keep-alive sent after it is the first thing answered.
    peer.SendInts(kCNPING, 2, {2});
    // The echo of a keep-alive is 1 followed by the value sent in its body.
    EXPECT_EQ(peer.ReceiveInts(), (std::vector<int32_t>{1, 2}));
    EXPECT_FALSE(manager_->IsConnectedSocket(nullptr));
    // Only the start state is recorded, so INIT reported no change.
    EXPECT_THAT(callback_.states(), ElementsAre(State{0, 1}));
    int32_t handle = 0;
    EXPECT_TRUE(manager_->Devices().Voice().Get(3, &handle)) << "nothing was forgotten";
    EXPECT_FALSE(fs::exists(work_.path() / "FileCache"));
    EXPECT_EQ(sntp_.requests(), 0);
}

TEST_F(SessionCommandsTest, InitWhoseValuesDoNotReadIsRefusedWithoutAReply) {
    Start();
    auto files = testing::FilePeer::Authorised(file_port_);
    testing::CommandPeer peer(command_port_);

    // A number where the central server's host should be.
    peer.SendInts(kCNINIT, 3, {0, 7});
    // Sent right behind the bad INIT. Its echo being the first reply proves that the INIT got no
    // answer at all.
    peer.SendInts(kCNPING, 4, {4});
    // The keep-alive sent after it is the first thing answered.
    EXPECT_EQ(peer.ReceiveInts(), (std::vector<int32_t>{1, 4}));
    // Integers where the host text belongs are logged as a command that is too short.
    LinesOnceLogged("CNINIT: command too short");
    EXPECT_FALSE(manager_->IsConnectedSocket(nullptr));
    EXPECT_THAT(callback_.states(), ElementsAre(State{0, 1}));

    // The same connection's next CNINIT is taken.
    peer.SendInit(5);
    // A rejected INIT leaves no mark on the connection: its next well-formed INIT gets the full
    // reply and connects.
    const auto reply = peer.Receive();
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(*reply, ExpectedInitReply(true));
    EXPECT_TRUE(manager_->IsConnectedSocket(nullptr));
}

TEST_F(SessionCommandsTest, InitIsTakenOnlyFromTheMachineOfTheAuthorisedFileConnection) {
    Start();
    auto elsewhere = testing::FilePeer::AuthorisedFrom("127.0.0.2", file_port_);
    ASSERT_TRUE(elsewhere);
    testing::CommandPeer peer(command_port_);

    peer.SendInit(1);
    LinesOnceLogged("File Socket not connected from 127.0.0.1. Ignoring CNINIT");
    EXPECT_FALSE(manager_->IsConnectedSocket(nullptr));
    EXPECT_THAT(callback_.states(), ElementsAre(State{0, 1}));

    // Once a file connection from the command peer's own address is authorised, the next INIT on
    // the same command connection is accepted.
    auto files = testing::FilePeer::Authorised(file_port_);
    peer.SendInit(2);
    ASSERT_TRUE(peer.Receive().has_value());
    EXPECT_TRUE(manager_->IsConnectedSocket(nullptr));
}

TEST_F(SessionCommandsTest, InitPreparesTheNodeAndRepliesWithItsVersionByteForByte) {
    {
        std::ofstream map(work_.path() / "FILEMAP.TXT");
        map << "C:\\Voice D:\\Prompts # the prompts\n# only a comment\n";
    }
    Start();
    auto files = testing::FilePeer::Authorised(file_port_);
    testing::CommandPeer peer(command_port_);
    // Entries in the voice and network tables before INIT, to show that INIT clears them.
    manager_->Devices().Voice().Set(3, 77);
    manager_->Devices().Network().Set(4, 78);

    peer.SendInit(5);
    const auto reply = peer.Receive();
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(*reply, ExpectedInitReply(true));

    EXPECT_TRUE(manager_->IsConnectedSocket(nullptr));
    // Exactly one state change follows the start state.
    EXPECT_THAT(callback_.states(), ElementsAre(State{0, 1}, State{1, 0}));
    EXPECT_TRUE(fs::is_directory(work_.path() / "FileCache"));
    EXPECT_TRUE(fs::is_directory(work_.path() / "FileCacheProblems"));
    int32_t handle = 0;
    EXPECT_FALSE(manager_->Devices().Voice().Get(3, &handle));
    EXPECT_FALSE(manager_->Devices().Network().Get(4, &handle));
    // The first IP telephony board stands in the IP table under its board number.
    ASSERT_TRUE(manager_->Devices().Ip().Get(1000001, &handle));
    int32_t value = 0;
    // The IP handle also keys the port-type and logical-device tables. The logical device repeats
    // the board number under which the handle is stored.
    EXPECT_TRUE(manager_->Devices().PortTypes().Get(handle, &value));
    EXPECT_EQ(value, 7);
    EXPECT_TRUE(manager_->Devices().HandleLdevs().Get(handle, &value));
    EXPECT_EQ(value, 1000001);
    std::string path = "C:\\Voice\\hello.vox";
    // FileMapping rewrites the path in place. The prefix matches whatever its case, and the result
    // comes back upper-cased: C:\Voice\hello.vox becomes D:\PROMPTS\HELLO.VOX.
    EXPECT_TRUE(manager_->FileMapping(path));
    EXPECT_EQ(path, "D:\\PROMPTS\\HELLO.VOX");

    // Waits for the last line of INIT's work, and the lines that come back are searched for the
    // earlier steps.
    const auto lines = LinesOnceLogged("Conversion maps initialized");
    EXPECT_THAT(lines, Contains(EndsWith("SocketCmdCNINIT")));
    EXPECT_THAT(lines, Contains(EndsWith("Initializing Pelwix")));
    // The clock is set twice: by net.exe against the central host given in INIT, and by the SNTP
    // request checked below.
    EXPECT_THAT(lines, Contains(EndsWith("Executing: net.exe time \\\\127.0.0.1 /set /y")));
    EXPECT_THAT(lines, Contains(EndsWith("Error FILEMAP.TXT line 2")));
    EXPECT_GE(sntp_.requests(), 1);
}

TEST_F(SessionCommandsTest, AWindowNodeSaysSoInTheReply) {
    Start(foundation::kRunModeWindow);
    auto files = testing::FilePeer::Authorised(file_port_);
    testing::CommandPeer peer(command_port_);
    // Same as the default INIT, apart from the run mode, so only the window flag in the reply
    // changes.
    peer.SendInit(5, "127.0.0.1", 1);
    const auto reply = peer.Receive();
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(*reply, ExpectedInitReply(false));
}

TEST_F(SessionCommandsTest, ANewerCentralIsServedWithoutReplyAndTheUserIsToldWithoutWaiting) {
    std::promise<std::string> shown;
    std::promise<void> userAnswers;
    // Shared so that the presenter lambda can hold its own copy and block on it until the test
    // calls set_value.
    std::shared_future<void> answered = userAnswers.get_future().share();
    // The presenter hands its text to the test and then blocks, so the box stays up while the ping
    // below is sent and answered.
    platform::SetMessageBoxPresenter(
        [&, answered](const std::string& text, const std::string&, uint32_t) {
            shown.set_value(text);
            answered.wait();
            return platform::kIdOk;
        });
    Start();
    auto files = testing::FilePeer::Authorised(file_port_);
    testing::CommandPeer peer(command_port_);

    // This INIT gets no reply of its own. It only brings up the upgrade text, on a thread other
    // than the command thread.
    peer.SendInit(5, "127.0.0.1", 13);
    EXPECT_EQ(shown.get_future().get(), "Please upgrade to the latest Vesmarin version.");
    // The box is still up, yet the next command is answered: the command thread
    // goes on.
    peer.SendInts(kCNPING, 6, {44});
    const auto echo = peer.ReceiveInts();
    ASSERT_TRUE(echo.has_value());
    EXPECT_EQ(*echo, (std::vector<int32_t>{1, 44})) << "no message 31 came before the echo";
    // Releases the blocked presenter before the promises it captures by reference go out of scope.
    userAnswers.set_value();
    EXPECT_TRUE(manager_->IsConnectedSocket(nullptr));
    LinesOnceLogged("ERROR: Vesmarin needs to be upgraded.");
    // Later tests must not reach a presenter whose captured promises are gone.
    platform::SetMessageBoxPresenter(nullptr);
}

TEST_F(SessionCommandsTest, ACentralHostThatIsNoHostSkipsOnlyTheClock) {
    Start();
    auto files = testing::FilePeer::Authorised(file_port_);
    testing::CommandPeer peer(command_port_);
    // "a;b" is neither a host name nor an address. INIT is still answered and the file map is
    // still read, but no net.exe command runs and no SNTP request is made.
    peer.SendInit(5, "a;b");
    ASSERT_TRUE(peer.Receive().has_value());
    const auto lines = LinesOnceLogged("WARNING: FileMap.txt not found. No fileconversion used");
    EXPECT_THAT(lines, Contains(EndsWith("Clock not set: central host 'a;b' is neither a host "
                                         "name nor an IP address")));
    EXPECT_THAT(lines, Not(Contains(HasSubstr("Executing"))));
    EXPECT_EQ(sntp_.requests(), 0);
}

TEST_F(SessionCommandsTest, ASecondCentralIsRefusedAndItsCloseIgnored) {
    Start();
    auto files = testing::FilePeer::Authorised(file_port_);
    testing::CommandPeer first(command_port_);
    first.SendInit(1);
    ASSERT_TRUE(first.Receive().has_value());
    {
        // The second peer's INIT and ping are both ignored, so nothing reaches it within 300 ms.
        // Leaving this block closes it.
        testing::CommandPeer second(command_port_);
        second.SendInit(2);
        second.SendInts(kCNPING, 3, {9});
        LinesOnceLogged("command: 12 ignored.");
        EXPECT_FALSE(second.Receive(std::chrono::milliseconds(300)).has_value());
    }
    // The close of a connection that is not the connected one leaves the session and its channels
    // as they are.
    LinesOnceLogged(
        "Connected socket is not the one that is now disconnected: "
        "ignoring socket close, "
        "and NOT closing channels");
    EXPECT_TRUE(manager_->IsConnectedSocket(nullptr));
    EXPECT_THAT(callback_.states(), ElementsAre(State{0, 1}, State{1, 0}));
    // The second peer's INIT is logged as ignored, together with the warning that more than one
    // central may be connecting.
    const auto lines = LinesOnceLogged("command: 11 ignored.");
    EXPECT_THAT(lines, Contains(EndsWith("Command received from new Connection, but a previous "
                                         "connection is still active.  Are there multiple "
                                         "Orvanthellas connecting to this node?")));

    // The first peer is still served after the second one has gone.
    first.SendInts(kCNPING, 4, {10});
    const auto echo = first.ReceiveInts();
    ASSERT_TRUE(echo.has_value());
    EXPECT_EQ(*echo, (std::vector<int32_t>{1, 10}));
}

TEST_F(SessionCommandsTest, PeersOtherThanTheCentralAreClosedWhenTheyMakeTheNodeHoldTooMuch) {
    // A limit of 16 KB, which the log states as 16384 bytes, on what connections other than the
    // active one may hold.
    foundation::CRegistry("Pelwix").WriteDword("Other Connections Buffer KB", 16);
    Start();
    auto files = testing::FilePeer::Authorised(file_port_);
    testing::CommandPeer central(command_port_);
    central.SendInit(1);
    ASSERT_TRUE(central.Receive().has_value());

    // On the command port: the start of a frame of a megabyte, of which 32 KiB come.
    testing::RawConnection commands = testing::RawConnection::Connect(command_port_);
    const unsigned commands_port = commands.LocalPort();
    // A frame that has only begun, followed by 32 KiB of filler. That is twice the limit, so the
    // node closes the connection before the frame is whole.
    std::vector<uint8_t> frame_start = {3, 0x10, 0x00, 0x00};
    frame_start.resize(frame_start.size() + 32 * 1024, 'c');
    commands.SendAll(frame_start);
    EXPECT_TRUE(commands.WaitClosed());
    LinesOnceLogged("Connection from 127.0.0.1:" + std::to_string(commands_port) +
                    " closed: connections other than the active one hold more than 16384 bytes");
    LinesOnceLogged(
        "Connected socket is not the one that is now disconnected: ignoring socket "
        "close, and NOT closing channels");

    // On the file port, a connection through its handshake but not authorised: 32 KiB of a line.
    testing::FilePeer unauthorised(file_port_);
    // Handshake(false) completes the handshake without authorising, so this connection counts as
    // "other" too.
    ASSERT_TRUE(unauthorised.Handshake(false));
    unauthorised.SendText(std::string(32 * 1024, 'f'));
    EXPECT_TRUE(unauthorised.WaitClosed());
    // The file port words the closing as "ended" rather than "closed".
    LinesOnceLogged("ended: connections other than the active one hold more than 16384 bytes");

    // The central server's connections go on.
    EXPECT_TRUE(manager_->IsConnectedSocket(nullptr));
    central.SendInts(kCNPING, 2, {10});
    EXPECT_EQ(central.ReceiveInts(), (std::vector<int32_t>{1, 10}));
    // The reply to HEARTB carries 0 in place of 1 and the same digits.
    files->SendText("HEARTB 1 00000000010000000002\r");
    EXPECT_EQ(files->ReadLine(), "HEARTB 0 00000000010000000002");
    const auto lines = LogLines();
    // Exactly the two oversized peers were closed. The central's connections never reached the
    // limit.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                                return line.find("hold more than") != std::string::npos;
                            }),
              2);
}

TEST_F(SessionCommandsTest, StopRequestAsksTheCentralWhileChannelsAreOpen) {
    Start();
    auto files = testing::FilePeer::Authorised(file_port_);
    testing::CommandPeer peer(command_port_);
    peer.SendInit(1);
    ASSERT_TRUE(peer.Receive().has_value());

    // With two channels open, StopRequest asks the central to stop instead of stopping the node.
    manager_->SetOpenChannelCount(2);
    manager_->StopRequest();
    const auto request = peer.ReceiveInts();
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(*request, (std::vector<int32_t>{kMessageStopRequest}));
    EXPECT_EQ(callback_.stops(), 0);
    LinesOnceLogged("Stop request sent to server.  Please wait...");

    // With no channel open, the same call stops the node at once.
    manager_->SetOpenChannelCount(0);
    manager_->StopRequest();
    EXPECT_EQ(callback_.stops(), 1);
}

TEST_F(SessionCommandsTest, GracefulEndDropsTheConnectionAndCommandsForTwoMinutesFromStart) {
    Start();
    auto files = testing::FilePeer::Authorised(file_port_);
    testing::CommandPeer peer(command_port_);
    peer.SendInit(1);
    ASSERT_TRUE(peer.Receive().has_value());
    manager_->Devices().Voice().Set(3, 77);

    // CNSTGR ends the session: no connected socket, a startup delay of 120 s, one stop and a third
    // state. The channel tables are left as they are.
    peer.Send(kCNSTGR, 2);
    LinesOnceLogged("SocketCmdCNSTGR");
    EXPECT_FALSE(manager_->IsConnectedSocket(nullptr));
    EXPECT_EQ(manager_->StartupDelaySeconds(), 120u);
    EXPECT_EQ(callback_.stops(), 1);
    EXPECT_THAT(callback_.states(), ElementsAre(State{0, 1}, State{1, 0}, State{0, 0}));
    int32_t handle = 0;
    EXPECT_TRUE(manager_->Devices().Voice().Get(3, &handle)) << "channels are not closed here";

    // Four seconds have passed since the start: commands are dropped until 120. The clock
    // stands still until the node has the keep-alive.
    const size_t received = CountLogLines("OnSocketReceiveInfo");
    peer.SendInts(kCNPING, 3, {1});
    ASSERT_GT(CountLogLines("OnSocketReceiveInfo", received + 1), received);
    // The fixture's clock starts 4 s from the start, so adding 116 s reaches the 120 s delay. The
    // first ping got no echo, and this one does.
    clock_.Advance(std::chrono::seconds(116));
    peer.SendInts(kCNPING, 4, {2});
    const auto echo = peer.ReceiveInts();
    ASSERT_TRUE(echo.has_value());
    EXPECT_EQ(*echo, (std::vector<int32_t>{1, 2}));
}

}  // namespace
}  // namespace ruzd::node
