// win32x11.cpp - see win32x11.h. One X connection serves the whole process;
// the first window opens it. Every HWND is the id of an X window, so a view
// can be handed to any library that takes an X window.

#include "win32x11.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cerrno>       // program_invocation_short_name

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace {

// settings
// NOTE: one font named in full, never the first of a list the server may
// have: the label then looks the same on every machine. This one (6 x 13,
// the font "fixed" names) is built into the X server itself, and
// xfonts-base's copy of it has the same glyphs.
const char* const ButtonFont = "-misc-fixed-medium-r-semicondensed--13-120-75-75-c-60-iso8859-1";
const unsigned ButtonBorderColour = 0xADADAD;
const unsigned ButtonPressedColour = 0xCCE4F7;
const unsigned ButtonTextColour = 0x000000;
const ATOM FirstClassAtom = 0xC000;    // where the atoms of registered classes begin

// Default colours of the system colour indices a class background may name:
// those of Windows' own scheme (Windows 7 to 11). Wine's default theme paints
// some differently: its scroll bar colour, index 0, is white.
struct SystemColour
{
    int index;
    unsigned rgb;
};
const SystemColour SystemColours[] = {
    {COLOR_SCROLLBAR, 0xC8C8C8},
    {COLOR_BACKGROUND, 0x000000},
    {COLOR_WINDOW, 0xFFFFFF},
    {COLOR_WINDOWTEXT, 0x000000},
    {COLOR_BTNFACE, 0xF0F0F0},
};

LRESULT CALLBACK buttonProcedure(HWND button, UINT message, WPARAM wParam, LPARAM lParam);

struct WindowClass
{
    WNDPROC procedure;
    HINSTANCE instance;
    unsigned background;        // RGB
    bool predefined;
};

struct WindowRecord
{
    Window id;
    HWND parent;
    std::string className;      // the key into the class table
    WNDPROC procedure;
    std::string text;
    LONG_PTR controlId;         // a child's menu argument
    int width, height;
    bool pressed;               // a button between press and release
};

struct Layer
{
    Display* display = nullptr;
    GC gc = nullptr;
    XFontStruct* font = nullptr;
    Atom protocols = None, deleteWindow = None;
    std::map<std::string, WindowClass> classes;     // by lower-case name
    ATOM nextAtom = FirstClassAtom;
    std::map<HWND, WindowRecord> windows;
    std::deque<MSG> posted;
    std::vector<HWND> paintRequests;
    bool quitPosted = false;
    int quitCode = 0;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();

    Layer()
    {
        classes["button"] = {buttonProcedure, nullptr, 0xF0F0F0, true};
        classes["static"] = {DefWindowProcA, nullptr, 0xF0F0F0, true};
    }
};

Layer& layer()
{
    static Layer instance;
    return instance;
}

// The program's instance handle: the address of something of the program.
char moduleMarker;

HWND toHandle(Window id) { return reinterpret_cast<HWND>(static_cast<UINT_PTR>(id)); }
Window toX(HWND window) { return static_cast<Window>(reinterpret_cast<UINT_PTR>(window)); }

// Class names compare without regard to case, as in Win32.
std::string lowered(const char* name)
{
    std::string text = name ? name : "";
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

WindowRecord* record(HWND window)
{
    auto found = layer().windows.find(window);
    return found == layer().windows.end() ? nullptr : &found->second;
}

unsigned backgroundOf(HBRUSH brush)
{
    // NOTE: a class background is either a brush or a system colour index
    // plus one; only the second form exists here.
    const int index = static_cast<int>(reinterpret_cast<UINT_PTR>(brush)) - 1;
    for (const SystemColour& colour : SystemColours)
        if (colour.index == index)
            return colour.rgb;
    return 0xF0F0F0;
}

unsigned long pixelOf(unsigned rgb)
{
    Display* dpy = layer().display;
    XColor colour = {};
    colour.red = static_cast<unsigned short>(((rgb >> 16) & 0xFF) * 257);
    colour.green = static_cast<unsigned short>(((rgb >> 8) & 0xFF) * 257);
    colour.blue = static_cast<unsigned short>((rgb & 0xFF) * 257);
    if (!XAllocColor(dpy, DefaultColormap(dpy, DefaultScreen(dpy)), &colour))
        return BlackPixel(dpy, DefaultScreen(dpy));
    return colour.pixel;
}

bool openDisplay()
{
    Layer& l = layer();
    if (l.display)
        return true;
    l.display = XOpenDisplay(nullptr);
    if (!l.display)
        return false;
    l.protocols = XInternAtom(l.display, "WM_PROTOCOLS", False);
    l.deleteWindow = XInternAtom(l.display, "WM_DELETE_WINDOW", False);
    l.gc = XCreateGC(l.display, DefaultRootWindow(l.display), 0, nullptr);
    l.font = XLoadQueryFont(l.display, ButtonFont);
    if (l.font)
        XSetFont(l.display, l.gc, l.font->fid);
    else    // a server without it: its own default font
        l.font = XQueryFont(l.display, XGContextFromGC(l.gc));
    return true;
}

void setUtf8Property(Window id, const char* name, const std::string& text)
{
    Display* dpy = layer().display;
    XChangeProperty(dpy, id, XInternAtom(dpy, name, False), XInternAtom(dpy, "UTF8_STRING", False), 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(text.data()),
                    static_cast<int>(text.size()));
}

// What a window manager needs to know of a top-level window: its title, its
// place, whether it may be resized, which caption buttons it has, which
// program's it is, that it wants the close request as a message, and whose
// it is.
void describeTopLevel(Window id, const std::string& title, DWORD style, int x, int y, int width, int height)
{
    Display* dpy = layer().display;
    XStoreName(dpy, id, title.c_str());
    setUtf8Property(id, "_NET_WM_NAME", title);

    XSizeHints* hints = XAllocSizeHints();
    hints->flags = USPosition | PPosition | USSize | PSize;
    hints->x = x;
    hints->y = y;
    hints->width = width;
    hints->height = height;
    if (!(style & WS_THICKFRAME))
    {
        // Equal minimum and maximum: no sizing border.
        hints->flags |= PMinSize | PMaxSize;
        hints->min_width = hints->max_width = width;
        hints->min_height = hints->max_height = height;
    }
    XSetWMNormalHints(dpy, id, hints);
    XFree(hints);

    // The Motif hints name the caption buttons: close, and minimise and
    // maximise only when the style asks for them.
    enum { HintFunctions = 1, FunctionResize = 2, FunctionMove = 4, FunctionMinimize = 8,
           FunctionMaximize = 16, FunctionClose = 32 };
    long motif[5] = {HintFunctions, FunctionMove, 0, 0, 0};
    if (style & WS_THICKFRAME)
        motif[1] |= FunctionResize;
    if (style & WS_MINIMIZEBOX)
        motif[1] |= FunctionMinimize;
    if (style & WS_MAXIMIZEBOX)
        motif[1] |= FunctionMaximize;
    if (style & WS_SYSMENU)
        motif[1] |= FunctionClose;
    const Atom motifAtom = XInternAtom(dpy, "_MOTIF_WM_HINTS", False);
    XChangeProperty(dpy, id, motifAtom, motifAtom, 32, PropModeReplace, reinterpret_cast<unsigned char*>(motif), 5);

    // WM_CLASS as ICCCM asks: the instance is the program's name, the class
    // the same name with its first letter capitalised ("winhost", "Winhost").
    std::string instance = program_invocation_short_name;
    std::string className = instance;
    if (!className.empty() && className[0] >= 'a' && className[0] <= 'z')
        className[0] = static_cast<char>(className[0] - 'a' + 'A');
    XClassHint classHint = {&instance[0], &className[0]};
    XSetClassHint(dpy, id, &classHint);

    Atom protocols[] = {layer().deleteWindow};
    XSetWMProtocols(dpy, id, protocols, 1);

    // The process id means something only together with the machine's name.
    long pid = static_cast<long>(getpid());     // format 32 properties are longs in Xlib
    XChangeProperty(dpy, id, XInternAtom(dpy, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pid), 1);
    char host[256] = {};
    char* hostList[] = {host};
    XTextProperty machine;
    if (gethostname(host, sizeof host - 1) == 0 && XStringListToTextProperty(hostList, 1, &machine))
    {
        XSetWMClientMachine(dpy, id, &machine);
        XFree(machine.value);
    }
}

DWORD elapsedMilliseconds()
{
    const auto elapsed = std::chrono::steady_clock::now() - layer().start;
    return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

void post(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    MSG queued = {};
    queued.hwnd = window;
    queued.message = message;
    queued.wParam = wParam;
    queued.lParam = lParam;
    queued.time = elapsedMilliseconds();
    layer().posted.push_back(queued);
}

void requestPaint(HWND window)
{
    std::vector<HWND>& requests = layer().paintRequests;
    if (std::find(requests.begin(), requests.end(), window) == requests.end())
        requests.push_back(window);
}

// X events become the messages Win32 would queue for them.
void translateEvent(const XEvent& event)
{
    Layer& l = layer();
    const HWND window = toHandle(event.xany.window);
    if (!record(window))
        return;
    switch (event.type)
    {
    case ClientMessage:
        if (event.xclient.message_type == l.protocols &&
            static_cast<Atom>(event.xclient.data.l[0]) == l.deleteWindow)
            post(window, WM_CLOSE, 0, 0);
        break;
    case Expose:
        if (event.xexpose.count == 0)       // the last of a series
            requestPaint(window);
        break;
    case ButtonPress:
    case ButtonRelease:
        if (event.xbutton.button == Button1)
        {
            const bool press = event.type == ButtonPress;
            const WPARAM keys = press ? 0x0001 : 0;      // MK_LBUTTON while it is down
            post(window, press ? WM_LBUTTONDOWN : WM_LBUTTONUP, keys, MAKELPARAM(event.xbutton.x, event.xbutton.y));
        }
        break;
    default:
        break;
    }
}

void pumpEvents()
{
    Display* dpy = layer().display;
    if (!dpy)
        return;
    while (XPending(dpy) > 0)
    {
        XEvent event;
        XNextEvent(dpy, &event);
        translateEvent(event);
    }
}

void paintButton(const WindowRecord& button)
{
    Layer& l = layer();
    Display* dpy = l.display;
    XSetForeground(dpy, l.gc, pixelOf(button.pressed ? ButtonPressedColour : l.classes["button"].background));
    XFillRectangle(dpy, button.id, l.gc, 0, 0, static_cast<unsigned>(button.width), static_cast<unsigned>(button.height));
    XSetForeground(dpy, l.gc, pixelOf(ButtonBorderColour));
    XDrawRectangle(dpy, button.id, l.gc, 0, 0, static_cast<unsigned>(button.width - 1),
                   static_cast<unsigned>(button.height - 1));
    if (l.font && !button.text.empty())
    {
        const int length = static_cast<int>(button.text.size());
        const int textWidth = XTextWidth(l.font, button.text.c_str(), length);
        const int x = (button.width - textWidth) / 2;
        const int y = (button.height + l.font->ascent - l.font->descent) / 2;   // the baseline
        XSetForeground(dpy, l.gc, pixelOf(ButtonTextColour));
        XDrawString(dpy, button.id, l.gc, x, y, button.text.c_str(), length);
    }
    XFlush(dpy);
}

// The predefined "BUTTON" class: a push button that tells its parent with
// WM_COMMAND (its id and BN_CLICKED in wParam, its handle in lParam) when the
// left button is pressed and released inside it.
LRESULT CALLBACK buttonProcedure(HWND button, UINT message, WPARAM wParam, LPARAM lParam)
{
    WindowRecord* self = record(button);
    if (!self)
        return DefWindowProcA(button, message, wParam, lParam);
    switch (message)
    {
    case WM_PAINT:
        paintButton(*self);
        return 0;
    case WM_LBUTTONDOWN:
        self->pressed = true;
        paintButton(*self);
        return 0;
    case WM_LBUTTONUP:
    {
        // NOTE: coordinates are signed 16-bit: a release beside the button
        // can be left of or above it.
        const int x = static_cast<short>(LOWORD(lParam));
        const int y = static_cast<short>(HIWORD(lParam));
        const bool clicked = self->pressed && x >= 0 && y >= 0 && x < self->width && y < self->height;
        self->pressed = false;
        paintButton(*self);
        if (clicked)
            PostMessageA(self->parent, WM_COMMAND, MAKEWPARAM(self->controlId, BN_CLICKED),
                         reinterpret_cast<LPARAM>(button));
        return 0;
    }
    default:
        return DefWindowProcA(button, message, wParam, lParam);
    }
}

// The window and all below it, parent before children.
void collectTree(HWND window, std::vector<HWND>& tree)
{
    tree.push_back(window);
    for (const auto& entry : layer().windows)
        if (entry.second.parent == window)
            collectTree(entry.first, tree);
}

}  // namespace

//------------------------------------------------------------------------------
// Calls
//------------------------------------------------------------------------------

HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName)
{
    return moduleName ? nullptr : reinterpret_cast<HMODULE>(&moduleMarker);
}

ATOM WINAPI RegisterClassA(const WNDCLASSA* windowClass)
{
    Layer& l = layer();
    if (!windowClass || !windowClass->lpfnWndProc || !windowClass->lpszClassName || !*windowClass->lpszClassName)
        return 0;
    const std::string name = lowered(windowClass->lpszClassName);
    if (l.classes.count(name))
        return 0;
    l.classes[name] = {windowClass->lpfnWndProc, windowClass->hInstance, backgroundOf(windowClass->hbrBackground),
                       false};
    return l.nextAtom++;
}

BOOL WINAPI UnregisterClassA(LPCSTR className, HINSTANCE instance)
{
    Layer& l = layer();
    const std::string name = lowered(className);
    auto found = l.classes.find(name);
    if (found == l.classes.end() || found->second.predefined || found->second.instance != instance)
        return FALSE;
    // A class in use by a window stays registered.
    for (const auto& entry : l.windows)
        if (entry.second.className == name)
            return FALSE;
    l.classes.erase(found);
    return TRUE;
}

HWND WINAPI CreateWindowExA(DWORD, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                            int height, HWND parent, HMENU menu, HINSTANCE, LPVOID)
{
    Layer& l = layer();
    const std::string name = lowered(className);
    auto found = l.classes.find(name);
    const bool child = (style & WS_CHILD) != 0;
    if (found == l.classes.end() || (child && !record(parent)) || !openDisplay())
        return nullptr;
    const WindowClass& windowClass = found->second;

    // X has no empty windows.
    width = std::max(width, 1);
    height = std::max(height, 1);
    Display* dpy = l.display;
    const Window xParent = child ? toX(parent) : DefaultRootWindow(dpy);
    const Window id = XCreateSimpleWindow(dpy, xParent, x, y, static_cast<unsigned>(width),
                                          static_cast<unsigned>(height), 0, 0, pixelOf(windowClass.background));
    long events = ExposureMask;
    if (windowClass.procedure == buttonProcedure)
        events |= ButtonPressMask | ButtonReleaseMask;
    // NOTE: only one client may select button presses on a window. A view
    // selects none here, so the library that draws into it may.
    XSelectInput(dpy, id, events);

    const std::string text = windowName ? windowName : "";
    if (!child)
        describeTopLevel(id, text, style, x, y, width, height);
    const HWND window = toHandle(id);
    l.windows[window] = {id, child ? parent : nullptr, name, windowClass.procedure, text,
                         child ? reinterpret_cast<LONG_PTR>(menu) : 0, width, height, false};
    if (style & WS_VISIBLE)
        XMapWindow(dpy, id);
    // NOTE: a library that draws into a child opens its own connection to the
    // server, so the window must exist there before its handle is passed on.
    XSync(dpy, False);
    return window;
}

BOOL WINAPI IsWindow(HWND window) { return record(window) ? TRUE : FALSE; }

BOOL WINAPI DestroyWindow(HWND window)
{
    Layer& l = layer();
    WindowRecord* self = record(window);
    if (!self)
        return FALSE;
    const Window id = self->id;
    std::vector<HWND> tree;
    collectTree(window, tree);
    for (HWND member : tree)
        if (WindowRecord* r = record(member))
            r->procedure(member, WM_DESTROY, 0, 0);
    // The messages of a destroyed window are never delivered.
    for (HWND member : tree)
    {
        l.windows.erase(member);
        l.posted.erase(std::remove_if(l.posted.begin(), l.posted.end(),
                                      [member](const MSG& m) { return m.hwnd == member; }),
                       l.posted.end());
        l.paintRequests.erase(std::remove(l.paintRequests.begin(), l.paintRequests.end(), member),
                              l.paintRequests.end());
    }
    XDestroyWindow(l.display, id);      // takes the X children with it
    XSync(l.display, False);
    return TRUE;
}

LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM, LPARAM)
{
    if (message == WM_CLOSE)
        DestroyWindow(window);
    return 0;
}

BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // A null window makes it a message of the thread.
    if (window && !record(window))
        return FALSE;
    post(window, message, wParam, lParam);
    return TRUE;
}

void WINAPI PostQuitMessage(int exitCode)
{
    layer().quitPosted = true;
    layer().quitCode = exitCode;
}

BOOL WINAPI PeekMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags)
{
    Layer& l = layer();
    if (!message)
        return FALSE;
    pumpEvents();
    const bool remove = (removeFlags & PM_REMOVE) != 0;
    auto wanted = [&](HWND target, UINT kind) {
        const bool allKinds = filterMin == 0 && filterMax == 0;
        return (!window || target == window) && (allKinds || (kind >= filterMin && kind <= filterMax));
    };

    for (auto it = l.posted.begin(); it != l.posted.end(); ++it)
        if (wanted(it->hwnd, it->message))
        {
            *message = *it;
            if (remove)
                l.posted.erase(it);
            return TRUE;
        }

    // The quit message is a flag, not an entry: it comes when nothing posted is
    // left, whatever the message range, but only to a peek at the thread's
    // messages (no window filter).
    if (l.quitPosted && !window)
    {
        *message = {};
        message->message = WM_QUIT;
        message->wParam = static_cast<WPARAM>(l.quitCode);
        message->time = elapsedMilliseconds();
        if (remove)
            l.quitPosted = false;
        return TRUE;
    }

    for (auto it = l.paintRequests.begin(); it != l.paintRequests.end(); ++it)
        if (wanted(*it, WM_PAINT))
        {
            *message = {};
            message->hwnd = *it;
            message->message = WM_PAINT;
            message->time = elapsedMilliseconds();
            if (remove)
                l.paintRequests.erase(it);
            return TRUE;
        }
    return FALSE;
}

BOOL WINAPI TranslateMessage(const MSG*) { return FALSE; }

LRESULT WINAPI DispatchMessageA(const MSG* message)
{
    if (!message || !message->hwnd)
        return 0;
    WindowRecord* target = record(message->hwnd);
    if (!target)
        return 0;
    return target->procedure(message->hwnd, message->message, message->wParam, message->lParam);
}
