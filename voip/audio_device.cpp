// audio_device.cpp - OpenAL's calls on the library's device, found in the
// OpenAL library the audio library loaded, without linking OpenAL.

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
static const char* const PauseExtension = "ALC_SOFT_pause_device";

// OpenAL's calls used here, with its context and device as opaque pointers
// and ALCboolean as the char it is. OpenAL's calls use the C calling
// convention of the platform (cdecl on Windows).
using CurrentContextCall = void* (*)();                              // alcGetCurrentContext
using ContextsDeviceCall = void* (*)(void* context);                 // alcGetContextsDevice
using ExtensionPresentCall = char (*)(void* device, const char* name);   // alcIsExtensionPresent
using ProcAddressCall = void* (*)(void* device, const char* name);   // alcGetProcAddress
using DeviceCall = void (*)(void* device);                           // alcDevicePauseSOFT, alcDeviceResumeSOFT

// A call of the OpenAL library in the process, or null.
static void* findCall(const char* name)
{
    // NOTE: only a library already in the process is taken, never a second
    // one loaded from elsewhere: its context would not be the one the
    // audio library made current.
#ifdef _WIN32
    const HMODULE openal = GetModuleHandleA(OpenALLibrary);
    if (openal == NULL)
        return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(openal, name));
#else
    void* openal = dlopen(OpenALLibrary, RTLD_LAZY | RTLD_NOLOAD);
    if (openal == nullptr)
        return nullptr;
    void* call = dlsym(openal, name);
    dlclose(openal);                    // the audio library keeps its own reference
    return call;
#endif
}

static void* currentContext()
{
    const auto current = reinterpret_cast<CurrentContextCall>(findCall("alcGetCurrentContext"));
    return current != nullptr ? current() : nullptr;
}

bool audioDeviceOpened()
{
    return currentContext() != nullptr;
}

// Calls the pause extension's call of that name on the library's device.
static void callPauseExtension(const char* name)
{
    const auto contextsDevice = reinterpret_cast<ContextsDeviceCall>(findCall("alcGetContextsDevice"));
    const auto extensionPresent = reinterpret_cast<ExtensionPresentCall>(findCall("alcIsExtensionPresent"));
    const auto procAddress = reinterpret_cast<ProcAddressCall>(findCall("alcGetProcAddress"));
    void* const context = currentContext();
    if (contextsDevice == nullptr || extensionPresent == nullptr || procAddress == nullptr || context == nullptr)
        return;
    void* const device = contextsDevice(context);
    if (device == nullptr || !extensionPresent(device, PauseExtension))
        return;
    const auto call = reinterpret_cast<DeviceCall>(procAddress(device, name));
    if (call != nullptr)
        call(device);
}

void pauseAudioDevice()
{
    callPauseExtension("alcDevicePauseSOFT");
}

void resumeAudioDevice()
{
    callPauseExtension("alcDeviceResumeSOFT");
}
