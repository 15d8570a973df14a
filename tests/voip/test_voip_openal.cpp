// test_voip_openal.cpp - what the real voip asks of the library's OpenAL
// Soft and of the audio daemon: the server's device is held still while it
// waits, the client's idle playback device leaves the output it shares
// with the server as the server's does, a session writes no line of the
// library's log, and the user's own OpenAL Soft settings win over the file
// beside the program.

#include "dialogue.h"
#include "harness.h"
#include "monitor.h"
#include "peer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

using namespace harness;

static const unsigned short Port = 2435;
static const std::string Listening = "Server is listening to port 2435, waiting for connections...\n";
// Where each test makes its folders.
static const char* const Scratch = "/tmp/voip_openal";

//------------------------------------------------------------------------------
// Fixtures
//------------------------------------------------------------------------------

// A bare null sink of the test's own (no pacing loopback): only the streams
// of the program on it decide the latency it is configured for.
class BareSink
{
public:
    explicit BareSink(const std::string& name) : name_(name)
    {
        module_ = commandOutput("pactl load-module module-null-sink sink_name=" + name + " 2>/dev/null");
        module_ = module_.substr(0, module_.find('\n'));
    }
    ~BareSink()
    {
        if (!module_.empty())
            commandOutput("pactl unload-module " + module_);
    }
    BareSink(const BareSink&) = delete;
    BareSink& operator=(const BareSink&) = delete;
    bool loaded() const { return !module_.empty(); }
    const std::string& name() const { return name_; }

    // The latency the sink is configured for, in microseconds ("configured
    // ... usec" in pactl's list); -1 when it is not listed.
    long configuredUsec() const
    {
        std::istringstream list(commandOutput("pactl list sinks"));
        std::string line;
        bool ours = false;
        while (std::getline(list, line))
        {
            if (line.find("Name: ") != std::string::npos)
                ours = line.substr(line.find("Name: ") + 6) == name_;
            const std::size_t at = line.find("configured ");
            if (ours && at != std::string::npos)
                return std::stol(line.substr(at + 11));
        }
        return -1;
    }

    // Waits until a stream has brought the sink below the latency it has
    // with none (2 s) and the figure has held for half a second.
    long settledUsec(double timeoutSeconds = 10) const
    {
        long last = -1;
        double steady = 0;
        for (double waited = 0; waited < timeoutSeconds; waited += 0.1)
        {
            const long now = configuredUsec();
            steady = now > 0 && now < IdleUsec && now == last ? steady + 0.1 : 0;
            if (steady >= 0.5)
                return now;
            last = now;
            pause(0.1);
        }
        return -1;
    }

private:
    static const long IdleUsec = 2000000;
    std::string name_, module_;
};

// The real voip with its error output into a file.
static std::vector<std::string> voipWithErrorsInto(const std::string& path)
{
    return {"sh", "-c", "exec " + binDir() + "/voip 2>\"$0\"", path};
}

// The lines of OpenAL Soft's log in a file of error output: "AL lib: ..."
// (1.19), "[ALSOFT] ..." (1.21 and later).
static std::string libraryLogLines(const std::string& path)
{
    std::ifstream in(path);
    std::string line, found;
    while (std::getline(in, line))
        if (line.find("AL lib") != std::string::npos || line.find("[ALSOFT]") != std::string::npos)
            found += line + "\n";
    return found;
}

//------------------------------------------------------------------------------
// The idle playback device
//------------------------------------------------------------------------------

// The playback streams a process has on the audio daemon (its sink
// inputs), each as whether it is corked (held still, asking for nothing).
static std::vector<bool> playbackStreamsOf(int pid)
{
    std::istringstream list(commandOutput("pactl list sink-inputs"));
    std::string line;
    std::vector<bool> streams;
    bool corked = false;
    while (std::getline(list, line))
    {
        if (line.find("Corked: ") != std::string::npos)
            corked = line.find("Corked: yes") != std::string::npos;
        if (line.find("application.process.id = \"" + std::to_string(pid) + "\"") != std::string::npos)
            streams.push_back(corked);
    }
    return streams;
}

// Waits until the process's playback streams are as wanted: all of them
// corked, or one at least playing.
static bool waitForStreams(int pid, bool corked, double timeoutSeconds = 5)
{
    for (double waited = 0; waited < timeoutSeconds; waited += 0.05)
    {
        const std::vector<bool> streams = playbackStreamsOf(pid);
        const auto playing = std::count(streams.begin(), streams.end(), false);
        if (corked ? !streams.empty() && playing == 0 : playing > 0)
            return true;
        pause(0.05);
    }
    return false;
}

// The server opens its device before it listens, so that a client's first
// samples are not kept waiting for it; while nobody is connected the device
// is held still, so that the waiting server costs the audio daemon nothing,
// and it plays once a client has connected.
TEST(VoipServerIdle, HoldsItsDeviceStillUntilAClientConnects)
{
    const BareSink output("voip_wait_" + std::to_string(getpid()));
    ASSERT_TRUE(output.loaded()) << "could not load a null sink";
    const DefaultDevice sink(DefaultDevice::Sink, output.name());
    ASSERT_TRUE(sink.set());
    Program server("voip");
    server.writeLine("s");
    ASSERT_TRUE(server.waitForOutput(Listening)) << server.output() << harness::portTaken(Port);
    EXPECT_TRUE(waitForStreams(server.pid(), true))
        << "the waiting server's device plays on the audio daemon (streams, corked or not: "
        << playbackStreamsOf(server.pid()).size() << ")";

    const PeerSocket peer = PeerSocket::connectTo(Port);
    ASSERT_TRUE(peer.connected() && server.waitForOutput("Client connected: 127.0.0.1\n")) << server.output();
    EXPECT_TRUE(waitForStreams(server.pid(), false)) << "the server's device does not play once a client is connected";
}

// The silence a stream of the test's own plays on the output: a player at
// the daemon's default latency, as any program playing beside voip on the
// user's machine.
static const double ReferenceSeconds = 30;

// The client never plays, but the library opens its playback device with
// the recorder (before the start prompt). As a user runs the two copies on
// one machine, both on one output, beside another program that plays
// there: waiting at its prompt, the client puts no stream on it, and the
// output keeps the latency the server's idle device and the other program
// give it (a short latency meant for the capture drags a shared output
// down for every stream on it, and the daemon with it).
TEST(VoipClientIdle, PutsNoStreamOnTheOutputItSharesWithTheServer)
{
    const BareSink output("voip_idle_" + std::to_string(getpid()));
    ASSERT_TRUE(output.loaded()) << "could not load a null sink";
    const ScratchDir dir(Scratch);
    writeSine(dir.path() + "/silence.raw", 440, 0, ReferenceSeconds);
    HelperProcess player({"pacat", "--raw", "--format=s16le", "--channels=1", "--rate=44100",
                          "--device=" + output.name(), dir.path() + "/silence.raw"});
    Program server("voip", {{"PULSE_SINK", output.name()}});
    server.writeLine("s");
    ASSERT_TRUE(server.waitForOutput("waiting for connections...\n")) << server.output() << harness::portTaken(Port);
    // NOTE: PipeWire's server lists no configured latency for a sink: there
    // only the client's streams are checked.
    const bool latencyListed = !onPipeWire();
    const long withoutClient = latencyListed ? output.settledUsec() : 0;
    ASSERT_TRUE(!latencyListed || withoutClient > 0) << "the streams on the output never showed on its sink";

    Program client("voip", {{"PULSE_SINK", output.name()}});
    client.writeLine("c");
    ASSERT_TRUE(client.waitForOutput(AddressPrompt)) << client.output();
    client.writeLine("");
    ASSERT_TRUE(client.waitForOutput(StartPrompt)) << client.output();
    EXPECT_TRUE(playbackStreamsOf(client.pid()).empty()) << "the idle client plays on the audio daemon";
    if (!latencyListed)
        return;
    const long both = output.settledUsec();
    EXPECT_GE(both, withoutClient * 9 / 10)
        << "with the client waiting at its prompt the output runs at " << both << " us, without it at "
        << withoutClient << " us";
}

//------------------------------------------------------------------------------
// Quiet
//------------------------------------------------------------------------------

// A whole session, both roles, on the private daemon: recording, the
// transfer, the replay, the closing prompts. Neither program writes a line
// of the library's log.
TEST(VoipQuiet, ASessionWritesNoLineOfTheLibrarysLog)
{
    const ScratchDir dir(Scratch);
    Program server("voip", voipWithErrorsInto(dir.path() + "/server.err"), {}, "");
    server.writeLine("s");
    ASSERT_TRUE(server.waitForOutput(Listening)) << server.output() << harness::portTaken(Port);
    Program client("voip", voipWithErrorsInto(dir.path() + "/client.err"), {}, "");
    startRecording(client, "");
    ASSERT_TRUE(client.waitForOutput(RecordingPrompt)) << client.output();
    ASSERT_TRUE(server.waitForOutput("Client connected: 127.0.0.1\n")) << server.output();
    pause(0.5);                         // a take of some length; its sound does not matter here
    client.writeLine("");
    ASSERT_TRUE(client.waitForOutput(ExitPrompt)) << client.output();
    client.writeLine("");
    EXPECT_EQ(client.waitExit(10), 0);
    ASSERT_TRUE(server.waitForOutput("Press enter to replay the sound...", 15)) << server.output();
    server.writeLine("");
    ASSERT_TRUE(server.waitForOutput(ExitPrompt, 15)) << server.output();
    server.writeLine("");
    EXPECT_EQ(server.waitExit(10), 0);

    EXPECT_EQ(libraryLogLines(dir.path() + "/client.err"), "") << "the client's error output";
    EXPECT_EQ(libraryLogLines(dir.path() + "/server.err"), "") << "the server's error output";
}

// No device at all: the audio daemon is not there, and ALSA, which the
// library tries next, knows no device (an empty configuration). What the
// programs say is their own; the library's log stays off. (The library's
// own lines, "Failed to open the audio device", cannot be turned off.)
struct NoDeviceCase
{
    const char* name;
    const char* role;                   // the answer to the role question
    std::string transcriptEnd;          // what the program prints after the role question, in the end
};

static void PrintTo(const NoDeviceCase& c, std::ostream* out) { *out << c.name; }

class VoipQuietWithoutADevice : public testing::TestWithParam<NoDeviceCase> {};

TEST_P(VoipQuietWithoutADevice, WritesNoLineOfTheLibrarysLog)
{
    const NoDeviceCase& c = GetParam();
    const ScratchDir dir(Scratch);
    const std::map<std::string, std::string> env = {
        {"PULSE_SERVER", "unix:" + dir.path() + "/no-daemon"},
        {"ALSOFT_DRIVERS", "pulse,alsa"},
        {"ALSA_CONFIG_PATH", dir.file("asound.conf", "")}};
    Program program("voip", voipWithErrorsInto(dir.path() + "/voip.err"), env, "");
    program.writeLine(c.role);
    if (c.role == std::string("s"))
    {
        ASSERT_TRUE(program.waitForOutput(Listening)) << program.output() << harness::portTaken(Port);
        PeerSocket client = PeerSocket::connectTo(Port);
        ASSERT_TRUE(client.connected());
        client.sendPacket({2});
        client.close();
        ASSERT_TRUE(program.waitForOutput("Press enter to replay the sound...", 15)) << program.output();
        program.writeLine("");
    }
    else
    {
        ASSERT_TRUE(program.waitForOutput(AddressPrompt)) << program.output();
        program.writeLine("");
        if (program.waitForOutput(StartPrompt, 5))
            program.writeLine("");
    }
    if (program.waitForOutput(ExitPrompt, 15))
        program.writeLine("");
    EXPECT_EQ(program.waitExit(10), 0);
    EXPECT_EQ(program.output(), RolePrompt + c.transcriptEnd);
    EXPECT_EQ(libraryLogLines(dir.path() + "/voip.err"), "") << "the error output";
}

INSTANTIATE_TEST_SUITE_P(Voip, VoipQuietWithoutADevice, testing::Values(
    NoDeviceCase{"Server", "s", Listening + "Client connected: 127.0.0.1\n"
                 "No audio device could be opened: the sound is received but not played\n"
                 "Audio data has been 100% received!\nPress enter to replay the sound..." + ExitPrompt},
    NoDeviceCase{"Client", "c", AddressPrompt + StartPrompt + "Recording failed!\n" + ExitPrompt}),
    [](const testing::TestParamInfo<NoDeviceCase>& info) { return std::string(info.param.name); });

//------------------------------------------------------------------------------
// The user's own settings
//------------------------------------------------------------------------------

// The latency the server's device holds its own bare sink at, with the
// home and configuration folder given (and nothing else of the user's): a
// peer of the test's own connects, so that the server makes its stream,
// and sends nothing, so that the device plays only the silence it waits in.
static long serverDeviceUsec(const std::string& home, const std::string& configHome)
{
    const BareSink sink("voip_settings_" + std::to_string(getpid()));
    if (!sink.loaded())
        return -1;
    // The sink as the daemon's default: OpenAL Soft's PipeWire backend
    // reads no PULSE_SINK.
    const DefaultDevice output(DefaultDevice::Sink, sink.name());
    if (!output.set())
        return -1;
    Program server("voip", {{"HOME", home}, {"XDG_CONFIG_HOME", configHome}, {"ALSOFT_CONF", ""}});
    server.writeLine("s");
    if (!server.waitForOutput(Listening))
        return -1;
    const PeerSocket peer = PeerSocket::connectTo(Port);
    if (!peer.connected() || !server.waitForOutput("Client connected: 127.0.0.1\n"))
        return -1;
    return sink.settledUsec();
}

// The file beside the program sets short device periods (512 x 3). A user
// whose own file asks for long ones (2048 x 4) gets theirs: the idle
// device holds its output at a much longer latency than with no file of
// the user's. Both of the places the library looks for the user's file.
TEST(VoipUserSettings, TheUsersOwnFileWinsOverTheOneBesideTheProgram)
{
    if (onPipeWire())
        GTEST_SKIP() << "PipeWire's server lists no configured latency for a sink, which shows the device's periods";
    const ScratchDir plain(Scratch), configured(Scratch);
    const std::string longPeriods = "[general]\nperiod_size = 2048\nperiods = 4\n";
    commandOutput("mkdir -p " + plain.path() + "/config " + configured.path() + "/config");
    const long beside = serverDeviceUsec(plain.path(), plain.path() + "/config");
    ASSERT_GT(beside, 0) << "the server's device never showed on its sink" << harness::portTaken(Port);

    configured.file("config/alsoft.conf", longPeriods);
    const long xdg = serverDeviceUsec(configured.path(), configured.path() + "/config");
    commandOutput("rm " + configured.path() + "/config/alsoft.conf");
    configured.file(".alsoftrc", longPeriods);
    const long rc = serverDeviceUsec(configured.path(), configured.path() + "/config");

    EXPECT_GE(xdg, beside * 2) << "with the user's alsoft.conf the server's device holds " << xdg
                               << " us, with the file beside the program alone " << beside << " us";
    EXPECT_GE(rc, beside * 2) << "with the user's .alsoftrc the server's device holds " << rc
                              << " us, with the file beside the program alone " << beside << " us";
}

// The client's playback goes to no device, put ahead of the drivers the
// user chose; the capture still comes from those. A user whose file names
// ALSA, where ALSA knows no device (an empty configuration), records
// nothing; with no file of the user's, the same client records from the
// audio daemon.
TEST(VoipUserSettings, TheDriversInTheUsersFileStillChooseTheCapture)
{
    struct Case
    {
        std::string usersFile;
        std::string expected;
    };
    const Case cases[] = {{"", "Connected to server 127.0.0.1\n"},
                          {"[general]\ndrivers = alsa\n", "Recording failed!\n"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.usersFile.empty() ? "no file of the user's" : "the user's file names ALSA");
        const ScratchDir home(Scratch);
        commandOutput("mkdir -p " + home.path() + "/config");
        if (!c.usersFile.empty())
            home.file("config/alsoft.conf", c.usersFile);
        PeerListener server(Port, true);
        ASSERT_TRUE(server.listening()) << harness::portTaken(Port);
        Program client("voip", {{"HOME", home.path()}, {"XDG_CONFIG_HOME", home.path() + "/config"},
                                {"ALSOFT_CONF", ""}, {"ALSOFT_DRIVERS", ""},
                                {"ALSA_CONFIG_PATH", home.file("asound.conf", "")}});
        startRecording(client, "");
        ASSERT_TRUE(client.waitForOutput(c.expected)) << client.output();
        if (c.expected != "Recording failed!\n")
            client.writeLine("");
        ASSERT_TRUE(client.waitForOutput(ExitPrompt)) << client.output();
        client.writeLine("");
        EXPECT_EQ(client.waitExit(10), 0);
    }
}
