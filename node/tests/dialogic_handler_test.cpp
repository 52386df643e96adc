// The forwarding of Dialogic events, end to end: events raised on the simulated boards are taken
// by the manager's ISDN worker and reach a central server connected to the command port as the
// messages it expects, byte for byte.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "net/callback_output_stream.h"
#include "net/frame_cutter.h"
#include "telephony/restart_marks.h"
#include "telephony/vendorapi/globalcall.h"
#include "telephony/vendorapi/isdn.h"
#include "telephony/vendorapi/voice.h"
#include "testing/manager_on_boards.h"

namespace ruzd::node {
namespace {

using ::testing::ElementsAre;
using Status = testing::PortStatus;

// Each device gets a distinct ldev, so the ldev that a forwarded message carries tells which
// device raised the event.
constexpr int32_t kVoiceLdev = 7;
constexpr int32_t kLineLdev = 12;
constexpr int32_t kStationLdev = 30;

// The payload of one message as the node's writer frames it.
std::vector<uint8_t> Payload(const std::function<void(net::COutputStreamSocket&)>& write) {
    // The writer hands each frame it flushes to the callback, and the client-side cutter strips
    // the framing from it. Assign keeps only the last whole payload, which stays empty if no frame
    // came.
    std::vector<uint8_t> payload;
    net::CFrameCutter cutter(net::CFrameCutter::Side::kClient);
    net::CCallbackOutputStream writer([&](const uint8_t* frame, int length, const std::string&,
                                          unsigned) {
        cutter.Append(frame, static_cast<size_t>(length),
                      [&](const uint8_t* bytes, int size) { payload.assign(bytes, bytes + size); });
    });
    // Every caller ends its writes with Flush(). The expected bytes are built by the node's own
    // writer, so a comparison with NextPayload is byte for byte.
    write(writer);
    return payload;
}

// Runs a manager on the simulated boards with a command peer that plays the central server.
// Devices must be opened and made known through Know before their events are forwarded.
class DialogicHandlerTest : public testing::ManagerOnBoardsTest {
protected:
    // No IP boards: with them the manager starts Global Call on its own, and the events would
    // come the Global Call way.
    void SetUp() override { StartOnBoards("ip 0 0\n"); }

    // Order of the steps: the board description is written, then logging and the manager start,
    // then the worker threads. The peer connects only once the awaited workers run.
    void StartOnBoards(const std::string& boards) {
        WriteConfig(boards);
        StartDebugLog();
        Start();
        manager_->StartAllThreads();
        // Every worker started runs before the test goes on, so that the stop at its end finds
        // them all.
        ASSERT_TRUE(testing::Eventually([this] {
            using Worker = CVesmarinManager::Worker;
            // The Amtelco worker is awaited only when the hardware reports Amtelco as available.
            return manager_->IsWorkerRunning(Worker::kISDN) &&
                   manager_->IsWorkerRunning(Worker::kFileHandling) &&
                   (!Hardware().IsAmtelcoAvailable() ||
                    manager_->IsWorkerRunning(Worker::kAmtelco));
        }));
        peer_ = Connect();
    }

    telephony::CHardwareISDN& Hardware() { return *manager_->Hardware(); }

    // Opens a device as its command would, and makes it known to the forwarding.
    int32_t OpenVoice(const char* name, int32_t ldev) {
        // The handle comes from the simulated dx_open. Know ties it to the ldev with port type 1,
        // the type these tests give voice devices.
        const int32_t handle = Hardware().dx_open(ldev, name, 0);
        Know(handle, ldev, 1);
        return handle;
    }
    // Line devices are opened through cc_Open and known with port type 3.
    int32_t OpenLine(const char* name, int32_t ldev) {
        LINEDEV line = 0;
        EXPECT_EQ(Hardware().cc_Open(ldev, &line, name, 0), 0);
        Know(line, ldev, 3);
        return line;
    }
    // A handle that is not positive is flagged. The two maps let an event, which arrives with only
    // the handle, be forwarded under its ldev and port type.
    void Know(int32_t handle, int32_t ldev, int32_t type) {
        EXPECT_GT(handle, 0);
        manager_->Devices().HandleLdevs().Set(handle, ldev);
        manager_->Devices().PortTypes().Set(handle, type);
    }

    // The control text is "event <device> <type>", followed by the event data as hex bytes when
    // any is given.
    void Raise(const std::string& device, int32_t type, const std::string& data = "") {
        const std::string answer = Control("event " + device + " " + std::to_string(type) +
                                           (data.empty() ? "" : " ") + data);
        ASSERT_THAT(answer, ::testing::StartsWith("OK"));
    }

    // On no message, Next records a failure and returns empty, so the caller's comparison fails as
    // well.
    std::vector<int32_t> Next() {
        auto message = peer_->ReceiveInts();
        EXPECT_TRUE(message.has_value());
        return message.value_or(std::vector<int32_t>{});
    }
    std::vector<uint8_t> NextPayload() {
        auto message = peer_->Receive();
        EXPECT_TRUE(message.has_value());
        return message.value_or(std::vector<uint8_t>{});
    }

    std::unique_ptr<testing::CommandPeer> peer_;
};

TEST_F(DialogicHandlerTest, AnEventOfAnUnknownDeviceSendsNothing) {
    // The handle is opened on the boards but never passed to Know, so the forwarding cannot find
    // its ldev.
    const int32_t stranger = Hardware().dx_open(0, "dxxxB1C2", 0);
    const int32_t voice = OpenVoice("dxxxB1C1", kVoiceLdev);
    Raise("dxxxB1C2", TDX_PLAY);
    Raise("dxxxB1C1", TDX_DIAL);
    // The first message is the known device's.
    EXPECT_EQ(Next(), (std::vector<int32_t>{4, kVoiceLdev, TDX_DIAL}));
    EXPECT_TRUE(Logged("Event: port=UNKNOWN dev=" + std::to_string(stranger) + " type=0x81 <"));
    EXPECT_NE(stranger, voice);
}

TEST_F(DialogicHandlerTest, TheEndsOfVoiceFunctionsCarryTheirResults) {
    OpenVoice("dxxxB1C1", kVoiceLdev);
    // Each "fail" sets the value the simulated ATDX function returns, and those values reappear in
    // the forwarded ends below.
    ASSERT_EQ(Control("fail ATDX_TERMMSK 2"), "OK");
    ASSERT_EQ(Control("fail ATDX_TRCOUNT 4096"), "OK");
    ASSERT_EQ(Control("fail ATDX_CPTERM 10"), "OK");
    ASSERT_EQ(Control("fail ATDX_SIZEHI 77"), "OK");
    Raise("dxxxB1C1", TDX_PLAY);
    Raise("dxxxB1C1", TDX_RECORD);
    Raise("dxxxB1C1", TDX_PLAYTONE);
    Raise("dxxxB1C1", TDX_CALLP);
    // The end of play (5) and the end of record (13) carry the termination mask and the transfer
    // count. The tone end (6) carries the mask and the event type. The call-progress end (23)
    // carries CPTERM 10 and SIZEHI 77 with zeros between, and it is followed by a message 4 with
    // TDX_DIAL.
    EXPECT_EQ(Next(), (std::vector<int32_t>{5, kVoiceLdev, 2, 4096}));
    EXPECT_EQ(Next(), (std::vector<int32_t>{13, kVoiceLdev, 2, 4096}));
    EXPECT_EQ(Next(), (std::vector<int32_t>{6, kVoiceLdev, 2, TDX_PLAYTONE}));
    EXPECT_EQ(Next(), (std::vector<int32_t>{23, kVoiceLdev, 10, 0, 0, 0, 77}));
    EXPECT_EQ(Next(), (std::vector<int32_t>{4, kVoiceLdev, TDX_DIAL, 0}));
    EXPECT_TRUE(Logged("EndPlay TermMsk=2 TrCount=4096"));
}

TEST_F(DialogicHandlerTest, AnErrorWithoutALastFunctionMakesUpEveryKindOfEnd) {
    const int32_t voice = OpenVoice("dxxxB1C1", kVoiceLdev);
    // The last error is read before the raise, so the expected messages can carry the same value
    // the handler reads.
    const int32_t error = Hardware().ATDV_LASTERR(voice);
    Raise("dxxxB1C1", TDX_ERROR);
    // With no last function recorded, one error yields the ends of play, record, digits and tone
    // in that order. The digits message carries "X" and an empty type string.
    EXPECT_EQ(Next(), (std::vector<int32_t>{5, kVoiceLdev, 0x2B67, error}));
    EXPECT_EQ(Next(), (std::vector<int32_t>{13, kVoiceLdev, 0x2B67, error}));
    EXPECT_EQ(NextPayload(), Payload([](net::COutputStreamSocket& writer) {
                  writer.BeginMessage(10).WriteInt(kVoiceLdev).WriteString("X").WriteString("");
                  writer.WriteInt(0).WriteInt(0).Flush();
              }));
    EXPECT_EQ(Next(), (std::vector<int32_t>{6, kVoiceLdev, 0, TDX_ERROR}));
}

TEST_F(DialogicHandlerTest, AnErrorAfterAPlayMakesUpOnlyTheEndOfThePlay) {
    const int32_t voice = OpenVoice("dxxxB1C1", kVoiceLdev);
    const int32_t error = Hardware().ATDV_LASTERR(voice);
    // Recording TDX_PLAY as the last function narrows the error to the end of play alone. The dial
    // raised after it proves that nothing else came between.
    manager_->LastVoiceFunctions().Set(kVoiceLdev, TDX_PLAY);
    Raise("dxxxB1C1", TDX_ERROR);
    Raise("dxxxB1C1", TDX_DIAL);
    EXPECT_EQ(Next(), (std::vector<int32_t>{5, kVoiceLdev, 0x2B67, error}));
    EXPECT_EQ(Next(), (std::vector<int32_t>{4, kVoiceLdev, TDX_DIAL}));
    EXPECT_TRUE(Logged("Simulate EndPlay LastError=" + std::to_string(error)));
}

TEST_F(DialogicHandlerTest, AnErrorOnALineSendsNothing) {
    OpenLine("dtiB1T1", kLineLdev);
    OpenVoice("dxxxB1C1", kVoiceLdev);
    // The dial's message arriving first shows that the line's error produced none.
    Raise("dtiB1T1", TDX_ERROR);
    Raise("dxxxB1C1", TDX_DIAL);
    EXPECT_EQ(Next(), (std::vector<int32_t>{4, kVoiceLdev, TDX_DIAL}));
}

TEST_F(DialogicHandlerTest, DigitsWithoutABufferAreEmptyAndLeaveABufferBehind) {
    OpenVoice("dxxxB1C1", kVoiceLdev);
    // No digit buffer exists for the ldev until the first TDX_GETDIG makes one, and that first
    // event sends empty digit and type strings.
    DV_DIGIT* buffer = nullptr;
    ASSERT_FALSE(manager_->Digits().Get(kVoiceLdev, &buffer));
    Raise("dxxxB1C1", TDX_GETDIG);
    const auto empty = [](net::COutputStreamSocket& writer) {
        writer.BeginMessage(10).WriteInt(kVoiceLdev).WriteString("").WriteString("");
        writer.WriteInt(0).WriteInt(0).Flush();
    };
    EXPECT_EQ(NextPayload(), Payload(empty));
    EXPECT_TRUE(manager_->Digits().Get(kVoiceLdev, &buffer));

    // What the library wrote into it goes with the types shown as digits; the buffer keeps
    // what the library wrote.
    std::memcpy(buffer->dg_value, "12#", 3);
    // The types are written one character per digit. With type 1 on the third digit and 0 on the
    // others, the type string reads "001".
    buffer->dg_type[2] = 1;
    Raise("dxxxB1C1", TDX_GETDIG);
    EXPECT_EQ(NextPayload(), Payload([](net::COutputStreamSocket& writer) {
                  writer.BeginMessage(10).WriteInt(kVoiceLdev).WriteString("12#");
                  writer.WriteString("001").WriteInt(0).WriteInt(0).Flush();
              }));
    EXPECT_EQ(buffer->dg_type[2], 1);
    // The buffers' lock once more after the test's last look through the pointer: the close at
    // the test's end frees the buffer under that lock, after the look, as ThreadSanitizer sees.
    EXPECT_EQ(manager_->Digits().Size(), 1u);
}

TEST_F(DialogicHandlerTest, AnOfferedCallOnANetworkLineSendsItsWholeTail) {
    const int32_t line = OpenLine("dtiB1T1", kLineLdev);
    // The slot is keyed by ldev and port type 3. cc_WaitCall gets it, so the offered call's CRN
    // lands where GetCallRef finds it below.
    CRN* slot = manager_->CallRefs().GetCallRefSlot(kLineLdev, 3);
    ASSERT_EQ(Hardware().cc_WaitCall(kLineLdev, line, slot, nullptr, 0, 0x8000), 0);
    const std::string answer = Control("call dtiB1T1 5551234 5559876 ie=0401AB");
    ASSERT_THAT(answer, ::testing::StartsWith("OK crn="));
    // The answer reads "OK crn=<n>", and the number starts at index 7.
    const CRN crn = std::stoi(answer.substr(7));

    // The block mirrors IE_BLK: a two-byte length of 3, then the bytes 04 01 AB given as
    // ie=0401AB, zero-padded to the struct's size.
    std::vector<uint8_t> elements(sizeof(IE_BLK), 0);
    elements[0] = 3;  // the length, low byte first
    elements[2] = 0x04;
    elements[3] = 0x01;
    elements[4] = 0xAB;
    // The offered tail is ldev, type, handle, event, CRN, call state, dialled number, calling
    // number, 0, the size and bytes of the element block, and a final 0.
    EXPECT_EQ(NextPayload(), Payload([&](net::COutputStreamSocket& writer) {
                  writer.BeginMessage(12)
                      .WriteInt(kLineLdev)
                      .WriteInt(3)
                      .WriteInt(line)
                      .WriteInt(CCEV_OFFERED)
                      .WriteInt(crn)
                      .WriteInt(CCST_OFFERED)
                      .WriteString("5551234")
                      .WriteString("5559876")
                      .WriteInt(0)
                      .WriteLong(static_cast<int32_t>(elements.size()))
                      .WriteBytes(elements.data(), static_cast<int>(elements.size()))
                      .WriteInt(0)
                      .Flush();
              }));
    CRN kept = 0;
    EXPECT_TRUE(manager_->CallRefs().GetCallRef(kLineLdev, 3, &kept));
    EXPECT_EQ(kept, crn);
    EXPECT_THAT(callback_.statuses(), ElementsAre(Status{3, kLineLdev, "Busy"}));
    EXPECT_TRUE(Logged("OFFERED did=5551234 cli=5559876 callstate=8"));

    // Hanging up with cause 16 brings CCEV_DISCONNECTED with the same CRN and that cause, and the
    // port status goes back to Idle.
    ASSERT_THAT(Control("hangup dtiB1T1 16"), ::testing::StartsWith("OK"));
    EXPECT_EQ(Next(),
              (std::vector<int32_t>{12, kLineLdev, 3, line, CCEV_DISCONNECTED, crn, 16, 0}));
    EXPECT_THAT(callback_.statuses(),
                ElementsAre(Status{3, kLineLdev, "Busy"}, Status{3, kLineLdev, "Idle"}));
}

TEST_F(DialogicHandlerTest, ARestartClearsTheMarkAndTheCallOfItsLineDevice) {
    const int32_t line = OpenLine("dtiB1T1", kLineLdev);
    // A second line with ldev 501 shows each restart is forwarded with its own ldev and handle.
    const int32_t high = OpenLine("dtiB1T2", 501);
    // A restart mark and a call reference are set beforehand, so the test can check that the
    // restart clears both for kLineLdev.
    telephony::SetRestartMark(kLineLdev);
    manager_->CallRefs().SetCallRef(kLineLdev, 3, 4242, true);
    Raise("dtiB1T1", CCEV_RESTART);
    Raise("dtiB1T2", CCEV_RESTART);
    EXPECT_EQ(Next(), (std::vector<int32_t>{12, kLineLdev, 3, line, CCEV_RESTART, 0}));
    EXPECT_EQ(Next(), (std::vector<int32_t>{12, 501, 3, high, CCEV_RESTART, 0}));
    EXPECT_FALSE(telephony::IsRestarting(kLineLdev));
    CRN crn = 0;
    EXPECT_FALSE(manager_->CallRefs().GetCallRef(kLineLdev, 3, &crn));
}

TEST_F(DialogicHandlerTest, BlockingEventsCarryTheirEventData) {
    const int32_t line = OpenLine("dtiB1T1", kLineLdev);
    // The data is read low byte first: 0d 00 00 00 is 13, which becomes the last field of the
    // message.
    Raise("dtiB1T1", CCEV_BLOCKED, "0d000000");
    EXPECT_EQ(Next(), (std::vector<int32_t>{12, kLineLdev, 3, line, CCEV_BLOCKED, 0, 13}));
    EXPECT_TRUE(Logged(" evtdata=13"));
}

TEST_F(DialogicHandlerTest, StationsReportTheirHookWordAndState) {
    const int32_t station = Hardware().ms_open(kStationLdev, "msiB1C1", 0);
    Know(station, kStationLdev, 5);
    // Hook words are two bytes, low first: "1100" is 0x11, "1001" is 0x110, "0100" is 0x1. The
    // four-byte "78563412" reads as 0x12345678.
    Raise("msiB1C1", 0x204D, "1100");
    Raise("msiB1C1", 0x204D, "1001");
    Raise("msiB1C1", 0x204D, "0100");
    Raise("msiB1C1", 0x2050, "78563412");
    EXPECT_EQ(Next(), (std::vector<int32_t>{12, kStationLdev, 5, station, 0x204D, 0, 0x11}));
    EXPECT_EQ(Next(), (std::vector<int32_t>{12, kStationLdev, 5, station, 0x204D, 0, 0x110}));
    EXPECT_EQ(Next(), (std::vector<int32_t>{12, kStationLdev, 5, station, 0x204D, 0, 0x1}));
    EXPECT_EQ(Next(), (std::vector<int32_t>{12, kStationLdev, 5, station, 0x2050, 0, 0x12345678}));
    // The three hook events yield only two status changes.
    EXPECT_THAT(callback_.statuses(), ElementsAre(Status{5, kStationLdev, "Off Hook"},
                                                  Status{5, kStationLdev, "On Hook"}));
}

TEST_F(DialogicHandlerTest, EventDataShorterThanItsWordReadsAsNoData) {
    const int32_t line = OpenLine("dtiB1T1", kLineLdev);
    const int32_t station = Hardware().ms_open(kStationLdev, "msiB1C1", 0);
    Know(station, kStationLdev, 5);
    // Data shorter than its word reads as 0: one byte for the four-byte blocked word, one byte and
    // three bytes for the station words. No status is reported.
    Raise("dtiB1T1", CCEV_BLOCKED, "0d");
    Raise("msiB1C1", 0x204D, "11");
    Raise("msiB1C1", 0x2050, "785634");
    EXPECT_EQ(Next(), (std::vector<int32_t>{12, kLineLdev, 3, line, CCEV_BLOCKED, 0, 0}));
    EXPECT_EQ(Next(), (std::vector<int32_t>{12, kStationLdev, 5, station, 0x204D, 0, 0}));
    EXPECT_EQ(Next(), (std::vector<int32_t>{12, kStationLdev, 5, station, 0x2050, 0, 0}));
    EXPECT_THAT(callback_.statuses(), ::testing::IsEmpty());
}

// With IP boards the manager starts Global Call, and the events come through its meta record.
class DialogicHandlerGlobalCallTest : public DialogicHandlerTest {
protected:
    // An IP board count of 1 makes the manager start Global Call itself.
    void SetUp() override { StartOnBoards("ip 1 4\n"); }
};

TEST_F(DialogicHandlerGlobalCallTest, AnAlarmSendsTheAlarmListOfItsLine) {
    ASSERT_TRUE(Hardware().IsGlobalCallInitialised());
    const int32_t line = OpenLine("dtiB1T1", kLineLdev);
    ASSERT_EQ(Control("alarm dtiB1T1 0x2A"), "OK");
    // No source was given; the list holds the one alarm the line raised, not notified.
    std::vector<uint8_t> alarms(sizeof(ALARM_LIST), 0);
    alarms[0] = 1;
    alarms[4] = 0x2A;
    // The alarm message carries ldev, type 3, handle, CCEV_ALARM, 0, an unsigned 0, the alarm
    // number, then the list's size and bytes.
    EXPECT_EQ(NextPayload(), Payload([&](net::COutputStreamSocket& writer) {
                  writer.BeginMessage(12)
                      .WriteInt(kLineLdev)
                      .WriteInt(3)
                      .WriteInt(line)
                      .WriteInt(CCEV_ALARM)
                      .WriteInt(0)
                      .WriteUInt(0)
                      .WriteInt(0x2A)
                      .WriteLong(static_cast<int32_t>(alarms.size()))
                      .WriteBytes(alarms.data(), static_cast<int>(alarms.size()))
                      .Flush();
              }));
    // The list is read through one gc_GetAlarmConfiguration call for the one alarm.
    EXPECT_EQ(CountCalls("gc_GetAlarmConfiguration"), 1u);
}

}  // namespace
}  // namespace ruzd::node
