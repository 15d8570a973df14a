// server.cpp - the receiving role: one client's packets go into a sample
// store on the main thread while a custom sound stream plays them from the
// library's streaming thread; one mutex guards the store between the two.

#include "server.h"

#include "audio_device.h"
#include "console.h"
#include "protocol.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>

// settings
static const char* const ListeningText = "Server is listening to port ";
static const char* const WaitingText = ", waiting for connections...";
static const char* const ConnectedText = "Client connected: ";
static const char* const ReceivedText = "Audio data has been 100% received!";
static const char* const InvalidText = "Invalid packet received...";
static const char* const ReplayPrompt = "Press enter to replay the sound...";
static const char* const NoDeviceText = "No audio device could be opened: the sound is received but not played";
static const sfInt32 PlaybackPollMs = 100;   // the end of the replay is awaited in steps of this

// NOTE: the library's stream keeps three buffers queued and refills one
// whenever the audio device has played it. Should the device play all
// three before a refill (an underrun), the library starts the source again
// with the buffers it has already played still queued, and the listener
// hears them twice. So once the device plays, get-data never makes it
// wait: it waits a few milliseconds for a chunk's worth of samples, and
// hands over silence for what has not arrived by then. Every chunk has the
// same length, so a trickle of tiny packets never makes tiny buffers.
// The chunk's length sets what sits queued before the device, hence the
// delay from a packet's arrival to the loudspeaker: three chunks. It must
// outlast the device's own buffer and a refill that comes late on a busy
// machine: 25 ms chunks (75 ms queued) over the short device periods set
// in alsoft.conf beside the program, where the device buffers some 35 ms.
static const sfInt32 ChunkMs = 25;
static const sfInt32 SamplesWaitMs = 5;      // the most get-data waits for a chunk's worth
static const sfInt32 SamplesPollMs = 1;      // ... in steps of this
// NOTE: the library fills its three buffers before it starts the device,
// so those first calls may wait as long as it takes for whole chunks of
// samples: silence handed over there would sit ahead of the first sample
// and delay everything after it for the rest of the session.
static const int QueueFillCalls = 3;
// Whatever delay silence adds while samples are late (a stall, a busy
// machine, the device's own start) stays: the live playback never plays
// faster than real time. So it catches up in the pauses of the voice: when
// more than BacklogTargetMs of samples have stayed waiting behind every
// chunk of the last BacklogWindowCalls calls, that excess is skipped out of
// the next silence (samples all below QuietLevel), never out of a sound,
// and QuietMarginMs of the silence are kept before the sound that follows.
// The store keeps every sample, so the replay is the whole recording.
// The target is a few milliseconds: samples arrive in deliveries of the
// client's recorder (5 ms), and what waits longer than that is backlog.
static const sfInt32 BacklogTargetMs = 5;
static const int BacklogWindowCalls = 8;     // 200 ms of chunks
static const sfInt16 QuietLevel = 256;       // about -42 dB of full scale
static const sfInt32 QuietMarginMs = 5;
// NOTE: the library reports the stream stopped once the device has taken
// its last buffer, but the audio daemon still holds up to a few periods of
// it; destroying the last sound object then closes the device and the
// daemon drops that tail. Silence handed over behind the last sample is
// what gets dropped instead: 250 ms, some four times the tail seen lost,
// with room for a busy machine whose daemon fell behind.
static const sfInt32 EndSilenceMs = 250;

const unsigned int ChunkSamples = VoiceSampleRate * VoiceChannelCount * ChunkMs / 1000;
const unsigned int EndSilenceSamples = VoiceSampleRate * VoiceChannelCount * EndSilenceMs / 1000;
static const sfInt64 BacklogTargetSamples = VoiceSampleRate * VoiceChannelCount * BacklogTargetMs / 1000;
static const sfInt64 QuietMarginSamples = VoiceSampleRate * VoiceChannelCount * QuietMarginMs / 1000;

sfTcpListener* voiceListener = NULL;
sfTcpSocket* voiceConnection = NULL;
sfSoundStream* voiceStream = NULL;
sfMutex* streamLock = NULL;
std::deque<sfInt16> sampleStore;
std::vector<sfInt16> handOverBuffer;
sfInt64 readOffset = 0;
bool endSilenceHandedOver = false;
int chunksSinceStart = 0;
std::atomic<bool> transferFinished(false);

// The backlog the live playback is catching up, for the get-data callback:
// the least seen behind a chunk in the current window of calls, the calls
// in it so far, and what is still to be skipped at the next silence.
static sfInt64 windowBacklog = INT64_MAX;
static int windowCalls = 0;
static sfInt64 backlogToSkip = 0;

static sfInt64 pendingSamples();
static sfInt64 quietRun(sfInt64 limit);

//------------------------------------------------------------------------------
// Procedures
//------------------------------------------------------------------------------

void runVoiceServer(unsigned short port)
{
    voiceListener = sfTcpListener_create();
    streamLock = sfMutex_create();
    streamSeek(sfTime_Zero, NULL);
    transferFinished = false;
    voiceStream = sfSoundStream_create(streamGetData, streamSeek, VoiceChannelCount, VoiceSampleRate, NULL);
    const bool devicePlays = audioDeviceOpened();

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
    // Without a device the stream is never played; the audio is received
    // all the same, and the dialogue goes on as after any transfer.
    if (devicePlays)
        sfSoundStream_play(voiceStream);
    else
        std::cout << NoDeviceText << std::endl;
    receiveAudio();

    showPrompt(ReplayPrompt);
    waitForLine();

    if (devicePlays)
    {
        replayFromStart(voiceStream);
        while (sfSoundStream_getStatus(voiceStream) != sfStopped)
            sfSleep(sfMilliseconds(PlaybackPollMs));
    }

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
            // copied as bytes, never read as 16-bit values in place. The
            // store grows in blocks of its own and never moves what it
            // holds, so a long recording costs little more than its samples
            // (a doubling array would need three times as much while it
            // copies itself over).
            sfMutex_lock(streamLock);
            for (std::size_t i = 0; i < count; ++i)
            {
                sfInt16 sample;
                std::memcpy(&sample, payload + i * sizeof(sfInt16), sizeof(sfInt16));
                sampleStore.push_back(sample);
            }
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
    bool finished = transferFinished;
    sfInt64 pending = pendingSamples();

    // Everything has been handed over: one stretch of silence, then the end.
    if (finished && pending == 0)
    {
        if (endSilenceHandedOver)
            return sfFalse;
        endSilenceHandedOver = true;
        handOverBuffer.assign(EndSilenceSamples, 0);
        chunk->samples = handOverBuffer.data();
        chunk->sampleCount = EndSilenceSamples;
        return sfTrue;
    }

    // Wait for a whole chunk: without limit while the queue fills before
    // the device starts, a little once it plays. The lock is never held
    // across the sleep.
    const bool filling = chunksSinceStart < QueueFillCalls;
    for (sfInt32 waited = 0; !finished && pending < ChunkSamples && (filling || waited < SamplesWaitMs);
         waited += SamplesPollMs)
    {
        sfSleep(sfMilliseconds(SamplesPollMs));
        finished = transferFinished;
        pending = pendingSamples();
    }
    ++chunksSinceStart;

    // While samples still come, what stayed waiting behind every chunk of a
    // window of calls is backlog: it is skipped where the voice is silent.
    if (!finished && !filling)
    {
        windowBacklog = std::min(windowBacklog, std::max<sfInt64>(pending - ChunkSamples, 0));
        if (++windowCalls == BacklogWindowCalls)
        {
            backlogToSkip = std::max<sfInt64>(windowBacklog - BacklogTargetSamples, 0);
            windowBacklog = INT64_MAX;
            windowCalls = 0;
        }
        sfInt64 skip = std::min(backlogToSkip, pending - ChunkSamples - BacklogTargetSamples);
        if (skip > 0)
            skip = std::min(skip, quietRun(skip + QuietMarginSamples) - QuietMarginSamples);
        if (skip > 0)
        {
            readOffset += skip;
            pending -= skip;
            backlogToSkip -= skip;
            windowBacklog = std::max<sfInt64>(windowBacklog - skip, 0);
        }
    }

    // The next samples of the store, at most one chunk of them; silence
    // fills the rest of the chunk and never goes in the store, so the
    // replay stays the recording as received.
    const sfInt64 count = std::min<sfInt64>(pending, ChunkSamples);
    handOverBuffer.assign(ChunkSamples, 0);
    if (count > 0)
    {
        sfMutex_lock(streamLock);
        std::copy_n(sampleStore.begin() + readOffset, count, handOverBuffer.begin());
        sfMutex_unlock(streamLock);
    }

    chunk->samples = handOverBuffer.data();
    chunk->sampleCount = ChunkSamples;
    readOffset += count;
    return sfTrue;
}

void streamSeek(sfTime offset, void*)
{
    // Mono: the sample index at that time, to the millisecond.
    const sfInt64 milliseconds = sfTime_asMilliseconds(offset);
    readOffset = milliseconds * VoiceSampleRate / 1000;
    endSilenceHandedOver = false;
    chunksSinceStart = 0;
    windowBacklog = INT64_MAX;
    windowCalls = 0;
    backlogToSkip = 0;
}

// How many samples of the store have not been handed over yet.
static sfInt64 pendingSamples()
{
    sfMutex_lock(streamLock);
    const sfInt64 pending = static_cast<sfInt64>(sampleStore.size()) - readOffset;
    sfMutex_unlock(streamLock);
    return std::max<sfInt64>(pending, 0);
}

// How many of the store's next samples, from the read position and at most
// limit of them, are quiet.
static sfInt64 quietRun(sfInt64 limit)
{
    sfMutex_lock(streamLock);
    sfInt64 run = 0;
    const auto next = sampleStore.begin() + readOffset;
    while (run < limit && std::abs(next[run]) < QuietLevel)
        ++run;
    sfMutex_unlock(streamLock);
    return run;
}
