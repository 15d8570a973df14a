// test_voip_protocol.cpp - the server's receive loop and stream callbacks,
// driven in-process: a scripted client sends framed packets over loopback
// while a test thread plays the part of the library's streaming thread.

#include "session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iterator>
#include <functional>
#include <future>
#include <iostream>
#include <optional>
#include <sstream>
#include <thread>

static const char* const Received = "Audio data has been 100% received!\n";
static const std::size_t ChunkSamples = JitterBuffer::LiveChunkSamples;
static const std::size_t FinishedChunkSamples = JitterBuffer::FinishedChunkSamples;
static const std::size_t EndSilenceSamples = JitterBuffer::EndSilenceSamples;
static const char* const Invalid = "Invalid packet received...\n";

// What one reception gave: the transcript, and what the stream was handed.
struct Reception
{
    std::string printed;
    Samples handedOver;          // the store's samples, without the silence around them
    std::size_t chunks = 0;
    bool silenceIsSilent = true; // every sample not from the store was zero
};

// Calls get-data the way the library's streaming thread does, until it ends
// the stream; collects every sample handed over from the store.
static void playUntilEnd(Reception& reception)
{
    for (HandOver h = getData(); h.result == sfTrue; h = getData())
    {
        reception.handedOver.insert(reception.handedOver.end(), h.stored.begin(), h.stored.end());
        reception.silenceIsSilent = reception.silenceIsSilent && h.restSilent;
        ++reception.chunks;
    }
}

// How many of signal's samples have not reached the store yet.
static std::size_t pendingOf(const Samples& signal)
{
    sfMutex_lock(streamLock);
    const std::size_t stored = sampleStore.size();
    sfMutex_unlock(streamLock);
    return signal.size() - std::min(stored, signal.size());
}

// The server's state around one accepted connection from the scripted peer.
class VoipProtocol : public testing::Test
{
protected:
    void SetUp() override
    {
        session.emplace();
        ASSERT_TRUE(peer().connected()) << "no loopback connection";
    }

    void TearDown() override { session.reset(); }

    PeerSocket& peer() { return session->peer; }

    // Runs the receive loop on this thread while the script talks from its
    // own thread and a player drains the stream from a third.
    Reception receiveWhilePlaying(const std::function<void(PeerSocket&)>& script)
    {
        Reception reception;
        std::thread client([&] { script(peer()); });
        std::thread player([&] { playUntilEnd(reception); });
        reception.printed = receivePrinting();
        client.join();
        player.join();
        return reception;
    }

    std::string receivePrinting()
    {
        std::ostringstream printed;
        std::streambuf* console = std::cout.rdbuf(printed.rdbuf());
        receiveAudio();
        std::cout.rdbuf(console);
        return printed.str();
    }

    // The replay: the library seeks to time zero and plays again.
    Reception replay()
    {
        Reception reception;
        streamSeek(sfTime_Zero, NULL);
        playUntilEnd(reception);
        return reception;
    }

    std::optional<ServerSession> session;
};

TEST_F(VoipProtocol, StoresAndHandsOverEverySampleInOrder)
{
    // Packets of many sizes, the type byte alone among them.
    Samples sent;
    const Reception first = receiveWhilePlaying([&](PeerSocket& client) {
        for (int i = 0; i < 300; ++i)
        {
            const Samples samples = rampSamples((i * 397) % 2300, static_cast<int>(sent.size()));
            sent.insert(sent.end(), samples.begin(), samples.end());
            ASSERT_TRUE(client.sendPacket(audioPacket(samples)));
        }
        client.sendPacket({2});
    });
    EXPECT_EQ(first.printed, Received);
    ASSERT_EQ(sampleStore.size(), sent.size());
    EXPECT_TRUE(storedSamples() == sent) << "the store differs from what was sent";
    ASSERT_EQ(first.handedOver.size(), sent.size()) << "the first playback lost or added samples";
    EXPECT_TRUE(first.handedOver == sent) << "the first playback reordered samples";
    EXPECT_TRUE(first.silenceIsSilent);

    // Long chunks from the store, then the silence at the end.
    const Reception again = replay();
    EXPECT_TRUE(again.handedOver == sent) << "the replay is not the whole recording";
    EXPECT_TRUE(again.silenceIsSilent);
    EXPECT_EQ(again.chunks, (sent.size() + FinishedChunkSamples - 1) / FinishedChunkSamples + 1)
        << "the replay should hand the finished recording over in long chunks";
}

// Once the transfer has ended nothing more comes: a call hands over a long
// chunk of what is left, the last one as long as what remains, and a
// stretch of silence ends the stream.
TEST_F(VoipProtocol, AfterTheTransferEachCallHandsOverALongChunkInOrder)
{
    // A long chunk and a half, in three packets of other sizes.
    const int size = static_cast<int>(FinishedChunkSamples);
    const Samples first = rampSamples(size - 100), second = rampSamples(size / 2, size - 100),
                  third = rampSamples(103, size - 100 + size / 2);
    peer().sendPacket(audioPacket(first));
    peer().sendPacket(audioPacket(second));
    peer().sendPacket(audioPacket(third));
    peer().sendPacket({2});
    receivePrinting();
    const Samples all = rampSamples(size + size / 2 + 3);

    const HandOver one = getData(), two = getData(), end = getData();
    ASSERT_EQ(one.result, sfTrue);
    EXPECT_EQ(one.length, FinishedChunkSamples);
    EXPECT_TRUE(one.stored == Samples(all.begin(), all.begin() + FinishedChunkSamples));
    ASSERT_EQ(two.result, sfTrue);
    EXPECT_EQ(two.length, all.size() - FinishedChunkSamples);
    EXPECT_TRUE(two.stored == Samples(all.begin() + FinishedChunkSamples, all.end()));
    ASSERT_EQ(end.result, sfTrue);
    EXPECT_TRUE(end.stored.empty());
    EXPECT_EQ(end.length, EndSilenceSamples);
    EXPECT_TRUE(end.restSilent);
    EXPECT_EQ(getData().result, sfFalse) << "nothing is left, the stream must end";
}

// The library fills its three buffers before it starts the device; silence
// handed over then would sit ahead of the first sample for the rest of the
// session. Those calls wait for a whole chunk, however slowly it comes.
TEST_F(VoipProtocol, CallsBeforeTheDeviceStartsWaitForWholeChunks)
{
    const Samples all = rampSamples(3 * ChunkSamples);
    const std::size_t half = ChunkSamples / 2;
    std::vector<HandOver> filled;
    std::thread player([&] {
        for (int call = 0; call < 3; ++call)
            filled.push_back(getData());
    });
    std::thread client([&] {
        // Half a chunk at a time, far slower than a call waits once the device plays.
        for (std::size_t at = 0; at < all.size(); at += half)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            peer().sendPacket(audioPacket(Samples(all.begin() + at, all.begin() + std::min(at + half, all.size()))));
        }
        peer().sendPacket({2});
    });
    receivePrinting();
    client.join();
    player.join();
    ASSERT_EQ(filled.size(), 3u);
    for (std::size_t call = 0; call < filled.size(); ++call)
    {
        EXPECT_EQ(filled[call].length, ChunkSamples);
        EXPECT_TRUE(filled[call].stored == Samples(all.begin() + call * ChunkSamples, all.begin() + (call + 1) * ChunkSamples))
            << "call " << call << " before the device starts handed over " << filled[call].stored.size()
            << " samples and silence, not a whole chunk";
    }
}

// Once the device plays, a call with nothing to play does not keep it
// waiting: it hands over a chunk of silence and leaves the read position
// where it was.
TEST_F(VoipProtocol, WaitingCallHandsOverSilenceUntilTheTransferEnds)
{
    jitterBuffer.queueFilled();              // the library's queue is full, the device plays
    for (int call = 0; call < 3; ++call)
    {
        std::promise<HandOver> done;
        std::future<HandOver> result = done.get_future();
        std::thread player([&] { done.set_value(getData()); });
        const bool returned = result.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
        if (!returned)
            transferFinished = true;         // releases a call that waits for the transfer
        player.join();
        ASSERT_TRUE(returned) << "get-data kept the stream waiting for samples";
        const HandOver h = result.get();
        EXPECT_EQ(h.result, sfTrue);
        EXPECT_EQ(h.length, ChunkSamples);
        EXPECT_TRUE(h.stored.empty());
        EXPECT_TRUE(h.restSilent);
        EXPECT_EQ(readOffset, 0);
    }
    peer().sendPacket({2});
    receivePrinting();
    EXPECT_EQ(getData().length, EndSilenceSamples);
    EXPECT_EQ(getData().result, sfFalse);
}

// A whisper (speech at -42 to -52 dB of full scale) behind a backlog: the
// store holds all of it at once, far ahead of the device, and the live
// playback hands over every sample of the whisper, in order.
TEST_F(VoipProtocol, AWhisperBehindABacklogIsPlayedWhole)
{
    Samples signal(44100 * 4 / 10, 0);                 // a pause, then the whisper
    for (const double dB : {-42.0, -47.0, -52.0})
    {
        const double amplitude = 32768 * std::pow(10, dB / 20) * std::sqrt(2.0);   // that loudness (RMS)
        for (int i = 0; i < 44100 / 4; ++i)
            signal.push_back(static_cast<sfInt16>(std::lround(amplitude * std::sin(2 * M_PI * 180 * i / 44100.0) *
                                                              (0.6 + 0.4 * std::sin(2 * M_PI * 4 * i / 44100.0)))));
    }
    signal.insert(signal.end(), 44100 * 4 / 10, 0);
    std::thread receiver([] { receiveAudio(); });
    for (std::size_t at = 0; at < signal.size(); at += 220)      // 5 ms packets
        peer().sendPacket(audioPacket(Samples(signal.begin() + at, signal.begin() + std::min(at + 220, signal.size()))));
    for (int wait = 0; wait < 500 && pendingOf(signal) != 0; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    jitterBuffer.queueFilled();              // the library's queue is full, the device plays
    Samples handed;
    while (static_cast<sfInt64>(sampleStore.size()) - readOffset > sfInt64(ChunkSamples))
    {
        const HandOver h = getData();
        handed.insert(handed.end(), h.stored.begin(), h.stored.end());
    }
    std::ostringstream printed;
    std::streambuf* console = std::cout.rdbuf(printed.rdbuf());
    peer().sendPacket({2});
    receiver.join();
    std::cout.rdbuf(console);

    ASSERT_TRUE(storedSamples() == signal) << "the store lost samples";
    const auto firstSound = std::find_if(signal.begin(), signal.end(), [](sfInt16 s) { return s != 0; });
    const auto lastSound = std::find_if(signal.rbegin(), signal.rend(), [](sfInt16 s) { return s != 0; }).base();
    const Samples whisper(firstSound, lastSound);
    EXPECT_NE(std::search(handed.begin(), handed.end(), whisper.begin(), whisper.end()), handed.end())
        << "the live playback cut the whisper: " << std::count_if(handed.begin(), handed.end(), [](sfInt16 s) { return s != 0; })
        << " of its " << whisper.size() << " samples were handed over";
}

TEST_F(VoipProtocol, SeekPutsTheReadPositionAtTheSampleOfThatTime)
{
    streamSeek(sfMilliseconds(1500), NULL);
    EXPECT_EQ(readOffset, 66150);
    streamSeek(sfMicroseconds(999), NULL);   // millisecond precision
    EXPECT_EQ(readOffset, 0);
    streamSeek(sfSeconds(40000), NULL);      // widened before the multiplication
    EXPECT_EQ(readOffset, sfInt64(40000) * 44100);
}

// Many short transfers: the last packet lands just before the end packet,
// while the player is between its tests; nothing may fall off the end.
TEST_F(VoipProtocol, LastSamplesBeforeTheEndAreNeverDropped)
{
    for (int round = 0; round < 200; ++round)
    {
        TearDown();
        SetUp();
        const Samples head = rampSamples(1 + round % 7, round), tail = rampSamples(3, round + 7);
        Samples samples = head;
        samples.insert(samples.end(), tail.begin(), tail.end());
        const Reception r = receiveWhilePlaying([&](PeerSocket& client) {
            client.sendPacket(audioPacket(head));
            std::this_thread::sleep_for(std::chrono::microseconds(20 * (round % 50)));
            client.sendPacket(audioPacket(tail));
            client.sendPacket({2});
        });
        ASSERT_TRUE(r.handedOver == samples) << "round " << round << ": handed over " << r.handedOver.size()
                                             << " of " << samples.size() << " samples";
    }
}

//------------------------------------------------------------------------------
// Edge cases of the packet stream
//------------------------------------------------------------------------------

struct EdgeCase
{
    const char* name;
    std::vector<Bytes> packets;     // sent in this order
    bool brokenFrame;               // then half a frame before closing
    Samples expected;               // what is stored, played and replayed
    const char* printed;
};

static void PrintTo(const EdgeCase& c, std::ostream* out) { *out << c.name; }

class VoipPacketEdges : public VoipProtocol, public testing::WithParamInterface<EdgeCase> {};

TEST_P(VoipPacketEdges, StoreTranscriptAndPlayback)
{
    const EdgeCase& c = GetParam();
    const Reception first = receiveWhilePlaying([&](PeerSocket& client) {
        for (const Bytes& packet : c.packets)
            client.sendPacket(packet);
        if (c.brokenFrame)
            client.sendRaw({0, 0, 0, 100, 1, 2, 3});   // promises 100 bytes, sends 3
        client.close();                                // the client vanishes
    });
    EXPECT_EQ(first.printed, c.printed);
    EXPECT_TRUE(transferFinished);
    EXPECT_TRUE(storedSamples() == c.expected) << "stored " << sampleStore.size() << " samples";
    EXPECT_TRUE(first.handedOver == c.expected) << "played " << first.handedOver.size() << " samples";
    EXPECT_TRUE(replay().handedOver == c.expected) << "the replay differs";
}

static const Bytes Audio12 = {1, 0x34, 0x12, 0xcd, 0xab};   // 0x1234, 0xabcd as sent
static const Samples Stored12 = {0x1234, static_cast<sfInt16>(0xabcd)};

INSTANTIATE_TEST_SUITE_P(Voip, VoipPacketEdges, testing::Values(
    EdgeCase{"EndPacketAtOnce", {{2}}, false, {}, Received},
    EdgeCase{"EndPacketBytesBehindTypeAreNotRead", {Audio12, {2, 1, 0x11, 0x22}}, false, Stored12, Received},
    EdgeCase{"TypeByteAlone", {{1}, Audio12, {1}, {2}}, false, Stored12, Received},
    EdgeCase{"OddSampleByteDropped", {{1, 0x34, 0x12, 0xcd, 0xab, 0x77}, {1, 0x55}, {2}}, false, Stored12, Received},
    EdgeCase{"Type0", {Audio12, {0, 1, 2}, Audio12, {2}}, false, Stored12, Invalid},
    EdgeCase{"Type3", {Audio12, {3}, Audio12}, false, Stored12, Invalid},
    EdgeCase{"Type255", {Audio12, {255, 0x34, 0x12}}, false, Stored12, Invalid},
    EdgeCase{"EmptyPacket", {Audio12, {}, Audio12}, false, Stored12, Invalid},
    EdgeCase{"ClientVanishes", {Audio12, {1, 0x01, 0x00}}, false, {0x1234, static_cast<sfInt16>(0xabcd), 1}, ""},
    EdgeCase{"ConnectionBreaksInsideAPacket", {Audio12}, true, Stored12, ""}),
    [](const testing::TestParamInfo<EdgeCase>& info) { return std::string(info.param.name); });
