#pragma once
// Plays a 1 kHz sine at -12 dBFS (from phase 0) through a DSP host rig on a feeder thread, one block
// per block period, as an audio device would; measures the RMS of output channel 0 since the last
// restart.

#include "tests/dsphost/DSPHostRig.h"
#include "tests/support/TestTime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <numbers>
#include <thread>
#include <vector>

struct SineFeeder
{
    SineFeeder (DSPHostRig& r, unsigned blockSize, double sampleRate) : rig (r), block (blockSize), rate (sampleRate)
    {
        thread = std::thread ([this] { run(); });
    }
    ~SineFeeder() { stop(); }

    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

    // fails the test when the blocks have not come within ten seconds (times the time factor)
    void waitForBlocks (unsigned count)
    {
        const unsigned target = blocks.load() + count;
        if (! testsupport::waitFor ([&] { return blocks.load() >= target; }, 10000))
            ADD_FAILURE() << "the feeder played " << blocks.load() << " of " << target << " blocks";
    }

    void restartMeasurement()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        sumOfSquares = 0.0;
        samples = 0;
    }

    double outputRmsDb()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return 10.0 * std::log10 (sumOfSquares / double (std::max<std::uint64_t> (samples, 1)));
    }

    DSPHostRig& rig;
    const unsigned block;
    const double rate;
    std::atomic<bool> running { true };
    std::atomic<unsigned> blocks { 0 };

private:
    void run()
    {
        using Clock = std::chrono::steady_clock;
        std::vector<float> samplesIn (block);
        const double amplitude = std::pow (10.0, -12.0 / 20.0);
        const auto period = std::uint64_t (std::llround (rate / 1000.0));
        auto next = Clock::now();
        std::uint64_t position = 0;
        while (running)
        {
            for (unsigned i = 0; i < block; ++i, ++position)
                samplesIn[i] = float (amplitude * std::sin (2.0 * std::numbers::pi * 1000.0 * double (position % period) / rate));
            rig.block (samplesIn.data(), block, false);
            {
                const std::lock_guard<std::mutex> lock (mutex);
                for (unsigned i = 0; i < block; ++i)
                    sumOfSquares += double (rig.outputs[0][i]) * double (rig.outputs[0][i]);
                samples += block;
            }
            blocks.fetch_add (1);
            next += std::chrono::microseconds (std::uint64_t (1e6 * block / rate));
            std::this_thread::sleep_until (next);
        }
    }

    std::mutex mutex;
    double sumOfSquares = 0.0;
    std::uint64_t samples = 0;
    std::thread thread;
};
