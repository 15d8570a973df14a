// windowproc.cpp - see windowproc.h.
#include "windowproc.h"

HWND quitButton = NULL;

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    // NOTE: WM_CLOSE is not passed on: DefWindowProcA would destroy the
    // window at once, under the views the loop still draws into. Closing
    // only asks the loop to end; the window goes after the loop.
    case WM_CLOSE:
        PostQuitMessage(0);
        return 0;

    // Any notification from the button counts; lParam names the control.
    case WM_COMMAND:
        if (reinterpret_cast<HWND>(lParam) == quitButton)
        {
            PostQuitMessage(0);
            return 0;
        }
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
