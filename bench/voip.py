#!/usr/bin/env python3
"""voip.py - the voip benchmark (./demo bench voip BUILD-DIR).

Needs the launcher's private audio daemon (PULSE_SERVER) and its own
network namespace (the voip port is fixed). Two tables, in Markdown:

  bench_voip   what tests/voip/bench_voip prints (loss, get-data cost, idle
               CPU), run with OpenAL Soft held to its PulseAudio backend; a
               device that does not open fails the benchmark
  latency      mouth to ear through two real copies of voip, five sessions:
               clicks played into one null sink ("mouth"), whose monitor
               the client records; the server plays into a second null sink
               ("ear"). Two identical recorders (parec) listen to both
               monitors, so the click's arrival on the ear monitor minus
               its arrival on the mouth monitor is the time voip adds, with
               the recorders' own delay cancelled. The client runs with
               bench_sendtap.so preloaded, which logs every send(): the
               click found inside the packets splits the figure at the
               wire. Each session is followed by one of the floor
               (bench_floor: voip's recorder and stream in one process, the
               same alsoft.conf), measured the same way.

BENCH_VOIP_PROGRAM=PATH runs another voip binary (to try a change from a
scratch clone); the default is BUILD-DIR/bin/voip. BENCH_VOIP_ALSO=PATH
measures a second voip in every session too, beside the first (an earlier
build, say), in the same table.
"""

import array
import os
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time

RATE = 44100
CLICKS = 16
SESSIONS = 5
# Seconds between clicks, in a cycle, so that a click's gap tells which
# click it is. Latency that changes from click to click changes the gaps
# on the way too: a gap off by more than the tolerance is counted and shown.
GAPS = [1.0, 1.4, 1.2, 1.6]
GAP_TOLERANCE = 0.12
# Where an echo may lie from its click, in seconds: from a little before
# (the two recorders' stamps are estimates) to less than the shortest gap.
ECHO_WINDOW = (-0.05, 0.9)
LEAD_SECONDS = 3.0          # the capture loses up to about 1.2 s at its start
CLICK_SAMPLES = 88          # 2 ms
THRESHOLD = 4000
PROMPT_TIMEOUT = 20


def say(text):
    print("voip bench: " + text, file=sys.stderr, flush=True)


def pactl(*args):
    return subprocess.run(["pactl"] + list(args), check=True, capture_output=True, text=True).stdout.strip()


# OpenAL Soft's backend: its PulseAudio one on the PulseAudio daemon; on a
# PipeWire session (DEMO_AUDIO_SERVER=pipewire, tools/session.sh) its
# PipeWire one, which a Debian 13 desktop's programs use.
DRIVERS = "pipewire" if os.environ.get("DEMO_AUDIO_SERVER") == "pipewire" else "pulse"


class Recorder(threading.Thread):
    """parec on a monitor; every read is stamped with the monotonic clock."""

    def __init__(self, source):
        super().__init__(daemon=True)
        self.process = subprocess.Popen(
            ["parec", "--device=" + source, "--format=s16le", "--rate=%d" % RATE, "--channels=1", "--raw",
             "--latency-msec=5"], stdout=subprocess.PIPE, bufsize=0)
        self.data = bytearray()
        self.reads = []             # (monotonic ns after the read, samples so far)
        self.start()

    def run(self):
        fd = self.process.stdout.fileno()
        while True:
            chunk = os.read(fd, 4096)
            if not chunk:
                return
            now = time.monotonic_ns()
            self.data += chunk
            self.reads.append((now, len(self.data) // 2))

    def stop(self):
        self.process.terminate()
        self.process.wait()
        self.join()

    def sample_zero_ns(self):
        # A read returns at the earliest when its last sample has arrived:
        # the smallest "read time minus the samples' duration" is the best
        # estimate of when sample 0 arrived.
        return min(t - n * 1e9 / RATE for t, n in self.reads)

    def clicks_ns(self):
        samples = array.array("h", bytes(self.data[:len(self.data) // 2 * 2]))
        zero = self.sample_zero_ns()
        return [zero + i * 1e9 / RATE for i in click_onsets(samples)]


def click_onsets(samples):
    """Sample index of each click: the first loud sample after a quiet spell."""
    onsets = []
    block = 441
    i = 0
    while i < len(samples):
        part = samples[i:i + block]
        if max(part) > THRESHOLD or min(part) < -THRESHOLD:
            j = next(k for k, s in enumerate(part) if abs(s) > THRESHOLD)
            onsets.append(i + j)
            i += j + int(0.5 * RATE)      # the rest of the click and its ringing
        else:
            i += block
    return onsets


class Voip:
    """One copy of voip with its standard input and output on pipes."""

    def __init__(self, program, env):
        self.process = subprocess.Popen([program], cwd=os.path.dirname(program), env=dict(os.environ, **env),
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                        bufsize=0)
        self.output = bytearray()
        self.lock = threading.Lock()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        while True:
            chunk = self.process.stdout.read(4096)
            if not chunk:
                return
            with self.lock:
                self.output += chunk

    def line(self, text=""):
        self.process.stdin.write((text + "\n").encode())
        self.process.stdin.flush()

    def wait_for(self, text, timeout=PROMPT_TIMEOUT):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            with self.lock:
                if text.encode() in self.output:
                    return
            if self.process.poll() is not None:
                break
            time.sleep(0.01)
        raise RuntimeError("voip never printed %r; it printed:\n%s" % (text, self.output.decode(errors="replace")))

    def end(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()


def bench_voip_table(build):
    program = os.path.join(build, "tests", "voip", "bench_voip")
    result = subprocess.run([program], cwd=os.path.dirname(program), capture_output=True, text=True,
                            env=dict(os.environ, ALSOFT_DRIVERS=DRIVERS), timeout=300)
    # SFML reports a device it could not open on standard error and goes
    # on with silent objects: that run's figures mean nothing.
    broken = [line for line in result.stderr.splitlines() if "Failed to" in line or "AL lib" in line]
    if result.returncode != 0 or broken or "samples lost" not in result.stdout:
        raise RuntimeError("bench_voip failed (status %d):\n%s%s" % (result.returncode, result.stdout, result.stderr))
    print("\n### bench_voip: the server's receive loop and get-data call\n")
    print("```")
    print(result.stdout.rstrip())
    print("```")


def click_file(path):
    samples = array.array("h", bytes(2 * int(LEAD_SECONDS * RATE)))
    click = array.array("h", [16000 if (k // 10) % 2 == 0 else -16000 for k in range(CLICK_SAMPLES)])
    for i in range(CLICKS):
        samples += click
        samples += array.array("h", bytes(2 * (int(GAPS[i % len(GAPS)] * RATE) - CLICK_SAMPLES)))
    samples += array.array("h", bytes(2 * RATE))
    with open(path, "wb") as f:
        samples.tofile(f)
    return len(samples) / RATE


def sent_clicks_ns(log_path):
    """Send time of each audio packet holding a click's onset, from the tap's log."""
    with open(log_path, "rb") as f:
        log = f.read()
    stream = bytearray()
    ends = []                       # (stream length after the call, its time)
    at = 0
    while at + 16 <= len(log):
        t, size = struct.unpack_from("qq", log, at)
        stream += log[at + 16:at + 16 + size]
        ends.append((len(stream), t))
        at += 16 + size
    samples = array.array("h")
    sample_ns = []                  # send time of the packet each run of samples came in
    at = 0
    while at + 4 <= len(stream):
        (size,) = struct.unpack_from(">I", stream, at)
        data = stream[at + 4:at + 4 + size]
        end = at + 4 + size
        at = end
        if size < 1 or data[0] != 1:
            continue
        sent = next(t for length, t in ends if length >= end)
        packet = array.array("h", bytes(data[1:1 + (size - 1) // 2 * 2]))
        samples += packet
        sample_ns += [sent] * len(packet)
    return [sample_ns[i] for i in click_onsets(samples)], (len(samples) / max(1, len(ends)))


def pair(earlier, later):
    """Delays in ms from each click of earlier to its echo in later, and how
    many gaps between echoes differ from the gaps between their clicks by
    more than the tolerance. A click's echo is the first event of later
    within ECHO_WINDOW of it, so a click lost anywhere (or an echo heard
    twice) leaves the others paired as they are."""
    pairs = []
    j = 0
    for a in earlier:
        while j < len(later) and later[j] < a + ECHO_WINDOW[0] * 1e9:
            j += 1
        if j < len(later) and later[j] <= a + ECHO_WINDOW[1] * 1e9:
            pairs.append((a, later[j]))
            j += 1
    uneven = sum(1 for (a0, b0), (a1, b1) in zip(pairs, pairs[1:])
                 if abs((b1 - b0) - (a1 - a0)) > GAP_TOLERANCE * 1e9)
    return [(b - a) / 1e6 for a, b in pairs], uneven


class Sinks:
    """The two null sinks of one session, "mouth" and "ear", and a recorder
    on each monitor."""

    def __init__(self, tag):
        self.mouth, self.ear = "bench_mouth_" + tag, "bench_ear_" + tag
        self.modules = []
        self.recorders = []
        for sink in (self.mouth, self.ear):
            self.modules.append(pactl("load-module", "module-null-sink", "sink_name=" + sink,
                                      "rate=%d" % RATE, "channels=1"))
        self.recorders = [Recorder(self.mouth + ".monitor"), Recorder(self.ear + ".monitor")]
        # The copies record the mouth and play into the ear as the daemon's
        # defaults, as a user picks them in the desktop's sound settings:
        # OpenAL Soft 1.24 ignores PULSE_SOURCE, its PipeWire backend
        # PULSE_SINK as well.
        self.defaults = [("sink", pactl("get-default-sink")), ("source", pactl("get-default-source"))]
        pactl("set-default-sink", self.ear)
        pactl("set-default-source", self.mouth + ".monitor")

    def play_clicks(self, clicks_path, seconds):
        subprocess.run(["pacat", "--device=" + self.mouth, "--format=s16le", "--rate=%d" % RATE, "--channels=1",
                        "--raw", clicks_path], check=True, timeout=seconds + 30)

    def wait_for_echoes(self, count, timeout=10):
        # Until every click has reached the ear (or a repeat shows as more), at most timeout.
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            time.sleep(0.5)
            if len(self.recorders[1].clicks_ns()) >= count:
                return

    def close(self):
        for recorder in self.recorders:
            if recorder.process.poll() is None:
                recorder.stop()
        for kind, name in self.defaults:
            subprocess.run(["pactl", "set-default-" + kind, name], capture_output=True)
        for module in self.modules:
            subprocess.run(["pactl", "unload-module", module], capture_output=True)


def voip_session(build, program, scratch, tag, clicks_path, seconds):
    """One session through two copies of voip: the delays and what was heard."""
    log_path = os.path.join(scratch, "sent_%s.log" % tag)
    sinks = Sinks(tag)
    copies = []
    try:
        server = Voip(program, {"ALSOFT_DRIVERS": DRIVERS})
        copies.append(server)
        server.line("s")
        server.wait_for("waiting for connections...")
        client = Voip(program, {"ALSOFT_DRIVERS": DRIVERS,
                                "LD_PRELOAD": os.path.join(build, "bench", "bench_sendtap.so"),
                                "BENCH_SEND_LOG": log_path})
        copies.append(client)
        client.line("c")
        client.line("")
        client.line("")
        client.wait_for("Recording... press enter to stop")
        server.wait_for("Client connected")
        sinks.play_clicks(clicks_path, seconds)
        sinks.wait_for_echoes(len(sent_clicks_ns(log_path)[0]))
        client.line("")
        client.wait_for("Press enter to exit...")
        client.line("")
        server.wait_for("Audio data has been 100% received!")
        for recorder in sinks.recorders:
            recorder.stop()
    finally:
        for copy in copies:
            copy.end()
        sinks.close()
    heard_mouth, heard_ear = sinks.recorders[0].clicks_ns(), sinks.recorders[1].clicks_ns()
    sent, samples_per_send = sent_clicks_ns(log_path)
    return dict(total=pair(heard_mouth, heard_ear),
                to_wire=pair(heard_mouth, sent),
                from_wire=pair(sent, heard_ear),
                mouth=len(heard_mouth), sent=len(sent), ear=len(heard_ear), packet=samples_per_send)


def floor_session(build, scratch, tag, clicks_path, seconds):
    """One session through bench_floor: voip's recorder and stream in one process."""
    sinks = Sinks(tag)
    floor = None
    try:
        # The same alsoft.conf as the programs beside it in bin/.
        floor = Voip(os.path.join(build, "bench", "bench_floor"),
                     {"ALSOFT_DRIVERS": DRIVERS,
                      "ALSOFT_CONF": os.path.join(build, "bin", "alsoft.conf")})
        floor.wait_for("recording")
        sinks.play_clicks(clicks_path, seconds)
        sinks.wait_for_echoes(len(sinks.recorders[0].clicks_ns()))
        floor.process.stdin.close()
        floor.process.wait(timeout=PROMPT_TIMEOUT)
        for recorder in sinks.recorders:
            recorder.stop()
    finally:
        if floor:
            floor.end()
        sinks.close()
    heard_mouth, heard_ear = sinks.recorders[0].clicks_ns(), sinks.recorders[1].clicks_ns()
    return dict(total=pair(heard_mouth, heard_ear), mouth=len(heard_mouth), ear=len(heard_ear))


def median_text(delays):
    return "%.0f" % statistics.median(delays) if delays else "-"


def spread_text(delays):
    return "%.0f-%.0f" % (min(delays), max(delays)) if delays else "-"


def latency_table(build, scratch):
    program = os.environ.get("BENCH_VOIP_PROGRAM", os.path.join(build, "bin", "voip"))
    also = os.environ.get("BENCH_VOIP_ALSO")
    clicks_path = os.path.join(scratch, "clicks.raw")
    seconds = click_file(clicks_path)
    rows = []
    for session in range(1, SESSIONS + 1):
        tag = "%d_%d" % (os.getpid(), session)
        say("session %d of %d: voip, %d clicks (%.0f s)" % (session, SESSIONS, CLICKS, seconds))
        row = dict(session=session, voip=voip_session(build, program, scratch, tag + "v", clicks_path, seconds))
        say("session %d of %d: the floor" % (session, SESSIONS))
        row["floor"] = floor_session(build, scratch, tag + "f", clicks_path, seconds)
        if also:
            say("session %d of %d: %s" % (session, SESSIONS, also))
            row["also"] = voip_session(build, also, scratch, tag + "a", clicks_path, seconds)
        rows.append(row)

    print("\n### Mouth-to-ear latency through two copies of voip, beside the floor\n")
    print("%d sessions of %d clicks each; ms from the click on the mouth sink's monitor to its echo on the ear"
          " sink's, median over the clicks of a session (spread: lowest-highest); heard: clicks on the mouth's"
          " monitor / in the packets sent (voip only) / on the ear's (a click lost or played twice shows there); uneven: gaps between echoes more"
          " than %.0f ms off the gaps between the clicks (the delay changed on the way). The floor is voip's"
          " recorder and stream in one process (bench_floor), no socket between them; ratio is voip / floor."
          % (SESSIONS, CLICKS, 1000 * GAP_TOLERANCE))
    if also:
        print("The second voip is %s." % also)
    print()
    header = "| session | voip | spread | heard | uneven | mouth to send | send to ear | floor | spread | heard | ratio |"
    rule = "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
    if also:
        header += " second voip | spread | heard | uneven |"
        rule += "---:|---:|---:|---:|"
    print(header)
    print(rule)
    for row in rows:
        v, f = row["voip"], row["floor"]
        ratio = (statistics.median(v["total"][0]) / statistics.median(f["total"][0])
                 if v["total"][0] and f["total"][0] else float("nan"))
        line = "| %d | %s | %s | %d/%d/%d | %d | %s | %s | %s | %s | %d/%d | %.2f |" % (
            row["session"], median_text(v["total"][0]), spread_text(v["total"][0]), v["mouth"], v["sent"], v["ear"],
            v["total"][1], median_text(v["to_wire"][0]), median_text(v["from_wire"][0]),
            median_text(f["total"][0]), spread_text(f["total"][0]), f["mouth"], f["ear"], ratio)
        if also:
            a = row["also"]
            line += " %s | %s | %d/%d/%d | %d |" % (median_text(a["total"][0]), spread_text(a["total"][0]),
                                                    a["mouth"], a["sent"], a["ear"], a["total"][1])
        print(line)
    packets = statistics.median(row["voip"]["packet"] for row in rows)
    print("\nvoip's packets: %.0f samples (%.1f ms) on average." % (packets, 1000 * packets / RATE))
    sys.stdout.flush()


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: voip.py BUILD-DIR")
    build = os.path.abspath(sys.argv[1])
    with open("/proc/loadavg") as f:
        load = " ".join(f.read().split()[:3])
    print("## voip: %d cores, load %s (1, 5, 15 min) at the start" % (os.cpu_count(), load))
    bench_voip_table(build)
    with tempfile.TemporaryDirectory(prefix="bench-voip.") as scratch:
        latency_table(build, scratch)
    with open("/proc/loadavg") as f:
        print("\nLoad at the end: %s" % " ".join(f.read().split()[:3]))


if __name__ == "__main__":
    try:
        main()
    except (RuntimeError, subprocess.SubprocessError) as error:
        say(str(error))
        sys.exit(1)
