// test_voip_client.cpp - the recorder callbacks driven in-process over a
// loopback connection to a tight listener: packets go whole, once and in
// order through a full connection, and a stop request frees a send that a
// server which never reads would hold for ever. Also the ThreadSanitizer run.

#include "client.h"
#include "peer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>

using Clock = std::chrono::steady_clock;

static const std::size_t ChunkSamples = 882;     // one 20 ms delivery at 44100 Hz

static Samples chunk(std::size_t index)
{
    return rampSamples(ChunkSamples, static_cast<int>(index * ChunkSamples));
}

// Waits for the condition, polling; false when the timeout passes first.
template <class Condition>
static bool waitUntil(Condition condition, double timeoutSeconds)
{
    const auto deadline = Clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (!condition())
    {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Plays the capture thread: delivers numbered chunks until one is refused or
// all are sent. The library calls the stop callback after that thread has
// ended, and so do the tests.
class Feeder
{
public:
    explicit Feeder(std::size_t chunks)
        : thread_([this, chunks] {
              for (std::size_t i = 0; i < chunks; ++i)
              {
                  const Samples samples = chunk(i);
                  callStarted_ = Clock::now().time_since_epoch().count();
                  inCall_ = true;
                  const sfBool sent = recorderProcess(samples.data(), samples.size(), nullptr);
                  inCall_ = false;
                  if (sent != sfTrue)
                      break;
                  ++delivered_;
              }
              finished_ = true;
          })
    {
    }
    ~Feeder() { join(); }
    void join()
    {
        if (thread_.joinable())
            thread_.join();
    }

    // Whether one call has been sending for longer than the given seconds.
    bool stuckFor(double seconds) const
    {
        const Clock::duration started(callStarted_.load());
        return inCall_ && Clock::now().time_since_epoch() - started > std::chrono::duration<double>(seconds);
    }
    std::size_t delivered() const { return delivered_; }
    bool finished() const { return finished_; }

private:
    std::atomic<Clock::rep> callStarted_{0};
    std::atomic<bool> inCall_{false};
    std::atomic<std::size_t> delivered_{0};
    std::atomic<bool> finished_{false};
    std::thread thread_;
};

class VoipClientSend : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.listening());
        clientSocket = sfTcpSocket_create();
        std::strcpy(serverAddress, "127.0.0.1");
        serverPort = server.port();
        ASSERT_EQ(recorderStart(nullptr), sfTrue);
        connection = server.accept();
        ASSERT_TRUE(connection.connected());
    }

    void TearDown() override
    {
        connection.close();
        sfTcpSocket_destroy(clientSocket);
        clientSocket = NULL;
    }

    // Reads up to limit packets, or until the connection ends or the end
    // packet comes: the numbered chunks must come whole and in order.
    // Returns how many did.
    std::size_t expectChunksInOrder(std::size_t limit, bool& endPacket)
    {
        endPacket = false;
        std::size_t index = 0;
        while (index < limit)
        {
            const std::optional<Bytes> packet = connection.receivePacket(5);
            if (!packet)
                break;
            if (*packet == Bytes{2})
            {
                endPacket = true;
                EXPECT_TRUE(connection.waitClosed(5)) << "data after the end packet";
                break;
            }
            const bool expected = *packet == audioPacket(chunk(index));
            EXPECT_TRUE(expected) << "packet " << index << " (" << packet->size() << " bytes) is not chunk " << index;
            if (!expected)
                break;
            ++index;
        }
        return index;
    }

    PeerListener server{0, false, true};
    PeerSocket connection;
};

TEST_F(VoipClientSend, FullConnectionDelaysPacketsButKeepsThemWholeAndInOrder)
{
    // Some 350 KB through a connection that holds about 50 KB: the sends
    // keep finding it full and must resume each packet where it stopped.
    const std::size_t chunks = 200;
    Feeder feeder(chunks);
    ASSERT_TRUE(waitUntil([&] { return feeder.stuckFor(0.2); }, 10)) << "the connection never filled";
    bool endPacket = false;
    const std::size_t received = expectChunksInOrder(chunks, endPacket);
    if (received != chunks)
        connection.close();          // lets the sends fail, so the thread ends
    feeder.join();
    ASSERT_EQ(received, chunks);
    EXPECT_EQ(feeder.delivered(), chunks) << "a send failed although the server read everything";

    recorderStop(nullptr);
    const std::optional<Bytes> last = connection.receivePacket(5);
    EXPECT_EQ(last, std::optional<Bytes>(Bytes{2})) << "no end packet after the audio";
    EXPECT_TRUE(connection.waitClosed(5)) << "the client did not disconnect";
}

TEST_F(VoipClientSend, StopRequestEndsASendThatTheServerNeverTakes)
{
    Feeder feeder(100000);           // far more than the connection holds
    ASSERT_TRUE(waitUntil([&] { return feeder.stuckFor(0.3); }, 10)) << "the connection never filled";

    stopRequested = true;            // what the user's Enter does before the recorder stops
    const bool freed = waitUntil([&] { return feeder.finished(); }, 2);
    if (!freed)
        connection.close();          // lets a send that ignored the request fail, so the thread ends
    ASSERT_TRUE(freed) << "the send still waits 2 s after the stop request";
    feeder.join();
    recorderStop(nullptr);

    // What the connection took arrives whole and in order; the packet given
    // up is cut off, and nothing (no end packet) follows it.
    bool endPacket = false;
    EXPECT_EQ(expectChunksInOrder(SIZE_MAX, endPacket), feeder.delivered());
    EXPECT_FALSE(endPacket) << "an end packet followed a packet that was given up";
}
