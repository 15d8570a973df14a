// capture_latency.h - a short latency for the recorder's capture stream
// alone.
// OpenAL Soft's PulseAudio capture asks the audio server for 50 ms
// fragments, so a recorder that looks every 5 ms would still find its
// samples arriving 50 ms at a time. PulseAudio's client library takes a
// stream's latency from PULSE_LATENCY_MSEC when the stream connects. The
// capture stream connects inside sfSoundRecorder_start; the library's
// playback device, which sfSoundRecorder_create opens and the client never
// plays on, must not get it: an idle playback stream asking for 5 ms drags
// the output it sits on (and every stream there) down to about 1 ms, and
// makes the audio daemon and the client spin. (The client's playback
// device goes to no output at all, see openal_settings.h; the variable is
// kept off it all the same, whichever backend plays.)
// NOTE: Windows has neither PulseAudio nor setenv; there this does nothing.
#pragma once

// Sets the variable to the given milliseconds for as long as the object
// lives, unless the user has set it (theirs is kept); then removes it again.
class CaptureLatency
{
public:
    explicit CaptureLatency(const char* milliseconds);
    ~CaptureLatency();
    CaptureLatency(const CaptureLatency&) = delete;
    CaptureLatency& operator=(const CaptureLatency&) = delete;

private:
    bool set_ = false;
};
