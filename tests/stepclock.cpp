// stepclock.cpp - preloaded (LD_PRELOAD) into a program by xharness so that
// its pictures are the same on every run: the library's clock (sfClock)
// reads a time the harness sets, and every buffer swap waits until the
// harness lets it through. Nothing else in the program sees a changed clock:
// only calls from the library's system module are answered.
//
// $STEPCLOCK_FILE names a file of three 64-bit words that the harness maps
// as well: the clock's time in nanoseconds, the swaps allowed so far and the
// swaps done so far. Without the variable the program runs as it would.

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

struct Control
{
    std::int64_t timeNs;
    std::int64_t swapsAllowed;
    std::int64_t swapsDone;
};

// The clock starts well above zero, as a machine's monotonic clock does.
const std::int64_t BaseNs = 1000LL * 1000 * 1000 * 1000;

pid_t harnessPid = 0;

Control* control()
{
    static Control* const mapped = []() -> Control* {
        const char* path = std::getenv("STEPCLOCK_FILE");
        if (!path || !*path)
            return nullptr;
        const int fd = open(path, O_RDWR);
        if (fd < 0)
            return nullptr;
        void* p = mmap(nullptr, sizeof(Control), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        close(fd);
        harnessPid = getppid();
        return p == MAP_FAILED ? nullptr : static_cast<Control*>(p);
    }();
    return mapped;
}

// Whether the code at the address belongs to the library's system module,
// where sfClock reads the time.
bool fromClockLibrary(const void* address)
{
    Dl_info info;
    return dladdr(address, &info) != 0 && info.dli_fname && std::strstr(info.dli_fname, "libsfml-system");
}

// A harness that went away releases the program: it then runs freely.
bool harnessAlive() { return getppid() == harnessPid; }

}  // namespace

extern "C" int clock_gettime(clockid_t id, struct timespec* time)
{
    using Real = int (*)(clockid_t, struct timespec*);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "clock_gettime"));
    Control* c = control();
    if (c && id == CLOCK_MONOTONIC && harnessAlive() && fromClockLibrary(__builtin_return_address(0)))
    {
        const std::int64_t ns = BaseNs + __atomic_load_n(&c->timeNs, __ATOMIC_ACQUIRE);
        time->tv_sec = ns / 1000000000;
        time->tv_nsec = ns % 1000000000;
        return 0;
    }
    return real(id, time);
}

extern "C" void glXSwapBuffers(Display* display, GLXDrawable drawable)
{
    using Real = void (*)(Display*, GLXDrawable);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "glXSwapBuffers"));
    Control* c = control();
    if (c)
    {
        while (__atomic_load_n(&c->swapsDone, __ATOMIC_ACQUIRE) >= __atomic_load_n(&c->swapsAllowed, __ATOMIC_ACQUIRE)
               && harnessAlive())
            usleep(200);
    }
    real(display, drawable);
    if (c)
    {
        // The frame is on the server before the harness hears it is done.
        XSync(display, False);
        __atomic_add_fetch(&c->swapsDone, 1, __ATOMIC_RELEASE);
    }
}
