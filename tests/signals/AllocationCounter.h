#pragma once
// Counts calls of the global operator new and delete and of the C library's aligned allocators in
// the test program, so tests can show that a code path allocates nothing or that memory held by
// an object stays bounded.

#include <cstdint>

namespace AllocationCounter
{
// Every allocation so far: operator new, posix_memalign and aligned_alloc.
std::int64_t newCalls();
// The allocations of the calling thread only (all three kinds), so that a work thread's do not count.
std::int64_t threadNewCalls();
// Allocations made and not yet freed by the whole program.
std::int64_t liveAllocations();
// Watches one address returned by operator new: watchedWasFreed turns true once operator delete
// frees it, so a test can tell when an object's memory is released.
void watchForFree (const void* p);
bool watchedWasFreed();
} // namespace AllocationCounter
