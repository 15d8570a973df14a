// capture_watch.h - notices a microphone that stops delivering sound.
// The library gives no signal when its capture device dies (unplugged, its
// source removed or suspended): its capture thread finds no new samples and
// simply stops calling the process callback. So while the client records,
// a thread of this watch looks at when the last delivery came; once none
// has come for the given time, it calls back, once. Time the process
// callback spends in a delivery (a send waiting for a full connection)
// does not count: the microphone is not what keeps the samples then.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class CaptureWatch
{
public:
    CaptureWatch() = default;
    ~CaptureWatch() { stop(); }
    CaptureWatch(const CaptureWatch&) = delete;
    CaptureWatch& operator=(const CaptureWatch&) = delete;

    // Starts watching, the start counting as a delivery.
    void start(std::chrono::milliseconds silenceLimit, std::function<void()> onSilent);
    // Ends the watch; afterwards it never calls back.
    void stop();
    // From any thread: the deliveries end for a reason of the program's own
    // (the capture was stopped), so silence from now on is no sign of a
    // dead microphone and the watch never calls back.
    void dismiss() { dismissed_ = true; }
    // Whether it has called back since the last start.
    bool fired() const { return fired_; }

    // One delivery, for as long as the object lives (the process callback's
    // whole call).
    class Delivery
    {
    public:
        explicit Delivery(CaptureWatch& watch);
        ~Delivery();
        Delivery(const Delivery&) = delete;
        Delivery& operator=(const Delivery&) = delete;

    private:
        CaptureWatch& watch_;
    };

private:
    using Clock = std::chrono::steady_clock;
    void watch(std::chrono::milliseconds silenceLimit, std::function<void()> onSilent);

    std::thread thread_;
    std::mutex lock_;                        // for the stop request's wait
    std::condition_variable stopped_;
    bool stopRequested_ = false;
    std::atomic<Clock::rep> lastDelivery_{0};
    std::atomic<bool> delivering_{false};
    std::atomic<bool> fired_{false};
    std::atomic<bool> dismissed_{false};
};
