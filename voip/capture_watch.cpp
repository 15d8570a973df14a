// capture_watch.cpp - see capture_watch.h.

#include "capture_watch.h"

#include <utility>

// How often the watch looks: a small part of any silence limit that makes
// sense for a microphone.
static const std::chrono::milliseconds LookInterval(20);

void CaptureWatch::start(std::chrono::milliseconds silenceLimit, std::function<void()> onSilent)
{
    stop();
    stopRequested_ = false;
    fired_ = false;
    dismissed_ = false;
    delivering_ = false;
    lastDelivery_ = Clock::now().time_since_epoch().count();
    thread_ = std::thread(&CaptureWatch::watch, this, silenceLimit, std::move(onSilent));
}

void CaptureWatch::stop()
{
    {
        const std::lock_guard<std::mutex> guard(lock_);
        stopRequested_ = true;
    }
    stopped_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void CaptureWatch::watch(std::chrono::milliseconds silenceLimit, std::function<void()> onSilent)
{
    std::unique_lock<std::mutex> guard(lock_);
    while (!stopped_.wait_for(guard, LookInterval, [this] { return stopRequested_; }))
    {
        if (dismissed_)
            return;
        const Clock::time_point last{Clock::duration(lastDelivery_.load())};
        if (!delivering_ && Clock::now() - last > silenceLimit)
        {
            fired_ = true;
            guard.unlock();                 // a stop request may come while it says so
            onSilent();
            return;
        }
    }
}

CaptureWatch::Delivery::Delivery(CaptureWatch& watch) : watch_(watch)
{
    watch_.delivering_ = true;
}

CaptureWatch::Delivery::~Delivery()
{
    watch_.lastDelivery_ = Clock::now().time_since_epoch().count();
    watch_.delivering_ = false;
}
