// title.cpp - see title.h.
#include "title.h"

const char* buildProcessorName()
{
#if defined(__x86_64__) || defined(_M_X64)
    return "x86_64";
#elif defined(__i386__) || defined(_M_IX86)
    return "i386";
#elif defined(__aarch64__) || defined(_M_ARM64)
    return "aarch64";
#elif defined(__arm__) || defined(_M_ARM)
    return "arm";
#elif defined(__riscv)
    return "riscv";
#elif defined(__powerpc64__)
    return "ppc64";
#else
    return "unknown";
#endif
}

const char* buildSystemName()
{
    // NOTE: _WIN32 is also defined on 64-bit Windows, so _WIN64 is tested first.
#if defined(_WIN64)
    return "Win64";
#elif defined(_WIN32)
    return "Win32";
#elif defined(__APPLE__)
    return "Darwin";
#elif defined(__linux__)
    return "Linux";
#elif defined(__FreeBSD__)
    return "FreeBSD";
#else
    return "Unknown";
#endif
}

// Only A to Z change: std::tolower would follow the locale.
static std::string lowerAsciiLetters(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string composeTitle(const std::string& prefix, const std::string& processor,
                         const std::string& system)
{
    return prefix + lowerAsciiLetters(processor) + "-" + lowerAsciiLetters(system);
}

std::string windowTitle(const std::string& prefix)
{
    return composeTitle(prefix, buildProcessorName(), buildSystemName());
}
