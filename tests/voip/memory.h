// memory.h - the process's own memory figures from /proc/self/status, for
// the server's memory test and the benchmark.
#pragma once

#include <cstddef>
#include <fstream>
#include <string>

// A figure of /proc/self/status (such as VmHWM, the peak resident size), in
// bytes; 0 when it has no such field.
inline std::size_t statusBytes(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0)
            return std::stoull(line.substr(field.size() + 1)) * 1024;
    return 0;
}
