#pragma once
// KYRDenormalGuard: scope object that turns on flush-to-zero and denormals-are-zero for the calling
// thread and restores the previous mode on exit, so decaying filter tails never reach the slow
// denormal path. Guards nest when destroyed in reverse order of construction.

#include <cstdint>

class KYRDenormalGuard
{
public:
    KYRDenormalGuard();
    ~KYRDenormalGuard();

    KYRDenormalGuard (const KYRDenormalGuard&) = delete;
    KYRDenormalGuard& operator= (const KYRDenormalGuard&) = delete;

private:
    uint64_t mSaved = 0;
    uint64_t mWanted = 0;
};
