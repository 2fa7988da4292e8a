#include "platform/FourierTransform.h"
#include "platform/FourierWisdom.h"
#include "tests/support/TestTime.h"

#include <gtest/gtest.h>

#include <fftw3.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace kyr::platform;

namespace
{
// A fresh folder under the system's temporary folder, removed with everything in it.
struct TempFolder
{
    fs::path path;
    TempFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "kyr-wisdom-XXXXXX").string();
        path = ::mkdtemp (pattern.data());
    }
    ~TempFolder() { fs::remove_all (path); }
};

// Sets an environment variable for the scope of the object, then restores the old value.
struct ScopedEnv
{
    std::string name;
    std::optional<std::string> old;
    ScopedEnv (const char* n, const char* value) : name (n)
    {
        if (const char* v = std::getenv (n))
            old = v;
        if (value != nullptr)
            ::setenv (n, value, 1);
        else
            ::unsetenv (n);
    }
    ~ScopedEnv()
    {
        if (old)
            ::setenv (name.c_str(), old->c_str(), 1);
        else
            ::unsetenv (name.c_str());
    }
};

// Whether the planner holds measured plans for a real forward and inverse transform of n points in
// both precisions: FFTW_WISDOM_ONLY makes a plan only from wisdom.
bool wisdomCovers (int n)
{
    std::lock_guard<std::mutex> lock (fourierPlannerMutex());
    constexpr unsigned flags = FFTW_ESTIMATE | FFTW_WISDOM_ONLY; // as the transforms plan them
    double* d = fftw_alloc_real (std::size_t (n) + 2);
    float* f = fftwf_alloc_real (std::size_t (n) + 2);
    fftw_complex* dc = fftw_alloc_complex (std::size_t (n) / 2 + 1);
    fftwf_complex* fc = fftwf_alloc_complex (std::size_t (n) / 2 + 1);
    fftw_plan p[2] = { fftw_plan_dft_r2c_1d (n, d, dc, flags), fftw_plan_dft_c2r_1d (n, dc, d, flags) };
    fftwf_plan q[2] = { fftwf_plan_dft_r2c_1d (n, f, fc, flags), fftwf_plan_dft_c2r_1d (n, fc, f, flags) };
    const bool all = p[0] && p[1] && q[0] && q[1];
    for (auto plan : p)
        if (plan)
            fftw_destroy_plan (plan);
    for (auto plan : q)
        if (plan)
            fftwf_destroy_plan (plan);
    fftw_free (d);
    fftwf_free (f);
    fftw_free (dc);
    fftwf_free (fc);
    return all;
}

// A round trip through a freshly made transform still gives the input back.
void expectRoundTrip (unsigned n)
{
    RealFourier<float> fft (n);
    std::vector<float> x (n), re (n / 2), im (n / 2), y (n);
    for (unsigned i = 0; i < n; ++i)
        x[i] = float (std::sin (0.3 * i) + 0.1 * i);
    fft.forward (x.data(), re.data(), im.data());
    fft.inverse (re.data(), im.data(), y.data());
    for (unsigned i = 0; i < n; ++i)
        ASSERT_NEAR (y[i], x[i], 1e-4f) << i;
}
} // namespace

TEST (FourierWisdom, CacheFolderFollowsInjectionThenXdgThenHome)
{
    ScopedEnv home ("HOME", "/home/someone");
    {
        ScopedEnv injected ("KYR_FFT_WISDOM_DIR", nullptr);
        ScopedEnv xdg ("XDG_CACHE_HOME", "/var/cache/me");
        EXPECT_EQ (fourierWisdomFolder(), "/var/cache/me/Corvantis");
        setFourierWisdomFolder ("/tmp/chosen");
        EXPECT_EQ (fourierWisdomFolder(), "/tmp/chosen");
        setFourierWisdomFolder ("");
    }
    {
        ScopedEnv injected ("KYR_FFT_WISDOM_DIR", nullptr);
        ScopedEnv xdg ("XDG_CACHE_HOME", "relative/ignored");
        EXPECT_EQ (fourierWisdomFolder(), "/home/someone/.cache/Corvantis");
    }
    {
        ScopedEnv injected ("KYR_FFT_WISDOM_DIR", nullptr);
        ScopedEnv xdg ("XDG_CACHE_HOME", nullptr);
        EXPECT_EQ (fourierWisdomFolder(), "/home/someone/.cache/Corvantis");
    }
    ScopedEnv injected ("KYR_FFT_WISDOM_DIR", "/tmp/injected");
    setFourierWisdomFolder ("/tmp/chosen");
    EXPECT_EQ (fourierWisdomFolder(), "/tmp/injected");
    setFourierWisdomFolder ("");
}

TEST (FourierWisdom, BuiltWisdomIsImportedAndGivesMeasuredPlans)
{
    TempFolder folder;
    forgetFourierWisdom();
    ASSERT_FALSE (wisdomCovers (128));

    ASSERT_TRUE (buildFourierWisdom (folder.path.string(), { 64, 512 }, false));
    EXPECT_TRUE (fs::exists (fourierWisdomFile (folder.path.string(), true)));
    EXPECT_TRUE (fs::exists (fourierWisdomFile (folder.path.string(), false)));
    EXPECT_FALSE (wisdomCovers (128)); // built in another process: nothing known here yet

    EXPECT_EQ (loadFourierWisdom (folder.path.string(), false), FourierWisdomState::Imported);
    EXPECT_TRUE (wisdomCovers (64));
    EXPECT_TRUE (wisdomCovers (512));
    EXPECT_FALSE (wisdomCovers (256)); // not measured
    expectRoundTrip (128);
    forgetFourierWisdom();
}

TEST (FourierWisdom, MissingFilesStartADetachedBuildThatLaterTransformsPickUp)
{
    TempFolder folder;
    forgetFourierWisdom();
    // a length whose measuring takes seconds, so the build is still running when the call returns
    EXPECT_EQ (loadFourierWisdom (folder.path.string(), true, { 256, 32768 }), FourierWisdomState::BuildStarted);
    EXPECT_FALSE (fs::exists (fourierWisdomFile (folder.path.string(), false))); // did not wait for it

    // estimate plans meanwhile; the files appear when the background process is done
    expectRoundTrip (256);
    const auto file = fourierWisdomFile (folder.path.string(), false);
    testsupport::waitFor ([&] { return fs::exists (file); }, 300000, 100); // a low-priority process on a busy machine
    ASSERT_TRUE (fs::exists (fourierWisdomFile (folder.path.string(), true)));
    ASSERT_TRUE (fs::exists (file));
    EXPECT_FALSE (wisdomCovers (256));
    expectRoundTrip (256); // making a transform imports the finished files
    EXPECT_TRUE (wisdomCovers (256));
    forgetFourierWisdom();
}

TEST (FourierWisdom, UnreadableFilesKeepEstimatePlans)
{
    TempFolder folder;
    forgetFourierWisdom();
    for (bool precision : { true, false })
        std::ofstream (fourierWisdomFile (folder.path.string(), precision)) << "(not wisdom";
    EXPECT_EQ (loadFourierWisdom (folder.path.string(), false), FourierWisdomState::Failed);
    EXPECT_FALSE (wisdomCovers (64));
    expectRoundTrip (64);
    forgetFourierWisdom();
}
