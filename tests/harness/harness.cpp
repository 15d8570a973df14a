// harness.cpp - see harness.h. Processes with fork/exec and pipes; windows
// through Xlib, with XTEST for real input, since there is no window manager
// under the virtual display and synthetic events may be ignored.

#include "harness.h"

#include <SFML/Graphics/Image.h>
#include <gtest/gtest.h>

// NOTE: Xlib defines macros such as None and Bool; it comes after gtest.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace harness {

using Clock = std::chrono::steady_clock;

std::string binDir() { return DEMO_BIN_DIR; }
// Joined to the literal by the preprocessor, so DEMO_BIN_DIR has to be defined as a string
// literal, not as a variable.
std::string resourcesDir() { return DEMO_BIN_DIR "/../resources"; }

void pause(double seconds)
{
    std::this_thread::sleep_for(Seconds(seconds));
}

static bool pastDeadline(Clock::time_point deadline) { return Clock::now() >= deadline; }
// Deadlines are on the steady clock, so a change of the system's time cannot shorten or lengthen a
// wait. The cast is needed because the clock counts in its own ticks.
static Clock::time_point deadlineIn(double seconds)
{
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(Seconds(seconds));
}

//------------------------------------------------------------------------------
// Pictures
//------------------------------------------------------------------------------

bool near(Rgb a, Rgb b, int tolerance)
{
    // Each channel is judged by itself and the limit is included: with tolerance 8, (247, 255, 8)
    // is still near (255, 255, 0), while (246, 255, 0) is not.
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

std::string describe(Rgb c)
{
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

Rgb Image::at(int x, int y) const
{
    // Without this check x = width would quietly read the first pixel of the next row, since the
    // rows lie one after another in rgb.
    if (x < 0 || y < 0 || x >= width || y >= height)
        throw std::out_of_range("pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") outside the image");
    // Three bytes a pixel, row by row from the top: in a picture 640 wide, (320, 240) starts at
    // byte (240 * 640 + 320) * 3 = 461760.
    const std::uint8_t* p = &rgb[(std::size_t(y) * width + x) * 3];
    return {p[0], p[1], p[2]};
}

// The part of the rectangle that lies inside the picture; what sticks out is cut off rather than
// refused. For a 640 x 480 picture, crop(600, -10, 100, 50) keeps x 600 to 639 and y 0 to 39, so
// the result is 40 x 40 and its pixel (0, 0) is the old (600, 0).
Image Image::crop(int x, int y, int w, int h) const
{
    Image part;
    const int x0 = std::max(0, x), y0 = std::max(0, y);
    const int x1 = std::min(width, x + w), y1 = std::min(height, y + h);
    // No overlap: the part goes back before any size or pixel is set.
    if (x1 <= x0 || y1 <= y0)
        return part;
    part.width = x1 - x0;
    part.height = y1 - y0;
    for (int row = y0; row < y1; ++row)
        part.rgb.insert(part.rgb.end(), rgb.begin() + (std::size_t(row) * width + x0) * 3,
                        rgb.begin() + (std::size_t(row) * width + x1) * 3);
    return part;
}

// Pictures of different sizes count as different in all of this picture's pixels, so a caller that
// waits for a change also sees a resize as one.
long Image::countDifferent(const Image& other, int tolerance) const
{
    if (other.width != width || other.height != height)
        return long(width) * height;
    long count = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (!near(at(x, y), other.at(x, y), tolerance))
                ++count;
    return count;
}

long Image::countNear(Rgb colour, int tolerance) const
{
    long count = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (near(at(x, y), colour, tolerance))
                ++count;
    return count;
}

bool Image::save(const std::string& path) const
{
    // The image library takes four bytes a pixel, so the three stored ones are spread out and each
    // pixel gets full opacity.
    std::vector<sfUint8> rgba(std::size_t(width) * height * 4);
    for (std::size_t i = 0; i < std::size_t(width) * height; ++i)
    {
        rgba[i * 4 + 0] = rgb[i * 3 + 0];
        rgba[i * 4 + 1] = rgb[i * 3 + 1];
        rgba[i * 4 + 2] = rgb[i * 3 + 2];
        rgba[i * 4 + 3] = 255;
    }
    sfImage* image = sfImage_createFromPixels(width, height, rgba.data());
    // False covers both failures, an image that could not be made and a file that could not be
    // written.
    const bool saved = image && sfImage_saveToFile(image, path.c_str()) == sfTrue;
    if (image)
        sfImage_destroy(image);
    return saved;
}

// A wrong colour is a non-fatal failure and the test goes on; a position outside the picture
// throws from Image::at instead.
void expectPixel(const Image& image, int x, int y, Rgb expected, int tolerance)
{
    const Rgb actual = image.at(x, y);
    EXPECT_TRUE(near(actual, expected, tolerance))
        << "pixel (" << x << ", " << y << ") is " << describe(actual) << ", expected " << describe(expected)
        << " within " << tolerance;
}

//------------------------------------------------------------------------------
// Processes
//------------------------------------------------------------------------------

Program::Program(const std::string& name, const std::map<std::string, std::string>& env, const std::string& workDir)
    : name_(name)
{
    start({binDir() + "/" + name}, env, workDir);
}

// For a command that is not simply a program in binDir(), for instance a shell that execs one.
// Here the name serves messages only; the first word of the command is what runs, looked up in
// PATH when it has no slash.
Program::Program(const std::string& name, const std::vector<std::string>& command,
                 const std::map<std::string, std::string>& env, const std::string& workDir)
    : name_(name)
{
    if (command.empty())
        throw std::logic_error("no command for " + name);
    start(command, env, workDir);
}

// Returns as soon as the child is forked. A directory or program that cannot be used is not
// reported here: the child then ends with status 126 or 127, which waitExit() gives like any other
// status.
void Program::start(const std::vector<std::string>& command, const std::map<std::string, std::string>& env,
                    const std::string& workDir)
{
    // NOTE: close-on-exec, or every program started later would inherit this
    // one's input, and closing it here would never reach this program. The
    // child's copies on 0 and 1 (dup2) stay open across exec.
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    const std::string dir = workDir.empty() ? binDir() : workDir;
    std::vector<char*> argv;
    // The pointers lead into the strings of command, which stay in place until exec; the child has
    // its own copy of that memory after the fork.
    for (const std::string& word : command)
        argv.push_back(const_cast<char*>(word.c_str()));
    // execvp finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);

    pid_ = fork();
    if (pid_ < 0)
        throw std::runtime_error("fork failed");
    if (pid_ == 0)
    {
        // Only input and output are redirected. Standard error stays the test's own, so what the
        // program prints there is not in the transcript.
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        close(in[0]); close(in[1]); close(out[0]); close(out[1]);
        // _exit rather than exit: the child is still a copy of the test process and must not run
        // its exit handlers or flush its copied output buffers.
        if (chdir(dir.c_str()) != 0)
            _exit(126);
        setenv("ALSOFT_DRIVERS", "pulse", 1);   // a missing audio daemon fails loudly
        // Applied after the default above, so a caller can replace ALSOFT_DRIVERS too. An empty
        // value removes the variable instead of setting it to nothing.
        for (const auto& [key, value] : env)
        {
            if (value.empty())
                unsetenv(key.c_str());
            else
                setenv(key.c_str(), value.c_str(), 1);
        }
        // Returns only on failure, so the two lines after it are the error path.
        execvp(argv[0], argv.data());
        std::perror(argv[0]);
        _exit(127);
    }
    // The child's ends must be closed on this side. While the test held out[1] itself, reading the
    // output would never come to an end of file, and with in[0] open a write to an ended program
    // would not fail.
    close(in[0]);
    close(out[1]);
    stdinFd_ = in[1];
    stdoutFd_ = out[0];
    signal(SIGPIPE, SIG_IGN);   // writing to a program that has ended must not end the test
}

Program::~Program()
{
    // Comes first, so that the child has ended and been reaped before its pipes go.
    kill();
    if (stdinFd_ >= 0)
        close(stdinFd_);
    if (stdoutFd_ >= 0)
        close(stdoutFd_);
}

void Program::write(const std::string& bytes)
{
    // Writing after closeInput() is a mistake in the test and throws, unlike writing to a program
    // that has ended, which is passed over below.
    if (stdinFd_ < 0)
        throw std::logic_error("input of " + name_ + " already closed");
    std::size_t done = 0;
    // A pipe may take only part of the bytes at once, so the rest is offered again from where the
    // last write stopped.
    while (done < bytes.size())
    {
        const ssize_t n = ::write(stdinFd_, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            return;     // the program has gone; its exit status tells the rest
        done += std::size_t(n);
    }
}

// The program reads an end of file once it has taken what is still in the pipe. The -1 marks the
// descriptor as closed for write() and the destructor, and a second call does nothing.
void Program::closeInput()
{
    if (stdinFd_ >= 0)
        close(stdinFd_);
    stdinFd_ = -1;
}

// The one step that all waiting is built from: it takes at most one buffer of output and then
// looks whether the program has ended. transcript_ grows only here, so a program that prints much
// stands still on a full pipe unless something calls this.
void Program::pump(int timeoutMs)
{
    // Once the output has ended there is nothing to poll, and the branch below sleeps for the
    // timeout instead; otherwise the loops that call this would spin until the exit status
    // arrives.
    if (stdoutFd_ >= 0)
    {
        pollfd fd = {stdoutFd_, POLLIN, 0};
        // poll also reports a closed far end, though only POLLIN is asked for, so the end of the
        // output wakes this at once and the read then returns 0.
        if (poll(&fd, 1, timeoutMs) > 0)
        {
            char buffer[4096];
            const ssize_t n = read(stdoutFd_, buffer, sizeof buffer);
            if (n > 0)
                transcript_.append(buffer, std::size_t(n));
            else if (n == 0 || errno != EINTR)
            {
                // End of file or a real error; an interrupted read leaves the descriptor open for
                // the next call.
                close(stdoutFd_);
                stdoutFd_ = -1;
            }
        }
    }
    else if (timeoutMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));

    // A child can be collected only once, so there is no more waiting after the status is known.
    if (!status_ && pid_ > 0)
    {
        int status = 0;
        // WNOHANG gives 0 while the program runs. An exit with 3 is stored as 3, an end by signal
        // 11 as 128 + 11 = 139, as shells report it.
        if (waitpid(pid_, &status, WNOHANG) == pid_)
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
}

const std::string& Program::output()
{
    // Takes what is already there without waiting and stops at the first pass that adds nothing.
    // The limit of 50 passes of 4096 bytes, 204800 in all, keeps a program that prints without
    // pause from holding the test here.
    for (int i = 0; i < 50 && stdoutFd_ >= 0; ++i)
    {
        const std::size_t before = transcript_.size();
        pump(0);
        if (transcript_.size() == before)
            break;
    }
    return transcript_;
}

// Searches all that was printed since the start, so a text that came before the call counts at
// once. A second occurrence cannot be awaited this way.
bool Program::waitForOutput(const std::string& text, double timeoutSeconds)
{
    const auto deadline = deadlineIn(timeoutSeconds);
    while (transcript_.find(text) == std::string::npos)
    {
        // An ended program alone is no reason to give up, since its last words may still be in the
        // pipe; only when the output has closed as well can nothing more come.
        if (pastDeadline(deadline) || (stdoutFd_ < 0 && status_))
            return false;
        pump(20);
    }
    return true;
}

// Gives nullopt when the time runs out with the program still running; it is not killed then. With
// a status, the output has been read to its end, so the transcript is complete.
std::optional<int> Program::waitExit(double timeoutSeconds)
{
    const auto deadline = deadlineIn(timeoutSeconds);
    while (!status_ && !pastDeadline(deadline))
        pump(20);
    // Collect what it wrote just before it ended.
    while (status_ && stdoutFd_ >= 0)
        pump(20);
    return status_;
}

bool Program::running()
{
    // status_ changes only in pump() and kill(), so without this call the answer could be out of
    // date.
    pump(0);
    return !status_;
}

void Program::kill()
{
    // Once the status is known the child has been reaped and its number may belong to another
    // process, which must not get the signal.
    if (pid_ > 0 && !status_)
    {
        ::kill(pid_, SIGKILL);
        int status = 0;
        // SIGKILL ends a stopped program too, so this wait also finishes when a test left the
        // program in SIGSTOP. It leaves no zombie behind.
        waitpid(pid_, &status, 0);
        status_ = 128 + SIGKILL;
    }
}

//------------------------------------------------------------------------------
// Windows
//------------------------------------------------------------------------------

// One connection for the whole test process.
static Display* display()
{
    // Opened at the first use and kept until the process ends. When opening fails the pointer
    // stays null, so the next call tries again.
    static Display* connection = nullptr;
    if (!connection)
    {
        // NOTE: other tests' windows come and go while a test walks the
        // window tree, so a request may name a window that has just been
        // destroyed. Xlib's default handler ends the process on that error;
        // the walk instead treats the window as gone.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        connection = XOpenDisplay(nullptr);
        if (!connection)
            throw std::runtime_error("cannot open the X display named by $DISPLAY");
    }
    return connection;
}

bool displayAvailable()
{
    // A connection of its own rather than display(), so that a missing display is an answer here
    // and not an exception.
    Display* probe = XOpenDisplay(nullptr);
    if (!probe)
        return false;
    XCloseDisplay(probe);
    return true;
}

static std::string windowName(Display* dpy, ::Window w)
{
    // SFML sets _NET_WM_NAME (UTF-8) besides WM_NAME; either will do here.
    const Atom netName = XInternAtom(dpy, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string name;
    // The length counts units of 32 bits, so up to 4096 bytes are read. A property of another type
    // yields no items, and the plain name below is used.
    if (XGetWindowProperty(dpy, w, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) == Success &&
        data && count > 0)
        name.assign(reinterpret_cast<char*>(data), count);
    // Xlib may hand over a buffer even when it holds no items, so freeing depends on the pointer
    // and not on the count.
    if (data)
        XFree(data);
    if (name.empty())
    {
        char* plain = nullptr;
        if (XFetchName(dpy, w, &plain) && plain)
        {
            name = plain;
            XFree(plain);
        }
    }
    return name;
}

// A property of 32-bit items (which Xlib hands over as longs), up to count
// of them; empty when the window has none.
static std::vector<long> longProperty(Display* dpy, ::Window w, const char* name, long count)
{
    Atom type;
    int format;
    unsigned long got, after;
    unsigned char* data = nullptr;
    std::vector<long> values;
    // The check of the format keeps text or 16-bit data from being read as longs. The items are
    // longs in memory even where a long has 64 bits, hence the cast to long and not to a 32-bit
    // type.
    if (XGetWindowProperty(dpy, w, XInternAtom(dpy, name, False), 0, count, False, AnyPropertyType, &type, &format,
                           &got, &after, &data) == Success &&
        data && format == 32)
        values.assign(reinterpret_cast<const long*>(data), reinterpret_cast<const long*>(data) + got);
    if (data)
        XFree(data);
    return values;
}

static std::optional<long> windowPid(Display* dpy, ::Window w)
{
    const std::vector<long> pid = longProperty(dpy, w, "_NET_WM_PID", 1);
    return pid.size() == 1 ? std::optional<long>(pid[0]) : std::nullopt;
}

Window Window::find(const Program& program, double timeoutSeconds, const std::string& titlePrefix)
{
    Display* dpy = display();
    // A window that states a process number is judged by that alone: one of another process is
    // refused even if its title fits, so tests running side by side do not take each other's
    // windows. The title prefix decides only for windows without a number, and an empty prefix
    // matches none of them.
    const std::optional<Window> found = waitForTopLevelWindow(
        [&](const Window& w) {
            const std::optional<long> pid = windowPid(dpy, w.id());
            return pid ? *pid == program.pid() : !titlePrefix.empty() && w.title().rfind(titlePrefix, 0) == 0;
        },
        timeoutSeconds);
    if (!found)
        throw std::runtime_error("no window of " + program.name() + " appeared");
    // NOTE: the library shows a new window at a place of its own, x =
    // (screen width - width) / 2 and y = (screen width - height) / 2, and
    // the programs move it just after, before their first frame
    // (common/placement.h); a pointer move counted from the first place
    // would miss. A window found there is awaited until it has moved, for a
    // second at most. (winhost's window never stands there.)
    const int screenWidth = DisplayWidth(dpy, DefaultScreen(dpy));
    // On a screen 1280 wide, a 640 x 480 window stands at ((1280 - 640) / 2, (1280 - 480) / 2) =
    // (320, 400). The width in the second term is deliberate, as it repeats the library's own
    // rule.
    auto atLibraryPlace = [&] {
        return screenPositionOf(*found) ==
               std::pair((screenWidth - found->width()) / 2, (screenWidth - found->height()) / 2);
    };
    // Running out of time is no error here: the window is returned wherever it stands.
    const auto deadline = deadlineIn(std::min(timeoutSeconds, 1.0));
    while (atLibraryPlace() && !pastDeadline(deadline))
        pause(0.005);
    return *found;
}

Window Window::fromId(unsigned long id) { return Window(id); }

std::string Window::title() const { return windowName(display(), id_); }

// Asked from the server at each call, so it follows a resize. The attributes start as zeros and
// errors are ignored on this connection, so a window that has gone has width 0.
int Window::width() const
{
    XWindowAttributes attributes{};
    XGetWindowAttributes(display(), id_, &attributes);
    return attributes.width;
}

int Window::height() const
{
    XWindowAttributes attributes{};
    XGetWindowAttributes(display(), id_, &attributes);
    return attributes.height;
}

static Image grab(Display* dpy, ::Window w, int width, int height)
{
    Image image;
    XImage* x = XGetImage(dpy, w, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    // The server refuses, for instance, a window that has been destroyed or is not on screen; the
    // caller then gets a picture without pixels instead of an exception.
    if (!x)
        return image;
    image.width = width;
    image.height = height;
    image.rgb.resize(std::size_t(width) * height * 3);
    // Brings one colour channel to 0..255 whatever the depth of the screen. Mask 0xFF0000 is moved
    // down 16 places to 0xFF, and pixel 0xFFFF00 gives 255; a 5-bit channel with value 16 gives 16
    // * 255 / 31 = 131. The mask is a copy, so changing it leaves the image's own alone.
    auto channel = [](unsigned long pixel, unsigned long mask) {
        int shift = 0;
        while (mask && !(mask & 1)) { mask >>= 1; ++shift; }
        const unsigned long value = (pixel >> shift) & mask;
        return mask ? int(value * 255 / mask) : 0;
    };
    for (int y = 0; y < height; ++y)
        for (int xx = 0; xx < width; ++xx)
        {
            const unsigned long pixel = XGetPixel(x, xx, y);
            std::uint8_t* p = &image.rgb[(std::size_t(y) * width + xx) * 3];
            p[0] = std::uint8_t(channel(pixel, x->red_mask));
            p[1] = std::uint8_t(channel(pixel, x->green_mask));
            p[2] = std::uint8_t(channel(pixel, x->blue_mask));
        }
    // Frees the pixel data together with the structure.
    XDestroyImage(x);
    return image;
}

Image Window::screenshot() const
{
    // Makes the server finish what was sent before, such as a resize, ahead of the size being
    // asked and the pixels read.
    XSync(display(), False);
    return grab(display(), id_, width(), height());
}

// When the time runs out the black picture is returned without an error, and it is for the test's
// own checks to notice. The result is a new picture taken after the last pause, not the first one
// that was lit.
Image Window::waitForPicture(double timeoutSeconds) const
{
    const auto deadline = deadlineIn(timeoutSeconds);
    Image image = screenshot();
    while (image.allBlack() && !pastDeadline(deadline))
    {
        pause(0.1);
        image = screenshot();
    }
    pause(0.3);     // a few more frames, so that start-up is over
    return screenshot();
}

// The caller must have stopped the program before, and finds it stopped afterwards, also when the
// time ran out; sending SIGCONT is up to the caller.
Image steppedFirstPicture(const Program& program, const Window& window, double timeoutSeconds, int tolerance)
{
    // The slices start well below a frame and grow slowly (start-up before
    // the first frame can take a while, above all in a sanitizer build), up
    // to a few milliseconds: a handful of frames.
    const auto deadline = deadlineIn(timeoutSeconds);
    double slice = 0.0003;
    Image picture = window.screenshot();
    while (picture.allBlack(tolerance) && !pastDeadline(deadline))
    {
        kill(program.pid(), SIGCONT);
        pause(slice);
        // Stopped again before the picture is taken, so no newer frame is started while the test
        // looks.
        kill(program.pid(), SIGSTOP);
        picture = window.screenshot();
        // From 0.3 ms, growing by a twentieth each round, the limit of 3 ms is reached after 48
        // rounds.
        slice = std::min(slice * 1.05, 0.003);
    }
    return picture;
}

Image screenshotScreen()
{
    Display* dpy = display();
    return grab(dpy, DefaultRootWindow(dpy), DisplayWidth(dpy, DefaultScreen(dpy)),
                DisplayHeight(dpy, DefaultScreen(dpy)));
}

void Window::movePointer(int x, int y) const
{
    Display* dpy = display();
    int rootX = 0, rootY = 0;
    ::Window child;
    // XTEST moves the pointer in screen coordinates, so the position inside the window is
    // translated first: for a window at (320, 400), the point (10, 20) becomes (330, 420).
    XTranslateCoordinates(dpy, id_, DefaultRootWindow(dpy), x, y, &rootX, &rootY, &child);
    XTestFakeMotionEvent(dpy, -1, rootX, rootY, CurrentTime);
    XSync(dpy, False);
    // XSync only makes sure the server has the event; the pause gives the program time to take it.
    pause(0.05);
}

void Window::click(int x, int y, int button) const
{
    pressButton(x, y, button);
    releaseButton(button);
}

// The button stays down until releaseButton(), which does not move the pointer, so a test can move
// it in between with the button held.
void Window::pressButton(int x, int y, int button) const
{
    Display* dpy = display();
    movePointer(x, y);
    XTestFakeButtonEvent(dpy, unsigned(button), True, CurrentTime);
    XSync(dpy, False);
    pause(0.05);
}

void Window::releaseButton(int button) const
{
    Display* dpy = display();
    XTestFakeButtonEvent(dpy, unsigned(button), False, CurrentTime);
    XSync(dpy, False);
    pause(0.05);
}

void Window::key(const std::string& keysymName) const
{
    Display* dpy = display();
    const KeySym keysym = XStringToKeysym(keysymName.c_str());
    // A key code names the physical key, and no modifier is pressed with it: "A" and "a" both
    // press the same key without Shift.
    const KeyCode code = XKeysymToKeycode(dpy, keysym);
    if (keysym == NoSymbol || code == 0)
        throw std::invalid_argument("no key " + keysymName);
    movePointer(width() / 2, height() / 2);
    // Key events go to the window with the focus, and with no window manager nobody else sets it.
    // It must be in force before the press, hence the XSync between them.
    XSetInputFocus(dpy, id_, RevertToPointerRoot, CurrentTime);
    XSync(dpy, False);
    XTestFakeKeyEvent(dpy, code, True, CurrentTime);
    XSync(dpy, False);
    // The key is held for a moment, so that a program that looks at the key's state once a frame
    // can see it too.
    pause(0.05);
    XTestFakeKeyEvent(dpy, code, False, CurrentTime);
    XSync(dpy, False);
    pause(0.05);
}

// Sends the message a window manager sends when its close button is used. It is a request: the
// program decides what to do, and a test has to wait for the exit itself.
void Window::requestClose() const
{
    Display* dpy = display();
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = id_;
    event.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the message goes to the client that created the window, whatever
    // events it selected.
    XSendEvent(dpy, id_, False, NoEventMask, &event);
    XSync(dpy, False);
}

void Window::resize(int width, int height) const
{
    XResizeWindow(display(), id_, unsigned(width), unsigned(height));
    // Waits for the server only. The program hears of the new size later and draws later still, so
    // a test must go on taking pictures until the new size shows.
    XSync(display(), False);
}

//------------------------------------------------------------------------------
// Window properties and the window tree
//------------------------------------------------------------------------------

static std::vector<::Window> childrenOf(Display* dpy, ::Window w)
{
    // Copied out so that Xlib's list can be freed here. A window that has gone meanwhile gives an
    // empty list.
    std::vector<::Window> result;
    ::Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(dpy, w, &root, &parent, &children, &count) && children)
        result.assign(children, children + count);
    if (children)
        XFree(children);
    return result;
}

static bool hasProperty(Display* dpy, ::Window w, Atom property)
{
    int count = 0;
    Atom* properties = XListProperties(dpy, w, &count);
    const bool found = properties && std::find(properties, properties + count, property) != properties + count;
    if (properties)
        XFree(properties);
    return found;
}

// The window with WM_STATE in the tree under w, depth first (the program's
// window in a frame); nullopt when there is none.
static std::optional<::Window> clientIn(Display* dpy, ::Window w, Atom wmState)
{
    // Window managers put WM_STATE on the program's own window and not on the frame around it,
    // which tells the two apart.
    if (hasProperty(dpy, w, wmState))
        return w;
    for (::Window child : childrenOf(dpy, w))
        if (const std::optional<::Window> found = clientIn(dpy, child, wmState))
            return found;
    return std::nullopt;
}

std::vector<Window> mappedTopLevelWindows()
{
    Display* dpy = display();
    const Atom wmState = XInternAtom(dpy, "WM_STATE", False);
    std::vector<Window> windows;
    for (::Window child : childrenOf(dpy, DefaultRootWindow(dpy)))
    {
        XWindowAttributes attributes;
        // A child that vanished since the list was taken is skipped like a hidden one. Without a
        // window manager there is no WM_STATE in the tree, and the child of the root is itself the
        // program's window.
        if (XGetWindowAttributes(dpy, child, &attributes) && attributes.map_state == IsViewable)
            windows.push_back(Window::fromId(clientIn(dpy, child, wmState).value_or(child)));
    }
    return windows;
}

SizeHints sizeHintsOf(const Window& window)
{
    SizeHints result;
    XSizeHints hints = {};
    long supplied = 0;
    if (!XGetWMNormalHints(display(), window.id(), &hints, &supplied))
        return result;
    // The flags say which fields the program filled in; a limit it did not give stays unset rather
    // than being reported as 0.
    if (hints.flags & PMinSize)
        result.minimum = std::pair{hints.min_width, hints.min_height};
    if (hints.flags & PMaxSize)
        result.maximum = std::pair{hints.max_width, hints.max_height};
    return result;
}

std::optional<MotifHints> motifHintsOf(const Window& window)
{
    // The property holds five items, of which the first three are used; a shorter one counts as
    // absent.
    const std::vector<long> values = longProperty(display(), window.id(), "_MOTIF_WM_HINTS", 5);
    if (values.size() < 3)
        return std::nullopt;
    MotifHints hints;
    hints.flags = values[0];
    hints.functions = values[1];
    hints.decorations = values[2];
    return hints;
}

// This is the first string of WM_CLASS, the res_name; the res_class is the second of the pair from
// classOf().
std::string classNameOf(const Window& window) { return classOf(window).first; }

std::pair<std::string, std::string> classOf(const Window& window)
{
    XClassHint hint = {};
    if (!XGetClassHint(display(), window.id(), &hint))
        return {};
    // Copied before the two originals, which Xlib allocated for the caller, are freed.
    std::pair<std::string, std::string> names{hint.res_name ? hint.res_name : "",
                                              hint.res_class ? hint.res_class : ""};
    if (hint.res_name)
        XFree(hint.res_name);
    if (hint.res_class)
        XFree(hint.res_class);
    return names;
}

std::optional<TextProperty> textPropertyOf(const Window& window, const std::string& name)
{
    Display* dpy = display();
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<TextProperty> result;
    // Up to 4096 units of 32 bits, so 16384 bytes. A missing property also returns Success, but
    // with type None, which is why the type is checked.
    if (XGetWindowProperty(dpy, window.id(), XInternAtom(dpy, name.c_str(), False), 0, 4096, False,
                           AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
        type != None && format == 8)
    {
        char* typeName = XGetAtomName(dpy, type);
        result = TextProperty{typeName ? typeName : "", std::string(reinterpret_cast<char*>(data), count)};
        if (typeName)
            XFree(typeName);
    }
    if (data)
        XFree(data);
    return result;
}

std::pair<int, int> screenPositionOf(const Window& window)
{
    Display* dpy = display();
    int x = 0, y = 0;
    ::Window child;
    // Translating the window's own corner works at any depth. The x and y in its attributes would
    // be relative to its parent, which may be a frame.
    XTranslateCoordinates(dpy, window.id(), DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
    return {x, y};
}

Rect screenRect()
{
    Display* dpy = display();
    return {0, 0, DisplayWidth(dpy, DefaultScreen(dpy)), DisplayHeight(dpy, DefaultScreen(dpy))};
}

Rect screenRectOf(const Window& window)
{
    Display* dpy = display();
    XWindowAttributes attributes{};
    XGetWindowAttributes(dpy, window.id(), &attributes);
    int x = 0, y = 0;
    ::Window child;
    XTranslateCoordinates(dpy, window.id(), DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
    const int border = attributes.border_width;
    // The translated corner lies inside the border, so the border is added on all sides: a 200 x
    // 100 window with border 2 whose inside starts at (100, 50) gives {98, 48, 204, 104}.
    return {x - border, y - border, attributes.width + 2 * border, attributes.height + 2 * border};
}

// Climbs from parent to parent up to the window directly below the root. Without a frame that is
// the window itself, and it is also the answer when the tree cannot be read.
Window frameOf(const Window& window)
{
    Display* dpy = display();
    ::Window w = window.id();
    for (;;)
    {
        ::Window root, parent, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(dpy, w, &root, &parent, &children, &count))
            return window;
        if (children)
            XFree(children);
        if (parent == root || parent == 0)
            return Window::fromId(w);
        w = parent;
    }
}

// The window itself is not in the result. The children of a hidden window are not looked at, since
// nothing below it can be viewable.
std::vector<Window> viewableDescendantsOf(const Window& window)
{
    Display* dpy = display();
    std::vector<Window> found;
    std::vector<::Window> pending = childrenOf(dpy, window.id());
    while (!pending.empty())
    {
        const ::Window w = pending.back();
        pending.pop_back();
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(dpy, w, &attributes) || attributes.map_state != IsViewable)
            continue;
        found.push_back(Window::fromId(w));
        for (::Window child : childrenOf(dpy, w))
            pending.push_back(child);
    }
    return found;
}

unsigned long focusedWindowId()
{
    Display* dpy = display();
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(dpy, &focus, &revert);
    // 0 stands for no particular window: no focus at all, focus following the pointer, or focus on
    // the root.
    return focus == PointerRoot || focus == DefaultRootWindow(dpy) ? 0 : focus;
}

static KeyCode keyCodeOf(Display* dpy, const std::string& keysymName)
{
    const KeySym keysym = XStringToKeysym(keysymName.c_str());
    const KeyCode code = keysym == NoSymbol ? 0 : XKeysymToKeycode(dpy, keysym);
    if (code == 0)
        throw std::invalid_argument("no key " + keysymName);
    return code;
}

static void fakeKey(Display* dpy, KeyCode code, bool down)
{
    XTestFakeKeyEvent(dpy, code, down ? True : False, CurrentTime);
    XSync(dpy, False);
    pause(0.05);
}

static void fakeButton(Display* dpy, int button, bool down)
{
    XTestFakeButtonEvent(dpy, unsigned(button), down ? True : False, CurrentTime);
    XSync(dpy, False);
    pause(0.05);
}

// Screen coordinates, while Window::movePointer counts from the window's corner.
void pointerTo(int x, int y)
{
    Display* dpy = display();
    XTestFakeMotionEvent(dpy, -1, x, y, CurrentTime);
    XSync(dpy, False);
    pause(0.05);
}

void clickAt(int x, int y, int button)
{
    Display* dpy = display();
    pointerTo(x, y);
    fakeButton(dpy, button, true);
    fakeButton(dpy, button, false);
}

// Goes to whichever window has the focus and leaves pointer and focus alone, unlike Window::key.
void pressKey(const std::string& keysymName)
{
    Display* dpy = display();
    const KeyCode code = keyCodeOf(dpy, keysymName);
    fakeKey(dpy, code, true);
    fakeKey(dpy, code, false);
}

void drag(int fromX, int fromY, int toX, int toY, int button, const std::string& modifier)
{
    // In steps, each waited for: a window manager starts a move or a resize
    // only once the pointer has gone some pixels with the button held.
    const int Steps = 10;
    Display* dpy = display();
    // Looked up before anything is pressed, so an unknown name throws with no button or key left
    // down. 0 is no valid key code and can stand for no modifier.
    const KeyCode held = modifier.empty() ? 0 : keyCodeOf(dpy, modifier);
    pointerTo(fromX, fromY);
    if (held)
        fakeKey(dpy, held, true);
    fakeButton(dpy, button, true);
    // Multiplying before dividing makes the last step land exactly on the target: from 100 to 205
    // the steps are 110, 121, 131 and so on up to 205.
    for (int i = 1; i <= Steps; ++i)
        pointerTo(fromX + (toX - fromX) * i / Steps, fromY + (toY - fromY) * i / Steps);
    pause(0.2);
    // The button goes up while the modifier is still held, so the whole drag, its end included,
    // happens with the modifier.
    fakeButton(dpy, button, false);
    if (held)
        fakeKey(dpy, held, false);
}

OwnWindow::OwnWindow(int x, int y, int width, int height)
{
    Display* dpy = display();
    // The server paints the white background by itself, so the window shows without any drawing
    // code or event loop here.
    id_ = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), x, y, unsigned(width), unsigned(height), 0, 0,
                              WhitePixel(dpy, DefaultScreen(dpy)));
    XSizeHints* hints = XAllocSizeHints();
    // Marks position and size as chosen by the user, which window managers generally respect
    // instead of placing the window themselves.
    hints->flags = USPosition | USSize;
    hints->x = x;
    hints->y = y;
    hints->width = width;
    hints->height = height;
    XSetWMNormalHints(dpy, id_, hints);
    XFree(hints);
    XStoreName(dpy, id_, "harness");
    XMapWindow(dpy, id_);
    XSync(dpy, False);
}

OwnWindow::~OwnWindow()
{
    Display* dpy = display();
    XDestroyWindow(dpy, id_);
    XSync(dpy, False);
}

Window OwnWindow::window() const { return Window::fromId(id_); }

std::optional<bool> cursorVisibleAt(const Window& window, int x, int y)
{
    Display* dpy = display();
    int event = 0, error = 0;
    // nullopt means that the question cannot be answered on this display, which is not the same as
    // a hidden cursor.
    if (!XFixesQueryExtension(dpy, &event, &error))
        return std::nullopt;
    // The cursor shown depends on the window under the pointer, so the pointer has to be there
    // before the image is fetched.
    window.movePointer(x, y);
    XFixesCursorImage* image = XFixesGetCursorImage(dpy);
    if (!image)
        return std::nullopt;
    // One pixel that is not fully transparent is enough; a cursor hidden by an empty image has
    // alpha 0 throughout.
    bool visible = false;
    // Each pixel is ARGB in an unsigned long; alpha 0 is a hidden pixel.
    for (unsigned long i = 0; i < static_cast<unsigned long>(image->width) * image->height && !visible; ++i)
        visible = (image->pixels[i] >> 24 & 0xFF) != 0;
    XFree(image);
    return visible;
}

//------------------------------------------------------------------------------
// Programs without shader support
//------------------------------------------------------------------------------

void expectSaidOnceWithoutShaders(const std::string& program, const std::string& titlePrefix,
                                  const std::string& line)
{
    char pattern[] = "/tmp/noshaders-errors-XXXXXX";
    // mkstemp writes the chosen name over the X's, so the pattern is an array of its own and not a
    // pointer to a literal.
    const int fd = mkstemp(pattern);
    ASSERT_GE(fd, 0);
    // Only the name is needed from here on, as the shell opens the file itself.
    close(fd);
    const std::string errors = pattern;
    {
        // The error stream into the file: sh runs the program in its own place.
        Program run(program, {"sh", "-c", "exec \"$0\" 2>\"$1\"", binDir() + "/" + program, errors},
                    {{"MESA_EXTENSION_OVERRIDE", NoShaderExtensions}}, "");
        // The exec in the shell's command keeps the process number, so the program's window still
        // matches run.pid().
        const Window window = Window::find(run, 10, titlePrefix);
        pause(1.0);     // a second of frames, in which warnings would pile up
        EXPECT_TRUE(run.running()) << program << " ended without a close request";
        window.requestClose();
        EXPECT_EQ(run.waitExit(10), 0) << program << " did not end with status 0 on a close request";
    }
    // Read after the block above has ended, so the program is gone and its last messages are in
    // the file.
    int said = 0, warnings = 0;
    std::ifstream in(errors);
    for (std::string text; std::getline(in, text);)
    {
        // The whole line must be equal, while a warning counts wherever its words stand in the
        // line.
        said += text == line ? 1 : 0;
        warnings += text.find("null shader") != std::string::npos ? 1 : 0;
    }
    std::remove(errors.c_str());
    EXPECT_EQ(said, 1) << program << " did not say once that it has no shader";
    EXPECT_EQ(warnings, 0) << program << " let the library warn about the missing shader";
}

ScratchDir::ScratchDir(const std::string& prefix)
{
    std::string pattern = prefix + ".XXXXXX";
    // mkdtemp fills in the name in place. If it fails, path_ keeps its initial value, and the
    // destructor relies on that being empty.
    if (mkdtemp(pattern.data()) != nullptr)
        path_ = pattern;
}

std::string ScratchDir::file(const std::string& name, const std::string& contents) const
{
    const std::string path = path_ + "/" + name;
    // The temporary stream is closed at the end of this statement, so the contents are written out
    // before the caller gets the path.
    std::ofstream(path) << contents;
    return path;
}

ScratchDir::~ScratchDir()
{
    // With an error code remove_all reports its failures here instead of throwing, which a
    // destructor must not do.
    std::error_code ignored;
    if (!path_.empty())
        std::filesystem::remove_all(path_, ignored);
}

}  // namespace harness
