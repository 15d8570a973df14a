// test_voip_jitter_buffer.cpp - the live playback's jitter buffer against
// clients of many kinds, on a clock of the test's own: a model of the
// library's stream (three queued buffers, refilled when the device has
// played one, the call a few milliseconds late) plays what the buffer
// plans while a scripted recorder delivers. No real time, no audio device.

#include "jitter_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <string>
#include <vector>

static const sfInt64 Rate = 44100;
static const sfInt64 Chunk = JitterBuffer::LiveChunkSamples;
static const double ChunkMs = 1000.0 * Chunk / Rate;
static const sfInt64 Silent = -1;          // a played sample that is padding, not from the store

static sfInt64 samplesAt(double ms) { return static_cast<sfInt64>(ms * Rate / 1000); }
static sfInt64 usOf(sfInt64 samples) { return samples * 1000000 / Rate; }

// A delivery: when it reaches the server and how many samples it brings.
struct Delivery
{
    sfInt64 atUs;
    sfInt64 count;
};

// A recorder that delivers every sample once its delivery's last one has
// been recorded (at index / Rate), the intervals cycling through the list,
// for the given seconds; a stall holds every delivery in a span of time
// back to its end, when they arrive at once.
static std::vector<Delivery> recorder(const std::vector<double>& intervalsMs, double seconds, double stallFromS = -1,
                                      double stallS = 0)
{
    std::vector<Delivery> deliveries;
    sfInt64 end = 0;
    for (std::size_t i = 0; end < samplesAt(seconds * 1000); ++i)
    {
        const sfInt64 next = end + samplesAt(intervalsMs[i % intervalsMs.size()]);
        sfInt64 atUs = usOf(next);
        if (stallFromS >= 0 && atUs >= stallFromS * 1e6 && atUs < (stallFromS + stallS) * 1e6)
            atUs = static_cast<sfInt64>((stallFromS + stallS) * 1e6);
        deliveries.push_back({atUs, next - end});
        end = next;
    }
    return deliveries;
}

// What the device played: store indices, or Silent; and the device's time
// at each, to tell the delay from recording to loudspeaker.
struct Played
{
    std::vector<sfInt64> index;
    std::vector<sfInt64> atUs;
    int dryQueues = 0;                     // the device played all three buffers before a refill
};

// The library's stream, modelled: the first three chunks before the device
// starts, then one call each time the device has played a buffer, that
// many milliseconds late (cycling, as the library polls every 10 ms); a
// call told to wait sleeps 1 ms.
static Played play(JitterBuffer& buffer, std::deque<sfInt16>& store, const std::vector<Delivery>& deliveries,
                   const std::function<sfInt16(sfInt64)>& sound, double seconds)
{
    Played played;
    sfInt64 now = 0, readOffset = 0;
    std::size_t next = 0;
    auto arrive = [&] {
        for (; next < deliveries.size() && deliveries[next].atUs <= now; ++next)
        {
            const sfInt64 first = static_cast<sfInt64>(store.size());
            for (sfInt64 i = 0; i < deliveries[next].count; ++i)
                store.push_back(sound(first + i));
            buffer.delivered(first, deliveries[next].count, deliveries[next].atUs);
        }
    };
    std::deque<sfInt64> queuedEnds;        // device time at which each queued buffer has been played
    sfInt64 deviceEnd = -1;                // device time at which everything queued has been played
    const int lateMs[] = {1, 7, 3, 10, 5, 0, 8};
    for (int call = 0; now < seconds * 1e6; ++call)
    {
        if (call >= 3)
        {
            now = std::max(now, queuedEnds.front() + 1000 * lateMs[call % 7]);
            queuedEnds.pop_front();
        }
        ChunkPlan plan;
        for (arrive(); (plan = buffer.plan(store, readOffset, next == deliveries.size(), now)).wait; arrive())
            now += 1000;
        if (plan.end)
            break;
        if (deviceEnd >= 0 && deviceEnd < now)
        {
            ++played.dryQueues;
            deviceEnd = now;
        }
        const sfInt64 start = call < 3 ? -1 : deviceEnd;
        for (sfInt64 i = 0; i < plan.length; ++i)
        {
            played.index.push_back(i >= plan.lead && i < plan.lead + plan.samples ? readOffset + plan.skip + i - plan.lead
                                                                                  : Silent);
            played.atUs.push_back(start + usOf(i));
        }
        readOffset += plan.skip + plan.samples;
        if (call < 3)
            deviceEnd = -1;
        if (call == 2)
        {
            // The device starts with the queue full.
            deviceEnd = now;
            for (std::size_t i = played.index.size() - 3 * Chunk; i < played.index.size(); ++i)
                played.atUs[i] = now + usOf(static_cast<sfInt64>(i - (played.index.size() - 3 * Chunk)));
            queuedEnds = {now + usOf(Chunk), now + usOf(2 * Chunk), now + usOf(3 * Chunk)};
            deviceEnd = now + usOf(3 * Chunk);
        }
        else if (call > 2)
        {
            deviceEnd += usOf(plan.length);
            queuedEnds.push_back(deviceEnd);
        }
    }
    return played;
}

// Padding between the first and the last sample from the store, in samples.
static sfInt64 gapSamples(const Played& p)
{
    const auto first = std::find_if(p.index.begin(), p.index.end(), [](sfInt64 i) { return i != Silent; });
    const auto last = std::find_if(p.index.rbegin(), p.index.rend(), [](sfInt64 i) { return i != Silent; }).base();
    return first < last ? std::count(first, last, Silent) : 0;
}

// The greatest delay from recording to loudspeaker over the last second.
static double lastDelayMs(const Played& p)
{
    double delay = 0;
    const sfInt64 from = p.atUs.empty() ? 0 : p.atUs.back() - 1000000;
    for (std::size_t i = 0; i < p.index.size(); ++i)
        if (p.index[i] != Silent && p.atUs[i] >= from)
            delay = std::max(delay, (p.atUs[i] - usOf(p.index[i])) / 1000.0);
    return delay;
}

// Whether the played indices run in order without a repeat.
static bool inOrder(const Played& p)
{
    sfInt64 latest = -1;
    for (sfInt64 i : p.index)
        if (i != Silent)
        {
            if (i <= latest)
                return false;
            latest = i;
        }
    return true;
}

static sfInt16 loud(sfInt64 i) { return static_cast<sfInt16>(8000 * std::cos(2 * M_PI * 440 * i / Rate)); }

//------------------------------------------------------------------------------
// Steady clients, each heard without a gap after the first delivery
//------------------------------------------------------------------------------

struct ClientCase
{
    const char* name;
    std::vector<double> intervalsMs;
    double mostIntervalMs;
};

static void PrintTo(const ClientCase& c, std::ostream* out) { *out << c.name; }

class JitterBufferClient : public testing::TestWithParam<ClientCase> {};

TEST_P(JitterBufferClient, PlaysWithoutAGapAndSettlesAtOneDeliveryAndALittle)
{
    const ClientCase& c = GetParam();
    JitterBuffer buffer;
    std::deque<sfInt16> store;
    const Played p = play(buffer, store, recorder(c.intervalsMs, 6), loud, 6);
    EXPECT_EQ(gapSamples(p), 0) << "silence was played between the samples";
    EXPECT_EQ(p.dryQueues, 0) << "the device ran dry, and the library would play its buffers again";
    EXPECT_TRUE(inOrder(p));
    // One delivery, the library's three queued chunks, and the refill's lateness.
    EXPECT_LE(lastDelayMs(p), c.mostIntervalMs + 3 * ChunkMs + 15) << "the delay did not settle";
    EXPECT_GT(p.index.size(), std::size_t(samplesAt(5000))) << "too little was played";
}

INSTANTIATE_TEST_SUITE_P(Voip, JitterBufferClient, testing::Values(
    ClientCase{"Every5ms", {5}, 5},
    ClientCase{"Every20ms", {20}, 20},
    ClientCase{"Every100ms", {100}, 100},
    ClientCase{"Irregular", {12, 30, 8, 25, 16, 4, 30, 20}, 30}),
    [](const testing::TestParamInfo<ClientCase>& info) { return std::string(info.param.name); });

//------------------------------------------------------------------------------
// Underruns, stalls, whispers and silence
//------------------------------------------------------------------------------

// A delivery comes 80 ms late: the samples really are missing, so silence
// is played, once; the same lateness later finds the playback held back
// far enough.
TEST(JitterBuffer, AnUnderrunPadsOnceAndHoldsEnoughNotToUnderrunAgain)
{
    std::vector<Delivery> deliveries = recorder({20}, 6);
    for (Delivery& d : deliveries)
        if ((d.atUs > 2000000 && d.atUs <= 2100000) || (d.atUs > 3000000 && d.atUs <= 3100000))
            d.atUs = d.atUs > 3000000 ? 3100000 : 2100000;
    JitterBuffer buffer;
    std::deque<sfInt16> store;
    const Played p = play(buffer, store, deliveries, loud, 6);
    EXPECT_GT(gapSamples(p), 0) << "the late delivery left no silence: the test shows nothing";
    EXPECT_LE(gapSamples(p), samplesAt(80 + ChunkMs + 10)) << "more silence than the lateness and one chunk";
    EXPECT_EQ(p.dryQueues, 0);
    EXPECT_TRUE(inOrder(p));

    // The second late delivery, at 3 s, made no silence.
    const auto third = std::find_if(p.index.begin(), p.index.end(), [](sfInt64 i) { return i >= samplesAt(2500); });
    EXPECT_EQ(std::count(third, std::find_if(p.index.begin(), p.index.end(), [](sfInt64 i) { return i >= samplesAt(5000); }), Silent), 0)
        << "the same lateness underran again";
}

// The same, for stalls of many lengths and phases against the chunks, by
// clients every 5 and 20 ms: whenever the first stall made silence, the
// same stall a second later makes none. (In some phases the first stall
// is absorbed by the queue without an underrun, and then nothing is held.)
TEST(JitterBuffer, WhateverItsLengthAndPhaseAStallUnderrunsOnlyOnce)
{
    int padded = 0;
    for (double intervalMs : {5.0, 20.0})
        for (int stallMs = 60; stallMs <= 160; stallMs += 20)
            for (int phaseMs = 0; phaseMs < 40; phaseMs += 3)
            {
                std::vector<Delivery> deliveries = recorder({intervalMs}, 6);
                const sfInt64 firstUs = 2000000 + phaseMs * 1000, secondUs = firstUs + 1000000;
                for (Delivery& d : deliveries)
                    for (sfInt64 from : {firstUs, secondUs})
                        if (d.atUs > from && d.atUs <= from + stallMs * 1000)
                            d.atUs = from + stallMs * 1000;
                JitterBuffer buffer;
                std::deque<sfInt16> store;
                const Played p = play(buffer, store, deliveries, loud, 6);
                const auto at = [&](double ms) {
                    return std::find_if(p.index.begin(), p.index.end(), [&](sfInt64 i) { return i >= samplesAt(ms); });
                };
                const auto start = at(0), between = at(2500), end = at(5000);
                if (std::count(start, between, Silent) == 0)
                    continue;
                ++padded;
                EXPECT_EQ(std::count(between, end, Silent), 0)
                    << "a stall of " << stallMs << " ms, " << phaseMs << " ms into the chunks, from a client every "
                    << intervalMs << " ms underran again";
                EXPECT_EQ(p.dryQueues, 0);
            }
    EXPECT_GT(padded, 0) << "no stall made silence: the test shows nothing";
}

// A sound, a stall of a second, and the backlog arrives at once; true
// silence, then a whisper (-42 to -52 dB of full scale) while the delay the
// stall left is still being caught up, and true silence again. The whisper
// is played whole; the delay is caught up in the silences.
TEST(JitterBuffer, AWhisperAfterAStallIsPlayedWholeAndTheDelayShrinksInSilence)
{
    const sfInt64 whisperFrom = samplesAt(3600), whisperTo = samplesAt(5100);
    auto sound = [&](sfInt64 i) -> sfInt16 {
        if (i < samplesAt(1000))
            return loud(i);
        if (i < whisperFrom || i >= whisperTo)
            return 0;
        const double dB = -42 - 10.0 * (i - whisperFrom) / (whisperTo - whisperFrom);
        return static_cast<sfInt16>(std::lround(32768 * std::pow(10, dB / 20) * std::sqrt(2.0) *
                                                std::sin(2 * M_PI * 180 * i / Rate)));
    };
    JitterBuffer buffer;
    std::deque<sfInt16> store;
    const Played p = play(buffer, store, recorder({5}, 12, 1.2, 1.0), sound, 12);
    EXPECT_EQ(p.dryQueues, 0);
    EXPECT_TRUE(inOrder(p));
    const auto from = std::find(p.index.begin(), p.index.end(), whisperFrom);
    ASSERT_NE(from, p.index.end()) << "the whisper's first sample was not played";
    for (sfInt64 i = whisperFrom; i < whisperTo; ++i)
        ASSERT_EQ(from[i - whisperFrom], i) << "the whisper was cut at its sample " << i - whisperFrom;
    EXPECT_LT(p.atUs[from - p.index.begin()] - usOf(whisperFrom), 1000000)
        << "the delay was caught up before the whisper: the test shows nothing";
    EXPECT_LE(lastDelayMs(p), 5 + 75 + 15) << "the delay the stall left was not caught up";
}

// A client whose first delivery brings half a second of backlog, then
// steady 5 ms deliveries of sounds between short pauses; each sound holds
// silences of 8 ms, shorter than the span that tells true silence. The
// backlog is skipped out of the pauses alone: every sound is played whole,
// its short silences with it, and a little of each pause stays before it.
TEST(JitterBuffer, ABacklogIsSkippedOutOfTrueSilenceOnly)
{
    const sfInt64 cycle = samplesAt(600), pause = samplesAt(100);
    auto sound = [&](sfInt64 i) -> sfInt16 {
        const sfInt64 inCycle = i % cycle;
        if (inCycle < pause)
            return 0;
        return (inCycle - pause) % samplesAt(28) < samplesAt(20) ? loud(i) : 0;   // 20 ms on, 8 ms off
    };
    std::vector<Delivery> deliveries = recorder({5}, 14);
    // The first half second arrives at once, at its end.
    sfInt64 backlog = 0;
    std::vector<Delivery> late;
    for (const Delivery& d : deliveries)
    {
        if (d.atUs <= 500000)
            backlog += d.count;
        else
            late.push_back(d);
    }
    late.insert(late.begin(), Delivery{500000, backlog});
    JitterBuffer buffer;
    std::deque<sfInt16> store;
    const Played p = play(buffer, store, late, sound, 14);
    EXPECT_EQ(p.dryQueues, 0);
    EXPECT_TRUE(inOrder(p));
    EXPECT_EQ(gapSamples(p), 0);
    EXPECT_LE(lastDelayMs(p), 5 + 75 + 15) << "the backlog was not caught up";

    // What was passed over lies in silences of 10 ms or more, at least 5 ms
    // short of the sound after them: never in a sound's short silences.
    bool skipped = false;
    for (std::size_t k = 1; k < p.index.size(); ++k)
        for (sfInt64 i = p.index[k - 1] + 1; p.index[k] != Silent && p.index[k - 1] != Silent && i < p.index[k]; ++i)
        {
            skipped = true;
            sfInt64 before = 0, after = 0;
            while (i - before - 1 >= 0 && sound(i - before - 1) == 0)
                ++before;
            while (sound(i + after) == 0)
                ++after;
            ASSERT_GE(before + after, samplesAt(10)) << "sample " << i << " of a short silence in a sound was skipped";
            ASSERT_GT(after, samplesAt(5)) << "sample " << i << " just before a sound was skipped";
        }
    EXPECT_TRUE(skipped) << "nothing was skipped: the test shows nothing";
}

// A delivery a little late, by a client every 5 ms: when it makes the
// playback underrun, the silence played makes up for that lateness and no
// more. A whole chunk of silence for a few milliseconds would stay in the
// delay for as long as the voice never pauses.
TEST(JitterBuffer, ALateDeliveryIsMadeUpWithNoMoreSilenceThanItWasLate)
{
    int padded = 0;
    for (int lateMs = 4; lateMs <= 40; lateMs += 3)
        for (int phaseMs = 0; phaseMs < 20; ++phaseMs)
        {
            std::vector<Delivery> deliveries = recorder({5}, 5);
            const sfInt64 fromUs = 2000000 + phaseMs * 1000;
            for (Delivery& d : deliveries)
                if (d.atUs > fromUs && d.atUs <= fromUs + lateMs * 1000)
                    d.atUs = fromUs + lateMs * 1000;
            JitterBuffer buffer;
            std::deque<sfInt16> store;
            const Played p = play(buffer, store, deliveries, loud, 5);
            const sfInt64 gap = gapSamples(p);
            if (gap == 0)
                continue;
            ++padded;
            EXPECT_LE(gap, samplesAt(lateMs)) << "a delivery " << lateMs << " ms late, " << phaseMs
                                              << " ms into the chunks, left more silence than that";
            EXPECT_EQ(p.dryQueues, 0);
            EXPECT_TRUE(inOrder(p));
        }
    EXPECT_GT(padded, 0) << "no late delivery made silence: the test shows nothing";
}
