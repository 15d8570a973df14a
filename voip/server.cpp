// server.cpp - the receiving role: one client's packets go into a sample
// store on the main thread while a custom sound stream plays them from the
// library's streaming thread; one mutex guards the store between the two.

#include "server.h"

#include "audio_device.h"
#include "console.h"
#include "protocol.h"
#include "realtime_thread.h"

#include <algorithm>
#include <cstring>
#include <iostream>

// settings
static const char* const ListeningText = "Server is listening to port ";
static const char* const WaitingText = ", waiting for connections...";
static const char* const ConnectedText = "Client connected: ";
static const char* const ReceivedText = "Audio data has been 100% received!";
static const char* const InvalidText = "Invalid packet received...";
static const char* const ReplayPrompt = "Press enter to replay the sound...";
static const char* const ListenFailedText = "Could not listen on port ";   // then the port, then:
static const char* const ListenFailedReason = ": another program may be using it";
static const char* const AcceptFailedText = "No client connection could be accepted";
static const char* const NoDeviceText = "No audio device could be opened: the sound is received but not played";
static const sfInt32 PlaybackPollMs = 100;   // the end of the replay is awaited in steps of this
static const sfInt64 ReplayGraceMs = 2000;   // ... for at most the take's length and this

static const sfInt32 SamplesPollMs = 1;      // get-data waits for samples in steps of this

sfTcpListener* voiceListener = NULL;
sfTcpSocket* voiceConnection = NULL;
sfSoundStream* voiceStream = NULL;
sfMutex* streamLock = NULL;
std::deque<sfInt16> sampleStore;
std::vector<sfInt16> handOverBuffer;
sfInt64 readOffset = 0;
JitterBuffer jitterBuffer;
std::atomic<bool> transferFinished(false);

static ChunkPlan waitForNextChunk();

//------------------------------------------------------------------------------
// Procedures
//------------------------------------------------------------------------------

bool runVoiceServer(unsigned short port)
{
    voiceListener = sfTcpListener_create();
    streamLock = sfMutex_create();
    streamSeek(sfTime_Zero, NULL);
    transferFinished = false;
    voiceStream = sfSoundStream_create(streamGetData, streamSeek, VoiceChannelCount, VoiceSampleRate, NULL);
    const bool devicePlays = audioDeviceOpened();

    // NOTE: the stream, and with it the device, is made before listening:
    // opening a device takes tens of milliseconds, and a device opened when
    // the client connects starts that far behind a voice already on its
    // way, a delay the live playback keeps for as long as the voice never
    // pauses. Paused while nobody is connected, the open device costs
    // nothing, and resumes at once.
    if (devicePlays)
        pauseAudioDevice();

    // NOTE: on a failed listen or accept the role says so and returns at
    // once, leaving its objects to the end of the process. The library's
    // own words go to the error output, which a user may not see.
    if (sfTcpListener_listen(voiceListener, port, sfIpAddress_Any) != sfSocketDone)
    {
        std::cout << ListenFailedText << port << ListenFailedReason << std::endl;
        return false;
    }
    std::cout << ListeningText << port << WaitingText << std::endl;

    // Only this one client is ever accepted; later ones wait unserved.
    if (sfTcpListener_accept(voiceListener, &voiceConnection) != sfSocketDone)
    {
        std::cout << AcceptFailedText << std::endl;
        return false;
    }
    const sfIpAddress client = sfTcpSocket_getRemoteAddress(voiceConnection);
    std::cout << ConnectedText << client.address << std::endl;

    // Playback starts before the first sample: get-data waits for it.
    // Without a device the stream is never played; the audio is received
    // all the same, and the dialogue goes on as after any transfer.
    if (devicePlays)
    {
        resumeAudioDevice();
        sfSoundStream_play(voiceStream);
    }
    else
        std::cout << NoDeviceText << std::endl;
    receiveAudio();

    showPrompt(ReplayPrompt);
    waitForLine();

    if (devicePlays)
    {
        // NOTE: the stream's status is all the library tells of the end, and
        // with some device settings (an absurd period in an alsoft.conf) it
        // never reports the stream stopped. The replay plays in real time, so
        // the wait ends after the take's length and a grace at most.
        replayFromStart(voiceStream);
        const sfInt64 mostMs = static_cast<sfInt64>(sampleStore.size()) * 1000 / VoiceSampleRate + ReplayGraceMs;
        for (sfInt64 waited = 0; sfSoundStream_getStatus(voiceStream) != sfStopped && waited < mostMs;
             waited += PlaybackPollMs)
            sfSleep(sfMilliseconds(PlaybackPollMs));
    }

    sfSoundStream_destroy(voiceStream);
    sfTcpListener_destroy(voiceListener);
    sfTcpSocket_destroy(voiceConnection);
    sfMutex_destroy(streamLock);
    return true;
}

void replayFromStart(sfSoundStream* stream)
{
    // NOTE: a stream that has ended by itself does not rewind when played
    // again; stopping it makes the library seek it to time zero, so that the
    // whole recording is handed over once more. A stream still playing
    // restarts from its beginning the same way.
    sfSoundStream_stop(stream);
    sfSoundStream_play(stream);
}

void receiveAudio()
{
    sfPacket* packet = sfPacket_create();   // reused by every receive
    while (!transferFinished)
    {
        // A failed receive means the client has gone: what came so far plays.
        if (sfTcpSocket_receivePacket(voiceConnection, packet) != sfSocketDone)
        {
            transferFinished = true;
            break;
        }

        // An empty packet reads as type 0, which is invalid.
        const sfUint8 type = sfPacket_readUint8(packet);
        if (type == AudioPacket)
        {
            // A trailing odd byte is no whole sample and is left out.
            const char* payload = static_cast<const char*>(sfPacket_getData(packet)) + 1;
            const std::size_t count = (sfPacket_getDataSize(packet) - 1) / 2;

            storeDelivery(payload, count);
        }
        else if (type == EndPacket)
        {
            std::cout << ReceivedText << std::endl;
            transferFinished = true;
        }
        else
        {
            std::cout << InvalidText << std::endl;
            transferFinished = true;
        }
    }
    sfPacket_destroy(packet);
}

void storeDelivery(const char* bytes, std::size_t count)
{
    // NOTE: a packet's payload starts at an odd address, so the samples are
    // copied as bytes, never read as 16-bit values in place. The store grows
    // in blocks of its own and never moves what it holds, so a long
    // recording costs little more than its samples (a doubling array would
    // need three times as much while it copies itself over).
    sfMutex_lock(streamLock);
    const sfInt64 first = static_cast<sfInt64>(sampleStore.size());
    for (std::size_t i = 0; i < count; ++i)
    {
        sfInt16 sample;
        std::memcpy(&sample, bytes + i * sizeof(sfInt16), sizeof(sfInt16));
        sampleStore.push_back(sample);
    }
    jitterBuffer.delivered(first, static_cast<sfInt64>(count), steadyMicroseconds());
    sfMutex_unlock(streamLock);
}

sfBool streamGetData(sfSoundStreamChunk* chunk, void*)
{
    // The library's stream thread calls this: it must refill in time even
    // on a busy machine.
    runThisThreadInRealTime();

    // Wait until the next chunk can go: the first samples, or a whole live
    // chunk, or the end of the transfer. The jitter buffer says how long.
    const ChunkPlan next = waitForNextChunk();

    // Everything has been played: the stream ends.
    if (next.end)
        return sfFalse;

    // Copy the next samples out of the store under the lock; silence fills
    // the rest of the chunk and never goes in the store, so the replay stays
    // the recording as received.
    sfMutex_lock(streamLock);
    handOverBuffer.assign(static_cast<std::size_t>(next.length), 0);
    std::copy_n(sampleStore.begin() + readOffset + next.skip, next.samples, handOverBuffer.begin() + next.lead);
    sfMutex_unlock(streamLock);

    // Hand the chunk over, and move the read position past it.
    chunk->samples = handOverBuffer.data();
    chunk->sampleCount = static_cast<unsigned int>(next.length);
    readOffset += next.skip + next.samples;
    return sfTrue;
}

void streamSeek(sfTime offset, void*)
{
    // Mono: the sample index at that time, to the millisecond.
    const sfInt64 milliseconds = sfTime_asMilliseconds(offset);
    readOffset = milliseconds * VoiceSampleRate / 1000;
    sfMutex_lock(streamLock);
    jitterBuffer.restart();
    sfMutex_unlock(streamLock);
}

// Asks the jitter buffer for the next chunk until it need not wait any
// longer; the lock is never held across the sleep.
static ChunkPlan waitForNextChunk()
{
    for (;;)
    {
        sfMutex_lock(streamLock);
        const ChunkPlan next = jitterBuffer.plan(sampleStore, readOffset, transferFinished, steadyMicroseconds());
        sfMutex_unlock(streamLock);
        if (!next.wait)
            return next;
        sfSleep(sfMilliseconds(SamplesPollMs));
    }
}
