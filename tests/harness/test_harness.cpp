// test_harness.cpp - the harness itself, where a fault would hide behind the
// programs' own tests: input closed for one of two running programs.

#include "harness.h"

#include <gtest/gtest.h>

using harness::Program;

TEST(Harness, ClosingInputReachesOneOfTwoRunningPrograms)
{
    // netmessage ends at once, status 0, at end of input at its first question.
    Program first("netmessage");
    Program second("netmessage");
    first.closeInput();
    EXPECT_EQ(first.waitExit(10), 0) << "the second program holds the first one's input open";
    EXPECT_TRUE(second.running()) << "closing the first one's input reached the second";
    second.closeInput();
    EXPECT_EQ(second.waitExit(10), 0);
}
