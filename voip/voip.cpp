// voip.cpp - one-way voice chat over TCP between two copies of this program:
// the client records the microphone and streams it, the server plays it
// while it arrives and replays it once.
// Prompts: the role ('s' server, anything else client), then the role's own.

#include "client.h"
#include "console.h"
#include "openal_settings.h"
#include "protocol.h"
#include "server.h"

// settings
static const char* const RolePrompt = "Do you want to be a server ('s') or a client ('c')? ";
static const char* const ExitPrompt = "Press enter to exit...";
static const char ServerAnswer = 's';   // exactly this letter; every other answer is the client

int main()
{
    useOpenALSettings();                // before the library's first audio call

    // Dialogue
    //--------------------------------------------------------------------------
    showPrompt(RolePrompt);
    const char roleAnswer = readAnswer();

    // Role
    //--------------------------------------------------------------------------
    bool failed = false;
    if (roleAnswer == ServerAnswer)
        failed = !runVoiceServer(VoicePort);
    else
        runVoiceClient(VoicePort);

    // Shutdown
    //--------------------------------------------------------------------------
    showPrompt(ExitPrompt);
    waitForLine();
    return failed ? 1 : 0;        // a server that never served is no success
}
