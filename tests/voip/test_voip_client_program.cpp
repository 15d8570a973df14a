// test_voip_client_program.cpp - the real voip client under faults on port
// 2435: a server that accepts and never reads, and server names that name
// no machine or do not fit the address field, which must not reach the
// local listener.

#include "dialogue.h"
#include "harness.h"
#include "peer.h"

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
