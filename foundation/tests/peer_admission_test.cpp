// The admission rule every listener of the node and of the watchdog shares: who makes room and
// what is said of it, and how the owners of peers are found where the socket tables must be
// read: once for every look-up waiting, a few times a second at most, a group of peers that has
// too many waiting turned away while others are taken.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/peer_owner_look_up.h"
#include "foundation/peer_standing.h"
#include "foundation/room_choice.h"
#include "testing/eventually.h"

namespace ruzd::foundation {
namespace {

using platform::TcpEnd;
using platform::TcpPeerOwner;
using platform::TcpPeerPlace;

constexpr uint32_t kLoopback = 0x7F000001;
constexpr TcpEnd kHere{kLoopback, 9070};

TEST(ConnectionRoomTest, TheLimitIsSaidOnceWhileItHoldsInTheWordsOfEveryListener) {
    using enum Standing;
    ConnectionRoom room;
    const std::vector<RoomCandidate> held{{"loopback uid 1000", 1, kMayActForTheCentral},
                                          {"loopback uid 65534", 2, kNothingShown},
                                          {"loopback uid 65534", 3, kNothingShown}};
    // Below the limit, or without one: taken, nothing said.
    RoomDecision decision = room.Decide(held, 4, kNothingShown);
    EXPECT_TRUE(decision.taken);
    EXPECT_FALSE(decision.leaving);
    EXPECT_TRUE(decision.line.empty());
    EXPECT_TRUE(room.Decide(held, 0, kNothingShown).taken);

    decision = room.Decide(held, 3, kNothingShown);
    EXPECT_TRUE(decision.taken);
    EXPECT_EQ(decision.leaving, 2u);
    EXPECT_EQ(decision.line,
              "the youngest of 2 connections of loopback uid 65534 (of 3 held), one that has "
              "shown nothing yet, to make room for a new one");
    // Said once while the limit holds, however many come.
    decision = room.Decide(held, 3, kNothingShown);
    EXPECT_EQ(decision.leaving, 2u);
    EXPECT_TRUE(decision.line.empty());
    // Once a place was free, the limit is said again, and a newcomer that finds none below
    // itself is turned away.
    room.Decide(held, 4, kNothingShown);
    const std::vector<RoomCandidate> trusted{{"10.1.2.0/24", 1, kMayActForTheCentral},
                                             {"loopback uid 0", 2, kCentral}};
    decision = room.Decide(trusted, 2, kNothingShown);
    EXPECT_FALSE(decision.taken);
    EXPECT_EQ(decision.line,
              "2 connections held already, none below one that has shown nothing yet");

    // The watchdog names its trusted peers as its own.
    ConnectionRoom dogs("that may be a peer watchdog");
    decision = dogs.Decide({{"10.1.2.0/24", 1, kMayActForTheCentral}}, 1, kMayActForTheCentral);
    EXPECT_EQ(decision.line,
              "the youngest of 1 connections of 10.1.2.0/24 (of 1 held), one that may be a peer "
              "watchdog, to make room for a new one");
}

// This machine's peers stand for the trusted account only as it or root, known as such; a peer
// at the address it reached is this machine's whatever the look-up said, so that a failed
// look-up trusts no one; another machine's peer may act for it (its address is checked apart).
TEST(PeerStandingTest, AFailedLookUpOnTheMachinesOwnAddressTrustsNoOne) {
    PeerStanding standing(1000);
    const TcpEnd own_address{0xC0000202, 9080};
    const auto of = [&](const TcpEnd& peer, TcpPeerOwner owner) {
        return standing.Of(OriginOf(own_address, peer, owner), false, false);
    };
    EXPECT_EQ(of({0xC0000202, 40000}, {TcpPeerPlace::kUnknown, std::nullopt}),
              Standing::kNothingShown);
    EXPECT_EQ(of({0xC0000202, 40001}, {TcpPeerPlace::kElsewhere, std::nullopt}),
              Standing::kNothingShown);
    EXPECT_EQ(of({kLoopback, 40002}, {TcpPeerPlace::kUnknown, std::nullopt}),
              Standing::kNothingShown);
    EXPECT_EQ(of({kLoopback, 40003}, {TcpPeerPlace::kThisMachine, 1000}),
              Standing::kMayActForTheCentral);
    EXPECT_EQ(of({kLoopback, 40004}, {TcpPeerPlace::kThisMachine, 0}),
              Standing::kMayActForTheCentral);
    EXPECT_EQ(of({kLoopback, 40005}, {TcpPeerPlace::kThisMachine, 65534}), Standing::kNothingShown);
    EXPECT_EQ(of({0xC6336407, 40006}, {TcpPeerPlace::kElsewhere, std::nullopt}),
              Standing::kMayActForTheCentral);
}

// A table reader of the test's own, on a tick the test moves: it counts its reads and tells
// every peer whose port is odd to be of uid 1000, the others gone.
class TableReads {
public:
    std::shared_ptr<OwnerTableReader> reader = std::make_shared<OwnerTableReader>(
        [this](const std::vector<platform::TcpConnectionEnds>& connections) {
            std::vector<TcpPeerOwner> owners;
            for (const auto& ends : connections) {
                owners.push_back(ends.peer.port % 2 == 1
                                     ? TcpPeerOwner{TcpPeerPlace::kThisMachine, 1000}
                                     : TcpPeerOwner{TcpPeerPlace::kElsewhere, std::nullopt});
            }
            batches.push_back(connections.size());
            return owners;
        },
        [this] { return tick.load(); });
    std::atomic<uint64_t> tick{0};
    // Touched by the reader's thread alone until its reads are waited for.
    std::vector<size_t> batches;
};

TEST(PeerOwnerLookUpTest, OneReadAnswersEveryLookUpWaitingAndReadsArePaced) {
    TableReads tables;
    // Two listeners of one process share the reader.
    PeerOwnerLookUp command_port(tables.reader);
    PeerOwnerLookUp file_port(tables.reader);
    std::atomic<size_t> answered{0};
    std::atomic<size_t> of_uid_1000{0};
    const auto found = [&](const TcpPeerOwner& owner) {
        of_uid_1000 += owner.uid == std::optional<uint32_t>(1000) ? 1 : 0;
        ++answered;
    };
    TcpPeerOwner owner;
    ASSERT_EQ(command_port.Find(kHere, {kLoopback, 1}, owner, found),
              PeerOwnerLookUp::Answer::kWaiting);
    ASSERT_TRUE(testing::Eventually([&] { return answered.load() == 1; }));
    // Within the pause after that read, however many come, on either port: no read...
    for (uint16_t port = 2; port < 202; ++port) {
        PeerOwnerLookUp& listener = port % 2 == 0 ? command_port : file_port;
        ASSERT_EQ(listener.Find(kHere, {kLoopback, port}, owner, found),
                  PeerOwnerLookUp::Answer::kWaiting);
    }
    EXPECT_EQ(command_port.Waiting() + file_port.Waiting(), 200u);
    EXPECT_EQ(tables.reader->Reads(), 1u);
    // ...then one for all of them.
    tables.tick += OwnerTableReader::kPauseMs;
    ASSERT_TRUE(testing::Eventually([&] { return answered.load() == 201; }));
    EXPECT_EQ(tables.reader->Reads(), 2u);
    EXPECT_EQ(tables.batches, (std::vector<size_t>{1, 200}));
    EXPECT_EQ(of_uid_1000.load(), 101u);
    EXPECT_EQ(command_port.Waiting() + file_port.Waiting(), 0u);

    // Another machine's peer holds no socket here: answered at once, nothing read.
    ASSERT_EQ(command_port.Find(kHere, {0xC6336407, 5}, owner, found),
              PeerOwnerLookUp::Answer::kFound);
    EXPECT_EQ(owner.place, TcpPeerPlace::kElsewhere);
    EXPECT_EQ(tables.reader->Reads(), 2u);
}

TEST(PeerOwnerLookUpTest, AGroupWithTooManyWaitingIsTurnedAwayWhileAnotherIsTaken) {
    TableReads tables;
    PeerOwnerLookUp listener(tables.reader);
    std::atomic<size_t> answered{0};
    const auto found = [&](const TcpPeerOwner&) { ++answered; };
    TcpPeerOwner owner;
    // The first look-up's read is over before the others come: they wait for the tick.
    ASSERT_EQ(listener.Find(kHere, {kLoopback, 1}, owner, found),
              PeerOwnerLookUp::Answer::kWaiting);
    ASSERT_TRUE(testing::Eventually([&] { return answered.load() == 1; }));
    for (size_t index = 0; index < PeerOwnerLookUp::kMostWaitingOfAGroup; ++index) {
        ASSERT_EQ(
            listener.Find(kHere, {kLoopback, static_cast<uint16_t>(1000 + index)}, owner, found),
            PeerOwnerLookUp::Answer::kWaiting);
    }
    std::string group;
    EXPECT_EQ(listener.Find(kHere, {0x7F090807, 7}, owner, found, &group),
              PeerOwnerLookUp::Answer::kTurnedAway);
    EXPECT_EQ(group, "loopback");
    EXPECT_EQ(listener.WaitingOf("loopback"), PeerOwnerLookUp::kMostWaitingOfAGroup);
    // A peer on the address it reached is of another network: it is looked up all the same.
    const TcpEnd own_address{0xC0000202, 9070};
    EXPECT_EQ(listener.Find(own_address, {0xC0000202, 9}, owner, found, &group),
              PeerOwnerLookUp::Answer::kWaiting);
    EXPECT_EQ(group, "192.0.2.0/24");
    tables.tick += OwnerTableReader::kPauseMs;
    ASSERT_TRUE(testing::Eventually(
        [&] { return answered.load() == PeerOwnerLookUp::kMostWaitingOfAGroup + 2; }));
    // Once answered, the group has room again.
    EXPECT_EQ(listener.Find(kHere, {kLoopback, 3}, owner, found),
              PeerOwnerLookUp::Answer::kWaiting);
}

TEST(PeerOwnerLookUpTest, ALookUpThatGoesNeverHearsItsAnswers) {
    TableReads tables;
    std::atomic<size_t> answered{0};
    const auto found = [&](const TcpPeerOwner&) { ++answered; };
    TcpPeerOwner owner;
    {
        PeerOwnerLookUp first(tables.reader);
        ASSERT_EQ(first.Find(kHere, {kLoopback, 1}, owner, found),
                  PeerOwnerLookUp::Answer::kWaiting);
        ASSERT_TRUE(testing::Eventually([&] { return answered.load() == 1; }));
        first.Find(kHere, {kLoopback, 3}, owner, found);
    }
    PeerOwnerLookUp second(tables.reader);
    second.Find(kHere, {kLoopback, 5}, owner, found);
    tables.tick += OwnerTableReader::kPauseMs;
    ASSERT_TRUE(testing::Eventually([&] { return tables.reader->Reads() == 2; }));
    ASSERT_TRUE(testing::Eventually([&] { return answered.load() == 2; }));
    EXPECT_EQ(tables.batches, (std::vector<size_t>{1, 2}));
}

}  // namespace
}  // namespace ruzd::foundation
