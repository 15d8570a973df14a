// programs.h - the eleven window programs as the desktop tests meet them:
// the title they show, the size of their drawing area and whether the
// window manager may resize them.
#pragma once

#include "harness.h"
#include "title.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <tuple>

struct DesktopProgram
{
    const char* program;
    const char* titlePrefix;
    int width, height;
    bool resizable;
};

inline void PrintTo(const DesktopProgram& p, std::ostream* out) { *out << p.program; }

inline const auto DesktopPrograms = testing::Values(
    DesktopProgram{"circle", "SFML Circle - ", 400, 400, true},
    DesktopProgram{"glcube", "SFML window with OpenGL - ", 640, 480, true},
    DesktopProgram{"shader", "SFML Shader - ", 800, 600, false},
    DesktopProgram{"winhost", "SFML Win - ", 660, 520, false},
    DesktopProgram{"circleshader", "SFML Shader - ", 800, 600, false},
    DesktopProgram{"tunnel", "SFML Shader - ", 800, 600, false},
    DesktopProgram{"balls", "SFML Shader - ", 800, 600, false},
    DesktopProgram{"plasma", "SFML Shader - ", 800, 600, false},
    DesktopProgram{"fire", "SFML Shader - ", 800, 600, false},
    DesktopProgram{"voronoi", "SFML Shader - ", 800, 600, false},
    DesktopProgram{"clouds", "SFML Shader - ", 800, 600, false});

inline std::string programName(const testing::TestParamInfo<DesktopProgram>& info) { return info.param.program; }

// Waits (up to the timeout) until the condition holds; its last answer.
template <typename Condition>
bool eventually(Condition condition, double timeoutSeconds)
{
    const auto deadline = std::chrono::steady_clock::now() + harness::Seconds(timeoutSeconds);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return condition();
        harness::pause(0.05);
    }
    return true;
}

// Waits (up to the timeout) until the window manager has framed the window
// and the frame has stayed where it is for half a second: a program moves
// its window once after the manager has placed it.
inline bool framedAndSettled(const harness::Window& window, double timeoutSeconds = 15)
{
    using namespace harness;
    if (!eventually([&] { return frameOf(window).id() != window.id(); }, timeoutSeconds))
        return false;
    auto where = [&] {
        const Rect r = screenRectOf(frameOf(window));
        return std::tuple{r.x, r.y, r.width, r.height};
    };
    auto last = where();
    int still = 0;
    return eventually(
        [&] {
            const auto now = where();
            still = now == last ? still + 1 : 0;
            last = now;
            return still >= 10;     // ten polls of 0.05 s
        },
        timeoutSeconds);
}

// One of the programs started on the desktop, its window framed by the
// window manager and settled. The destructor closes what is still open.
class OnDesktop : public testing::TestWithParam<DesktopProgram>
{
protected:
    OnDesktop()
    {
        if (!framedAndSettled(window))
            ADD_FAILURE() << "no window manager's frame around the window, or it does not come to rest";
    }
    ~OnDesktop() override
    {
        if (program.running())
        {
            window.requestClose();
            if (!program.waitExit(10))
                ADD_FAILURE() << GetParam().program << " did not end on a close request";
        }
    }

    const DesktopProgram& p = GetParam();
    harness::Program program{p.program};
    harness::Window window = harness::Window::find(program, 20, windowTitle(p.titlePrefix));
};
