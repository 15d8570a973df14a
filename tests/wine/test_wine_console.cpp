// test_wine_console.cpp - the Windows build's console programs under Wine,
// against native copies on the tests' own loopback (the wineserver, which
// makes Wine's sockets, runs in the same network namespace): netmessage's
// greetings over TCP and UDP with a Windows server and with a Windows
// client, whole transcripts byte for byte (a Windows program ends its lines
// with CR LF); voip's tone carried from a Windows client to a native server
// and the reverse; capture recording a tone and saving it.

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
#include <vector>
#include <filesystem>
#include <fstream>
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
static std::unique_ptr<Program> underWine(const std::string& name, const std::string& workDir = WindowsBin)
{
    return std::make_unique<Program>(name + ".exe", std::vector<std::string>{"wine", WindowsBin + "/" + name + ".exe"},
                                     std::map<std::string, std::string>{{"ALSOFT_DRIVERS", ""}}, workDir);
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
// The tone: played into the private daemon's sink, heard on its monitor
//------------------------------------------------------------------------------

static const int ToneRate = 44100;
static const double ToneHz = 440.0;

// A scratch directory with a minute of the tone as raw samples; removed at
// the end. The tone plays into the default sink while the test wants it.
class Tone
{
public:
    Tone() : dir_(fs::temp_directory_path() / ("wine-tone-" + std::to_string(getpid())))
    {
        fs::create_directories(dir_);
        std::vector<short> tone(ToneRate * 60);
        for (std::size_t i = 0; i < tone.size(); ++i)
            tone[i] = static_cast<short>(10000 * std::sin(2 * M_PI * ToneHz * double(i) / ToneRate));
        std::ofstream(raw(), std::ios::binary).write(reinterpret_cast<const char*>(tone.data()), long(tone.size() * 2));
    }
    ~Tone() { fs::remove_all(dir_); }

    std::string dir() const { return dir_.string(); }
    std::string raw() const { return (dir_ / "tone.raw").string(); }
    void play() { player_ = std::make_unique<HelperProcess>(std::vector<std::string>{"pacat", "--format=s16le", "--rate=44100", "--channels=1", raw()}); }
    void stop() { player_.reset(); }

private:
    fs::path dir_;
    std::unique_ptr<HelperProcess> player_;
};

// The frequency of a sine by its rising zero crossings, and its loudness.
struct Heard
{
    double hz = 0;
    double rms = 0;
};

static Heard heardIn(const std::vector<std::int16_t>& samples, int rate)
{
    Heard heard;
    if (samples.size() < 2)
        return heard;
    double sum = 0;
    long rising = 0;
    for (std::size_t i = 1; i < samples.size(); ++i)
    {
        sum += double(samples[i]) * samples[i];
        rising += samples[i - 1] < 0 && samples[i] >= 0;
    }
    heard.rms = std::sqrt(sum / double(samples.size()));
    heard.hz = double(rising) * rate / double(samples.size());
    return heard;
}

// The loud part of a recording (where the tone is), from its first to its
// last sample above a tenth of the tone's height.
static std::vector<std::int16_t> loudPart(const std::vector<std::int16_t>& samples)
{
    auto loud = [](std::int16_t s) { return std::abs(int(s)) > 1000; };
    const auto first = std::find_if(samples.begin(), samples.end(), loud);
    const auto last = std::find_if(samples.rbegin(), samples.rend(), loud);
    if (first == samples.end())
        return {};
    return std::vector<std::int16_t>(first, last.base());
}

//------------------------------------------------------------------------------
// voip
//------------------------------------------------------------------------------

static const std::string VoipListening = "waiting for connections...";
static const std::string VoipReceived = "Audio data has been 100% received!\nPress enter to replay the sound...";

class WineVoip : public testing::TestWithParam<bool>
{
};

// The client records the tone for four seconds (a Windows client under Wine
// loses about the first two and a half, as capture does); the tone then
// stops, and the server's replay, recorded from the sink's monitor, must be
// the tone.
TEST_P(WineVoip, TheServerReplaysTheToneTheClientRecorded)
{
    const bool windowsServer = GetParam();
    auto start = [](bool windows) { return windows ? underWine("voip") : std::make_unique<Program>("voip"); };
    Tone tone;
    auto server = start(windowsServer);
    server->writeLine("s");
    ASSERT_TRUE(server->waitForOutput(VoipListening, 30)) << server->output() << portTaken(2435);

    tone.play();
    auto client = start(!windowsServer);
    client->writeLine("c");
    client->writeLine("");
    client->writeLine("");
    ASSERT_TRUE(client->waitForOutput("Recording... press enter to stop", 30)) << client->output();
    ASSERT_TRUE(server->waitForOutput("Client connected: 127.0.0.1", 10)) << server->output();
    pause(4.0);
    client->writeLine("");
    ASSERT_TRUE(client->waitForOutput(ExitPrompt, 20)) << client->output();
    client->writeLine("");
    EXPECT_EQ(client->waitExit(10), 0) << client->name();
    ASSERT_TRUE(server->waitForOutput("replay the sound...", 20)) << server->output();
    tone.stop();
    pause(2.5);                         // the streamed playback drains

    MonitorRecording replay("demo_sink", tone.dir() + "/replay.raw");
    pause(0.3);
    server->writeLine("");
    ASSERT_TRUE(server->waitForOutput(ExitPrompt, 20)) << server->output();
    pause(0.5);
    replay.stop();
    server->writeLine("");
    EXPECT_EQ(server->waitExit(10), 0) << server->name();
    EXPECT_NE(unixLines(server->output()).find(VoipReceived), std::string::npos) << server->output();

    const std::vector<std::int16_t> heardSamples = loudPart(readRawSamples(tone.dir() + "/replay.raw"));
    const Heard heard = heardIn(heardSamples, MonitorRate);
    EXPECT_GT(double(heardSamples.size()) / MonitorRate, 1.0) << "the replay is silent or short";
    EXPECT_GT(heard.rms, 1000) << "the replay is faint";
    EXPECT_NEAR(heard.hz, ToneHz, 10) << "the replay is not the tone";
}

INSTANTIATE_TEST_SUITE_P(Copies, WineVoip, testing::Bool(),
    [](const testing::TestParamInfo<bool>& info) { return std::string(info.param ? "WindowsServer" : "WindowsClient"); });

//------------------------------------------------------------------------------
// capture
//------------------------------------------------------------------------------

// The recording may lose up to this much of its start to the audio path,
// and run this much over the time between the two Enters.
// NOTE: natively the loss allowed is 1.8 s; under Wine the capture device
// starts about 2.5 s after the recorder is started (measured 2.35 s of 3.5
// and 2.66 s of 6), through OpenAL Soft's WASAPI back end and Wine's
// PulseAudio driver, whatever the length recorded.
static const double StartLossAllowed = 3.0;
static const double OverlongAllowed = 0.3;
static const double RecordSeconds = 6.0;

TEST(WineCapture, RecordsTheToneAndSavesIt)
{
    Tone tone;
    tone.play();
    auto program = underWine("capture", tone.dir());
    program->writeLine("44100");
    ASSERT_TRUE(program->waitForOutput("Press enter to start recording audio", 30)) << program->output();
    const auto started = std::chrono::steady_clock::now();
    program->writeLine("");
    ASSERT_TRUE(program->waitForOutput("Recording... press enter to stop", 20)) << program->output();
    pause(RecordSeconds - Seconds(std::chrono::steady_clock::now() - started).count());
    const double between = Seconds(std::chrono::steady_clock::now() - started).count();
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

    sfSoundBuffer* saved = sfSoundBuffer_createFromFile((tone.dir() + "/captured.wav").c_str());
    ASSERT_NE(saved, nullptr) << "nothing saved as captured.wav";
    const std::vector<std::int16_t> samples(sfSoundBuffer_getSamples(saved),
                                            sfSoundBuffer_getSamples(saved) + sfSoundBuffer_getSampleCount(saved));
    const unsigned rate = sfSoundBuffer_getSampleRate(saved);
    EXPECT_EQ(rate, 44100u);
    EXPECT_EQ(sfSoundBuffer_getChannelCount(saved), 1u);
    sfSoundBuffer_destroy(saved);
    const double seconds = double(samples.size()) / rate;
    EXPECT_LE(seconds, between + OverlongAllowed) << "longer than the time between the Enters (" << between << " s)";
    EXPECT_GE(seconds, between - StartLossAllowed) << "much shorter than the time between the Enters (" << between << " s)";
    const Heard heard = heardIn(samples, int(rate));
    EXPECT_GT(heard.rms, 1000) << "the recording is silent";
    EXPECT_NEAR(heard.hz, ToneHz, 5) << "the recording is not the tone";
}
