// test_voip_program.cpp - the real voip binary against the test's own
// scripted peer on port 2435: the role answer, the server's transcript byte
// for byte (also with no audio device), and the client's connection,
// packets and failures.

#include "dialogue.h"
#include "harness.h"
#include "monitor.h"
#include "peer.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

using namespace harness;

static const unsigned short Port = 2435;
static const std::string Listening = "Server is listening to port 2435, waiting for connections...\n";
static const std::string Connected = "Client connected: 127.0.0.1\n";
static const std::string ReplayPrompt = "Press enter to replay the sound...";

// Connects to the server the program runs, retrying while it starts up.
static PeerSocket connectToServer()
{
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        PeerSocket socket = PeerSocket::connectTo(Port);
        if (socket.connected())
            return socket;
        pause(0.05);
    }
    return PeerSocket();
}

// Ends a program at its closing prompt and checks its exit status.
static void answerExitPrompt(Program& program)
{
    ASSERT_TRUE(program.waitForOutput(ExitPrompt, 20)) << program.output();
    program.writeLine("");
    EXPECT_EQ(program.waitExit(10), 0);
}

//------------------------------------------------------------------------------
// Role answer
//------------------------------------------------------------------------------

struct RoleCase
{
    const char* line;
    bool server;
};

static void PrintTo(const RoleCase& c, std::ostream* out) { *out << '"' << c.line << '"'; }

class VoipRoleAnswer : public testing::TestWithParam<RoleCase> {};

TEST_P(VoipRoleAnswer, OnlyALeadingLowerCaseSIsTheServer)
{
    Program program("voip");
    program.writeLine(GetParam().line);
    if (GetParam().server)
    {
        ASSERT_TRUE(program.waitForOutput(Listening)) << program.output() << harness::portTaken(Port);
        connectToServer().close();       // a client that leaves at once
        ASSERT_TRUE(program.waitForOutput(ReplayPrompt)) << program.output();
        program.closeInput();
        EXPECT_EQ(program.waitExit(10), 0);
        EXPECT_EQ(program.output(), RolePrompt + Listening + Connected + ReplayPrompt + ExitPrompt);
    }
    else
    {
        ASSERT_TRUE(program.waitForOutput(AddressPrompt)) << program.output();
        program.closeInput();            // end of input at the address prompt ends it
        EXPECT_EQ(program.waitExit(10), 0);
        EXPECT_EQ(program.output(), RolePrompt + AddressPrompt);
    }
}

INSTANTIATE_TEST_SUITE_P(Voip, VoipRoleAnswer, testing::Values(
    RoleCase{"s", true}, RoleCase{"server", true}, RoleCase{"sc", true},
    RoleCase{"S", false}, RoleCase{" s", false}, RoleCase{"", false},
    RoleCase{"c", false}, RoleCase{"x", false}));

//------------------------------------------------------------------------------
// Server
//------------------------------------------------------------------------------

struct ServerCase
{
    const char* name;
    std::vector<Bytes> packets;      // sent after the tone; the client then closes
    bool secondClient;               // a second client connects and sends an end packet
    std::string report;              // what the server prints about the transfer
};

static void PrintTo(const ServerCase& c, std::ostream* out) { *out << c.name; }

class VoipServerTranscript : public testing::TestWithParam<ServerCase> {};

TEST_P(VoipServerTranscript, ByteForByteAndStatusZero)
{
    const ServerCase& c = GetParam();
    Program program("voip");
    program.writeLine("s");
    ASSERT_TRUE(program.waitForOutput(Listening)) << program.output() << harness::portTaken(Port);
    PeerSocket client = connectToServer();
    ASSERT_TRUE(client.connected());
    ASSERT_TRUE(program.waitForOutput(Connected)) << program.output();

    PeerSocket second;
    if (c.secondClient)
    {
        second = connectToServer();     // the kernel takes it; the server never does
        second.sendPacket({2});
        pause(0.3);
    }
    for (int i = 0; i < 5; ++i)
        client.sendPacket(audioPacket(rampSamples(4410, i * 4410)));
    for (const Bytes& packet : c.packets)
        client.sendPacket(packet);
    client.close();

    ASSERT_TRUE(program.waitForOutput(ReplayPrompt, 15)) << program.output();
    program.writeLine("text typed here is ignored");
    answerExitPrompt(program);
    EXPECT_EQ(program.output(), RolePrompt + Listening + Connected + c.report + ReplayPrompt + ExitPrompt);
}

INSTANTIATE_TEST_SUITE_P(Voip, VoipServerTranscript, testing::Values(
    ServerCase{"EndPacket", {{2}}, false, "Audio data has been 100% received!\n"},
    ServerCase{"InvalidPacket", {{9}, {2}}, false, "Invalid packet received...\n"},
    ServerCase{"EmptyPacket", {{}}, false, "Invalid packet received...\n"},
    ServerCase{"ClientVanishes", {}, false, ""},
    ServerCase{"SecondClientNeverServed", {}, true, ""}),
    [](const testing::TestParamInfo<ServerCase>& info) { return std::string(info.param.name); });

// A socket file whose daemon has gone: connecting to it is refused.
class DeadSocket
{
public:
    DeadSocket()
    {
        if (dir_.path().empty())
            return;
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s/native", dir_.path().c_str());
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            path_ = address.sun_path;
        if (fd >= 0)
            close(fd);              // never listened on: a connect is refused
    }
    const std::string& path() const { return path_; }

private:
    const ScratchDir dir_{"/tmp/test_voip_dead"};
    std::string path_;
};

// With no audio daemon to reach, the library opens no device. The server
// says so once, receives as always, keeps its dialogue, and Enter at the
// replay prompt leads straight to the closing prompt.
TEST(VoipServer, WithoutAnAudioDeviceSaysSoAndEndsOnEnter)
{
    const DeadSocket daemon;
    ASSERT_FALSE(daemon.path().empty()) << "could not make a socket file";
    Program program("voip", {{"PULSE_SERVER", "unix:" + daemon.path()}});
    program.writeLine("s");
    ASSERT_TRUE(program.waitForOutput(Listening)) << program.output() << harness::portTaken(Port);
    PeerSocket client = connectToServer();
    ASSERT_TRUE(client.connected());
    for (int i = 0; i < 5; ++i)
        client.sendPacket(audioPacket(rampSamples(4410, i * 4410)));
    client.sendPacket({2});
    client.close();             // first: the side that closes first keeps the wait state, and port 2435 must not
    ASSERT_TRUE(program.waitForOutput(ReplayPrompt, 15)) << program.output();

    program.writeLine("");
    ASSERT_TRUE(program.waitForOutput(ExitPrompt, 5)) << "Enter at the replay prompt did not end the role: "
                                                      << program.output();
    program.writeLine("");
    EXPECT_EQ(program.waitExit(10), 0) << "(a sanitizer's report ends the program with another status)";
    EXPECT_EQ(program.output(), RolePrompt + Listening + Connected +
                                    "No audio device could be opened: the sound is received but not played\n"
                                    "Audio data has been 100% received!\n" + ReplayPrompt + ExitPrompt);
}

// Another program holds the port (in the tests' own network namespace):
// the server says so in its own words before the closing prompt, and the
// program does not end as a success.
TEST(VoipServer, PortTakenIsSaidAndEndsAsAFailure)
{
    PeerListener squatter(Port, true);
    ASSERT_TRUE(squatter.listening()) << harness::portTaken(Port);
    Program program("voip");
    program.writeLine("s");
    ASSERT_TRUE(program.waitForOutput(ExitPrompt, 20)) << program.output();
    program.writeLine("");
    const std::optional<int> status = program.waitExit(10);
    ASSERT_TRUE(status.has_value()) << "the program did not end";
    EXPECT_NE(*status, 0) << "a server that could not listen ended as a success";
    EXPECT_EQ(program.output(), RolePrompt + "Could not listen on port 2435: another program may be using it\n" + ExitPrompt);
}

// OpenAL Soft's settings (here a file named by ALSOFT_CONF, read after the
// one beside the program) ask for device periods far past any sound card's:
// the replay still ends within the take's length and a little, and Enter
// leads to the closing prompt.
TEST(VoipServer, AnAbsurdDevicePeriodNeverHoldsTheReplay)
{
    const std::string conf = "/tmp/voip_absurd_" + std::to_string(getpid()) + ".conf";
    std::FILE* file = std::fopen(conf.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("[general]\nperiod_size = 8192\nperiods = 16\n", file);
    std::fclose(file);
    Program program("voip", {{"ALSOFT_CONF", conf}});
    program.writeLine("s");
    ASSERT_TRUE(program.waitForOutput(Listening)) << program.output() << harness::portTaken(Port);
    PeerSocket client = connectToServer();
    ASSERT_TRUE(client.connected());
    for (int i = 0; i < 10; ++i)                 // a second
        client.sendPacket(audioPacket(rampSamples(4410, i * 4410)));
    client.sendPacket({2});
    client.close();
    ASSERT_TRUE(program.waitForOutput(ReplayPrompt, 15)) << program.output();
    program.writeLine("");
    const bool ended = program.waitForOutput(ExitPrompt, 15);
    std::remove(conf.c_str());
    ASSERT_TRUE(ended) << "the replay of a second's take did not end: " << program.output();
    program.writeLine("");
    EXPECT_EQ(program.waitExit(10), 0);
}

//------------------------------------------------------------------------------
// Client
//------------------------------------------------------------------------------

TEST(VoipClient, NoServerListeningFailsTheRecording)
{
    Program program("voip");
    startRecording(program, "");
    answerExitPrompt(program);
    EXPECT_EQ(program.output(), RolePrompt + AddressPrompt + StartPrompt + "Recording failed!\n" + ExitPrompt)
        << harness::portTaken(Port);
}

struct AddressCase
{
    const char* line;
    const char* used;     // the text the client connects with and reports
};

static void PrintTo(const AddressCase& c, std::ostream* out) { *out << '"' << c.line << '"'; }

class VoipClientAddress : public testing::TestWithParam<AddressCase> {};

TEST_P(VoipClientAddress, SendsAudioPacketsThenTheEndPacket)
{
    PeerListener server(Port, true);
    ASSERT_TRUE(server.listening()) << harness::portTaken(Port);
    Program program("voip");
    startRecording(program, GetParam().line);
    PeerSocket connection = server.accept();
    ASSERT_TRUE(connection.connected()) << program.output();
    const std::string connected = std::string("Connected to server ") + GetParam().used + "\n";
    ASSERT_TRUE(program.waitForOutput(connected + RecordingPrompt)) << program.output();

    // Audio packets while recording: the type byte, then whole samples.
    for (int i = 0; i < 3; ++i)
    {
        const std::optional<Bytes> packet = connection.receivePacket();
        ASSERT_TRUE(packet.has_value()) << "no audio packet " << i;
        ASSERT_FALSE(packet->empty());
        EXPECT_EQ((*packet)[0], 1) << "packet " << i << " is not audio";
        EXPECT_EQ(packet->size() % 2, 1u) << "packet " << i << " carries half a sample";
        EXPECT_GT(packet->size(), 1u) << "packet " << i << " carries no sample";
    }

    // Enter stops: the rest of the audio, then exactly the end packet, then
    // the connection closes.
    program.writeLine("");
    std::optional<Bytes> packet = connection.receivePacket();
    while (packet && !packet->empty() && (*packet)[0] == 1)
        packet = connection.receivePacket();
    ASSERT_TRUE(packet.has_value()) << "no end packet";
    EXPECT_EQ(*packet, Bytes{2}) << "the end packet is the type byte alone";
    EXPECT_TRUE(connection.waitClosed()) << "the client did not disconnect";
    answerExitPrompt(program);
    EXPECT_EQ(program.output(), RolePrompt + AddressPrompt + StartPrompt + connected + RecordingPrompt + ExitPrompt);
}

INSTANTIATE_TEST_SUITE_P(Voip, VoipClientAddress, testing::Values(
    AddressCase{"", "127.0.0.1"},
    AddressCase{"127.000.000.001", "127.000.000.001"}));    // 15 characters, the whole field

// The recorder hands its samples over every 5 ms, and every delivery is
// one packet: a sample waits that long at most before it is sent (a
// recorder at the library's default would send 100 ms at a time). The
// source plays in real time, so a stretch of its sound can never come in
// more packets than the interval allows; a busy machine only merges
// deliveries, never splits them. So the test reads 4 s of sound past the
// start-up and judges the steadiest half second of it, the one carried
// by the most packets: there the packets carry about 5 ms each, and the
// median gap between two is about 5 ms (not a burst of them now and then).
TEST(VoipClient, PacketsComeEveryFiveMilliseconds)
{
    const double IntervalMs = 5, StartUpMs = 500, TakeMs = 4000, StretchMs = 500;
    const std::string sink = "voip_pace_" + std::to_string(getpid());
    std::string module = commandOutput("pactl load-module module-null-sink sink_name=" + sink);
    ASSERT_FALSE(module.empty()) << "could not load a null sink";
    module = module.substr(0, module.find('\n'));
    {
        // The monitor of a null sink delivers only while something plays into it.
        HelperProcess player({"pacat", "--device=" + sink, "--format=s16le", "--rate=44100", "--channels=1",
                              "--raw", "/dev/zero"});
        PeerListener server(Port, true);
        ASSERT_TRUE(server.listening()) << harness::portTaken(Port);
        const DefaultDevice microphone(DefaultDevice::Source, sink + ".monitor");
        ASSERT_TRUE(microphone.set()) << "the audio daemon did not take the test's source as its default";
        Program program("voip");
        startRecording(program, "");
        PeerSocket connection = server.accept();
        ASSERT_TRUE(connection.connected()) << program.output();

        // Each packet past the start-up: the sound it carries and the time
        // since the one before it.
        using Clock = std::chrono::steady_clock;
        std::vector<double> packetMs, gapsMs;
        Clock::time_point last;
        for (double received = 0; received < StartUpMs + TakeMs;)
        {
            const std::optional<Bytes> packet = connection.receivePacket();
            ASSERT_TRUE(packet.has_value()) << "the audio packets stopped";
            const Clock::time_point now = Clock::now();
            const double ms = 1000.0 * double((packet->size() - 1) / 2) / 44100;
            received += ms;
            if (received > StartUpMs)
            {
                packetMs.push_back(ms);
                gapsMs.push_back(std::chrono::duration<double, std::milli>(now - last).count());
            }
            last = now;
        }
        program.writeLine("");
        answerExitPrompt(program);

        // The steadiest stretch: from each packet, the ones that carry the
        // next half second; the stretch with the most of them.
        size_t first = 0, count = 0;
        for (size_t begin = 0; begin < packetMs.size(); ++begin)
        {
            size_t end = begin;
            for (double sound = 0; end < packetMs.size() && sound < StretchMs; ++end)
                sound += packetMs[end];
            if (end == packetMs.size())
                break;
            if (end - begin > count)
                first = begin, count = end - begin;
        }
        ASSERT_GT(count, 0u) << "no half second of sound came";
        double sound = 0;
        for (size_t i = first; i < first + count; ++i)
            sound += packetMs[i];
        std::vector<double> gaps(gapsMs.begin() + first, gapsMs.begin() + first + count);
        std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
        const double size = sound / count, gap = gaps[gaps.size() / 2];
        EXPECT_NEAR(size, IntervalMs, IntervalMs / 2) << "the steadiest half second came in " << count
                                                      << " packets of " << size << " ms of sound on average";
        EXPECT_NEAR(gap, IntervalMs, IntervalMs / 2) << "the median gap between its packets is " << gap << " ms";
    }
    commandOutput("pactl unload-module " + module);
}

TEST(VoipClient, ServerVanishingWhileRecordingEndsQuietly)
{
    PeerListener server(Port, true);
    ASSERT_TRUE(server.listening()) << harness::portTaken(Port);
    Program program("voip");
    startRecording(program, "");
    PeerSocket connection = server.accept();
    ASSERT_TRUE(connection.receivePacket().has_value());
    connection.close();
    pause(1.0);                          // the client's sends fail meanwhile
    ASSERT_TRUE(program.running()) << "a failed send ended the client";
    program.writeLine("");
    answerExitPrompt(program);
    EXPECT_EQ(program.output(), RolePrompt + AddressPrompt + StartPrompt + "Connected to server 127.0.0.1\n" +
                                    RecordingPrompt + ExitPrompt);
}
