// session.h - the server's state reset around a fresh loopback connection
// from a peer socket, as runVoiceServer would have it after accepting; for
// the in-process tests and the benchmark; and what a get-data call handed
// over from the store.
#pragma once

#include "peer.h"
#include "server.h"

#include <algorithm>

// A copy of the sample store, to compare with what was sent.
inline Samples storedSamples()
{
    return Samples(sampleStore.begin(), sampleStore.end());
}

// One get-data call. A chunk starts with the store's samples, as many as
// the read position moved on, and silence fills the rest of it.
struct HandOver
{
    sfBool result = sfFalse;
    Samples stored;              // the samples taken from the store
    std::size_t length = 0;      // the chunk's length, silence included
    bool restSilent = true;      // whether everything behind them is zero
};

inline HandOver getData()
{
    HandOver handOver;
    sfSoundStreamChunk chunk{NULL, 0};
    const sfInt64 before = readOffset;
    handOver.result = streamGetData(&chunk, NULL);
    if (handOver.result != sfTrue)
        return handOver;
    const std::size_t taken = static_cast<std::size_t>(readOffset - before);
    handOver.length = chunk.sampleCount;
    handOver.stored.assign(chunk.samples, chunk.samples + std::min<std::size_t>(taken, chunk.sampleCount));
    handOver.restSilent = std::all_of(chunk.samples + handOver.stored.size(), chunk.samples + chunk.sampleCount,
                                      [](sfInt16 s) { return s == 0; });
    return handOver;
}

struct ServerSession
{
    ServerSession()
    {
        streamLock = sfMutex_create();
        sampleStore.clear();
        handOverBuffer.clear();
        jitterBuffer = JitterBuffer();       // nothing learnt from an earlier session's deliveries
        streamSeek(sfTime_Zero, NULL);       // the read position and the live playback's own state
        transferFinished = false;
        listener = sfTcpListener_create();
        peer = connectThroughLibrary(listener, &voiceConnection);
    }

    ~ServerSession()
    {
        peer.close();
        if (voiceConnection)
            sfTcpSocket_destroy(voiceConnection);
        voiceConnection = NULL;
        sfTcpListener_destroy(listener);
        sfMutex_destroy(streamLock);
    }

    ServerSession(const ServerSession&) = delete;
    ServerSession& operator=(const ServerSession&) = delete;

    sfTcpListener* listener;
    PeerSocket peer;                // the client's end
};
