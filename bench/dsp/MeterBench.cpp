/*
 * Times the transport that carries audio blocks and small value arrays from a publisher to
 * subscribed callbacks. Publishing is measured in batches that fit into a ring, with the dispatch
 * that drains the rings left out of the time; a separate benchmark measures that dispatch on its
 * own. Subscriptions are made before open(), and publishing starts after it. One case has no
 * subscribers at all, to show what a publish then costs.
 */
#include "dsp/MeterMessaging.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
constexpr unsigned kBlock = 512;
// entries a ring takes between two dispatches
constexpr unsigned kBatch = 45;

// Times body over a full ring's worth of calls, reports the time of one call, and empties the rings
// outside the measurement.
template <typename Body>
void perCall (benchmark::State& state, MeterMessaging& meters, Body&& body)
{
    // The clock is read once around the batch, so its own cost is spread over 45 calls. Without
    // the dispatch after each batch, later calls would meet full rings and time a different path.
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        for (unsigned i = 0; i < kBatch; ++i)
            body();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime (elapsed.count() / kBatch);
        meters.dispatch();
    }
}

KYRAudioBuffer<float> stereoBlock()
{
    KYRAudioBuffer<float> block (2, kBlock);
    for (unsigned c = 0; c < 2; ++c)
        for (unsigned i = 0; i < kBlock; ++i)
            block.getWritePointer (c)[i] = 0.001f * float (i) - 0.2f * float (c);
    return block;
}

// Subscribed to the product's audio meters (0, 1, 2, 4, 6, 10) and value arrays (8, 13).
std::unique_ptr<MeterMessaging> productTransport()
{
    auto meters = std::make_unique<MeterMessaging> (14, 46);
    for (unsigned id : { 0u, 1u, 2u, 4u, 6u, 10u })
        meters->subscribeAudioBuffer (id, [] (const MeterData&) {}, 2, kBlock);
    meters->subscribeDataArray (8, [] (const MeterData&) {}, 2);
    meters->subscribeDataArray (13, [] (const MeterData&) {}, 60);
    meters->open();
    return meters;
}

void MeterPublishAudio (benchmark::State& state)
{
    auto meters = productTransport();
    const auto block = stereoBlock();
    perCall (state, *meters, [&] { benchmark::DoNotOptimize (meters->publishAudio (0, 0, block, kBlock)); });
}
BENCHMARK (MeterPublishAudio)->UseManualTime();

// One call stands for a whole audio block's feed: six audio publishes and two value arrays. Each
// id is published once per call, so 45 calls put 45 entries into each ring.
void MeterFeedPerBlock (benchmark::State& state)
{
    auto meters = productTransport();
    const auto block = stereoBlock();
    const float calibration[2] = { 0.0f, float (kBlock) };
    float wow[8] = {};
    perCall (state, *meters, [&] {
        for (unsigned id : { 0u, 1u, 2u, 4u, 6u, 10u })
            meters->publishAudio (id, 0, block, kBlock);
        meters->publishValues (8, 0, calibration, 2);
        meters->publishValues (13, 0, wow, 8);
    });
}
BENCHMARK (MeterFeedPerBlock)->UseManualTime();

// Nothing is subscribed, so this case uses the library's normal timing and needs no dispatch
// between calls.
void MeterPublishUnsubscribed (benchmark::State& state)
{
    MeterMessaging meters (14, 46);
    meters.open();
    const auto block = stereoBlock();
    for (auto _ : state)
        benchmark::DoNotOptimize (meters.publishAudio (0, 0, block, kBlock));
}
BENCHMARK (MeterPublishUnsubscribed);

void MeterDispatch (benchmark::State& state)
{
    auto meters = std::make_unique<MeterMessaging> (14, 46);
    float sink = 0.0f;
    for (unsigned id = 0; id < 8; ++id)
        meters->subscribeDataArray (id, [&sink] (const MeterData& d) {
            // The callback receives the base type; the cast holds because these ids are subscribed
            // as data arrays.
            sink += static_cast<const MeterMessaging::ArrayPayload&> (d).values[0];
        }, 2);
    meters->open();
    const float values[2] = { 1.0f, 2.0f };
    for (auto _ : state)
    {
        // Filling the rings is kept out of the time. Each timed dispatch then has 8 x 45 = 360
        // entries to deliver.
        state.PauseTiming();
        for (unsigned id = 0; id < 8; ++id)
            for (unsigned e = 0; e < 45; ++e)
                meters->publishValues (id, 0, values, 2);
        state.ResumeTiming();
        meters->dispatch();
    }
    benchmark::DoNotOptimize (sink);
}
BENCHMARK (MeterDispatch)->Unit (benchmark::kMicrosecond);
} // namespace
