#include "vector/KYRDenormalGuard.h"

#include "vector/KYRSIMD.h"

KYRDenormalGuard::KYRDenormalGuard()
{
    const KYRSIMD* simd = vKYR_simd();
    mSaved = simd->getMXCSR();
    mWanted = mSaved | simd->denormalFlushBits();
    // Writing the control word is slow on some processors: only when the mode has to change.
    if (mWanted != mSaved)
        simd->setMXCSR (static_cast<unsigned> (mWanted));
}

KYRDenormalGuard::~KYRDenormalGuard()
{
    if (mWanted != mSaved)
        vKYR_simd()->setMXCSR (static_cast<unsigned> (mSaved));
}
