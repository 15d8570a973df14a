// test_voip_stream.cpp - the stream callbacks under the library's own
// streaming thread, on the audio daemon: a finished recording plays out in
// full, and playing the stream again replays it from its first sample.

#include "session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

// What the library was handed from the store since it last rewound the
// stream, recorded on its thread.
static std::mutex seenLock;
static Samples seenSamples;
static std::vector<sfInt64> seenSeeks;

static sfBool recordingGetData(sfSoundStreamChunk* chunk, void* userData)
{
    const sfInt64 before = readOffset;
    const sfBool result = streamGetData(chunk, userData);
    std::lock_guard<std::mutex> hold(seenLock);
    if (result == sfTrue && readOffset > before)    // the chunk starts with the store's samples
        seenSamples.insert(seenSamples.end(), chunk->samples, chunk->samples + (readOffset - before));
    return result;
}

static void recordingSeek(sfTime offset, void* userData)
{
    streamSeek(offset, userData);
    std::lock_guard<std::mutex> hold(seenLock);
    seenSeeks.push_back(sfTime_asMicroseconds(offset));
    seenSamples.clear();
}

static bool waitStopped(sfSoundStream* stream, double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (sfSoundStream_getStatus(stream) != sfStopped)
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

static Samples seen()
{
    std::lock_guard<std::mutex> hold(seenLock);
    return seenSamples;
}

// A finished recording in the store, and a stream over it.
class VoipReplay : public testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        streamLock = sfMutex_create();
        const Samples recording = rampSamples(44100 * 3 / 4);     // three quarters of a second
        sampleStore.assign(recording.begin(), recording.end());
        streamSeek(sfTime_Zero, NULL);
        transferFinished = true;
        seenSamples.clear();
        seenSeeks.clear();
        stream = sfSoundStream_create(recordingGetData, recordingSeek, 1, 44100, NULL);
    }

    void TearDown() override
    {
        sfSoundStream_destroy(stream);
        sfMutex_destroy(streamLock);
    }

    sfSoundStream* stream = NULL;
};

TEST_P(VoipReplay, PlaysTheWholeRecordingAgainFromItsStart)
{
    const bool whilePlaying = GetParam();
    sfSoundStream_play(stream);
    if (whilePlaying)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ASSERT_NE(sfSoundStream_getStatus(stream), sfStopped) << "the first playback ended too soon for this case";
    }
    else
    {
        ASSERT_TRUE(waitStopped(stream, 10)) << "the stream did not end by itself";
        EXPECT_TRUE(seen() == storedSamples()) << "the first playback is not the recording";
    }

    replayFromStart(stream);
    ASSERT_TRUE(waitStopped(stream, 10)) << "the replay did not end by itself";
    EXPECT_TRUE(seen() == storedSamples()) << "the replay is not the whole recording";
    std::lock_guard<std::mutex> hold(seenLock);
    ASSERT_FALSE(seenSeeks.empty()) << "the stream was never rewound";
    EXPECT_EQ(seenSeeks.back(), 0);
}

INSTANTIATE_TEST_SUITE_P(Voip, VoipReplay, testing::Values(false, true),
    [](const testing::TestParamInfo<bool>& info) { return info.param ? "WhileStillPlaying" : "AfterItEnded"; });
