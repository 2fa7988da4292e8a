#include "tests/signals/AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <dlfcn.h>
#include <new>

namespace
{
std::atomic<std::int64_t> gNew { 0 };
std::atomic<std::int64_t> gDelete { 0 };
// Aligned allocations (the sample arrays use them) count as allocations too; they are freed with
// free(), which is not tracked, so they are left out of the live count.
std::atomic<std::int64_t> gAligned { 0 };
std::atomic<const void*> gWatched { nullptr };
std::atomic<bool> gWatchedFreed { false };
// The same count per thread, so a test can leave out what other threads (a work thread) allocate.
thread_local std::int64_t tThreadAllocations = 0;

void* allocate (std::size_t size)
{
    gNew.fetch_add (1, std::memory_order_relaxed);
    ++tThreadAllocations;
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void deallocate (void* p) noexcept
{
    if (p == nullptr)
        return;
    gDelete.fetch_add (1, std::memory_order_relaxed);
    if (p == gWatched.load (std::memory_order_acquire))
        gWatchedFreed.store (true, std::memory_order_release);
    std::free (p);
}
} // namespace

std::int64_t AllocationCounter::newCalls() { return gNew.load() + gAligned.load(); }
std::int64_t AllocationCounter::threadNewCalls() { return tThreadAllocations; }
std::int64_t AllocationCounter::liveAllocations() { return gNew.load() - gDelete.load(); }

void AllocationCounter::watchForFree (const void* p)
{
    gWatchedFreed.store (false, std::memory_order_release);
    gWatched.store (p, std::memory_order_release);
}

bool AllocationCounter::watchedWasFreed() { return gWatchedFreed.load (std::memory_order_acquire); }

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void operator delete (void* p) noexcept { deallocate (p); }
void operator delete[] (void* p) noexcept { deallocate (p); }
void operator delete (void* p, std::size_t) noexcept { deallocate (p); }
void operator delete[] (void* p, std::size_t) noexcept { deallocate (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { deallocate (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { deallocate (p); }

// The C library's aligned allocators, interposed so that tests see them; the real ones are
// found behind this program's definitions.
extern "C" int posix_memalign (void** result, std::size_t alignment, std::size_t size)
{
    using Fn = int (*) (void**, std::size_t, std::size_t);
    static const Fn next = reinterpret_cast<Fn> (dlsym (RTLD_NEXT, "posix_memalign"));
    gAligned.fetch_add (1, std::memory_order_relaxed);
    ++tThreadAllocations;
    return next (result, alignment, size);
}

extern "C" void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    using Fn = void* (*) (std::size_t, std::size_t);
    static const Fn next = reinterpret_cast<Fn> (dlsym (RTLD_NEXT, "aligned_alloc"));
    gAligned.fetch_add (1, std::memory_order_relaxed);
    ++tThreadAllocations;
    return next (alignment, size);
}
