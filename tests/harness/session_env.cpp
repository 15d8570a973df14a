// session_env.cpp - linked into every test program: points it at the private
// display and audio daemon that the suite's CTest fixtures started.
//
// A test that needs them runs with DEMO_SESSION (the fixtures' directory) and
// DEMO_SESSION_NEEDS ("display", "audio" or both, comma-separated). Before
// main, each needed service's DIR/NAME.env is read: KEY=VALUE lines are set
// in this process, and so in every program it starts (an empty value unsets
// the variable); a SKIP=reason line, written when a program the service
// needs is not installed, ends the program at once with that reason and
// status 77, which CTest reports as a skip (SKIP_RETURN_CODE).
// Without the variables, or when the fixture did not run (ctest -FA ...), the
// environment is left as it is, so a test also runs on a display of your own.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string loadSession()
{
    const char* dir = std::getenv("DEMO_SESSION");
    const char* needs = std::getenv("DEMO_SESSION_NEEDS");
    if (dir == nullptr || needs == nullptr)
        return "";
    std::string skip;
    std::istringstream names(needs);
    std::string service;
    while (std::getline(names, service, ','))
    {
        std::ifstream file(std::string(dir) + "/" + service + ".env");
        std::string line;
        while (std::getline(file, line))
        {
            const std::size_t equals = line.find('=');
            if (equals == std::string::npos)
                continue;
            const std::string key = line.substr(0, equals), value = line.substr(equals + 1);
            if (key == "SKIP")
                skip += (skip.empty() ? "" : "; ") + value;
            else if (value.empty())
                unsetenv(key.c_str());
            else
                setenv(key.c_str(), value.c_str(), 1);
        }
    }
    return skip;
}

// Runs before main. NOTE: a skip from a gtest environment would still be
// counted as a pass, so a missing service ends the program here.
const bool loaded = [] {
    const std::string skip = loadSession();
    if (!skip.empty())
    {
        std::printf("Skipped: %s\n", skip.c_str());
        std::fflush(stdout);
        std::_Exit(77);
    }
    return true;
}();

}  // namespace
