// test_voip_capture_watch.cpp - the watch that takes a microphone for dead
// once it has delivered nothing for a while, driven by a thread that plays
// the capture thread: it stays quiet while deliveries come or one of them
// is busy sending, calls back once when they stop, and never once
// dismissed. Also the ThreadSanitizer run.

#include "capture_watch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

static const std::chrono::milliseconds Limit(100);
static const std::chrono::milliseconds Interval(5);   // the recorder's deliveries
// Longer than the limit by far: what must not call back has had its chance.
static const std::chrono::milliseconds Quiet(5 * Limit);

// Counts the watch's callbacks.
class CaptureWatchTest : public testing::Test
{
protected:
    void SetUp() override
    {
        watch.start(Limit, [this] { ++callbacks; });
    }

    // Deliveries every interval, each lasting as long as given, for a while.
    void deliver(std::chrono::milliseconds during, std::chrono::milliseconds each = 0ms)
    {
        for (const auto end = Clock::now() + during; Clock::now() < end;)
        {
            {
                const CaptureWatch::Delivery delivery(watch);
                std::this_thread::sleep_for(each);
            }
            std::this_thread::sleep_for(Interval);
        }
    }

    bool calledBackWithin(std::chrono::milliseconds timeout)
    {
        for (const auto end = Clock::now() + timeout; Clock::now() < end;)
        {
            if (callbacks > 0)
                return true;
            std::this_thread::sleep_for(1ms);
        }
        return callbacks > 0;
    }

    CaptureWatch watch;
    std::atomic<int> callbacks{0};
};

TEST_F(CaptureWatchTest, QuietWhileDeliveriesComeThenCallsBackOnceWhenTheyStop)
{
    std::thread capture([this] { deliver(Quiet); });
    capture.join();
    EXPECT_EQ(callbacks, 0) << "it called back while the microphone delivered";
    EXPECT_TRUE(calledBackWithin(10 * Limit)) << "deliveries stopped, and it never called back";
    EXPECT_TRUE(watch.fired());
    std::this_thread::sleep_for(Quiet);
    EXPECT_EQ(callbacks, 1) << "it called back more than once";
}

TEST_F(CaptureWatchTest, ADeliveryBusySendingIsNoSilence)
{
    std::thread capture([this] {
        deliver(Limit, 0ms);
        deliver(1ms, Quiet);            // one send waiting for a full connection
    });
    capture.join();
    EXPECT_EQ(callbacks, 0) << "it took a delivery busy sending for a dead microphone";
    EXPECT_TRUE(calledBackWithin(10 * Limit)) << "deliveries stopped after it, and it never called back";
}

TEST_F(CaptureWatchTest, DismissedItNeverCallsBack)
{
    std::thread capture([this] {
        deliver(Limit);
        watch.dismiss();                // the client stopped the capture itself
    });
    capture.join();
    std::this_thread::sleep_for(Quiet);
    EXPECT_EQ(callbacks, 0);
    EXPECT_FALSE(watch.fired());
}

TEST_F(CaptureWatchTest, StoppedItNeverCallsBackAndStartsAfresh)
{
    watch.stop();
    std::this_thread::sleep_for(Quiet);
    EXPECT_EQ(callbacks, 0) << "it called back after it was stopped";
    watch.start(Limit, [this] { ++callbacks; });
    EXPECT_TRUE(calledBackWithin(10 * Limit)) << "started again, it never called back";
}
