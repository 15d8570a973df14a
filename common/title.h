// title.h - the window title every window program composes at start-up:
// a fixed prefix, then "<processor>-<system>" of the build, lower-cased.
#pragma once

#include <string>

// Processor and operating system this binary was compiled for, as the
// compiler's predefined macros tell them ("x86_64" and "Linux", "Win64", ...).
const char* buildProcessorName();
const char* buildSystemName();

// prefix + processor + "-" + system, with only the letters A to Z lowered.
std::string composeTitle(const std::string& prefix, const std::string& processor,
                         const std::string& system);

// composeTitle() with the names of this build.
std::string windowTitle(const std::string& prefix);
