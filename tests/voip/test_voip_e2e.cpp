// test_voip_e2e.cpp - two real copies of voip on the audio daemon: a known
// tone plays into one null sink whose monitor the client records, the
// server plays into a second null sink, and what that sink's monitor
// carries must be the tone, both while it streams and in the replay; the
// replay must be the whole take, from its first moment.

#include "harness.h"
#include "monitor.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iostream>

using namespace harness;

static const double ToneHz = 1000.0;
static const double HumHz = 200.0;
static const short ToneLevel = 10000;       // a third of full scale
static const short HumLevel = 2000;         // quiet, under the whole take
static const double TakeSeconds = 2.0;
static const double SineSeconds = 10.0;       // the sounds' files, longer than the test plays them
static const double ToneLead = 0.5;         // the tone starts this far into the take
static const double ReplayEndSilenceSeconds = 0.2;  // quiet this long on the sink: the replay has ended

// The client's recorder hands over its samples every 5 ms and ends that
// interval before it stops, so a take may run up to 5 ms past the Enter.
static const double RecorderIntervalSeconds = 0.005;
static const double TakeSlack = 0.05;       // starting, stopping and the players on a busy machine
// PipeWire's PulseAudio server starts a player's stream later than
// PulseAudio does: on 2 busy cores the tone was first heard 50-61 ms after
// the player started. Only the tone's late side allows for it; the take's
// length and its first moment are held as tightly there as elsewhere.
static const double PipeWirePlayerStartSlack = 0.1;

// Two null sinks of this test's own, unloaded at the end; the client
// records the first one's monitor, the server plays into the second: the
// daemon's default source and sink while the test runs.
class VoipEndToEnd : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(toneSink.loaded() && playSink.loaded()) << "could not load a null sink";
        dir = "/tmp/voip_e2e_" + std::to_string(getpid());
        commandOutput("mkdir -p " + dir);
        writeSine(dir + "/tone.raw", ToneHz, ToneLevel, SineSeconds);
        writeSine(dir + "/hum.raw", HumHz, HumLevel, SineSeconds);
    }

    void TearDown() override { commandOutput("rm -rf " + dir); }

    const NullSink toneSink{"voip_tone_" + std::to_string(getpid())};
    const NullSink playSink{"voip_play_" + std::to_string(getpid())};
    std::string dir;
};

// The take: a quiet hum throughout, the tone from half a second into it.
TEST_F(VoipEndToEnd, ServerPlaysTheWholeTakeTheClientRecords)
{
    const DefaultDevice output(DefaultDevice::Sink, playSink.name());
    const DefaultDevice microphone(DefaultDevice::Source, toneSink.monitor());
    ASSERT_TRUE(output.set() && microphone.set()) << "the audio daemon did not take the test's sinks as its defaults";
    Program server("voip");
    server.writeLine("s");
    ASSERT_TRUE(server.waitForOutput("waiting for connections...\n")) << server.output() << harness::portTaken(2435);

    HelperProcess hum(pacat(toneSink.name(), dir + "/hum.raw"));
    MonitorRecording streamed(playSink.name(), dir + "/streamed.raw");
    pause(0.5);

    using Clock = std::chrono::steady_clock;
    Program client("voip");
    client.writeLine("c");
    client.writeLine("");
    client.writeLine("");
    ASSERT_TRUE(client.waitForOutput("Recording... press enter to stop", 10)) << client.output();
    const Clock::time_point started = Clock::now();
    const auto since = [&] { return std::chrono::duration<double>(Clock::now() - started).count(); };
    pause(ToneLead);
    const double toneAt = since();
    HelperProcess tone(pacat(toneSink.name(), dir + "/tone.raw"));
    pause(TakeSeconds - since());
    const double take = since();
    client.writeLine("");
    ASSERT_TRUE(client.waitForOutput("Press enter to exit...")) << client.output();
    client.writeLine("");
    EXPECT_EQ(client.waitExit(10), 0);

    ASSERT_TRUE(server.waitForOutput("Audio data has been 100% received!\nPress enter to replay the sound...")) << server.output();
    pause(1.5);                          // the first playback drains
    streamed.stop();

    MonitorRecording replayed(playSink.name(), dir + "/replayed.raw");
    pause(0.3);
    server.writeLine("");
    ASSERT_TRUE(server.waitForOutput("Press enter to exit...", 15)) << server.output();
    // The stream has stopped once its last buffer is mixed; the device and
    // the sink still hold some tens of milliseconds of it.
    EXPECT_TRUE(replayed.waitForSilence(ReplayEndSilenceSeconds, HumLevel / 4)) << "the replay never ended on the sink";
    replayed.stop();
    tone.stop();
    hum.stop();
    server.writeLine("");
    EXPECT_EQ(server.waitExit(10), 0);

    for (const char* name : {"streamed", "replayed"})
    {
        const std::vector<std::int16_t> samples = readRawSamples(dir + "/" + name + ".raw");
        const Heard heard = dominantTone(samples);
        std::cout << name << ": " << samples.size() << " samples, loudest block " << heard.rms << " rms at "
                  << heard.hz << " Hz\n";
        EXPECT_GT(heard.rms, 300) << "the " << name << " sound is silent";
        EXPECT_NEAR(heard.hz, ToneHz, 15) << "the " << name << " sound is not the tone";
    }
    ASSERT_TRUE(server.waitForOutput("Client connected: 127.0.0.1\n")) << server.output();

    // The replay holds every sample the client sent: the whole take.
    const Sounding replay = soundingIn(readRawSamples(dir + "/replayed.raw"), HumLevel, ToneLevel);
    std::cout << "take " << take << " s, replayed " << replay.seconds << " s; tone started at " << toneAt
              << " s, heard from " << replay.loudAfter << " s\n";
    EXPECT_GE(replay.seconds, take - TakeSlack) << "the replay is shorter than the take (" << take << " s)";
    EXPECT_LE(replay.seconds, take + RecorderIntervalSeconds + TakeSlack)
        << "the replay is longer than the take (" << take << " s)";
    EXPECT_GE(replay.loudAfter, toneAt - TakeSlack) << "the tone starts too early: the take's start is missing";
    const double lateSlack = onPipeWire() ? PipeWirePlayerStartSlack : TakeSlack;
    EXPECT_LE(replay.loudAfter, toneAt + lateSlack) << "the tone starts too late in the replay";
}
