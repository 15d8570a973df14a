// jitter_buffer.h - decides what each get-data call of the live playback
// hands to the library: how many received samples, how much silence, and
// how long to wait for them.
// Why it exists: the library's stream keeps three buffers queued and, should
// the device play all three before a refill, starts again with the buffers
// it has already played, so the listener hears them twice. So once the
// device plays, a call never keeps it waiting long. But a client delivers
// its samples in bursts (every 5 ms, every 100 ms, or irregularly), each
// carrying audio that was recorded before it was sent, so playing each
// sample as soon as it arrives leaves the next one late and the listener
// hears a gap. The buffer follows the client instead: it notes how late each
// delivery arrives against the time its samples cover, holds the playback
// that far behind, and so plays any steady client without a gap after its
// first delivery. It pads with silence only when samples are really
// missing, and then holds back until the latest delivery seen would have
// been in time. A delay that grew (a stall, a client that delivers in
// bursts) shrinks again in the pauses of the voice: only true silence is
// ever skipped, and the store keeps even that for the replay.
#pragma once

#include "protocol.h"

#include <SFML/Config.h>

#include <deque>

// What one get-data call hands over.
struct ChunkPlan
{
    bool wait = false;        // nothing yet: ask again a little later
    bool end = false;         // everything has been played: the stream ends
    sfInt64 skip = 0;         // store samples passed over first (silence)
    sfInt64 lead = 0;         // silence played ahead of the samples
    sfInt64 samples = 0;      // then this many of the store's samples
    sfInt64 length = 0;       // the chunk's length; silence fills it up behind them
};

// The steady clock the server stamps deliveries and calls with.
sfInt64 steadyMicroseconds();

class JitterBuffer
{
public:
    // Live chunks (20 ms): the library keeps three of them queued ahead of
    // the device, so each millisecond here is some three of delay. Its
    // stream thread runs at real-time priority (realtime_thread.h), so that
    // its refills come in time on a busy machine too. 15 ms chunks cut
    // some 8 ms more, but left a refill too little room: now and then the
    // device ran dry, and the library played its three buffers again.
    static constexpr sfInt64 LiveChunkSamples = sfInt64(VoiceSampleRate) * VoiceChannelCount * 20 / 1000;
    // Once the transfer has ended nothing waits for the network: chunks of
    // a second keep the queue seconds ahead, so no busy moment starves it.
    static constexpr sfInt64 FinishedChunkSamples = sfInt64(VoiceSampleRate) * VoiceChannelCount;
    // NOTE: the library reports the stream stopped once the device has
    // taken its last buffer, but the audio daemon still holds up to a few
    // periods of it; destroying the last sound object then closes the
    // device and the daemon drops that tail. Silence handed over behind the
    // last sample is what gets dropped instead: 250 ms, some four times the
    // tail seen lost, with room for a busy machine whose daemon fell behind.
    static constexpr sfInt64 EndSilenceSamples = sfInt64(VoiceSampleRate) * VoiceChannelCount * 250 / 1000;

    // A delivery of count samples, the first at store index first, reached
    // the store at the time nowUs (microseconds of a steady clock).
    void delivered(sfInt64 first, sfInt64 count, sfInt64 nowUs);

    // The stream starts again from its beginning: the library fills its
    // queue again before the device plays. What was learnt about the
    // client's deliveries stays.
    void restart();

    // The library's queue is full and the device plays, as after the first
    // three chunks.
    void queueFilled();

    // The next chunk, for a call at nowUs with the read position at
    // readOffset in store; finished once no sample will come any more.
    ChunkPlan plan(const std::deque<sfInt16>& store, sfInt64 readOffset, bool finished, sfInt64 nowUs);

private:
    sfInt64 clockSamples(sfInt64 us) const;
    sfInt64 targetLag(sfInt64 nowUs);
    sfInt64 silenceToSkip(const std::deque<sfInt16>& store, sfInt64 from, sfInt64 most) const;
    ChunkPlan live(const std::deque<sfInt16>& store, sfInt64 readOffset, sfInt64 pending, sfInt64 nowUs);

    struct Lateness
    {
        sfInt64 atUs;         // when the delivery arrived
        sfInt64 samples;      // its arrival on the clock minus its first sample's index
    };
    std::deque<Lateness> latest_;     // the window's latest deliveries, latest first: decreasing lateness

    sfInt64 largestDelivery_ = 0;     // samples

    int chunksSinceStart_ = 0;
    bool endSilenceHandedOver_ = false;
    bool waiting_ = false;            // the current call has been told to wait
    sfInt64 callStartUs_ = 0;
    bool holding_ = false;            // after an underrun, silence until the playback is far enough behind
    sfInt64 windowLag_ = 0;           // the least lag beyond the target in the current window of calls
    int windowCalls_ = 0;
    sfInt64 toSkip_ = 0;              // excess lag still to be skipped at the next silence
};
