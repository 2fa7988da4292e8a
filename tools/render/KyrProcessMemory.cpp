/*
 * Tracks process memory by reading the kernel's figures under /proc on each call.
 */
#include "tools/render/KyrProcessMemory.h"

#include <algorithm>
#include <fstream>
#include <string>

#include <unistd.h>

namespace kyr::render
{
ProcessMemory::ProcessMemory() : mBaseline (currentBytes()), mPeak (mBaseline) {}

void ProcessMemory::sample()
{
    mPeak = std::max (mPeak, currentBytes());
}

std::uint64_t ProcessMemory::currentBytes()
{
    // The Pss line is given in kB: 2048 there returns 2097152 bytes. Without such a line, resident
    // pages times the page size serve instead.
    std::ifstream rollup ("/proc/self/smaps_rollup");
    std::string line;
    while (std::getline (rollup, line))
        if (line.rfind ("Pss:", 0) == 0)
            return std::stoull (line.substr (4)) * 1024u;

    std::ifstream statm ("/proc/self/statm");
    std::uint64_t pages = 0, resident = 0;
    if (statm >> pages >> resident)
        return resident * std::uint64_t (sysconf (_SC_PAGESIZE));
    return 0;
}
} // namespace kyr::render
