// bench_voip.cpp - how the server's receive loop and get-data callback
// cope with a client that sends as fast as the socket takes it: the peak
// memory against the bytes received, samples lost, the cost of a get-data
// call against what it hands over and against the size of the store, and
// the CPU the server burns while it waits.
// Run by hand, with the audio daemon up: <build>/tests/voip/bench_voip
// (built with the suite, not part of the test run).

#include "memory.h"
#include "session.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <string>
#include <thread>

using Clock = std::chrono::steady_clock;

static const std::size_t SamplesPerSecond = 44100;
static const std::size_t PacketSamples = 4410;   // one delivery of a recorder at its default interval

// The peer sends seconds of audio, packet after packet, then the end packet.
static Samples sendRecording(PeerSocket& peer, std::size_t seconds)
{
    Samples sent;
    for (std::size_t at = 0; at < seconds * SamplesPerSecond; at += PacketSamples)
    {
        const Samples samples = rampSamples(PacketSamples, static_cast<int>(at));
        peer.sendPacket(audioPacket(samples));
        sent.insert(sent.end(), samples.begin(), samples.end());
    }
    peer.sendPacket({2});
    return sent;
}

static double processCpuSeconds()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

// 256 MB of samples at full speed while a player drains the stream, then
// the replay: how far the peak resident size grows against what came in.
// Measured first, while the process's peak is still its start-up's.
static void measureMemory()
{
    const std::size_t packets = (std::size_t(256) << 20) / (PacketSamples * sizeof(sfInt16));
    ServerSession session;
    const std::size_t before = statusBytes("VmHWM");
    std::thread client([&] {
        for (std::size_t i = 0; i < packets; ++i)
            session.peer.sendPacket(audioPacket(rampSamples(PacketSamples, static_cast<int>(i * PacketSamples))));
        session.peer.sendPacket({2});
    });
    std::thread player([] {
        sfSoundStreamChunk chunk;
        while (streamGetData(&chunk, NULL) == sfTrue)
            ;
    });
    receiveAudio();
    client.join();
    player.join();
    const std::size_t afterLive = statusBytes("VmHWM");
    streamSeek(sfTime_Zero, NULL);
    sfSoundStreamChunk chunk;
    while (streamGetData(&chunk, NULL) == sfTrue)
        ;
    const std::size_t afterReplay = statusBytes("VmHWM");
    const double received = double(sampleStore.size() * sizeof(sfInt16));
    std::printf("received %.0f MiB: peak resident size (VmHWM) %.0f MiB at start, %.0f MiB after the live playback,"
                " %.0f MiB after the replay\n", received / (1 << 20), before / double(1 << 20),
                afterLive / double(1 << 20), afterReplay / double(1 << 20));
    std::printf("  peak growth %.2f times the bytes received\n\n", (afterReplay - before) / received);
}

// 60 seconds at full speed while a player drains the stream.
static void measureLoss()
{
    ServerSession session;
    Samples sent, played;
    long calls = 0;
    unsigned int largest = 0;
    const auto start = Clock::now();
    std::thread client([&] { sent = sendRecording(session.peer, 60); });
    std::thread player([&] {
        for (HandOver h = getData(); h.result == sfTrue; h = getData())
        {
            played.insert(played.end(), h.stored.begin(), h.stored.end());
            largest = std::max(largest, static_cast<unsigned int>(h.length));
            ++calls;
        }
    });
    receiveAudio();
    client.join();
    player.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

    std::size_t same = 0;
    while (same < std::min(sent.size(), played.size()) && sent[same] == played[same])
        ++same;
    std::printf("streamed 60 s (%zu samples in %zu packets) in %.3f s\n", sent.size(), sent.size() / PacketSamples, seconds);
    std::printf("  stored %zu, handed over %zu in %ld get-data calls (largest chunk %u, silence included)\n",
                sampleStore.size(), played.size(), calls, largest);
    std::printf("  samples lost: %zu%s\n", sent.size() - same, played == sent ? "" : "  (MISMATCH)");
}

// Median time of a get-data call handing over count new samples, with the
// store holding seconds of audio.
static double medianCallMicroseconds(std::size_t count)
{
    std::vector<double> times;
    sfSoundStreamChunk chunk;
    for (int i = 0; i < 301; ++i)
    {
        readOffset = static_cast<sfInt64>(sampleStore.size() - count);   // as if count samples had just arrived
        const auto start = Clock::now();
        streamGetData(&chunk, NULL);
        times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    return times[times.size() / 2];
}

static void measureCallCost()
{
    const std::size_t counts[] = {441, 4410, 44100, 441000};
    std::printf("\nget-data call, median of 301 (microseconds)\n  store      ");
    for (std::size_t count : counts)
        std::printf("%9zu new", count);
    std::printf("\n");
    for (std::size_t seconds : {1, 10, 60})
    {
        ServerSession session;
        std::thread client([&] { sendRecording(session.peer, seconds); });
        receiveAudio();
        client.join();
        std::printf("  %3zu s     ", seconds);
        for (std::size_t count : counts)
        {
            if (count <= sampleStore.size())
                std::printf("%13.1f", medianCallMicroseconds(count));
            else
                std::printf("%13s", "-");
        }
        std::printf("\n");
    }
}

// The server with its stream playing and its receive loop waiting for the
// first packet; the client stays silent for three seconds.
static void measureIdleCpu()
{
    ServerSession session;
    sfSoundStream* stream = sfSoundStream_create(streamGetData, streamSeek, 1, 44100, NULL);
    sfSoundStream_play(stream);
    std::thread client([&] {
        std::this_thread::sleep_for(std::chrono::seconds(3));
        session.peer.sendPacket({2});
    });
    const double cpuStart = processCpuSeconds();
    const auto start = Clock::now();
    receiveAudio();
    const double cpu = processCpuSeconds() - cpuStart;
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    client.join();
    // NOTE: stopped first: the library's stream object is torn down before
    // its base class joins the streaming thread, which may still be inside
    // a callback then.
    sfSoundStream_stop(stream);
    sfSoundStream_destroy(stream);
    std::printf("\nwaiting for the first packet: %.3f s CPU in %.2f s (%.2f %% of one core)\n", cpu, wall, 100 * cpu / wall);
}

int main()
{
    // NOTE: the receive loop reports every finished transfer on standard
    // output; a stream without a buffer drops those lines from the figures.
    std::cout.rdbuf(nullptr);
    measureMemory();
    measureLoss();
    measureCallCost();
    measureIdleCpu();
    return 0;
}
