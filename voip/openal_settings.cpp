// openal_settings.cpp - OpenAL Soft's log level and configuration files,
// through the environment variables it reads when it starts.

#include "openal_settings.h"

#include <cstdlib>
#include <fstream>
#include <string>

// settings
static const char* const LogLevelVariable = "ALSOFT_LOGLEVEL";
static const char* const QuietLevel = "0";          // no log lines at all
static const char* const ConfigVariable = "ALSOFT_CONF";
static const char* const DriversVariable = "ALSOFT_DRIVERS";
static const std::string NoPlaybackDriver = "null,";   // then the user's list, or all others

#ifdef _WIN32
static void set(const char* name, const char* value, bool replace)
{
    if (replace || std::getenv(name) == nullptr)
        _putenv_s(name, value);
}
#else
static void set(const char* name, const char* value, bool replace)
{
    setenv(name, value, replace ? 1 : 0);
}
#endif

static void setIfUnset(const char* name, const char* value)
{
    set(name, value, false);
}

#ifndef _WIN32

// The user's own OpenAL Soft file that the library reads last of theirs,
// as it looks for it; "" when there is none.
static std::string usersOwnFile()
{
    const char* home = std::getenv("HOME");
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    std::string candidates[2];
    if (configHome != nullptr && configHome[0] != '\0')
        candidates[0] = std::string(configHome) + "/alsoft.conf";
    else if (home != nullptr && home[0] != '\0')
        candidates[0] = std::string(home) + "/.config/alsoft.conf";
    if (home != nullptr && home[0] != '\0')
        candidates[1] = std::string(home) + "/.alsoftrc";
    for (const std::string& path : candidates)
        if (!path.empty() && std::ifstream(path).good())
            return path;
    return "";
}
#endif

void useOpenALSettings()
{
    setIfUnset(LogLevelVariable, QuietLevel);
#ifndef _WIN32
    const std::string own = usersOwnFile();
    if (!own.empty())
        setIfUnset(ConfigVariable, own.c_str());
#endif
}

void useNoPlaybackDevice()
{
    const char* users = std::getenv(DriversVariable);
    const std::string drivers = NoPlaybackDriver + (users != nullptr ? users : "");
    set(DriversVariable, drivers.c_str(), true);
}
