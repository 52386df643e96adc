// Pairing of requests with their answers across threads.

#include "net/file_request_table.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace ruzd::net {
namespace {

constexpr uint64_t kConnection = 3;

TEST(FileRequestTable, AnswerWakesItsWaiter) {
    FileRequestTable table;
    const int32_t id = table.NewRequestId(kConnection);
    std::thread answerer([&] { EXPECT_TRUE(table.SetResult(id, kConnection, {7, "done", true})); });
    CSocketResult result;
    EXPECT_EQ(table.WaitForResult(id, result, 10), RequestEnd::kAnswered);
    answerer.join();
    EXPECT_EQ(result.code, 7);
    EXPECT_EQ(result.text, "done");
    EXPECT_TRUE(result.success);
    EXPECT_EQ(table.PendingCount(), 0u);
}

TEST(FileRequestTable, AnswerBeforeTheWaitIsKept) {
    FileRequestTable table;
    const int32_t id = table.NewRequestId(kConnection);
    EXPECT_TRUE(table.SetResult(id, kConnection, {1, "early", false}));
    CSocketResult result;
    EXPECT_EQ(table.WaitForResult(id, result, 10), RequestEnd::kAnswered);
    EXPECT_EQ(result.text, "early");
}

TEST(FileRequestTable, LateAndUnknownAnswersAreDropped) {
    FileRequestTable table;
    EXPECT_FALSE(table.SetResult(42, kConnection, {1, "nobody", true}));
    const int32_t id = table.NewRequestId(kConnection);
    table.Forget(id);
    EXPECT_FALSE(table.SetResult(id, kConnection, {1, "late", true}));
    CSocketResult result;
    EXPECT_EQ(table.WaitForResult(id, result, 0), RequestEnd::kNotWaiting);
    EXPECT_EQ(table.PendingCount(), 0u);
}

TEST(FileRequestTable, TimedOutWaitForgetsTheId) {
    FileRequestTable table;
    const int32_t id = table.NewRequestId(kConnection);
    CSocketResult result;
    EXPECT_EQ(table.WaitForResult(id, result, 0), RequestEnd::kTimedOut);
    EXPECT_EQ(table.PendingCount(), 0u);
    EXPECT_FALSE(table.SetResult(id, kConnection, {1, "late", true}));
}

TEST(FileRequestTable, AnAnswerOnItsWayIsWaitedForPastTheTimeOut) {
    using namespace std::chrono_literals;
    FileRequestTable table;
    const int32_t id = table.NewRequestId(kConnection);
    const auto start = std::chrono::steady_clock::now();
    // A large file's bytes keep coming for more than twice the time-out, then its answer.
    std::thread answerer([&] {
        while (std::chrono::steady_clock::now() - start < 2500ms) {
            table.NoteProgress(id, kConnection);
            std::this_thread::sleep_for(50ms);
        }
        table.SetResult(id, kConnection, {1, "arrived", true});
    });
    CSocketResult result;
    EXPECT_EQ(table.WaitForResult(id, result, 1), RequestEnd::kAnswered);
    answerer.join();
    EXPECT_GE(std::chrono::steady_clock::now() - start, 2500ms);
    EXPECT_EQ(result.text, "arrived");
}

// A connection that closes takes its requests' answers with it: whoever waits for one of them
// stops waiting at once, however long its time-out, and nothing that still comes for them is
// taken. An answer that came before the close stands, and another connection's requests wait on.
TEST(FileRequestTable, AClosedConnectionEndsItsRequestsAtOnce) {
    constexpr uint64_t kOther = 4;
    // A time-out no test waits out: only the close can end the wait in time.
    constexpr uint32_t kHour = 3600;
    FileRequestTable table;
    const int32_t waiting = table.NewRequestId(kConnection, ".\\FileCache\\a.vox");
    const int32_t answered = table.NewRequestId(kConnection);
    const int32_t other = table.NewRequestId(kOther);
    EXPECT_TRUE(table.SetResult(answered, kConnection, {0, "stored", true}));
    std::thread closer([&] { table.ConnectionClosed(kConnection); });
    CSocketResult result;
    EXPECT_EQ(table.WaitForResult(waiting, result, kHour), RequestEnd::kConnectionClosed);
    closer.join();
    EXPECT_FALSE(table.SetResult(waiting, kConnection, {0, "late", true}));
    EXPECT_FALSE(table.Waiting(waiting, kConnection).has_value());
    EXPECT_EQ(table.WaitForResult(answered, result, kHour), RequestEnd::kAnswered);
    EXPECT_EQ(result.text, "stored");

    // One registered after the close waits like any other: its registrar looks at the
    // connection; a second close of the same connection ends it.
    const int32_t late = table.NewRequestId(kConnection);
    EXPECT_TRUE(table.Waiting(late, kConnection).has_value());
    table.ConnectionClosed(kConnection);
    EXPECT_EQ(table.WaitForResult(late, result, kHour), RequestEnd::kConnectionClosed);

    EXPECT_TRUE(table.Waiting(other, kOther).has_value());
    EXPECT_TRUE(table.SetResult(other, kOther, {0, "other", true}));
    EXPECT_EQ(table.WaitForResult(other, result, kHour), RequestEnd::kAnswered);
    EXPECT_EQ(table.PendingCount(), 0u);
}

TEST(FileRequestTable, IdsAreNewWhileOthersAreStillWaitedFor) {
    FileRequestTable table;
    const int32_t first = table.NewRequestId(kConnection);
    const int32_t second = table.NewRequestId(kConnection);
    EXPECT_NE(first, second);
    EXPECT_GT(first, 0);
    EXPECT_EQ(table.PendingCount(), 2u);
}

}  // namespace
}  // namespace ruzd::net
