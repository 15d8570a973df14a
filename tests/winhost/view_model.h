// view_model.h - how winhost's two views must look at time t, from its two
// pictures: view 1 turns image 1 clockwise about the image's bottom-right
// corner, view 2 swings image 2 along the view's top edge. The native tests
// check the views on screen with it, the tests under Wine read back.
#pragma once

#include "harness.h"

namespace view_model {

const double TurnRate = 100.0;      // view 1, degrees per second, clockwise
const double SwingWidth = 100.0;    // view 2, pixels either side, x = 100 cos t

// The pictures as the program loads them from resources/.
const harness::Image& image1();
const harness::Image& image2();

// View 1's pixel (x, y) with image 1 turned clockwise on screen by the angle
// about its bottom-right corner, which stays at the point (width, height).
harness::Rgb view1At(double degrees, int x, int y);

// View 2's pixel (x, y) with image 2's top-left corner at (left, 0).
harness::Rgb view2At(double left, int x, int y);

}   // namespace view_model
