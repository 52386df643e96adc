// Who a peer is as the node's listeners see it: its group for making room and for its rate, and
// whether it may act for the central server.

#include "net/peer_origin.h"

#include "net/admission_policy.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace ruzd::net {
namespace {

using platform::TcpEnd;
using platform::TcpPeerOwner;
using platform::TcpPeerPlace;

constexpr uint32_t Ipv4(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return a << 24 | b << 16 | c << 8 | d;
}

OwnerLookup Answering(TcpPeerOwner owner) {
    return [owner](const TcpEnd&, const TcpEnd&) { return owner; };
}

TEST(PeerOrigin, AGroupIsTheNetworkAndOnThisMachineTheAccount) {
    const TcpEnd here{Ipv4(10, 1, 2, 9), 9071};
    const TcpPeerOwner elsewhere{TcpPeerPlace::kElsewhere, std::nullopt};
    // Another machine: its /24, whatever the address in it.
    EXPECT_EQ(LearnPeerOrigin(here, {Ipv4(10, 1, 3, 200), 5000}, Answering(elsewhere)).Group(),
              "10.1.3.0/24");
    EXPECT_EQ(LearnPeerOrigin(here, {Ipv4(10, 1, 3, 7), 5001}, Answering(elsewhere)).Group(),
              "10.1.3.0/24");
    // Loopback: one network, told apart by account; an account the table cannot tell is a group
    // of its own, and so is one whose table could not be read at all.
    const TcpPeerOwner nobody{TcpPeerPlace::kThisMachine, 65534};
    EXPECT_EQ(LearnPeerOrigin(here, {Ipv4(127, 0, 0, 1), 5002}, Answering(nobody)).Group(),
              "loopback uid 65534");
    EXPECT_EQ(LearnPeerOrigin(here, {Ipv4(127, 9, 8, 7), 5003}, Answering(nobody)).Group(),
              "loopback uid 65534");
    EXPECT_EQ(LearnPeerOrigin(here, {Ipv4(127, 0, 0, 1), 5004},
                              Answering({TcpPeerPlace::kThisMachine, std::nullopt}))
                  .Group(),
              "loopback unknown account");
    EXPECT_EQ(LearnPeerOrigin(here, {Ipv4(127, 0, 0, 1), 5005},
                              Answering({TcpPeerPlace::kUnknown, std::nullopt}))
                  .Group(),
              "loopback unknown account");
    // This machine on its own address, or on another of its addresses that the table knows.
    EXPECT_EQ(LearnPeerOrigin(here, {Ipv4(10, 1, 2, 9), 5006}, Answering(nobody)).Group(),
              "10.1.2.0/24 uid 65534");
    EXPECT_EQ(LearnPeerOrigin(here, {Ipv4(10, 1, 2, 9), 5007}, Answering(elsewhere)).Group(),
              "10.1.2.0/24 unknown account");
    EXPECT_EQ(LearnPeerOrigin(here, {Ipv4(192, 168, 0, 4), 5008}, Answering(nobody)).Group(),
              "192.168.0.0/24 uid 65534");
}

TEST(PeerOrigin, OnThisMachineOnlyTheCentralServersAccountOrRootActsForIt) {
    const PeerOrigin central{"loopback", true, 1000};
    EXPECT_TRUE((PeerOrigin{"loopback", true, 1000}).MayActFor(central));
    EXPECT_TRUE((PeerOrigin{"loopback", true, 0}).MayActFor(central));
    EXPECT_FALSE((PeerOrigin{"loopback", true, 65534}).MayActFor(central));
    EXPECT_FALSE((PeerOrigin{"loopback", true, std::nullopt}).MayActFor(central));
    // A central server whose account could not be told: only root acts for it.
    const PeerOrigin untold{"loopback", true, std::nullopt};
    EXPECT_TRUE((PeerOrigin{"loopback", true, 0}).MayActFor(untold));
    EXPECT_FALSE((PeerOrigin{"loopback", true, 1000}).MayActFor(untold));
    // Another machine's central server: another machine's connection (the address is checked
    // apart), never one of this machine.
    const PeerOrigin remote{"10.1.2.0/24", false, std::nullopt};
    EXPECT_TRUE((PeerOrigin{"10.1.2.0/24", false, std::nullopt}).MayActFor(remote));
    EXPECT_FALSE((PeerOrigin{"10.1.2.0/24", true, 0}).MayActFor(remote));
    EXPECT_EQ((PeerOrigin{"loopback", true, 65534}).AccountText(), "uid 65534");
    EXPECT_EQ(remote.AccountText(), "");
}

// Room is made from the lowest standing, of the group that holds the most, youngest first: the
// connections that waited are kept, and a tie never costs a higher standing.
TEST(PeerOrigin, RoomIsMadeFromTheLowestStandingByTheYoungestOfTheGroupThatHoldsTheMost) {
    using enum Standing;
    EXPECT_EQ(ChooseWhoMakesRoom({}, kMayActForTheCentral), std::nullopt);
    // The central server's one waiting connection beside a stream of another group's.
    EXPECT_EQ(ChooseWhoMakesRoom({{"loopback uid 1000", 1, kNothingShown},
                                  {"loopback uid 65534", 5, kNothingShown},
                                  {"loopback uid 65534", 9, kNothingShown},
                                  {"loopback uid 65534", 3, kNothingShown}},
                                 kNothingShown),
              2u);
    // Groups that hold one each (a stranger of many networks): the youngest goes, never the
    // connection that was there first.
    EXPECT_EQ(ChooseWhoMakesRoom({{"10.0.0.0/24", 4, kNothingShown},
                                  {"10.0.1.0/24", 2, kNothingShown},
                                  {"10.0.2.0/24", 8, kNothingShown},
                                  {"10.0.3.0/24", 7, kNothingShown}},
                                 kNothingShown),
              2u);
    // The lowest standing goes first, however few its group holds; the group counts every
    // connection it holds.
    size_t of_its_group = 0;
    EXPECT_EQ(ChooseWhoMakesRoom({{"loopback uid 65534", 1, kHandshakeDone},
                                  {"loopback uid 65534", 2, kHandshakeDone},
                                  {"loopback uid 65534", 3, kNothingShown},
                                  {"loopback uid 1000", 4, kMayActForTheCentral},
                                  {"loopback uid 7", 5, kNothingShown}},
                                 kMayActForTheCentral, &of_its_group),
              2u);
    EXPECT_EQ(of_its_group, 3u);
    // A newcomer never costs one that stands higher, nor the central server's own.
    EXPECT_EQ(ChooseWhoMakesRoom({{"loopback uid 1000", 1, kMayActForTheCentral},
                                  {"loopback uid 65534", 2, kHandshakeDone}},
                                 kNothingShown),
              std::nullopt);
    EXPECT_EQ(ChooseWhoMakesRoom({{"loopback uid 1000", 1, kCentral},
                                  {"loopback uid 1000", 2, kMayActForTheCentral}},
                                 kMayActForTheCentral),
              1u);
    EXPECT_EQ(ChooseWhoMakesRoom({{"loopback uid 1000", 1, kCentral}}, kMayActForTheCentral),
              std::nullopt);
}

// Another machine's connection may act for the central server (the list let it in); one of this
// machine only of the central server's account or root: the node's own until a CNINIT is taken.
TEST(PeerOrigin, TheCentralServersAccountIsTheNodesUntilACentralServerIsKnown) {
    AdmissionPolicy policy(std::nullopt, 1000);
    const PeerOrigin node_account{"loopback", true, 1000};
    const PeerOrigin other{"loopback", true, 65534};
    EXPECT_EQ(policy.StandingOf(node_account, false, false), Standing::kMayActForTheCentral);
    EXPECT_EQ(policy.StandingOf(other, false, true), Standing::kHandshakeDone);
    EXPECT_EQ(policy.StandingOf(other, false, false), Standing::kNothingShown);
    EXPECT_EQ(policy.StandingOf({"10.1.2.0/24", false, std::nullopt}, false, false),
              Standing::kMayActForTheCentral);
    EXPECT_EQ(policy.StandingOf({"loopback", true, std::nullopt}, false, true),
              Standing::kHandshakeDone);
    policy.NoteCentral({"loopback", true, 0});
    EXPECT_EQ(policy.StandingOf(node_account, false, true), Standing::kHandshakeDone);
    EXPECT_EQ(policy.StandingOf({"loopback", true, 0}, false, false),
              Standing::kMayActForTheCentral);
    EXPECT_EQ(policy.StandingOf(other, true, false), Standing::kCentral);
}

}  // namespace
}  // namespace ruzd::net
