// test_voip_client_program.cpp - the real voip client under faults on port
// 2435: a server that accepts and never reads, server names that name no
// machine or do not fit the address field, which must not reach the local
// listener, and a microphone that dies while it records.

#include "dialogue.h"
#include "harness.h"
#include "monitor.h"
#include "peer.h"

#include <unistd.h>

#include <gtest/gtest.h>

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
// A microphone that dies
//------------------------------------------------------------------------------

static const std::string MicrophoneLost =
    "The microphone stopped delivering sound: the recording ends here, incomplete";

// The value of a "Key: value" line, or of a property line (key = "value"),
// when the line is one.
static std::optional<std::string> fieldOf(const std::string& line, const std::string& key)
{
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, key.size(), key) != 0)
        return std::nullopt;
    std::string value = line.substr(start + key.size());
    value.erase(0, value.find_first_not_of(" :=\t\""));
    value.erase(value.find_last_not_of(" \t\"") + 1);
    return value;
}

// The audio daemon's source that a process records from: its name, the
// module that made it and, for a monitor, the sink it monitors.
struct RecordedSource
{
    std::string name, ownerModule, monitorOf;
};

static std::optional<RecordedSource> sourceRecordedBy(int pid)
{
    std::istringstream outputs(commandOutput("pactl list source-outputs"));
    std::string line, sourceIndex, index;
    while (std::getline(outputs, line))
    {
        if (const auto source = fieldOf(line, "Source:"))
            sourceIndex = *source;
        if (const auto process = fieldOf(line, "application.process.id"); process && *process == std::to_string(pid))
            index = sourceIndex;
    }
    if (index.empty())
        return std::nullopt;
    std::istringstream sources(commandOutput("pactl list sources"));
    std::optional<RecordedSource> found;
    bool ours = false;
    while (std::getline(sources, line))
    {
        if (line.rfind("Source #", 0) == 0)
        {
            ours = line == "Source #" + index;
            if (ours)
                found = RecordedSource();
        }
        if (!ours)
            continue;
        if (const auto name = fieldOf(line, "Name:"))
            found->name = *name;
        if (const auto module = fieldOf(line, "Owner Module:"))
            found->ownerModule = *module;
        if (const auto sink = fieldOf(line, "Monitor of Sink:"))
            found->monitorOf = *sink;
    }
    return found;
}

struct DeathCase
{
    const char* name;
    std::string (*command)(const RecordedSource& source);    // the pactl line that kills it
};

static void PrintTo(const DeathCase& c, std::ostream* out) { *out << c.name; }

class VoipClientMicrophoneDies : public testing::TestWithParam<DeathCase> {};

// Recording goes on while the test's own sink feeds the client; then the
// source is taken away from under it. The client says so without waiting
// for Enter, and after Enter the server has had audio and never the end
// packet: the take is not complete.
TEST_P(VoipClientMicrophoneDies, SaysSoAndNeverTellsTheServerTheTakeIsComplete)
{
    if (onPipeWire())
        GTEST_SKIP() << "on PipeWire's server the client's recording kept delivering when its source was unloaded or"
                        " suspended: the test cannot take the microphone away there";
    const NullSink microphone("voip_microphone_" + std::to_string(getpid()));
    ASSERT_TRUE(microphone.loaded()) << "could not load a null sink";
    const DefaultDevice recorded(DefaultDevice::Source, microphone.monitor());
    ASSERT_TRUE(recorded.set()) << "the daemon did not take the test's sink as its default source";
    PeerListener server(Port, true);
    ASSERT_TRUE(server.listening()) << harness::portTaken(Port);
    Program program("voip", {{"PULSE_SOURCE", microphone.monitor()}});
    startRecording(program, "");
    PeerSocket connection = server.accept();
    ASSERT_TRUE(connection.connected()) << program.output();
    ASSERT_TRUE(program.waitForOutput(RecordingPrompt)) << program.output();

    // A live microphone first: a tenth of a second of samples arrives.
    std::size_t samples = 0;
    while (samples < 4410)
    {
        const std::optional<Bytes> packet = connection.receivePacket();
        ASSERT_TRUE(packet.has_value()) << "the audio packets never came";
        samples += (packet->size() - 1) / 2;
    }
    const std::optional<RecordedSource> source = sourceRecordedBy(program.pid());
    ASSERT_TRUE(source.has_value()) << "the daemon lists no record stream of the client";
    ASSERT_EQ(source->name, microphone.monitor()) << "the client records another source";
    commandOutput(GetParam().command(*source));

    // Said while the user has not pressed Enter yet. A recording the daemon
    // moves to another source when its own goes (OpenAL Soft 1.24 lets it)
    // goes on from there: that microphone did not die.
    for (int poll = 0; poll < 200 && !program.waitForOutput(MicrophoneLost, 0.1); ++poll)
    {
        const std::optional<RecordedSource> now = sourceRecordedBy(program.pid());
        if (now.has_value() && now->name != microphone.monitor())
            GTEST_SKIP() << "the daemon moved the recording to " << now->name << " when its source went";
    }
    ASSERT_TRUE(program.waitForOutput(MicrophoneLost, 0.1)) << program.output();
    program.writeLine("");
    ASSERT_TRUE(program.waitForOutput(ExitPrompt, 10)) << program.output();
    program.writeLine("");
    EXPECT_EQ(program.waitExit(10), 0);
    EXPECT_EQ(program.output(), RolePrompt + AddressPrompt + StartPrompt + "Connected to server 127.0.0.1\n" +
                                    RecordingPrompt + "\n" + MicrophoneLost + "\n" + ExitPrompt);

    // What is left on the connection is audio, and it ends without the end
    // packet.
    while (const std::optional<Bytes> packet = connection.receivePacket(5))
    {
        ASSERT_FALSE(packet->empty());
        ASSERT_NE((*packet)[0], 2) << "the client told the server the take was complete";
        ASSERT_EQ((*packet)[0], 1) << "a packet that is not audio";
    }
    EXPECT_TRUE(connection.waitClosed(1)) << "the client did not disconnect";
}

INSTANTIATE_TEST_SUITE_P(Voip, VoipClientMicrophoneDies, testing::Values(
    // The device goes away, as when a USB microphone is pulled out.
    DeathCase{"Unplugged", [](const RecordedSource& s) { return "pactl unload-module " + s.ownerModule; }},
    // The device stays but delivers nothing (the daemon suspends it).
    DeathCase{"Suspended", [](const RecordedSource& s) { return "pactl suspend-sink " + s.monitorOf + " 1"; }}),
    [](const testing::TestParamInfo<DeathCase>& info) { return std::string(info.param.name); });
