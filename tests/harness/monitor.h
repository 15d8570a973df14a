// monitor.h - what a sink of the audio daemon plays, heard the way a
// listener would: parec records the sink's monitor into a raw file (signed
// 16-bit, mono, 44100 Hz) that the test reads back while it grows; and the
// daemon's other helper programs (pacat, pactl) run from tests.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace harness {

// The rate of every monitor recording, in samples per second.
static const int MonitorRate = 44100;

// A helper program from PATH (pacat, parec) with its standard output into a
// file; ended (SIGTERM, then reaped) by stop() or the destructor.
class HelperProcess
{
public:
    explicit HelperProcess(const std::vector<std::string>& argv, const std::string& outPath = "/dev/null");
    ~HelperProcess() { stop(); }
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    // Whether it could be started at all (fork succeeded).
    bool started() const { return pid_ > 0; }
    void stop();

private:
    pid_t pid_ = -1;
};

// parec on <sink>.monitor from construction to stop(), its samples into the
// file at path. latencyMs asks parec for that latency (0: parec's own), so
// that the file grows in small steps. By default it asks for 20 ms on
// PipeWire, whose PulseAudio server hands a recorder that asks nothing its
// samples in blocks of a second or more, and nothing on PulseAudio, which
// hands them over as they sound (and where a recorder asking 20 ms may
// miss some on a busy machine).
static const int MonitorLatencyMs = 20;
static const int DaemonsDefaultLatency = -1;
class MonitorRecording
{
public:
    MonitorRecording(const std::string& sink, const std::string& path, int latencyMs = DaemonsDefaultLatency);

    bool started() const { return parec_.started(); }
    // Samples in the file so far.
    std::size_t recordedSamples() const;
    // Waits until the recording holds seconds more than it does now; false
    // on timeout.
    bool waitForMore(double seconds, double timeoutSeconds = 10) const;
    // Waits until the last seconds of the recording are quieter than loud
    // (every sample); false on timeout.
    bool waitForSilence(double seconds, int loud, double timeoutSeconds = 10) const;
    // The whole recording so far.
    std::vector<std::int16_t> samples() const;
    void stop() { parec_.stop(); }

private:
    std::string path_;
    HelperProcess parec_;
};

// A null sink of the test's own on the audio daemon, unloaded again by the
// destructor. Its monitor is paced like the session's default sink (see
// tools/session.sh): a loopback from it into the session's demo_pace sink
// keeps it rendering in small steps, so that a program recording it hears
// it from its first moment, as it would a microphone.
class NullSink
{
public:
    explicit NullSink(const std::string& name);
    ~NullSink();
    NullSink(const NullSink&) = delete;
    NullSink& operator=(const NullSink&) = delete;

    // Whether the sink and its pacing loopback were loaded.
    bool loaded() const { return loaded_; }
    const std::string& name() const { return name_; }
    std::string monitor() const { return name_ + ".monitor"; }

private:
    std::string name_;
    std::vector<std::string> modules_;
    bool loaded_ = false;
};

// The audio daemon's default sink or source made the one named for as long
// as this lives, and the earlier one set back after: the device a program
// plays into or records from when it names none. Tests choose a program's
// devices this way, as a user does in the desktop's sound settings (or with
// pactl set-default-sink/-source): OpenAL Soft 1.24 opens the default
// source by its name, so PULSE_SOURCE no longer reaches it, and its
// PipeWire backend reads neither PULSE_SOURCE nor PULSE_SINK. Every program
// that names no device follows the default, so a test that sets it holds
// the audio lock.
class DefaultDevice
{
public:
    enum Kind { Sink, Source };
    DefaultDevice(Kind kind, const std::string& name);
    ~DefaultDevice();
    DefaultDevice(const DefaultDevice&) = delete;
    DefaultDevice& operator=(const DefaultDevice&) = delete;

    // Whether the daemon took it.
    bool set() const { return set_; }
    // The default sink or source now.
    static std::string current(Kind kind);

private:
    std::string kind_;                  // "sink" or "source", as pactl spells it
    std::string previous_;
    bool set_ = false;
};

// Raw signed 16-bit samples of this machine's byte order from a file;
// empty when there is none.
std::vector<std::int16_t> readRawSamples(const std::string& path);

// The standard output of a shell command (pactl, mkdir, ...).
std::string commandOutput(const std::string& command);

// Whether the audio daemon is PipeWire's PulseAudio server ("Server Name:
// PulseAudio (on PipeWire ...)" in pactl's report) rather than PulseAudio.
bool onPipeWire();

// What a listener hears in a recording at the monitor's rate: the loudness
// (RMS) of its loudest block of 4096 samples, and that block's strongest
// frequency (200 Hz to 4 kHz, 5 Hz steps; 0 when it is near silence). One
// block, not the whole sound: a short silence a busy daemon plays changes
// neither.
struct Heard
{
    double hz = 0;
    double rms = 0;
};
Heard dominantTone(const std::vector<std::int16_t>& samples);

// A take as the audio tests play it: a quiet hum throughout and a loud
// tone from some way into it, each from a raw file of a sine (the
// monitor's format) that pacat plays into a sink, asking on PipeWire for
// the monitor's latency: what it plays sounds from the moment it starts, not after a
// buffer of its own (PipeWire's server fills one of a second or more).
void writeSine(const std::string& path, double hz, std::int16_t level, double seconds);
std::vector<std::string> pacat(const std::string& sink, const std::string& path);

// Where such a take sounds in a recording of it: its sounding samples
// (split wherever it is silent for 2 ms; a busy daemon may play a short
// silence, which adds nothing), and how many of them come before the first
// that is as loud as the tone. The levels are taken against the loudest
// sample, hum and tone together: a playback is quieter than what was
// recorded.
struct Sounding
{
    double seconds = 0;
    double loudAfter = -1;
};
Sounding soundingIn(const std::vector<std::int16_t>& samples, std::int16_t humLevel, std::int16_t toneLevel);

}  // namespace harness
