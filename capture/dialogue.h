// dialogue.h - the texts capture prints and the reading of the typed
// sample rate, kept apart from the audio so that they can be checked alone.
#pragma once

#include <cstdint>
#include <string>

// Seconds in scientific notation with ten significant digits, always 16
// characters: a blank or a minus sign, then e.g. "2.500000000E+00".
std::string secondsText(float seconds);

// The four report lines after a recording, each with its line end.
std::string soundReport(float seconds, unsigned sampleRate, unsigned channelCount);

// One progress line of the playback, with its line end.
std::string playingLine(float seconds);

// What one typed line says to the rate prompt.
struct RateReply
{
    enum Kind { Blank, Number, NotANumber };
    Kind kind;
    std::uint32_t rate;     // for a Number: the low 32 bits of the signed value
};

// The first word of the line (blanks before it skipped, the rest of the
// line ignored) as an optionally signed decimal number.
RateReply readRateReply(const std::string& line);
