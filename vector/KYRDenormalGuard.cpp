#include "vector/KYRDenormalGuard.h"

#include <xmmintrin.h>

namespace
{
// Flush-to-zero (bit 15) and denormals-are-zero (bit 6) of the MXCSR register.
constexpr unsigned denormalFlushBits = 0x8040u;
} // namespace

KYRDenormalGuard::KYRDenormalGuard() noexcept
    : mSaved (_mm_getcsr()),
      mWanted (mSaved | denormalFlushBits)
{
    // Writing MXCSR is slow on some processors: only when the mode has to change.
    if (mWanted != mSaved)
        _mm_setcsr (static_cast<unsigned> (mWanted));
}

KYRDenormalGuard::~KYRDenormalGuard()
{
    if (mWanted != mSaved)
        _mm_setcsr (static_cast<unsigned> (mSaved));
}
