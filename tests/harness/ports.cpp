// ports.cpp - see harness.h: why a fixed port cannot be had, in words.

#include "harness.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace harness {

// Binds a socket of the kind to the port on every address, as the programs'
// listeners do; 0 on success, errno otherwise.
static int tryBind(unsigned short port, bool udp, bool reuseAddress)
{
    const int fd = socket(AF_INET, udp ? SOCK_DGRAM : SOCK_STREAM, 0);
    if (fd < 0)
        return errno;
    const int yes = 1;
    if (reuseAddress)
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    const int error = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ? 0 : errno;
    close(fd);
    return error;
}

std::string portTaken(unsigned short port, bool udp)
{
    const std::string what = "\nport " + std::to_string(port) + (udp ? " (UDP)" : " (TCP)");
    const int error = tryBind(port, udp, false);
    if (error == 0)
        return what + " is free now";
    if (error != EADDRINUSE)
        return what + " cannot be bound: " + std::strerror(error);
    // NOTE: a listener refuses the address even to SO_REUSEADDR; a connection
    // that closed a moment ago and waits out TIME_WAIT does not.
    if (!udp && tryBind(port, udp, true) == 0)
        return what + " is still held by a connection closed a moment ago (TIME_WAIT), for up to a minute";
    return what + " is taken by another process on this machine; run the tests in a private network "
                  "namespace, as ./demo test does";
}

}  // namespace harness
