#include "processor/QMXAudioParamsForUI.h"
#include "processor/QMXLockFreeCallQueue.h"
#include "processor/QMXMidiMap.h"
#include "processor/QMXTripleBuffer.h"

#include <benchmark/benchmark.h>

namespace
{
struct Target
{
    long sum = 0;
};

// One post and one run on the same thread: the cost of a hand-over without contention.
void postAndRun (benchmark::State& state)
{
    QMXLockFreeCallQueue<Target> queue;
    Target target;
    long i = 0;
    for (auto _ : state)
    {
        queue.post ([v = ++i] (Target* t) { t->sum += v; });
        queue.run (&target);
    }
    benchmark::DoNotOptimize (target.sum);
}
BENCHMARK (postAndRun);

// The biggest call the processor posts: a whole MIDI map copy.
void postAndRunMidiMap (benchmark::State& state)
{
    QMXLockFreeCallQueue<Target, sizeof (QMXMidiMap) + 64> queue;
    Target target;
    QMXMidiMap map;
    map.set (QMXMidiMessageType::controller, 7, 13);
    for (auto _ : state)
    {
        queue.post ([map] (Target* t) { t->sum += map.find (QMXMidiMessageType::controller, 7); });
        queue.run (&target);
    }
    benchmark::DoNotOptimize (target.sum);
}
BENCHMARK (postAndRunMidiMap);

void tripleBufferWriteAndRead (benchmark::State& state)
{
    QMXTripleBuffer<QMXAudioParamsForUI> buffer;
    QMXAudioParamsForUI params;
    long sum = 0;
    for (auto _ : state)
    {
        ++params.latency;
        buffer.write (params);
        sum += buffer.read()->latency;
    }
    benchmark::DoNotOptimize (sum);
}
BENCHMARK (tripleBufferWriteAndRead);
} // namespace
