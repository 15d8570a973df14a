// netmessage.cpp - one greeting in each direction between two copies of
// this program, over TCP (the server speaks first) or UDP (the client does).
// Prompts: TCP (t) or UDP (u), server (s) or client (c), and for a client
// the server's address; then Enter to exit.

#include <SFML/Network.h>

#include <cstring>
#include <iostream>
#include <string>

#include "console.h"

// settings
static const unsigned short Port = 50001;               // both protocols
static const char ServerMessage[] = "Hi, I'm the server";   // sent without its zero byte
static const char ClientMessage[] = "Hi, I'm a client";
static const std::size_t ServerMessageLength = sizeof ServerMessage - 1;     // 18
static const std::size_t ClientMessageLength = sizeof ClientMessage - 1;     // 16
static const std::size_t ReceiveBufferSize = 128;
static const char* const ProtocolPrompt = "Do you want to use TCP (t) or UDP (u)? ";
static const char* const RolePrompt = "Do you want to be a server (s) or a client (c)? ";
static const char* const AddressPrompt = "Type the address or name of the server to connect to [127.0.0.1]: ";
static const char* const ExitPrompt = "Press enter to exit...";
static const char TcpAnswer = 't';
static const char ServerAnswer = 's';
static const char* const ListeningText = "Server is listening to port ";
static const char* const TcpWaitingText = ", waiting for connections... ";   // the blank is part of it
static const char* const UdpWaitingText = ", waiting for a message...";
static const char* const ClientConnectedText = "Client connected: ";
static const char* const ServerConnectedText = "Connected to server ";
static const char* const SentToClientText = "Message sent to the client: ";
static const char* const SentToServerText = "Message sent to the server: ";
static const char* const AnswerFromClientText = "Answer received from the client: ";
static const char* const MessageFromServerText = "Message received from the server: ";
static const char* const DatagramFromClientText = "Message received from client ";
static const char* const DatagramFromText = "Message received from ";
static const char* const PortRefusedText = "The server cannot use port ";
static const char* const PortRefusedReason = ": another program may be using it.";
static const int PortRefusedStatus = 1;     // the server never ran

static bool runTcpServer(unsigned short port);
static void runTcpClient(unsigned short port);
static bool runUdpServer(unsigned short port);
static void runUdpClient(unsigned short port);
static bool askServerAddress(sfIpAddress* typed);
static bool resolveServer(const sfIpAddress& typed, sfIpAddress* server);
static void printQuoted(const std::string& label, const char* bytes, std::size_t count);
static void reportPortRefused(unsigned short port);

int main()
{
    // Dialogue
    //--------------------------------------------------------------------------
    showPrompt(ProtocolPrompt);
    const char protocolAnswer = readAnswer();
    showPrompt(RolePrompt);
    const char roleAnswer = readAnswer();

    // Exchange
    //--------------------------------------------------------------------------
    // Only these lower-case letters pick TCP and the server; any other
    // answer picks the other branch.
    bool portRefused = false;
    if (protocolAnswer == TcpAnswer)
    {
        if (roleAnswer == ServerAnswer)
            portRefused = !runTcpServer(Port);
        else
            runTcpClient(Port);
    }
    else
    {
        if (roleAnswer == ServerAnswer)
            portRefused = !runUdpServer(Port);
        else
            runUdpClient(Port);
    }

    // Shutdown
    //--------------------------------------------------------------------------
    // NOTE: the sockets are never destroyed: a TCP peer sees the connection
    // close only when this program ends.
    showPrompt(ExitPrompt);
    waitForLine();
    return portRefused ? PortRefusedStatus : 0;
}

//------------------------------------------------------------------------------
// Procedures
//------------------------------------------------------------------------------

// Each role returns silently at its first network call that is not done,
// so no line of a later step is printed. A server that cannot have its
// port is the exception: it says so and returns false.

static bool runTcpServer(unsigned short port)
{
    sfTcpListener* listener = sfTcpListener_create();
    if (sfTcpListener_listen(listener, port, sfIpAddress_Any) != sfSocketDone)
    {
        reportPortRefused(port);
        return false;
    }
    std::cout << ListeningText << port << TcpWaitingText << std::endl;

    sfTcpSocket* socket = NULL;
    if (sfTcpListener_accept(listener, &socket) != sfSocketDone)
        return true;
    std::cout << ClientConnectedText << sfTcpSocket_getRemoteAddress(socket).address << std::endl;

    if (sfTcpSocket_send(socket, ServerMessage, ServerMessageLength) != sfSocketDone)
        return true;
    printQuoted(SentToClientText, ServerMessage, ServerMessageLength);

    char buffer[ReceiveBufferSize];
    std::size_t received = 0;
    // One call's bytes are the answer; a message split on the way would be
    // shown as far as it arrived.
    if (sfTcpSocket_receive(socket, buffer, sizeof buffer, &received) != sfSocketDone)
        return true;
    printQuoted(AnswerFromClientText, buffer, received);
    return true;
}

static void runTcpClient(unsigned short port)
{
    sfIpAddress typed, server;
    if (!askServerAddress(&typed) || !resolveServer(typed, &server))
        return;         // as a connect that failed

    sfTcpSocket* socket = sfTcpSocket_create();
    if (sfTcpSocket_connect(socket, server, port, sfTime_Zero) != sfSocketDone)   // no time-out of our own
        return;
    std::cout << ServerConnectedText << typed.address << std::endl;

    char buffer[ReceiveBufferSize];
    std::size_t received = 0;
    if (sfTcpSocket_receive(socket, buffer, sizeof buffer, &received) != sfSocketDone)
        return;
    printQuoted(MessageFromServerText, buffer, received);

    if (sfTcpSocket_send(socket, ClientMessage, ClientMessageLength) != sfSocketDone)
        return;
    printQuoted(SentToServerText, ClientMessage, ClientMessageLength);
}

static bool runUdpServer(unsigned short port)
{
    sfUdpSocket* socket = sfUdpSocket_create();
    if (sfUdpSocket_bind(socket, port, sfIpAddress_Any) != sfSocketDone)
    {
        reportPortRefused(port);
        return false;
    }
    std::cout << ListeningText << port << UdpWaitingText << std::endl;

    char buffer[ReceiveBufferSize];
    std::size_t received = 0;
    sfIpAddress sender;
    unsigned short senderPort = 0;
    // NOTE: a longer datagram is cut to the buffer or refused, as the
    // system does it; the program offers no larger buffer.
    if (sfUdpSocket_receive(socket, buffer, sizeof buffer, &received, &sender, &senderPort) != sfSocketDone)
        return true;
    printQuoted(DatagramFromClientText + std::string(sender.address) + ": ", buffer, received);

    if (sfUdpSocket_send(socket, ServerMessage, ServerMessageLength, sender, senderPort) != sfSocketDone)
        return true;
    printQuoted(SentToClientText, ServerMessage, ServerMessageLength);
    return true;
}

static void runUdpClient(unsigned short port)
{
    sfIpAddress typed, server;
    if (!askServerAddress(&typed) || !resolveServer(typed, &server))
        return;         // as a send that failed: nothing goes out

    // Not bound: the system picks a local port on the first send, and the
    // server answers to it.
    sfUdpSocket* socket = sfUdpSocket_create();
    if (sfUdpSocket_send(socket, ClientMessage, ClientMessageLength, server, port) != sfSocketDone)
        return;
    printQuoted(SentToServerText, ClientMessage, ClientMessageLength);

    char buffer[ReceiveBufferSize];
    std::size_t received = 0;
    sfIpAddress sender;
    unsigned short senderPort = 0;
    if (sfUdpSocket_receive(socket, buffer, sizeof buffer, &received, &sender, &senderPort) != sfSocketDone)
        return;
    printQuoted(DatagramFromText + std::string(sender.address) + ": ", buffer, received);
}

// The text as typed, cut to what an address holds. False when the line was
// longer than that: its first 15 characters may name another machine (a
// mistyped "255.255.255.2555" would be the broadcast address), so such a
// line fails as a name that resolves to nothing does.
static bool askServerAddress(sfIpAddress* typed)
{
    return readServerAddress(AddressPrompt, sfIpAddress_None.address, typed->address);
}

// The typed text as the library converts it: a dotted address as it is, a
// host name looked up. False when that gives the library's none address.
// NOTE: the library turns a name it cannot resolve (a typing slip, a name
// cut to 15 characters, a stray carriage return) into 0.0.0.0, and Linux
// delivers a connect or a send to 0.0.0.0 to this machine: without this
// test the client would greet whatever listens here. The converted
// address, not the name, then goes to connect or send, so the name is
// looked up once and what was checked is what is used.
static bool resolveServer(const sfIpAddress& typed, sfIpAddress* server)
{
    *server = sfIpAddress_fromString(typed.address);
    return std::strcmp(server->address, sfIpAddress_None.address) != 0;
}

// The label, then the bytes between double quotation marks and a line end.
// A peer's bytes reach the terminal as printable ASCII only.
static void printQuoted(const std::string& label, const char* bytes, std::size_t count)
{
    std::cout << label << '"' << printableText(bytes, count) << '"' << std::endl;
}

// NOTE: the library gives no reason with a failed listen or bind and writes
// its own line ("Failed to bind ...") to the error stream only, which a
// user watching the dialogue may never see. On this port nearly always
// another program, or another copy of this one, holds it.
static void reportPortRefused(unsigned short port)
{
    std::cout << PortRefusedText << port << PortRefusedReason << std::endl;
}
