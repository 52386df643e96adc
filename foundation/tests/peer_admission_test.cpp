// The admission rule every listener of the node and of the watchdog shares: who makes room and
// what is said of it, and how the owners of peers are found where the socket tables must be
// read: once for every look-up waiting, a few times a second at most, the waiting bounded by the
// descriptors they hold, a group that holds its share making room among its gone peers or turned
// away while others are taken.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "foundation/peer_owner_look_up.h"
#include "foundation/peer_standing.h"
#include "foundation/room_choice.h"
#include "foundation/waiting_connections.h"
#include "testing/eventually.h"
#include "testing/loopback_socket.h"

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

// Connections that wait for their owner, as a listener hands them over: accepted ends of real
// connections, whose peers the test holds or lets go of.
class Connections {
public:
    // A new one: the accepted end's descriptor, which the look-up takes.
    int Accept() {
        peers_.push_back(testing::RawConnection::Connect(listener_.port()));
        return listener_.Accept().Release();
    }
    // The peer of the `index`th goes: it closes its end, or resets it.
    void Leave(size_t index, bool reset = false) {
        if (reset) {
            peers_[index].Reset();
        } else {
            peers_[index].Close();
        }
    }
    // Whether the `index`th was closed by the look-up.
    bool Closed(size_t index) { return peers_[index].ClosedWithin(std::chrono::seconds(10)); }
    bool Open(size_t index) { return !peers_[index].ClosedWithin(std::chrono::milliseconds(0)); }

private:
    testing::RawListener listener_;
    std::vector<testing::RawConnection> peers_;
};

// A listener takes the connection answered, and closes it at once; whether it had one to take.
bool Take(const PeerOwnerLookUp::Answered& waited) {
    const std::optional<int> fd = waited->Take();
    testing::RawConnection closed(fd.value_or(-1));
    return fd.has_value();
}

void Close(int fd) {
    testing::RawConnection closed(fd);
}

// One listener whose connections are taken and closed as they are answered, past a first read:
// the look-ups that follow wait for the test's tick.
class ListenerPastAFirstRead {
public:
    explicit ListenerPastAFirstRead(WaitingConnections::Limits limits)
        : waiting(std::make_shared<WaitingConnections>(limits)), listener(tables.reader, waiting) {
        EXPECT_EQ(Find(-1, kHere, {kLoopback, 1}), PeerOwnerLookUp::Answer::kWaiting);
        EXPECT_TRUE(testing::Eventually([&] { return answered.load() == 1; }));
    }

    PeerOwnerLookUp::Answer Find(int fd, const TcpEnd& here, const TcpEnd& peer,
                                 std::string* group = nullptr) {
        TcpPeerOwner owner;
        return listener.Find(fd, here, peer, owner, found, group);
    }

    // Declared before the listener, whose answers they take until it goes.
    TableReads tables;
    std::atomic<size_t> answered{0};
    const PeerOwnerLookUp::Found found = [this](const PeerOwnerLookUp::Answered& waited,
                                                const TcpPeerOwner&) {
        answered += Take(waited) ? 1 : 0;
    };
    std::shared_ptr<WaitingConnections> waiting;
    PeerOwnerLookUp listener;
    Connections connections;
};

TEST(PeerOwnerLookUpTest, OneReadAnswersEveryLookUpWaitingAndReadsArePaced) {
    TableReads tables;
    // Two listeners of one process share the reader and the room.
    const auto waiting = std::make_shared<WaitingConnections>(WaitingConnections::LimitsFor(4096));
    PeerOwnerLookUp command_port(tables.reader, waiting);
    PeerOwnerLookUp file_port(tables.reader, waiting);
    std::atomic<size_t> answered{0};
    std::atomic<size_t> of_uid_1000{0};
    const auto found = [&](const PeerOwnerLookUp::Answered& waited, const TcpPeerOwner& owner) {
        of_uid_1000 += owner.uid == std::optional<uint32_t>(1000) ? 1 : 0;
        answered += Take(waited) ? 1 : 0;
    };
    TcpPeerOwner owner;
    ASSERT_EQ(command_port.Find(-1, kHere, {kLoopback, 1}, owner, found),
              PeerOwnerLookUp::Answer::kWaiting);
    ASSERT_TRUE(testing::Eventually([&] { return answered.load() == 1; }));
    // Within the pause after that read, however many come, on either port: no read...
    for (uint16_t port = 2; port < 202; ++port) {
        PeerOwnerLookUp& listener = port % 2 == 0 ? command_port : file_port;
        ASSERT_EQ(listener.Find(-1, kHere, {kLoopback, port}, owner, found),
                  PeerOwnerLookUp::Answer::kWaiting);
    }
    EXPECT_EQ(waiting->Waiting(), 200u);
    EXPECT_EQ(tables.reader->Reads(), 1u);
    // ...then one for all of them.
    tables.tick += OwnerTableReader::kPauseMs;
    ASSERT_TRUE(testing::Eventually([&] { return answered.load() == 201; }));
    EXPECT_EQ(tables.reader->Reads(), 2u);
    EXPECT_EQ(tables.batches, (std::vector<size_t>{1, 200}));
    EXPECT_EQ(of_uid_1000.load(), 101u);
    EXPECT_EQ(waiting->Waiting(), 0u);

    // Another machine's peer holds no socket here: answered at once, nothing read.
    ASSERT_EQ(command_port.Find(-1, kHere, {0xC6336407, 5}, owner, found),
              PeerOwnerLookUp::Answer::kFound);
    EXPECT_EQ(owner.place, TcpPeerPlace::kElsewhere);
    EXPECT_EQ(tables.reader->Reads(), 2u);
}

TEST(PeerOwnerLookUpTest, TheWaitingHoldHalfOfTheDescriptorsAndOneGroupHalfOfThat) {
    EXPECT_EQ(WaitingConnections::LimitsFor(1024).most, 512u);
    EXPECT_EQ(WaitingConnections::LimitsFor(1024).most_of_a_group, 256u);
    EXPECT_EQ(WaitingConnections::LimitsFor(1 << 20).most_of_a_group, size_t{1} << 18);
    EXPECT_GE(WaitingConnections::LimitsFor(0).most_of_a_group, 1u);
}

// A group that holds its share of the waiting (all of loopback is one before the look-up, the
// central server's own account among every other): a newcomer ends the wait of a connection whose
// peer is gone already, closed or reset, never of one whose peer stays; with none such it is
// turned away, while another group's newcomer is taken. Every connection whose peer stayed is
// answered at the next read.
TEST(PeerOwnerLookUpTest, AGroupAtItsShareMakesRoomOnlyAmongItsGonePeersWhileAnotherIsTaken) {
    ListenerPastAFirstRead one(WaitingConnections::LimitsFor(16));
    ASSERT_EQ(one.waiting->limits().most_of_a_group, 4u);
    Connections& connections = one.connections;
    for (uint16_t index = 0; index < 4; ++index) {
        ASSERT_EQ(one.Find(connections.Accept(), kHere, {kLoopback, index}),
                  PeerOwnerLookUp::Answer::kWaiting);
    }
    std::string group;
    int turned_away = connections.Accept();
    EXPECT_EQ(one.Find(turned_away, kHere, {0x7F090807, 7}, &group),
              PeerOwnerLookUp::Answer::kTurnedAway);
    Close(turned_away);
    EXPECT_EQ(group, "loopback");
    EXPECT_EQ(one.waiting->WaitingOf("loopback"), 4u);
    // A peer on the address it reached is of another network: it is looked up all the same.
    const TcpEnd own_address{0xC0000202, 9070};
    EXPECT_EQ(one.Find(connections.Accept(), own_address, {0xC0000202, 9}, &group),
              PeerOwnerLookUp::Answer::kWaiting);
    EXPECT_EQ(group, "192.0.2.0/24");

    // Two of the waiting lose their peers, one closing, one resetting: each makes room for one
    // newcomer, whose peer stays; the next is turned away again.
    connections.Leave(1);
    connections.Leave(2, true);
    for (uint16_t index = 7; index < 9; ++index) {
        EXPECT_EQ(one.Find(connections.Accept(), kHere, {kLoopback, index}),
                  PeerOwnerLookUp::Answer::kWaiting);
    }
    turned_away = connections.Accept();
    EXPECT_EQ(one.Find(turned_away, kHere, {kLoopback, 9}), PeerOwnerLookUp::Answer::kTurnedAway);
    Close(turned_away);
    EXPECT_EQ(one.waiting->Ended(), 2u);
    EXPECT_EQ(one.waiting->WaitingOf("loopback"), 4u);
    // Those whose peers stayed are open and answered; the ended ones never.
    for (const size_t index : {0, 3, 5, 6, 7}) {
        EXPECT_TRUE(connections.Open(index)) << index;
    }
    one.tables.tick += OwnerTableReader::kPauseMs;
    ASSERT_TRUE(testing::Eventually([&] { return one.answered.load() == 1 + 5; }));
    EXPECT_EQ(one.waiting->Waiting(), 0u);
    // Once answered, the group has room again.
    EXPECT_EQ(one.Find(-1, kHere, {kLoopback, 3}), PeerOwnerLookUp::Answer::kWaiting);
}

// A connection answered stays among the waiting until its listener takes it, which may be a few
// rounds later under a storm: it counts against its group's share until then, and one whose peer
// went meanwhile is closed unread.
TEST(PeerOwnerLookUpTest, AnAnsweredConnectionCountsUntilTakenAndOneWhosePeerWentIsClosedUnread) {
    TableReads tables;
    const auto waiting = std::make_shared<WaitingConnections>(WaitingConnections::LimitsFor(16));
    PeerOwnerLookUp listener(tables.reader, waiting);
    Connections connections;
    std::mutex answers_lock;
    std::vector<PeerOwnerLookUp::Answered> answers;
    const auto found = [&](PeerOwnerLookUp::Answered waited, const TcpPeerOwner&) {
        std::lock_guard guard(answers_lock);
        answers.push_back(std::move(waited));
    };
    const auto answered = [&] {
        std::lock_guard guard(answers_lock);
        return answers.size();
    };
    TcpPeerOwner owner;
    for (uint16_t index = 0; index < 2; ++index) {
        ASSERT_EQ(listener.Find(connections.Accept(), kHere, {kLoopback, index}, owner, found),
                  PeerOwnerLookUp::Answer::kWaiting);
    }
    // The second may come after the first's read, and wait for the pause after it: the clock
    // moves on until both are answered.
    ASSERT_TRUE(testing::Eventually([&] {
        tables.tick += OwnerTableReader::kPauseMs;
        return answered() == 2;
    }));
    EXPECT_EQ(waiting->WaitingOf("loopback"), 2u);
    connections.Leave(0);
    EXPECT_FALSE(answers[0]->Take());
    EXPECT_EQ(waiting->Ended(), 1u);
    const std::optional<int> taken = answers[1]->Take();
    ASSERT_TRUE(taken);
    Close(*taken);
    EXPECT_EQ(waiting->Waiting(), 0u);
    // Taken once.
    EXPECT_FALSE(answers[1]->Take());
}

// All groups together hold half of the descriptors at most: a newcomer of a group below its share
// ends the wait of a gone peer of the group that holds the most, or is turned away.
TEST(PeerOwnerLookUpTest, WhenAllHoldTheirShareTheFullestGroupMakesRoomAmongItsGonePeers) {
    ListenerPastAFirstRead one(WaitingConnections::Limits{6, 4});
    Connections& connections = one.connections;
    const TcpEnd own_address{0xC0000202, 9070};
    for (uint16_t index = 0; index < 6; ++index) {
        const TcpEnd& here = index < 4 ? kHere : own_address;
        const TcpEnd peer{index < 4 ? kLoopback : 0xC0000202, index};
        ASSERT_EQ(one.Find(connections.Accept(), here, peer), PeerOwnerLookUp::Answer::kWaiting);
    }
    int turned_away = connections.Accept();
    EXPECT_EQ(one.Find(turned_away, own_address, {0xC0000202, 6}),
              PeerOwnerLookUp::Answer::kTurnedAway);
    Close(turned_away);
    connections.Leave(0);
    EXPECT_EQ(one.Find(connections.Accept(), own_address, {0xC0000202, 7}),
              PeerOwnerLookUp::Answer::kWaiting);
    EXPECT_EQ(one.waiting->WaitingOf("loopback"), 3u);
    EXPECT_EQ(one.waiting->WaitingOf("192.0.2.0/24"), 3u);
}

// A listener that goes drops its look-ups: their answers never come to it, and their connections
// are closed.
TEST(PeerOwnerLookUpTest, ALookUpThatGoesNeverHearsItsAnswersAndClosesItsConnections) {
    TableReads tables;
    Connections connections;
    std::atomic<size_t> answered{0};
    const auto found = [&](const PeerOwnerLookUp::Answered& waited, const TcpPeerOwner&) {
        answered += Take(waited) ? 1 : 0;
    };
    TcpPeerOwner owner;
    {
        PeerOwnerLookUp first(tables.reader);
        ASSERT_EQ(first.Find(-1, kHere, {kLoopback, 1}, owner, found),
                  PeerOwnerLookUp::Answer::kWaiting);
        ASSERT_TRUE(testing::Eventually([&] { return answered.load() == 1; }));
        first.Find(connections.Accept(), kHere, {kLoopback, 3}, owner, found);
    }
    PeerOwnerLookUp second(tables.reader);
    second.Find(-1, kHere, {kLoopback, 5}, owner, found);
    tables.tick += OwnerTableReader::kPauseMs;
    ASSERT_TRUE(testing::Eventually([&] { return tables.reader->Reads() == 2; }));
    ASSERT_TRUE(testing::Eventually([&] { return answered.load() == 2; }));
    EXPECT_EQ(tables.batches, (std::vector<size_t>{1, 2}));
    EXPECT_TRUE(connections.Closed(0));
}

}  // namespace
}  // namespace ruzd::foundation
