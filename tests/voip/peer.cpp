// peer.cpp - see peer.h.
#include "peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

// Sample bytes go low byte first whatever the host's byte order: -2 is 0xFFFE and is stored as FE,
// FF. No samples give the lone type byte 1. The length prefix is not included; sendPacket adds it.
Bytes audioPacket(const Samples& samples)
{
    Bytes payload{1};
    for (sfInt16 s : samples)
    {
        const auto u = static_cast<std::uint16_t>(s);
        payload.push_back(static_cast<std::uint8_t>(u & 0xff));
        payload.push_back(static_cast<std::uint8_t>(u >> 8));
    }
    return payload;
}

// Calls whose start advances by the previous count continue one sequence, so a long recording can
// be built packet by packet. From start 0 the samples are 0, 7919, 15838, 23757, 31676, then
// 39595, which as a signed 16-bit value is -25941.
Samples rampSamples(std::size_t count, int start)
{
    Samples samples(count);
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = static_cast<sfInt16>(static_cast<std::uint16_t>((start + static_cast<int>(i)) * 7919));   // odd step: no repeat within 65536
    return samples;
}

static sockaddr_in loopback(unsigned short port, bool any = false)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(any ? INADDR_ANY : INADDR_LOOPBACK);
    return address;
}

PeerSocket::~PeerSocket() { close(); }

PeerSocket& PeerSocket::operator=(PeerSocket&& other) noexcept
{
    close();
    fd_ = other.fd_;
    // The source gives up the descriptor; otherwise its destructor would close the one now owned
    // here.
    other.fd_ = -1;
    return *this;
}

PeerSocket PeerSocket::connectTo(unsigned short port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = loopback(port);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    {
        ::close(fd);
        return PeerSocket();
    }
    return PeerSocket(fd);
}

bool PeerSocket::sendRaw(const Bytes& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size())
    {
        // The kernel may take only part of the buffer, so each round resumes after what was sent.
        // MSG_NOSIGNAL turns a connection closed at the other end into an error return instead of
        // a SIGPIPE that would end the process.
        const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

bool PeerSocket::sendPacket(const Bytes& payload)
{
    // The prefix is in network byte order and counts the payload alone, not its own four bytes:
    // the payload {2} travels as 00 00 00 01 02.
    const std::uint32_t size = htonl(static_cast<std::uint32_t>(payload.size()));
    Bytes framed(reinterpret_cast<const std::uint8_t*>(&size), reinterpret_cast<const std::uint8_t*>(&size) + 4);
    framed.insert(framed.end(), payload.begin(), payload.end());
    return sendRaw(framed);
}

bool PeerSocket::readExactly(std::uint8_t* data, std::size_t size, double timeoutSeconds)
{
    // One deadline covers the whole read, so bytes that trickle in do not extend it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    std::size_t got = 0;
    while (got < size)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fd_, POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0)
            return false;
        const ssize_t n = ::recv(fd_, data + got, size - got, 0);
        if (n <= 0)
            return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

// The timeout applies to the prefix and to the payload separately, so a call can take nearly twice
// as long. A zero-length packet gives an empty Bytes, not nullopt.
std::optional<Bytes> PeerSocket::receivePacket(double timeoutSeconds)
{
    std::uint32_t size = 0;
    if (!readExactly(reinterpret_cast<std::uint8_t*>(&size), 4, timeoutSeconds))
        return std::nullopt;
    Bytes payload(ntohl(size));
    if (!readExactly(payload.data(), payload.size(), timeoutSeconds))
        return std::nullopt;
    return payload;
}

bool PeerSocket::waitClosed(double timeoutSeconds)
{
    std::uint8_t byte;
    pollfd p{fd_, POLLIN, 0};
    // Readable with zero bytes received means an orderly close. Pending data makes this false and
    // costs the stream one byte.
    return poll(&p, 1, static_cast<int>(timeoutSeconds * 1000)) > 0 && ::recv(fd_, &byte, 1, 0) == 0;
}

void PeerSocket::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    // Marks the socket as closed, so the destructor can run after an explicit close without
    // closing a reused descriptor number.
    fd_ = -1;
}

PeerListener::PeerListener(unsigned short port, bool any, bool tight)
{
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (tight)
    {
        // Set before the handshake, so both take effect from the start: the
        // small segment size also keeps the sender's buffer from growing to
        // megabytes, as it does on loopback's 64 KB segments.
        const int receiveBuffer = 4096;
        const int segmentSize = 536;
        setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        setsockopt(fd_, IPPROTO_TCP, TCP_MAXSEG, &segmentSize, sizeof segmentSize);
    }
    const sockaddr_in address = loopback(port, any);
    if (bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(fd_, 4) != 0)
    {
        ::close(fd_);
        fd_ = -1;
    }
}

PeerListener::~PeerListener()
{
    if (fd_ >= 0)
        ::close(fd_);
}

unsigned short PeerListener::port() const
{
    // Asking the kernel gives the real port even when the listener was bound to port 0.
    sockaddr_in address{};
    socklen_t size = sizeof address;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
    return ntohs(address.sin_port);
}

PeerSocket PeerListener::accept(double timeoutSeconds)
{
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(timeoutSeconds * 1000)) <= 0)
        return PeerSocket();
    return PeerSocket(::accept(fd_, nullptr, nullptr));
}

PeerSocket connectThroughLibrary(sfTcpListener* listener, sfTcpSocket** accepted)
{
    if (sfTcpListener_listen(listener, 0, sfIpAddress_LocalHost) != sfSocketDone)
        return PeerSocket();
    // One thread can connect before accepting, because the kernel completes the handshake for a
    // listening socket and queues the connection until accept takes it.
    PeerSocket peer = PeerSocket::connectTo(sfTcpListener_getLocalPort(listener));
    if (!peer.connected() || sfTcpListener_accept(listener, accepted) != sfSocketDone)
        return PeerSocket();
    return peer;
}
