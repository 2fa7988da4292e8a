#pragma once
// FFTW wisdom for the transforms of FourierTransform.h: measured plans for the real transforms the
// product uses, computed by FFTW's own tools (fftw-wisdom, fftwf-wisdom) in a separate, low-priority
// process and cached as two files in the user's cache folder. Transforms are planned with FFTW's
// estimate; once wisdom is imported, the planner takes the measured plans from it instead. Importing
// and planning share the planner lock; measuring never runs in this process, so it never holds that
// lock or delays the audio thread.

#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kyr::platform
{
// The cache folder: $KYR_FFT_WISDOM_DIR when set (tests and tools point it elsewhere), else the folder
// given to setFourierWisdomFolder, else $XDG_CACHE_HOME/Corvantis, else $HOME/.cache/Corvantis.
std::string fourierWisdomFolder();
// Overrides the default folder rule (empty restores it).
void setFourierWisdomFolder (const std::string& folder);

// The wisdom file of one precision inside folder.
std::string fourierWisdomFile (const std::string& folder, bool doublePrecision);

// The transform lengths wisdom is computed for: 64 .. 32768, every power of two, and 192 .. 12288, three
// times a power of two (the sample-rate converter's filter banks).
std::vector<unsigned> fourierWisdomSizes();

// Starts a process that measures real forward and inverse plans of the given lengths for both
// precisions and writes the two wisdom files into folder (each written to a temporary name first, then
// renamed, so a reader never sees half a file). detached: the process runs on by itself and this
// returns at once; otherwise this waits for it. Returns false when the process could not be started or,
// when waited for, failed.
bool buildFourierWisdom (const std::string& folder, const std::vector<unsigned>& sizes, bool detached);

enum class FourierWisdomState
{
    Imported,       // both files read: the planner uses their measured plans
    BuildStarted,   // a file was missing or unreadable: estimate plans, and a build runs in the background
    Failed          // a file was missing or unreadable and no build could be started: estimate plans
};

// Imports the wisdom files of folder under the planner lock; a missing or unreadable file starts a
// detached build of the given lengths when spawnWhenMissing is set. Transforms made afterwards look for
// the files again until both have been imported, so a finished background build takes effect without
// a restart.
FourierWisdomState loadFourierWisdom (const std::string& folder, bool spawnWhenMissing,
                                      const std::vector<unsigned>& sizes = fourierWisdomSizes());

// What the plug-in calls once at start, off the audio thread: loadFourierWisdom on fourierWisdomFolder()
// the first time, the first call's result afterwards.
FourierWisdomState startFourierWisdom();

// Forgets all imported wisdom, so later plans are estimated again (benchmarks compare both).
void forgetFourierWisdom();

// Called by the transforms before they plan, with the planner lock held: imports files that a
// background build has finished since loadFourierWisdom.
void importLateFourierWisdom() noexcept;
} // namespace kyr::platform

namespace kyr::platform
{
// The one lock around FFTW's planner (planning, destroying plans, importing wisdom), for both precisions.
std::mutex& fourierPlannerMutex();
} // namespace kyr::platform
