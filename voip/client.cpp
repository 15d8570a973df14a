// client.cpp - the recording role: a custom sound recorder whose start
// callback connects to the server, whose process callback sends every
// delivery of samples as one audio packet, and whose stop callback sends
// the end packet and disconnects.

#include "client.h"

#include "capture_latency.h"
#include "capture_watch.h"
#include "openal_settings.h"
#include "protocol.h"
#include "realtime_thread.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>

// settings
static const char* const UnsupportedText = "Sorry, audio capture is not supported by your system";
static const char* const AddressPrompt = "Type address or name of the server to connect to [127.0.0.1]: ";
static const char* const StartPrompt = "Press enter to start recording audio";
static const char* const RecordingPrompt = "Recording... press enter to stop";
static const char* const FailedText = "Recording failed!";
static const char* const ConnectedText = "Connected to server ";
static const char* const MicrophoneLostText = "The microphone stopped delivering sound: the recording ends here, incomplete";

// How often the recorder hands its samples over, and so how much audio one
// packet carries. The library's default (100 ms) makes every sample wait up
// to that long before it is even sent; 5 ms cuts that wait twentyfold while
// a packet (220 samples, 441 bytes) still carries far more than its 5 bytes
// of framing. The packet layout is the same at any interval: the server
// takes any length.
static const sfTime ProcessingInterval = sfMilliseconds(5);
// The audio server's fragments for the capture stream, as short as the
// recorder's interval (capture_latency.h says why only the capture).
static const char* const CaptureLatencyMs = "5";

// A microphone delivers every interval while it lives; one that has sent
// nothing for this long is taken for dead (a busy machine delays a
// delivery by a fraction of this, a sound card that starts by a second).
static const std::chrono::milliseconds MicrophoneSilenceLimit(3000);

// While the connection is full, a send is offered again after this pause.
static const sfTime RetryPause = sfMilliseconds(5);
// Once the user has asked to stop, how long the last sends (the remaining
// audio, then the end packet) may wait for a full connection, in all.
static const std::chrono::milliseconds StopGrace(400);

sfTcpSocket* clientSocket = NULL;
sfSoundRecorder* voiceRecorder = NULL;
char serverAddress[AddressLength + 1];
unsigned short serverPort = VoicePort;
std::atomic<bool> stopRequested(false);

// For the sends, which run one at a time (the process callback's on the
// capture thread, then the stop callback's once that thread has ended):
// when the stop grace ends, and whether a send was given up, after which
// the connection carries nothing more.
static bool graceStarted = false;
static std::chrono::steady_clock::time_point graceEnd;
static bool connectionAbandoned = false;

// Watches the deliveries while recording: once the microphone has gone
// silent, the take is incomplete, and the server is never told otherwise.
static CaptureWatch microphoneWatch;

//------------------------------------------------------------------------------
// Procedures
//------------------------------------------------------------------------------

void runVoiceClient(unsigned short port)
{
    useNoPlaybackDevice();                  // the client records only; before the first audio call
    if (sfSoundRecorder_isAvailable() != sfTrue)
    {
        std::cout << UnsupportedText << std::endl;
        std::exit(0);                       // no closing prompt on this path
    }

    // The text is not checked here beyond the prompt's own test and its
    // length; the start callback converts it when it connects.
    const bool addressFits = readServerAddress(AddressPrompt, sfIpAddress_None.address, serverAddress);
    serverPort = port;

    clientSocket = sfTcpSocket_create();
    // NOTE: creating the recorder opens the library's playback device too.
    voiceRecorder = sfSoundRecorder_create(recorderStart, recorderProcess, recorderStop, NULL);
    sfSoundRecorder_setProcessingInterval(voiceRecorder, ProcessingInterval);

    showPrompt(StartPrompt);
    waitForLine();

    // NOTE: the connection is made inside sfSoundRecorder_start, by the
    // start callback; an unreachable server shows only here. A text longer
    // than the field fails here too, as a name that resolves to nothing:
    // what is left of it may name another machine, so it is not tried.
    bool recording = false;
    if (addressFits)
    {
        const CaptureLatency shortFragments(CaptureLatencyMs);   // the capture stream opens in here
        recording = sfSoundRecorder_start(voiceRecorder, VoiceSampleRate) == sfTrue;
    }
    if (recording)
    {
        microphoneWatch.start(MicrophoneSilenceLimit, [] {
            std::cout << '\n' << MicrophoneLostText << std::endl;   // the recording prompt waits on its line
        });
        showPrompt(RecordingPrompt);
        waitForLine();                      // capture and sending go on meanwhile
        microphoneWatch.stop();
    }
    else
    {
        std::cout << FailedText << std::endl;
    }

    // NOTE: sfSoundRecorder_stop waits for the capture thread, which may be
    // waiting for a full connection; the flag bounds that wait.
    stopRequested = true;
    sfSoundRecorder_stop(voiceRecorder);
    sfSoundRecorder_destroy(voiceRecorder);
    sfTcpSocket_destroy(clientSocket);
}

sfBool recorderStart(void*)
{
    stopRequested = false;
    graceStarted = false;
    connectionAbandoned = false;

    // The library turns a name it cannot resolve into its none address, and
    // a connection to that address reaches this very machine: such a name
    // fails here like any failed connection. Connecting to the converted
    // address resolves the name once, so what was checked is what is used.
    const sfIpAddress server = sfIpAddress_fromString(serverAddress);
    if (std::strcmp(server.address, sfIpAddress_None.address) == 0)
        return sfFalse;                     // the client role reports it
    if (sfTcpSocket_connect(clientSocket, server, serverPort, sfTime_Zero) != sfSocketDone)
        return sfFalse;

    // From here on a send never blocks, so that a server that stops reading
    // cannot hold the capture thread, and with it the user's Enter.
    sfTcpSocket_setBlocking(clientSocket, sfFalse);
    std::cout << ConnectedText << serverAddress << std::endl;
    return sfTrue;
}

// Sends one packet on the non-blocking socket. While the connection is full
// the same packet is offered again: the library keeps how much of it went
// out and goes on from there, so packets arrive whole, once and in order.
// The wait is as long as the connection needs while recording goes on; once
// the user has asked to stop it ends with the stop grace. A packet given up
// may be half sent, so nothing more may follow it: the connection is
// abandoned and the server sees it end mid-packet, as after a lost client.
static sfSocketStatus sendWhole(sfPacket* packet)
{
    if (connectionAbandoned)
        return sfSocketDisconnected;
    for (;;)
    {
        const sfSocketStatus status = sfTcpSocket_sendPacket(clientSocket, packet);
        if (status != sfSocketNotReady && status != sfSocketPartial)
            return status;
        if (stopRequested)
        {
            const auto now = std::chrono::steady_clock::now();
            if (!graceStarted)
            {
                graceStarted = true;
                graceEnd = now + StopGrace;
            }
            if (now >= graceEnd)
            {
                connectionAbandoned = true;
                return sfSocketDisconnected;
            }
        }
        sfSleep(RetryPause);
    }
}

sfBool recorderProcess(const sfInt16* samples, size_t count, void*)
{
    // The recorder's thread calls this: the server holds its playback as far
    // behind as deliveries come late, so they keep their pace on a busy
    // machine too.
    runThisThreadInRealTime();

    // Samples after the microphone was given up for dead are not sent: the
    // user has been told the recording ended.
    if (microphoneWatch.fired())
        return sfFalse;
    const CaptureWatch::Delivery delivery(microphoneWatch);

    // One delivery, one packet: the samples as they lie in memory.
    sfPacket* packet = sfPacket_create();
    sfPacket_writeUint8(packet, AudioPacket);
    sfPacket_append(packet, samples, count * sizeof(sfInt16));
    const sfSocketStatus status = sendWhole(packet);
    sfPacket_destroy(packet);

    // A failed send stops the capture; the user still ends it with Enter.
    if (status != sfSocketDone)
    {
        microphoneWatch.dismiss();
        return sfFalse;
    }
    return sfTrue;
}

void recorderStop(void*)
{
    // The end packet says the take is complete; after a dead microphone it
    // is not, and the server sees the connection end as after a lost client.
    sfPacket* packet = sfPacket_create();
    sfPacket_writeUint8(packet, EndPacket);
    if (!microphoneWatch.fired())
        sendWhole(packet);                  // the server may be gone already
    sfTcpSocket_disconnect(clientSocket);
    sfPacket_destroy(packet);
}
