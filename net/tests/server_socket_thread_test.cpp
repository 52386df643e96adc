/*
 * Tests of CServerSocketThread, a listener that accepts TCP connections and hands each
 * connection's bytes and closes to a receiver, either a SocketRecorder or plain functions. Most
 * tests pass port 0 so the system picks a free port, learn the real one through ListeningPort,
 * connect raw ends, wait for the accepted CClientSocket list to reach the expected size, and only
 * then index it or check what the recorder saw. Sending is tested to all connections, to all but
 * one, and to one address, along with queuing of what the system cannot take, making room at a
 * connection limit and pausing when descriptors run out.
 */
#include "net/server_socket_thread.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "foundation/debug_log.h"
#include "foundation/registry.h"
#include "net/socket_log.h"
#include "net/tests/socket_recorder.h"
#include "platform/clock.h"
#include "platform/wsa_error.h"
#include "testing/debug_files.h"
#include "testing/eventually.h"
#include "testing/loopback_socket.h"
#include "testing/os_for_tests.h"
#include "testing/temp_root.h"

namespace ruzd::net {
namespace {

using testing::Eventually;
using testing::RawConnection;
using testing::RawListener;
using testing::SocketRecorder;

// Gives 0 when there is no listening socket or it never starts listening within Eventually's wait,
// so callers assert a nonzero port before connecting; otherwise the bound port is read back from
// the socket, which with port 0 is the one the system chose.
unsigned ListeningPort(CServerSocketThread& thread) {
    auto server = thread.Socket();
    if (!server || !Eventually([&] { return server->IsListening(); })) {
        return 0;
    }
    std::string address;
    unsigned port = 0;
    server->GetSockName(address, port);
    return port;
}

// The accepted connections, once there are `count` of them.
std::vector<std::shared_ptr<CClientSocket>> WaitForClients(CServerSocketThread& thread,
                                                           size_t count) {
    // Does not fail on a timeout: it returns whatever list the socket holds by then, so every
    // caller asserts the size before indexing the result.
    auto server = thread.Socket();
    Eventually([&] { return server->Clients().size() == count; });
    return server->Clients();
}

// The recorder is a fixture member, so it outlives the CServerSocketThread each test makes as a
// local, and the thread ends before its receiver does.
class ServerSocketThreadTest : public ::testing::Test {
protected:
    SocketRecorder recorder;
};

TEST_F(ServerSocketThreadTest, DeliversEachConnectionsBytesSeparately) {
    CServerSocketThread thread(&recorder, 0);
    const unsigned port = ListeningPort(thread);
    ASSERT_NE(port, 0u);
    RawConnection alpha = RawConnection::Connect(port);
    RawConnection beta = RawConnection::Connect(port);
    auto clients = WaitForClients(thread, 2);
    ASSERT_EQ(clients.size(), 2u);

    ASSERT_TRUE(alpha.SendAll(std::string("alpha")));
    ASSERT_TRUE(beta.SendAll(std::string("beta")));
    // 9 is "alpha" (5 bytes) plus "beta" (4); the bytes are then looked up per connection by
    // serial, so an interleaving of the two streams would show here.
    ASSERT_TRUE(recorder.WaitForTotal(9));

    std::vector<std::string> per_connection;
    for (const auto& client : clients) {
        per_connection.push_back(recorder.Received(client->Serial()));
    }
    EXPECT_THAT(per_connection, ::testing::UnorderedElementsAre("alpha", "beta"));
    EXPECT_TRUE(recorder.AllTerminated());
    EXPECT_NE(clients[0]->Serial(), clients[1]->Serial());
}

TEST_F(ServerSocketThreadTest, ListenerAndConnectionsKeepAliveAndSendWithoutDelay) {
    CServerSocketThread thread(&recorder, 0);
    RawConnection peer = RawConnection::Connect(ListeningPort(thread));
    auto clients = WaitForClients(thread, 1);
    ASSERT_EQ(clients.size(), 1u);

    // Both the listening descriptor and the accepted one must carry keep-alive (idle 60, interval
    // 1) and no-delay.
    for (const int fd : {thread.Socket()->PollFd(), clients[0]->PollFd()}) {
        const ruzd::testing::KeepAlive keep_alive = ruzd::testing::KeepAliveOf(fd);
        EXPECT_EQ(keep_alive.on, 1);
        EXPECT_EQ(keep_alive.idle, 60);
        EXPECT_EQ(keep_alive.interval, 1);
        EXPECT_TRUE(ruzd::testing::NoDelayOf(fd));
    }
}

TEST_F(ServerSocketThreadTest, SendGoesToEveryConnectionButTheOneLeftOut) {
    CServerSocketThread thread(&recorder, 0);
    const unsigned port = ListeningPort(thread);
    // With no connection held there is nothing to fail, so sending to all reports success.
    EXPECT_TRUE(thread.SendString("nobody hears this"));

    std::vector<RawConnection> peers;
    for (int i = 0; i < 3; ++i) {
        peers.push_back(RawConnection::Connect(port));
    }
    auto clients = WaitForClients(thread, 3);
    ASSERT_EQ(clients.size(), 3u);
    // Learn which raw end belongs to which accepted connection.
    for (size_t i = 0; i < peers.size(); ++i) {
        // Each raw end sends one letter, 'a', 'b' or 'c', so the recorder's bytes per serial tell
        // which accepted connection belongs to peers[1], the one to leave out.
        peers[i].SendAll(std::string(1, static_cast<char>('a' + i)));
    }
    ASSERT_TRUE(recorder.WaitForTotal(3));
    std::shared_ptr<CClientSocket> left_out;
    for (const auto& client : clients) {
        if (recorder.Received(client->Serial()) == "b") {
            left_out = client;
        }
    }
    ASSERT_TRUE(left_out);

    // The second argument is the connection to skip; the other two must get the text and the
    // skipped one nothing within 50 ms.
    EXPECT_TRUE(thread.SendString("event", left_out.get()));
    EXPECT_EQ(peers[0].ReadText(5), "event");
    EXPECT_EQ(peers[2].ReadText(5), "event");
    EXPECT_TRUE(peers[1].StaysQuiet(std::chrono::milliseconds(50)));
}

TEST_F(ServerSocketThreadTest, SendToAllReportsARefusingPeerAfterTryingEveryOne) {
    CServerSocketThread thread(&recorder, 0);
    const unsigned port = ListeningPort(thread);
    std::vector<RawConnection> peers;
    for (int i = 0; i < 3; ++i) {
        peers.push_back(RawConnection::Connect(port));
        // Waiting for each accept before the next connect keeps the clients list in connect order,
        // so clients[1] below is the socket of peers[1].
        ASSERT_EQ(WaitForClients(thread, i + 1).size(), static_cast<size_t>(i + 1));
    }
    auto clients = thread.Socket()->Clients();
    // The middle one is shut down from here: it refuses every later send.
    clients[1]->Shutdown();

    // The send reports failure for the shut connection, yet the two reads below show it still
    // reached both others.
    EXPECT_FALSE(thread.SendString("x"));
    EXPECT_EQ(peers[0].ReadText(1), "x");
    EXPECT_EQ(peers[2].ReadText(1), "x");

    // The shut connection still notices its peer going, and leaves the list.
    peers[1].Close();
    EXPECT_TRUE(Eventually([&] { return thread.Socket()->Clients().size() == 2; }));
}

TEST_F(ServerSocketThreadTest, SendToPicksOnePeerByAddressAndPort) {
    CServerSocketThread thread(&recorder, 0);
    const unsigned port = ListeningPort(thread);
    RawConnection first = RawConnection::Connect(port);
    // Waiting for the first accept before connecting again makes clients[1] the second raw end.
    ASSERT_EQ(WaitForClients(thread, 1).size(), 1u);
    RawConnection second = RawConnection::Connect(port);
    auto clients = WaitForClients(thread, 2);
    ASSERT_EQ(clients.size(), 2u);
    auto server = thread.Socket();

    std::string address;
    unsigned second_port = 0;
    ASSERT_TRUE(clients[1]->GetPeerName(address, second_port));
    EXPECT_EQ(address, "127.0.0.1");

    // The peer's port picks the second connection exactly; the first must stay quiet.
    EXPECT_TRUE(server->SendTo("two", "127.0.0.1", second_port));
    EXPECT_EQ(second.ReadText(3), "two");
    EXPECT_TRUE(first.StaysQuiet(std::chrono::milliseconds(50)));

    // Port 0 takes the first connection of the address only.
    EXPECT_TRUE(server->SendTo("one", "127.0.0.1", 0));
    EXPECT_EQ(first.ReadText(3), "one");
    EXPECT_TRUE(second.StaysQuiet(std::chrono::milliseconds(50)));

    // Nobody there: nothing to fail.
    EXPECT_TRUE(server->SendTo("none", "10.1.2.3", 0));

    std::string ignored;
    unsigned ignored_port = 0;
    // The listening socket has no peer, so asking it for one fails.
    EXPECT_FALSE(server->GetPeerName(ignored, ignored_port));
}

TEST_F(ServerSocketThreadTest, ClosedConnectionsAreReportedWithTheirErrorAndForgotten) {
    CServerSocketThread thread(&recorder, 0);
    const unsigned port = ListeningPort(thread);
    RawConnection orderly = RawConnection::Connect(port);
    ASSERT_EQ(WaitForClients(thread, 1).size(), 1u);
    const uint64_t orderly_serial = thread.Socket()->Clients()[0]->Serial();
    RawConnection abrupt = RawConnection::Connect(port);
    ASSERT_EQ(WaitForClients(thread, 2).size(), 2u);

    // The orderly close is waited for before the abrupt one, so the order of the recorded closes
    // is known: first a clean end with error 0, then a reset with kWsaEconnreset.
    orderly.Close();
    ASSERT_TRUE(recorder.WaitForCloses(1));
    abrupt.SendAll(std::string("unread"));
    abrupt.Reset();
    ASSERT_TRUE(recorder.WaitForCloses(2));

    const auto closes = recorder.Closes();
    EXPECT_EQ(closes[0].serial, orderly_serial);
    EXPECT_EQ(closes[0].error, 0);
    EXPECT_EQ(closes[1].error, platform::kWsaEconnreset);
    // After both closes the list empties: a closed connection is forgotten, not kept.
    EXPECT_TRUE(Eventually([&] { return !thread.Socket()->HasClients(); }));
}

TEST_F(ServerSocketThreadTest, TurnedAwayConnectionIsClosedAndTheListenerGoesOn) {
    CServerSocketThread thread(&recorder, 0);
    const unsigned port = ListeningPort(thread);
    // While the recorder refuses, an accepted connection is closed at once and never joins the
    // list.
    recorder.SetAccepting(false);
    RawConnection refused = RawConnection::Connect(port);
    EXPECT_TRUE(refused.WaitClosed());
    EXPECT_FALSE(thread.Socket()->HasClients());

    recorder.SetAccepting(true);
    RawConnection welcome = RawConnection::Connect(port);
    ASSERT_EQ(WaitForClients(thread, 1).size(), 1u);
    // One question per connection: the refused one was not offered again and again.
    EXPECT_EQ(recorder.Accepted().size(), 2u);
    welcome.SendAll(std::string("hi"));
    EXPECT_TRUE(recorder.WaitForTotal(2));
}

// The debug log is named by a drive path and is read back from the temp root's drives/c folder,
// which is created first so the log has somewhere to write.
TEST_F(ServerSocketThreadTest, ATurnedAwayConnectionIsLogged) {
    ruzd::testing::TempRoot root;
    const auto folder = root.path() / "drives" / "c" / "Ruzd" / "Debug";
    std::filesystem::create_directories(folder);
    foundation::StartDebugLog("C:\\Ruzd\\Debug\\Tav", 0, true, 0);
    {
        // The thread ends inside this block, before the log stops, so its turned-away line is
        // written before the files are read.
        CServerSocketThread thread(&recorder, 0);
        recorder.SetAccepting(false);
        RawConnection refused = RawConnection::Connect(ListeningPort(thread));
        EXPECT_TRUE(refused.WaitClosed());
    }
    foundation::StopDebugLog();

    std::string all;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        all.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    EXPECT_NE(all.find(":So     1 --- Connection from 127.0.0.1:"), std::string::npos) << all;
    EXPECT_NE(all.find(" turned away"), std::string::npos);
}

// At "Max Connections" the connection that goes is of the lowest standing held, the youngest of
// the group that holds the most (here each loopback address stands for an account of its own,
// 127.0.0.1 for root's, which may act for the central server): the connections that waited stay,
// the central server's above all, and a newcomer that stands lower than every connection held is
// turned away.
TEST_F(ServerSocketThreadTest, AtTheLimitTheLowestStandingMakesRoomYoungestFirstLoggedOnce) {
    // Same log setup as above; the registry's "Max Connections" of 3 makes the fourth connection
    // force a choice.
    ruzd::testing::TempRoot root;
    const auto folder = root.path() / "drives" / "c" / "Ruzd" / "Debug";
    std::filesystem::create_directories(folder);
    foundation::CRegistry("Pelwix").WriteDword("Max Connections", 3);
    foundation::StartDebugLog("C:\\Ruzd\\Debug\\Tav", 0, true, 0);
    {
        ListenerScope scope;
        // Each loopback address's last byte stands for the peer's account, except that .1 is
        // reported as uid 0 (root), which may act for the central server; so .2 is uid 2, .3 uid
        // 3, .5 uid 5.
        scope.owner_lookup = [](const platform::TcpEnd&, const platform::TcpEnd& peer) {
            return platform::TcpPeerOwner{platform::TcpPeerPlace::kThisMachine,
                                          (peer.address & 0xFF) == 1 ? 0 : peer.address & 0xFF};
        };
        // The scope carries the owner lookup above into the listener, so groups come from it and
        // not from the system's table.
        CServerSocketThread thread(&recorder, 0, nullptr, nullptr, 0, scope);
        const unsigned port = ListeningPort(thread);
        RawConnection central = RawConnection::ConnectFromAddress("127.0.0.1", port);
        ASSERT_EQ(WaitForClients(thread, 1).size(), 1u);
        RawConnection first = RawConnection::ConnectFromAddress("127.0.0.2", port);
        ASSERT_EQ(WaitForClients(thread, 2).size(), 2u);
        RawConnection second = RawConnection::ConnectFromAddress("127.0.0.2", port);
        const auto held = WaitForClients(thread, 3);
        ASSERT_EQ(held.size(), 3u);
        // The root connection's group is its account on loopback, as the lookup reports it.
        EXPECT_EQ(held[0]->Origin().Group(), "loopback uid 0");

        // Each newcomer ends the youngest of the account that holds the most; of accounts that
        // hold as many, the youngest of all.
        RawConnection third = RawConnection::ConnectFromAddress("127.0.0.2", port);
        // Held: root, then two of uid 2, all but root showing nothing. uid 2 holds the most, so
        // its youngest, second, goes, not the newcomer third.
        EXPECT_TRUE(second.WaitClosed());
        RawConnection fourth = RawConnection::ConnectFromAddress("127.0.0.3", port);
        // Held now: root, first, third; uid 2 again holds two of the three, so third goes, and its
        // close is described by the same line as second's.
        EXPECT_TRUE(third.WaitClosed());
        RawConnection again = RawConnection::ConnectFromAddress("127.0.0.1", port);
        // Held now: root, first (uid 2), fourth (uid 3). The lowest two groups hold one each, so
        // the youngest of all, fourth, goes; root stands higher.
        EXPECT_TRUE(fourth.WaitClosed());
        ASSERT_EQ(WaitForClients(thread, 3).size(), 3u);
        EXPECT_TRUE(central.SendAll(std::string("still here")));
        // 10 is the length of "still here": the central server's connection survived every
        // eviction.
        EXPECT_TRUE(recorder.WaitForTotal(10));

        // Active, it never goes; of those that may act for it, the youngest goes once nobody
        // lower is left, and a newcomer lower than all of them finds no place.
        thread.Socket()->SetActiveConnection(held[0]->Serial());
        // Held: root (active), first (uid 2), again (root). first is the only one showing nothing,
        // so it goes.
        RawConnection more = RawConnection::ConnectFromAddress("127.0.0.1", port);
        EXPECT_TRUE(first.WaitClosed());
        // Every connection held is root's now; the active one never goes, so of again and more the
        // youngest, more, goes.
        RawConnection most = RawConnection::ConnectFromAddress("127.0.0.1", port);
        EXPECT_TRUE(more.WaitClosed());
        // uid 5 shows nothing and stands below every connection held, so nothing is evicted for it
        // and it is turned away.
        RawConnection lower = RawConnection::ConnectFromAddress("127.0.0.5", port);
        EXPECT_TRUE(lower.WaitClosed());
        // A zero wait checks that again is still open right now, without waiting.
        EXPECT_FALSE(again.ClosedWithin(std::chrono::milliseconds(0)));
        EXPECT_TRUE(central.SendAll(std::string("still here")));
        // A second "still here" brings the total to 20 bytes.
        EXPECT_TRUE(recorder.WaitForTotal(20));
    }
    foundation::StopDebugLog();

    // The second and third evictions produce the same description (2 of uid 2, 3 held, nothing
    // shown), yet it must appear only once in the log.
    size_t logged = 0;
    for (const std::string& line : ruzd::testing::DebugLines(folder)) {
        logged +=
            line.find(
                "closed: the youngest of 2 connections of loopback uid 2 (of 3 held), "
                "one that has shown nothing yet, to make room for a new one") != std::string::npos;
    }
    EXPECT_EQ(logged, 1u);
}

// Same log setup; a manual clock drives the end of each accept pause, so the test decides when the
// listener retries.
TEST_F(ServerSocketThreadTest, WithoutDescriptorsAcceptingPausesLogsOnceAndResumes) {
    ruzd::testing::TempRoot root;
    const auto folder = root.path() / "drives" / "c" / "Ruzd" / "Debug";
    std::filesystem::create_directories(folder);
    foundation::StartDebugLog("C:\\Ruzd\\Debug\\Tav", 0, true, 0);
    // The log's file is open before the descriptors run out.
    SocketLog("Descriptors run out now");
    platform::ManualClock clock(std::chrono::system_clock::now(), 1000);
    platform::ScopedClockOverride use_clock(clock);
    const auto pause = std::chrono::milliseconds(AcceptPause::kPauseMs);
    // The sanitizers check a virtual call's object once per type, through a pipe, which they
    // cannot make without descriptors: the calls are checked here first.
    clock.Advance(std::chrono::milliseconds(0));
    platform::CurrentClock().TickMs();
    {
        CServerSocketThread thread(&recorder, 0);
        const unsigned port = ListeningPort(thread);
        auto server = thread.Socket();
        RawConnection waiting;
        {
            // Only one descriptor is left open, and the raw connection below takes it, so the
            // listener cannot accept.
            ruzd::testing::LastDescriptorLeft last;
            ASSERT_TRUE(last.valid());
            waiting = RawConnection::Connect(port);
            ASSERT_TRUE(waiting.valid());
            // The failed accept pauses accepting once and logs it.
            ASSERT_TRUE(Eventually([&] { return server->AcceptPauses() == 1; }));
            EXPECT_TRUE(server->IsAcceptPaused());
            // Still without descriptors when the pause ends: it pauses again, logging nothing.
            clock.Advance(pause);
            ASSERT_TRUE(Eventually([&] { return server->AcceptPauses() == 2; }));
        }
        EXPECT_TRUE(server->Clients().empty());
        clock.Advance(pause);
        // The connection waited to be accepted and is taken now.
        ASSERT_EQ(WaitForClients(thread, 1).size(), 1u);
        EXPECT_TRUE(waiting.SendAll(std::string("late")));
        EXPECT_TRUE(recorder.WaitForTotal(4));
        // Still 2: the accept after the second pause succeeded and needed no further pause.
        EXPECT_EQ(server->AcceptPauses(), 2u);
    }
    foundation::StopDebugLog();

    size_t logged = 0;
    for (const std::string& line : ruzd::testing::DebugLines(folder)) {
        logged += line.find("pauses accepting: the process has no file descriptor left") !=
                  std::string::npos;
    }
    // Two pauses, yet one log line: pausing again logs nothing.
    EXPECT_EQ(logged, 1u);
}

TEST_F(ServerSocketThreadTest, WhatTheSystemCannotTakeIsQueuedAndLeavesInOrder) {
    CServerSocketThread thread(&recorder, 0);
    RawConnection peer = RawConnection::Connect(ListeningPort(thread));
    auto clients = WaitForClients(thread, 1);
    ASSERT_EQ(clients.size(), 1u);

    // Far more than the socket buffers hold, while the peer reads nothing.
    constexpr size_t kChunk = 65536;
    // 160 chunks of 64 KiB, 10,485,760 bytes, far beyond what the socket buffers hold.
    constexpr size_t kChunks = 160;
    std::vector<uint8_t> chunk(kChunk);
    size_t largest_queue = 0;
    for (size_t i = 0; i < kChunks; ++i) {
        for (size_t j = 0; j < kChunk; ++j) {
            // Each byte is its offset in the whole stream modulo 251; 251 does not divide 65536,
            // so a chunk lost, repeated or out of order breaks the pattern read below.
            chunk[j] = static_cast<uint8_t>((i * kChunk + j) % 251);
        }
        ASSERT_TRUE(thread.Send(chunk.data(), static_cast<int>(chunk.size())));
        // The queue is sampled after each send; it must have held bytes at some point, proving the
        // system did not take everything at once.
        largest_queue = std::max(largest_queue, clients[0]->QueuedBytes());
    }
    EXPECT_GT(largest_queue, 0u);

    // Reading everything drains the queue; the bytes must come out in the order sent.
    const auto received = peer.Read(kChunk * kChunks);
    ASSERT_EQ(received.size(), kChunk * kChunks);
    for (size_t k = 0; k < received.size(); ++k) {
        ASSERT_EQ(received[k], static_cast<uint8_t>(k % 251)) << "at byte " << k;
    }
    EXPECT_TRUE(Eventually([&] { return clients[0]->QueuedBytes() == 0; }));
}

TEST_F(ServerSocketThreadTest, SendersOnManyThreadsNeverInterleaveTheirBlocks) {
    CServerSocketThread thread(&recorder, 0);
    RawConnection peer = RawConnection::Connect(ListeningPort(thread));
    ASSERT_EQ(WaitForClients(thread, 1).size(), 1u);

    // Each block: sender, length (two bytes), then `length` copies of the sender's byte.
    constexpr int kSenders = 8;
    constexpr int kBlocks = 300;
    std::vector<std::thread> senders;
    for (int s = 0; s < kSenders; ++s) {
        senders.emplace_back([&thread, s] {
            for (int b = 0; b < kBlocks; ++b) {
                // Lengths run from 1 to 9000, which fit in the two length bytes; for example
                // sender 1's first block is 1 + 131 = 132 bytes.
                const int length = 1 + (b * 977 + s * 131) % 9000;
                std::vector<uint8_t> block(3 + static_cast<size_t>(length),
                                           static_cast<uint8_t>(s));
                block[1] = static_cast<uint8_t>(length >> 8);
                block[2] = static_cast<uint8_t>(length & 0xFF);
                // No lock around Send: each call must still deliver its block as one unbroken run.
                thread.Send(block.data(), static_cast<int>(block.size()));
            }
        });
    }
    std::vector<int> seen(kSenders, 0);
    for (int block = 0; block < kSenders * kBlocks; ++block) {
        const auto header = peer.Read(3);
        ASSERT_EQ(header.size(), 3u);
        const int sender = header[0];
        ASSERT_LT(sender, kSenders);
        const int length = header[1] << 8 | header[2];
        // A sender's blocks arrive in its own order, so the count seen so far for that sender is
        // its block number b and gives the expected length.
        const int expected = 1 + (seen[sender] * 977 + sender * 131) % 9000;
        ASSERT_EQ(length, expected) << "block " << block;
        const auto body = peer.Read(static_cast<size_t>(length));
        ASSERT_EQ(body,
                  std::vector<uint8_t>(static_cast<size_t>(length), static_cast<uint8_t>(sender)));
        ++seen[sender];
    }
    for (auto& sender : senders) {
        sender.join();
    }
}

// With an active connection, the others get what is sent to all through their queues, which
// the sending thread empties (a few connections) or the listener's thread (more): every
// connection still gets every block whole, and all of them in the same order.
class SentToAllTest : public ServerSocketThreadTest,
                      public ::testing::WithParamInterface<size_t> {};

// Four connections take the path where the sending thread empties the queues; kSenderSendsMax + 4
// takes the one where the listener's thread does.
INSTANTIATE_TEST_SUITE_P(FewAndMany, SentToAllTest,
                         ::testing::Values(size_t{4}, CServerSocket::kSenderSendsMax + 4));

TEST_P(SentToAllTest, EveryConnectionGetsTheSameBlocksInTheSameOrder) {
    CServerSocketThread thread(&recorder, 0);
    const unsigned port = ListeningPort(thread);
    std::vector<RawConnection> peers;
    for (size_t i = 0; i < GetParam(); ++i) {
        peers.push_back(RawConnection::Connect(port));
    }
    const auto clients = WaitForClients(thread, GetParam());
    ASSERT_EQ(clients.size(), GetParam());
    // The third connection is made active, so the others receive through their queues.
    thread.Socket()->SetActiveConnection(clients[2]->Serial());

    // Each block: sender, length (two bytes), then `length` copies of the sender's byte; the
    // senders are serialised, as the writers of a stream listener are.
    constexpr int kSenders = 4;
    constexpr int kBlocks = 200;
    std::mutex writer;
    std::vector<std::thread> senders;
    size_t total = 0;
    for (int s = 0; s < kSenders; ++s) {
        for (int b = 0; b < kBlocks; ++b) {
            // The expected byte count is added up in advance, since the peers read only after
            // every sender has finished.
            total += 3 + static_cast<size_t>(1 + (b * 977 + s * 131) % 2000);
        }
        senders.emplace_back([&thread, &writer, s] {
            for (int b = 0; b < kBlocks; ++b) {
                const int length = 1 + (b * 977 + s * 131) % 2000;
                std::vector<uint8_t> block(3 + static_cast<size_t>(length),
                                           static_cast<uint8_t>(s));
                block[1] = static_cast<uint8_t>(length >> 8);
                block[2] = static_cast<uint8_t>(length & 0xFF);
                // The lock serialises the senders, so every connection must see the blocks in one
                // and the same order.
                std::lock_guard lock(writer);
                EXPECT_TRUE(thread.Send(block.data(), static_cast<int>(block.size())));
            }
        });
    }
    for (auto& sender : senders) {
        sender.join();
    }
    // The first connection's bytes serve as the reference; every other connection must match them
    // exactly.
    const std::vector<uint8_t> first = peers[0].Read(total);
    ASSERT_EQ(first.size(), total);
    for (size_t i = 1; i < peers.size(); ++i) {
        EXPECT_EQ(peers[i].Read(total), first) << "connection " << i;
    }
    std::vector<int> seen(kSenders, 0);
    // Walking the blocks checks that each is whole and that every sender's blocks arrive in its
    // own order.
    for (size_t at = 0; at < first.size();) {
        const int sender = first[at];
        ASSERT_LT(sender, kSenders);
        const int length = first[at + 1] << 8 | first[at + 2];
        ASSERT_EQ(length, 1 + (seen[sender] * 977 + sender * 131) % 2000) << "at byte " << at;
        ++seen[sender];
        at += 3 + static_cast<size_t>(length);
    }
    EXPECT_EQ(seen, std::vector<int>(kSenders, kBlocks));
    EXPECT_TRUE(Eventually([&] {
        return std::all_of(clients.begin(), clients.end(),
                           [](const auto& client) { return client->QueuedBytes() == 0; });
    }));
}

TEST_F(ServerSocketThreadTest, SendingToAVanishedPeerRaisesNoSignal) {
    CServerSocketThread thread(&recorder, 0);
    RawConnection peer = RawConnection::Connect(ListeningPort(thread));
    ASSERT_EQ(WaitForClients(thread, 1).size(), 1u);
    // The peer is reset before the sends, so writes meet a vanished connection; the test passes
    // only if the process survives them, and each send's result is ignored.
    peer.Reset();
    std::vector<uint8_t> block(4096, 0x55);
    for (int i = 0; i < 200; ++i) {
        thread.Send(block.data(), static_cast<int>(block.size()));
    }
    // The reset is still reported as one close.
    EXPECT_TRUE(recorder.WaitForCloses(1));
}

TEST_F(ServerSocketThreadTest, StoppingClosesConnectionsWithoutTellingTheReceiver) {
    auto thread = std::make_unique<CServerSocketThread>(&recorder, 0);
    RawConnection peer = RawConnection::Connect(ListeningPort(*thread));
    ASSERT_EQ(WaitForClients(*thread, 1).size(), 1u);
    // Destroying the thread closes its connections, yet the receiver is told of no close.
    thread.reset();
    EXPECT_TRUE(peer.WaitClosed());
    EXPECT_TRUE(recorder.Closes().empty());
}

TEST_F(ServerSocketThreadTest, OnlyTheActiveConnectionsReceiveBufferGrows) {
    CServerSocketThread thread(&recorder, 0);
    RawConnection peer = RawConnection::Connect(ListeningPort(thread));
    auto clients = WaitForClients(thread, 1);
    ASSERT_EQ(clients.size(), 1u);
    // A connection starts with 2048 bytes of receive buffer.
    EXPECT_EQ(clients[0]->ReceiveCapacity(), 2048);

    // Another connection's reads stay small however much it sends.
    peer.SendAll(std::string(20000, 'a'));
    ASSERT_TRUE(recorder.WaitForTotal(20000));
    for (const auto& read : recorder.Reads()) {
        // While the connection is not active, each read is at most kSmallTurnBytes, however much
        // arrives.
        EXPECT_LE(read.count, CClientSocket::kSmallTurnBytes);
    }
    EXPECT_EQ(clients[0]->ReceiveCapacity(), 2048);

    // The active one's grows after a read that filled its 2047 usable bytes.
    thread.Socket()->SetActiveConnection(clients[0]->Serial());
    // 2047 bytes fill the usable part of the 2048-byte buffer in one read.
    peer.SendAll(std::string(2047, 'b'));
    ASSERT_TRUE(recorder.WaitForTotal(22047));
    ASSERT_EQ(recorder.Reads().back().count, 2047);
    // Once the active connection's read fills the buffer, it doubles from 2048 to 4096.
    EXPECT_TRUE(Eventually([&] { return clients[0]->ReceiveCapacity() == 4096; }));
}

TEST_F(ServerSocketThreadTest, PlainFunctionsCanReceive) {
    std::mutex lock;
    std::string received;
    int closes = 0;
    CServerSocketThread thread(
        [&](int count, CClientSocket* socket) {
            std::lock_guard guard(lock);
            // The buffer holds count bytes of this read.
            received.append(reinterpret_cast<const char*>(socket->ReceiveBuffer()),
                            static_cast<size_t>(count));
        },
        0,
        [&](int, CClientSocket*) {
            std::lock_guard guard(lock);
            ++closes;
        });
    RawConnection peer = RawConnection::Connect(ListeningPort(thread));
    peer.SendAll(std::string("by function"));
    peer.Close();
    EXPECT_TRUE(Eventually([&] {
        std::lock_guard guard(lock);
        return closes == 1;
    }));
    std::lock_guard guard(lock);
    EXPECT_EQ(received, "by function");
}

TEST_F(ServerSocketThreadTest, ASendListensAgainOnceThePortIsFree) {
    auto blocker = std::make_unique<RawListener>();
    const unsigned port = blocker->port();
    // The blocker holds the port, so the listener's bind fails with kWsaEaddrinuse and it does not
    // listen.
    CServerSocketThread thread(&recorder, static_cast<int>(port));
    auto server = thread.Socket();
    ASSERT_TRUE(server);
    EXPECT_TRUE(Eventually([&] { return server->LastError() == platform::kWsaEaddrinuse; }));
    EXPECT_FALSE(server->IsListening());

    blocker.reset();
    // With the port freed, a send makes the listener try again and listen; with no connection held
    // it still reports success.
    EXPECT_TRUE(thread.SendString("anyone?"));
    EXPECT_TRUE(Eventually([&] { return server->IsListening(); }));
    RawConnection peer = RawConnection::Connect(port);
    EXPECT_TRUE(peer.valid());
}

}  // namespace
}  // namespace ruzd::net
