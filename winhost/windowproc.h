// windowproc.h - the main window's procedure: a close request or a click on
// the Quit button asks the message loop to end; the window stays.
#pragma once

#include "win32.h"

// The Quit button, set once it exists, so that its commands can be told apart.
extern HWND quitButton;

// WM_CLOSE and WM_COMMAND from quitButton post the quit message (exit code 0)
// and give 0; every other message goes to DefWindowProcA.
LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
