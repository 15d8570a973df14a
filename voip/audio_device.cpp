// audio_device.cpp - OpenAL's alcGetCurrentContext, found in the OpenAL
// library the audio library loaded, without linking OpenAL.

#include "audio_device.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

// settings
#ifdef _WIN32
static const char* const OpenALLibrary = "openal32.dll";
#else
static const char* const OpenALLibrary = "libopenal.so.1";
#endif
static const char* const CurrentContextCall = "alcGetCurrentContext";

// OpenAL's ALCcontext* alcGetCurrentContext(void), with the context as an
// opaque pointer. OpenAL's calls use the C calling convention of the
// platform (cdecl on Windows).
using CurrentContextFunction = void* (*)();

static CurrentContextFunction findCurrentContextCall()
{
    // NOTE: only a library already in the process is taken, never a second
    // one loaded from elsewhere: its context would not be the one the
    // audio library made current.
#ifdef _WIN32
    const HMODULE openal = GetModuleHandleA(OpenALLibrary);
    if (openal == NULL)
        return nullptr;
    return reinterpret_cast<CurrentContextFunction>(
        reinterpret_cast<void*>(GetProcAddress(openal, CurrentContextCall)));
#else
    void* openal = dlopen(OpenALLibrary, RTLD_LAZY | RTLD_NOLOAD);
    if (openal == nullptr)
        return nullptr;
    void* call = dlsym(openal, CurrentContextCall);
    dlclose(openal);                    // the audio library keeps its own reference
    return reinterpret_cast<CurrentContextFunction>(call);
#endif
}

bool audioDeviceOpened()
{
    const CurrentContextFunction currentContext = findCurrentContextCall();
    return currentContext != nullptr && currentContext() != nullptr;
}
