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
  full load    the same sessions with one busy loop per core of the
               benchmark's own (ended after): clicks lost and repeated per
               session beside the delay, voip's and the floor's.

  one machine  the setup a user has: both copies on one output sink, the
               client's idle playback device there too; white noise into
               the client's source, located sample by sample at the output
               (delay at the start and end, audio lost and repeated), the
               output's configured latency and the CPU of the audio daemon
               and both copies, idle at the prompts and while streaming.
               Needs numpy (Debian's python3-numpy).

BENCH_VOIP_TABLES=NAMES runs only some of the tables, a comma-separated
list of bench_voip, latency, one, load (the default: all four, in that
order), to try a change in a few minutes instead of a quarter of an hour.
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


# ------------------------------------------------------------------------------
# One machine, one output: the setup the README's two terminals give
# ------------------------------------------------------------------------------

ONE_SESSIONS = 3
ONE_NOISE_SECONDS = 20.0    # noise the client records, matched sample by sample at the ear
ONE_IDLE_SECONDS = 10.0     # CPU measured while both copies wait at their prompts, and at rest before and after
ONE_SETTLE_SECONDS = 2.0    # the new sinks, their loopback and recorders settle before the rest is measured
ONE_BLOCK = 220             # samples of the noise located one by one in the ear's recording (5 ms)
ONE_MATCH = 0.9             # normalised correlation that counts a block as heard
ONE_NEAR = 441              # where a block is first looked for: within 10 ms of where the last one was
ONE_FAR = RATE              # and then within a second
PACE_SINK = "demo_pace"     # the private daemon's sink that paces a null sink like a sound card


def daemon_pid():
    """The private audio daemon's process (./demo's tools/session.sh keeps its pid beside its socket)."""
    server = os.environ.get("PULSE_SERVER", "")
    if not server.startswith("unix:"):
        raise RuntimeError("the one-machine run needs the launcher's private audio daemon (PULSE_SERVER)")
    with open(os.path.join(os.path.dirname(server[len("unix:"):]), "pid")) as f:
        return int(f.read().split()[0])


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def cpu_percent(pids, seconds):
    """Each process's CPU over the next seconds, in percent of one core."""
    before = [cpu_seconds(pid) for pid in pids]
    time.sleep(seconds)
    return [100 * (cpu_seconds(pid) - b) / seconds for pid, b in zip(pids, before)]


def configured_usec(sink):
    ours = False
    for line in pactl("list", "sinks").splitlines():
        line = line.strip()
        if line.startswith("Name:"):
            ours = line.split(None, 1)[1] == sink
        if ours and "configured" in line:
            return int(line.split("configured")[1].split()[0])
    return -1


def noise_file(path):
    """Silence, ONE_NOISE_SECONDS of white noise (a fixed seed), silence; returns the noise."""
    import numpy
    noise = numpy.random.default_rng(2435).integers(-8000, 8001, int(ONE_NOISE_SECONDS * RATE)).astype(numpy.int16)
    silence = numpy.zeros(RATE, dtype=numpy.int16)
    with open(path, "wb") as f:
        f.write(numpy.concatenate([silence, noise, silence]).tobytes())
    return noise


def best_match(block, region):
    """Where in region the block fits best, and how well (normalised correlation)."""
    import numpy
    n = len(block)
    if len(region) < n:
        return 0, 0.0
    size = 1 << int(numpy.ceil(numpy.log2(len(region) + n)))
    corr = numpy.fft.irfft(numpy.fft.rfft(region, size) * numpy.conj(numpy.fft.rfft(block, size)), size)
    corr = corr[:len(region) - n + 1]
    energy = numpy.cumsum(numpy.concatenate([[0.0], region * region]))
    window = numpy.sqrt(numpy.maximum(energy[n:] - energy[:-n], 1e-9)) * numpy.sqrt(numpy.dot(block, block))
    score = corr / window
    at = int(numpy.argmax(score))
    return at, float(score[at])


def heard_noise(noise, recording):
    """Each ONE_BLOCK of the noise located in the recording: a list of (block, position) for the
    blocks heard, in order; None when the noise is not in it at all."""
    import numpy
    noise = noise.astype(numpy.float64)
    heard = numpy.asarray(recording, dtype=numpy.float64)
    # Locked on the first tenth of a second of the noise that is heard whole.
    lock = RATE // 10 // ONE_BLOCK
    for first in range(0, len(noise) // ONE_BLOCK - lock, lock):
        start, score = best_match(noise[first * ONE_BLOCK:(first + lock) * ONE_BLOCK], heard)
        if score >= ONE_MATCH:
            break
    else:
        return None
    found = [(first, start)]
    expected = start
    for k in range(first + 1, len(noise) // ONE_BLOCK):
        block = noise[k * ONE_BLOCK:(k + 1) * ONE_BLOCK]
        expected += ONE_BLOCK
        for reach in (ONE_NEAR, ONE_FAR):
            low = max(0, expected - reach)
            at, score = best_match(block, heard[low:expected + reach + ONE_BLOCK])
            if score >= ONE_MATCH:
                found.append((k, low + at))
                expected = low + at
                break
    return found


def noise_account(found, noise, recording):
    """Lost, repeated and silence added, in ms, matched sample by sample. Between two heard blocks
    the recording holds the noise between them with samples added at one place, or with samples
    left out at one place: that place is where most samples on both sides match the noise (scaled
    by the gain of the way there). Of the samples added, as many as the recording holds zeros in runs
    (the noise has no two zeros in a row) are silence, the others repeated: counted over the whole
    noise, since silence that falls a few samples into a block moves where that block is found, and
    the samples it split off would otherwise read as added."""
    import numpy
    noise = noise.astype(numpy.float64)
    heard = numpy.asarray(recording, dtype=numpy.float64)
    k, at = found[len(found) // 2]
    reference = noise[k * ONE_BLOCK:(k + 1) * ONE_BLOCK]
    gain = numpy.dot(heard[at:at + ONE_BLOCK], reference) / numpy.dot(reference, reference)
    tolerance = 0.02 * 8000 * abs(gain) + 2
    lost = added = 0
    for (i, at_i), (j, at_j) in zip(found, found[1:]):
        wanted = noise[(i + 1) * ONE_BLOCK:j * ONE_BLOCK] * gain
        got = heard[at_i + ONE_BLOCK:at_j]
        change = len(got) - len(wanted)
        if change == 0 and (j == i + 1 or numpy.all(numpy.abs(got - wanted) < tolerance)):
            continue
        short, extra = (wanted, got) if change >= 0 else (got, wanted)
        d = abs(change)
        # Matches with the change before sample s of the shorter side, and after it.
        before = numpy.abs(extra[:len(short)] - short) < tolerance
        after = numpy.abs(extra[d:] - short) < tolerance
        matched = numpy.concatenate([[0], numpy.cumsum(before)]) + (after.sum() - numpy.concatenate([[0], numpy.cumsum(after)]))
        place = int(numpy.argmax(matched))
        if change >= 0:
            lost += len(wanted) - int(matched[place])
            added += d
        else:
            lost += d + len(got) - int(matched[place])
    span = heard[found[0][1]:found[-1][1] + ONE_BLOCK] == 0
    runs = span & (numpy.concatenate([[False], span[:-1]]) | numpy.concatenate([span[1:], [False]]))
    silence = min(int(numpy.sum(runs)), added)
    return [1000.0 * n / RATE for n in (lost, added - silence, silence)]


def one_machine_session(program, tag, noise, noise_path, daemon):
    """Two copies of voip on one output sink, the client's idle playback device on it too."""
    import numpy
    mouth, ear = "bench_one_mouth_" + tag, "bench_one_ear_" + tag
    modules = [pactl("load-module", "module-null-sink", "sink_name=" + mouth, "rate=%d" % RATE, "channels=1"),
               pactl("load-module", "module-null-sink", "sink_name=" + ear, "rate=%d" % RATE, "channels=1")]
    copies, recorders, defaults = [], [], []
    row = dict()
    try:
        # The microphone: a null sink paced like a sound card, so that it delivers from the start.
        modules.append(pactl("load-module", "module-loopback", "source=%s.monitor" % mouth, "sink=" + PACE_SINK,
                             "latency_msec=20", "source_dont_move=true", "sink_dont_move=true"))
        # The client records the mouth as the daemon's default source, as a
        # user picks it in the desktop's sound settings (OpenAL Soft 1.24
        # ignores PULSE_SOURCE).
        defaults.append(("source", pactl("get-default-source")))
        pactl("set-default-source", mouth + ".monitor")
        # The recorders on both monitors from the start: a recorder asking
        # for a short latency keeps its null sink rendering in small steps,
        # as a sound card plays, even while no stream plays on it (an idle
        # null sink renders up to 2 s ahead, and a stream that comes later
        # would be heard that late).
        recorders = [Recorder(mouth + ".monitor"), Recorder(ear + ".monitor")]
        # The daemon's rest is measured once all of this has run for a
        # moment, and again once both copies have gone: from one window to
        # the next its rest wanders by about a per cent of a core, so the
        # idle cost is the idle against the mean of the two.
        time.sleep(ONE_SETTLE_SECONDS)
        row["rest"] = cpu_percent([daemon], ONE_IDLE_SECONDS)[0]
        server = Voip(program, {"PULSE_SINK": ear, "ALSOFT_DRIVERS": "pulse"})
        copies.append(server)
        server.line("s")
        server.wait_for("waiting for connections...")
        client = Voip(program, {"PULSE_SINK": ear, "ALSOFT_DRIVERS": "pulse"})
        copies.append(client)
        client.line("c")
        client.line("")
        client.wait_for("Press enter to start recording audio")
        time.sleep(0.5)                     # the idle streams settle on the sink
        row["configured"] = configured_usec(ear)
        pids = [daemon, server.process.pid, client.process.pid]
        row["idle"] = cpu_percent(pids, ONE_IDLE_SECONDS)

        client.line("")
        client.wait_for("Recording... press enter to stop")
        server.wait_for("Client connected")
        player = subprocess.Popen(["pacat", "--device=" + mouth, "--format=s16le", "--rate=%d" % RATE,
                                   "--channels=1", "--raw", noise_path])
        row["streaming"] = cpu_percent(pids, ONE_NOISE_SECONDS)
        player.wait(timeout=PROMPT_TIMEOUT)
        time.sleep(1.0)                     # the last of it reaches the ear
        client.line("")
        client.wait_for("Press enter to exit...")
        client.line("")
        server.wait_for("Audio data has been 100% received!")
        time.sleep(1.0)                     # the server plays out what it received
        for copy in copies:
            copy.end()
        time.sleep(0.5)                     # their streams leave the daemon
        row["rest_after"] = cpu_percent([daemon], ONE_IDLE_SECONDS)[0]
        for recorder in recorders:
            recorder.stop()
    finally:
        for copy in copies:
            copy.end()
        for recorder in recorders:
            if recorder.process.poll() is None:
                recorder.stop()
        for kind, name in defaults:
            subprocess.run(["pactl", "set-default-" + kind, name], capture_output=True)
        for module in reversed(modules):
            subprocess.run(["pactl", "unload-module", module], capture_output=True)

    samples = [numpy.frombuffer(bytes(r.data[:len(r.data) // 2 * 2]), dtype=numpy.int16) for r in recorders]
    at_mouth, at_ear = heard_noise(noise, samples[0]), heard_noise(noise, samples[1])
    if not at_mouth or not at_ear:
        row.update(start=None, end=None, lost=None)
        return row
    zero_mouth, zero_ear = recorders[0].sample_zero_ns(), recorders[1].sample_zero_ns()
    mouth_start = at_mouth[0][1]

    def delay_ms(blocks):
        return statistics.median((zero_ear + at * 1e9 / RATE) -
                                 (zero_mouth + (mouth_start + (k - at_mouth[0][0]) * ONE_BLOCK) * 1e9 / RATE)
                                 for k, at in blocks) / 1e6

    second = RATE // ONE_BLOCK
    row["start"], row["end"] = delay_ms(at_ear[:second]), delay_ms(at_ear[-second:])
    row["lost"], row["repeated"], row["silence"] = noise_account(at_ear, noise, samples[1])
    # What is missing before the first block heard and after the last.
    row["unheard_ends"] = 1000.0 * (at_ear[0][0] + len(noise) // ONE_BLOCK - 1 - at_ear[-1][0]) * ONE_BLOCK / RATE
    return row


def one_machine_table(build, scratch):
    """voip as a user runs it on one machine: both copies on one output."""
    programs = [("voip", os.environ.get("BENCH_VOIP_PROGRAM", os.path.join(build, "bin", "voip")))]
    if os.environ.get("BENCH_VOIP_ALSO"):
        programs.append(("second voip", os.environ["BENCH_VOIP_ALSO"]))
    noise_path = os.path.join(scratch, "noise.raw")
    noise = noise_file(noise_path)
    daemon = daemon_pid()
    rows = []
    for session in range(1, ONE_SESSIONS + 1):
        for name, program in programs:
            say("one machine, session %d of %d: %s, %.0f s of noise" % (session, ONE_SESSIONS, name, ONE_NOISE_SECONDS))
            row = one_machine_session(program, "%d_%d_%d" % (os.getpid(), session, len(rows)), noise, noise_path,
                                      daemon)
            row.update(session=session, name=name)
            rows.append(row)

    print("\n### One machine, one output: both copies and the client's idle playback on one sink\n")
    print("%d sessions per program. The client records a null sink paced like a sound card, into which %.0f s of"
          " white noise plays; the server and the client's playback device (which it never plays on) share one"
          " output sink. The noise is located %d samples at a time in the output's monitor: delay (ms, start and"
          " end of the noise, median over a second of it; drift = end - start), audio lost inside the noise,"
          " missing before the first and after the last part heard (unheard ends), repeated, and silence added"
          " (ms of the %.0f s). configured: the output's latency while both copies wait at their prompts"
          " (pactl, us; the recorder on its monitor asks for some). CPU in %% of one core, over %.0f s: the audio"
          " daemon at rest before the copies start and after they have gone (rest, before/after; sinks, loopback"
          " and recorders as in the session), the daemon / server / client while both wait at their prompts"
          " (idle), the daemon's idle cost (idle - the mean of its rests), and the three while the noise streams."
          % (ONE_SESSIONS, ONE_NOISE_SECONDS, ONE_BLOCK, ONE_NOISE_SECONDS, ONE_IDLE_SECONDS))
    if len(programs) > 1:
        print("The second voip is %s." % programs[1][1])
    print()
    print("| session | program | configured | start | end | drift | lost | unheard ends | repeated | silence added"
          " | daemon rest | idle daemon/server/client | idle cost | streaming daemon/server/client |")
    print("|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    for row in rows:
        cpu = lambda values: "/".join("%.1f" % v for v in values)
        if row.get("start") is None:
            heard = "noise not found | - | - | - | - | - | -"
        else:
            heard = "%.0f | %.0f | %+.1f | %.1f | %.1f | %.1f | %.1f" % (
                row["start"], row["end"], row["end"] - row["start"], row["lost"], row["unheard_ends"], row["repeated"],
                row["silence"])
        rests = cpu([row["rest"], row["rest_after"]])
        print("| %d | %s | %d | %s | %s | %s | %+.1f | %s |" % (row["session"], row["name"], row["configured"], heard,
                                                              rests, cpu(row["idle"]), idle_cost(row),
                                                              cpu(row["streaming"])))
    # One session's idle cost is one window against two, each wandering by
    # about a per cent of a core: over the sessions it is told closer.
    for name, _ in programs:
        ours = [row for row in rows if row["name"] == name]
        print("\n%s: the daemon's idle cost, mean over the %d sessions: %+.1f %% of a core (its two rests in a"
              " session differ by up to %.1f)." % (name, len(ours), statistics.mean(idle_cost(row) for row in ours),
                                                  max(abs(row["rest"] - row["rest_after"]) for row in ours)))
    sys.stdout.flush()


def idle_cost(row):
    """The daemon's CPU with both copies at their prompts against the mean of its rests."""
    return row["idle"][0] - (row["rest"] + row["rest_after"]) / 2


class BusyLoops:
    """One busy loop per core, started by the benchmark itself and ended by
    stop(): every core held busy, as a machine under full load."""

    def __init__(self):
        self.processes = [subprocess.Popen([sys.executable, "-c", "while True: pass"])
                          for _ in range(os.cpu_count())]

    def stop(self):
        for process in self.processes:
            process.kill()
            process.wait()


def full_load_table(build, scratch):
    """The latency sessions again with every core held busy: the clicks lost
    (sent but never heard) and repeated (heard twice) per session, beside
    the delay and beside the floor under the same load."""
    program = os.environ.get("BENCH_VOIP_PROGRAM", os.path.join(build, "bin", "voip"))
    clicks_path = os.path.join(scratch, "clicks_load.raw")
    seconds = click_file(clicks_path)
    rows = []
    loops = BusyLoops()
    try:
        for session in range(1, SESSIONS + 1):
            tag = "%d_load%d" % (os.getpid(), session)
            say("full load, session %d of %d: voip, then the floor" % (session, SESSIONS))
            rows.append((session, voip_session(build, program, scratch, tag + "v", clicks_path, seconds),
                         floor_session(build, scratch, tag + "f", clicks_path, seconds)))
    finally:
        loops.stop()

    print("\n### Under full load: one busy loop per core (%d), the same sessions\n" % os.cpu_count())
    print("ms mouth to ear as above; lost: clicks on the mouth's monitor with no echo on the ear's; repeated:"
          " echoes on the ear's beyond those paired with a click.\n")
    print("| session | voip | spread | lost | repeated | floor | spread | lost | repeated |")
    print("|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    for session, v, f in rows:
        cells = []
        for run in (v, f):
            delays = run["total"][0]
            cells += [median_text(delays), spread_text(delays), "%d" % (run["mouth"] - len(delays)),
                      "%d" % max(0, run["ear"] - len(delays))]
        print("| %d | %s |" % (session, " | ".join(cells)))
    sys.stdout.flush()


# The tables by the names BENCH_VOIP_TABLES takes, in the order they run.
TABLES = {"bench_voip": bench_voip_table, "latency": latency_table, "one": one_machine_table,
          "load": full_load_table}


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: voip.py BUILD-DIR")
    build = os.path.abspath(sys.argv[1])
    with open("/proc/loadavg") as f:
        load = " ".join(f.read().split()[:3])
    print("## voip: %d cores, load %s (1, 5, 15 min) at the start" % (os.cpu_count(), load))
    tables = os.environ.get("BENCH_VOIP_TABLES", ",".join(TABLES)).split(",")
    unknown = [name for name in tables if name not in TABLES]
    if unknown:
        sys.exit("BENCH_VOIP_TABLES: no table %s (there are %s)" % (", ".join(unknown), ", ".join(TABLES)))
    if "bench_voip" in tables:
        bench_voip_table(build)
    with tempfile.TemporaryDirectory(prefix="bench-voip.") as scratch:
        for name in tables:
            if name != "bench_voip":
                TABLES[name](build, scratch)
    with open("/proc/loadavg") as f:
        print("\nLoad at the end: %s" % " ".join(f.read().split()[:3]))


if __name__ == "__main__":
    try:
        main()
    except (RuntimeError, subprocess.SubprocessError) as error:
        say(str(error))
        sys.exit(1)
