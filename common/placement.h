// placement.h - every window program's window opens centred on the screen.
// NOTE: SFML 2.5.1 places a new window itself, but computes both x and y
// from the screen's width: on a 1366 x 768 screen an 800 x 600 window opens
// at y = 383, its lower third off screen wherever the window manager keeps
// the position it is given. The programs move it once, after creating it.
#pragma once

#include <SFML/Graphics/Types.h>
#include <SFML/System/Vector2.h>
#include <SFML/Window/Types.h>
#include <SFML/Window/VideoMode.h>

// The top-left corner that centres a window of this size on a screen of the
// mode's size; a window larger than the screen keeps its top-left corner on
// it (0), so that the title bar stays within reach.
sfVector2i centredPosition(sfVector2u windowSize, sfVideoMode screen);

// Moves the window to the centre of the desktop (sfVideoMode_getDesktopMode).
// The render-window form is in its own file: glcube links only the window
// module, the programs that use it the graphics module as well.
void centreOnScreen(sfWindow* window);
void centreOnScreen(sfRenderWindow* window);
