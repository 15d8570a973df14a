// floor.cpp - the voip benchmark's floor: voip's own recorder and stream in
// one process, with no socket between them. The recorder's deliveries go
// straight into the server's sample store; the server's stream callbacks
// play it. What voip measures above this is what the wire and a second
// process add.
// Run by bench/voip.py: prints "recording" once both run, ends at the end
// of standard input.

#include "realtime_thread.h"
#include "server.h"

#include <cstdlib>
#include <iostream>
#include <string>

// The same interval and capture latency as the voip client's recorder.
static const sfTime ProcessingInterval = sfMilliseconds(5);
static const char* const LatencyVariable = "PULSE_LATENCY_MSEC";
static const char* const CaptureLatencyMs = "5";
static const unsigned int SampleRate = 44100;

static sfBool floorStart(void*) { return sfTrue; }

static sfBool floorProcess(const sfInt16* samples, size_t count, void*)
{
    runThisThreadInRealTime();              // as voip's client
    storeDelivery(reinterpret_cast<const char*>(samples), count);
    return sfTrue;
}

static void floorStop(void*) {}

int main()
{
    streamLock = sfMutex_create();
    streamSeek(sfTime_Zero, NULL);
    transferFinished = false;
    voiceStream = sfSoundStream_create(streamGetData, streamSeek, 1, SampleRate, NULL);
    sfSoundRecorder* recorder = sfSoundRecorder_create(floorStart, floorProcess, floorStop, NULL);
    sfSoundRecorder_setProcessingInterval(recorder, ProcessingInterval);

    // As the voip server: the stream plays before the first sample comes.
    sfSoundStream_play(voiceStream);
    // NOTE: set once the playback has connected to the audio server, so
    // that only the capture takes it, as in voip's client.
    setenv(LatencyVariable, CaptureLatencyMs, 0);
    if (sfSoundRecorder_start(recorder, SampleRate) != sfTrue)
    {
        std::cout << "the recorder did not start" << std::endl;
        return 1;
    }
    std::cout << "recording" << std::endl;
    for (std::string line; std::getline(std::cin, line);)
        ;

    sfSoundRecorder_stop(recorder);
    transferFinished = true;
    sfSoundStream_stop(voiceStream);
    sfSoundRecorder_destroy(recorder);
    sfSoundStream_destroy(voiceStream);
    sfMutex_destroy(streamLock);
    return 0;
}
