// test_launcher.cpp - ./demo run as a user meets it: the program's exit
// status passed on; a window program given the environment of its pictures
// (a value the user set kept); a private display or audio daemon started
// when none is reachable and nothing left running when the run ends, on
// Ctrl-C too, whatever $TMPDIR holds (a blank, a $(...), which is a name and
// never a command); a misspelt name answered with the nearest program; only
// what the program needs built and installed, and nothing said when there is
// nothing to build; a read-only clone running its build; two runs at once
// waiting for one build.
//
// Each test runs the launcher in a scratch copy of it (demo, tools/,
// programs.txt, CMakePresets.json) whose project is the stand-in in
// stand_in/: every program a script that reports how it was started, built
// by the real cmake in a few seconds. cmake and dpkg-query are seen through
// stand-ins on PATH that write down what they were asked.

#include "harness.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace harness;
namespace fs = std::filesystem;

static const char* const DemoPrefix = "demo: ";
static const double RunSeconds = 60;     // a run of the stand-in, private servers included
static const char* const ProbeSection = "# The launcher's own probe";   // in stand_in/CMakeLists.txt
static const char* const TestPackages[] = {"libgtest-dev", "libx11-dev", "libxtst-dev", "libxfixes-dev", "libopenal-dev"};

//------------------------------------------------------------------------------
// Files and processes
//------------------------------------------------------------------------------

static std::string readFile(const fs::path& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

static std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Waits until the condition holds; false when the timeout passes first.
static bool waitUntil(const std::function<bool()>& condition, double timeoutSeconds)
{
    const auto deadline = std::chrono::steady_clock::now() + Seconds(timeoutSeconds);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The process runs (one that has ended but is not yet reaped does not).
static bool running(const std::string& pid)
{
    if (pid.empty())
        return false;
    const std::string stat = readFile("/proc/" + pid + "/stat");
    const std::size_t end = stat.rfind(") ");
    return end != std::string::npos && stat.compare(end + 2, 1, "Z") != 0;
}

// What a stand-in program wrote about its start: key=value lines, its
// environment as "env KEY" keys.
struct Report
{
    std::map<std::string, std::string> values;

    std::string operator[](const std::string& key) const
    {
        const auto found = values.find(key);
        return found == values.end() ? "" : found->second;
    }
    bool has(const std::string& key) const { return values.count(key) != 0; }
};

static Report readReport(const fs::path& path)
{
    Report report;
    for (const std::string& line : linesOf(readFile(path)))
    {
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos)
            report.values.emplace(line.substr(0, equals), line.substr(equals + 1));
    }
    return report;
}

//------------------------------------------------------------------------------
// A scratch copy of the launcher and a run of it
//------------------------------------------------------------------------------

// ./demo (the command given), started in a session of its own (as a shell
// starts a command, in its own process group, which Ctrl-C reaches whole),
// standard error joined to standard output. A run still going at the end
// gets SIGTERM, on which the launcher stops what it started.
class DemoRun
{
public:
    DemoRun(const std::vector<std::string>& command, const std::map<std::string, std::string>& env,
        const std::string& workDir)
        : program_("demo", withOutput(command), env, workDir)
    {
    }
    ~DemoRun()
    {
        if (program_.running())
        {
            ::kill(-program_.pid(), SIGTERM);
            program_.waitExit(RunSeconds);
        }
    }

    std::optional<int> waitExit(double timeoutSeconds = RunSeconds) { return program_.waitExit(timeoutSeconds); }
    const std::string& output() { return program_.output(); }
    // Ctrl-C at the terminal: SIGINT to the launcher and the program.
    void interrupt() { ::kill(-program_.pid(), SIGINT); }

private:
    static std::vector<std::string> withOutput(const std::vector<std::string>& command)
    {
        std::vector<std::string> words = {"setsid", "sh", "-c", "exec \"$0\" \"$@\" 2>&1"};
        words.insert(words.end(), command.begin(), command.end());
        return words;
    }

    Program program_;
};

class Launcher : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(scratch_.path().empty()) << "could not make a scratch folder";
        work_ = scratch_.path();
        clone_ = work_ / "clone";
        const fs::path project = PROJECT_DIR, standIn = STAND_IN_DIR;
        fs::create_directories(clone_ / "tools");
        for (const char* file : {"demo", "programs.txt", "CMakePresets.json", "tools/session.sh", "tools/display_probe.cpp"})
            fs::copy_file(project / file, clone_ / file);
        for (const char* file : {"CMakeLists.txt", "program.sh", "xharness.sh"})
            fs::copy_file(standIn / file, clone_ / file);
        std::ofstream(clone_ / "harness-packages").close();
        fs::copy(standIn / "path", work_ / "path");
        fs::create_directories(tmp());
    }

    void TearDown() override
    {
        // What a failing launcher left running is ended here: the servers
        // the programs reported, then the programs.
        for (const char* key : {"xvfb", "pulseaudio", "pid"})
            for (const Report& report : reports(""))
                if (running(report[key]))
                    ::kill(std::stoi(report[key]), SIGTERM);
    }

    fs::path tmp() const { return work_ / "tmp"; }

    // The stand-in configured and built, as a finished build is.
    void build()
    {
        for (const std::vector<std::string>& step : {std::vector<std::string>{CMAKE_COMMAND, "--preset", "default"},
                                                     std::vector<std::string>{CMAKE_COMMAND, "--build", "--preset", "default"}})
        {
            Program cmake("cmake", step, {}, clone_.string());
            ASSERT_EQ(cmake.waitExit(RunSeconds), 0) << "the stand-in's build failed:\n" << cmake.output();
        }
    }

    // The environment of a user without a reachable audio daemon, on the
    // fixtures' display, with the stand-ins on PATH.
    std::map<std::string, std::string> env(std::map<std::string, std::string> more = {}) const
    {
        std::map<std::string, std::string> all = {
            {"PATH", (work_ / "path").string() + ":" + std::getenv("PATH")},
            {"LAUNCHER_WORK", work_.string()},
            {"LAUNCHER_CMAKE", CMAKE_COMMAND},
            {"TMPDIR", tmp().string()},
            {"PULSE_SERVER", "unix:" + (work_ / "no-daemon").string()},
            {"MESA_EXTENSION_OVERRIDE", ""},
        };
        for (const auto& [key, value] : more)
            all[key] = value;
        return all;
    }

    // The scratch copy's ./demo with its arguments, after the command
    // PREFIX (which runs what follows it) when one is given.
    std::vector<std::string> command(const std::vector<std::string>& arguments,
                                     const std::vector<std::string>& prefix = {}) const
    {
        std::vector<std::string> words = prefix;
        words.push_back((clone_ / "demo").string());
        words.insert(words.end(), arguments.begin(), arguments.end());
        return words;
    }

    std::unique_ptr<DemoRun> start(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment)
    {
        return std::make_unique<DemoRun>(command(arguments), environment, work_.string());
    }

    // ./demo ARGUMENTS to its end: its status and what it said.
    std::pair<std::optional<int>, std::string> demo(const std::vector<std::string>& arguments,
                                                    const std::map<std::string, std::string>& environment,
                                                    const std::vector<std::string>& prefix = {})
    {
        DemoRun run(command(arguments, prefix), environment, work_.string());
        const std::optional<int> status = run.waitExit();
        return {status, run.output()};
    }

    // The reports of the stand-in program NAME (all of them for ""), one a
    // start.
    std::vector<Report> reports(const std::string& name) const
    {
        std::vector<Report> all;
        for (const fs::directory_entry& entry : fs::directory_iterator(work_))
        {
            const std::string file = entry.path().filename().string();
            if ((name.empty() || file.rfind(name + ".", 0) == 0) && entry.path().extension() == ".report")
                all.push_back(readReport(entry.path()));
        }
        return all;
    }

    void clearReports() const
    {
        std::vector<fs::path> old;
        for (const fs::directory_entry& entry : fs::directory_iterator(work_))
            if (entry.path().extension() == ".report")
                old.push_back(entry.path());
        for (const fs::path& path : old)
            fs::remove(path);
    }

    std::vector<std::string> logLines(const std::string& log) const { return linesOf(readFile(work_ / log)); }

    // The targets of every build that cmake was asked for.
    std::set<std::string> builtTargets() const
    {
        std::set<std::string> targets;
        for (const std::string& line : logLines("cmake.log"))
        {
            std::istringstream words(line);
            for (std::string word, previous; words >> word; previous = word)
                if (previous == "--target")
                    targets.insert(word);
        }
        return targets;
    }

    // What is left in $TMPDIR: every private directory is removed at the end.
    std::vector<std::string> leftInTmp(const fs::path& dir) const
    {
        std::vector<std::string> left;
        for (const fs::directory_entry& entry : fs::directory_iterator(dir))
            left.push_back(entry.path().filename().string());
        return left;
    }

    const ScratchDir scratch_{"/tmp/launcher"};     // removed after TearDown
    fs::path work_, clone_;
};

static std::string joined(const std::vector<std::string>& words)
{
    std::string text;
    for (const std::string& word : words)
        text += (text.empty() ? "" : " ") + word;
    return text;
}

//------------------------------------------------------------------------------
// The exit status
//------------------------------------------------------------------------------

struct StatusCase
{
    const char* what;
    const char* program;
    bool userDisplay;       // the fixtures' display is reachable; else none is
    int status;
};

static void PrintTo(const StatusCase& c, std::ostream* out) { *out << c.what; }

class LauncherStatus : public Launcher, public testing::WithParamInterface<StatusCase> {};

TEST_P(LauncherStatus, IsTheProgramsAndSaidWhenNotZero)
{
    const StatusCase& c = GetParam();
    if (c.userDisplay && !displayAvailable())
        GTEST_SKIP() << "no display to run on (the display fixture)";
    build();
    const auto [status, output] = demo({"run", c.program},
        env({{"LAUNCHER_STATUS", std::to_string(c.status)}, {"DISPLAY", c.userDisplay ? std::getenv("DISPLAY") : ""}}));
    EXPECT_EQ(status, c.status) << output;
    ASSERT_EQ(reports(c.program).size(), 1u) << "the program did not run once:\n" << output;
    const std::string said = std::string(DemoPrefix) + c.program + " ended with exit status " + std::to_string(c.status);
    EXPECT_EQ(output.find(c.status != 0 ? said : "ended with exit status") != std::string::npos, c.status != 0) << output;
}

INSTANTIATE_TEST_SUITE_P(Runs, LauncherStatus, testing::Values(
    StatusCase{"a window program on the user's display", "circle", true, 3},
    StatusCase{"a window program on the private display", "circle", false, 4},
    StatusCase{"a console program", "capture", false, 5},
    StatusCase{"a console program ending well", "netmessage", false, 0}),
    [](const testing::TestParamInfo<StatusCase>& info) { return std::to_string(info.index); });

//------------------------------------------------------------------------------
// The pictures' environment
//------------------------------------------------------------------------------

TEST_F(Launcher, AWindowProgramRunsWithItsPicturesEnvironmentAndTheUsersValueIsKept)
{
    if (!displayAvailable())
        GTEST_SKIP() << "no display to run on (the display fixture)";
    build();
    const std::string display = std::getenv("DISPLAY");
    // The gallery's pictures are taken with Mesa's extension override.
    {
        const auto [status, output] = demo({"run", "shader"}, env({{"DISPLAY", display}}));
        ASSERT_EQ(status, 0) << output;
        ASSERT_EQ(reports("shader").size(), 1u) << output;
        EXPECT_EQ(reports("shader")[0]["env MESA_EXTENSION_OVERRIDE"], "GL_ARB_geometry_shader4");
        EXPECT_NE(output.find("shader runs with MESA_EXTENSION_OVERRIDE=GL_ARB_geometry_shader4, as in its pictures"),
                  std::string::npos) << output;
    }
    clearReports();
    // The user's own value wins, and nothing is said about it.
    {
        const auto [status, output] = demo({"run", "shader"},
            env({{"DISPLAY", display}, {"MESA_EXTENSION_OVERRIDE", "GL_EXT_users_own"}}));
        ASSERT_EQ(status, 0) << output;
        ASSERT_EQ(reports("shader").size(), 1u) << output;
        EXPECT_EQ(reports("shader")[0]["env MESA_EXTENSION_OVERRIDE"], "GL_EXT_users_own");
        EXPECT_EQ(output.find("runs with"), std::string::npos) << output;
    }
    // A program whose pictures need nothing gets nothing.
    {
        const auto [status, output] = demo({"run", "circle"}, env({{"DISPLAY", display}}));
        ASSERT_EQ(status, 0) << output;
        ASSERT_EQ(reports("circle").size(), 1u) << output;
        EXPECT_FALSE(reports("circle")[0].has("env MESA_EXTENSION_OVERRIDE"));
    }
}

//------------------------------------------------------------------------------
// The private display and audio daemon
//------------------------------------------------------------------------------

struct ServiceCase
{
    const char* what;
    const char* program;
    bool display;           // the private display; else the audio daemon
    const char* userDisplay;
    const char* tmpdir;     // below the test's own one, "@" standing for the test's folder
};

static void PrintTo(const ServiceCase& c, std::ostream* out) { *out << c.what; }

// The command in a $TMPDIR below: it leaves WORK/ran if ever run.
static const char* const Injected = "$(touch${IFS}@/ran)";

static std::string withWork(std::string text, const fs::path& work)
{
    for (std::size_t at; (at = text.find('@')) != std::string::npos;)
        text.replace(at, 1, work.string());
    return text;
}

class LauncherService : public Launcher, public testing::WithParamInterface<ServiceCase>
{
protected:
    fs::path caseTmp() const { return tmp() / withWork(GetParam().tmpdir, work_); }

    std::map<std::string, std::string> caseEnv(std::map<std::string, std::string> more = {}) const
    {
        more["TMPDIR"] = caseTmp().string();
        more["DISPLAY"] = GetParam().userDisplay;
        return env(more);
    }

    // What the program was given answered, and is a private server: the
    // server's process id.
    std::string expectPrivateServer(const Report& report) const
    {
        if (GetParam().display)
        {
            EXPECT_EQ(report["display"], "answers") << "the program's display does not answer";
            EXPECT_NE(report["env DISPLAY"], GetParam().userDisplay);
            EXPECT_NE(report["xvfb"], "") << "no X server behind " << report["env DISPLAY"];
            return report["xvfb"];
        }
        EXPECT_EQ(report["audio"], "answers") << "the program's audio daemon does not answer at " << report["env PULSE_SERVER"];
        EXPECT_NE(report["pulseaudio"], "") << "no daemon behind " << report["env PULSE_SERVER"];
        return report["pulseaudio"];
    }

    // Nothing of the run is left: the server ended, its files and the
    // private directories removed, and no command found in $TMPDIR.
    void expectNothingLeft(const std::string& server, const Report& report) const
    {
        EXPECT_FALSE(running(server)) << "the private server " << server << " still runs";
        EXPECT_EQ(joined(leftInTmp(caseTmp())), "") << "left in $TMPDIR";
        const std::string pulse = report["env PULSE_SERVER"];
        if (!GetParam().display && pulse.rfind("unix:", 0) == 0)
        {
            EXPECT_FALSE(fs::exists(fs::path(pulse.substr(5)).parent_path())) << "the audio daemon's files are left: " << pulse;
        }
        EXPECT_FALSE(fs::exists(work_ / "ran")) << "a command in $TMPDIR was run";
    }
};

TEST_P(LauncherService, StartsWhenNoneIsReachableAndEndsWithTheRun)
{
    const ServiceCase& c = GetParam();
    build();
    fs::create_directories(caseTmp());
    const auto [status, output] = demo({"run", c.program}, caseEnv());
    EXPECT_EQ(status, 0) << output;
    const std::vector<Report> started = reports(c.program);
    ASSERT_EQ(started.size(), 1u) << "the program did not run once:\n" << output;
    const std::string server = expectPrivateServer(started[0]);
    if (c.display)
    {
        EXPECT_NE(output.find(std::string(DemoPrefix) + "no X display reachable: running " + c.program +
                              " on a private virtual display for a few seconds"), std::string::npos) << output;
        const fs::path shot = clone_ / "build" / "screenshots" / (std::string(c.program) + ".png");
        EXPECT_NE(output.find(std::string(DemoPrefix) + "screenshot: " + shot.string()), std::string::npos) << output;
        EXPECT_TRUE(fs::exists(shot));
    }
    else
    {
        EXPECT_NE(output.find(std::string(DemoPrefix) + "no audio server reachable: starting a private one with a silent null sink"),
                  std::string::npos) << output;
    }
    expectNothingLeft(server, started[0]);
}

// Ctrl-C while the program runs: the launcher ends with 130 and stops the
// program (one on the private display runs in the background, where
// Ctrl-C does not reach it) and the server.
TEST_P(LauncherService, CtrlCStopsTheProgramAndTheServer)
{
    const ServiceCase& c = GetParam();
    build();
    fs::create_directories(caseTmp());
    std::unique_ptr<DemoRun> run = start({"run", c.program}, caseEnv({{"LAUNCHER_HOLD_PROGRAM", "1"}}));
    ASSERT_TRUE(waitUntil([&] { return !reports(c.program).empty(); }, RunSeconds)) << run->output();
    const Report report = reports(c.program)[0];
    const std::string server = expectPrivateServer(report);
    run->interrupt();
    EXPECT_EQ(run->waitExit(), 130) << run->output();
    EXPECT_FALSE(running(report["pid"])) << "the program still runs";
    expectNothingLeft(server, report);
}

INSTANTIATE_TEST_SUITE_P(Tmpdirs, LauncherService, testing::Values(
    ServiceCase{"the display, DISPLAY unset", "circle", true, "", "plain"},
    ServiceCase{"the display, DISPLAY naming no server", "circle", true, ":9999", "plain"},
    ServiceCase{"the display, a blank in TMPDIR", "circle", true, "", "a b"},
    ServiceCase{"the display, a $(...) in TMPDIR", "circle", true, "", Injected},
    ServiceCase{"the audio daemon", "voip", false, "", "plain"},
    ServiceCase{"the audio daemon, a blank in TMPDIR", "voip", false, "", "a b"},
    ServiceCase{"the audio daemon, a $(...) in TMPDIR", "capture", false, "", Injected}),
    [](const testing::TestParamInfo<ServiceCase>& info) { return std::to_string(info.index); });

//------------------------------------------------------------------------------
// A misspelt name
//------------------------------------------------------------------------------

struct MisspeltCase
{
    const char* typed;
    const char* meant;
};

static void PrintTo(const MisspeltCase& c, std::ostream* out) { *out << c.typed << " for " << c.meant; }

class LauncherMisspelt : public Launcher, public testing::WithParamInterface<MisspeltCase> {};

TEST_P(LauncherMisspelt, NamesTheNearestProgramAndBuildsNothing)
{
    const MisspeltCase& c = GetParam();
    const auto [status, output] = demo({"run", c.typed}, env());
    EXPECT_EQ(status, 1) << output;
    EXPECT_EQ(output, std::string(DemoPrefix) + "no program named '" + c.typed + "'; did you mean '" + c.meant +
                      "'? (./demo help lists them)\n");
    EXPECT_FALSE(fs::exists(work_ / "cmake.log")) << "something was built:\n" << readFile(work_ / "cmake.log");
    EXPECT_FALSE(fs::exists(work_ / "packages.log")) << "packages were looked at";
}

INSTANTIATE_TEST_SUITE_P(Names, LauncherMisspelt, testing::Values(
    MisspeltCase{"cirlce", "circle"},
    MisspeltCase{"glcub", "glcube"},
    MisspeltCase{"shadr", "shader"},
    MisspeltCase{"VOIP", "voip"},
    MisspeltCase{"netmesage", "netmessage"},
    MisspeltCase{"circleshadr", "circleshader"}),
    [](const testing::TestParamInfo<MisspeltCase>& info) { return std::string(info.param.typed); });

//------------------------------------------------------------------------------
// What a run builds and installs
//------------------------------------------------------------------------------

struct NeedsCase
{
    const char* what;
    const char* program;
    bool userDisplay;
    const char* targets;     // what is built, space-separated and sorted
    bool harness;            // the test packages are looked at
};

static void PrintTo(const NeedsCase& c, std::ostream* out) { *out << c.what; }

class LauncherNeeds : public Launcher, public testing::WithParamInterface<NeedsCase> {};

TEST_P(LauncherNeeds, BuildsAndInstallsOnlyWhatTheRunNeeds)
{
    const NeedsCase& c = GetParam();
    if (c.userDisplay && !displayAvailable())
        GTEST_SKIP() << "no display to run on (the display fixture)";
    build();
    const auto [status, output] = demo({"run", c.program}, env({{"DISPLAY", c.userDisplay ? std::getenv("DISPLAY") : ""}}));
    ASSERT_EQ(status, 0) << output;
    const std::set<std::string> targets = builtTargets();
    EXPECT_EQ(joined({targets.begin(), targets.end()}), c.targets);
    const std::vector<std::string> packages = logLines("packages.log");
    for (const char* package : TestPackages)
        EXPECT_EQ(std::find(packages.begin(), packages.end(), package) != packages.end(), c.harness)
            << package << (c.harness ? " is not looked at" : " is looked at");
    // With a display and nothing to build, the launcher says nothing.
    if (!c.harness)
    {
        EXPECT_EQ(output, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, LauncherNeeds, testing::Values(
    NeedsCase{"a window program on the user's display", "circle", true, "circle display_probe resources", false},
    NeedsCase{"a console program", "netmessage", false, "netmessage resources", false},
    NeedsCase{"a window program with no display", "glcube", false, "display_probe glcube resources xharness", true}),
    [](const testing::TestParamInfo<NeedsCase>& info) { return std::to_string(info.index); });

//------------------------------------------------------------------------------
// A read-only clone and two runs at once
//------------------------------------------------------------------------------

// The command that runs what follows it with the scratch copy mounted
// read-only (a mount namespace of its own); empty where the machine allows
// none.
static std::vector<std::string> readOnly(const fs::path& clone)
{
    const std::string script = "mount --bind \"$0\" \"$0\" && mount -o remount,bind,ro \"$0\" && exec \"$@\"";
    for (const char* flags : {"-m", "-rm"})
    {
        Program probe("unshare", {"unshare", flags, "sh", "-c", script, "/tmp", "true"}, {}, "/");
        if (probe.waitExit(RunSeconds) == 0)
            return {"unshare", flags, "sh", "-c", script, clone.string()};
    }
    return {};
}

TEST_F(Launcher, AReadOnlyCloneRunsItsFinishedBuild)
{
    if (!displayAvailable())
        GTEST_SKIP() << "no display to run on (the display fixture)";
    build();
    const std::vector<std::string> prefix = readOnly(clone_);
    if (prefix.empty())
        GTEST_SKIP() << "no mount namespace here (unshare -m and -rm refused)";
    const auto [status, output] = demo({"run", "circle"},
        env({{"DISPLAY", std::getenv("DISPLAY")}, {"LAUNCHER_STATUS", "3"}}), prefix);
    EXPECT_EQ(status, 3);
    EXPECT_EQ(output, std::string(DemoPrefix) + "circle ended with exit status 3\n");
    ASSERT_EQ(reports("circle").size(), 1u) << "circle did not run";
    EXPECT_EQ(reports("circle")[0]["bin"], "read-only") << "the clone was not read-only";

    const auto [consoleStatus, consoleOutput] = demo({"run", "netmessage"}, env(), prefix);
    EXPECT_EQ(consoleStatus, 0);
    EXPECT_EQ(consoleOutput, "");
    EXPECT_EQ(reports("netmessage").size(), 1u) << "netmessage did not run";
}

// A tree configured before the launcher's probe was part of the project
// (a clone updated since): the probe is built, and its answer used.
TEST_F(Launcher, ATreeOlderThanTheProbeBuildsIt)
{
    if (!displayAvailable())
        GTEST_SKIP() << "no display to run on (the display fixture)";
    const fs::path lists = clone_ / "CMakeLists.txt";
    const std::string current = readFile(lists);
    const std::size_t probe = current.find(ProbeSection);
    ASSERT_NE(probe, std::string::npos) << "no probe in the stand-in's " << lists;
    std::ofstream(lists) << current.substr(0, probe);
    build();
    std::ofstream(lists) << current;

    const auto [status, output] = demo({"run", "circle"}, env({{"DISPLAY", std::getenv("DISPLAY")}}));
    EXPECT_EQ(status, 0) << output;
    ASSERT_EQ(reports("circle").size(), 1u) << "circle did not run:\n" << output;
    EXPECT_EQ(reports("circle")[0]["env DISPLAY"], std::getenv("DISPLAY")) << "not run on the user's display:\n" << output;
}

// A tree configured before the harness's packages were installed: with no
// display the run installs them, and xharness is in the tree for the
// screenshot.
TEST_F(Launcher, ATreeWithoutTheHarnessGetsItForTheScreenshot)
{
    fs::remove(clone_ / "harness-packages");
    build();
    std::ofstream(clone_ / "harness-packages").close();

    const auto [status, output] = demo({"run", "circle"}, env({{"DISPLAY", ""}}));
    EXPECT_EQ(status, 0) << output;
    const fs::path shot = clone_ / "build" / "screenshots" / "circle.png";
    EXPECT_NE(output.find(std::string(DemoPrefix) + "screenshot: " + shot.string()), std::string::npos) << output;
}

// voip's and netmessage's two terminals on a fresh clone: the second run
// waits for the first one's configure and build, and both programs run.
TEST_F(Launcher, TwoRunsAtOnceWaitForOneBuild)
{
    std::ofstream(work_ / "hold-configure").close();
    std::unique_ptr<DemoRun> first = start({"run", "netmessage"}, env());
    ASSERT_TRUE(waitUntil([&] { return fs::exists(work_ / "configure-held"); }, RunSeconds))
        << "the first run did not configure:\n" << first->output();
    std::unique_ptr<DemoRun> second = start({"run", "netmessage"}, env());
    const std::string waiting = std::string(DemoPrefix) + "another ./demo is building in build/: waiting for it to finish";
    ASSERT_TRUE(waitUntil([&] { return second->output().find(waiting) != std::string::npos ||
                                       readFile(work_ / "cmake.log").find("overlap") != std::string::npos; },
                          RunSeconds))
        << "the second run neither waits nor calls cmake:\n" << second->output();
    fs::remove(work_ / "hold-configure");

    EXPECT_EQ(first->waitExit(), 0) << first->output();
    EXPECT_EQ(second->waitExit(), 0) << second->output();
    const std::vector<std::string> calls = logLines("cmake.log");
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "overlap"), 0) << "cmake ran twice at once:\n" << joined(calls);
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& call) {
                  return call.find("--preset") != std::string::npos && call.find("--build") == std::string::npos;
              }), 1) << "configured other than once:\n" << joined(calls);
    EXPECT_EQ(reports("netmessage").size(), 2u);
}
