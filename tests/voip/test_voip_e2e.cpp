// test_voip_e2e.cpp - two real copies of voip on the audio daemon: a known
// tone plays into one null sink whose monitor the client records, the
// server plays into a second null sink, and what that sink's monitor
// carries must be the tone, both while it streams and in the replay.

#include "harness.h"
#include "monitor.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <fstream>
#include <iostream>

using namespace harness;

static const double ToneHz = 1000.0;
static const int Rate = 44100;

// Power of one frequency in a block (Goertzel).
static double powerAt(const short* block, int size, double hz)
{
    const double coefficient = 2 * std::cos(2 * M_PI * hz / Rate);
    double s1 = 0, s2 = 0;
    for (int i = 0; i < size; ++i)
    {
        const double s0 = block[i] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - coefficient * s1 * s2;
}

// The strongest frequency (200 Hz to 4 kHz, 5 Hz steps) of the loudest
// block, and that block's loudness; 0 Hz when everything is near silence.
struct Heard
{
    double hz = 0;
    double rms = 0;
};

static Heard dominantTone(const std::vector<short>& samples)
{
    const int size = 4096;
    Heard heard;
    std::size_t loudest = 0;
    for (std::size_t start = 0; start + size <= samples.size(); start += size)
    {
        double sum = 0;
        for (int i = 0; i < size; ++i)
            sum += double(samples[start + i]) * samples[start + i];
        const double rms = std::sqrt(sum / size);
        if (rms > heard.rms)
        {
            heard.rms = rms;
            loudest = start;
        }
    }
    if (heard.rms < 300)
        return heard;
    double best = 0;
    for (double hz = 200; hz <= 4000; hz += 5)
    {
        const double power = powerAt(samples.data() + loudest, size, hz);
        if (power > best)
        {
            best = power;
            heard.hz = hz;
        }
    }
    return heard;
}

// Two null sinks of this test's own, unloaded at the end.
class VoipEndToEnd : public testing::Test
{
protected:
    void SetUp() override
    {
        const std::string tag = std::to_string(getpid());
        toneSink = "voip_tone_" + tag;
        playSink = "voip_play_" + tag;
        for (const std::string& sink : {toneSink, playSink})
        {
            const std::string module = commandOutput("pactl load-module module-null-sink sink_name=" + sink);
            ASSERT_FALSE(module.empty()) << "could not load a null sink";
            modules.push_back(module.substr(0, module.find('\n')));
        }
        dir = "/tmp/voip_e2e_" + tag;
        commandOutput("mkdir -p " + dir);

        // Ten seconds of the tone, at a third of full scale.
        std::vector<short> tone(Rate * 10);
        for (std::size_t i = 0; i < tone.size(); ++i)
            tone[i] = static_cast<short>(10000 * std::sin(2 * M_PI * ToneHz * double(i) / Rate));
        std::ofstream(dir + "/tone.raw", std::ios::binary).write(reinterpret_cast<const char*>(tone.data()), tone.size() * 2);
    }

    void TearDown() override
    {
        for (const std::string& module : modules)
            commandOutput("pactl unload-module " + module);
        commandOutput("rm -rf " + dir);
    }

    std::string toneSink, playSink, dir;
    std::vector<std::string> modules;
};

TEST_F(VoipEndToEnd, ServerPlaysTheToneTheClientRecords)
{
    Program server("voip", {{"PULSE_SINK", playSink}});
    server.writeLine("s");
    ASSERT_TRUE(server.waitForOutput("waiting for connections...\n")) << server.output() << harness::portTaken(2435);

    HelperProcess tone({"pacat", "--device=" + toneSink, "--format=s16le", "--rate=44100", "--channels=1", dir + "/tone.raw"});
    MonitorRecording streamed(playSink, dir + "/streamed.raw");
    pause(0.5);

    // About two seconds of recording.
    Program client("voip", {{"PULSE_SOURCE", toneSink + ".monitor"}});
    client.writeLine("c");
    client.writeLine("");
    client.writeLine("");
    ASSERT_TRUE(client.waitForOutput("Recording... press enter to stop", 10)) << client.output();
    ASSERT_TRUE(server.waitForOutput("Client connected: 127.0.0.1\n")) << server.output();
    pause(2.0);
    client.writeLine("");
    ASSERT_TRUE(client.waitForOutput("Press enter to exit...")) << client.output();
    client.writeLine("");
    EXPECT_EQ(client.waitExit(10), 0);

    ASSERT_TRUE(server.waitForOutput("Audio data has been 100% received!\nPress enter to replay the sound...")) << server.output();
    pause(1.5);                          // the first playback drains
    streamed.stop();

    MonitorRecording replayed(playSink, dir + "/replayed.raw");
    pause(0.3);
    server.writeLine("");
    ASSERT_TRUE(server.waitForOutput("Press enter to exit...", 15)) << server.output();
    replayed.stop();
    tone.stop();
    server.writeLine("");
    EXPECT_EQ(server.waitExit(10), 0);

    for (const char* name : {"streamed", "replayed"})
    {
        const std::vector<short> samples = readRawSamples(dir + "/" + name + ".raw");
        const Heard heard = dominantTone(samples);
        std::cout << name << ": " << samples.size() << " samples, loudest block " << heard.rms << " rms at "
                  << heard.hz << " Hz\n";
        EXPECT_GT(heard.rms, 300) << "the " << name << " sound is silent";
        EXPECT_NEAR(heard.hz, ToneHz, 15) << "the " << name << " sound is not the tone";
    }
}
