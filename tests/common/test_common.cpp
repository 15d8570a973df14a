// test_common.cpp - the shared helpers: the title rule, the program-wide
// random source, the console readers (end of input included) and the
// window placement.

#include "console.h"
#include "placement.h"
#include "random.h"
#include "title.h"

#include <SFML/Network/IpAddress.h>
#include <gtest/gtest.h>

#include <cstring>
#include <iostream>
#include <sstream>

//------------------------------------------------------------------------------
// Title
//------------------------------------------------------------------------------

struct TitleCase
{
    const char* processor;
    const char* system;
    const char* expected;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to name the parameter of
// a failing case; it has to stay in the namespace of the type it prints.
static void PrintTo(const TitleCase& c, std::ostream* out) { *out << c.processor << ", " << c.system; }

class TitleRule : public testing::TestWithParam<TitleCase> {};

// The title is expected to be the prefix, the lowered processor, a hyphen and the lowered system.
// The capitals of the prefix itself stay.
TEST_P(TitleRule, LowersOnlyAsciiLetters)
{
    const TitleCase& c = GetParam();
    EXPECT_EQ(composeTitle("SFML Circle - ", c.processor, c.system), c.expected);
}

// The two bytes c3 84 are the UTF-8 form of a capital A with diaeresis; a locale-aware lowering
// could change them. With both names empty the joining hyphen is still there, hence the title
// ending in "- -".
INSTANTIATE_TEST_SUITE_P(Names, TitleRule, testing::Values(
    TitleCase{"x86_64", "Win64", "SFML Circle - x86_64-win64"},
    TitleCase{"x86_64", "Linux", "SFML Circle - x86_64-linux"},
    TitleCase{"i386", "Win32", "SFML Circle - i386-win32"},
    TitleCase{"AArch64", "Darwin", "SFML Circle - aarch64-darwin"},
    TitleCase{"ARM-\xc3\x84", "FreeBSD", "SFML Circle - arm-\xc3\x84-freebsd"},   // non-ASCII bytes untouched
    TitleCase{"", "", "SFML Circle - -"}));

// The expected text is fixed, so on any other platform the test is skipped rather than failed.
TEST(Title, ThisBuildIsX86_64Linux)
{
#if defined(__x86_64__) && defined(__linux__)
    EXPECT_EQ(windowTitle("SFML Win - "), "SFML Win - x86_64-linux");
#else
    GTEST_SKIP() << "the expected names are those of an x86_64 Linux build";
#endif
}

TEST(Title, PrefixIsKeptAsGiven)
{
    EXPECT_EQ(composeTitle("SFML window with OpenGL - ", "X86_64", "LINUX"),
              "SFML window with OpenGL - x86_64-linux");
}

//------------------------------------------------------------------------------
// Random source
//------------------------------------------------------------------------------

// The reference MT19937 seeded 0 (init_genrand(0)) starts with these outputs.
static const std::uint32_t ReferenceOutputs[] = {
    2357136044u, 2546248239u, 3071714933u, 3626093760u, 2588848963u,
    3684848379u, 2340255427u, 3638918503u, 1819583497u, 2678185683u,
};

// NOTE: the generator is program-wide, so each test that draws runs in its
// own process (a death-test child) to see the sequence from its start.
static void drawFirstOutputsOrDie()
{
    // The first pair of parentheses fetches the generator, the second draws from it. A mismatch is
    // told by the exit status, because the parent process of a death test judges the child by
    // that.
    for (std::uint32_t expected : ReferenceOutputs)
        if (randomEngine()() != expected)
            std::exit(1);
    std::exit(0);
}

// Real and integer draws take turns, so one that used up more or less than one output would shift
// all later comparisons. The exit status tells which kind went wrong: 1 for a real, 2 for an
// integer.
static void drawRealsAndIntegersOrDie()
{
    // Alternate the two kinds of draw over the reference outputs.
    for (int i = 0; i < 10; ++i)
    {
        const std::uint32_t output = ReferenceOutputs[i];
        // The first output, 2357136044, divided by 2 to the 32nd gives a real of about 0.549. The
        // second, 2546248239, gives the integer 151: multiplying by 256 and keeping the high 32
        // bits is the same as shifting right by 24.
        if (i % 2 == 0)
        {
            if (randomReal() != output / 4294967296.0)
                std::exit(1);
        }
        else if (randomBelow(256) != output >> 24)
            std::exit(2);
    }
    std::exit(0);
}

// Each limit meets the reference output of the same index, so the draws must start at the first
// output and keep this order.
static void drawBelowSmallLimitsOrDie()
{
    const std::uint32_t limits[] = {1, 2, 255, 800, 4294967295u};
    for (int i = 0; i < 5; ++i)
    {
        // The limit is widened before the multiplication, since a 32-bit product would lose the
        // very half that is wanted. Limit 1 can only give 0; limit 2 with 2546248239 gives 1;
        // limit 255 with 3071714933 gives 182; the largest limit gives one less than its output.
        const std::uint64_t expected = (std::uint64_t(limits[i]) * ReferenceOutputs[i]) >> 32;
        const std::uint32_t drawn = randomBelow(limits[i]);
        if (drawn != expected || drawn >= limits[i])
            std::exit(1);
    }
    std::exit(0);
}

TEST(RandomSource, FirstOutputsAreThoseOfMt19937SeededZero)
{
    // The statement runs in a child process, and in GoogleTest's fast style that child is a fork
    // which inherits the generator's current state. The sequence therefore starts at its first
    // output only if the parent has not drawn before.
    EXPECT_EXIT(drawFirstOutputsOrDie(), testing::ExitedWithCode(0), "");
}

TEST(RandomSource, RealAndIntegerDrawsTakeOneOutputEach)
{
    EXPECT_EXIT(drawRealsAndIntegersOrDie(), testing::ExitedWithCode(0), "");
}

TEST(RandomSource, IntegerDrawIsHighHalfOfTheProduct)
{
    EXPECT_EXIT(drawBelowSmallLimitsOrDie(), testing::ExitedWithCode(0), "");
}

TEST(RandomSource, RealDrawStaysBelowOne)
{
    // The largest output must not round up to 1.0.
    EXPECT_LT(4294967295.0 / 4294967296.0, 1.0);
    // These draws happen in the test process itself and advance its generator, so within one
    // process the death tests that expect the first outputs have to come earlier. The bound holds
    // because a double has 53 bits of precision and represents the largest quotient exactly; a
    // float would round it to 1.0.
    for (int i = 0; i < 1000; ++i)
    {
        const double r = randomReal();
        ASSERT_GE(r, 0.0);
        ASSERT_LT(r, 1.0);
    }
}

//------------------------------------------------------------------------------
// Console readers
//------------------------------------------------------------------------------

// Puts text on std::cin and collects std::cout for the fixture's lifetime.
class Console : public testing::Test
{
protected:
    // Replaces the text inside the buffer that std::cin already reads from, so the stream need not
    // be redirected again.
    void type(const std::string& text)
    {
        input_.str(text);
        input_.clear();
    }
    // Everything written since SetUp, prompts included; reading it does not empty it.
    std::string shown() const { return output_.str(); }

    void SetUp() override
    {
        // Setting a stream's buffer also clears its state flags, so an end of input met by an
        // earlier test does not carry over.
        oldIn_ = std::cin.rdbuf(input_.rdbuf());
        oldOut_ = std::cout.rdbuf(output_.rdbuf());
    }
    void TearDown() override
    {
        // The old buffers must be back before the fixture is destroyed, or std::cin and std::cout
        // would keep pointing into string streams that no longer exist.
        std::cin.rdbuf(oldIn_);
        std::cout.rdbuf(oldOut_);
        std::cin.clear();
    }

private:
    std::istringstream input_;
    std::ostringstream output_;
    std::streambuf* oldIn_ = nullptr;
    std::streambuf* oldOut_ = nullptr;
};

static const char* const Prompt = "Type address or name of the server to connect to [127.0.0.1]: ";

struct AddressCase
{
    const char* typed;
    const char* expected;
    int prompts;        // how often the prompt was shown
    bool fits;          // the line was no longer than the field
};

// The quotation marks make leading and trailing blanks visible in a failure message.
static void PrintTo(const AddressCase& c, std::ostream* out) { *out << '"' << c.typed << '"'; }

// Console already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class AddressPrompt : public Console, public testing::WithParamInterface<AddressCase> {};

TEST_P(AddressPrompt, ReadsTheFirstFifteenCharactersAsTypedAndSaysWhetherTheLineFit)
{
    const AddressCase& c = GetParam();
    type(c.typed);
    char address[AddressLength + 1];
    // Filled with non-zero characters so that the reader has to write the terminating null itself
    // and cannot profit from zeros already there.
    std::memset(address, 'x', sizeof address);
    const bool fits = readServerAddress(Prompt, sfIpAddress_None.address, address);
    EXPECT_STREQ(address, c.expected);
    EXPECT_EQ(fits, c.fits) << (c.fits ? "a line that fits the field was refused"
                                       : "a line longer than the field passed as if it fit");
    std::string expectedPrompts;
    for (int i = 0; i < c.prompts; ++i)
        expectedPrompts += Prompt;
    EXPECT_EQ(shown(), expectedPrompts);
}

// Taken from the library instead of being spelled out here, and returned as a std::string so that
// the tests can append to it.
static std::string noneText() { return sfIpAddress_None.address; }

// A bare line end selects the default address. Text that stops without a line end still counts as
// a line and is cut like the others: "last line without end" has 21 characters, of which 15 are
// kept.
INSTANTIATE_TEST_SUITE_P(Lines, AddressPrompt, testing::Values(
    AddressCase{"\n", "127.0.0.1", 1, true},
    AddressCase{"192.168.100.200\n", "192.168.100.200", 1, true},     // exactly 15
    AddressCase{"192.168.100.1234\n", "192.168.100.123", 1, false},   // 16: another machine once cut
    AddressCase{"255.255.255.2555\n", "255.255.255.255", 1, false},   // 16: the broadcast address once cut
    AddressCase{"server.example.org\n", "server.example.", 1, false}, // 18
    AddressCase{" 10.0.0.1 \n", " 10.0.0.1 ", 1, true},               // blanks kept
    AddressCase{"127.0.0.1       \n", "127.0.0.1      ", 1, false},   // trailing blanks count too
    AddressCase{"localhost\nignored\n", "localhost", 1, true},
    AddressCase{"last line without end", "last line witho", 1, false}));

TEST_F(Console, AddressEqualToNoneIsAskedAgain)
{
    ASSERT_FALSE(noneText().empty()) << "the library's none address has a text";
    type(noneText() + "\n" + noneText() + "\nhost\n");
    char address[AddressLength + 1];
    EXPECT_TRUE(readServerAddress(Prompt, sfIpAddress_None.address, address));
    EXPECT_STREQ(address, "host");
    // Two refusals and one accepted line make three prompts.
    EXPECT_EQ(shown(), std::string(Prompt) + Prompt + Prompt);
}

TEST_F(Console, AddressThatOnlyBeginsWithNoneIsTaken)
{
    // The whole text is compared, character for character.
    type(noneText() + "1\n");
    char address[AddressLength + 1];
    EXPECT_TRUE(readServerAddress(Prompt, sfIpAddress_None.address, address));
    EXPECT_EQ(std::string(address), (noneText() + "1").substr(0, AddressLength));
    EXPECT_EQ(shown(), Prompt);
}

TEST_F(Console, EndOfInputAtTheAddressEndsTheProgram)
{
    type("");
    char address[AddressLength + 1];
    // The child inherits the redirected std::cin. A reader that returned instead of exiting would
    // fail the test; the empty pattern accepts whatever is on the error stream.
    EXPECT_EXIT((void)readServerAddress(Prompt, sfIpAddress_None.address, address), testing::ExitedWithCode(0), "");
}

TEST_F(Console, EndOfInputAfterNoneAddressEndsTheProgram)
{
    // The first line is refused, so the input ends at the second prompt: the exit has to work on a
    // repeated question too.
    type(noneText() + "\n");
    char address[AddressLength + 1];
    EXPECT_EXIT((void)readServerAddress(Prompt, sfIpAddress_None.address, address), testing::ExitedWithCode(0), "");
}

struct AnswerCase
{
    const char* typed;
    char expected;
    const char* left;   // what the next read finds
};

static void PrintTo(const AnswerCase& c, std::ostream* out) { *out << '"' << c.typed << '"'; }

class Answer : public Console, public testing::WithParamInterface<AnswerCase> {};

TEST_P(Answer, IsTheFirstCharacterOfTheLine)
{
    type(GetParam().typed);
    EXPECT_EQ(readAnswer(), GetParam().expected);
    // A second read shows how much the first consumed. After "server" it would find "erver" if
    // only one character had been taken.
    EXPECT_EQ(readLineOrExit(), GetParam().left) << "the rest of the answer's line is discarded";
}

// For an empty line the answer is the line end itself, and nothing beyond it may be discarded, or
// "next" would be lost.
INSTANTIATE_TEST_SUITE_P(Lines, Answer, testing::Values(
    AnswerCase{"s\nnext\n", 's', "next"},
    AnswerCase{"server\nnext\n", 's', "next"},
    AnswerCase{"S\nnext\n", 'S', "next"},
    AnswerCase{" s\nnext\n", ' ', "next"},
    AnswerCase{"\nnext\n", '\n', "next"}));

TEST_F(Console, EndOfInputAtAnAnswerEndsTheProgram)
{
    type("");
    EXPECT_EXIT(readAnswer(), testing::ExitedWithCode(0), "");
}

TEST_F(Console, AnswerWithoutLineEndIsStillRead)
{
    type("t");
    EXPECT_EQ(readAnswer(), 't');
}

TEST_F(Console, WaitForLineDiscardsOneLine)
{
    type("typed text\nnext\n");
    waitForLine();
    EXPECT_EQ(readLineOrExit(), "next");
}

TEST_F(Console, WaitForLineReturnsAtEndOfInput)
{
    type("");
    waitForLine();      // must neither block nor end the program
    waitForLine();
    // The second call started with the end already reached, so a repeated wait has to return as
    // well.
    EXPECT_TRUE(std::cin.eof());
}

TEST_F(Console, EndOfInputAtALineEndsTheProgram)
{
    type("");
    EXPECT_EXIT(readLineOrExit(), testing::ExitedWithCode(0), "");
}

TEST_F(Console, PromptIsShownWithoutLineEnd)
{
    showPrompt("Do you want to be a server ('s') or a client ('c')? ");
    EXPECT_EQ(shown(), "Do you want to be a server ('s') or a client ('c')? ");
}

//------------------------------------------------------------------------------
// Window placement
//------------------------------------------------------------------------------

struct PlacementCase
{
    unsigned windowWidth, windowHeight;
    unsigned screenWidth, screenHeight;
    int x, y;
};

static void PrintTo(const PlacementCase& c, std::ostream* out)
{
    *out << c.windowWidth << "x" << c.windowHeight << " on " << c.screenWidth << "x" << c.screenHeight;
}

class Placement : public testing::TestWithParam<PlacementCase> {};

// Each axis from its own screen size: the library's placement took the
// screen's width for both.
TEST_P(Placement, CentresEachAxisOnItsOwnScreenSize)
{
    const PlacementCase& c = GetParam();
    // The third number of the video mode is its colour depth. No frame is passed here, so only the
    // window's own size counts.
    const sfVector2i at = centredPosition({c.windowWidth, c.windowHeight}, {c.screenWidth, c.screenHeight, 24});
    EXPECT_EQ(at.x, c.x);
    EXPECT_EQ(at.y, c.y);
}

// Half of what is left over on each axis: 1366 - 800 = 566 gives 283, and 768 - 600 = 168 gives
// 84. For 800 x 600 on 640 x 480 the halves would be -80 and -60, and 0 is expected for both.
INSTANTIATE_TEST_SUITE_P(Sizes, Placement, testing::Values(
    PlacementCase{800, 600, 1366, 768, 283, 84},
    PlacementCase{800, 600, 1920, 1080, 560, 240},
    PlacementCase{400, 400, 1366, 768, 483, 184},
    PlacementCase{640, 480, 1280, 1024, 320, 272},
    PlacementCase{800, 600, 800, 600, 0, 0},
    PlacementCase{800, 600, 640, 480, 0, 0}));   // larger than the screen: the title bar stays on it

// Framed: the position asked for is the frame's top-left corner, which a
// window manager keeps there, so the frame as a whole is centred.
struct FramedCase
{
    unsigned windowWidth, windowHeight;
    FrameExtents frame;
    int x, y;
};

static void PrintTo(const FramedCase& c, std::ostream* out)
{
    *out << c.windowWidth << "x" << c.windowHeight << " in a frame of " << c.frame.left << ", " << c.frame.right << ", "
         << c.frame.top << ", " << c.frame.bottom;
}

class FramedPlacement : public testing::TestWithParam<FramedCase> {};

TEST_P(FramedPlacement, CentresTheFrame)
{
    const FramedCase& c = GetParam();
    const sfVector2i at = centredPosition({c.windowWidth, c.windowHeight}, {1366, 768, 24}, c.frame);
    EXPECT_EQ(at.x, c.x);
    EXPECT_EQ(at.y, c.y);
}

// Left and right add to the width, top and bottom to the height. In the second case (1366 - 802) /
// 2 = 282, and (768 - 627) / 2 = 70.5 is cut to 70. In the last the frame measures 1368 x 794, so
// both halves are negative and become 0.
INSTANTIATE_TEST_SUITE_P(Frames, FramedPlacement, testing::Values(
    FramedCase{800, 600, {0, 0, 0, 0}, 283, 84},
    FramedCase{800, 600, {1, 1, 22, 5}, 282, 70},       // a title bar of 22 pixels, thin borders
    FramedCase{400, 400, {4, 4, 30, 4}, 479, 167},
    FramedCase{1360, 760, {4, 4, 30, 4}, 0, 0}));       // the frame larger than the screen: its corner on it
