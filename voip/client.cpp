// client.cpp - the recording role: a custom sound recorder whose start
// callback connects to the server, whose process callback sends every
// delivery of samples as one audio packet, and whose stop callback sends
// the end packet and disconnects.

#include "client.h"

#include "protocol.h"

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

sfTcpSocket* clientSocket = NULL;
sfSoundRecorder* voiceRecorder = NULL;
char serverAddress[AddressLength + 1];

// The port runVoiceClient was given, for the start callback to connect to.
static unsigned short serverPort = VoicePort;

//------------------------------------------------------------------------------
// Procedures
//------------------------------------------------------------------------------

void runVoiceClient(unsigned short port)
{
    if (sfSoundRecorder_isAvailable() != sfTrue)
    {
        std::cout << UnsupportedText << std::endl;
        std::exit(0);                       // no closing prompt on this path
    }

    // The text is neither checked nor resolved here; connecting resolves it.
    readServerAddress(AddressPrompt, sfIpAddress_None.address, serverAddress);
    serverPort = port;

    clientSocket = sfTcpSocket_create();
    voiceRecorder = sfSoundRecorder_create(recorderStart, recorderProcess, recorderStop, NULL);

    showPrompt(StartPrompt);
    waitForLine();

    // NOTE: the connection is made inside this call, by the start callback;
    // an unreachable server shows only here.
    if (sfSoundRecorder_start(voiceRecorder, VoiceSampleRate) == sfTrue)
    {
        showPrompt(RecordingPrompt);
        waitForLine();                      // capture and sending go on meanwhile
    }
    else
    {
        std::cout << FailedText << std::endl;
    }

    sfSoundRecorder_stop(voiceRecorder);
    sfSoundRecorder_destroy(voiceRecorder);
    sfTcpSocket_destroy(clientSocket);
}

sfBool recorderStart(void*)
{
    sfIpAddress server;
    std::memcpy(server.address, serverAddress, sizeof server.address);
    if (sfTcpSocket_connect(clientSocket, server, serverPort, sfTime_Zero) != sfSocketDone)
        return sfFalse;                     // the client role reports it
    std::cout << ConnectedText << serverAddress << std::endl;
    return sfTrue;
}

sfBool recorderProcess(const sfInt16* samples, size_t count, void*)
{
    // One delivery, one packet: the samples as they lie in memory.
    sfPacket* packet = sfPacket_create();
    sfPacket_writeUint8(packet, AudioPacket);
    sfPacket_append(packet, samples, count * sizeof(sfInt16));
    const sfSocketStatus status = sfTcpSocket_sendPacket(clientSocket, packet);
    sfPacket_destroy(packet);

    // A failed send stops the capture; the user still ends it with Enter.
    return status == sfSocketDone ? sfTrue : sfFalse;
}

void recorderStop(void*)
{
    sfPacket* packet = sfPacket_create();
    sfPacket_writeUint8(packet, EndPacket);
    sfTcpSocket_sendPacket(clientSocket, packet);   // the server may be gone already
    sfTcpSocket_disconnect(clientSocket);
    sfPacket_destroy(packet);
}
