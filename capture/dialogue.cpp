// dialogue.cpp - see dialogue.h.
#include "dialogue.h"

#include <algorithm>
#include <cstdio>

static const char* const Blanks = " \t\r";

std::string secondsText(float seconds)
{
    // NOTE: the program never changes the C locale, so the decimal
    // separator is a point. The blank flag puts a blank where a minus
    // sign would stand.
    char text[32];
    std::snprintf(text, sizeof text, "% .9E", static_cast<double>(seconds));
    return text;
}

std::string soundReport(float seconds, unsigned sampleRate, unsigned channelCount)
{
    return "Sound information:\n"
           " " + secondsText(seconds) + " seconds\n"
           " " + std::to_string(sampleRate) + " samples / seconds\n"
           " " + std::to_string(channelCount) + " channels\n";
}

std::string playingLine(float seconds)
{
    return "Playing... " + secondsText(seconds) + " sec\n";
}

RateReply readRateReply(const std::string& line)
{
    const std::size_t start = line.find_first_not_of(Blanks);
    if (start == std::string::npos)
        return {RateReply::Blank, 0};
    const std::size_t end = std::min(line.find_first_of(Blanks, start), line.size());
    const std::string word = line.substr(start, end - start);

    const bool negative = word[0] == '-';
    const std::size_t firstDigit = (word[0] == '-' || word[0] == '+') ? 1 : 0;
    if (firstDigit == word.size() || word.find_first_not_of("0123456789", firstDigit) != std::string::npos)
        return {RateReply::NotANumber, 0};

    // Unsigned arithmetic wraps modulo 2^32, which keeps exactly the low 32
    // bits of a number of any length, and of its negation.
    std::uint32_t rate = 0;
    for (std::size_t i = firstDigit; i < word.size(); ++i)
        rate = rate * 10u + static_cast<std::uint32_t>(word[i] - '0');
    if (negative)
        rate = 0u - rate;
    return {RateReply::Number, rate};
}
