// server.cpp - the receiving role: one client's packets go into a sample
// store on the main thread while a custom sound stream plays them from the
// library's streaming thread; one mutex guards the store between the two.

#include "server.h"

#include "console.h"
#include "protocol.h"

#include <algorithm>
#include <iostream>

// settings
static const char* const ListeningText = "Server is listening to port ";
static const char* const WaitingText = ", waiting for connections...";
static const char* const ConnectedText = "Client connected: ";
static const char* const ReceivedText = "Audio data has been 100% received!";
static const char* const InvalidText = "Invalid packet received...";
static const char* const ReplayPrompt = "Press enter to replay the sound...";
static const sfInt32 SamplesPollMs = 10;     // get-data waits for new samples in steps of this
static const sfInt32 PlaybackPollMs = 100;   // the end of the replay is awaited in steps of this

sfTcpListener* voiceListener = NULL;
sfTcpSocket* voiceConnection = NULL;
sfSoundStream* voiceStream = NULL;
sfMutex* streamLock = NULL;
std::vector<sfInt16> sampleStore;
std::vector<sfInt16> handOverBuffer;
sfInt64 readOffset = 0;
std::atomic<bool> transferFinished(false);

static bool samplesAvailable();

//------------------------------------------------------------------------------
// Procedures
//------------------------------------------------------------------------------

void runVoiceServer(unsigned short port)
{
    voiceListener = sfTcpListener_create();
    streamLock = sfMutex_create();
    readOffset = 0;
    transferFinished = false;
    voiceStream = sfSoundStream_create(streamGetData, streamSeek, VoiceChannelCount, VoiceSampleRate, NULL);

    // NOTE: on a failed listen or accept the role returns at once and leaves
    // its objects to the end of the process.
    if (sfTcpListener_listen(voiceListener, port, sfIpAddress_Any) != sfSocketDone)
        return;
    std::cout << ListeningText << port << WaitingText << std::endl;

    // Only this one client is ever accepted; later ones wait unserved.
    if (sfTcpListener_accept(voiceListener, &voiceConnection) != sfSocketDone)
        return;
    const sfIpAddress client = sfTcpSocket_getRemoteAddress(voiceConnection);
    std::cout << ConnectedText << client.address << std::endl;

    // Playback starts before the first sample: get-data waits for it.
    sfSoundStream_play(voiceStream);
    receiveAudio();

    showPrompt(ReplayPrompt);
    waitForLine();

    replayFromStart(voiceStream);
    while (sfSoundStream_getStatus(voiceStream) != sfStopped)
        sfSleep(sfMilliseconds(PlaybackPollMs));

    sfSoundStream_destroy(voiceStream);
    sfTcpListener_destroy(voiceListener);
    sfTcpSocket_destroy(voiceConnection);
    sfMutex_destroy(streamLock);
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

            // NOTE: the payload starts at an odd address, so the samples are
            // copied as bytes, never read as 16-bit values in place.
            sfMutex_lock(streamLock);
            const std::size_t oldLength = sampleStore.size();
            sampleStore.resize(oldLength + count);
            std::copy_n(payload, count * sizeof(sfInt16), reinterpret_cast<char*>(sampleStore.data() + oldLength));
            sfMutex_unlock(streamLock);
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

sfBool streamGetData(sfSoundStreamChunk* chunk, void*)
{
    // NOTE: the flag is read before the store is tested. The receive loop
    // stores its last samples before it sets the flag, so a test made after
    // the flag read as set sees all of them; tested the other way round,
    // samples stored between the test and the flag read would be dropped.
    const bool finished = transferFinished;
    if (finished && !samplesAvailable())
        return sfFalse;                     // everything has been played

    // Wait for new samples; the lock is never held across the sleep.
    while (!samplesAvailable() && !transferFinished)
        sfSleep(sfMilliseconds(SamplesPollMs));

    // Hand over every sample not handed over yet, however many.
    sfMutex_lock(streamLock);
    const sfInt64 count = static_cast<sfInt64>(sampleStore.size()) - readOffset;
    handOverBuffer.resize(count);
    std::copy(sampleStore.begin() + readOffset, sampleStore.end(), handOverBuffer.begin());
    sfMutex_unlock(streamLock);

    // The transfer may have ended with nothing left: an empty chunk, and the
    // next call ends the stream.
    chunk->samples = count > 0 ? handOverBuffer.data() : NULL;
    chunk->sampleCount = static_cast<unsigned int>(count);
    readOffset += count;
    return sfTrue;
}

void streamSeek(sfTime offset, void*)
{
    // Mono: the sample index at that time, to the millisecond.
    const sfInt64 milliseconds = sfTime_asMilliseconds(offset);
    readOffset = milliseconds * VoiceSampleRate / 1000;
}

// Whether the store holds samples not handed over yet.
static bool samplesAvailable()
{
    sfMutex_lock(streamLock);
    const bool available = static_cast<sfInt64>(sampleStore.size()) > readOffset;
    sfMutex_unlock(streamLock);
    return available;
}
