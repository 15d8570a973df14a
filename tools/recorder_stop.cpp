// recorder_stop.cpp - shows how far past its stop the library's buffer
// recorder records: its capture thread takes what the device holds every
// 100 ms and ends the wait it is in before it stops, so a recording runs on
// to that poll. Takes of 1 s to 1.09 s, one for each hundredth of the poll,
// each printed against the sound recorded.
// Usage: recorder_stop   (records the default capture device)

#include <SFML/Audio.h>
#include <SFML/System.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

// settings
static const unsigned int SampleRate = 44100;
static const double FirstTake = 1.0;     // seconds
static const double TakeStep = 0.01;
static const int Takes = 10;

int main()
{
    if (sfSoundRecorder_isAvailable() != sfTrue)
    {
        std::puts("no capture device");
        return 1;
    }
    std::puts("take s   recorded s   past the stop s");
    double longest = 0;
    for (int i = 0; i < Takes; ++i)
    {
        sfSoundBufferRecorder* recorder = sfSoundBufferRecorder_create();
        if (sfSoundBufferRecorder_start(recorder, SampleRate) != sfTrue)
        {
            std::puts("the recorder did not start");
            return 1;
        }
        // The take runs from the moment the start returns, as in capture.
        const auto started = std::chrono::steady_clock::now();
        std::this_thread::sleep_until(started + std::chrono::duration<double>(FirstTake + i * TakeStep));
        const double take = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        sfSoundBufferRecorder_stop(recorder);
        const double recorded = sfTime_asSeconds(sfSoundBuffer_getDuration(sfSoundBufferRecorder_getBuffer(recorder)));
        sfSoundBufferRecorder_destroy(recorder);
        std::printf("%6.3f   %10.3f   %15.3f\n", take, recorded, recorded - take);
        longest = std::max(longest, recorded - take);
    }
    std::printf("longest: %.3f s past the stop\n", longest);
    return 0;
}
