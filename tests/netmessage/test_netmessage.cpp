// test_netmessage.cpp - netmessage on loopback port 50001: two real copies
// over TCP and over UDP with their whole transcripts, the answer rules, a
// client without a server, a server whose port is taken, end of input at
// the questions, server names that name no machine, and fake peers that
// check the bytes on the wire, send hostile bytes or an oversized datagram.

#include "harness.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

using namespace harness;
using namespace std::string_literals;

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

// One datagram, and who sent it.
static std::string receiveDatagram(int fd, sockaddr_in* sender)
{
    char datagram[512];
    socklen_t length = sizeof *sender;
    const ssize_t n = recvfrom(fd, datagram, sizeof datagram, 0, reinterpret_cast<sockaddr*>(sender), &length);
    return std::string(datagram, std::size_t(std::max<ssize_t>(n, 0)));
}

static void sendDatagram(int fd, const std::string& bytes, const sockaddr_in& to)
{
    ASSERT_EQ(sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to),
              ssize_t(bytes.size()));
}

// A socket bound to port 50001 on the given address (a TCP one listening).
static void bindPort(const Socket& socket, int type, in_addr_t host)
{
    const int yes = 1;
    setsockopt(socket.fd(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address = loopback(Port);
    address.sin_addr.s_addr = htonl(host);
    ASSERT_EQ(bind(socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0)
        << harness::portTaken(Port, type == SOCK_DGRAM);
    if (type == SOCK_STREAM)
    {
        ASSERT_EQ(listen(socket.fd(), 1), 0);
    }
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

// Another program holds port 50001 (a listening TCP socket and a bound UDP
// one): the server says so on standard output, where the dialogue is,
// never that it listens, and ends with a status that is not 0.
class NetMessagePortTaken : public testing::TestWithParam<const char*> {};

TEST_P(NetMessagePortTaken, ServerSaysItCannotUseThePortAndFails)
{
    Socket tcp(SOCK_STREAM), udp(SOCK_DGRAM);
    bindPort(tcp, SOCK_STREAM, INADDR_ANY);
    bindPort(udp, SOCK_DGRAM, INADDR_ANY);

    auto server = startWith({GetParam(), "s"});
    ASSERT_TRUE(server->waitForOutput(ExitPrompt)) << server->output();
    server->writeLine("");
    EXPECT_EQ(server->waitExit(), 1);
    EXPECT_EQ(server->output(),
              Questions + "The server cannot use port 50001: another program may be using it.\n" + ExitPrompt);
}

INSTANTIATE_TEST_SUITE_P(Protocols, NetMessagePortTaken, testing::Values("t", "u"));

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
// Server names that name no machine
//------------------------------------------------------------------------------

// The library converts a name it cannot resolve to 0.0.0.0, which Linux
// delivers to this machine. A client given such a name, or a line longer
// than the address field, must end its role as on a failed connect, with
// nothing sent: listeners on this machine's port 50001 (TCP, and UDP for
// the UDP client) hear nothing.
struct AddressCase
{
    const char* what;
    std::vector<std::string> lines;     // typed at the address prompt
    bool reachesThisMachine;            // 127.0.0.1 does, on purpose
};

static void PrintTo(const AddressCase& c, std::ostream* out) { *out << c.what; }

class NetMessageAddress : public testing::TestWithParam<std::tuple<std::string, AddressCase>> {};

TEST_P(NetMessageAddress, ANameThatNamesNoMachineEndsTheRoleWithNothingSent)
{
    const std::string protocol = std::get<0>(GetParam());
    const AddressCase& c = std::get<1>(GetParam());
    Socket tcp(SOCK_STREAM), udp(SOCK_DGRAM);
    bindPort(tcp, SOCK_STREAM, INADDR_ANY);
    bindPort(udp, SOCK_DGRAM, INADDR_ANY);

    Program client("netmessage");
    client.writeLine(protocol);
    client.writeLine("c");
    for (const std::string& line : c.lines)
        client.writeLine(line);

    // Whatever reaches the listeners is answered, so that the client ends
    // either way: a connection is closed, a datagram gets the greeting.
    bool tcpReached = false, udpReached = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!client.waitForOutput(ExitPrompt, 0.05) && std::chrono::steady_clock::now() < deadline)
    {
        if (readable(tcp.fd(), 0))
        {
            // NOTE: reset, not closed: a close from this side would leave
            // port 50001 in its wait state, and the next server could not
            // listen on it for a minute.
            Socket connection(accept(tcp.fd(), nullptr, nullptr), true);
            const linger reset = {1, 0};
            setsockopt(connection.fd(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            tcpReached = true;
        }
        if (readable(udp.fd(), 0))
        {
            sockaddr_in sender = {};
            EXPECT_EQ(receiveDatagram(udp.fd(), &sender), ClientMessage);
            sendDatagram(udp.fd(), ServerMessage, sender);
            udpReached = true;
        }
    }
    finish(client);
    EXPECT_EQ(tcpReached, c.reachesThisMachine && protocol == "t") << "a TCP connection reached this machine";
    EXPECT_EQ(udpReached, c.reachesThisMachine && protocol == "u") << "a datagram reached this machine";

    std::string expected = Questions;
    for (std::size_t i = 0; i < c.lines.size(); ++i)
        expected += AddressPrompt;
    if (c.reachesThisMachine)
        expected += protocol == "t" ? "Connected to server " + c.lines.back() + "\n"
                                    : "Message sent to the server: \"Hi, I'm a client\"\n"
                                      "Message received from 127.0.0.1: \"Hi, I'm the server\"\n";
    EXPECT_EQ(client.output(), expected + ExitPrompt);
}

INSTANTIATE_TEST_SUITE_P(Names, NetMessageAddress, testing::Combine(testing::Values("t"s, "u"s), testing::Values(
    AddressCase{"a name no resolver knows", {"nosuch.invalid"}, false},
    AddressCase{"a long name cut to 15 characters", {"nosuchhost.invalid"}, false},
    AddressCase{"a line ending in a carriage return", {"localhost\r"}, false},
    AddressCase{"a line starting with a zero byte", {"\0" "127.0.0.1"s}, false},
    AddressCase{"a number the library reads as 0.0.0.0", {"0"}, false},
    AddressCase{"0.0.0.0 asks again, then a name no resolver knows", {"0.0.0.0", "nosuch.invalid"}, false},
    AddressCase{"0.0.0.0 asks again, then this machine", {"0.0.0.0", "127.0.0.1"}, true},
    // A line longer than the field is not cut to what may be another
    // machine: these two would be this one once cut to 15 characters.
    AddressCase{"an address one digit longer than the field", {"127.000.000.0012"}, false},
    AddressCase{"an address with blanks and more past the field", {"127.0.0.1       x"}, false},
    AddressCase{"an address that fills the field exactly", {"127.000.000.001"}, true})));

//------------------------------------------------------------------------------
// Fake peers
//------------------------------------------------------------------------------

// Bytes a hostile peer might send, each shown byte for byte: only printable
// ASCII reaches the terminal, everything else as a \xNN escape.
struct HostileCase
{
    const char* what;
    std::string sent;
    std::string shown;
};

static void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.what; }

static const HostileCase Hostile[] = {
    {"C0 escapes, a bell, line ends, a zero byte", "\x1b]0;owned\x07\x1b[2J\r\nA\0B\t"s,
     "\\x1b]0;owned\\x07\\x1b[2J\\x0d\\x0aA\\x00B\\x09"},
    {"a delete", "rub\x7f" "out", "rub\\x7fout"},
    {"raw C1: retitle, clear the screen", "\x9d" "0;TITLE\x9c\x9b" "2J", "\\x9d0;TITLE\\x9c\\x9b2J"},
    {"C1 encoded in UTF-8", "\xc2\x9b" "2J\xc2\x9d" "0;T\xc2\x9c", "\\xc2\\x9b2J\\xc2\\x9d0;T\\xc2\\x9c"},
    {"the right-to-left override U+202E", "abc\xe2\x80\xae" "fed", "abc\\xe2\\x80\\xaefed"},
    {"invalid UTF-8", "\xc3\x28\xa0\xa1\xf0\x28\x8c\xbc\xed\xa0\x80", "\\xc3(\\xa0\\xa1\\xf0(\\x8c\\xbc\\xed\\xa0\\x80"},
    {"a 0xFF", "\xff", "\\xff"},
    {"printable ASCII, a backslash included", " ~ \\x41 \"q\"", " ~ \\x41 \"q\""},
};

// All of them in one message, for the roles tested once.
static const std::string AllHostileSent = [] {
    std::string all;
    for (const HostileCase& c : Hostile)
        all += c.sent;
    return all;
}();
static const std::string AllHostileShown = [] {
    std::string all;
    for (const HostileCase& c : Hostile)
        all += c.shown;
    return all;
}();

class NetMessageHostilePeer : public testing::TestWithParam<HostileCase> {};

TEST_P(NetMessageHostilePeer, TcpServerSendsExactlyItsGreetingAndShowsTheAnswerAsPrintableAscii)
{
    const HostileCase& c = GetParam();
    auto server = startWith({"t", "s"});
    ASSERT_TRUE(server->waitForOutput(TcpListening)) << server->output() << harness::portTaken(Port);

    Socket peer(SOCK_STREAM);
    const sockaddr_in address = loopback(Port);
    ASSERT_EQ(connect(peer.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_TRUE(server->waitForOutput("Message sent to the client: "));
    EXPECT_EQ(receiveUntilQuiet(peer.fd(), 0.2), ServerMessage) << "18 bytes, no terminator";
    sendAll(peer.fd(), c.sent);
    ASSERT_TRUE(server->waitForOutput(ExitPrompt)) << server->output();
    peer.close();       // the peer closes first, as a client would
    finish(*server);
    EXPECT_EQ(server->output(), Questions + TcpListening +
              "Client connected: 127.0.0.1\n"
              "Message sent to the client: \"Hi, I'm the server\"\n"
              "Answer received from the client: \"" + c.shown + "\"\n" + ExitPrompt);
}

TEST_P(NetMessageHostilePeer, UdpServerShowsTheDatagramAsPrintableAscii)
{
    const HostileCase& c = GetParam();
    auto server = startWith({"u", "s"});
    ASSERT_TRUE(server->waitForOutput(UdpListening)) << server->output() << harness::portTaken(Port, true);

    Socket peer(SOCK_DGRAM);
    sendDatagram(peer.fd(), c.sent, loopback(Port));
    ASSERT_TRUE(server->waitForOutput(ExitPrompt)) << server->output();
    finish(*server);
    EXPECT_EQ(server->output(), Questions + UdpListening +
              "Message received from client 127.0.0.1: \"" + c.shown + "\"\n"
              "Message sent to the client: \"Hi, I'm the server\"\n" + ExitPrompt);
}

INSTANTIATE_TEST_SUITE_P(Bytes, NetMessageHostilePeer, testing::ValuesIn(Hostile));

TEST(NetMessageFakePeer, TcpClientSendsExactlyItsGreetingAndEscapesTheServers)
{
    Socket listener(SOCK_STREAM);
    bindPort(listener, SOCK_STREAM, INADDR_LOOPBACK);

    auto client = startWith({"t", "c", "127.0.0.1"});
    ASSERT_TRUE(readable(listener.fd(), 10)) << "the client never connected";
    Socket peer(accept(listener.fd(), nullptr, nullptr), true);
    ASSERT_GE(peer.fd(), 0);
    sendAll(peer.fd(), AllHostileSent);

    ASSERT_TRUE(client->waitForOutput(ExitPrompt)) << client->output();
    finish(*client);
    EXPECT_EQ(receiveUntilQuiet(peer.fd()), ClientMessage) << "16 bytes, no terminator";
    EXPECT_EQ(client->output(), Questions + AddressPrompt +
              "Connected to server 127.0.0.1\n"
              "Message received from the server: \"" + AllHostileShown + "\"\n"
              "Message sent to the server: \"Hi, I'm a client\"\n" + ExitPrompt);
}

TEST(NetMessageFakePeer, UdpClientSendsExactlyItsGreetingAndEscapesTheReply)
{
    Socket server(SOCK_DGRAM);
    bindPort(server, SOCK_DGRAM, INADDR_LOOPBACK);
    auto client = startWith({"u", "c", "127.0.0.1"});

    ASSERT_TRUE(readable(server.fd(), 10)) << "no datagram from the client";
    sockaddr_in sender = {};
    EXPECT_EQ(receiveDatagram(server.fd(), &sender), ClientMessage) << "16 bytes, no terminator";
    sendDatagram(server.fd(), AllHostileSent, sender);

    finish(*client);
    EXPECT_EQ(client->output(), Questions + AddressPrompt +
              "Message sent to the server: \"Hi, I'm a client\"\n"
              "Message received from 127.0.0.1: \"" + AllHostileShown + "\"\n" + ExitPrompt);
}

TEST(NetMessageFakePeer, UdpServerSurvivesADatagramLongerThanItsBuffer)
{
    auto server = startWith({"u", "s"});
    ASSERT_TRUE(server->waitForOutput(UdpListening)) << server->output() << harness::portTaken(Port, true);

    std::string datagram;
    for (int i = 0; i < 200; ++i)
        datagram += char('A' + i % 26);
    Socket peer(SOCK_DGRAM);
    sendDatagram(peer.fd(), datagram, loopback(Port));

    ASSERT_TRUE(readable(peer.fd(), 10)) << "no reply; the server shows: " << server->output();
    sockaddr_in sender = {};
    EXPECT_EQ(receiveDatagram(peer.fd(), &sender), ServerMessage);
    finish(*server);
    // NOTE: Linux cuts the datagram to the 128-byte buffer and reports
    // success; the role carries on with what fitted.
    EXPECT_EQ(server->output(), Questions + UdpListening +
              "Message received from client 127.0.0.1: \"" + datagram.substr(0, 128) + "\"\n"
              "Message sent to the client: \"Hi, I'm the server\"\n" + ExitPrompt);
}
