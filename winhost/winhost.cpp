// winhost.cpp - CSFML rendering inside windows the program makes itself with
// Win32: a fixed-size window with a Quit button and two child views, each a
// render window; one picture turns about its corner, the other swings.
// Keys: none; the Quit button or the window's close button end it.

#include <SFML/Graphics.h>

#include <cmath>

#include "title.h"
#include "win32.h"
#include "windowproc.h"

// settings
static const char* const ClassName = "SFML App";
static const char* const TitlePrefix = "SFML Win - ";
static const int WindowX = 200;             // screen position and outer size
static const int WindowY = 200;
static const int WindowWidth = 660;
static const int WindowHeight = 520;
static const char* const QuitText = "Quit";
static const int QuitX = 560;               // children: client coordinates
static const int QuitY = 440;
static const int QuitWidth = 80;
static const int QuitHeight = 40;
static const int ViewWidth = 300;
static const int ViewHeight = 400;
static const int View1X = 20;
static const int View2X = 340;
static const int ViewY = 20;
static const char* const Image1Path = "../resources/image1.jpg";
static const char* const Image2Path = "../resources/image2.jpg";
static const float TurnRate = 100.0f;       // degrees per second
static const double SwingWidth = 100.0;     // pixels either side of the view's left edge

static HWND createView(HWND parent, int x, HINSTANCE instance);

int main()
{
    // Start-up
    //--------------------------------------------------------------------------
    const HINSTANCE instance = GetModuleHandleA(NULL);

    WNDCLASSA windowClass;
    windowClass.style = 0;
    windowClass.lpfnWndProc = &WindowProc;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = instance;
    windowClass.hIcon = NULL;
    windowClass.hCursor = NULL;
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(1);   // system colour index 0, plus one
    windowClass.lpszMenuName = NULL;
    windowClass.lpszClassName = ClassName;
    RegisterClassA(&windowClass);

    const std::string title = windowTitle(TitlePrefix);

    // No sizing border and no minimise or maximise box: WS_SYSMENU alone
    // gives the caption its close button.
    const HWND window = CreateWindowExA(0, ClassName, title.c_str(), WS_VISIBLE | WS_SYSMENU, WindowX, WindowY,
                                        WindowWidth, WindowHeight, NULL, NULL, instance, NULL);
    quitButton = CreateWindowExA(0, "BUTTON", QuitText, WS_CHILD | WS_VISIBLE, QuitX, QuitY, QuitWidth, QuitHeight,
                                 window, NULL, instance, NULL);
    const HWND view1 = createView(window, View1X, instance);
    const HWND view2 = createView(window, View2X, instance);

    // NOTE: sfWindowHandle is the HWND itself on Windows and an X window id
    // (an integer) on X11, where an HWND carries that id; reinterpret_cast
    // is the conversion that is right for both.
    sfRenderWindow* renderView1 = sfRenderWindow_createFromHandle(reinterpret_cast<sfWindowHandle>(view1), NULL);
    sfRenderWindow* renderView2 = sfRenderWindow_createFromHandle(reinterpret_cast<sfWindowHandle>(view2), NULL);

    sfTexture* texture1 = sfTexture_createFromFile(Image1Path, NULL);   // the whole image
    sfTexture* texture2 = sfTexture_createFromFile(Image2Path, NULL);

    sfSprite* sprite1 = sfSprite_create();
    sfSprite_setTexture(sprite1, texture1, sfFalse);
    sfSprite* sprite2 = sfSprite_create();
    sfSprite_setTexture(sprite2, texture2, sfFalse);

    // Sprite 1 turns about the image's bottom-right corner, which stays at
    // the point (width, height) of view 1: at rotation 0 the image covers
    // the view from its top-left corner.
    const sfVector2u size1 = sfTexture_getSize(texture1);
    const sfVector2f origin = { static_cast<float>(size1.x), static_cast<float>(size1.y) };
    sfSprite_setOrigin(sprite1, origin);
    sfVector2f position = origin;
    sfSprite_setPosition(sprite1, position);

    sfClock* clock = sfClock_create();      // time zero of the animation
    MSG message = {};

    // Frame loop
    //--------------------------------------------------------------------------
    // The Win32 message loop: each pass handles one message or, when none
    // waits, draws one frame.
    // NOTE: the test stands at the end, and continue jumps to it: the pass
    // that takes the quit message still dispatches it, then the loop ends.
    do
    {
        // Events
        if (PeekMessageA(&message, NULL, 0, 0, PM_REMOVE))
        {
            TranslateMessage(&message);
            DispatchMessageA(&message);
            continue;
        }

        // Update
        const float t = sfTime_asSeconds(sfClock_getElapsedTime(clock));

        // Draw
        sfRenderWindow_clear(renderView1, sfBlack);
        sfRenderWindow_clear(renderView2, sfBlack);

        sfSprite_setRotation(sprite1, t * TurnRate);
        sfRenderWindow_drawSprite(renderView1, sprite1, NULL);     // default render states

        // The image's top-left corner swings along the view's top edge,
        // from +100 through -100 and back, every 2 pi seconds.
        position.x = static_cast<float>(std::cos(static_cast<double>(t)) * SwingWidth);
        position.y = 0.0f;
        sfSprite_setPosition(sprite2, position);
        sfRenderWindow_drawSprite(renderView2, sprite2, NULL);

        // Display
        sfRenderWindow_display(renderView1);
        sfRenderWindow_display(renderView2);
    } while (message.message != WM_QUIT);

    // Shutdown
    //--------------------------------------------------------------------------
    // The render views, sprites, textures and clock end with the process.
    DestroyWindow(window);      // and its children with it
    UnregisterClassA(ClassName, instance);
    return 0;
}

//------------------------------------------------------------------------------
// Procedures
//------------------------------------------------------------------------------

// A child view for a render window; WS_CLIPSIBLINGS keeps its drawing out of
// its neighbours.
static HWND createView(HWND parent, int x, HINSTANCE instance)
{
    return CreateWindowExA(0, "STATIC", NULL, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, x, ViewY, ViewWidth,
                           ViewHeight, parent, NULL, instance, NULL);
}
