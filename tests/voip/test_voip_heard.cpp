// test_voip_heard.cpp - what the listener hears from the real server, read
// back from its null sink's monitor: a scripted client sends a chirp, whose
// frequency tells each moment of it apart, and stalls once. The live
// playback must be the chirp in order with one long gap where the client
// stalled, nothing heard twice and nothing lost; the replay the whole chirp
// in order, to its last sample.
// NOTE: on a busy machine the audio daemon may run dry for a moment and
// play a short silence: that delays what follows and loses nothing, so the
// checks add up what sounds rather than measure from the first sample to
// the last.

#include "harness.h"
#include "monitor.h"
#include "peer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <thread>

using namespace harness;

static const unsigned short Port = 2435;
static const int Rate = 44100;
static const double ChirpSeconds = 3.0;
static const double StartHz = 200, EndHz = 2000;              // rising linearly over the chirp
static const double HzPerSecond = (EndHz - StartHz) / ChirpSeconds;
static const double StallSeconds = 1.0;
static const double LeadSeconds = 0.2;       // the client keeps this far ahead of real time
static const int Loud = 300;                 // a sample at least this loud is heard
static const double OutOfOrder = 0.010;      // seconds a moment may read earlier than the last (noise)
// The server plays live in chunks of 20 ms and holds the playback as far
// behind as deliveries come late, so what follows a stall may start up to
// a chunk sooner than the stall alone would give.
static const double LiveChunkSeconds = 0.020;
static const double SmallestGap = 0.001;     // a silence this long inside the sound splits it
static const double LongGap = 0.3;           // longer than any dropout of a busy daemon
static const double Precision = 0.005;       // seconds the sound may differ from the chirp's length
static const double GapOnTheDevice = 0.005;  // the longest silence a steady client may leave in the sound
static const int RecorderLatencyMs = 20;     // the monitor's recording grows in small steps

static Samples chirp()
{
    Samples samples(static_cast<std::size_t>(ChirpSeconds * Rate));
    for (std::size_t i = 0; i < samples.size(); ++i)
    {
        const double t = double(i) / Rate;
        samples[i] = static_cast<sfInt16>(10000 * std::sin(2 * M_PI * (StartHz * t + HzPerSecond * t * t / 2)));
    }
    return samples;
}

//------------------------------------------------------------------------------
// Reading the chirp back
//------------------------------------------------------------------------------

// A stretch of the recording that sounds: where it lies in the recording,
// and which moments of the chirp it carries (seconds from the chirp's start).
struct Stretch
{
    std::size_t first = 0, last = 0;      // recording indices of its first and last loud sample
    std::vector<double> moments;          // one per half period, in recording order
};

// The stretches of sound, split wherever the recording is silent for at
// least SmallestGap.
static std::vector<Stretch> stretches(const std::vector<short>& r)
{
    std::vector<Stretch> found;
    const std::size_t gap = static_cast<std::size_t>(SmallestGap * Rate);
    for (std::size_t i = 0; i < r.size(); ++i)
    {
        if (std::abs(r[i]) < Loud)
            continue;
        if (found.empty() || i - found.back().last > gap)
            found.push_back(Stretch{i, i, {}});
        found.back().last = i;
    }

    // Each loud half period between two zero crossings (placed between
    // samples by linear interpolation) gives the frequency there, hence the
    // moment; the noise of a short silence gives none.
    for (Stretch& s : found)
    {
        double previous = -1;
        int peak = 0;
        for (std::size_t i = s.first; i < s.last; ++i)
        {
            peak = std::max(peak, std::abs(int(r[i])));
            if ((r[i] < 0) == (r[i + 1] < 0))
                continue;
            const double crossing = i + double(r[i]) / (double(r[i]) - double(r[i + 1]));
            const double hz = previous >= 0 ? Rate / (2 * (crossing - previous)) : 0;
            if (peak >= Loud && hz > StartHz * 0.8 && hz < EndHz * 1.2)
                s.moments.push_back((hz - StartHz) / HzPerSecond);
            previous = crossing;
            peak = 0;
        }
    }
    return found;
}

// Where each stretch lies and which moments it carries, for the messages.
static std::string describe(const std::vector<Stretch>& heard)
{
    std::string text;
    char line[160];
    for (const Stretch& s : heard)
    {
        std::snprintf(line, sizeof line, "\n  %.3f s to %.3f s: moments %.3f to %.3f", double(s.first) / Rate,
                      double(s.last) / Rate, s.moments.empty() ? -1.0 : s.moments.front(),
                      s.moments.empty() ? -1.0 : s.moments.back());
        text += line;
    }
    return text;
}

// The largest step back in time between a moment and the latest one before
// it; a repeat of what was heard shows as a step back of its length. Each
// moment is the median of five neighbours, so that the one odd half period
// where two stretches of sound meet reads as no step at all.
static double largestStepBack(const std::vector<Stretch>& heard)
{
    std::vector<double> moments;
    for (const Stretch& s : heard)
        moments.insert(moments.end(), s.moments.begin(), s.moments.end());
    double latest = -1e9, step = 0;
    for (std::size_t i = 2; i + 2 < moments.size(); ++i)
    {
        double five[5] = {moments[i - 2], moments[i - 1], moments[i], moments[i + 1], moments[i + 2]};
        std::nth_element(five, five + 2, five + 5);
        step = std::max(step, latest - five[2]);
        latest = std::max(latest, five[2]);
    }
    return step;
}

// Seconds of sound, silences left out.
static double soundingSeconds(const std::vector<Stretch>& heard)
{
    double seconds = 0;
    for (const Stretch& s : heard)
        seconds += double(s.last - s.first + 1) / Rate;
    return seconds;
}

// The silences between the stretches at least LongGap long, in seconds.
static std::vector<double> longGaps(const std::vector<Stretch>& heard)
{
    std::vector<double> gaps;
    for (std::size_t i = 1; i < heard.size(); ++i)
    {
        const double gap = double(heard[i].first - heard[i - 1].last) / Rate;
        if (gap >= LongGap)
            gaps.push_back(gap);
    }
    return gaps;
}

//------------------------------------------------------------------------------
// The real server, a scripted client, a null sink of the test's own
//------------------------------------------------------------------------------

struct HeardCase
{
    const char* name;
    std::size_t packetSamples;     // samples in each audio packet
};

static void PrintTo(const HeardCase& c, std::ostream* out) { *out << c.name; }

class VoipHeard : public testing::TestWithParam<HeardCase>
{
protected:
    void SetUp() override
    {
        const std::string tag = std::to_string(getpid());
        sink = "voip_heard_" + tag;
        module = commandOutput("pactl load-module module-null-sink sink_name=" + sink);
        ASSERT_FALSE(module.empty()) << "could not load a null sink";
        module = module.substr(0, module.find('\n'));
        path = "/tmp/voip_heard_" + tag + ".raw";
    }

    void TearDown() override
    {
        commandOutput("pactl unload-module " + module);
        std::remove(path.c_str());
    }

    std::string sink, module, path;
};

// The client sends the chirp in packets at the pace it plays, a little
// ahead, and stops sending for a while in the middle.
static void sendWithOneStall(PeerSocket& client, const Samples& signal, std::size_t packetSamples)
{
    using Clock = std::chrono::steady_clock;
    const std::size_t stallAt = signal.size() / 2;
    const std::size_t lead = static_cast<std::size_t>(LeadSeconds * Rate);
    Clock::time_point start = Clock::now();
    std::size_t sentSinceStart = 0;
    for (std::size_t at = 0; at < signal.size(); at += packetSamples)
    {
        if (at == stallAt - stallAt % packetSamples && at > 0)
        {
            std::this_thread::sleep_for(std::chrono::duration<double>(StallSeconds));
            start = Clock::now();
            sentSinceStart = 0;
        }
        // Never more than the lead ahead of real time.
        if (sentSinceStart > lead)
            std::this_thread::sleep_until(start + std::chrono::microseconds((sentSinceStart - lead) * 1000000 / Rate));
        const std::size_t count = std::min(packetSamples, signal.size() - at);
        client.sendPacket(audioPacket(Samples(signal.begin() + at, signal.begin() + at + count)));
        sentSinceStart += count;
    }
    client.sendPacket({2});
}

// The live playback and the replay of what the client sends, as the
// server's null sink played them.
struct Playbacks
{
    std::vector<Stretch> live, replay;
};

static Playbacks hearServer(const std::string& sink, const std::string& path,
                            const std::function<void(PeerSocket&)>& send)
{
    Playbacks heard;
    MonitorRecording recording(sink, path, RecorderLatencyMs);
    EXPECT_TRUE(recording.waitForMore(0.3)) << "the sink's monitor records nothing";

    const DefaultDevice output(DefaultDevice::Sink, sink);
    EXPECT_TRUE(output.set()) << "the audio daemon did not take the test's sink as its default";
    if (!output.set())
        return heard;
    Program server("voip");
    server.writeLine("s");
    EXPECT_TRUE(server.waitForOutput("waiting for connections...\n")) << server.output();
    PeerSocket client = PeerSocket::connectTo(Port);
    EXPECT_TRUE(client.connected());
    EXPECT_TRUE(server.waitForOutput("Client connected: 127.0.0.1\n")) << server.output();
    if (!client.connected())
        return heard;
    send(client);
    client.close();          // first, as the real client does: the server's port is not left waiting
    EXPECT_TRUE(server.waitForOutput("Press enter to replay the sound...", 15)) << server.output();

    // The live playback has ended once the chirp's end has been heard and
    // silence follows it.
    std::vector<Stretch> live;
    for (int poll = 0; poll < 200; ++poll)
    {
        const std::vector<short> r = recording.samples();
        live = stretches(r);
        if (!live.empty() && !live.back().moments.empty() && live.back().moments.back() > ChirpSeconds - 0.1 &&
            r.size() > live.back().last + Rate / 2)
            break;
        pause(0.1);
    }
    const std::size_t replayFrom = recording.recordedSamples();
    server.writeLine("");
    EXPECT_TRUE(server.waitForOutput("Press enter to exit...", 15)) << server.output();
    EXPECT_TRUE(recording.waitForMore(0.5)) << "the monitor stopped recording";
    server.writeLine("");
    EXPECT_EQ(server.waitExit(10), 0);
    recording.stop();

    const std::vector<short> all = recording.samples();
    EXPECT_GT(all.size(), replayFrom);
    if (all.size() <= replayFrom)
        return heard;
    heard.live = stretches(std::vector<short>(all.begin(), all.begin() + replayFrom));
    heard.replay = stretches(std::vector<short>(all.begin() + replayFrom, all.end()));
    return heard;
}

TEST_P(VoipHeard, LiveInOrderWithOneGapAndTheReplayToItsLastSample)
{
    const Samples signal = chirp();
    const Playbacks heard = hearServer(sink, path, [&](PeerSocket& client) {
        sendWithOneStall(client, signal, GetParam().packetSamples);
    });
    const std::vector<Stretch>& live = heard.live;
    const std::vector<Stretch>& replay = heard.replay;

    // Live: the chirp from start to end, in order, all of it once, with
    // one long gap where the client stalled.
    ASSERT_FALSE(live.empty()) << "nothing was heard live";
    const std::vector<double> liveGaps = longGaps(live);
    ASSERT_EQ(liveGaps.size(), 1u) << "the live playback should have one long gap:" << describe(live);
    EXPECT_GT(liveGaps[0], StallSeconds - LeadSeconds - 0.1 - LiveChunkSeconds)
        << "the gap is not the client's stall:" << describe(live);
    EXPECT_LT(largestStepBack(live), OutOfOrder) << "the live playback repeated what it had played:" << describe(live);
    EXPECT_NEAR(soundingSeconds(live), ChirpSeconds, Precision)
        << "the live playback did not play the chirp once:" << describe(live);
    EXPECT_LT(live.front().moments.front(), 0.02) << "the live playback did not start at the chirp's start";
    EXPECT_GT(live.back().moments.back(), ChirpSeconds - 0.02) << "the live playback did not reach the chirp's end";

    // Replay: the chirp in order without a long gap, to its last sample.
    ASSERT_FALSE(replay.empty()) << "nothing was heard in the replay";
    EXPECT_TRUE(longGaps(replay).empty()) << "the replay has a gap:" << describe(replay);
    EXPECT_LT(largestStepBack(replay), OutOfOrder) << "the replay repeated itself:" << describe(replay);
    EXPECT_NEAR(soundingSeconds(replay), ChirpSeconds, Precision)
        << "the replay was not heard once to its last sample:" << describe(replay);
}

INSTANTIATE_TEST_SUITE_P(Voip, VoipHeard, testing::Values(
    HeardCase{"PacketsOfATenthOfASecond", 4410},
    HeardCase{"OneSamplePackets", 1}),
    [](const testing::TestParamInfo<HeardCase>& info) { return std::string(info.param.name); });

//------------------------------------------------------------------------------
// A client that delivers in real time, as a recorder does
//------------------------------------------------------------------------------

// Each packet leaves once its last sample would have been recorded, with
// nothing sent ahead: a recorder delivering every interval, as a client at
// the library's default interval (100 ms) does.
static void sendInRealTime(PeerSocket& client, const Samples& signal, std::size_t packetSamples)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    for (std::size_t at = 0; at < signal.size(); at += packetSamples)
    {
        const std::size_t count = std::min(packetSamples, signal.size() - at);
        std::this_thread::sleep_until(start + std::chrono::microseconds((at + count) * 1000000 / Rate));
        client.sendPacket(audioPacket(Samples(signal.begin() + at, signal.begin() + at + count)));
    }
    client.sendPacket({2});
}

class VoipHeardInRealTime : public VoipHeard {};

TEST_P(VoipHeardInRealTime, LiveWithoutAGapOrARepeatAfterTheFirstDelivery)
{
    const Samples signal = chirp();
    const Playbacks heard = hearServer(sink, path, [&](PeerSocket& client) {
        sendInRealTime(client, signal, GetParam().packetSamples);
    });
    const std::vector<Stretch>& live = heard.live;
    ASSERT_FALSE(live.empty()) << "nothing was heard live";
    for (std::size_t i = 1; i < live.size(); ++i)
        EXPECT_LE(double(live[i].first - live[i - 1].last) / Rate, GapOnTheDevice)
            << "a gap in the live playback:" << describe(live);
    EXPECT_LT(largestStepBack(live), OutOfOrder) << "the live playback repeated what it had played:" << describe(live);
    EXPECT_NEAR(soundingSeconds(live), ChirpSeconds, Precision)
        << "the live playback did not play the chirp once:" << describe(live);
}

INSTANTIATE_TEST_SUITE_P(Voip, VoipHeardInRealTime, testing::Values(
    HeardCase{"Every100ms", 4410},
    HeardCase{"Every20ms", 882}),
    [](const testing::TestParamInfo<HeardCase>& info) { return std::string(info.param.name); });
