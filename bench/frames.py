#!/usr/bin/env python3
"""frames.py - the frame benchmark (./demo bench frames BUILD-DIR).

Every window program runs with the swap tap preloaded (bench_swaptap.so),
which counts its glXSwapBuffers calls, times the first one and takes its
memory at chosen swap counts; the bare GLFW peer (bench_peer) of each
fragment program is counted by the same tap. Three tables, in Markdown:

  frame rate   each fragment program and its peer run at the same time and
               take turns in short slices (the other one stopped with
               SIGSTOP), several rounds: frames per second of each, their
               ratio, and CPU time per frame from /proc/PID/stat
  first frame  exec to the end of the first swap, median of several runs,
               as a ratio to circle, with the shader cache warm and cold
  memory       VmRSS after 100 and after 10,000 frames (the gallery stepped
               through its five effects), with the process's malloc heap
               and anonymous memory beside it

Needs DISPLAY (the launcher's private virtual display). The rounds are
bounded; the whole run takes about five minutes on a loaded machine.
"""

import os
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import time

WINDOW_PROGRAMS = ["circle", "glcube", "shader", "winhost", "circleshader",
                   "tunnel", "balls", "plasma", "fire", "voronoi", "clouds"]
PEERED_PROGRAMS = ["circleshader", "tunnel", "balls", "plasma", "fire", "voronoi", "clouds"]

ROUNDS = 10                 # turns of each pair in the frame-rate table
SLICE_SECONDS = 0.3         # one turn
FIRST_FRAME_RUNS = 5
MEMORY_MARKS = [1, 100, 250, 550, 850, 1150, 10000]
GALLERY_KEY_FRAMES = [300, 600, 900, 1200]      # Right: effects 2 to 5, each after a mark
# The memory run: the light programs reach 10,000 frames in a minute or two;
# the fragment programs take 10 to 50 ms of CPU a frame, so their run is
# bounded by time. Each program has a virtual display of its own there: one
# X server copying every program's frames would be the bottleneck.
LIGHT_PROGRAMS = ["circle", "glcube", "shader", "winhost", "circleshader"]
HEAVY_PROGRAMS = ["tunnel", "balls", "plasma", "fire", "voronoi", "clouds"]
LIGHT_SECONDS = 180
HEAVY_SECONDS = 60
START_TIMEOUT = 30

TICKS = os.sysconf("SC_CLK_TCK")
# The tap's record: frames, first swap, last swap, then per mark
# (frame, VmRSS KiB, RssAnon KiB, malloc bytes in use).
FRAMES, FIRST_NS = 0, 1
MARK_BASE, MARK_FIELDS = 3, 4


def picture_environments():
    """The environment each program's pictures are taken with, from
    programs.txt (picture|program|file|seconds|preview|keys|env|caption):
    the gallery's asks Mesa for geometry shaders, which llvmpipe has but
    does not announce, so that its fifth effect is the billboards and not
    the fallback. The benchmark runs every program as its pictures show it."""
    environments = {}
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "programs.txt")) as f:
        for line in f:
            fields = line.rstrip("\n").split("|")
            if fields[0] == "picture" and len(fields) == 8 and fields[6]:
                environments.setdefault(fields[1], dict(item.split("=", 1) for item in fields[6].split()))
    return environments


PICTURE_ENVIRONMENTS = picture_environments()


class Window:
    """One window program (or peer) with the tap preloaded."""

    def __init__(self, build, name, peer=False, marks=(), extra_env=None, scratch="/tmp"):
        self.name = name + (" peer" if peer else "")
        self.record = tempfile.NamedTemporaryFile(dir=scratch, prefix="swap.", delete=False).name
        env = dict(os.environ, LD_PRELOAD=os.path.join(build, "bench", "bench_swaptap.so"),
                   BENCH_SWAP_FILE=self.record, BENCH_SWAP_MARKS=",".join(map(str, marks)))
        if not peer:
            env.update(PICTURE_ENVIRONMENTS.get(name, {}))
        env.update(extra_env or {})
        argv = [os.path.join(build, "bench", "bench_peer"), name] if peer else ["./" + name]
        self.exec_ns = time.monotonic_ns()
        self.process = subprocess.Popen(argv, cwd=os.path.join(build, "bin"), env=env,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        self.pid = self.process.pid

    def values(self, count=MARK_BASE + 8 * MARK_FIELDS):
        with open(self.record, "rb") as f:
            data = f.read(8 * count)
        if len(data) < 8 * count:
            return [0] * count
        return list(struct.unpack("%dq" % count, data))

    def frames(self):
        return self.values(1)[0]

    def wait_frames(self, count, timeout=START_TIMEOUT):
        deadline = time.monotonic() + timeout
        while self.frames() < count:
            if self.process.poll() is not None:
                raise RuntimeError("%s ended (status %s) before frame %d" % (self.name, self.process.returncode, count))
            if time.monotonic() > deadline:
                raise RuntimeError("%s did not reach frame %d in %d s" % (self.name, count, timeout))
            time.sleep(0.002)

    def mark(self, index):
        v = self.values()[MARK_BASE + index * MARK_FIELDS:MARK_BASE + (index + 1) * MARK_FIELDS]
        return dict(frame=v[0], rss=v[1], anon=v[2], heap=v[3] // 1024) if v[0] else None

    def cpu_seconds(self):
        with open("/proc/%d/stat" % self.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / TICKS      # utime + stime, all threads

    def status(self, name):
        with open("/proc/%d/status" % self.pid) as f:
            for line in f:
                if line.startswith(name + ":"):
                    return int(line.split()[1])
        return -1

    def stop(self):
        os.kill(self.pid, signal.SIGSTOP)
        # The counters settle once every thread has stopped.
        for _ in range(1000):
            with open("/proc/%d/stat" % self.pid) as f:
                if f.read().rsplit(")", 1)[1].split()[0] == "T":
                    return
            time.sleep(0.001)

    def resume(self):
        os.kill(self.pid, signal.SIGCONT)

    def end(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        os.unlink(self.record)


class Display:
    """A virtual X server of its own (Xvfb picks the display number)."""

    def __init__(self):
        read, write = os.pipe()
        self.process = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-noreset", "-nolisten", "tcp",
                                         "-screen", "0", "1024x768x24"], pass_fds=(write,),
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            number = f.readline().strip()
        if not number:
            raise RuntimeError("a virtual X server did not start")
        self.name = ":" + number

    def end(self):
        self.process.terminate()
        self.process.wait()


def spread(values, digits=2):
    return "%.*f-%.*f" % (digits, min(values), digits, max(values))


def frame_rate_table(build, scratch):
    print("\n### Frame rate beside the bare peer\n")
    print("%d rounds of %.1f s turns each; fps and CPU per frame over the turns." % (ROUNDS, SLICE_SECONDS))
    print()
    print("| program | fps | peer fps | ratio, median | ratio, spread | CPU ms/frame | peer CPU ms/frame | CPU ratio |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|")
    for name in PEERED_PROGRAMS:
        sides = [Window(build, name, scratch=scratch), Window(build, name, peer=True, scratch=scratch)]
        try:
            for side in sides:
                side.wait_frames(10)
            for side in sides:
                side.stop()
            fps = [[], []]
            cpu = [0.0, 0.0]
            frames = [0, 0]
            for round_ in range(ROUNDS + 1):
                # The first round warms both up and is not counted; the
                # order of the turns alternates so that neither always
                # runs right after the other.
                order = (0, 1) if round_ % 2 == 0 else (1, 0)
                for i in order:
                    side = sides[i]
                    f0, c0 = side.frames(), side.cpu_seconds()
                    t0 = time.monotonic()
                    side.resume()
                    time.sleep(SLICE_SECONDS)
                    side.stop()
                    t1 = time.monotonic()
                    f1, c1 = side.frames(), side.cpu_seconds()
                    if round_ == 0:
                        continue
                    fps[i].append((f1 - f0) / (t1 - t0))
                    cpu[i] += c1 - c0
                    frames[i] += f1 - f0
            ratios = [a / b for a, b in zip(fps[0], fps[1]) if b > 0]
            per_frame = [1000 * cpu[i] / frames[i] if frames[i] else float("nan") for i in (0, 1)]
            print("| %s | %.0f | %.0f | %.2f | %s | %.1f | %.1f | %.2f |" % (
                name, statistics.median(fps[0]), statistics.median(fps[1]), statistics.median(ratios),
                spread(ratios), per_frame[0], per_frame[1], per_frame[0] / per_frame[1]))
            sys.stdout.flush()
        finally:
            for side in sides:
                side.resume()
                side.end()


def first_frame_ms(build, name, peer, env, scratch):
    window = Window(build, name, peer=peer, extra_env=env, scratch=scratch)
    try:
        window.wait_frames(1)
        return (window.values(2)[FIRST_NS] - window.exec_ns) / 1e6
    finally:
        window.end()


def first_frame_table(build, scratch):
    print("\n### Time to first frame\n")
    print("Exec to the end of the first swap, median of %d runs (the programs take turns run by run);"
          " ratio to circle's median in the same mode." % FIRST_FRAME_RUNS)
    print()
    cache = os.path.join(scratch, "mesa-cache")
    modes = {
        "warm": {"MESA_SHADER_CACHE_DIR": cache, "MESA_SHADER_CACHE_DISABLE": "false"},
        "cold": {"MESA_SHADER_CACHE_DISABLE": "true"},
    }
    entries = [(name, False) for name in WINDOW_PROGRAMS] + [(name, True) for name in PEERED_PROGRAMS]
    for name, peer in entries:          # fills the warm cache
        first_frame_ms(build, name, peer, modes["warm"], scratch)
    times = {(entry, mode): [] for entry in entries for mode in modes}
    for _ in range(FIRST_FRAME_RUNS):
        for mode, env in modes.items():
            for entry in entries:
                times[(entry, mode)].append(first_frame_ms(build, entry[0], entry[1], env, scratch))
    median = {key: statistics.median(value) for key, value in times.items()}
    print("| program | warm ms | warm spread | warm ratio | cold ms | cold spread | cold ratio |")
    print("|---|---:|---:|---:|---:|---:|---:|")
    for entry in entries:
        cells = []
        for mode in modes:
            cells += ["%.0f" % median[(entry, mode)], spread(times[(entry, mode)], 0),
                      "%.2f" % (median[(entry, mode)] / median[(("circle", False), mode)])]
        print("| %s | %s |" % (entry[0] + (" peer" if entry[1] else ""), " | ".join(cells)))
    sys.stdout.flush()


def memory_group(build, scratch, names, bound):
    """Runs the programs at once, each on a display of its own, until all
    have passed 10,000 frames or the bound; the marks of each, and for one
    short of 10,000 its memory when the bound came."""
    displays = [Display() for _ in names]
    windows = [Window(build, name, marks=MEMORY_MARKS, scratch=scratch, extra_env={"DISPLAY": display.name})
               for name, display in zip(names, displays)]
    last = MEMORY_MARKS.index(10000)
    keys_sent = 0
    try:
        deadline = time.monotonic() + bound
        while time.monotonic() < deadline and not all(w.mark(last) for w in windows):
            for w, display in zip(windows, displays):
                if w.process.poll() is not None:
                    raise RuntimeError("%s ended (status %s) during the memory run" % (w.name, w.process.returncode))
                if (w.name == "shader" and keys_sent < len(GALLERY_KEY_FRAMES)
                        and w.frames() >= GALLERY_KEY_FRAMES[keys_sent]):
                    subprocess.run([os.path.join(build, "bench", "bench_keys"), "shader", "Right"], check=True,
                                   env=dict(os.environ, DISPLAY=display.name))
                    keys_sent += 1
            time.sleep(0.01)
        for w in windows:
            w.marks = [w.mark(i) for i in range(len(MEMORY_MARKS))]
            w.final = w.marks[last] or dict(frame=w.frames(), rss=w.status("VmRSS"), anon=w.status("RssAnon"),
                                            heap=None)
    finally:
        for w in windows:
            w.end()
        for display in displays:
            display.end()
    return windows


def memory_table(build, scratch):
    print("\n### Memory after 100 and after 10,000 frames\n")
    print("The five light programs together, then the six fragment programs together for %d s (on this"
          " machine they are far from 10,000 frames by then: the row says at which frame the last figure was"
          " taken); each program on a virtual display of its own. The gallery is pressed Right at frames %s,"
          " so it shows all five effects. KiB." % (HEAVY_SECONDS, ", ".join(map(str, GALLERY_KEY_FRAMES))))
    print()
    windows = memory_group(build, scratch, LIGHT_PROGRAMS, LIGHT_SECONDS)
    windows += memory_group(build, scratch, HEAVY_PROGRAMS, HEAVY_SECONDS)
    print("| program | VmRSS @100 | VmRSS @10,000 | growth | RssAnon growth | malloc growth |")
    print("|---|---:|---:|---:|---:|---:|")
    for w in windows:
        first = w.marks[MEMORY_MARKS.index(100)]
        final = w.final
        if not first:
            print("| %s | - (at %d) | - | - | - | - |" % (w.name, final["frame"]))
            continue
        at = "" if final["frame"] == 10000 else " (at %d)" % final["frame"]
        heap = "%+d" % (final["heap"] - first["heap"]) if final["heap"] is not None else "-"
        print("| %s | %d | %d%s | %+d | %+d | %s |" % (w.name, first["rss"], final["rss"], at,
                                                    final["rss"] - first["rss"], final["anon"] - first["anon"], heap))
    gallery = windows[LIGHT_PROGRAMS.index("shader")]
    print("\nThe gallery mark by mark (malloc in use: what the process's malloc has handed out and not had"
          " back):\n")
    print("| frame | effect | VmRSS | RssAnon | malloc in use |")
    print("|---:|---:|---:|---:|---:|")
    for mark in gallery.marks:
        if mark:
            effect = 1 + sum(1 for k in GALLERY_KEY_FRAMES if mark["frame"] >= k)
            print("| %d | %d | %d | %d | %d |" % (mark["frame"], effect, mark["rss"], mark["anon"], mark["heap"]))
    sys.stdout.flush()


def main():
    tables = {"rate": frame_rate_table, "first": first_frame_table, "memory": memory_table}
    chosen = sys.argv[2:] or list(tables)
    if len(sys.argv) < 2 or any(name not in tables for name in chosen):
        sys.exit("usage: frames.py BUILD-DIR [rate] [first] [memory]")
    build = os.path.abspath(sys.argv[1])
    with open("/proc/loadavg") as f:
        load = " ".join(f.read().split()[:3])
    print("## Frames: %d cores, load %s (1, 5, 15 min) at the start" % (os.cpu_count(), load))
    with tempfile.TemporaryDirectory(prefix="bench-frames.") as scratch:
        for name in chosen:
            tables[name](build, scratch)
    with open("/proc/loadavg") as f:
        print("\nLoad at the end: %s" % " ".join(f.read().split()[:3]))


if __name__ == "__main__":
    main()
