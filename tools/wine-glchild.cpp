// wine-glchild.cpp - does OpenGL drawn into a child window reach the screen?
// winhost's views are such child windows. This program fills one childless
// top-level window and one child window with a colour through OpenGL, then
// compares, for each, the colour read back from OpenGL with the colour on
// the screen, and prints what the X11 driver of Wine says the window's
// device context draws into (Wine's own escape; Windows does not know it).
// Exit status: 0 both pictures on screen, 1 a picture rendered but not
// shown, 2 set-up failed. Built and run under Wine by tools/wine-glchild.sh.

#include <windows.h>
#include <GL/gl.h>

#include <cstdint>
#include <cstdio>

// settings
static const char* const ClassName = "GL child check";
static const int TopLevelX = 100;           // screen position, outer size
static const int HostX = 400;
static const int WindowY = 100;
static const int WindowWidth = 240;
static const int WindowHeight = 200;
static const int ChildX = 20;               // the child: in its parent's client area
static const int ChildY = 20;
static const int ChildWidth = 160;
static const int ChildHeight = 120;
static const COLORREF TopLevelColour = RGB(220, 40, 40);
static const COLORREF ChildColour = RGB(40, 200, 60);
static const ULONGLONG ShowDeadline = 20000;    // ms for the top-level's picture to show
static const int SettleFrames = 10;         // drawn after it shows, before the report
static const int ColourTolerance = 8;       // per channel, for a 16-bit or dithered screen

// NOTE: the escape of Wine's X11 driver that reports a device context's X
// drawable (dlls/winex11.drv/x11drv.h: X11DRV_ESCAPE, X11DRV_GET_DRAWABLE).
static const int WineX11Escape = 6789;
struct WineGetDrawable
{
    int code;                   // 1: get the drawable
    std::uint64_t drawable;     // the X drawable the device context draws into
    std::uint64_t glDrawable;
    int pixelFormat;
};

struct GlWindow
{
    const char* kind;
    HWND window;
    HDC dc;
    HGLRC context;
    COLORREF colour;
};

static bool makeGlWindow(GlWindow& target);
static COLORREF drawFrame(const GlWindow& target);
static COLORREF onScreen(HWND window);
static bool sameColour(COLORREF a, COLORREF b);
static unsigned rgbOf(COLORREF colour);

int main()
{
    // Start-up
    //--------------------------------------------------------------------------
    const HINSTANCE instance = GetModuleHandleA(NULL);
    WNDCLASSA windowClass = {};
    windowClass.style = CS_OWNDC;           // as an OpenGL window usually has
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = instance;
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = ClassName;
    RegisterClassA(&windowClass);

    const DWORD topLevelStyle = WS_VISIBLE | WS_SYSMENU | WS_CLIPCHILDREN;
    const HWND topLevel = CreateWindowExA(0, ClassName, "GL top-level", topLevelStyle, TopLevelX, WindowY,
                                          WindowWidth, WindowHeight, NULL, NULL, instance, NULL);
    const HWND host = CreateWindowExA(0, ClassName, "GL child host", topLevelStyle, HostX, WindowY,
                                      WindowWidth, WindowHeight, NULL, NULL, instance, NULL);
    const HWND child = CreateWindowExA(0, ClassName, NULL, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, ChildX,
                                       ChildY, ChildWidth, ChildHeight, host, NULL, instance, NULL);

    GlWindow windows[] = {
        {"top-level", topLevel, NULL, NULL, TopLevelColour},
        {"child", child, NULL, NULL, ChildColour},
    };
    for (GlWindow& target : windows)
        if (!target.window || !makeGlWindow(target))
        {
            std::printf("could not set up OpenGL in the %s window\n", target.kind);
            return 2;
        }

    // Frame loop
    //--------------------------------------------------------------------------
    // Frames with the messages in between until the top-level window's
    // picture is on the screen (the screen can be read and shows OpenGL
    // windows), then a few more, so that the child has had as many.
    const ULONGLONG start = GetTickCount64();
    int settled = 0;
    while (settled < SettleFrames)
    {
        MSG message;
        while (PeekMessageA(&message, NULL, 0, 0, PM_REMOVE))
            DispatchMessageA(&message);
        for (const GlWindow& target : windows)
            drawFrame(target);
        if (settled > 0 || sameColour(onScreen(topLevel), TopLevelColour) || GetTickCount64() - start > ShowDeadline)
            ++settled;
        Sleep(10);
    }

    // Report
    //--------------------------------------------------------------------------
    int status = 0;
    for (const GlWindow& target : windows)
    {
        const COLORREF rendered = drawFrame(target);
        const COLORREF shown = onScreen(target.window);

        WineGetDrawable query = {};
        query.code = 1;
        char drawable[40] = "none (not Wine's X11 driver)";
        if (ExtEscape(target.dc, WineX11Escape, sizeof query.code, reinterpret_cast<LPCSTR>(&query.code),
                      sizeof query, reinterpret_cast<LPSTR>(&query)) > 0)
            std::snprintf(drawable, sizeof drawable, "0x%llx", static_cast<unsigned long long>(query.drawable));

        const bool renders = sameColour(rendered, target.colour);
        const bool shows = sameColour(shown, target.colour);
        std::printf("%-9s  drawn %06x  read back %06x  on screen %06x  X drawable %s  -> %s\n", target.kind,
                    rgbOf(target.colour), rgbOf(rendered), rgbOf(shown), drawable,
                    !renders ? "does not render" : shows ? "shown" : "rendered, not shown");
        if (!renders)
            status = 2;
        else if (!shows && status == 0)
            status = 1;
    }
    std::fflush(stdout);

    // Shutdown
    //--------------------------------------------------------------------------
    wglMakeCurrent(NULL, NULL);
    for (const GlWindow& target : windows)
        wglDeleteContext(target.context);
    DestroyWindow(host);                    // and the child with it
    DestroyWindow(topLevel);
    UnregisterClassA(ClassName, instance);
    return status;
}

//------------------------------------------------------------------------------
// Procedures
//------------------------------------------------------------------------------

// A double-buffered 32-bit RGBA pixel format and a context for the window.
static bool makeGlWindow(GlWindow& target)
{
    target.dc = GetDC(target.window);       // the window's own (CS_OWNDC), kept
    PIXELFORMATDESCRIPTOR wanted = {};
    wanted.nSize = sizeof wanted;
    wanted.nVersion = 1;
    wanted.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    wanted.iPixelType = PFD_TYPE_RGBA;
    wanted.cColorBits = 32;
    wanted.iLayerType = PFD_MAIN_PLANE;
    const int format = ChoosePixelFormat(target.dc, &wanted);
    if (format == 0 || !SetPixelFormat(target.dc, format, &wanted))
        return false;
    target.context = wglCreateContext(target.dc);
    return target.context != NULL;
}

// The whole window in its colour. The centre pixel is read back before the
// swap (the back buffer is undefined after it): it shows that the picture
// exists, whatever the screen shows.
static COLORREF drawFrame(const GlWindow& target)
{
    wglMakeCurrent(target.dc, target.context);
    glClearColor(GetRValue(target.colour) / 255.0f, GetGValue(target.colour) / 255.0f,
                 GetBValue(target.colour) / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    RECT client;
    GetClientRect(target.window, &client);
    unsigned char rgba[4] = {};
    glReadPixels(client.right / 2, client.bottom / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    SwapBuffers(target.dc);
    return RGB(rgba[0], rgba[1], rgba[2]);
}

// The centre pixel of the window's client area as the screen shows it.
static COLORREF onScreen(HWND window)
{
    RECT client;
    GetClientRect(window, &client);
    POINT centre = {client.right / 2, client.bottom / 2};
    ClientToScreen(window, &centre);
    const HDC screen = GetDC(NULL);
    const COLORREF colour = GetPixel(screen, centre.x, centre.y);
    ReleaseDC(NULL, screen);
    return colour;
}

static bool sameColour(COLORREF a, COLORREF b)
{
    const int channels[][2] = {{GetRValue(a), GetRValue(b)}, {GetGValue(a), GetGValue(b)}, {GetBValue(a), GetBValue(b)}};
    for (const auto& channel : channels)
        if (channel[0] - channel[1] > ColourTolerance || channel[1] - channel[0] > ColourTolerance)
            return false;
    return true;
}

// COLORREF keeps blue in its high byte; printed as RRGGBB.
static unsigned rgbOf(COLORREF colour)
{
    return (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour);
}
