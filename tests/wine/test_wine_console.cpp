// test_wine_console.cpp - the Windows build's console programs under Wine,
// against native copies on the tests' own loopback (the wineserver, which
// makes Wine's sockets, runs in the same network namespace): netmessage's
// greetings over TCP and UDP with a Windows server and with a Windows
// client, whole transcripts byte for byte (a Windows program ends its lines
// with CR LF); voip's take carried from a Windows client to a native server
// and the reverse, and capture's take saved, each kept whole from its first
// moment; and the device periods of the settings file beside the programs
// reaching OpenAL Soft there.

#include "harness.h"
#include "monitor.h"

#include <SFML/Audio.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <regex>
#include <vector>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <ostream>
#include <string>

using namespace harness;
namespace fs = std::filesystem;

static const std::string WindowsBin = DEMO_WINDOWS_BIN;

// The Windows copy of a console program under wine, in the working
// directory given. OpenAL Soft for Windows has no PulseAudio back end of its
// own: the harness's choice of one is taken away, and it plays through
// Wine's audio driver, which is PulseAudio's client.
static std::unique_ptr<Program> underWine(const std::string& name, const std::string& workDir = WindowsBin,
                                          std::map<std::string, std::string> env = {})
{
    env["ALSOFT_DRIVERS"] = "";
    return std::make_unique<Program>(name + ".exe", std::vector<std::string>{"wine", WindowsBin + "/" + name + ".exe"},
                                     env, workDir);
}

// A Windows transcript with its CR LF line ends as LF.
static std::string unixLines(const std::string& text)
{
    std::string lines;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            lines += text[i];
    return lines;
}

// The copy's transcript: a Windows one with its line ends made LF, where
// every LF must have come after a CR.
static std::string transcriptOf(Program& program, bool windows)
{
    const std::string& text = program.output();
    if (!windows)
        return text;
    const std::string lines = unixLines(text);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), std::count(text.begin(), text.end(), '\r'))
        << program.name() << ": a line end that is not CR LF in " << testing::PrintToString(text);
    return lines;
}

//------------------------------------------------------------------------------
// netmessage
//------------------------------------------------------------------------------

static const std::string Questions = "Do you want to use TCP (t) or UDP (u)? Do you want to be a server (s) or a client (c)? ";
static const std::string AddressPrompt = "Type the address or name of the server to connect to [127.0.0.1]: ";
static const std::string ExitPrompt = "Press enter to exit...";

struct Exchange
{
    const char* name;
    const char* protocol;           // the answer: t or u
    bool windowsServer;             // the server is the Windows copy, the client the native one; or the reverse
    std::string listening;
    std::string serverLines;
    std::string clientLines;
};

static void PrintTo(const Exchange& e, std::ostream* out) { *out << e.name; }

static const std::string TcpListening = "Server is listening to port 50001, waiting for connections... \n";
static const std::string TcpServer = "Client connected: 127.0.0.1\n"
                                     "Message sent to the client: \"Hi, I'm the server\"\n"
                                     "Answer received from the client: \"Hi, I'm a client\"\n";
static const std::string TcpClient = "Connected to server 127.0.0.1\n"
                                     "Message received from the server: \"Hi, I'm the server\"\n"
                                     "Message sent to the server: \"Hi, I'm a client\"\n";
static const std::string UdpListening = "Server is listening to port 50001, waiting for a message...\n";
static const std::string UdpServer = "Message received from client 127.0.0.1: \"Hi, I'm a client\"\n"
                                     "Message sent to the client: \"Hi, I'm the server\"\n";
static const std::string UdpClient = "Message sent to the server: \"Hi, I'm a client\"\n"
                                     "Message received from 127.0.0.1: \"Hi, I'm the server\"\n";

class WineNetMessage : public testing::TestWithParam<Exchange>
{
};

TEST_P(WineNetMessage, GreetingsBothWaysWithWholeTranscripts)
{
    const Exchange& e = GetParam();
    auto start = [](bool windows) { return windows ? underWine("netmessage") : std::make_unique<Program>("netmessage"); };
    auto server = start(e.windowsServer);
    server->writeLine(e.protocol);
    server->writeLine("s");
    ASSERT_TRUE(server->waitForOutput("waiting for", 30)) << server->output() << portTaken(50001, e.protocol[0] == 'u');
    ASSERT_TRUE(server->waitForOutput("\n", 10)) << server->output();

    auto client = start(!e.windowsServer);
    client->writeLine(e.protocol);
    client->writeLine("c");
    client->writeLine("");              // the default address
    // The client ends first, so that the port's wait state lands on its side.
    for (Program* program : {client.get(), server.get()})
    {
        ASSERT_TRUE(program->waitForOutput(ExitPrompt, 30)) << program->name() << ": " << program->output();
        program->writeLine("");
        EXPECT_EQ(program->waitExit(10), 0) << program->name();
    }
    EXPECT_EQ(transcriptOf(*server, e.windowsServer), Questions + e.listening + e.serverLines + ExitPrompt);
    EXPECT_EQ(transcriptOf(*client, !e.windowsServer), Questions + AddressPrompt + e.clientLines + ExitPrompt);
}

INSTANTIATE_TEST_SUITE_P(Copies, WineNetMessage, testing::Values(
    Exchange{"TcpWindowsServer", "t", true, TcpListening, TcpServer, TcpClient},
    Exchange{"TcpWindowsClient", "t", false, TcpListening, TcpServer, TcpClient},
    Exchange{"UdpWindowsServer", "u", true, UdpListening, UdpServer, UdpClient},
    Exchange{"UdpWindowsClient", "u", false, UdpListening, UdpServer, UdpClient}),
    [](const testing::TestParamInfo<Exchange>& info) { return std::string(info.param.name); });

//------------------------------------------------------------------------------
// A take: a quiet hum throughout, the tone from half a second into it
//------------------------------------------------------------------------------

// The take is timed from the program's "Recording..." line, as a user
// times it; the recording must hold all of it, with the tone where it
// started in the take. A recording that missed the take's first moments is
// short and has the tone too early.
static const double ToneHz = 440.0;
static const short ToneLevel = 10000;
static const short HumLevel = 2000;
static const double HumHz = 200.0;
static const double ToneLead = 0.5;
static const double SineSeconds = 60.0;       // the sounds' files, longer than any take
// Starting, stopping and the players on a busy machine (the same bound as
// for the native programs: Wine's audio path keeps the take's start too).
static const double TakeSlack = 0.05;

// The hum and the tone as raw files in a scratch directory, played into a
// sink from the test's start and from its lead into the take.
class TakeSounds
{
public:
    TakeSounds() : dir_(fs::temp_directory_path() / ("wine-take-" + std::to_string(getpid())))
    {
        fs::create_directories(dir_);
        writeSine((dir_ / "hum.raw").string(), HumHz, HumLevel, SineSeconds);
        writeSine((dir_ / "tone.raw").string(), ToneHz, ToneLevel, SineSeconds);
    }
    ~TakeSounds()
    {
        tone_.reset();
        hum_.reset();
        fs::remove_all(dir_);
    }

    std::string dir() const { return dir_.string(); }
    void hum(const std::string& sink) { hum_ = std::make_unique<HelperProcess>(pacat(sink, (dir_ / "hum.raw").string())); }
    void tone(const std::string& sink) { tone_ = std::make_unique<HelperProcess>(pacat(sink, (dir_ / "tone.raw").string())); }

private:
    fs::path dir_;
    std::unique_ptr<HelperProcess> hum_, tone_;
};

using Clock = std::chrono::steady_clock;

static double secondsSince(Clock::time_point then) { return Seconds(Clock::now() - then).count(); }

// The take's length against the recording's, and where the tone is in it.
static void expectWholeTake(const Sounding& kept, double take, double toneAt, double overrun)
{
    std::cout << "take " << take << " s, kept " << kept.seconds << " s; tone started at " << toneAt
              << " s, heard from " << kept.loudAfter << " s\n";
    EXPECT_GE(kept.seconds, take - TakeSlack) << "shorter than the take (" << take << " s)";
    EXPECT_LE(kept.seconds, take + overrun + TakeSlack) << "longer than the take (" << take << " s)";
    EXPECT_GE(kept.loudAfter, toneAt - TakeSlack) << "the tone starts too early: the take's start is missing";
    EXPECT_LE(kept.loudAfter, toneAt + TakeSlack) << "the tone starts too late";
}

//------------------------------------------------------------------------------
// voip
//------------------------------------------------------------------------------

static const std::string VoipListening = "waiting for connections...";
static const std::string VoipReceived = "Audio data has been 100% received!\nPress enter to replay the sound...";
static const double VoipTakeSeconds = 2.0;
// The client's recorder hands over its samples every 5 ms and ends that
// interval before it stops.
static const double RecorderIntervalSeconds = 0.005;

class WineVoip : public testing::TestWithParam<bool>
{
};

// The client records the take from a sink of its own (the Windows copy
// the session's sink, the native one a null sink of the test's own, made
// the default source while it records), and the server plays into the
// other, so that nothing it plays is recorded again. The server's replay,
// recorded from its sink's monitor, must be the whole take with the tone in
// its place.
TEST_P(WineVoip, TheServerReplaysTheWholeTakeTheClientRecorded)
{
    const bool windowsServer = GetParam();
    const NullSink own("wine_voip_" + std::to_string(getpid()));
    ASSERT_TRUE(own.loaded()) << "could not load a null sink";
    const std::string recordedSink = windowsServer ? own.name() : "demo_sink";
    const std::string playedSink = windowsServer ? "demo_sink" : own.name();
    auto server = windowsServer ? underWine("voip")
                                : std::make_unique<Program>("voip", std::map<std::string, std::string>{{"PULSE_SINK", own.name()}});
    server->writeLine("s");
    ASSERT_TRUE(server->waitForOutput(VoipListening, 30)) << server->output() << portTaken(2435);

    TakeSounds sounds;
    sounds.hum(recordedSink);
    pause(0.5);
    std::optional<DefaultDevice> source;
    if (windowsServer)
        source.emplace(DefaultDevice::Source, own.monitor());
    auto client = windowsServer ? std::make_unique<Program>("voip") : underWine("voip");
    client->writeLine("c");
    client->writeLine("");
    client->writeLine("");
    ASSERT_TRUE(client->waitForOutput("Recording... press enter to stop", 30)) << client->output();
    const Clock::time_point started = Clock::now();
    pause(ToneLead);
    const double toneAt = secondsSince(started);
    sounds.tone(recordedSink);
    pause(VoipTakeSeconds - secondsSince(started));
    const double take = secondsSince(started);
    client->writeLine("");
    ASSERT_TRUE(client->waitForOutput(ExitPrompt, 20)) << client->output();
    client->writeLine("");
    EXPECT_EQ(client->waitExit(10), 0) << client->name();
    ASSERT_TRUE(server->waitForOutput("replay the sound...", 20)) << server->output();
    ASSERT_TRUE(server->waitForOutput("Client connected: 127.0.0.1", 10)) << server->output();
    pause(2.0);                         // the streamed playback drains

    MonitorRecording replay(playedSink, sounds.dir() + "/replay.raw");
    pause(0.3);
    server->writeLine("");
    ASSERT_TRUE(server->waitForOutput(ExitPrompt, 20)) << server->output();
    pause(0.5);
    replay.stop();
    server->writeLine("");
    EXPECT_EQ(server->waitExit(10), 0) << server->name();
    EXPECT_NE(unixLines(server->output()).find(VoipReceived), std::string::npos) << server->output();

    const std::vector<std::int16_t> replayed = readRawSamples(sounds.dir() + "/replay.raw");
    const Heard heard = dominantTone(replayed);
    EXPECT_GT(heard.rms, 1000) << "the replay is faint";
    EXPECT_NEAR(heard.hz, ToneHz, 10) << "the replay is not the tone";
    expectWholeTake(soundingIn(replayed, HumLevel, ToneLevel), take, toneAt, RecorderIntervalSeconds);
}

INSTANTIATE_TEST_SUITE_P(Copies, WineVoip, testing::Bool(),
    [](const testing::TestParamInfo<bool>& info) { return std::string(info.param ? "WindowsServer" : "WindowsClient"); });

//------------------------------------------------------------------------------
// capture
//------------------------------------------------------------------------------

// The library polls the recorder every tenth of a second and ends that poll
// before it stops, so a recording may run this much past the Enter.
static const double LibraryPollSeconds = 0.1;
static const double CaptureTakeSeconds = 3.0;

// The take (hum throughout, the tone from half a second in) saved, and the
// saved sound must be all of it.
TEST(WineCapture, KeepsTheWholeTakeAndSavesIt)
{
    TakeSounds sounds;
    sounds.hum("demo_sink");
    pause(0.5);
    auto program = underWine("capture", sounds.dir());
    program->writeLine("44100");
    ASSERT_TRUE(program->waitForOutput("Press enter to start recording audio", 30)) << program->output();
    program->writeLine("");
    ASSERT_TRUE(program->waitForOutput("Recording... press enter to stop", 20)) << program->output();
    const Clock::time_point started = Clock::now();
    pause(ToneLead);
    const double toneAt = secondsSince(started);
    sounds.tone("demo_sink");
    pause(CaptureTakeSeconds - secondsSince(started));
    const double take = secondsSince(started);
    program->writeLine("");
    ASSERT_TRUE(program->waitForOutput("(p = play, s = save)? ", 20)) << program->output();
    program->writeLine("s");
    ASSERT_TRUE(program->waitForOutput("Choose the file to create:", 10)) << program->output();
    program->writeLine("captured.wav");
    ASSERT_TRUE(program->waitForOutput(ExitPrompt, 20)) << program->output();
    program->writeLine("");
    EXPECT_EQ(program->waitExit(10), 0);
    const std::string transcript = transcriptOf(*program, true);
    EXPECT_NE(transcript.find(" 44100 samples / seconds\n 1 channels\n"), std::string::npos) << transcript;
    EXPECT_NE(transcript.find("Done!\n"), std::string::npos) << transcript;

    sfSoundBuffer* saved = sfSoundBuffer_createFromFile((sounds.dir() + "/captured.wav").c_str());
    ASSERT_NE(saved, nullptr) << "nothing saved as captured.wav";
    const std::vector<std::int16_t> samples(sfSoundBuffer_getSamples(saved),
                                            sfSoundBuffer_getSamples(saved) + sfSoundBuffer_getSampleCount(saved));
    const unsigned rate = sfSoundBuffer_getSampleRate(saved);
    EXPECT_EQ(rate, 44100u);
    EXPECT_EQ(sfSoundBuffer_getChannelCount(saved), 1u);
    sfSoundBuffer_destroy(saved);
    const Heard heard = dominantTone(samples);
    EXPECT_GT(heard.rms, 1000) << "the recording is silent";
    EXPECT_NEAR(heard.hz, ToneHz, 10) << "the recording is not the tone";
    expectWholeTake(soundingIn(samples, HumLevel, ToneLevel), take, toneAt, LibraryPollSeconds);
}

//------------------------------------------------------------------------------
// OpenAL Soft's settings beside the programs
//------------------------------------------------------------------------------

// The settings file's value of a key, "" when it has none.
static std::string settingOf(const std::string& text, const std::string& key)
{
    std::smatch m;
    return std::regex_search(text, m, std::regex("\\n" + key + " *= *([0-9]+)")) ? m[1].str() : "";
}

// OpenAL Soft for Windows reads its settings from alsoft.ini beside the
// program (not alsoft.conf, its name elsewhere). Its trace (level 3, to a
// file) shows which files it loaded and the periods it asked the device
// for as it opened it: those of the file the build installs, which capture
// opens as it starts. A take is made and played so that capture ends as a
// user ends it.
TEST(WineAudioSettings, TheDevicePeriodsBesideTheProgramReachOpenAL)
{
    std::ifstream file(DEMO_ALSOFT_CONF);
    const std::string settings((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::string periodSize = settingOf(settings, "period_size"), periods = settingOf(settings, "periods");
    ASSERT_FALSE(periodSize.empty() || periods.empty()) << DEMO_ALSOFT_CONF << " sets no device periods";

    TakeSounds sounds;
    const std::string trace = sounds.dir() + "/openal.log";
    auto program = underWine("capture", sounds.dir(), {{"ALSOFT_LOGLEVEL", "3"}, {"ALSOFT_LOGFILE", "Z:" + trace}});
    program->writeLine("44100");
    ASSERT_TRUE(program->waitForOutput("Press enter to start recording audio", 30)) << program->output();
    program->writeLine("");
    ASSERT_TRUE(program->waitForOutput("Recording... press enter to stop", 20)) << program->output();
    pause(0.3);
    program->writeLine("");
    ASSERT_TRUE(program->waitForOutput("(p = play, s = save)? ", 20)) << program->output();
    program->writeLine("p");
    ASSERT_TRUE(program->waitForOutput(ExitPrompt, 20)) << program->output();
    program->writeLine("");
    EXPECT_EQ(program->waitExit(10), 0);

    std::ifstream log(trace);
    const std::string lines = unixLines(std::string(std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>()));
    ASSERT_FALSE(lines.empty()) << "OpenAL Soft wrote no trace to " << trace;
    EXPECT_NE(lines.find("\\alsoft.ini...\n"), std::string::npos) << "no alsoft.ini looked for:\n" << lines;
    EXPECT_NE(lines.find("found 'period_size' = '" + periodSize + "'"), std::string::npos)
        << "OpenAL Soft found no period_size in the files it loaded (is alsoft.ini beside " << WindowsBin << "?)";
    EXPECT_NE(lines.find(" " + periodSize + " update size x" + periods + "\n"), std::string::npos)
        << "the device was not asked for " << periods << " periods of " << periodSize << " frames";
}
