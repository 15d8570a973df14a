// audio_device.h - the library's audio device, seen through OpenAL: whether
// it opened, and holding it still while nothing is to be played.
// The library opens the default output when its first audio object is
// created, makes a context on it current, and says nothing to the program
// when that fails beyond a line of its own on the error output.
// NOTE: a stream played without a device never reports itself stopped, so
// the server's wait for the end of the replay would never end; its
// streaming thread spins, logging a failed OpenAL call each time round, and
// a status poll on the main thread logs its own failure into the same error
// stream, which the library does not guard against two threads at once.
// The library plays through OpenAL, so OpenAL tells: no current context, no
// device. Its calls needed here are looked up at run time in the OpenAL
// library the process has already loaded (libopenal.so.1, openal32.dll),
// so voip builds from the CSFML SDK alone: no OpenAL headers, no import
// library.
#pragma once

// True when the library's audio device opened. Ask after the first audio
// object has been created: the library opens its device with that one.
bool audioDeviceOpened();

// An open device mixes and streams silence to the audio server all the time,
// even with nothing to play, and so costs the server and the audio daemon
// a few per cent of a core while voip waits for a client. OpenAL Soft can
// pause a device (its ALC_SOFT_pause_device extension): its mixer stops
// and its stream on the audio daemon is corked, and resuming takes a few
// milliseconds, where opening the device anew takes tens. Where the
// extension is missing (another OpenAL), these do nothing and the device
// plays on as before.
void pauseAudioDevice();
void resumeAudioDevice();
