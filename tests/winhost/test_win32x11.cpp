// test_win32x11.cpp - the Win32 layer over Xlib in this process, with
// winhost's window procedure: the order of the message queue, the quit
// message, the button's clicks, the close request of a window manager, and
// what the server sees of the windows (ids, size hints, owner).

#include "harness.h"
#include "windowproc.h"
#include "win32x11.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

// NOTE: after gtest, whose names Xlib's macros (None, Bool) would clobber.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

static const char* const TestClass = "Layer Test";

// An HWND here is the id of its X window.
static Window xid(HWND window) { return static_cast<Window>(reinterpret_cast<UINT_PTR>(window)); }

// Takes every waiting message; the queue is empty afterwards.
static std::vector<MSG> drain()
{
    std::vector<MSG> taken;
    MSG message;
    while (taken.size() < 100 && PeekMessageA(&message, NULL, 0, 0, PM_REMOVE))
        taken.push_back(message);
    return taken;
}

// The user's and the window manager's side: a second connection to the
// server, opened once for the process.
// NOTE: this server refuses now and then a connection opened right after
// another closed, so none is closed and reopened between tests.
static Display* otherConnection()
{
    // A request on a window that is gone fails the test instead of ending it.
    static Display* connection = (XSetErrorHandler([](Display*, XErrorEvent*) { return 0; }), XOpenDisplay(nullptr));
    return connection;
}

static bool holdsQuit(const std::vector<MSG>& messages)
{
    for (const MSG& m : messages)
        if (m.message == WM_QUIT)
            return true;
    return false;
}

// A main window of winhost's shape (class procedure WindowProc) with its Quit
// button and one view, and a second connection to the server that plays
// the window manager and the user.
class Layer : public testing::Test
{
protected:
    void SetUp() override
    {
        other = otherConnection();
        if (!other)
            GTEST_SKIP() << "no X display";
        instance = GetModuleHandleA(NULL);
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = &WindowProc;
        windowClass.hInstance = instance;
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        windowClass.lpszClassName = TestClass;
        ASSERT_NE(RegisterClassA(&windowClass), 0);
        main = CreateWindowExA(0, TestClass, "Layer test", WS_VISIBLE | WS_SYSMENU, 10, 20, 320, 240, NULL, NULL,
                               instance, NULL);
        button = CreateWindowExA(0, "BUTTON", "Quit", WS_CHILD | WS_VISIBLE, 200, 180, 80, 40, main,
                                 reinterpret_cast<HMENU>(ButtonId), instance, NULL);
        view = CreateWindowExA(0, "STATIC", NULL, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 10, 10, 100, 100, main,
                               NULL, instance, NULL);
        ASSERT_TRUE(main && button && view);
        quitButton = button;
        drain();    // paint requests of the new windows
    }

    void TearDown() override
    {
        if (main && IsWindow(main))
            DestroyWindow(main);
        drain();
        UnregisterClassA(TestClass, instance);
    }

    // A left-button press or release on the button, as the server sends it.
    void sendButton(int type, int x, int y)
    {
        XEvent event = {};
        event.xbutton.type = type;
        event.xbutton.window = xid(button);
        event.xbutton.root = DefaultRootWindow(other);
        event.xbutton.button = Button1;
        event.xbutton.x = x;
        event.xbutton.y = y;
        event.xbutton.same_screen = True;
        const long mask = type == ButtonPress ? ButtonPressMask : ButtonReleaseMask;
        XSendEvent(other, xid(button), False, mask, &event);
        XSync(other, False);
    }

    // Takes messages, dispatching each, until the queue is empty; waits for
    // the first for up to 10 s, since on a busy machine the server's events
    // may take a while.
    std::vector<MSG> dispatchAll()
    {
        std::vector<MSG> taken;
        MSG message;
        for (int waited = 0; waited < 500 && taken.empty(); ++waited)
        {
            while (taken.size() < 100 && PeekMessageA(&message, NULL, 0, 0, PM_REMOVE))
            {
                taken.push_back(message);
                DispatchMessageA(&message);
            }
            if (taken.empty())
                harness::pause(0.02);   // the server's events are on their way
        }
        return taken;
    }

    static constexpr int ButtonId = 7;
    HINSTANCE instance = NULL;
    HWND main = NULL, button = NULL, view = NULL;
    Display* other = nullptr;
};

TEST_F(Layer, EmptyQueueLeavesTheRecordAsItWas)
{
    MSG message = {};
    message.message = WM_COMMAND;
    message.wParam = 42;
    EXPECT_EQ(PeekMessageA(&message, NULL, 0, 0, PM_REMOVE), FALSE);
    EXPECT_EQ(message.message, UINT(WM_COMMAND)) << "a peek that took nothing changed the record";
    EXPECT_EQ(message.wParam, WPARAM(42));
}

TEST_F(Layer, PostedMessagesComeInOrderAndTheQuitMessageLast)
{
    PostQuitMessage(3);
    ASSERT_TRUE(PostMessageA(main, WM_NULL, 1, 0));
    ASSERT_TRUE(PostMessageA(main, WM_NULL, 2, 0));

    MSG peeked;
    ASSERT_TRUE(PeekMessageA(&peeked, NULL, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(peeked.wParam, WPARAM(1)) << "PM_NOREMOVE should show the first message";

    const std::vector<MSG> taken = drain();
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(taken[0].wParam, WPARAM(1));
    EXPECT_EQ(taken[0].hwnd, main);
    EXPECT_EQ(taken[1].wParam, WPARAM(2));
    EXPECT_EQ(taken[2].message, UINT(WM_QUIT)) << "the quit message goes after what was posted before it";
    EXPECT_EQ(taken[2].wParam, WPARAM(3)) << "the quit message carries the exit code";
    EXPECT_EQ(taken[2].hwnd, HWND(NULL));
}

TEST_F(Layer, QuitMessageIgnoresTheRangeButNotTheWindowFilter)
{
    PostQuitMessage(0);
    MSG message = {};
    const BOOL forMain = PeekMessageA(&message, main, 0, 0, PM_NOREMOVE);   // a late paint request may come
    EXPECT_FALSE(forMain && message.message == WM_QUIT) << "the quit message belongs to the thread, not to a window";
    ASSERT_TRUE(PeekMessageA(&message, NULL, WM_PAINT, WM_PAINT, PM_REMOVE))
        << "a message range held back the quit message";
    EXPECT_EQ(message.message, UINT(WM_QUIT));
    EXPECT_FALSE(holdsQuit(drain())) << "the quit message is taken once";
}

// The program's loop: peek; dispatch what was taken, or else draw; the test
// at the end of the pass. Counts the passes and the frames.
struct LoopRun
{
    int passes = 0;
    int frames = 0;
    std::vector<UINT> dispatched;
};

static LoopRun runLoop(int maxPasses)
{
    LoopRun run;
    MSG message = {};
    do
    {
        ++run.passes;
        if (PeekMessageA(&message, NULL, 0, 0, PM_REMOVE))
        {
            TranslateMessage(&message);
            DispatchMessageA(&message);
            run.dispatched.push_back(message.message);
            continue;
        }
        ++run.frames;
    } while (message.message != WM_QUIT && run.passes < maxPasses);
    return run;
}

TEST_F(Layer, QuitEndsTheLoopAfterThePassThatTakesIt)
{
    // The click posts the quit message while a later message still waits:
    // that one is handled first, in a pass of its own.
    PostMessageA(main, WM_COMMAND, MAKEWPARAM(ButtonId, BN_CLICKED), reinterpret_cast<LPARAM>(button));
    PostMessageA(main, WM_NULL, 0, 0);
    const LoopRun run = runLoop(50);
    EXPECT_EQ(run.passes, 3);
    EXPECT_EQ(run.frames, 0) << "a pass drew while messages waited";
    EXPECT_EQ(run.dispatched, (std::vector<UINT>{WM_COMMAND, WM_NULL, WM_QUIT}))
        << "the quit message should be taken and dispatched in the last pass";
    EXPECT_TRUE(IsWindow(main)) << "the window must outlive the loop";
}

TEST_F(Layer, LoopDrawsWhileTheQueueIsEmptyUntilTheQuitMessage)
{
    const LoopRun idle = runLoop(5);
    EXPECT_EQ(idle.passes, 5);
    EXPECT_EQ(idle.frames, 5) << "without messages every pass draws";
    PostQuitMessage(0);
    const LoopRun last = runLoop(50);
    EXPECT_EQ(last.passes, 1);
    EXPECT_EQ(last.frames, 0);
    EXPECT_TRUE(drain().empty()) << "the quit message is taken once";
}

// WM_COMMAND with the lParam of each case: only the Quit button's handle asks
// the loop to end; the rest goes to DefWindowProcA and gives its result.
struct CommandCase
{
    const char* from;
    bool quits;
};

static std::ostream& operator<<(std::ostream& out, const CommandCase& c) { return out << "from the " << c.from; }

class Command : public Layer, public testing::WithParamInterface<CommandCase>
{
protected:
    LPARAM source(const char* from) const
    {
        const std::string name = from;
        if (name == "button")
            return reinterpret_cast<LPARAM>(button);
        if (name == "view")
            return reinterpret_cast<LPARAM>(view);
        if (name == "main window")
            return reinterpret_cast<LPARAM>(main);
        return 0;   // a menu or an accelerator
    }
};

TEST_P(Command, OnlyTheButtonAsksToQuit)
{
    const LPARAM lParam = source(GetParam().from);
    for (WPARAM wParam : {MAKEWPARAM(ButtonId, BN_CLICKED), MAKEWPARAM(0, 5)})
    {
        const LRESULT result = WindowProc(main, WM_COMMAND, wParam, lParam);
        EXPECT_EQ(result, 0);
        if (!GetParam().quits)
        {
            EXPECT_EQ(result, DefWindowProcA(main, WM_COMMAND, wParam, lParam));
        }
        EXPECT_EQ(holdsQuit(drain()), GetParam().quits)
            << "a command from the " << GetParam().from << " with wParam " << wParam;
        EXPECT_TRUE(IsWindow(main));
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, Command,
                         testing::Values(CommandCase{"button", true}, CommandCase{"view", false},
                                         CommandCase{"main window", false}, CommandCase{"nothing", false}),
                         [](const testing::TestParamInfo<CommandCase>& info) {
                             std::string name = info.param.from;
                             for (char& c : name)
                                 if (c == ' ')
                                     c = '_';
                             return name;
                         });

TEST_F(Layer, CloseAsksToQuitButKeepsTheWindow)
{
    EXPECT_EQ(WindowProc(main, WM_CLOSE, 0, 0), 0);
    EXPECT_TRUE(holdsQuit(drain()));
    EXPECT_TRUE(IsWindow(main)) << "closing destroyed the window";
    XWindowAttributes attributes;
    EXPECT_NE(XGetWindowAttributes(other, xid(main), &attributes), 0) << "the X window is gone";

    // The default handling, by contrast, destroys it with its children.
    EXPECT_EQ(DefWindowProcA(main, WM_CLOSE, 0, 0), 0);
    EXPECT_FALSE(IsWindow(main));
    EXPECT_FALSE(IsWindow(button));
    EXPECT_FALSE(holdsQuit(drain()));
}

TEST_F(Layer, WindowManagerCloseRequestArrivesAsWmClose)
{
    harness::Window::fromId(xid(main)).requestClose();
    const std::vector<MSG> taken = dispatchAll();
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].hwnd, main);
    EXPECT_EQ(taken[0].message, UINT(WM_CLOSE));
    EXPECT_EQ(taken[1].message, UINT(WM_QUIT)) << "WindowProc answers WM_CLOSE with the quit message";
    EXPECT_TRUE(IsWindow(main));
}

// Press and release of the left button at button coordinates.
struct ClickCase
{
    const char* name;
    int pressX, pressY, releaseX, releaseY;
    bool command;
};

static std::ostream& operator<<(std::ostream& out, const ClickCase& c) { return out << c.name; }

class Click : public Layer, public testing::WithParamInterface<ClickCase>
{
};

TEST_P(Click, ButtonCommandsOnlyForPressAndReleaseInside)
{
    const ClickCase& c = GetParam();
    sendButton(ButtonPress, c.pressX, c.pressY);
    sendButton(ButtonRelease, c.releaseX, c.releaseY);
    // Press, release, then the command (and the quit message) they lead to,
    // all taken in the pass that finds the release.
    std::vector<MSG> taken;
    bool released = false;
    for (int pass = 0; pass < 5 && !released; ++pass)
        for (const MSG& m : dispatchAll())
        {
            taken.push_back(m);
            released = released || m.message == WM_LBUTTONUP;
        }
    ASSERT_TRUE(released) << "the release never came";
    std::vector<MSG> commands;
    for (const MSG& m : taken)
        if (m.message == WM_COMMAND)
            commands.push_back(m);
    if (!c.command)
    {
        EXPECT_TRUE(commands.empty()) << c.name;
        EXPECT_FALSE(holdsQuit(taken));
        return;
    }
    ASSERT_EQ(commands.size(), 1u) << c.name;
    EXPECT_EQ(commands[0].hwnd, main) << "the command goes to the button's parent";
    EXPECT_EQ(commands[0].lParam, reinterpret_cast<LPARAM>(button)) << "lParam names the button";
    EXPECT_EQ(LOWORD(commands[0].wParam), ButtonId);
    EXPECT_EQ(HIWORD(commands[0].wParam), BN_CLICKED);
    EXPECT_TRUE(holdsQuit(taken));
}

INSTANTIATE_TEST_SUITE_P(Releases, Click,
                         testing::Values(ClickCase{"Inside", 40, 20, 42, 21, true},
                                         ClickCase{"InsideCorners", 0, 0, 79, 39, true},
                                         ClickCase{"ReleasedRight", 40, 20, 80, 20, false},
                                         ClickCase{"ReleasedAbove", 40, 20, 40, -1, false},
                                         ClickCase{"ReleasedFarLeft", 40, 20, -300, 20, false}),
                         [](const testing::TestParamInfo<ClickCase>& info) { return std::string(info.param.name); });

TEST_F(Layer, ReleaseWithoutPressIsNoClick)
{
    sendButton(ButtonRelease, 40, 20);
    std::vector<MSG> taken = dispatchAll();
    for (const MSG& m : taken)
        EXPECT_NE(m.message, UINT(WM_COMMAND));
}

TEST_F(Layer, WindowsExistOnTheServerAtOnce)
{
    // Another connection (as a library drawing into a view has) finds each
    // child under the main window, at its place and size.
    struct Expected { HWND window; int x, y, width, height; };
    for (const Expected& e : {Expected{button, 200, 180, 80, 40}, Expected{view, 10, 10, 100, 100}})
    {
        XWindowAttributes attributes;
        ASSERT_NE(XGetWindowAttributes(other, xid(e.window), &attributes), 0);
        EXPECT_EQ(attributes.x, e.x);
        EXPECT_EQ(attributes.y, e.y);
        EXPECT_EQ(attributes.width, e.width);
        EXPECT_EQ(attributes.height, e.height);
        EXPECT_EQ(attributes.map_state, IsViewable);
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        ASSERT_NE(XQueryTree(other, xid(e.window), &root, &parent, &children, &count), 0);
        if (children)
            XFree(children);
        EXPECT_EQ(parent, xid(main));
    }
}

TEST_F(Layer, MainWindowIsFixedSizeTitledAndOurs)
{
    XSizeHints hints = {};
    long supplied = 0;
    ASSERT_NE(XGetWMNormalHints(other, xid(main), &hints, &supplied), 0);
    ASSERT_TRUE((hints.flags & PMinSize) && (hints.flags & PMaxSize));
    EXPECT_EQ(hints.min_width, 320);
    EXPECT_EQ(hints.max_width, 320);
    EXPECT_EQ(hints.min_height, 240);
    EXPECT_EQ(hints.max_height, 240);
    EXPECT_TRUE(hints.flags & (USPosition | PPosition));
    EXPECT_EQ(hints.x, 10);
    EXPECT_EQ(hints.y, 20);

    EXPECT_EQ(harness::Window::fromId(xid(main)).title(), "Layer test");

    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    ASSERT_EQ(XGetWindowProperty(other, xid(main), XInternAtom(other, "_NET_WM_PID", False), 0, 1, False,
                                 XA_CARDINAL, &type, &format, &count, &after, &data),
              Success);
    ASSERT_TRUE(data && count == 1);
    EXPECT_EQ(*reinterpret_cast<long*>(data), long(getpid()));
    XFree(data);
}

TEST_F(Layer, ClassStaysWhileAWindowUsesIt)
{
    EXPECT_FALSE(UnregisterClassA(TestClass, instance)) << "a class in use was unregistered";
    EXPECT_EQ(CreateWindowExA(0, "No Such Class", "", WS_VISIBLE, 0, 0, 10, 10, NULL, NULL, instance, NULL),
              HWND(NULL));
    EXPECT_EQ(CreateWindowExA(0, "STATIC", NULL, WS_CHILD, 0, 0, 10, 10, NULL, NULL, instance, NULL), HWND(NULL))
        << "a child needs a parent";
    EXPECT_TRUE(DestroyWindow(main));
    EXPECT_FALSE(DestroyWindow(main)) << "a window is destroyed once";
    EXPECT_TRUE(UnregisterClassA(TestClass, instance));
    WNDCLASSA again = {};
    again.lpfnWndProc = &WindowProc;
    again.hInstance = instance;
    again.lpszClassName = TestClass;
    EXPECT_NE(RegisterClassA(&again), 0) << "the name is free again";
}

TEST_F(Layer, DestroyedWindowsGetNoMoreMessages)
{
    PostMessageA(button, WM_NULL, 0, 0);
    PostMessageA(main, WM_NULL, 0, 0);
    DestroyWindow(main);
    EXPECT_TRUE(drain().empty());
    EXPECT_FALSE(PostMessageA(main, WM_NULL, 0, 0));
}
