// How fast a group's connections are read, on a clock of the test's own: what one read takes,
// what a group owes, in what order its connections read while it waits, and what becomes of a
// group that spent its rate once thousands of others came after it; and how one connection is
// read by it, as the node's ports and the watchdog's peer port read theirs.

#include "foundation/group_rate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/group_reading.h"
#include "platform/clock.h"

namespace ruzd::foundation {
namespace {

// The node's: a burst of 64 KB and 1,024 lines, then 4 KB and 64 lines a second.
constexpr GroupRate::Limits kLimits{64 << 10, 4 << 10, 1024, 64};
constexpr uint64_t kLeast = GroupRate::kLeastReadBytes;

std::string Group(size_t index) {
    return "group " + std::to_string(index);
}

// One read of `reader` that takes all its group has left: what it took.
uint64_t ReadAll(GroupRate& rate, const std::string& group, uint64_t reader, uint64_t now) {
    const GroupRate::Turn turn = rate.AskTurn(group, reader, now);
    rate.Take(group, turn.bytes, 1, now);
    return turn.bytes;
}

TEST(GroupRate, AReadTakesNoMoreThanTheGroupHasLeftSoItOwesAboutASecond) {
    GroupRate rate(kLimits);
    const std::string group = "loopback uid 0";
    uint64_t now = 1000;
    // The whole burst at once, then what is left, then a least read.
    EXPECT_EQ(rate.AskTurn(group, 1, now).bytes, kLimits.burst_bytes);
    EXPECT_EQ(rate.Take(group, kLimits.burst_bytes - 100, 1, now), 0u);
    EXPECT_EQ(rate.AskTurn(group, 1, now).bytes, kLeast);
    const uint64_t wait = rate.Take(group, kLeast, 1, now);
    EXPECT_GT(wait, 0u);
    EXPECT_LE(wait, 1000 * kLeast / kLimits.bytes_per_second);
    EXPECT_EQ(rate.AskTurn(group, 1, now).bytes, 0u);
    // Whatever took more than that (a whole socket's bytes, say) leaves it owing a second at
    // most, and the group is heard again then, with a least read.
    EXPECT_LE(rate.Take(group, 1 << 20, 1, now), 1001u);
    now += 1000;
    EXPECT_EQ(rate.AskTurn(group, 1, now).bytes, 0u);
    now += 1;
    EXPECT_EQ(rate.AskTurn(group, 1, now).bytes, kLeast);
    // Lines are owed a second at most as well.
    EXPECT_LE(rate.Take(group, 0, 100000, now), 1001u);
}

TEST(GroupRate, TheConnectionsOfAWaitingGroupReadInTurnTheLongestWaitingFirst) {
    GroupRate rate(kLimits);
    const std::string group = "loopback uid 65534";
    uint64_t now = 1000;
    // Reader 1 read the burst; 2, 3 and then 4 came for more, in that order.
    EXPECT_EQ(ReadAll(rate, group, 1, now), kLimits.burst_bytes);
    uint64_t wait = 0;
    for (uint64_t reader : {2, 3, 4}) {
        const GroupRate::Turn turn = rate.AskTurn(group, reader, now);
        EXPECT_EQ(turn.bytes, 0u);
        wait = turn.wait_ms;
    }
    ASSERT_GT(wait, 0u);
    // However they come back, each one's turn comes in its place: 1, read first, comes last.
    for (uint64_t expected : {2, 3, 4}) {
        now += wait;
        for (uint64_t reader : {1, 4, 3, 2}) {
            const GroupRate::Turn turn = rate.AskTurn(group, reader, now);
            if (reader != expected) {
                EXPECT_EQ(turn.bytes, 0u) << "reader " << reader << " before " << expected;
                continue;
            }
            EXPECT_EQ(turn.bytes, kLeast) << "reader " << reader;
            wait = rate.Take(group, turn.bytes, 1, now);
        }
    }
    now += wait;
    EXPECT_EQ(rate.AskTurn(group, 1, now).bytes, kLeast);
}

TEST(GroupRate, AReaderThatDoesNotComeForItsTurnOrLeavesLosesItsPlace) {
    GroupRate rate(kLimits);
    const std::string group = "loopback uid 65534";
    uint64_t now = 1000;
    ReadAll(rate, group, 1, now);
    const uint64_t wait = rate.AskTurn(group, 2, now).wait_ms;
    rate.AskTurn(group, 3, now);
    rate.AskTurn(group, 4, now);
    // 2 never comes back; 3 closed.
    rate.Leave(group, 3);
    now += wait;
    EXPECT_EQ(rate.AskTurn(group, 4, now).bytes, 0u);
    now += GroupRate::kTurnGraceMs + 1;
    EXPECT_GT(rate.AskTurn(group, 4, now).bytes, 0u);
}

TEST(GroupRate, ASpentGroupIsNeverForgottenHoweverManyComeAfterIt) {
    GroupRate rate(kLimits);
    uint64_t now = 1000;
    const std::string spender = "loopback uid 65534";
    ReadAll(rate, spender, 1, now);
    // Twice as many groups as are given a burst, each of which sent a byte, and keeps a bucket
    // that is not full.
    for (size_t index = 0; index < 2 * GroupRate::kRememberedGroups; ++index) {
        rate.Take(Group(index), 1, 0, now);
    }
    EXPECT_EQ(rate.AskTurn(spender, 1, now).bytes, 0u);
    EXPECT_EQ(rate.RememberedGroups(), 2 * GroupRate::kRememberedGroups + 1);
    // Past the bound a new group has its rate and no burst: a least read, then it waits.
    const std::string late = Group(3 * GroupRate::kRememberedGroups);
    EXPECT_EQ(rate.AskTurn(late, 2, now).bytes, 0u);
    now += 1;
    EXPECT_EQ(rate.AskTurn(late, 2, now).bytes, kLeast);
    EXPECT_GT(rate.Take(late, kLeast, 1, now), 400u);

    // Once their buckets are full again they are forgotten, which changes nothing: the spender
    // is too, once it has its whole burst back, and comes back with it.
    now += 20000;
    rate.AskTurn(Group(4 * GroupRate::kRememberedGroups), 3, now);
    EXPECT_EQ(rate.RememberedGroups(), 1u);
    EXPECT_EQ(ReadAll(rate, spender, 1, now), kLimits.burst_bytes);
}

TEST(GroupRate, PastTheMostRememberedTheOthersShareOneBucket) {
    GroupRate rate(kLimits);
    const uint64_t now = 1000;
    for (size_t index = 0; index < GroupRate::kMostGroups; ++index) {
        rate.Take(Group(index), 1, 0, now);
    }
    EXPECT_EQ(rate.RememberedGroups(), GroupRate::kMostGroups);
    // One group past them spends the shared bucket: another one waits with it.
    const std::string first = Group(GroupRate::kMostGroups);
    const std::string second = Group(GroupRate::kMostGroups + 1);
    EXPECT_EQ(ReadAll(rate, first, 1, now), kLimits.burst_bytes);
    EXPECT_EQ(rate.AskTurn(second, 2, now).bytes, 0u);
    EXPECT_GT(rate.WaitMs(second, now), 0u);
    EXPECT_EQ(rate.RememberedGroups(), GroupRate::kMostGroups);
}

// Two connections of one group read as a listener reads them (foundation::GroupReading): a turn
// takes no more than the group has left; once it has spent it, each connection pauses and its
// listener is told how long; the one that waited longest reads first, and the time each waited is
// kept for its timers.
TEST(GroupReading, AConnectionReadsInItsTurnNoMoreThanItsGroupHasLeftAndKeepsItsWait) {
    platform::ManualClock clock(platform::WallTime{}, 1000);
    platform::ScopedClockOverride installed(clock);
    const auto rate = std::make_shared<GroupRate>(kLimits);
    std::vector<uint64_t> first_wakes;
    std::vector<uint64_t> second_wakes;
    GroupReading first;
    GroupReading second;
    first.Bind(rate, "loopback uid 65534", [&](uint64_t ms) { first_wakes.push_back(ms); });
    second.Bind(rate, "loopback uid 65534", [&](uint64_t ms) { second_wakes.push_back(ms); });

    // The first takes the whole burst in its turn, and its group waits.
    ASSERT_TRUE(first.MayRead());
    EXPECT_EQ(first.TurnBytesLeft(), kLimits.burst_bytes);
    EXPECT_TRUE(first.Charge(1000, 1));
    EXPECT_EQ(first.TurnBytesLeft(), kLimits.burst_bytes - 1000);
    EXPECT_FALSE(first.Charge(kLimits.burst_bytes - 1000, 1));
    ASSERT_EQ(first_wakes.size(), 1u);
    EXPECT_TRUE(first.Paused());
    // The second asks meanwhile: it waits too, first in the group's line.
    EXPECT_FALSE(second.MayRead());
    ASSERT_EQ(second_wakes.size(), 1u);
    clock.Advance(std::chrono::milliseconds(second_wakes.back()));
    EXPECT_FALSE(first.MayRead());
    ASSERT_TRUE(second.MayRead());
    EXPECT_EQ(second.TurnBytesLeft(), kLeast);
    second.Charge(10, 1);
    second.EndTurn();
    EXPECT_GT(second.WaitedMs(), 0u);
    EXPECT_EQ(first.WaitedMs(), first_wakes.front() + first_wakes.back());

    // Read as fast as it sends once unbound: the central server's own, or an unrated listener's.
    GroupReading unrated;
    EXPECT_TRUE(unrated.MayRead());
    EXPECT_TRUE(unrated.Charge(1 << 20, 1000));
    EXPECT_FALSE(unrated.Paused());
}

}  // namespace
}  // namespace ruzd::foundation
