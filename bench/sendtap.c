/* sendtap.c - preloaded into the voip client (LD_PRELOAD) by the voip
 * latency benchmark: wraps send() and appends every call to a log, a
 * header of two 64-bit integers (monotonic nanoseconds after the call,
 * bytes sent) followed by the bytes themselves, so that the benchmark can
 * find a click inside the packets and time when it left for the wire.
 * Only sends on internet sockets are logged (the audio library's own go to
 * the sound server over a local socket).
 *   BENCH_SEND_LOG    the log file */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pthread.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

typedef ssize_t (*SendFunction)(int, const void*, size_t, int);

static int logFd = -1;
static pthread_mutex_t logLock = PTHREAD_MUTEX_INITIALIZER;

__attribute__((constructor)) static void openLog(void)
{
    const char* path = getenv("BENCH_SEND_LOG");
    if (path)
        logFd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
    unsetenv("LD_PRELOAD");
    unsetenv("BENCH_SEND_LOG");
}

ssize_t send(int fd, const void* bytes, size_t size, int flags)
{
    static SendFunction real;
    if (!real)
        real = (SendFunction)dlsym(RTLD_NEXT, "send");
    const ssize_t sent = real(fd, bytes, size, flags);
    struct sockaddr_storage address;
    socklen_t length = sizeof address;
    if (logFd >= 0 && sent > 0 && getsockname(fd, (struct sockaddr*)&address, &length) == 0
        && (address.ss_family == AF_INET || address.ss_family == AF_INET6))
    {
        struct timespec t;
        clock_gettime(CLOCK_MONOTONIC, &t);
        int64_t header[2] = {(int64_t)t.tv_sec * 1000000000 + t.tv_nsec, sent};
        struct iovec parts[2] = {{header, sizeof header}, {(void*)bytes, (size_t)sent}};
        pthread_mutex_lock(&logLock);
        if (writev(logFd, parts, 2) < 0)
        {
            close(logFd);               /* the log is lost, the program goes on */
            logFd = -1;
        }
        pthread_mutex_unlock(&logLock);
    }
    return sent;
}
