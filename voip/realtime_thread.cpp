// realtime_thread.cpp - see realtime_thread.h.

#include "realtime_thread.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#include <sched.h>
#endif

// settings
#ifndef _WIN32
// Round robin at the lowest real-time level, as OpenAL Soft's mixer runs
// with rt-prio = 1: above every ordinary thread, below the audio daemon's.
static const int RealTimePolicy = SCHED_RR;
static const int RealTimeLevel = 1;
#endif

void runThisThreadInRealTime()
{
    // The library starts a new thread each time the stream plays.
    thread_local bool raised = false;
    if (raised)
        return;
    raised = true;
#ifdef _WIN32
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
#else
    sched_param level = {};
    level.sched_priority = RealTimeLevel;
    pthread_setschedparam(pthread_self(), RealTimePolicy, &level);   // refused without the right: ordinary priority
#endif
}
