// test_capture.cpp - capture on the audio daemon's null sink, whose monitor
// is the default capture device, while the test plays a 440 Hz tone into
// the sink: the report, the saved file (rate, channels, the tone's
// frequency), a take recorded whole from its first moment, saves that fail
// (refused, or cut short while writing), an empty take, the play branch's
// progress and what it lets be heard, refused rates, bad rate replies and
// end of input.

#include "harness.h"
#include "monitor.h"

#include <gtest/gtest.h>

#include <al.h>
#include <alc.h>

#include <sched.h>
#include <signal.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace harness;
namespace fs = std::filesystem;

static const std::string RatePrompt = "Please choose the sample rate for sound capture (44100 is CD quality): ";
static const std::string NotANumber = "Please type a whole number.\n";
static const std::string StartLine = "Press enter to start recording audio\n";
static const std::string RecordingLine = "Recording... press enter to stop\n";
static const std::string ChoicePrompt = "What do you want to do with captured sound (p = play, s = save)? ";
static const std::string FileNameLine = "Choose the file to create:\n";
static const std::string DoneLine = "Done!\n";
static const std::string NotSavedText = "The sound was not saved to ";
static const std::string AgainPrompt =
    "What do you want to do with captured sound now (p = play, s = save again, enter = exit)? ";
static const std::string ExitPrompt = "Press enter to exit...";

static const int ToneRate = 44100;
static const double ToneFrequency = 440.0;
static const double ToneSeconds = 60.0;     // longer than any test records

// A recording covers the take from the recorder's start, just before
// "Recording...", to the end of the library's capture poll that runs when
// Enter stops it: the buffer recorder polls every 100 ms and ends that poll
// before it stops, so a recording may run up to a tenth of a second past the
// Enter, and never stops short of it.
static const double LibraryPollSeconds = 0.1;
static const double TakeSlack = 0.05;       // starting, stopping and reading on a busy machine

//------------------------------------------------------------------------------
// Sound files
//------------------------------------------------------------------------------

struct Wave
{
    int sampleRate = 0;
    int channels = 0;
    int bitsPerSample = 0;
    std::vector<std::int16_t> samples;   // interleaved
};

static void putLittle(std::ofstream& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.put(char((value >> (8 * i)) & 0xff));
}

static void writeTone(const std::string& path, double seconds = ToneSeconds)
{
    const std::uint32_t frames = std::uint32_t(ToneRate * seconds);
    std::ofstream out(path, std::ios::binary);
    out.write("RIFF", 4);
    putLittle(out, 36 + frames * 2, 4);
    out.write("WAVEfmt ", 8);
    putLittle(out, 16, 4);
    putLittle(out, 1, 2);               // PCM
    putLittle(out, 1, 2);               // mono
    putLittle(out, ToneRate, 4);
    putLittle(out, ToneRate * 2, 4);
    putLittle(out, 2, 2);
    putLittle(out, 16, 2);
    out.write("data", 4);
    putLittle(out, frames * 2, 4);
    for (std::uint32_t i = 0; i < frames; ++i)
    {
        const double value = 0.5 * std::sin(2.0 * M_PI * ToneFrequency * i / ToneRate);
        putLittle(out, std::uint16_t(std::int16_t(std::lround(value * 32767))), 2);
    }
}

static std::uint32_t little(const std::vector<char>& bytes, std::size_t at, int count)
{
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i)
        value |= std::uint32_t(std::uint8_t(bytes.at(at + i))) << (8 * i);
    return value;
}

// A RIFF WAVE file of 16-bit PCM, read chunk by chunk.
static Wave readWave(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Wave wave;
    if (bytes.size() < 12 || std::string(bytes.data(), 4) != "RIFF" || std::string(bytes.data() + 8, 4) != "WAVE")
        return wave;
    for (std::size_t at = 12; at + 8 <= bytes.size();)
    {
        const std::string id(bytes.data() + at, 4);
        const std::uint32_t size = little(bytes, at + 4, 4);
        if (id == "fmt ")
        {
            wave.channels = int(little(bytes, at + 10, 2));
            wave.sampleRate = int(little(bytes, at + 12, 4));
            wave.bitsPerSample = int(little(bytes, at + 22, 2));
        }
        else if (id == "data")
        {
            for (std::size_t i = 0; i + 1 < size && at + 8 + i + 1 < bytes.size(); i += 2)
                wave.samples.push_back(std::int16_t(little(bytes, at + 8 + i, 2)));
        }
        at += 8 + size + (size & 1);
    }
    return wave;
}

// Frequency of a mono signal from its rising zero crossings, over the span
// where it is louder than a tenth of its peak (the tone may start late).
static double toneFrequency(const std::vector<std::int16_t>& samples, int sampleRate)
{
    int peak = 0;
    for (std::int16_t s : samples)
        peak = std::max(peak, std::abs(int(s)));
    std::size_t first = 0, last = samples.size();
    while (first < last && std::abs(int(samples[first])) < peak / 10)
        ++first;
    while (last > first && std::abs(int(samples[last - 1])) < peak / 10)
        --last;
    int rising = 0;
    for (std::size_t i = first + 1; i < last; ++i)
        if (samples[i - 1] < 0 && samples[i] >= 0)
            ++rising;
    return last > first ? rising * double(sampleRate) / double(last - first) : 0.0;
}

static double rms(const std::vector<std::int16_t>& samples)
{
    double sum = 0;
    for (std::int16_t s : samples)
        sum += double(s) * s;
    return samples.empty() ? 0.0 : std::sqrt(sum / samples.size());
}

//------------------------------------------------------------------------------
// Fixtures: a scratch directory with the tone's file; the tone playing into
// the sink
//------------------------------------------------------------------------------

// The time the program records: from "Recording..." to the Enter that stops it.
struct Take
{
    std::chrono::steady_clock::time_point started;
    double seconds = 0;
};

class CaptureScratch : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(dir_.empty()) << "could not make a scratch folder";
        writeTone(tone());
    }

    const std::string& dir() const { return dir_; }
    std::string tone() const { return dir_ + "/tone.wav"; }

    // Types the rate and records for about the given seconds, running
    // meanwhile (if given) as soon as the recording has started; the
    // program then asks what to do.
    Take record(Program& program, double seconds, const std::function<void(const Take&)>& meanwhile = nullptr)
    {
        program.writeLine("44100");
        EXPECT_TRUE(program.waitForOutput(StartLine)) << program.output();
        program.writeLine("");
        EXPECT_TRUE(program.waitForOutput(RecordingLine, 20)) << program.output();
        Take take{std::chrono::steady_clock::now()};
        if (meanwhile)
            meanwhile(take);
        pause(seconds - secondsSince(take.started));
        take.seconds = secondsSince(take.started);
        program.writeLine("");
        EXPECT_TRUE(program.waitForOutput(ChoicePrompt, 20)) << program.output();
        return take;
    }

    static double secondsSince(std::chrono::steady_clock::time_point then)
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - then).count();
    }

    const ScratchDir scratch_{"/tmp/test_capture"};
    const std::string& dir_ = scratch_.path();
};

class Capture : public CaptureScratch
{
protected:
    void SetUp() override
    {
        CaptureScratch::SetUp();
        startTone();
    }

    void TearDown() override
    {
        stopTone();
        CaptureScratch::TearDown();
    }

    // The tone into the default sink, whose monitor the program records.
    void startTone()
    {
        const std::string tone = this->tone();
        player_ = fork();
        ASSERT_GE(player_, 0);
        if (player_ == 0)
        {
            execlp("paplay", "paplay", tone.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        pause(1.0);     // the player connects and the sink starts running
        int status = 0;
        if (waitpid(player_, &status, WNOHANG) != 0)
        {
            player_ = -1;       // already ended and reaped: nothing to stop later
            FAIL() << "paplay could not play the tone";
        }
    }

    void stopTone()
    {
        if (player_ > 0)
        {
            kill(player_, SIGTERM);
            waitpid(player_, nullptr, 0);
        }
        player_ = -1;
    }

    pid_t player_ = -1;
};

// A number in the seconds format, 16 characters such as " 2.500000000E+00";
// a negative value when the text has another form.
static double secondsIn(const std::string& text)
{
    static const std::string Form = "sd.dddddddddEsdd";
    if (text.size() != Form.size())
        return -1;
    for (std::size_t i = 0; i < Form.size(); ++i)
    {
        const char c = text[i];
        const bool fits = Form[i] == 'd' ? std::isdigit(static_cast<unsigned char>(c)) != 0
                        : Form[i] == 's' ? (i == 0 ? c == ' ' : c == '+' || c == '-')
                        : c == Form[i];
        if (!fits)
            return -1;
    }
    return std::stod(text);
}

// The report after the recording; the duration as printed and as a number.
struct Report
{
    std::string text;
    double seconds = -1;
};

static Report readReport(const std::string& transcript)
{
    static const std::string Heading = "Sound information:\n ";
    static const std::string Rest = " seconds\n 44100 samples / seconds\n 1 channels\n";
    Report report;
    const std::size_t at = transcript.find(Heading);
    if (at == std::string::npos)
        return report;
    const std::string duration = transcript.substr(at + Heading.size(), 16);
    if (secondsIn(duration) < 0 || transcript.compare(at + Heading.size() + 16, Rest.size(), Rest) != 0)
        return report;
    report.text = Heading + duration + Rest;
    report.seconds = secondsIn(duration);
    return report;
}

// Waits for the first of the texts to show; its index, or -1 on timeout.
static int waitForEither(Program& program, const std::vector<std::string>& texts, double timeoutSeconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    for (;;)
    {
        for (std::size_t i = 0; i < texts.size(); ++i)
            if (program.output().find(texts[i]) != std::string::npos)
                return int(i);
        if (std::chrono::steady_clock::now() >= deadline || !program.running())
            return -1;
        program.waitForOutput(texts.front(), 0.05);     // reads on for a moment
    }
}

// Saves the take under the typed name and answers the closing prompt. A
// save that fails offers the choice again, right after the line that says
// so; it is answered with an empty line, which leaves the take unsaved and
// goes on to the closing prompt. What the program showed from the choice
// prompt on, that offer taken out.
static std::string saveAndEnd(Program& program, const std::string& typed)
{
    program.writeLine("s");
    program.writeLine(typed);
    const int shownFirst = waitForEither(program, {AgainPrompt, ExitPrompt}, 20);
    EXPECT_GE(shownFirst, 0) << program.output();
    if (shownFirst == 0)
        program.writeLine("");
    EXPECT_TRUE(program.waitForOutput(ExitPrompt, 20)) << program.output();
    program.writeLine("");
    EXPECT_EQ(program.waitExit(), 0);
    const std::string& all = program.output();
    const std::size_t at = all.find(ChoicePrompt);
    std::string shown = at == std::string::npos ? all : all.substr(at);
    const std::size_t again = shown.find(AgainPrompt);
    if (again != std::string::npos)
    {
        const std::size_t lineStart = shown.rfind('\n', again - 2) + 1;
        EXPECT_EQ(shown.compare(lineStart, NotSavedText.size(), NotSavedText), 0)
            << "the choice is offered again after something else than a failed save: " << shown;
        EXPECT_EQ(shown.substr(again + AgainPrompt.size()), ExitPrompt) << "leaving the take did not close";
        shown.erase(again, AgainPrompt.size());
    }
    return shown;
}

static void expectTakeLength(double seconds, const Take& take)
{
    EXPECT_GE(seconds, take.seconds - TakeSlack) << "shorter than the take (" << take.seconds << " s)";
    EXPECT_LE(seconds, take.seconds + LibraryPollSeconds + TakeSlack) << "longer than the take (" << take.seconds
                                                                     << " s) and the library's last poll";
}

//------------------------------------------------------------------------------
// Recording, report, save and play
//------------------------------------------------------------------------------

TEST_F(Capture, SavesTheToneUnderTheNameAsTyped)
{
    Program program("capture", {}, dir());
    const Take take = record(program, 3.5);
    const Report report = readReport(program.output());
    ASSERT_FALSE(report.text.empty()) << "no report of 44100 samples per second, 1 channel: " << program.output();
    expectTakeLength(report.seconds, take);

    program.writeLine("s");
    ASSERT_TRUE(program.waitForOutput(FileNameLine)) << program.output();
    program.writeLine(" captured tone.wav");       // blanks belong to the name
    ASSERT_TRUE(program.waitForOutput(ExitPrompt, 20)) << program.output();
    program.writeLine("");
    EXPECT_EQ(program.waitExit(), 0);
    EXPECT_EQ(program.output(), RatePrompt + StartLine + RecordingLine + report.text + ChoicePrompt + FileNameLine +
                                    DoneLine + ExitPrompt);

    const Wave wave = readWave(dir() + "/ captured tone.wav");
    ASSERT_FALSE(wave.samples.empty()) << "nothing saved under \" captured tone.wav\"";
    EXPECT_EQ(wave.sampleRate, 44100);
    EXPECT_EQ(wave.channels, 1);
    EXPECT_EQ(wave.bitsPerSample, 16);
    EXPECT_NEAR(double(wave.samples.size()) / wave.sampleRate, report.seconds, 1e-4)
        << "the report's duration is not that of the saved sound";
    EXPECT_GT(rms(wave.samples), 1000.0) << "the recording is silent";
    EXPECT_NEAR(toneFrequency(wave.samples, wave.sampleRate), ToneFrequency, 5.0);
}

// The sink is silent when the recording starts and the tone starts into it
// half a second later: the saved sound must last as long as the take, and
// the tone must start in it where it started in the take and sound to its
// end. A recording that missed the take's first moments is short, and has
// the tone too early or from its first sample.
static const double ToneLead = 0.5;
static const double OnsetSlack = 0.05;      // the player's start on a busy machine

class CaptureTake : public CaptureScratch, public testing::WithParamInterface<double> {};

TEST_P(CaptureTake, KeepsTheWholeTakeFromItsFirstMoment)
{
    Program program("capture", {}, dir());
    std::unique_ptr<HelperProcess> player;
    double toneAt = 0;
    const Take take = record(program, GetParam(), [&](const Take& started) {
        pause(ToneLead - secondsSince(started.started));
        toneAt = secondsSince(started.started);
        player = std::make_unique<HelperProcess>(std::vector<std::string>{"paplay", tone()});
    });
    ASSERT_TRUE(player && player->started()) << "paplay could not start";
    program.writeLine("s");
    program.writeLine("take.wav");
    ASSERT_TRUE(program.waitForOutput(ExitPrompt, 20)) << program.output();
    player->stop();
    program.writeLine("");
    EXPECT_EQ(program.waitExit(), 0);

    const Wave wave = readWave(dir() + "/take.wav");
    ASSERT_EQ(wave.sampleRate, ToneRate) << "nothing saved, or not at 44100 samples per second";
    const double seconds = double(wave.samples.size()) / ToneRate;
    expectTakeLength(seconds, take);

    // A quarter of the tone's amplitude marks where it sounds.
    const int loud = 16383 / 4;
    const auto isLoud = [&](std::int16_t s) { return std::abs(int(s)) >= loud; };
    const auto first = std::find_if(wave.samples.begin(), wave.samples.end(), isLoud);
    ASSERT_NE(first, wave.samples.end()) << "the tone is not in the recording";
    const double onset = double(first - wave.samples.begin()) / ToneRate;
    const double end = double(std::find_if(wave.samples.rbegin(), wave.samples.rend(), isLoud).base() -
                              wave.samples.begin()) / ToneRate;
    std::cout << "take " << take.seconds << " s, recorded " << seconds << " s; tone started at " << toneAt
              << " s, heard from " << onset << " s to " << end << " s\n";
    EXPECT_GE(onset, toneAt - OnsetSlack) << "the tone starts too early: the take's start is missing";
    EXPECT_LE(onset, toneAt + OnsetSlack) << "the tone starts too late in the recording";
    EXPECT_NEAR(end, seconds, 0.01) << "the tone does not sound to the end of the recording";
}

INSTANTIATE_TEST_SUITE_P(Seconds, CaptureTake, testing::Values(1.05, 3.0));

// A save the library refuses ends with a line that names what was not
// saved, never "Done!", then the closing prompt as after any save.
struct FailedSaveCase
{
    const char* what;
    std::string typed;
    std::string shown;      // the name as the program quotes it
};

static void PrintTo(const FailedSaveCase& c, std::ostream* out) { *out << c.what; }

class CaptureFailedSave : public Capture, public testing::WithParamInterface<FailedSaveCase> {};

TEST_P(CaptureFailedSave, SaysTheSoundWasNotSavedAndEndsWithStatusZero)
{
    const FailedSaveCase& c = GetParam();
    fs::create_directory(dir() + "/taken.wav");     // a folder where the file should go
    Program program("capture", {}, dir());
    record(program, 2.0);
    EXPECT_EQ(saveAndEnd(program, c.typed),
              ChoicePrompt + FileNameLine + "The sound was not saved to \"" + c.shown + "\"\n" + ExitPrompt);

    std::vector<std::string> left;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir()))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"taken.wav", "tone.wav"})) << "a file was created";
}

INSTANTIATE_TEST_SUITE_P(Names, CaptureFailedSave, testing::Values(
    FailedSaveCase{"an empty name", "", ""},
    FailedSaveCase{"an extension the library cannot write", "sound.mp3", "sound.mp3"},
    FailedSaveCase{"a folder that does not exist", "missing/sound.wav", "missing/sound.wav"},
    // A folder stands where the file should be: even root cannot write it.
    FailedSaveCase{"a path that cannot be written", "taken.wav", "taken.wav"},
    FailedSaveCase{"a name outside printable ASCII, shown escaped", "\x1b[2J\xc3\xa9.mp3", "\\x1b[2J\\xc3\\xa9.mp3"}));

// A save the library calls a success while its writes fail: the file is
// read back, so the line says what happened. A file system of one page
// (4 KiB) fills during the write; a name that leads to /dev/full takes
// nothing at all.
struct FailedWriteCase
{
    const char* what;
    std::string typed;
    bool fullDisk;          // on the small file system, else a link to /dev/full
};

static void PrintTo(const FailedWriteCase& c, std::ostream* out) { *out << c.what; }

class CaptureFailedWrite : public Capture, public testing::WithParamInterface<FailedWriteCase> {};

// Makes the mount that holds the path private in this mount namespace, with
// every mount below it, and returns its mount point ("" when there is none).
// The nearest mount point at or above the path is the one: "/" on most
// machines, but not in a root entered with chroot, where "/" need not be a
// mount point at all (the kernel then refuses it with EINVAL).
static std::string makeHoldingMountPrivate(const std::string& path)
{
    for (fs::path at = fs::canonical(path);; at = at.parent_path())
    {
        if (mount(nullptr, at.c_str(), nullptr, MS_REC | MS_PRIVATE, nullptr) == 0)
            return at.string();
        if (errno != EINVAL || at == at.root_path())
            return "";
    }
}

TEST_P(CaptureFailedWrite, SaysTheSoundWasNotSaved)
{
    const FailedWriteCase& c = GetParam();
    const std::string disk = dir() + "/disk";
    struct Unmount
    {
        std::string path;
        ~Unmount()
        {
            if (!path.empty())
                umount2(path.c_str(), MNT_DETACH);
        }
    } unmount;
    if (c.fullDisk)
    {
        // NOTE: a mount namespace of this test process's own, which the
        // program started below inherits; the mount that holds the test's
        // folder is made private first (with all below it), so that the
        // small disk never shows anywhere else.
        if (unshare(CLONE_NEWNS) != 0)
            GTEST_SKIP() << "no mount namespace of the test's own here (it needs root): " << std::strerror(errno);
        const std::string holder = makeHoldingMountPrivate(dir());
        if (holder.empty())
            GTEST_SKIP() << "no mount point at or above " << dir() << " in this root: the small disk could not be kept private";
        ASSERT_TRUE(fs::create_directory(disk));
        ASSERT_EQ(mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=4k"), 0) << std::strerror(errno);
        unmount.path = disk;
    }
    else
        fs::create_symlink("/dev/full", dir() + "/" + c.typed);

    // NOTE: an OGG file of the tone starts with about 3.9 KB of headers and
    // grows by 1 to 2 KB a second, so a take of a fraction of a second fits
    // in the 4 KiB page; from about a second on it does not.
    Program program("capture", {}, dir());
    record(program, c.fullDisk ? 4.0 : 2.0);
    const Report report = readReport(program.output());
    ASSERT_GT(report.seconds, c.fullDisk ? 1.0 : 0.1) << "too short a take to fill the disk: " << program.output();
    EXPECT_EQ(saveAndEnd(program, c.typed),
              ChoicePrompt + FileNameLine + "The sound was not saved to \"" + c.typed + "\"\n" + ExitPrompt);
    if (c.fullDisk)
    {
        EXPECT_GT(fs::file_size(dir() + "/" + c.typed), 0u) << "nothing was written: the save failed before the disk filled";
    }
}

INSTANTIATE_TEST_SUITE_P(Writes, CaptureFailedWrite, testing::Values(
    FailedWriteCase{"a WAV file on a disk that fills", "disk/full.wav", true},
    FailedWriteCase{"an OGG file on a disk that fills", "disk/full.ogg", true},
    FailedWriteCase{"a FLAC file on a disk that fills", "disk/full.flac", true},
    FailedWriteCase{"a WAV name that leads to /dev/full", "devfull.wav", false},
    FailedWriteCase{"an OGG name that leads to /dev/full", "devfull.ogg", false}));

// Compressed formats, whose files are no copy of the samples, pass the
// reading back too: the save says "Done!" as for a WAV file.
class CaptureSavedFormat : public Capture, public testing::WithParamInterface<const char*> {};

TEST_P(CaptureSavedFormat, SaysDoneOnceTheFileIsReadBack)
{
    Program program("capture", {}, dir());
    record(program, 2.0);
    const Report report = readReport(program.output());
    ASSERT_GT(report.seconds, 0.1) << program.output();
    EXPECT_EQ(saveAndEnd(program, GetParam()), ChoicePrompt + FileNameLine + DoneLine + ExitPrompt);
    EXPECT_GT(fs::file_size(dir() + "/" + GetParam()), 1000u) << "hardly anything was written";
}

INSTANTIATE_TEST_SUITE_P(Formats, CaptureSavedFormat, testing::Values("take.ogg", "take.flac"));

//------------------------------------------------------------------------------
// A failed save keeps the take; saving over a file; pipes
//------------------------------------------------------------------------------

static std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

static std::string bytesOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

static void expectTheTake(const std::string& path, const Report& report)
{
    const Wave wave = readWave(path);
    EXPECT_EQ(wave.sampleRate, 44100) << path << " does not hold the take";
    EXPECT_EQ(wave.channels, 1);
    EXPECT_NEAR(double(wave.samples.size()) / ToneRate, report.seconds, 1e-4) << path << " is not the whole take";
}

// After a save into a folder that does not exist the choice is offered
// again: another name saves the take, p plays it, an empty line leaves it
// unsaved, any other answer asks once more.
struct AgainCase
{
    const char* what;
    std::vector<std::string> answers;
    std::string shownAfter;     // after the failed save's line; for a play, how it begins
    bool plays;
    const char* savedAs;        // nullptr: no file
};

static void PrintTo(const AgainCase& c, std::ostream* out) { *out << c.what; }

class CaptureAfterFailedSave : public Capture, public testing::WithParamInterface<AgainCase> {};

TEST_P(CaptureAfterFailedSave, OffersTheChoiceAgain)
{
    const AgainCase& c = GetParam();
    Program program("capture", {}, dir());
    record(program, 1.5);
    const Report report = readReport(program.output());
    ASSERT_GT(report.seconds, 0.1) << program.output();
    program.writeLine("s");
    program.writeLine("missing/take.wav");
    ASSERT_TRUE(program.waitForOutput(AgainPrompt, 20)) << "the take is not offered again: " << program.output();
    for (const std::string& answer : c.answers)
        program.writeLine(answer);
    ASSERT_TRUE(program.waitForOutput(ExitPrompt, 30)) << program.output();
    program.writeLine("");
    EXPECT_EQ(program.waitExit(), 0);

    const std::string failed = ChoicePrompt + FileNameLine + NotSavedText + "\"missing/take.wav\"\n";
    const std::string& shown = program.output();
    const std::size_t at = shown.find(failed);
    ASSERT_NE(at, std::string::npos) << shown;
    const std::string after = shown.substr(at + failed.size());
    if (c.plays)
    {
        EXPECT_EQ(after.compare(0, c.shownAfter.size(), c.shownAfter), 0) << after;
        EXPECT_EQ(after.substr(after.size() - (DoneLine + ExitPrompt).size()), DoneLine + ExitPrompt) << after;
    }
    else
        EXPECT_EQ(after, c.shownAfter);
    if (c.savedAs)
        expectTheTake(dir() + "/" + c.savedAs, report);
    std::vector<std::string> left{"tone.wav"};
    if (c.savedAs)
        left.push_back(c.savedAs);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(namesIn(dir()), left);
}

INSTANTIATE_TEST_SUITE_P(Answers, CaptureAfterFailedSave, testing::Values(
    AgainCase{"saved under another name", {"s", "take.wav"}, AgainPrompt + FileNameLine + DoneLine + ExitPrompt,
              false, "take.wav"},
    AgainCase{"a second failure, then left", {"s", "missing/again.wav", ""},
              AgainPrompt + FileNameLine + NotSavedText + "\"missing/again.wav\"\n" + AgainPrompt + ExitPrompt,
              false, nullptr},
    AgainCase{"played instead", {"p"}, AgainPrompt + "Playing... ", true, nullptr},
    AgainCase{"left unsaved after an answer that is none of the three", {"x", ""},
              AgainPrompt + AgainPrompt + ExitPrompt, false, nullptr}));

// A file system of one page (4 KiB) at the path, in a mount namespace of
// this test process's own, which the program started later inherits;
// mounts in it are made private first, so that the small disk never shows
// anywhere else.
class SmallDisk
{
public:
    explicit SmallDisk(const std::string& path)
    {
        if (unshare(CLONE_NEWNS) != 0)
        {
            reason_ = std::string("no mount namespace of the test's own here (it needs root): ") + std::strerror(errno);
            return;
        }
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 || !fs::create_directory(path) ||
            mount("tmpfs", path.c_str(), "tmpfs", 0, "size=4k") != 0)
        {
            reason_ = std::string("the small disk could not be mounted: ") + std::strerror(errno);
            return;
        }
        path_ = path;
    }
    ~SmallDisk()
    {
        if (!path_.empty())
            umount2(path_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool mounted() const { return !path_.empty(); }
    const std::string& reason() const { return reason_; }

private:
    std::string path_;
    std::string reason_;
};

// Saving over a file on a disk that fills keeps the old file as it was,
// and leaves nothing else behind.
TEST_F(Capture, SavingOverAFileOnADiskThatFillsKeepsTheOldFile)
{
    const std::string disk = dir() + "/disk";
    const SmallDisk small(disk);
    if (!small.mounted())
        GTEST_SKIP() << small.reason();
    writeTone(disk + "/old.wav", 0.01);     // 926 bytes: room is left, but not for a take
    const std::string old = bytesOf(disk + "/old.wav");
    ASSERT_FALSE(old.empty());

    Program program("capture", {}, dir());
    record(program, 2.0);
    const Report report = readReport(program.output());
    ASSERT_GT(report.seconds, 1.0) << "too short a take to fill the disk: " << program.output();
    EXPECT_EQ(saveAndEnd(program, "disk/old.wav"),
              ChoicePrompt + FileNameLine + "The sound was not saved to \"disk/old.wav\"\n" + ExitPrompt);
    EXPECT_TRUE(bytesOf(disk + "/old.wav") == old) << "the old file was changed";
    EXPECT_EQ(namesIn(disk), std::vector<std::string>{"old.wav"});
}

// A save over a file that succeeds replaces it whole, with the old file's
// permissions; a link to the file stays a link and the file it names gets
// the take.
struct OverwriteCase
{
    const char* what;
    std::string typed;
    std::string file;       // where the old file is, under the scratch folder
};

static void PrintTo(const OverwriteCase& c, std::ostream* out) { *out << c.what; }

class CaptureOverwrite : public Capture, public testing::WithParamInterface<OverwriteCase> {};

TEST_P(CaptureOverwrite, ReplacesTheFileWholeWithItsPermissions)
{
    const OverwriteCase& c = GetParam();
    fs::create_directory(dir() + "/kept");
    writeTone(dir() + "/" + c.file, 0.01);
    fs::permissions(dir() + "/" + c.file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    if (c.typed != c.file)
        fs::create_symlink(c.file, dir() + "/" + c.typed);

    Program program("capture", {}, dir());
    record(program, 1.5);
    const Report report = readReport(program.output());
    ASSERT_GT(report.seconds, 0.1) << program.output();
    EXPECT_EQ(saveAndEnd(program, c.typed), ChoicePrompt + FileNameLine + DoneLine + ExitPrompt);
    expectTheTake(dir() + "/" + c.file, report);
    EXPECT_EQ(fs::status(dir() + "/" + c.file).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    if (c.typed != c.file)
    {
        EXPECT_TRUE(fs::is_symlink(dir() + "/" + c.typed)) << "the link was replaced by a file";
    }
    EXPECT_EQ(namesIn(dir() + "/kept"), std::vector<std::string>{"old.wav"}) << "something was left beside the file";
}

INSTANTIATE_TEST_SUITE_P(Files, CaptureOverwrite, testing::Values(
    OverwriteCase{"the file itself", "kept/old.wav", "kept/old.wav"},
    OverwriteCase{"a link to it", "link.wav", "kept/old.wav"}));

// A pipe that no program reads is given up after a bound, and the take is
// offered again.
TEST_F(Capture, APipeWithoutAReaderIsGivenUp)
{
    ASSERT_EQ(mkfifo((dir() + "/pipe.wav").c_str(), 0600), 0) << std::strerror(errno);
    Program program("capture", {}, dir());
    record(program, 1.0);
    program.writeLine("s");
    program.writeLine("pipe.wav");
    ASSERT_TRUE(program.waitForOutput(AgainPrompt, 30)) << "the save waits for a reader: " << program.output();
    const std::string& shown = program.output();
    EXPECT_EQ(shown.substr(shown.find(ChoicePrompt)), ChoicePrompt + FileNameLine +
              "Nothing read from \"pipe.wav\" within 5 seconds.\nThe sound was not saved to \"pipe.wav\"\n" + AgainPrompt);
    program.writeLine("");
    ASSERT_TRUE(program.waitForOutput(ExitPrompt)) << program.output();
    program.writeLine("");
    EXPECT_EQ(program.waitExit(), 0);
}

// A pipe with a reader gets the whole file, its header finished (the
// library seeks back to write the sizes, which a pipe cannot take), and is
// not read back: the program says how many bytes went.
TEST_F(Capture, APipeWithAReaderGetsTheWholeFileWithoutAReadBack)
{
    const std::string pipe = dir() + "/pipe.wav";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0) << std::strerror(errno);
    const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0) << std::strerror(errno);
    Program program("capture", {}, dir());
    record(program, 2.0);
    const Report report = readReport(program.output());
    ASSERT_GT(report.seconds, 0.1) << program.output();
    program.writeLine("s");
    program.writeLine("pipe.wav");

    // Read until the writer has come and gone.
    std::string received;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline)
    {
        pollfd ready = {reader, POLLIN, 0};
        poll(&ready, 1, 50);
        char buffer[65536];
        const ssize_t n = read(reader, buffer, sizeof buffer);
        if (n > 0)
            received.append(buffer, std::size_t(n));
        else if (n == 0 && !received.empty())
            break;
        else if (n == 0)
            program.waitForOutput(ExitPrompt, 0.05);    // no writer yet
    }
    close(reader);
    ASSERT_TRUE(program.waitForOutput(ExitPrompt, 20)) << "the save did not end: " << program.output();
    program.writeLine("");
    EXPECT_EQ(program.waitExit(), 0);
    const std::string& shown = program.output();
    EXPECT_EQ(shown.substr(shown.find(ChoicePrompt)),
              ChoicePrompt + FileNameLine + std::to_string(received.size()) +
                  " bytes were written to \"pipe.wav\"; a pipe or a device cannot be read back to check them.\n" +
                  DoneLine + ExitPrompt);
    std::ofstream(dir() + "/received.wav", std::ios::binary) << received;
    expectTheTake(dir() + "/received.wav", report);
    const Wave wave = readWave(dir() + "/received.wav");
    EXPECT_EQ(little(std::vector<char>(received.begin(), received.end()), 40, 4), wave.samples.size() * 2)
        << "the header does not give the data's size";
}

// Enter twice at once: the recorder stops before its first delivery. The
// take is reported as empty in place of the figures (the library would
// give its rate as 0), and saving it makes no file.
TEST_F(Capture, AnEmptyTakeIsReportedAsSuchAndNotSaved)
{
    for (int attempt = 1; attempt <= 3; ++attempt)
    {
        fs::remove(dir() + "/empty.wav");   // what a take with samples saved
        Program program("capture", {}, dir());
        program.write("44100\n\n\ns\nempty.wav\n\n");
        EXPECT_EQ(program.waitExit(20), 0);
        const std::string& shown = program.output();
        if (shown.find(" 44100 samples / seconds\n") != std::string::npos)
            continue;       // the recorder was quicker than the two Enters: try again
        EXPECT_EQ(shown, RatePrompt + StartLine + RecordingLine + "Sound information: no sample was recorded\n" +
                             ChoicePrompt + FileNameLine + "The sound was not saved to \"empty.wav\"\n" + ExitPrompt);
        EXPECT_FALSE(fs::exists(dir() + "/empty.wav")) << "a file was made for a take without a sample";
        return;
    }
    GTEST_SKIP() << "the recorder delivered samples before the second Enter in every attempt";
}

// The play branch prints a position every tenth of a second. The library's
// playing position moves in its mixing steps (1024 samples, 23 ms, by
// default), so a step of a tenth of a second reads 0.093 or 0.116 s, and a
// busy machine makes a few steps longer (a late wake-up), never most.
static const double ProgressStep = 0.1;
static const double StepSlackBelow = 0.015;
static const double StepSlackAbove = 0.03;

class CapturePlayback : public Capture, public testing::WithParamInterface<const char*> {};

TEST_P(CapturePlayback, PrintsRisingPositionsEveryTenthOfASecondThenDone)
{
    Program program("capture");
    record(program, 3.0);
    const Report report = readReport(program.output());
    ASSERT_FALSE(report.text.empty()) << program.output();
    ASSERT_GT(report.seconds, 0.5) << "too short a recording to watch it play";

    program.writeLine(GetParam());
    ASSERT_TRUE(program.waitForOutput(ExitPrompt, 30)) << program.output();
    const std::string& shown = program.output();
    const std::size_t afterChoice = shown.find(ChoicePrompt) + ChoicePrompt.size();
    const std::size_t done = shown.rfind(DoneLine + ExitPrompt);
    ASSERT_NE(done, std::string::npos) << shown;
    EXPECT_EQ(done + DoneLine.size() + ExitPrompt.size(), shown.size()) << "text after the closing prompt";

    // Nothing but progress lines between the answer and "Done!".
    static const std::string Head = "Playing... ", Tail = " sec";
    const std::string progress = shown.substr(afterChoice, done - afterChoice);
    EXPECT_TRUE(progress.empty() || progress.back() == '\n') << "the last progress line has no line end";
    std::istringstream lines(progress);
    std::vector<double> positions;
    for (std::string line; std::getline(lines, line);)
    {
        const bool framed = line.size() == Head.size() + 16 + Tail.size() && line.compare(0, Head.size(), Head) == 0 &&
                            line.compare(Head.size() + 16, Tail.size(), Tail) == 0;
        const double position = framed ? secondsIn(line.substr(Head.size(), 16)) : -1;
        ASSERT_GE(position, 0.0) << "not a progress line: " << line;
        positions.push_back(position);
    }

    // One line each tenth of a second of sound, each at or after the one
    // before; the typical step is the median.
    ASSERT_GE(positions.size(), std::size_t(report.seconds * 10 / 2)) << progress;
    EXPECT_LT(positions.front(), 0.2);
    std::vector<double> steps;
    for (std::size_t i = 1; i < positions.size(); ++i)
    {
        EXPECT_GE(positions[i], positions[i - 1]) << "line " << i << " goes back";
        steps.push_back(positions[i] - positions[i - 1]);
    }
    std::nth_element(steps.begin(), steps.begin() + std::ptrdiff_t(steps.size() / 2), steps.end());
    const double medianStep = steps[steps.size() / 2];
    EXPECT_GE(medianStep, ProgressStep - StepSlackBelow) << "positions come faster than every tenth of a second";
    EXPECT_LE(medianStep, ProgressStep + StepSlackAbove) << "positions come slower than every tenth of a second";
    EXPECT_GT(positions.back(), report.seconds * 0.6);
    EXPECT_LE(positions.back(), report.seconds + 0.01);

    program.writeLine("");
    EXPECT_EQ(program.waitExit(), 0);
}

// Every answer but a lower-case s plays.
INSTANTIATE_TEST_SUITE_P(Answers, CapturePlayback, testing::Values("p", "", "S"));

// The play-back goes to the default sink, where a user hears it, recorded
// from its monitor; the tone that was recorded has stopped by then. The
// recording is the tone throughout, so what is heard is one loud stretch
// with sharp edges; it must last as long as the sound that was recorded,
// its last samples included, and not much longer. OpenAL Soft 1.19
// (Debian 12) stops at the last sample; 1.24 (Debian 13) plays on by 2 to
// 16 ms, to the end of a mixing period, so releases after 1.19 may run
// that much longer.
// NOTE: whether a tail would be lost depends on where the sound ends
// between two polls of its status, so the play-back is heard three times.
// On PipeWire what is heard comes and goes by some 5 ms either way: 5.4 ms
// short to 7.4 ms long in 18 rounds at rest, also with Enter held back
// until the sound had been heard to its end. The short side allows 10 ms
// there.
static const double PlaybackShortBy = 0.005;
static const double PlaybackShortByOnPipeWire = 0.010;
static const double PlaybackLongByUpTo119 = 0.005;
static const double PlaybackLongBy = 0.020;
static const double SilenceBeforePlayback = 0.2;

// The release of OpenAL Soft that the programs play through ({1, 24} for
// 1.24.2), from the version of a context on the default device ("1.1
// ALSOFT 1.24.2"); {0, 0} when there is none.
static std::pair<int, int> openalSoftVersion()
{
    std::pair<int, int> version{0, 0};
    ALCdevice* device = alcOpenDevice(nullptr);
    ALCcontext* context = device ? alcCreateContext(device, nullptr) : nullptr;
    if (context && alcMakeContextCurrent(context))
    {
        const char* text = alGetString(AL_VERSION);
        const char* soft = text ? std::strstr(text, "ALSOFT ") : nullptr;
        if (soft && std::sscanf(soft, "ALSOFT %d.%d", &version.first, &version.second) != 2)
            version = {0, 0};
        alcMakeContextCurrent(nullptr);
    }
    if (context)
        alcDestroyContext(context);
    if (device)
        alcCloseDevice(device);
    return version;
}

TEST_F(Capture, PlayBackIsHeardToTheLastSample)
{
    MonitorRecording recording(DefaultDevice::current(DefaultDevice::Sink), dir() + "/heard.raw");
    ASSERT_TRUE(recording.started());
    const double longBy = openalSoftVersion() <= std::make_pair(1, 19) ? PlaybackLongByUpTo119 : PlaybackLongBy;
    const double shortBy = onPipeWire() ? PlaybackShortByOnPipeWire : PlaybackShortBy;
    // A quarter of the tone's amplitude marks its edges to a fraction of a
    // millisecond.
    const int loud = 16383 / 4;

    for (int round = 1; round <= 3; ++round)
    {
        if (round > 1)
            startTone();
        Program program("capture");
        record(program, 2.5);
        const Report report = readReport(program.output());
        ASSERT_GT(report.seconds, 0.1) << "too short a recording: " << program.output();
        stopTone();
        ASSERT_TRUE(recording.waitForSilence(SilenceBeforePlayback, loud)) << "the recorded tone did not stop";
        const std::size_t before = recording.recordedSamples();
        program.writeLine("p");
        ASSERT_TRUE(program.waitForOutput(DoneLine + ExitPrompt, 30)) << program.output();
        program.writeLine("");
        EXPECT_EQ(program.waitExit(), 0);

        // The monitor goes on delivering (silence) after the program has
        // ended; half a second more of it holds any tail still on its way.
        const std::size_t atExit = recording.recordedSamples();
        recording.waitForMore(0.5, 20);
        const std::vector<std::int16_t> all = recording.samples();
        ASSERT_GE(all.size(), atExit + ToneRate / 2) << "the monitor recorder stopped delivering";
        const std::vector<std::int16_t> heard(all.begin() + std::ptrdiff_t(before), all.end());

        std::size_t first = 0, last = heard.size();
        while (first < heard.size() && std::abs(int(heard[first])) < loud)
            ++first;
        while (last > first && std::abs(int(heard[last - 1])) < loud)
            --last;
        ASSERT_LT(first, last) << "nothing was heard in round " << round;
        const double seconds = double(last - first) / ToneRate;
        std::cout << "round " << round << ": heard " << seconds << " s of a " << report.seconds << " s recording\n";
        EXPECT_GE(seconds, report.seconds - shortBy)
            << "round " << round << ": the play-back lost the end of the recording";
        EXPECT_LE(seconds, report.seconds + longBy) << "round " << round << ": the play-back ran past the recording";
    }
}

//------------------------------------------------------------------------------
// Rates and end of input
//------------------------------------------------------------------------------

class CaptureRefusedRate : public testing::TestWithParam<const char*> {};

TEST_P(CaptureRefusedRate, EndsWithRecordingFailedAndStatusZero)
{
    Program program("capture");
    program.writeLine(GetParam());
    program.writeLine("");
    EXPECT_EQ(program.waitExit(20), 0);
    EXPECT_EQ(program.output(), RatePrompt + StartLine + "Recording failed!\n");
}

// Zero, far above what the daemon takes, and -1, whose low 32 bits are the
// largest unsigned rate.
INSTANTIATE_TEST_SUITE_P(Rates, CaptureRefusedRate, testing::Values("0", "1000000", "-1"));

TEST(CaptureRatePrompt, BlankLinesAreSkippedAndOtherRepliesAskedAgain)
{
    Program program("capture");
    program.write("\n   \nabc\n\n44100Hz\n 0 rest\n\n");
    EXPECT_EQ(program.waitExit(20), 0);
    // Rate 0 is refused, which ends the run right after the rate was taken.
    EXPECT_EQ(program.output(), RatePrompt + NotANumber + RatePrompt + NotANumber + RatePrompt + StartLine +
                                    "Recording failed!\n");
}

struct EndCase
{
    const char* typed;
    std::string shownLast;      // how the transcript ends
};

static void PrintTo(const EndCase& c, std::ostream* out) { *out << testing::PrintToString(std::string(c.typed)); }

class CaptureEndOfInput : public testing::TestWithParam<EndCase> {};

TEST_P(CaptureEndOfInput, EndsWithStatusZero)
{
    Program program("capture");
    program.write(GetParam().typed);
    program.closeInput();
    EXPECT_EQ(program.waitExit(20), 0);
    const std::string& shown = program.output();
    const std::string& last = GetParam().shownLast;
    ASSERT_GE(shown.size(), last.size()) << shown;
    EXPECT_EQ(shown.substr(shown.size() - last.size()), last) << shown;
}

// The Enter waits return at end of input, so the recording stops at once;
// the next question then ends the program. (Such a take is mostly empty;
// the report of an empty take has a test of its own.)
INSTANTIATE_TEST_SUITE_P(Questions, CaptureEndOfInput, testing::Values(
    EndCase{"", RatePrompt},
    EndCase{"\n  \n", RatePrompt},
    EndCase{"abc\n", RatePrompt + NotANumber + RatePrompt},
    EndCase{"44100\n", "\n" + ChoicePrompt},
    EndCase{"44100\n\n\ns\n", ChoicePrompt + FileNameLine}));
