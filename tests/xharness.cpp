// xharness.cpp - the harness from the command line, for the launcher and
// for the README's screenshots.
//   xharness available                 exit 0 when $DISPLAY is reachable
//   xharness shot FILE                 screenshot of the first mapped window
//                                      (of the whole screen when there is none)
//   xharness snap PROGRAM TITLE FILE [SECONDS [KEY...]]
//                                      runs bin/PROGRAM, waits for its window
//                                      (title prefix TITLE), puts the pointer
//                                      in its middle, presses the keys,
//                                      waits, saves the window, closes it
//   xharness close-all                 close request to every mapped window

#include "harness.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace harness;

static int usage()
{
    std::fprintf(stderr, "usage: xharness available | shot FILE | snap PROGRAM TITLE FILE [SECONDS [KEY...]] | close-all\n");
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
        if (command == "snap" && argc >= 5)
        {
            Program program(argv[2]);
            const harness::Window window = harness::Window::find(program, 15, argv[3]);
            window.movePointer(window.width() / 2, window.height() / 2);   // the same picture on every run
            window.waitForPicture();
            const double seconds = argc >= 6 ? std::atof(argv[5]) : 1.0;
            for (int i = 6; i < argc; ++i)
                window.key(argv[i]);
            pause(seconds);
            const bool saved = window.screenshot().save(argv[4]);
            window.requestClose();
            if (!program.waitExit(10))
                program.kill();
            return saved ? 0 : 1;
        }
    }
    catch (const std::exception& error)
    {
        std::fprintf(stderr, "xharness: %s\n", error.what());
        return 1;
    }
    return usage();
}
