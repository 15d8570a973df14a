// capture.cpp - records the default capture device into a sound buffer
// between two presses of Enter, reports it, then plays it back or saves it.
// Prompts: the sample rate, Enter to start and to stop, p (play) or s (save),
// the file name when saving, then Enter to exit.

#include <SFML/Audio.h>
#include <SFML/System.h>

#include <cstdint>
#include <iostream>
#include <string>

#include "console.h"
#include "dialogue.h"

// settings
static const char* const NoCaptureMessage = "Sorry, audio capture is not supported by your system";
static const char* const RatePrompt = "Please choose the sample rate for sound capture (44100 is CD quality): ";
static const char* const NotANumberMessage = "Please type a whole number.";
static const char* const StartMessage = "Press enter to start recording audio";
static const char* const FailedMessage = "Recording failed!";
static const char* const RecordingMessage = "Recording... press enter to stop";
static const char* const ChoicePrompt = "What do you want to do with captured sound (p = play, s = save)? ";
static const char* const FileNameMessage = "Choose the file to create:";
static const char* const DoneMessage = "Done!";
static const char* const NotSavedText = "The sound was not saved to ";    // then the name, quoted
static const char* const EmptyTakeMessage = "Sound information: no sample was recorded";   // in place of the report
static const char* const ExitPrompt = "Press enter to exit...";
static const sfInt32 ProgressMilliseconds = 100;    // one "Playing..." line each tenth of a second
static const sfInt32 TailMilliseconds = 250;        // what the audio daemon may still hold at the end

static std::uint32_t askCaptureRate();
static bool saveTake(const sfSoundBuffer* take, const std::string& fileName);

int main()
{
    // Start-up
    //--------------------------------------------------------------------------
    if (sfSoundRecorder_isAvailable() != sfTrue)
    {
        std::cout << NoCaptureMessage << std::endl;
        return 0;
    }

    showPrompt(RatePrompt);
    const std::uint32_t captureRate = askCaptureRate();
    std::cout << StartMessage << std::endl;
    waitForLine();

    // Recording
    //--------------------------------------------------------------------------
    // The library captures on its own thread; this one only waits for Enter.
    sfSoundBufferRecorder* bufferRecorder = sfSoundBufferRecorder_create();
    if (sfSoundBufferRecorder_start(bufferRecorder, captureRate) != sfTrue)
    {
        std::cout << FailedMessage << std::endl;     // e.g. a rate the device refuses
        sfSoundBufferRecorder_destroy(bufferRecorder);
        return 0;
    }
    std::cout << RecordingMessage << std::endl;
    waitForLine();
    sfSoundBufferRecorder_stop(bufferRecorder);

    // NOTE: the buffer belongs to the recorder and goes away with it.
    const sfSoundBuffer* capturedBuffer = sfSoundBufferRecorder_getBuffer(bufferRecorder);

    // Report
    //--------------------------------------------------------------------------
    // NOTE: Enter pressed twice at once stops the recorder before it has
    // delivered a sample. The library then leaves the buffer unfilled and
    // reports its rate as 0, so such a take gets one line of its own.
    if (sfSoundBuffer_getSampleCount(capturedBuffer) == 0)
        std::cout << EmptyTakeMessage << std::endl;
    else
        std::cout << soundReport(sfTime_asSeconds(sfSoundBuffer_getDuration(capturedBuffer)),
                                 sfSoundBuffer_getSampleRate(capturedBuffer),
                                 sfSoundBuffer_getChannelCount(capturedBuffer));

    // Play back or save
    //--------------------------------------------------------------------------
    showPrompt(ChoicePrompt);
    const char captureChoice = readAnswer();
    if (captureChoice == 's')
    {
        std::cout << FileNameMessage << std::endl;
        const std::string saveFileName = readLineOrExit();     // as typed, blanks included
        // The user learns that nothing was saved, not "Done!".
        if (saveTake(capturedBuffer, saveFileName))
            std::cout << DoneMessage << std::endl;
        else
            std::cout << NotSavedText << '"' << printableText(saveFileName.data(), saveFileName.size()) << '"'
                      << std::endl;
    }
    else    // p, or any other answer
    {
        sfSound* playback = sfSound_create();
        sfSound_setBuffer(playback, capturedBuffer);
        sfSound_play(playback);
        // Tested right after the start, so the first line shows about zero.
        while (sfSound_getStatus(playback) == sfPlaying)
        {
            std::cout << playingLine(sfTime_asSeconds(sfSound_getPlayingOffset(playback))) << std::flush;
            sfSleep(sfMilliseconds(ProgressMilliseconds));
        }
        // NOTE: "stopped" means the library has mixed the last sample, not
        // that it was heard: the audio daemon still holds the last tens of
        // milliseconds. Destroying the recorder below releases the library's
        // last audio object, which closes the output device and drops what
        // the daemon holds, so wait for it to play out first.
        sfSleep(sfMilliseconds(TailMilliseconds));
        sfSound_destroy(playback);
        std::cout << DoneMessage << std::endl;
    }

    // Shutdown
    //--------------------------------------------------------------------------
    sfSoundBufferRecorder_destroy(bufferRecorder);
    showPrompt(ExitPrompt);
    waitForLine();
    return 0;
}

//------------------------------------------------------------------------------
// Procedures
//------------------------------------------------------------------------------

// Saves the take under the name and tells whether the file now holds it.
// The library picks the format from the extension and prints its own reason
// when it cannot open the file (an unknown extension, a missing folder, a
// path that is not writable).
static bool saveTake(const sfSoundBuffer* take, const std::string& fileName)
{
    // A take without a sample has no rate: the library would write a header
    // that declares 0 Hz, which no player opens. No file is made.
    if (sfSoundBuffer_getSampleCount(take) == 0)
        return false;
    if (sfSoundBuffer_saveToFile(take, fileName.c_str()) != sfTrue)
        return false;

    // NOTE: the library calls a save done once the file is open; it does not
    // check its writes. On a disk that fills the file is cut short, and a
    // name that leads to /dev/full takes nothing at all, both after a
    // "success". So the file is read back with the library, which knows every
    // format it writes, and must hold as many samples, channels and samples
    // per second as the take.
    sfSoundBuffer* saved = sfSoundBuffer_createFromFile(fileName.c_str());
    if (saved == NULL)
        return false;
    const bool same = sfSoundBuffer_getSampleCount(saved) == sfSoundBuffer_getSampleCount(take) &&
                      sfSoundBuffer_getChannelCount(saved) == sfSoundBuffer_getChannelCount(take) &&
                      sfSoundBuffer_getSampleRate(saved) == sfSoundBuffer_getSampleRate(take);
    sfSoundBuffer_destroy(saved);
    return same;
}

// Reads lines until one begins with a whole number. Blank lines are skipped
// without a new prompt; any other reply is answered with a short message and
// the prompt again, so a typing slip neither ends the program nor goes to
// the recorder.
static std::uint32_t askCaptureRate()
{
    for (;;)
    {
        const RateReply reply = readRateReply(readLineOrExit());
        if (reply.kind == RateReply::Number)
            return reply.rate;
        if (reply.kind == RateReply::NotANumber)
        {
            std::cout << NotANumberMessage << std::endl;
            showPrompt(RatePrompt);
        }
    }
}
