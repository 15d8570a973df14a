// jitter_buffer.cpp - see jitter_buffer.h.
// Positions and lags are in samples; the lag of the playback is the time
// of a call, counted in samples of a steady clock, minus the read position.
// A delivery's lateness is its arrival on the same clock minus the index of
// its first sample; the clock's origin cancels out between the two.

#include "jitter_buffer.h"

#include "protocol.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>

static sfInt64 samplesOf(sfInt64 milliseconds) { return sfInt64(VoiceSampleRate) * VoiceChannelCount * milliseconds / 1000; }


// The library fills its three buffers before it starts the device: those
// calls may wait as long as it takes, since silence handed over there would
// sit ahead of the first sample for the rest of the session.
static const int QueueFillCalls = 3;
// Once the device plays, the most a call waits for a whole chunk before it
// pads with silence. The device still has the two other chunks queued
// (40 ms), but its mixer may have taken one of its periods (12 ms) of them
// already and the library looks for a played buffer only every 10 ms: a
// much longer wait would let the device run dry, and the library would
// play its three buffers again.
static const sfInt64 LiveWaitUs = 10000;
// How long the lateness of a delivery is remembered: long enough for any
// steady client's pattern (many deliveries of even the slowest), short
// enough that the delay a one-off stall left shrinks again within seconds.
static const sfInt64 LatenessWindowUs = 2000000;
// The excess lag the playback catches up is the least seen over this many
// calls (200 ms), so that one call the library made late does not count.
static const int CatchUpWindowCalls = 8;
// True silence: samples within this level (about -60 dB of full scale, ten
// below the quietest whisper) for at least a span; and how much of such a
// silence is kept before the sound that follows it.
static const sfInt16 SilenceLevel = 32;
static const sfInt64 SilenceSpanSamples = samplesOf(10);
static const sfInt64 KeptSilenceSamples = samplesOf(5);

// A lag that no delivery has set: nothing is held back, nothing caught up.
static const sfInt64 NoTarget = INT64_MIN / 2;

sfInt64 steadyMicroseconds()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

sfInt64 JitterBuffer::clockSamples(sfInt64 us) const
{
    return us * sfInt64(VoiceSampleRate) * VoiceChannelCount / 1000000;
}

void JitterBuffer::delivered(sfInt64 first, sfInt64 count, sfInt64 nowUs)
{
    if (count <= 0)
        return;
    const sfInt64 lateness = clockSamples(nowUs) - first;
    largestDelivery_ = std::max(largestDelivery_, count);
    // An earlier delivery that was less late never sets the window's
    // greatest lateness again: only the others are kept.
    while (!latest_.empty() && latest_.back().samples <= lateness)
        latest_.pop_back();
    latest_.push_back({nowUs, lateness});
}

void JitterBuffer::restart()
{
    chunksSinceStart_ = 0;
    endSilenceHandedOver_ = false;
    waiting_ = false;
    holding_ = false;
    windowCalls_ = 0;
    toSkip_ = 0;
}

void JitterBuffer::queueFilled()
{
    chunksSinceStart_ = QueueFillCalls;
}

// The least lag at which the next chunks have come in time, had every
// delivery been as late as the latest of the window: the one being handed
// over reaches a chunk behind the read position.
sfInt64 JitterBuffer::targetLag(sfInt64 nowUs)
{
    while (!latest_.empty() && latest_.front().atUs < nowUs - LatenessWindowUs)
        latest_.pop_front();
    return latest_.empty() ? NoTarget : latest_.front().samples + LiveChunkSamples;
}

ChunkPlan JitterBuffer::plan(const std::deque<sfInt16>& store, sfInt64 readOffset, bool finished, sfInt64 nowUs)
{
    if (!waiting_)
        callStartUs_ = nowUs;
    const sfInt64 pending = std::max<sfInt64>(static_cast<sfInt64>(store.size()) - readOffset, 0);
    ChunkPlan next;
    if (finished && pending == 0)
    {
        // Everything has been handed over: one stretch of silence, then the end.
        next.end = endSilenceHandedOver_;
        next.length = next.end ? 0 : EndSilenceSamples;
        endSilenceHandedOver_ = true;
    }
    else if (finished)
    {
        next.samples = next.length = std::min(pending, FinishedChunkSamples);
    }
    else if (chunksSinceStart_ < QueueFillCalls)
    {
        // A client that keeps ahead of real time has enough waiting for the
        // queue and its largest delivery after that: it starts at once.
        const bool ahead = pending >= (QueueFillCalls + 1) * LiveChunkSamples + largestDelivery_;
        next.wait = pending < LiveChunkSamples || (clockSamples(nowUs) - readOffset < targetLag(nowUs) && !ahead);
        next.samples = next.length = next.wait ? 0 : LiveChunkSamples;
    }
    else
    {
        next = live(store, readOffset, pending, nowUs);
    }
    waiting_ = next.wait;
    if (!next.wait && !next.end)
        ++chunksSinceStart_;
    return next;
}

// A call once the device plays and samples may still come.
ChunkPlan JitterBuffer::live(const std::deque<sfInt16>& store, sfInt64 readOffset, sfInt64 pending, sfInt64 nowUs)
{
    ChunkPlan next;
    next.length = LiveChunkSamples;
    const sfInt64 target = targetLag(nowUs);
    const sfInt64 lag = clockSamples(nowUs) - readOffset;

    // After an underrun: silence until the latest delivery seen would
    // have come in time, and no more than that: a whole chunk of silence
    // where a few milliseconds were missing would stay in the delay for as
    // long as the voice never pauses. So the silence leads the chunk, and
    // samples fill it up behind. The hold lasts until samples are handed
    // over again, so that the delivery that ends a stall, arriving while a
    // call waits, still sets how far behind the playback goes on. The lag
    // is the one the call began at: the chunk plays when the device gets to
    // it, however long the call waited within its limit.
    const sfInt64 callLag = clockSamples(callStartUs_) - readOffset;
    if (holding_ && callLag < target)
        next.lead = std::min(target - callLag, LiveChunkSamples);
    const sfInt64 wanted = LiveChunkSamples - next.lead;
    if (wanted == 0)
        return next;

    if (pending < wanted)
    {
        if (nowUs - callStartUs_ < LiveWaitUs)
        {
            next.wait = true;
            return next;
        }
        // An underrun: what is there, then silence; and hold back from now.
        next.samples = pending;
        holding_ = true;
        windowCalls_ = 0;
        toSkip_ = 0;
        return next;
    }
    holding_ = false;
    if (next.lead > 0)
    {
        next.samples = wanted;
        return next;
    }

    // Catching up: what lag stayed beyond the target over a window of calls
    // is excess, skipped where the voice is truly silent.
    if (target != NoTarget)
    {
        windowLag_ = windowCalls_ == 0 ? lag - target : std::min(windowLag_, lag - target);
        if (++windowCalls_ == CatchUpWindowCalls)
        {
            toSkip_ = std::max<sfInt64>(windowLag_, 0);
            windowCalls_ = 0;
        }
        next.skip = silenceToSkip(store, readOffset, std::min(toSkip_, pending - LiveChunkSamples));
        toSkip_ -= next.skip;
        windowLag_ -= next.skip;
    }
    next.samples = LiveChunkSamples;
    return next;
}

// How many of the store's samples from index from, at most most of them,
// lie in a true silence and may be passed over: the silence must last at
// least a span, and a little of it is kept before the sound that follows.
sfInt64 JitterBuffer::silenceToSkip(const std::deque<sfInt16>& store, sfInt64 from, sfInt64 most) const
{
    if (most <= 0)
        return 0;
    const sfInt64 limit = std::min(std::max(most + KeptSilenceSamples, SilenceSpanSamples),
                                   static_cast<sfInt64>(store.size()) - from);
    const auto next = store.begin() + from;
    sfInt64 run = 0;
    while (run < limit && std::abs(next[run]) <= SilenceLevel)
        ++run;
    if (run < SilenceSpanSamples)
        return 0;
    return std::max<sfInt64>(std::min(most, run - KeptSilenceSamples), 0);
}
