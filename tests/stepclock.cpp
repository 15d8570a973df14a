// stepclock.cpp - preloaded (LD_PRELOAD) into a program by xharness so that
// its pictures are the same on every run: the library's clock (sfClock)
// reads a time the harness sets, and every buffer swap waits until the
// harness lets it through. Nothing else in the program sees a changed clock:
// only calls from the library's system module are answered.
//
// $STEPCLOCK_FILE names a file of three 64-bit words that the harness maps
// as well: the clock's time in nanoseconds, the swaps allowed so far and the
// swaps done so far. Without the variable the program runs as it would.
//
// A window module linked to libGL (SFML 2.5) calls glXSwapBuffers directly,
// and the preloaded one below answers. One that opens libGL at run time
// (SFML 2.6) asks the library's glXGetProcAddressARB, itself looked up with
// dlsym on the handle that dlopen gave, for every GLX function: so a dlopen
// of libGL is answered with this library's own handle, whose lookups find
// the glXGetProcAddress(ARB) below first and libGL's functions (this
// library links it) for the rest; those two answer the swap with ours.
// NOTE: dlopen, not dlsym, is the one wrapped: AddressSanitizer's runtime
// calls dlsym (with RTLD_NEXT, which is resolved from the caller's address)
// before its shadow memory exists, where no wrapper could run.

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

// Whether a library name that dlopen is given is libGL's.
bool isLibGL(const char* file)
{
    if (!file)
        return false;
    const char* const slash = std::strrchr(file, '/');
    const char* const base = slash ? slash + 1 : file;
    return std::strcmp(base, "libGL.so") == 0 || std::strncmp(base, "libGL.so.", 9) == 0;
}

using Dlopen = void* (*)(const char*, int);

Dlopen realDlopen()
{
    static const Dlopen real = reinterpret_cast<Dlopen>(dlsym(RTLD_NEXT, "dlopen"));
    return real;
}

// This library's handle (it is preloaded, so loaded already).
void* ownHandle()
{
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&ownHandle), &info) == 0 || !info.dli_fname)
        return nullptr;
    return realDlopen()(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
}

using ProcAddress = void (*)();

// The GLX function of that name as the program must see it: the swap is
// ours, and so are the lookups (a loader that first finds the lookup
// functions through glXGetProcAddressARB asks those for the swap again).
ProcAddress answer(const GLubyte* name, ProcAddress real)
{
    const char* const text = reinterpret_cast<const char*>(name);
    if (!text)
        return real;
    if (std::strcmp(text, "glXSwapBuffers") == 0)
        return reinterpret_cast<ProcAddress>(&glXSwapBuffers);
    if (std::strcmp(text, "glXGetProcAddressARB") == 0)
        return reinterpret_cast<ProcAddress>(&glXGetProcAddressARB);
    if (std::strcmp(text, "glXGetProcAddress") == 0)
        return reinterpret_cast<ProcAddress>(&glXGetProcAddress);
    return real;
}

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

extern "C" void* dlopen(const char* file, int mode)
{
    void* const handle = realDlopen()(file, mode);
    if (!handle || !control() || !isLibGL(file))
        return handle;
    // libGL stays loaded (this library needs it anyway); the caller's later
    // dlclose releases our handle instead.
    void* const own = ownHandle();
    if (!own)
        return handle;
    dlclose(handle);
    return own;
}

extern "C" ProcAddress glXGetProcAddressARB(const GLubyte* name)
{
    using Real = ProcAddress (*)(const GLubyte*);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "glXGetProcAddressARB"));
    return answer(name, real(name));
}

extern "C" ProcAddress glXGetProcAddress(const GLubyte* name)
{
    using Real = ProcAddress (*)(const GLubyte*);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "glXGetProcAddress"));
    return answer(name, real(name));
}
