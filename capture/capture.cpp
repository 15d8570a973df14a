// capture.cpp - records the default capture device into a sound buffer
// between two presses of Enter, reports it, then plays it back or saves it.
// Prompts: the sample rate, Enter to start and to stop, p (play) or s (save),
// the file name when saving (after a save that failed: save again, play, or
// Enter to leave it), then Enter to exit.

#include <SFML/Audio.h>
#include <SFML/System.h>

#include <cstdint>
#include <iostream>
#include <string>

#include "console.h"
#include "dialogue.h"
#include "take_file.h"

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
static const char* const AgainPrompt = "What do you want to do with captured sound now (p = play, s = save again, enter = exit)? ";
static const char* const SentText = " bytes were written to ";            // the count before, the name after
static const char* const SentNote = "; a pipe or a device cannot be read back to check them.";
static const char* const NoReaderText = "Nothing read from ";             // then the name, quoted
static const char* const NoReaderNote = " seconds.";                       // after " within " and the bound
static const char* const EmptyTakeMessage = "Sound information: no sample was recorded";   // in place of the report
static const char* const ExitPrompt = "Press enter to exit...";
static const sfInt32 ProgressMilliseconds = 100;    // one "Playing..." line each tenth of a second
static const sfInt32 TailMilliseconds = 250;        // what the audio daemon may still hold at the end

// What follows the play-or-save question.
enum class Next { Save, Play, End };

static std::uint32_t askCaptureRate();
static bool saveAndTell(const sfSoundBuffer* take, const std::string& fileName);
static Next askAfterFailedSave(const sfSoundBuffer* take);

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
    Next next = readAnswer() == 's' ? Next::Save : Next::Play;     // p, or any other answer, plays
    // NOTE: a save that failed (a typing slip in a folder's name) keeps the
    // take: the choice is offered again until a save succeeds, or the user
    // plays the take or leaves it.
    while (next == Next::Save)
    {
        std::cout << FileNameMessage << std::endl;
        const std::string saveFileName = readLineOrExit();     // as typed, blanks included
        next = saveAndTell(capturedBuffer, saveFileName) ? Next::End : askAfterFailedSave(capturedBuffer);
    }
    if (next == Next::Play)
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

// Saves the take under the name and says how it went: "Done!" once the
// file holds the take, else that it was not saved. The library prints its
// own reason when it cannot open the file (an unknown extension, a missing
// folder, a path that is not writable).
static bool saveAndTell(const sfSoundBuffer* take, const std::string& fileName)
{
    const std::string shownName = '"' + printableText(fileName.data(), fileName.size()) + '"';
    const SaveOutcome outcome = saveTakeToFile(take, fileName);
    if (outcome.kind == SaveOutcome::Sent)
        std::cout << outcome.bytes << SentText << shownName << SentNote << std::endl;
    if (outcome.kind == SaveOutcome::NoReader)
        std::cout << NoReaderText << shownName << " within " << PipeWaitSeconds << NoReaderNote << std::endl;

    const bool saved = outcome.kind == SaveOutcome::Saved || outcome.kind == SaveOutcome::Sent;
    std::cout << (saved ? DoneMessage : NotSavedText + shownName) << std::endl;
    return saved;
}

// After a save that failed: s saves again, p plays, an empty line leaves
// the take unsaved; any other answer asks again. A take without a sample
// can never be saved, so nothing is asked.
static Next askAfterFailedSave(const sfSoundBuffer* take)
{
    if (sfSoundBuffer_getSampleCount(take) == 0)
        return Next::End;
    for (;;)
    {
        showPrompt(AgainPrompt);
        const char answer = readAnswer();
        if (answer == 's')
            return Next::Save;
        if (answer == 'p')
            return Next::Play;
        if (answer == '\n')
            return Next::End;
    }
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
