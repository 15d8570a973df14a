// protocol.h - what both roles of the voice chat agree on: the port, the
// audio format and the packet types.
// A packet is one library packet: a type byte, then for audio the samples
// as signed 16-bit values, least significant byte first.
#pragma once

#include <SFML/Config.h>

inline constexpr unsigned short VoicePort = 2435;
inline constexpr unsigned int VoiceSampleRate = 44100;   // samples per second
inline constexpr unsigned int VoiceChannelCount = 1;     // mono

inline constexpr sfUint8 AudioPacket = 1;    // type byte, then the samples
inline constexpr sfUint8 EndPacket = 2;      // type byte alone: the recording is complete
