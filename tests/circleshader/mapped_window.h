// mapped_window.h - finds a program's window the moment it is mapped, for
// a test that must catch the program's very first frame.
#pragma once

// The id of the first viewable top-level window whose class hint carries
// the program's name; polled every half millisecond (the harness looks
// every 50 ms, by which time a program may have drawn dozens of frames).
// Throws std::runtime_error when none shows in time.
unsigned long waitForMappedWindow(const char* programName, double timeoutSeconds);
