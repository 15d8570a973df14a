// session.h - the server's state reset around a fresh loopback connection
// from a peer socket, as runVoiceServer would have it after accepting; for
// the in-process tests and the benchmark.
#pragma once

#include "peer.h"
#include "server.h"

struct ServerSession
{
    ServerSession()
    {
        streamLock = sfMutex_create();
        sampleStore.clear();
        handOverBuffer.clear();
        readOffset = 0;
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
