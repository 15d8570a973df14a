// server.h - the receiving role of the voice chat: listens for one client,
// plays its audio while it arrives and replays the recording once.
#pragma once

#include <SFML/Audio.h>
#include <SFML/Network.h>
#include <SFML/System.h>

#include "jitter_buffer.h"

#include <atomic>
#include <deque>
#include <vector>

// The server's state lives for the whole run of the program.
extern sfTcpListener* voiceListener;
extern sfTcpSocket* voiceConnection;          // the one accepted client
extern sfSoundStream* voiceStream;
extern sfMutex* streamLock;                   // guards sampleStore and jitterBuffer
extern std::deque<sfInt16> sampleStore;       // every sample received, never cleared
extern std::vector<sfInt16> handOverBuffer;   // the chunk handed to the stream
extern sfInt64 readOffset;                    // samples of the store already handed to the stream
extern JitterBuffer jitterBuffer;             // paces the live playback to the client's deliveries
extern std::atomic<bool> transferFinished;    // set once reception has ended

// The server role: listen on the port, serve the first client, replay.
// False when it could not listen or accept (it has said so).
bool runVoiceServer(unsigned short port);

// Receives packets from voiceConnection into sampleStore until an end
// packet, an invalid packet or a failed receive.
void receiveAudio();

// Appends one delivery of count samples, as they lie in memory at bytes
// (any alignment), to the store, under the lock.
void storeDelivery(const char* bytes, std::size_t count);

// Plays the stream again from its first sample, whether it still plays or
// has ended.
void replayFromStart(sfSoundStream* stream);

// The stream's callbacks, called by the library on its streaming thread.
sfBool streamGetData(sfSoundStreamChunk* chunk, void* userData);
void streamSeek(sfTime offset, void* userData);
