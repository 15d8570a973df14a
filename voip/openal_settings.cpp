// openal_settings.cpp - OpenAL Soft's log level and configuration files,
// through the environment variables it reads when it starts.

#include "openal_settings.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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
static const char* const SystemFiles[] = {"/etc/openal/alsoft.conf", "/etc/xdg/alsoft.conf"};

// The user's own OpenAL Soft files where the library looks for them, in
// the order it reads them ("" for a place that cannot be named).
static std::vector<std::string> usersFiles()
{
    const char* home = std::getenv("HOME");
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    const bool hasHome = home != nullptr && home[0] != '\0';
    std::vector<std::string> files = {hasHome ? std::string(home) + "/.alsoftrc" : ""};
    if (configHome != nullptr && configHome[0] != '\0')
        files.push_back(std::string(configHome) + "/alsoft.conf");
    else
        files.push_back(hasHome ? std::string(home) + "/.config/alsoft.conf" : "");
    return files;
}

// The one of them that the library reads last, "" when there is none.
static std::string usersOwnFile()
{
    const std::vector<std::string> files = usersFiles();
    for (auto file = files.rbegin(); file != files.rend(); ++file)
        if (!file->empty() && std::ifstream(*file).good())
            return *file;
    return "";
}

// The value of the general "drivers" key in an OpenAL Soft file, read as
// the library reads it (key = value lines, # comments, [sections]); ""
// when the file has none.
static std::string driversIn(const std::string& path)
{
    std::ifstream file(path);
    std::string line, drivers, section;
    while (std::getline(file, line))
    {
        line = line.substr(0, line.find('#'));
        const std::size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos)
            continue;
        line = line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
        if (line.front() == '[')
            section = line;
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos || (!section.empty() && section != "[general]"))
            continue;
        const std::string key = line.substr(0, line.find_last_not_of(" \t", equals - 1) + 1);
        if (key == "drivers")
            drivers = line.substr(std::min(line.find_first_not_of(" \t", equals + 1), line.size()));
    }
    return drivers;
}

// The drivers the library would use, as far as the files say: the last
// file that names them, the system's first, the one ALSOFT_CONF names last.
static std::string driversInFiles()
{
    std::vector<std::string> files(std::begin(SystemFiles), std::end(SystemFiles));
    for (const std::string& file : usersFiles())
        files.push_back(file);
    if (const char* named = std::getenv(ConfigVariable))
        files.push_back(named);
    std::string drivers;
    for (const std::string& file : files)
        if (const std::string found = file.empty() ? "" : driversIn(file); !found.empty())
            drivers = found;
    return drivers;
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
    std::string chosen = users != nullptr ? users : "";
#ifndef _WIN32
    if (users == nullptr)
        chosen = driversInFiles();
#endif
    const std::string drivers = NoPlaybackDriver + chosen;
    set(DriversVariable, drivers.c_str(), true);
}
