// win32x11.h - a small Win32 user-interface layer over Xlib: just the part
// of the Win32 API that winhost uses, under the Win32 names and with the
// Win32 values, so that winhost's source is the same on Windows and on X11.
// Handles are X window ids: an HWND converts to the X Window it stands for.
#pragma once

#include <cstddef>     // NULL
#include <cstdint>

//------------------------------------------------------------------------------
// Types
//------------------------------------------------------------------------------

// Win32 calls have one calling convention on 64-bit targets.
#define WINAPI
#define CALLBACK

typedef int BOOL;
typedef unsigned char BYTE;
typedef unsigned short WORD;
typedef unsigned short ATOM;
typedef unsigned int UINT;
typedef std::uint32_t DWORD;
typedef std::int32_t LONG;
typedef std::uintptr_t UINT_PTR;
typedef std::intptr_t LONG_PTR;
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
typedef const char* LPCSTR;
typedef void* LPVOID;

// Opaque handles, each its own pointer type as in Win32.
typedef struct HWND__* HWND;
typedef struct HINSTANCE__* HINSTANCE;
typedef HINSTANCE HMODULE;
typedef struct HICON__* HICON;
typedef HICON HCURSOR;
typedef struct HBRUSH__* HBRUSH;
typedef struct HMENU__* HMENU;

typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);

struct POINT
{
    LONG x;
    LONG y;
};

struct MSG
{
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

struct WNDCLASSA
{
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;       // a system colour index plus one
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
};

#define TRUE 1
#define FALSE 0

#define LOWORD(value) (static_cast<WORD>(static_cast<UINT_PTR>(value) & 0xFFFF))
#define HIWORD(value) (static_cast<WORD>((static_cast<UINT_PTR>(value) >> 16) & 0xFFFF))
#define MAKEWPARAM(low, high) (static_cast<WPARAM>((static_cast<DWORD>(low) & 0xFFFF) | ((static_cast<DWORD>(high) & 0xFFFF) << 16)))
#define MAKELPARAM(low, high) (static_cast<LPARAM>(static_cast<DWORD>((static_cast<DWORD>(low) & 0xFFFF) | ((static_cast<DWORD>(high) & 0xFFFF) << 16))))

//------------------------------------------------------------------------------
// Constants
//------------------------------------------------------------------------------

// Window styles
#define WS_OVERLAPPED   0x00000000u
#define WS_POPUP        0x80000000u
#define WS_CHILD        0x40000000u
#define WS_MINIMIZE     0x20000000u
#define WS_VISIBLE      0x10000000u
#define WS_DISABLED     0x08000000u
#define WS_CLIPSIBLINGS 0x04000000u
#define WS_CLIPCHILDREN 0x02000000u
#define WS_MAXIMIZE     0x01000000u
#define WS_CAPTION      0x00C00000u
#define WS_BORDER       0x00800000u
#define WS_DLGFRAME     0x00400000u
#define WS_SYSMENU      0x00080000u
#define WS_THICKFRAME   0x00040000u
#define WS_MINIMIZEBOX  0x00020000u
#define WS_MAXIMIZEBOX  0x00010000u

// Messages
#define WM_NULL         0x0000
#define WM_CREATE       0x0001
#define WM_DESTROY      0x0002
#define WM_PAINT        0x000F
#define WM_CLOSE        0x0010
#define WM_QUIT         0x0012
#define WM_COMMAND      0x0111
#define WM_LBUTTONDOWN  0x0201
#define WM_LBUTTONUP    0x0202

// Button notification, the high word of WM_COMMAND's wParam
#define BN_CLICKED      0

// PeekMessageA
#define PM_NOREMOVE     0x0000
#define PM_REMOVE       0x0001

// System colour indices, for a class background given as index + 1
#define COLOR_SCROLLBAR 0
#define COLOR_BACKGROUND 1
#define COLOR_WINDOW    5
#define COLOR_WINDOWTEXT 8
#define COLOR_BTNFACE   15

//------------------------------------------------------------------------------
// Calls
//------------------------------------------------------------------------------

// The instance handle of the program (only NULL is known: the program itself).
HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName);

// Window classes: "BUTTON" and "STATIC" are always there.
ATOM WINAPI RegisterClassA(const WNDCLASSA* windowClass);
BOOL WINAPI UnregisterClassA(LPCSTR className, HINSTANCE instance);

// x, y, width and height: the screen position and outer size of a top-level
// window, the parent's client coordinates and size of a child.
HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                            int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
// Destroys the window and its children (WM_DESTROY to each, parent first).
BOOL WINAPI DestroyWindow(HWND window);
BOOL WINAPI IsWindow(HWND window);

// The default handling: WM_CLOSE destroys the window, the rest is ignored.
LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The message queue. Posted messages come first in the order they were
// posted, then the quit message, then paint requests.
BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void WINAPI PostQuitMessage(int exitCode);
// Nonzero when a message was copied into *message (and with PM_REMOVE taken
// off the queue); zero leaves the record as it was. The range filterMin to
// filterMax (0 to 0: all) never holds back the quit message. The record's time is the
// milliseconds since the first call; its pt stays (0, 0).
BOOL WINAPI PeekMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
// There are no keyboard messages here, so nothing is ever translated.
BOOL WINAPI TranslateMessage(const MSG* message);
// Calls the procedure of the message's window; thread messages (no window) go nowhere.
LRESULT WINAPI DispatchMessageA(const MSG* message);
