// Cost of one emission of a signal to N connected receivers.

#include "signals/QMXSignals.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
// A receiver whose total shows what arrived. For the pair (1, 2.0f), add contributes 1 and addBoth
// contributes 1 + int (2.0f) = 3.
struct Counter : QMXSignals::Trackable
{
    void add (int v) { total += v; }
    void addBoth (int v, float w) { total += v + int (w); }
    long total = 0;
};

void emitToReceivers (benchmark::State& state)
{
    const auto n = size_t (state.range (0));
    // Each receiver sits in its own heap block, so the pointer given to connect stays valid when
    // the vector grows. The signal is declared after the receivers and is therefore destroyed
    // first, while they still exist.
    std::vector<std::unique_ptr<Counter>> receivers;
    QMXSignals::Signal<void (int)> signal;
    for (size_t i = 0; i < n; ++i)
    {
        receivers.push_back (std::make_unique<Counter>());
        signal.connect (receivers.back().get(), &Counter::add);
    }

    for (auto _ : state)
    {
        signal.emit (1);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize (receivers.front()->total);
    // One item is one delivery, not one emission, so the rates for 1, 8 and 64 receivers compare
    // directly.
    state.SetItemsProcessed (int64_t (state.iterations()) * int64_t (n));
}
BENCHMARK (emitToReceivers)->Arg (1)->Arg (8)->Arg (64);

// Two arguments with the second dropped for half of the receivers: the bind layer's cost.
void emitWithDroppedArgument (benchmark::State& state)
{
    const auto n = size_t (state.range (0));
    std::vector<std::unique_ptr<Counter>> receivers;
    QMXSignals::Signal<void (int, float)> signal;
    for (size_t i = 0; i < n; ++i)
    {
        receivers.push_back (std::make_unique<Counter>());
        // Even indices drop the float, so 8 receivers split into four of each kind.
        if (i % 2 == 0)
            signal.connect (receivers.back().get(), &Counter::add);
        else
            signal.connect (receivers.back().get(), &Counter::addBoth);
    }

    for (auto _ : state)
    {
        signal.emit (1, 2.0f);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize (receivers.front()->total);
    state.SetItemsProcessed (int64_t (state.iterations()) * int64_t (n));
}
BENCHMARK (emitWithDroppedArgument)->Arg (8)->Arg (64);
} // namespace
