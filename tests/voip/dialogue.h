// dialogue.h - the real voip program's texts that both its server and its
// client show, and those of the client up to the recording, byte for byte;
// and the answers that take the client role there. For the tests that drive
// the program on its standard input.
#pragma once

#include "harness.h"

#include <gtest/gtest.h>

#include <string>

inline const std::string RolePrompt = "Do you want to be a server ('s') or a client ('c')? ";
inline const std::string ExitPrompt = "Press enter to exit...";
inline const std::string AddressPrompt = "Type address or name of the server to connect to [127.0.0.1]: ";
inline const std::string StartPrompt = "Press enter to start recording audio";
inline const std::string RecordingPrompt = "Recording... press enter to stop";

// Starts the client role and answers up to the Enter that starts recording.
inline void startRecording(harness::Program& program, const std::string& addressLine)
{
    program.writeLine("c");
    ASSERT_TRUE(program.waitForOutput(AddressPrompt)) << program.output();
    program.writeLine(addressLine);
    ASSERT_TRUE(program.waitForOutput(StartPrompt)) << program.output();
    program.writeLine("");
}
