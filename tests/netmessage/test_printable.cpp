// test_printable.cpp - received bytes in printable ASCII are shown as they
// are; every other byte appears as a \xNN escape and so cannot drive the
// terminal.

#include "console.h"

#include <gtest/gtest.h>

#include <string>

using namespace std::string_literals;

struct PrintableCase
{
    std::string received;
    std::string shown;
};

static void PrintTo(const PrintableCase& c, std::ostream* out) { *out << testing::PrintToString(c.received); }

class NetMessagePrintable : public testing::TestWithParam<PrintableCase> {};

TEST_P(NetMessagePrintable, EscapesEveryByteOutsidePrintableAscii)
{
    const PrintableCase& c = GetParam();
    EXPECT_EQ(printableText(c.received.data(), c.received.size()), c.shown);
}

INSTANTIATE_TEST_SUITE_P(Bytes, NetMessagePrintable, testing::Values(
    PrintableCase{"Hi, I'm the server", "Hi, I'm the server"},
    PrintableCase{"", ""},
    PrintableCase{"\x1b[2J\x1b]0;title\x07", "\\x1b[2J\\x1b]0;title\\x07"},     // clear screen, retitle
    PrintableCase{"a\0b"s, "a\\x00b"},                                        // a zero byte is counted, not an end
    PrintableCase{"\t\r\n", "\\x09\\x0d\\x0a"},
    PrintableCase{"\x1f\x20\x7e\x7f", "\\x1f ~\\x7f"},                         // the edges of the printable range
    PrintableCase{"\x7e\x7f\x80\x9f\xa0\xff", "~\\x7f\\x80\\x9f\\xa0\\xff"},   // the upper edge
    PrintableCase{"caf\xc3\xa9", "caf\\xc3\\xa9"},                          // UTF-8 too: a byte at a time
    PrintableCase{"back\\slash \\x41", "back\\slash \\x41"}));                 // a backslash stays as sent
