// client.h - the recording role of the voice chat: captures the default
// microphone and sends each delivery of samples to the server.
#pragma once

#include <SFML/Audio.h>
#include <SFML/Network.h>

#include "console.h"

#include <atomic>

extern sfTcpSocket* clientSocket;              // shared by the three recorder callbacks
extern sfSoundRecorder* voiceRecorder;
extern char serverAddress[AddressLength + 1];  // as typed, like sfIpAddress.address
extern unsigned short serverPort;              // the port the start callback connects to
// Set by the main thread when the user ends the recording: from then on a
// send waits only briefly for a full connection. The start callback clears it.
extern std::atomic<bool> stopRequested;

// The client role: ask for the server, record on Enter, stop on Enter.
void runVoiceClient(unsigned short port);

// The recorder's callbacks: connect, send one audio packet per delivery,
// send the end packet and disconnect.
sfBool recorderStart(void* userData);
sfBool recorderProcess(const sfInt16* samples, size_t count, void* userData);
void recorderStop(void* userData);
