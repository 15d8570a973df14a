// test_netmessage.cpp - netmessage on loopback port 50001: two real copies
// over TCP and over UDP with their whole transcripts, the answer rules, a
// client without a server, end of input at the questions, and fake peers
// that check the bytes on the wire, send control bytes or an oversized
// datagram.

#include "harness.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

using namespace harness;

static const unsigned short Port = 50001;
static const std::string ProtocolPrompt = "Do you want to use TCP (t) or UDP (u)? ";
static const std::string RolePrompt = "Do you want to be a server (s) or a client (c)? ";
static const std::string Questions = ProtocolPrompt + RolePrompt;
static const std::string AddressPrompt = "Type the address or name of the server to connect to [127.0.0.1]: ";
static const std::string ExitPrompt = "Press enter to exit...";
static const std::string TcpListening = "Server is listening to port 50001, waiting for connections... \n";
static const std::string UdpListening = "Server is listening to port 50001, waiting for a message...\n";
static const std::string ServerMessage = "Hi, I'm the server";
static const std::string ClientMessage = "Hi, I'm a client";

// A copy of netmessage that has been given its answers, one line each.
static std::unique_ptr<Program> startWith(std::initializer_list<const char*> lines)
{
    auto program = std::make_unique<Program>("netmessage");
    for (const char* line : lines)
        program->writeLine(line);
    return program;
}

// Presses Enter at the closing prompt and expects the end with status 0.
static void finish(Program& program)
{
    ASSERT_TRUE(program.waitForOutput(ExitPrompt)) << program.output();
    program.writeLine("");
    EXPECT_EQ(program.waitExit(), 0);
}

//------------------------------------------------------------------------------
// POSIX sockets for the fake peers
//------------------------------------------------------------------------------

class Socket
{
public:
    explicit Socket(int type) : fd_(socket(AF_INET, type, 0)) {}
    explicit Socket(int fd, bool) : fd_(fd) {}
    ~Socket() { close(); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }
    void close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

static sockaddr_in loopback(unsigned short port)
{
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

static bool readable(int fd, double seconds)
{
    pollfd p = {fd, POLLIN, 0};
    return poll(&p, 1, int(seconds * 1000)) == 1;
}

// What the peer has sent, read until the line stays quiet for a while or
// the peer closes it.
static std::string receiveUntilQuiet(int fd, double quietSeconds = 0.5)
{
    std::string bytes;
    while (readable(fd, quietSeconds))
    {
        char chunk[512];
        const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            break;
        bytes.append(chunk, std::size_t(n));
    }
    return bytes;
}

static void sendAll(int fd, const std::string& bytes)
{
    ASSERT_EQ(send(fd, bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
}

//------------------------------------------------------------------------------
// Two copies
//------------------------------------------------------------------------------

TEST(NetMessage, TcpCopiesExchangeTheirGreetings)
{
    auto server = startWith({"t", "s"});
    ASSERT_TRUE(server->waitForOutput(TcpListening)) << server->output() << harness::portTaken(Port);
    auto client = startWith({"t", "c", ""});        // the default address

    // NOTE: the client ends first, so the connection's wait state after the
    // close lands on its side and port 50001 is free for the next test.
    finish(*client);
    finish(*server);
    EXPECT_EQ(server->output(), Questions + TcpListening +
              "Client connected: 127.0.0.1\n"
              "Message sent to the client: \"Hi, I'm the server\"\n"
              "Answer received from the client: \"Hi, I'm a client\"\n" + ExitPrompt);
    EXPECT_EQ(client->output(), Questions + AddressPrompt +
              "Connected to server 127.0.0.1\n"
              "Message received from the server: \"Hi, I'm the server\"\n"
              "Message sent to the server: \"Hi, I'm a client\"\n" + ExitPrompt);
}

TEST(NetMessage, UdpCopiesExchangeTheirGreetings)
{
    auto server = startWith({"u", "s"});
    ASSERT_TRUE(server->waitForOutput(UdpListening)) << server->output() << harness::portTaken(Port, true);
    auto client = startWith({"u", "c", "localhost"});   // a name, resolved by the library

    finish(*client);
    finish(*server);
    EXPECT_EQ(server->output(), Questions + UdpListening +
              "Message received from client 127.0.0.1: \"Hi, I'm a client\"\n"
              "Message sent to the client: \"Hi, I'm the server\"\n" + ExitPrompt);
    EXPECT_EQ(client->output(), Questions + AddressPrompt +
              "Message sent to the server: \"Hi, I'm a client\"\n"
              "Message received from 127.0.0.1: \"Hi, I'm the server\"\n" + ExitPrompt);
}

TEST(NetMessage, TcpClientWithoutServerPrintsOnlyTheClosingPrompt)
{
    auto client = startWith({"t", "c", ""});
    finish(*client);
    EXPECT_EQ(client->output(), Questions + AddressPrompt + ExitPrompt);
}

//------------------------------------------------------------------------------
// Answers
//------------------------------------------------------------------------------

// What each role shows first, with nobody on the other side: the servers
// wait, the TCP client fails to connect, the UDP client sends and waits.
static const std::string TcpServer = TcpListening;
static const std::string UdpServer = UdpListening;
static const std::string TcpClient = AddressPrompt + ExitPrompt;
static const std::string UdpClient = AddressPrompt + "Message sent to the server: \"Hi, I'm a client\"\n";

struct AnswerCase
{
    const char* protocol;
    const char* role;
    const std::string* shown;
};

static void PrintTo(const AnswerCase& c, std::ostream* out) { *out << '"' << c.protocol << "\", \"" << c.role << '"'; }

class NetMessageAnswers : public testing::TestWithParam<AnswerCase> {};

TEST_P(NetMessageAnswers, OnlyLowerCaseTAndSPickTcpAndServer)
{
    const AnswerCase& c = GetParam();
    auto program = startWith({c.protocol, c.role, ""});
    const std::string expected = Questions + *c.shown;
    EXPECT_TRUE(program->waitForOutput(expected)) << program->output();
    pause(0.3);     // nothing more may follow
    EXPECT_EQ(program->output(), expected);
}

INSTANTIATE_TEST_SUITE_P(Lines, NetMessageAnswers, testing::Values(
    AnswerCase{"t", "s", &TcpServer},
    AnswerCase{"tcp", "server", &TcpServer},      // the first character counts
    AnswerCase{"T", "s", &UdpServer},
    AnswerCase{"", "s", &UdpServer},
    AnswerCase{"u", "s", &UdpServer},
    AnswerCase{" t", "s", &UdpServer},
    AnswerCase{"t", "S", &TcpClient},
    AnswerCase{"t", "c", &TcpClient},
    AnswerCase{"t", "", &TcpClient},
    AnswerCase{"u", "c", &UdpClient},
    AnswerCase{"U", "x", &UdpClient}));

struct EndOfInputCase
{
    const char* typed;
    std::string shown;
};

static void PrintTo(const EndOfInputCase& c, std::ostream* out) { *out << testing::PrintToString(std::string(c.typed)); }

class NetMessageEndOfInput : public testing::TestWithParam<EndOfInputCase> {};

TEST_P(NetMessageEndOfInput, AtAQuestionEndsWithStatusZeroAndNoRole)
{
    Program program("netmessage");
    program.write(GetParam().typed);
    program.closeInput();
    EXPECT_EQ(program.waitExit(), 0);
    EXPECT_EQ(program.output(), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Questions, NetMessageEndOfInput, testing::Values(
    EndOfInputCase{"", ProtocolPrompt},
    EndOfInputCase{"t\n", Questions},
    EndOfInputCase{"t\nc\n", Questions + AddressPrompt},
    EndOfInputCase{"u\nc\n", Questions + AddressPrompt}));

//------------------------------------------------------------------------------
// Fake peers
//------------------------------------------------------------------------------

// Bytes a hostile peer might send: terminal escapes, a bell, a zero byte,
// line ends and a delete, with plain text and UTF-8 between them.
static const char HostileBytes[] = "\x1b]0;owned\x07\x1b[2J\r\nA\0B\x7f caf\xc3\xa9";
static const std::string Hostile(HostileBytes, sizeof HostileBytes - 1);
static const std::string HostileShown = "\\x1b]0;owned\\x07\\x1b[2J\\x0d\\x0aA\\x00B\\x7f caf\xc3\xa9";

TEST(NetMessageFakePeer, TcpServerSendsExactlyItsGreetingAndEscapesTheAnswer)
{
    auto server = startWith({"t", "s"});
    ASSERT_TRUE(server->waitForOutput(TcpListening)) << server->output() << harness::portTaken(Port);

    Socket peer(SOCK_STREAM);
    const sockaddr_in address = loopback(Port);
    ASSERT_EQ(connect(peer.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_TRUE(server->waitForOutput("Message sent to the client: "));
    EXPECT_EQ(receiveUntilQuiet(peer.fd()), ServerMessage) << "18 bytes, no terminator";

    sendAll(peer.fd(), Hostile);
    ASSERT_TRUE(server->waitForOutput(ExitPrompt)) << server->output();
    peer.close();       // the peer closes first, as a client would
    finish(*server);
    EXPECT_EQ(server->output(), Questions + TcpListening +
              "Client connected: 127.0.0.1\n"
              "Message sent to the client: \"Hi, I'm the server\"\n"
              "Answer received from the client: \"" + HostileShown + "\"\n" + ExitPrompt);
}

TEST(NetMessageFakePeer, TcpClientSendsExactlyItsGreetingAndEscapesTheServers)
{
    Socket listener(SOCK_STREAM);
    const int yes = 1;
    setsockopt(listener.fd(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    const sockaddr_in address = loopback(Port);
    ASSERT_EQ(bind(listener.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << harness::portTaken(Port);
    ASSERT_EQ(listen(listener.fd(), 1), 0);

    auto client = startWith({"t", "c", "127.0.0.1"});
    ASSERT_TRUE(readable(listener.fd(), 10)) << "the client never connected";
    Socket peer(accept(listener.fd(), nullptr, nullptr), true);
    ASSERT_GE(peer.fd(), 0);
    sendAll(peer.fd(), Hostile);

    ASSERT_TRUE(client->waitForOutput(ExitPrompt)) << client->output();
    finish(*client);
    EXPECT_EQ(receiveUntilQuiet(peer.fd()), ClientMessage) << "16 bytes, no terminator";
    EXPECT_EQ(client->output(), Questions + AddressPrompt +
              "Connected to server 127.0.0.1\n"
              "Message received from the server: \"" + HostileShown + "\"\n"
              "Message sent to the server: \"Hi, I'm a client\"\n" + ExitPrompt);
}

TEST(NetMessageFakePeer, UdpServerSurvivesADatagramLongerThanItsBuffer)
{
    auto server = startWith({"u", "s"});
    ASSERT_TRUE(server->waitForOutput(UdpListening)) << server->output() << harness::portTaken(Port, true);

    std::string datagram;
    for (int i = 0; i < 200; ++i)
        datagram += char('A' + i % 26);
    Socket peer(SOCK_DGRAM);
    const sockaddr_in address = loopback(Port);
    ASSERT_EQ(sendto(peer.fd(), datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&address),
                     sizeof address), ssize_t(datagram.size()));

    ASSERT_TRUE(readable(peer.fd(), 10)) << "no reply; the server shows: " << server->output();
    char reply[512];
    const ssize_t n = recv(peer.fd(), reply, sizeof reply, 0);
    EXPECT_EQ(std::string(reply, std::size_t(std::max<ssize_t>(n, 0))), ServerMessage);
    finish(*server);
    // NOTE: Linux cuts the datagram to the 128-byte buffer and reports
    // success; the role carries on with what fitted.
    EXPECT_EQ(server->output(), Questions + UdpListening +
              "Message received from client 127.0.0.1: \"" + datagram.substr(0, 128) + "\"\n"
              "Message sent to the client: \"Hi, I'm the server\"\n" + ExitPrompt);
}
