// test_dialogue.cpp - what capture prints (the seconds format, the report,
// the progress line) and how it reads the typed sample rate.

#include "dialogue.h"

#include <gtest/gtest.h>

#include <string>

//------------------------------------------------------------------------------
// Seconds
//------------------------------------------------------------------------------

struct SecondsCase
{
    float seconds;
    const char* shown;
};

// GoogleTest finds this overload through argument-dependent lookup and uses it to show the
// parameter; without it a case would appear as the raw bytes of the struct.
static void PrintTo(const SecondsCase& c, std::ostream* out) { *out << c.seconds; }

class CaptureSeconds : public testing::TestWithParam<SecondsCase> {};

TEST_P(CaptureSeconds, TenSignificantDigitsInSixteenCharacters)
{
    // The sixteen characters are a sign or blank, one digit, the point, nine decimals, the E, the
    // exponent's sign and two exponent digits: 1 + 1 + 1 + 9 + 1 + 1 + 2.
    const std::string text = secondsText(GetParam().seconds);
    EXPECT_EQ(text, GetParam().shown);
    EXPECT_EQ(text.size(), 16u);
}

// The expected digits belong to the nearest float, not to the literal: 123456789 is stored as
// 123456792, hence 1.234567920E+08.
INSTANTIATE_TEST_SUITE_P(Values, CaptureSeconds, testing::Values(
    SecondsCase{0.0f, " 0.000000000E+00"},
    SecondsCase{0.1f, " 1.000000015E-01"},          // the single-precision value, all ten digits
    SecondsCase{2.5f, " 2.500000000E+00"},
    SecondsCase{1.25f, " 1.250000000E+00"},
    SecondsCase{-1.25f, "-1.250000000E+00"},
    SecondsCase{-0.1f, "-1.000000015E-01"},
    SecondsCase{1e-6f, " 9.999999975E-07"},         // one microsecond, the library's step
    SecondsCase{3600.5f, " 3.600500000E+03"},
    SecondsCase{123456789.0f, " 1.234567920E+08"},
    SecondsCase{3.4e38f, " 3.399999952E+38"}));     // near the largest single-precision value

TEST(CaptureReport, FourLinesForTwoAndAHalfSecondsOfMono)
{
    // Two blanks precede the seconds because the report's own blank is followed by the one that
    // secondsText puts in the sign's place.
    EXPECT_EQ(soundReport(2.5f, 44100, 1),
              "Sound information:\n"
              "  2.500000000E+00 seconds\n"
              " 44100 samples / seconds\n"
              " 1 channels\n");
}

TEST(CaptureReport, WholeNumbersHaveNoPadding)
{
    EXPECT_EQ(soundReport(0.0f, 8000, 2),
              "Sound information:\n"
              "  0.000000000E+00 seconds\n"
              " 8000 samples / seconds\n"
              " 2 channels\n");
}

TEST(CaptureReport, PlayingLineHasTwoBlanksBeforeAPositiveValue)
{
    EXPECT_EQ(playingLine(1.25f), "Playing...  1.250000000E+00 sec\n");
    EXPECT_EQ(playingLine(0.0f), "Playing...  0.000000000E+00 sec\n");
}

//------------------------------------------------------------------------------
// Rate replies
//------------------------------------------------------------------------------

struct RateCase
{
    const char* typed;
    RateReply::Kind kind;
    std::uint32_t rate;
};

// Going through PrintToString quotes the text and escapes control characters, so the tab and
// carriage return in some cases stay visible in a failure message.
static void PrintTo(const RateCase& c, std::ostream* out) { *out << testing::PrintToString(std::string(c.typed)); }

class CaptureRateReply : public testing::TestWithParam<RateCase> {};

TEST_P(CaptureRateReply, ReadsTheFirstWordAsASignedNumber)
{
    const RateCase& c = GetParam();
    const RateReply reply = readRateReply(c.typed);
    EXPECT_EQ(reply.kind, c.kind);
    // The rate is compared for numbers only, so the 0 in the Blank and NotANumber rows is a filler
    // that no check reads.
    if (c.kind == RateReply::Number)
    {
        EXPECT_EQ(reply.rate, c.rate);
    }
}

// Values out of range wrap modulo 2^32 instead of being refused or clamped: 4294967297 is 2^32 + 1
// and gives 1, while -4294967297 leaves -1, which reads as 4294967295. The twenty nines must wrap
// too, as stopping at a 64-bit limit would give other low bits.
INSTANTIATE_TEST_SUITE_P(Numbers, CaptureRateReply, testing::Values(
    RateCase{"44100", RateReply::Number, 44100},
    RateCase{"   44100", RateReply::Number, 44100},
    RateCase{"\t8000\r", RateReply::Number, 8000},              // a tab before, a carriage return after
    RateCase{"22050 and the rest", RateReply::Number, 22050},   // the rest of the line is ignored
    RateCase{"+11025", RateReply::Number, 11025},
    RateCase{"0", RateReply::Number, 0},
    RateCase{"00044100", RateReply::Number, 44100},
    RateCase{"-1", RateReply::Number, 4294967295u},             // low 32 bits of the signed value
    RateCase{"4294967295", RateReply::Number, 4294967295u},
    RateCase{"4294967296", RateReply::Number, 0},
    RateCase{"4294967297", RateReply::Number, 1},
    RateCase{"-4294967297", RateReply::Number, 4294967295u},
    RateCase{"99999999999999999999", RateReply::Number, 1661992959u}));   // longer than 64 bits

INSTANTIATE_TEST_SUITE_P(Blanks, CaptureRateReply, testing::Values(
    RateCase{"", RateReply::Blank, 0},
    RateCase{"    ", RateReply::Blank, 0},
    RateCase{" \t \r", RateReply::Blank, 0}));

// The whole first word has to be a number: "44100Hz" fails where "22050 and the rest" passes,
// because only a blank may end the digits. In "- 5" the first word is the sign alone.
INSTANTIATE_TEST_SUITE_P(NotNumbers, CaptureRateReply, testing::Values(
    RateCase{"abc", RateReply::NotANumber, 0},
    RateCase{"44100Hz", RateReply::NotANumber, 0},
    RateCase{"44.1", RateReply::NotANumber, 0},
    RateCase{"4,4100", RateReply::NotANumber, 0},
    RateCase{"1e5", RateReply::NotANumber, 0},
    RateCase{"0x10", RateReply::NotANumber, 0},
    RateCase{"-", RateReply::NotANumber, 0},
    RateCase{"+", RateReply::NotANumber, 0},
    RateCase{"- 5", RateReply::NotANumber, 0},
    RateCase{"--5", RateReply::NotANumber, 0}));
