// client.h - the recording role of the voice chat: captures the default
// microphone and sends each delivery of samples to the server.
#pragma once

#include <SFML/Audio.h>
#include <SFML/Network.h>

#include "console.h"

extern sfTcpSocket* clientSocket;              // shared by the three recorder callbacks
extern sfSoundRecorder* voiceRecorder;
extern char serverAddress[AddressLength + 1];  // as typed, like sfIpAddress.address

// The client role: ask for the server, record on Enter, stop on Enter.
void runVoiceClient(unsigned short port);

// The recorder's callbacks: connect, send one audio packet per delivery,
// send the end packet and disconnect.
sfBool recorderStart(void* userData);
sfBool recorderProcess(const sfInt16* samples, size_t count, void* userData);
void recorderStop(void* userData);
