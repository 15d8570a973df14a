// harness.h - drives the suite's real programs from tests: starts a built
// program from bin/, feeds its standard input and reads its transcript,
// finds its window on the X display, sends it keys, pointer moves, clicks
// and a window manager's close request, takes screenshots and probes pixels.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace harness {

using Seconds = std::chrono::duration<double>;

// Where the built programs and their resources are.
std::string binDir();
std::string resourcesDir();

// Sleeps for the given seconds.
void pause(double seconds);

//------------------------------------------------------------------------------
// Pictures
//------------------------------------------------------------------------------

struct Rgb
{
    int r, g, b;
};

// Each channel within tolerance levels of 255.
bool near(Rgb a, Rgb b, int tolerance = 3);
std::string describe(Rgb c);

struct Image
{
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;      // row by row, top row first

    Rgb at(int x, int y) const;
    bool empty() const { return width == 0; }
    // A part of the picture, clipped to it.
    Image crop(int x, int y, int w, int h) const;
    // Pixels whose colour differs by more than tolerance in any channel.
    long countDifferent(const Image& other, int tolerance = 3) const;
    // Pixels near the colour.
    long countNear(Rgb colour, int tolerance = 3) const;
    bool allBlack(int tolerance = 3) const { return countNear({0, 0, 0}, tolerance) == long(width) * height; }
    // PNG (or any format the library writes, by extension).
    bool save(const std::string& path) const;
};

// Fails the current test (gtest) when the pixel is not near the colour.
void expectPixel(const Image& image, int x, int y, Rgb expected, int tolerance = 3);

//------------------------------------------------------------------------------
// Processes
//------------------------------------------------------------------------------

// A program of the suite, started from bin/ with pipes on stdin and stdout.
// The destructor kills it if it still runs.
class Program
{
public:
    // Starts bin/<name> with the working directory bin/ and the extra
    // environment variables (an empty value removes the variable).
    // ALSOFT_DRIVERS=pulse is set unless env says otherwise.
    explicit Program(const std::string& name, const std::map<std::string, std::string>& env = {},
                     const std::string& workDir = "");
    // Starts a command line of its own (the first word looked up on PATH),
    // e.g. a Windows build of a program under wine; name() is the given name.
    Program(const std::string& name, const std::vector<std::string>& command,
            const std::map<std::string, std::string>& env, const std::string& workDir);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    int pid() const { return pid_; }
    const std::string& name() const { return name_; }

    // Standard input.
    void write(const std::string& bytes);
    void writeLine(const std::string& line) { write(line + "\n"); }
    void closeInput();

    // Standard output, as read so far (the whole transcript).
    const std::string& output();
    // Reads until the transcript contains the text; false on timeout or exit.
    bool waitForOutput(const std::string& text, double timeoutSeconds = 10);

    // Exit status, once it has ended; nullopt while it runs after the timeout.
    std::optional<int> waitExit(double timeoutSeconds = 10);
    bool running();
    void kill();

private:
    void start(const std::vector<std::string>& command, const std::map<std::string, std::string>& env,
               const std::string& workDir);
    void pump(int timeoutMs);

    std::string name_;
    int pid_ = -1;
    int stdinFd_ = -1;
    int stdoutFd_ = -1;
    std::string transcript_;
    std::optional<int> status_;
};

// MESA_EXTENSION_OVERRIDE that takes shader support away on Mesa.
inline const char* const NoShaderExtensions = "-GL_ARB_shader_objects -GL_ARB_vertex_shader -GL_ARB_fragment_shader";

// Runs a window program drawn by a shader of its own without shader
// support, for a second of frames, then asks its window to close. Fails the
// current test (gtest) unless the program printed the line once on its
// error stream, never the library's warning about a null shader (one for
// every call on the missing shader), kept running until the close request
// and then ended with status 0.
void expectSaidOnceWithoutShaders(const std::string& program, const std::string& titlePrefix,
                                  const std::string& line);

//------------------------------------------------------------------------------
// Windows
//------------------------------------------------------------------------------

// A top-level window on the display named by $DISPLAY.
class Window
{
public:
    // The first mapped top-level window of the process (by _NET_WM_PID), or
    // whose title starts with titlePrefix when that is given; waits for it,
    // and for the move the programs make just after it shows. Throws
    // std::runtime_error when none shows in time.
    static Window find(const Program& program, double timeoutSeconds = 10, const std::string& titlePrefix = "");
    static Window fromId(unsigned long id);

    unsigned long id() const { return id_; }
    std::string title() const;
    int width() const;
    int height() const;

    // The window's contents as on screen.
    Image screenshot() const;
    // Waits (up to the timeout) until the picture is not all black and the
    // program has drawn a couple of frames; returns the last screenshot.
    Image waitForPicture(double timeoutSeconds = 10) const;

    // Real (XTEST) input. Coordinates are in the window's own pixels.
    void movePointer(int x, int y) const;
    void click(int x, int y, int button = 1) const;
    // The two halves of a click: the button pressed at (x, y) and held,
    // then released wherever the pointer is by then.
    void pressButton(int x, int y, int button = 1) const;
    void releaseButton(int button = 1) const;
    // A key by its X keysym name ("Escape", "Left", "a"): pointer into the
    // window, focus on it, press and release.
    void key(const std::string& keysymName) const;
    // What a window manager sends for the close button: WM_DELETE_WINDOW.
    void requestClose() const;
    void resize(int width, int height) const;

private:
    explicit Window(unsigned long id) : id_(id) {}
    unsigned long id_;
};

// The whole screen of $DISPLAY.
Image screenshotScreen();

// The program's first frame, caught as it comes: the program, stopped by
// the caller (SIGSTOP), runs short slices, a fraction of a frame at first,
// until its window shows a picture that is not all black (within the
// tolerance); it is left stopped. A screenshot of a running program may come
// frames late on a busy machine; this one does not.
Image steppedFirstPicture(const Program& program, const Window& window, double timeoutSeconds,
                          int tolerance = 0);

//------------------------------------------------------------------------------
// Window properties and the window tree
//------------------------------------------------------------------------------

// The viewable top-level windows of $DISPLAY, bottom first. Under a window
// manager, a frame stands for the program's window inside it (the one with
// WM_STATE), as a window manager's own tools find it.
std::vector<Window> mappedTopLevelWindows();

// The first viewable top-level window that the test accepts, looked for
// every pollSeconds until the timeout; nullopt when none shows.
template <typename Accept>
std::optional<Window> waitForTopLevelWindow(Accept accept, double timeoutSeconds, double pollSeconds = 0.05);

// What a program tells the window manager about its window's size
// (WM_NORMAL_HINTS); a missing minimum or maximum is nullopt.
struct SizeHints
{
    std::optional<std::pair<int, int>> minimum;
    std::optional<std::pair<int, int>> maximum;
    // Minimum and maximum both given and equal: no window manager may resize it.
    bool fixed() const { return minimum && maximum && *minimum == *maximum; }
};

// The Motif window manager hints (_MOTIF_WM_HINTS): which functions the
// caption offers and which decorations it has.
struct MotifHints
{
    static const long FunctionsGiven = 1, DecorationsGiven = 2;
    static const long FunctionResize = 2, FunctionMinimize = 8, FunctionMaximize = 16, FunctionClose = 32;
    static const long DecorationTitle = 8;
    long flags = 0;
    long functions = 0;
    long decorations = 0;
};

// Whether a window is to be resized and closed by the user, read from both
// kinds of hints; each query is made on the server when it is called.
SizeHints sizeHintsOf(const Window& window);
std::optional<MotifHints> motifHintsOf(const Window& window);
// The instance name of WM_CLASS ("" without one).
std::string classNameOf(const Window& window);
// Both names of WM_CLASS: instance and class ("" without them).
std::pair<std::string, std::string> classOf(const Window& window);

// An 8-bit text property as stored, with the name of its type ("STRING",
// "UTF8_STRING"); nullopt when the window has no such property.
struct TextProperty
{
    std::string type;
    std::string text;
};
std::optional<TextProperty> textPropertyOf(const Window& window, const std::string& name);
// The window's top-left corner on the screen.
std::pair<int, int> screenPositionOf(const Window& window);

// Whether the cursor shows while the pointer rests at (x, y) of the window:
// the pointer is moved there, and the cursor image the server then shows
// (XFixes) has a pixel that is not fully transparent. nullopt when the
// server has no XFixes.
std::optional<bool> cursorVisibleAt(const Window& window, int x, int y);

// Whether $DISPLAY names a reachable X server.
bool displayAvailable();

//------------------------------------------------------------------------------
// A desktop: the window manager's frames, focus and input as a user gives it
//------------------------------------------------------------------------------

struct Rect
{
    int x = 0, y = 0, width = 0, height = 0;
    int right() const { return x + width; }
    int bottom() const { return y + height; }
    bool contains(int px, int py) const { return px >= x && px < right() && py >= y && py < bottom(); }
};

// The screen of $DISPLAY.
Rect screenRect();
// A window's outer rectangle on the screen, its border included.
Rect screenRectOf(const Window& window);
// The window manager's frame around a program's window: its ancestor just
// below the root (the window itself where no manager reparents it).
Window frameOf(const Window& window);
// The viewable windows inside a window, at every depth.
std::vector<Window> viewableDescendantsOf(const Window& window);
// The window holding the keyboard focus (0 for none or the root).
unsigned long focusedWindowId();

// Input that goes where the user's would: no focus is set, no window named.
// Pointer positions are the screen's; a modifier is a keysym name
// ("Alt_L") held around the action, or "".
void pointerTo(int x, int y);
void clickAt(int x, int y, int button = 1);
void pressKey(const std::string& keysymName);
void drag(int fromX, int fromY, int toX, int toY, int button = 1, const std::string& modifier = "");

// A plain window of the test's own: a second application on the desktop,
// to take the focus away. Unmapped and destroyed with the object.
class OwnWindow
{
public:
    OwnWindow(int x, int y, int width, int height);
    ~OwnWindow();
    OwnWindow(const OwnWindow&) = delete;
    OwnWindow& operator=(const OwnWindow&) = delete;
    Window window() const;

private:
    unsigned long id_;
};

// Why a fixed port (2435, 50001) cannot be bound, as a line to add to a
// failure message: taken by another process, held by a connection that just closed, or free.
std::string portTaken(unsigned short port, bool udp = false);

// A folder of the test's own, made from a prefix ("/tmp/test_capture" gives
// /tmp/test_capture.XXXXXX) and removed with all it holds when this goes,
// on every way out of the test. path() is empty when it could not be made.
class ScratchDir
{
public:
    explicit ScratchDir(const std::string& prefix);
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return path_; }
    // Writes a file of the given name and contents in it; its path.
    std::string file(const std::string& name, const std::string& contents) const;

private:
    std::string path_;
};

//------------------------------------------------------------------------------
// Template definitions
//------------------------------------------------------------------------------

template <typename Accept>
std::optional<Window> waitForTopLevelWindow(Accept accept, double timeoutSeconds, double pollSeconds)
{
    const auto deadline = std::chrono::steady_clock::now() + Seconds(timeoutSeconds);
    do
    {
        for (const Window& window : mappedTopLevelWindows())
            if (accept(window))
                return window;
        pause(pollSeconds);
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
}

}  // namespace harness
