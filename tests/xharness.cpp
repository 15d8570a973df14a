// xharness.cpp - the harness from the command line, for the launcher and
// for the README's screenshots.
//   xharness available                 exit 0 when $DISPLAY is reachable
//   xharness shot FILE                 screenshot of the first mapped window
//                                      (of the whole screen when there is none)
//   xharness snap PROGRAM TITLE FILE [SECONDS [KEY...]]
//                                      runs bin/PROGRAM on the stepped clock,
//                                      waits for its window (title prefix
//                                      TITLE), puts the pointer in its
//                                      middle, presses the keys, saves the
//                                      window at SECONDS of the program's
//                                      clock, closes it
//   xharness frames [--sweep] PROGRAM TITLE DIR COUNT INTERVAL [START [KEY...]]
//                                      the same, saving COUNT pictures
//                                      DIR/frame-000.png ... at START,
//                                      START + INTERVAL, ... seconds (the
//                                      clock gets there in steps of
//                                      INTERVAL, in steps of 0.1 s for snap);
//                                      --sweep moves the pointer from the
//                                      middle towards the bottom-right
//                                      corner over the pictures
//   xharness wine-winhost EXE SECONDS SCREEN READBACK
//                                      runs winhost's Windows build EXE under
//                                      wine, saves its window as on screen
//                                      SECONDS after it shows to SCREEN, and
//                                      the same with the two views' pictures
//                                      read back from where Wine renders
//                                      them pasted into their places to
//                                      READBACK; closes it
//   xharness close-all                 close request to every mapped window
//
// The stepped clock (stepclock.cpp, preloaded) makes the pictures the same
// on every run: the program's clock shows the times asked for, whatever the
// machine's speed, and it draws only the frames let through.

#include "harness.h"
#include "wine/client_area.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace harness;

static int usage()
{
    std::fprintf(stderr, "usage: xharness available | shot FILE | snap PROGRAM TITLE FILE [SECONDS [KEY...]]\n"
                         "       | frames [--sweep] PROGRAM TITLE DIR COUNT INTERVAL [START [KEY...]]\n"
                         "       | wine-winhost EXE SECONDS SCREEN READBACK | close-all\n");
    return 2;
}

static int shot(const char* path)
{
    const std::vector<harness::Window> windows = mappedTopLevelWindows();
    const Image image = windows.empty() ? screenshotScreen() : windows.front().screenshot();
    return image.save(path) ? 0 : 1;
}

static int closeAll()
{
    for (const harness::Window& window : mappedTopLevelWindows())
        window.requestClose();
    return 0;
}

//------------------------------------------------------------------------------
// The stepped clock
//------------------------------------------------------------------------------

// Buffer swaps let through for each picture: two frames of a program that
// shows two views (winhost), four of one that shows one. The first frame
// may have read the clock before it was set; the last ones have not.
static const int SwapsPerStep = 4;

// The pace of the clock on the way to a single picture (snap).
static const double SnapInterval = 0.1;

// Where a sweep of the pointer ends, as a fraction of the window's size.
static const double SweepEnd = 0.9;

// A program run with stepclock preloaded; the control words are shared with
// it through a small file.
class SteppedProgram
{
public:
    explicit SteppedProgram(const std::string& name)
    {
        char path[] = "/tmp/xharness-clock.XXXXXX";
        const int fd = mkstemp(path);
        if (fd < 0 || ftruncate(fd, sizeof(Control)) != 0)
            throw std::runtime_error("cannot make the clock file");
        void* p = mmap(nullptr, sizeof(Control), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        close(fd);
        if (p == MAP_FAILED)
            throw std::runtime_error("cannot map the clock file");
        control_ = static_cast<Control*>(p);
        path_ = path;
        program_.emplace(name, std::map<std::string, std::string>{{"LD_PRELOAD", STEPCLOCK_LIBRARY}, {"STEPCLOCK_FILE", path_}});
    }

    ~SteppedProgram()
    {
        program_.reset();
        munmap(control_, sizeof(Control));
        unlink(path_.c_str());
    }

    Program& program() { return *program_; }

    // Sets the program's clock and lets the frames of one step through.
    void stepTo(double seconds)
    {
        __atomic_store_n(&control_->timeNs, std::int64_t(seconds * 1e9), __ATOMIC_RELEASE);
        const std::int64_t target = __atomic_load_n(&control_->swapsDone, __ATOMIC_ACQUIRE) + SwapsPerStep;
        __atomic_store_n(&control_->swapsAllowed, target, __ATOMIC_RELEASE);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (__atomic_load_n(&control_->swapsDone, __ATOMIC_ACQUIRE) < target)
        {
            if (!program_->running())
                throw std::runtime_error(program_->name() + " ended");
            if (std::chrono::steady_clock::now() > deadline)
                throw std::runtime_error(program_->name() + " draws no frames");
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // Lets the program run freely again, so that it can end.
    void release() { __atomic_store_n(&control_->swapsAllowed, INT64_MAX, __ATOMIC_RELEASE); }

private:
    struct Control
    {
        std::int64_t timeNs;
        std::int64_t swapsAllowed;
        std::int64_t swapsDone;
    };

    Control* control_ = nullptr;
    std::string path_;
    std::optional<Program> program_;
};

// Runs the program and saves count pictures of its window at start,
// start + interval, ... seconds of its clock, to file(i); with sweep, the
// pointer moves a step towards the bottom-right corner before each picture
// after the first.
template <typename FileName>
static int steppedPictures(const std::string& name, const std::string& title, int count, double interval,
                           double start, const std::vector<std::string>& keys, bool sweep, FileName file)
{
    SteppedProgram stepped(name);
    Program& program = stepped.program();
    const harness::Window window = harness::Window::find(program, 15, title);
    window.movePointer(window.width() / 2, window.height() / 2);   // the same picture on every run
    stepped.stepTo(0);
    for (const std::string& key : keys)
    {
        window.key(key);
        stepped.stepTo(0);
    }
    // The clock walks up to the first picture at the same pace, so that a
    // program that changes every frame (circleshader) has drawn as many.
    for (int k = 1; k * interval < start - 1e-9; ++k)
        stepped.stepTo(k * interval);
    bool saved = true;
    for (int i = 0; i < count; ++i)
    {
        if (sweep && i > 0)
        {
            const double along = 0.5 + (SweepEnd - 0.5) * i / (count - 1);
            window.movePointer(int(window.width() * along), int(window.height() * along));
        }
        stepped.stepTo(start + i * interval);
        saved = window.screenshot().save(file(i)) && saved;
    }
    stepped.release();
    window.requestClose();
    if (!program.waitExit(10))
        program.kill();
    return saved ? 0 : 1;
}

//------------------------------------------------------------------------------
// winhost under Wine
//------------------------------------------------------------------------------

// winhost's views in its client area, and where that lies in the frame Wine
// draws (its SM_CXDLGFRAME and SM_CYCAPTION).
static const int ViewWidth = 300, ViewHeight = 400;
static const int View1X = 20, View2X = 340, ViewY = 20;
static const int ClientX = 3, ClientY = 3 + 19;
static const double ReadGap = 0.1;        // seconds between the two reads that tell the views apart

// How far the later picture is from the earlier one moved sideways by a
// whole number of pixels, at the best such move: view 2's picture only
// swings along its top edge, view 1's turns.
static long bestShiftDifference(const Image& earlier, const Image& later)
{
    long best = LONG_MAX;
    for (int dx = -20; dx <= 20; ++dx)
    {
        long different = 0;
        for (int y = 0; y < ViewHeight; y += 2)
            for (int x = std::max(0, dx); x < std::min(ViewWidth, ViewWidth + dx); x += 2)
                different += !near(later.at(x, y), earlier.at(x - dx, y), 24);
        best = std::min(best, different);
    }
    return best;
}

static void paste(Image& into, const Image& picture, int left, int top)
{
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
        {
            const Rgb c = picture.at(x, y);
            std::uint8_t* p = &into.rgb[(std::size_t(top + y) * into.width + (left + x)) * 3];
            p[0] = std::uint8_t(c.r);
            p[1] = std::uint8_t(c.g);
            p[2] = std::uint8_t(c.b);
        }
}

static int wineWinhost(const std::string& exe, double seconds, const std::string& screenFile,
                       const std::string& readBackFile)
{
    const std::string dir = exe.substr(0, exe.find_last_of('/'));
    Program program("winhost.exe", {"wine", exe}, {}, dir);
    const harness::Window window = harness::Window::find(program, 60, "SFML Win - ");
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    std::vector<Area> views;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((views = offscreenWindowsOfSize(ViewWidth, ViewHeight)).size() != 2 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (views.size() != 2)
        throw std::runtime_error("not two offscreen views under Wine");
    const Image screen = window.screenshot();
    const Image a = harness::Window::fromId(views[0].window).screenshot();
    const Image b = harness::Window::fromId(views[1].window).screenshot();
    std::this_thread::sleep_for(std::chrono::duration<double>(ReadGap));
    const long aMoved = bestShiftDifference(a, harness::Window::fromId(views[0].window).screenshot());
    const long bMoved = bestShiftDifference(b, harness::Window::fromId(views[1].window).screenshot());
    Image readBack = screen;
    paste(readBack, aMoved > bMoved ? a : b, ClientX + View1X, ClientY + ViewY);
    paste(readBack, aMoved > bMoved ? b : a, ClientX + View2X, ClientY + ViewY);
    const bool saved = screen.save(screenFile) && readBack.save(readBackFile);
    window.requestClose();
    if (!program.waitExit(10))
        program.kill();
    return saved ? 0 : 1;
}

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    const std::string command = argv[1];
    try
    {
        if (command == "available")
            return displayAvailable() ? 0 : 1;
        if (command == "shot" && argc == 3)
            return shot(argv[2]);
        if (command == "close-all")
            return closeAll();
        if (command == "wine-winhost" && argc == 6)
            return wineWinhost(argv[2], std::atof(argv[3]), argv[4], argv[5]);
        if (command == "snap" && argc >= 5)
        {
            const std::string file = argv[4];
            const double seconds = argc >= 6 ? std::atof(argv[5]) : 1.0;
            const std::vector<std::string> keys(argv + std::min(argc, 6), argv + argc);
            return steppedPictures(argv[2], argv[3], 1, SnapInterval, seconds, keys, false, [&](int) { return file; });
        }
        const bool sweep = command == "frames" && argc >= 3 && std::string(argv[2]) == "--sweep";
        if (sweep)
        {
            --argc;
            ++argv;     // the arguments after the option take their usual places
        }
        if (command == "frames" && argc >= 7)
        {
            const std::string dir = argv[4];
            const int count = std::atoi(argv[5]);
            const double interval = std::atof(argv[6]);
            const double start = argc >= 8 ? std::atof(argv[7]) : 0.0;
            const std::vector<std::string> keys(argv + std::min(argc, 8), argv + argc);
            if (count < 1 || interval <= 0)
                return usage();
            return steppedPictures(argv[2], argv[3], count, interval, start, keys, sweep, [&](int i) {
                char name[32];
                std::snprintf(name, sizeof name, "/frame-%03d.png", i);
                return dir + name;
            });
        }
    }
    catch (const std::exception& error)
    {
        std::fprintf(stderr, "xharness: %s\n", error.what());
        return 1;
    }
    return usage();
}
