// peer.h - the tests' own side of the voice protocol: plain POSIX sockets
// that speak the library's packet framing (a 32-bit big-endian payload size,
// then the payload), so that what goes over the wire is the test's choice.
#pragma once

#include <SFML/Network.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;
using Samples = std::vector<sfInt16>;

// An audio packet: type byte 1, then the samples least significant byte first.
Bytes audioPacket(const Samples& samples);
// Samples with distinct values, so that a loss, a repeat or a swap shows.
Samples rampSamples(std::size_t count, int start = 0);

class PeerSocket
{
public:
    PeerSocket() = default;
    explicit PeerSocket(int fd) : fd_(fd) {}
    ~PeerSocket();
    PeerSocket(PeerSocket&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    PeerSocket& operator=(PeerSocket&& other) noexcept;

    // Connects to 127.0.0.1:port; an unconnected socket on failure.
    static PeerSocket connectTo(unsigned short port);

    bool connected() const { return fd_ >= 0; }
    // One framed packet; false when the connection has gone.
    bool sendPacket(const Bytes& payload);
    bool sendRaw(const Bytes& bytes);
    // The next framed packet, or nullopt at end of stream or after the timeout.
    std::optional<Bytes> receivePacket(double timeoutSeconds = 10);
    // Whether the peer has closed (end of stream) within the timeout.
    bool waitClosed(double timeoutSeconds = 10);
    void close();

private:
    bool readExactly(std::uint8_t* data, std::size_t size, double timeoutSeconds);
    int fd_ = -1;
};

// A listening socket on 127.0.0.1 (all interfaces when any is true); port 0
// takes a free port. A tight listener gives its connections a tiny receive
// buffer and segment size, so that when the test does not read, the
// connection and the sender's own buffer fill within some 50 KB.
class PeerListener
{
public:
    explicit PeerListener(unsigned short port, bool any = false, bool tight = false);
    ~PeerListener();
    bool listening() const { return fd_ >= 0; }
    unsigned short port() const;
    PeerSocket accept(double timeoutSeconds = 10);

private:
    int fd_ = -1;
};

// Listens with the library on a free loopback port, connects a peer socket
// to it and accepts: the library's side of the connection goes to accepted.
PeerSocket connectThroughLibrary(sfTcpListener* listener, sfTcpSocket** accepted);
