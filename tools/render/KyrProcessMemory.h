#pragma once
// The memory this process holds, as the kernel counts it: the proportional set size (resident pages,
// each shared page divided among the processes that map it), so a plug-in instance's share is the
// growth of it while the instance exists. Linux only; 0 where /proc does not tell.

#include <cstdint>

namespace kyr::render
{
class ProcessMemory
{
public:
    // Takes the current size as the baseline.
    ProcessMemory();

    // Reads the current size and keeps the largest seen; call at the points worth watching.
    void sample();

    // The largest size sampled, less the baseline.
    double peakGrowthBytes() const noexcept { return double (mPeak) - double (mBaseline); }

    // Proportional set size of this process in bytes (the resident set size on kernels without
    // smaps_rollup), 0 when neither can be read.
    static std::uint64_t currentBytes();

private:
    std::uint64_t mBaseline;
    std::uint64_t mPeak;
};
} // namespace kyr::render
