// capture_latency.cpp - PULSE_LATENCY_MSEC around the opening of the
// capture stream.

#include "capture_latency.h"

#include <cstdlib>

static const char* const LatencyVariable = "PULSE_LATENCY_MSEC";

CaptureLatency::CaptureLatency(const char* milliseconds)
{
#ifndef _WIN32
    // An existing value, even an empty one, leaves set_ false, and so does a failing setenv.
    if (std::getenv(LatencyVariable) == nullptr)
        set_ = setenv(LatencyVariable, milliseconds, 0) == 0;
#else
    (void)milliseconds;
#endif
}

CaptureLatency::~CaptureLatency()
{
#ifndef _WIN32
    // An object created while another's value stands skips this, so the value outlives it.
    if (set_)
        unsetenv(LatencyVariable);
#endif
}
