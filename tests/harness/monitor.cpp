// monitor.cpp - see monitor.h.

#include "monitor.h"

#include "harness.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace harness {

// Starts audio helper programs, points them at sinks and measures what was recorded. Recordings
// travel through a file: parec writes raw samples as a child process, and the wait functions and
// samples() poll that file from the test, sharing no other state with the child. The pactl calls
// go through commandOutput(), where empty output stands for failure. NullSink and DefaultDevice
// change the daemon in their constructors and undo it in their destructors. dominantTone() and
// soundingIn() work purely on samples already read.
HelperProcess::HelperProcess(const std::vector<std::string>& argv, const std::string& outPath)
{
    // The arguments are prepared before fork: the child only redirects and
    // replaces itself.
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    // execvp finds the end of the arguments by this null entry. The other pointers refer into
    // argv's strings, which outlive the call.
    args.push_back(nullptr);
    // If fork fails, pid_ is -1, so started() is false and stop() has nothing to signal.
    pid_ = fork();
    if (pid_ == 0)
    {
        FILE* out = std::fopen(outPath.c_str(), "wb");
        if (!out)
            _exit(127);
        dup2(fileno(out), 1);
        execvp(args[0], args.data());
        // Reached only when execvp fails. _exit skips the exit handlers and stdio buffers copied
        // from the test process, which would otherwise run or be flushed a second time.
        _exit(127);
    }
}

void HelperProcess::stop()
{
    if (pid_ > 0)
    {
        ::kill(pid_, SIGTERM);
        // Reaping also means that the helper writes nothing more to its output file once stop()
        // returns.
        waitpid(pid_, nullptr, 0);
    }
    // Makes a second stop(), such as the destructor's after an explicit one, do nothing instead of
    // signalling a process id that may have been reused.
    pid_ = -1;
}

static std::vector<std::string> parecArguments(const std::string& sink, int latencyMs)
{
    std::vector<std::string> argv = {"parec", "--device=" + sink + ".monitor", "--format=s16le",
                                     "--rate=" + std::to_string(MonitorRate), "--channels=1", "--raw"};
    if (latencyMs == DaemonsDefaultLatency)
        latencyMs = onPipeWire() ? MonitorLatencyMs : 0;
    if (latencyMs > 0)
        argv.push_back("--latency-msec=" + std::to_string(latencyMs));
    return argv;
}

MonitorRecording::MonitorRecording(const std::string& sink, const std::string& path, int latencyMs)
    : path_(path), parec_(parecArguments(sink, latencyMs), path)
{
}

std::size_t MonitorRecording::recordedSamples() const
{
    struct stat info;
    // Two bytes make one mono sample, so 88200 bytes are 44100 samples, one second. A file that
    // does not exist yet counts as empty, and a half-written last sample is rounded away.
    return stat(path_.c_str(), &info) == 0 ? static_cast<std::size_t>(info.st_size) / 2 : 0;
}

bool MonitorRecording::waitForMore(double seconds, double timeoutSeconds) const
{
    // The target is fixed once, from the length at the call: 0.5 s asks for 22050 further samples,
    // whatever was recorded before.
    const std::size_t target = recordedSamples() + static_cast<std::size_t>(seconds * MonitorRate);
    for (double waited = 0; waited < timeoutSeconds; waited += 0.02)
    {
        if (recordedSamples() >= target)
            return true;
        pause(0.02);
    }
    return false;
}

bool MonitorRecording::waitForSilence(double seconds, int loud, double timeoutSeconds) const
{
    const std::size_t span = static_cast<std::size_t>(seconds * MonitorRate);
    for (double waited = 0; waited < timeoutSeconds; waited += 0.02)
    {
        const std::vector<std::int16_t> all = samples();
        // The size check must come first: with fewer than span samples, end() - span would point
        // before the beginning. A recording that is still too short therefore counts as not yet
        // silent.
        if (all.size() >= span &&
            std::all_of(all.end() - std::ptrdiff_t(span), all.end(), [&](std::int16_t s) { return std::abs(int(s)) < loud; }))
            return true;
        pause(0.02);
    }
    return false;
}

std::vector<std::int16_t> MonitorRecording::samples() const
{
    return readRawSamples(path_);
}

// What tools/session.sh loads for the default sink: its second null sink
// and the latency the loopback into it asks for.
static const char* const PaceSink = "demo_pace";
static const int PaceLatencyMs = 20;

NullSink::NullSink(const std::string& name) : name_(name)
{
    const std::vector<std::string> loads = {
        "module-null-sink sink_name=" + name,
        "module-loopback source=" + name + ".monitor sink=" + PaceSink + " latency_msec=" +
            std::to_string(PaceLatencyMs) + " source_dont_move=true sink_dont_move=true"};
    // The order matters: the loopback names the null sink's monitor as its source, so that sink
    // must exist first.
    for (const std::string& arguments : loads)
    {
        const std::string module = commandOutput("pactl load-module " + arguments + " 2>/dev/null");
        // Returning leaves loaded_ false but keeps the modules loaded so far in modules_, and the
        // destructor still unloads them.
        if (module.empty())
            return;
        modules_.push_back(module.substr(0, module.find('\n')));
    }
    // The sink rendered up to 2 s ahead before the loopback came; one that
    // resumes starts again from now.
    commandOutput("pactl suspend-sink " + name + " 1 && pactl suspend-sink " + name + " 0");
    loaded_ = true;
}

NullSink::~NullSink()
{
    // Last loaded, first unloaded: the loopback goes before the sink it reads from.
    for (auto module = modules_.rbegin(); module != modules_.rend(); ++module)
        commandOutput("pactl unload-module " + *module);
}

static const char* pactlKind(DefaultDevice::Kind kind) { return kind == DefaultDevice::Sink ? "sink" : "source"; }

std::string DefaultDevice::current(Kind kind)
{
    const std::string name = commandOutput(std::string("pactl get-default-") + pactlKind(kind) + " 2>/dev/null");
    return name.substr(0, name.find('\n'));
}

// previous_ is read in the initializer list, before the body changes the default; read later, it
// would hold the new name.
DefaultDevice::DefaultDevice(Kind kind, const std::string& name) : kind_(pactlKind(kind)), previous_(current(kind))
{
    commandOutput("pactl set-default-" + kind_ + " '" + name + "' 2>/dev/null");
    // commandOutput() gives no exit status, so success is judged by asking the daemon for its
    // default again.
    set_ = current(kind) == name;
}

DefaultDevice::~DefaultDevice()
{
    if (!previous_.empty())
        commandOutput("pactl set-default-" + kind_ + " '" + previous_ + "' 2>/dev/null");
}

std::vector<std::int16_t> readRawSamples(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A recording read while it grows may end in half a sample; the division drops that odd byte.
    std::vector<std::int16_t> samples(bytes.size() / 2);
    if (!samples.empty())       // an empty vector's data() may be null, which memcpy must not get
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

std::string commandOutput(const std::string& command)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[256];
    // A line longer than the buffer arrives in several pieces, which are joined again here. If
    // popen fails, the result is empty.
    while (pipe && std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    if (pipe)
        pclose(pipe);
    return output;
}

bool onPipeWire()
{
    // Asked once: a test process meets one daemon, and the question takes
    // pactl's time, which must not fall between a test's clock and a player.
    static const bool pipeWire = commandOutput("pactl info").find("on PipeWire") != std::string::npos;
    return pipeWire;
}

// Power of one frequency in a block (Goertzel).
static double powerAt(const std::int16_t* block, int size, double hz)
{
    const double coefficient = 2 * std::cos(2 * M_PI * hz / MonitorRate);
    double s1 = 0, s2 = 0;
    for (int i = 0; i < size; ++i)
    {
        const double s0 = block[i] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // Squared magnitude, without phase. It grows with block length, so values compare only between
    // blocks of equal size.
    return s1 * s1 + s2 * s2 - coefficient * s1 * s2;
}

Heard dominantTone(const std::vector<std::int16_t>& samples)
{
    const int size = 4096;
    const double NearSilence = 300;
    Heard heard;
    std::size_t loudest = 0;
    // Only full blocks count, each about 93 ms. A recording shorter than 4096 samples leaves both
    // hz and rms at 0.
    for (std::size_t start = 0; start + size <= samples.size(); start += size)
    {
        double sum = 0;
        for (int i = 0; i < size; ++i)
            sum += double(samples[start + i]) * samples[start + i];
        const double rms = std::sqrt(sum / size);
        if (rms > heard.rms)
        {
            heard.rms = rms;
            loudest = start;
        }
    }
    if (heard.rms < NearSilence)
        return heard;
    double best = 0;
    // Tries 761 frequencies. A block of this length separates tones about 10.8 Hz apart, so 5 Hz
    // steps do not jump over a peak.
    for (double hz = 200; hz <= 4000; hz += 5)
    {
        const double power = powerAt(samples.data() + loudest, size, hz);
        if (power > best)
        {
            best = power;
            heard.hz = hz;
        }
    }
    return heard;
}

void writeSine(const std::string& path, double hz, std::int16_t level, double seconds)
{
    std::vector<std::int16_t> sine(std::size_t(MonitorRate * seconds));
    // level is the peak, not the RMS: a level of 10000 gives an RMS of about 7071.
    for (std::size_t i = 0; i < sine.size(); ++i)
        sine[i] = static_cast<std::int16_t>(level * std::sin(2 * M_PI * hz * double(i) / MonitorRate));
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(sine.data()), long(sine.size() * 2));
}

std::vector<std::string> pacat(const std::string& sink, const std::string& path)
{
    std::vector<std::string> command = {"pacat", "--device=" + sink, "--format=s16le",
                                        "--rate=" + std::to_string(MonitorRate), "--channels=1"};
    // NOTE: a short latency only where the daemon would otherwise buffer
    // what the player gives it first: PulseAudio plays a player's stream
    // from its start, and a player asking for 20 ms there may run short on
    // a busy machine, leaving gaps in the take.
    if (onPipeWire())
        command.push_back("--latency-msec=" + std::to_string(MonitorLatencyMs));
    command.push_back(path);
    return command;
}

Sounding soundingIn(const std::vector<std::int16_t>& samples, std::int16_t humLevel, std::int16_t toneLevel)
{
    int peak = 0;
    for (std::int16_t s : samples)
        peak = std::max(peak, std::abs(int(s)));
    // With humLevel 1000, toneLevel 9000 and a peak of 8000, the hum is expected at 800, so a
    // sample sounds from 200 and is loud from 4000.
    const int sounding = peak * humLevel / (toneLevel + humLevel) / 4, loud = peak / 2;
    const std::size_t gap = MonitorRate / 500;
    Sounding result;
    std::size_t count = 0, last = 0;
    bool any = false;
    for (std::size_t i = 0; i < samples.size(); ++i)
    {
        if (std::abs(int(samples[i])) < sounding)
            continue;
        // A sine passes through zero, so quiet samples between two sounding ones up to 88 apart
        // are counted too: index 100 then 103 adds 3. After a longer gap only the new sample adds
        // 1, leaving the silence out.
        count += any && i - last <= gap ? i - last : 1;
        // loudAfter starts at -1, so only the first loud sample sets it; it stays negative if none
        // is found.
        if (result.loudAfter < 0 && std::abs(int(samples[i])) >= loud)
            result.loudAfter = double(count) / MonitorRate;
        any = true;
        last = i;
    }
    result.seconds = double(count) / MonitorRate;
    return result;
}

}  // namespace harness
