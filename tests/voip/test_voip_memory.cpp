// test_voip_memory.cpp - the server's memory against what it received: a
// long recording arrives, plays and replays, and the process's peak
// resident size grows by little more than the samples it stores.

#include "memory.h"
#include "session.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

static const std::size_t PacketSamples = 4410;
static const std::size_t Packets = 3900;               // 34 MB of samples, about 6.5 minutes:
                                                       // just past a power of two of samples
static const double MostPerByte = 1.5;                 // peak growth per byte received
static const std::size_t FixedBytes = 4 << 20;         // and a fixed amount on top

TEST(VoipMemory, PeakStaysNearTheSamplesReceived)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer keeps freed memory and shadows the rest";
#endif
    ServerSession session;
    ASSERT_TRUE(session.peer.connected());

    // The peak from here on: reset it to what is resident now.
    std::ofstream("/proc/self/clear_refs") << "5";
    const std::size_t before = statusBytes("VmHWM");
    ASSERT_GT(before, 0u) << "no VmHWM in /proc/self/status";

    std::thread client([&] {
        for (std::size_t i = 0; i < Packets; ++i)
            session.peer.sendPacket(audioPacket(rampSamples(PacketSamples, static_cast<int>(i * PacketSamples))));
        session.peer.sendPacket({2});
    });
    std::ostringstream printed;
    std::streambuf* console = std::cout.rdbuf(printed.rdbuf());
    receiveAudio();
    std::cout.rdbuf(console);
    client.join();
    const std::size_t received = sampleStore.size() * sizeof(sfInt16);
    ASSERT_EQ(received, Packets * PacketSamples * sizeof(sfInt16));

    // The first playback finds everything waiting, and so does the replay.
    std::size_t handedOver = 0;
    for (int pass = 0; pass < 2; ++pass)
    {
        streamSeek(sfTime_Zero, NULL);
        sfSoundStreamChunk chunk;
        const sfInt64 before = readOffset;
        while (streamGetData(&chunk, NULL) == sfTrue)
            ;
        handedOver += static_cast<std::size_t>(readOffset - before) * sizeof(sfInt16);
    }
    EXPECT_EQ(handedOver, 2 * received);

    const std::size_t growth = statusBytes("VmHWM") - before;
    std::cout << "received " << received / 1024 << " KiB, peak grew by " << growth / 1024 << " KiB\n";
    EXPECT_LE(growth, MostPerByte * received + FixedBytes)
        << "the peak grew by " << double(growth) / received << " times the bytes received";
}
