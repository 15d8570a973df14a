// realtime_thread.h - the library's audio threads at real-time priority,
// where the system allows it.
// The server's live playback hands the library short chunks, and the
// library's stream thread looks every 10 ms for a buffer the device has
// played, to refill it. On a machine with every core busy an ordinary
// thread may wait its turn for longer than the queued chunks last; then the
// device runs dry, and what follows is heard late or twice. The client's
// recorder thread likewise: its deliveries, late, leave the server's
// playback short. The audio daemon's own threads, and OpenAL Soft's mixer
// (rt-prio in alsoft.conf), run at real-time priority for the same reason;
// these threads mostly sleep and copy a few milliseconds of samples, so
// they take almost nothing from anybody else.
// NOTE: on Linux a process needs CAP_SYS_NICE or an RLIMIT_RTPRIO (an
// "audio" group's limits, say) for it; without them the thread goes on at
// ordinary priority, as before, and nothing is said. On Windows the thread
// gets the highest priority of an ordinary process.
#pragma once

// Raises the calling thread's priority, once per thread.
void runThisThreadInRealTime();
