#pragma once
// For tests of inputs that used to hang: a watchdog thread waits (through testsupport::waitFor, so the
// deadline stretches with KYR_TEST_TIME_FACTOR) for the guarded scope to end. A hang cannot be broken
// off from outside, so when the deadline passes the watchdog names what hung and ends the program; the
// test then fails instead of blocking the run until ctest's timeout.

#include "tests/support/TestTime.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace testsupport
{
class HangGuard
{
public:
    HangGuard (std::string what, int deadlineMs)
        : mWhat (std::move (what)),
          mWatchdog ([this, deadlineMs] {
              if (! waitFor ([this] { return mDone.load(); }, deadlineMs, 5))
              {
                  std::fprintf (stderr, "HangGuard: %s did not finish within %d ms\n", mWhat.c_str(), scaledMs (deadlineMs));
                  std::fflush (stderr);
                  std::_Exit (3);
              }
          })
    {
    }

    ~HangGuard()
    {
        mDone = true;
        mWatchdog.join();
    }

    HangGuard (const HangGuard&) = delete;
    HangGuard& operator= (const HangGuard&) = delete;

private:
    std::string mWhat;
    std::atomic<bool> mDone { false };
    std::thread mWatchdog;
};
} // namespace testsupport
