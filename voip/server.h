// server.h - the receiving role of the voice chat: listens for one client,
// plays its audio while it arrives and replays the recording once.
#pragma once

#include <SFML/Audio.h>
#include <SFML/Network.h>
#include <SFML/System.h>

#include <atomic>
#include <deque>
#include <vector>

// The server's state lives for the whole run of the program.
extern sfTcpListener* voiceListener;
extern sfTcpSocket* voiceConnection;          // the one accepted client
extern sfSoundStream* voiceStream;
extern sfMutex* streamLock;                   // guards sampleStore
extern std::deque<sfInt16> sampleStore;       // every sample received, never cleared
extern std::vector<sfInt16> handOverBuffer;   // the chunk handed to the stream
extern sfInt64 readOffset;                    // samples of the store already handed to the stream
extern bool endSilenceHandedOver;             // the silence behind the last sample is queued
extern int chunksSinceStart;                  // get-data calls since the stream (re)started
extern std::atomic<bool> transferFinished;    // set once reception has ended

// Every chunk get-data hands over while samples may still come holds this
// many samples: the store's next samples, then silence for what has not
// arrived yet. At the end one longer stretch of silence follows. The calls
// that fill the library's queue before the device starts wait for whole
// chunks instead, and the live playback skips backlog out of silences.
extern const unsigned int ChunkSamples;
extern const unsigned int EndSilenceSamples;

// The server role: listen on the port, serve the first client, replay.
void runVoiceServer(unsigned short port);

// Receives packets from voiceConnection into sampleStore until an end
// packet, an invalid packet or a failed receive.
void receiveAudio();

// Plays the stream again from its first sample, whether it still plays or
// has ended.
void replayFromStart(sfSoundStream* stream);

// The stream's callbacks, called by the library on its streaming thread.
sfBool streamGetData(sfSoundStreamChunk* chunk, void* userData);
void streamSeek(sfTime offset, void* userData);
