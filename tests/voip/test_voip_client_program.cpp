// test_voip_client_program.cpp - the real voip client under faults on port
// 2435: a server that accepts and never reads, and server names that name
// no machine or do not fit the address field, which must not reach the
// local listener; and what its idle playback device asks of the output it
// shares with the server.

#include "dialogue.h"
#include "harness.h"
#include "monitor.h"
#include "peer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <sstream>

using namespace harness;

static const unsigned short Port = 2435;
// The bytes the client has written to its connection to port 2435 that the
// server has not acknowledged (tx_queue in /proc/net/tcp); -1 when there is
// no such connection.
static long clientSendQueue()
{
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);                   // the heading
    while (std::getline(table, line))
    {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues;
        fields >> slot >> local >> remote >> state >> queues;
        if (remote.size() > 5 && std::stoul(remote.substr(remote.size() - 4), nullptr, 16) == Port && state == "01")
            return std::stol(queues.substr(0, queues.find(':')), nullptr, 16);
    }
    return -1;
}

// Waits until the client's connection is full: it holds unacknowledged data
// that has not grown for a second, while recording delivers every 20 ms.
static bool waitForFullConnection(double timeoutSeconds)
{
    long last = -1;
    double steady = 0;
    for (double waited = 0; waited < timeoutSeconds; waited += 0.1)
    {
        const long queue = clientSendQueue();
        steady = queue > 0 && queue == last ? steady + 0.1 : 0;
        if (steady >= 1.0)
            return true;
        last = queue;
        pause(0.1);
    }
    return false;
}

TEST(VoipClientFaults, EnterEndsTheRecordingWhenTheServerNeverReads)
{
    PeerListener server(Port, false, true);
    ASSERT_TRUE(server.listening()) << harness::portTaken(Port);
    Program program("voip");
    startRecording(program, "");
    PeerSocket connection = server.accept();
    ASSERT_TRUE(connection.connected()) << program.output();
    ASSERT_TRUE(program.waitForOutput(RecordingPrompt)) << program.output();
    ASSERT_TRUE(waitForFullConnection(30)) << "the recording never filled the connection";

    program.writeLine("");
    ASSERT_TRUE(program.waitForOutput(ExitPrompt, 2)) << "Enter did not end the recording: " << program.output();
    program.writeLine("");
    EXPECT_EQ(program.waitExit(10), 0);
    EXPECT_EQ(program.output(), RolePrompt + AddressPrompt + StartPrompt + "Connected to server 127.0.0.1\n" +
                                    RecordingPrompt + ExitPrompt);

    // What the connection took is whole audio packets; the one cut off when
    // the client gave up ends the stream.
    std::size_t packets = 0;
    while (const std::optional<Bytes> packet = connection.receivePacket(5))
    {
        ASSERT_FALSE(packet->empty());
        ASSERT_EQ((*packet)[0], 1) << "packet " << packets << " is not audio: the framing broke";
        ASSERT_EQ(packet->size() % 2, 1u) << "packet " << packets << " carries half a sample";
        ++packets;
    }
    EXPECT_GT(packets, 0u);
}

struct NowhereCase
{
    const char* name;
    std::string line;
};

static void PrintTo(const NowhereCase& c, std::ostream* out) { *out << c.name; }

class VoipClientNowhere : public testing::TestWithParam<NowhereCase> {};

TEST_P(VoipClientNowhere, FailsTheRecordingAndReachesNoLocalListener)
{
    PeerListener local(Port, true);      // all interfaces: where 0.0.0.0 leads
    ASSERT_TRUE(local.listening()) << harness::portTaken(Port);
    Program program("voip");
    startRecording(program, GetParam().line);
    ASSERT_TRUE(program.waitForOutput("Recording", 10)) << program.output();   // failed, or under way
    if (!program.waitForOutput(ExitPrompt, 2))
        program.writeLine("");           // it records: stop it, so that the transcript shows it
    ASSERT_TRUE(program.waitForOutput(ExitPrompt, 10)) << program.output();
    program.writeLine("");
    EXPECT_EQ(program.waitExit(10), 0);
    EXPECT_EQ(program.output(), RolePrompt + AddressPrompt + StartPrompt + "Recording failed!\n" + ExitPrompt);
    // A connection would have been made before "Recording failed!", and
    // the kernel keeps it queued for accept.
    EXPECT_FALSE(local.accept(0.2).connected()) << "the client connected to this machine";
}

INSTANTIATE_TEST_SUITE_P(Voip, VoipClientNowhere, testing::Values(
    NowhereCase{"UnknownName", "nosuch.invalid"},
    NowhereCase{"NameCutTo15", "myserver.example"},
    NowhereCase{"NameEndingInCR", "localhost\r"},
    NowhereCase{"LeadingNul", std::string(1, '\0') + "127.0.0.1"},
    NowhereCase{"NumericZero", "0"},
    NowhereCase{"ZeroAddressAndBlank", "0.0.0.0 "},
    // Longer than the field: cut to 15 characters, both would be this machine.
    NowhereCase{"AddressPastItsField", "127.000.000.0012"},
    NowhereCase{"BlanksPastTheField", "127.0.0.1       x"}),
    [](const testing::TestParamInfo<NowhereCase>& info) { return std::string(info.param.name); });

//------------------------------------------------------------------------------
// The idle playback device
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

// The client never plays, but the library opens its playback device with
// the recorder. Idle at its prompts it must ask no more of the output than
// the server's idle device (the same library, the same settings): a short
// latency meant for the capture drags a shared output down for every
// stream on it.
TEST(VoipClientIdle, PlaybackDeviceAsksNoMoreOfTheOutputThanTheServers)
{
    const std::string tag = std::to_string(getpid());
    const BareSink clientSink("voip_idle_client_" + tag), serverSink("voip_idle_server_" + tag);
    ASSERT_TRUE(clientSink.loaded() && serverSink.loaded()) << "could not load a null sink";

    Program server("voip", {{"PULSE_SINK", serverSink.name()}});
    server.writeLine("s");
    ASSERT_TRUE(server.waitForOutput("waiting for connections...\n")) << server.output() << harness::portTaken(Port);
    Program client("voip", {{"PULSE_SINK", clientSink.name()}});
    client.writeLine("c");
    ASSERT_TRUE(client.waitForOutput(AddressPrompt)) << client.output();
    client.writeLine("");
    ASSERT_TRUE(client.waitForOutput(StartPrompt)) << client.output();

    const long serverUsec = serverSink.settledUsec(), clientUsec = clientSink.settledUsec();
    ASSERT_GT(serverUsec, 0) << "the server's idle device never showed on its sink";
    ASSERT_GT(clientUsec, 0) << "the client's idle device never showed on its sink";
    EXPECT_GE(clientUsec, serverUsec * 9 / 10)
        << "waiting at its prompt, the client holds its output at " << clientUsec << " us, the server at " << serverUsec
        << " us";
}
