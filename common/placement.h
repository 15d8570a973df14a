// placement.h - every window program's window opens centred on the screen.
// NOTE: SFML 2.5.1 places a new window itself, but computes both x and y
// from the screen's width: on a 1366 x 768 screen an 800 x 600 window opens
// at y = 383, its lower third off screen wherever the window manager keeps
// the position it is given. The programs move it once, after creating it.
// Under a window manager that frames its windows, the frame is what is
// centred: asked for a position, such a manager puts the frame's top-left
// corner there, so the window itself would sit half a title bar low.
#pragma once

#include <SFML/Graphics/Types.h>
#include <SFML/System/Vector2.h>
#include <SFML/Window/Types.h>
#include <SFML/Window/VideoMode.h>
#include <SFML/Window/WindowHandle.h>

// How far a window manager's frame reaches past the window on each side.
struct FrameExtents
{
    int left, right, top, bottom;
};

// The position to ask for, so that a window of this size in a frame of
// these extents is centred on a screen of the mode's size, frame and all;
// a frame larger than the screen keeps its top-left corner on it (0), so
// that the title bar stays within reach.
sfVector2i centredPosition(sfVector2u windowSize, sfVideoMode screen, FrameExtents frame = {0, 0, 0, 0});

// The extents of the frame around the window (the system handle of a
// library window), where the window manager tells them; all 0 where it does
// not, or where no window manager frames windows.
FrameExtents frameExtentsOf(sfWindowHandle window);

// Moves the window to the centre of the desktop (sfVideoMode_getDesktopMode).
// The render-window form is in its own file: glcube links only the window
// module, the programs that use it the graphics module as well.
void centreOnScreen(sfWindow* window);
void centreOnScreen(sfRenderWindow* window);
