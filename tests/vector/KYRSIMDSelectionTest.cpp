/*
 * Checks how an instruction-set level and an FMA3 flag are turned into one of five kernel classes.
 * A table drives the factory directly, which works on any machine because only query values are
 * read, never a kernel. Further tests compare the process-wide object with a fresh one built from
 * the detected inputs, and the detection itself with the compiler's built-in processor checks. The
 * last one tests pointer alignment at three vector widths.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <utility>

#include "vector/KYRAVX.h"
#include "vector/KYRAVX2FMA.h"
#include "vector/KYRAVX512F.h"
#include "vector/KYRAVXFMA.h"
#include "vector/KYRInstructionSet.h"
#include "vector/KYRSIMD.h"
#include "vector/KYRSSE41.h"

namespace
{
// One pair of factory inputs with the class it must yield. Alignment equals the vector size in
// bytes, so 32 goes with 8 floats and 4 doubles.
struct SelectionCase
{
    int level;
    bool fma;
    const std::type_info* expected; // null: no class fits
    unsigned alignment;
    unsigned floatsPerVector;
    unsigned doublesPerVector;
};

// Covers both sides of each boundary. From level 7 up, a missing FMA3 falls back to KYRAVX even at
// level 9, while at level 6 the flag changes nothing. Below level 5 nothing fits.
const SelectionCase kSelectionCases[] = {
    { 10, true, &typeid (kyr_avx512f::KYRAVX512F), 64, 16, 8 },
    { 9, true, &typeid (kyr_avx512f::KYRAVX512F), 64, 16, 8 },
    { 9, false, &typeid (kyr_avx::KYRAVX), 32, 8, 4 },
    { 8, true, &typeid (kyr_avx2fma::KYRAVX2FMA), 32, 8, 4 },
    { 8, false, &typeid (kyr_avx::KYRAVX), 32, 8, 4 },
    { 7, true, &typeid (kyr_avxfma::KYRAVXFMA), 32, 8, 4 },
    { 7, false, &typeid (kyr_avx::KYRAVX), 32, 8, 4 },
    { 6, true, &typeid (kyr_sse41::KYRSSE41), 16, 4, 2 },
    { 6, false, &typeid (kyr_sse41::KYRSSE41), 16, 4, 2 },
    { 5, false, &typeid (kyr_sse41::KYRSSE41), 16, 4, 2 },
    { 4, true, nullptr, 0, 0, 0 },
    { 0, false, nullptr, 0, 0, 0 },
};

TEST (KYRSIMDSelection, LevelAndFmaPickTheClassWithItsQueryValues)
{
    for (const auto& c : kSelectionCases)
    {
        SCOPED_TRACE ("level " + std::to_string (c.level) + (c.fma ? " with FMA3" : " without FMA3"));
        // The caller owns what create returns, so it is held in a unique_ptr.
        std::unique_ptr<KYRSIMD> simd (KYRSIMD::create (c.level, c.fma));
        if (c.expected == nullptr)
        {
            EXPECT_EQ (simd, nullptr);
            continue;
        }
        // Must stop here on null, since the next check dereferences the pointer.
        ASSERT_NE (simd, nullptr);
        // typeid on the dereferenced base pointer yields the dynamic class, so a derived or
        // sibling class does not pass.
        EXPECT_EQ (typeid (*simd), *c.expected);
        // The query values need no instruction of the class, so every class answers on any machine.
        EXPECT_EQ (simd->alignment(), c.alignment);
        EXPECT_EQ (simd->floatsPerVector(), c.floatsPerVector);
        EXPECT_EQ (simd->doublesPerVector(), c.doublesPerVector);
        EXPECT_EQ (simd->denormalFlushBits(), 0x8040u);
    }
}

TEST (KYRSIMDSelection, NoClassBelowSse41ThrowsTheLoadError)
{
    try
    {
        vKYR_createSIMD (4, false);
        FAIL() << "expected std::runtime_error";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ (e.what(), "vKYR: CPU does not support SSE3");
    }
    EXPECT_NE (vKYR_createSIMD (5, false), nullptr);
}

TEST (KYRSIMDSelection, ProcessObjectFitsThisProcessorAndStaysTheSame)
{
    // Kept as a plain pointer: the object is shared by the whole process and must not be deleted
    // here.
    KYRSIMD* simd = vKYR_simd();
    ASSERT_NE (simd, nullptr);
    EXPECT_EQ (simd, vKYR_simd());
    // A second, independent object, so only the classes can be compared, not the addresses.
    std::unique_ptr<KYRSIMD> expected (KYRSIMD::create (vKYR_instructionSetLevel(), vKYR_hasFMA3()));
    ASSERT_NE (expected, nullptr);
    EXPECT_EQ (typeid (*simd), typeid (*expected));
}

// The runs under an emulated processor (qemu-x86_64 -cpu Nehalem, tests/vector/CMakeLists.txt) name
// the class that processor must get in KYR_EXPECTED_KERNEL_CLASS.
TEST (KYRSIMDSelection, ProcessObjectIsTheClassTheEmulatedProcessorMustGet)
{
    const char* expectedName = std::getenv ("KYR_EXPECTED_KERNEL_CLASS");
    if (expectedName == nullptr)
        GTEST_SKIP() << "KYR_EXPECTED_KERNEL_CLASS not set (only the emulated-processor runs set it)";
    const std::pair<std::string, const std::type_info*> classes[] = {
        { "KYRSSE41", &typeid (kyr_sse41::KYRSSE41) },     { "KYRAVX", &typeid (kyr_avx::KYRAVX) },
        { "KYRAVXFMA", &typeid (kyr_avxfma::KYRAVXFMA) },  { "KYRAVX2FMA", &typeid (kyr_avx2fma::KYRAVX2FMA) },
        { "KYRAVX512F", &typeid (kyr_avx512f::KYRAVX512F) },
    };
    // Stays null when no name matches, so a misspelt variable fails the test instead of passing
    // unnoticed.
    const std::type_info* expected = nullptr;
    for (const auto& [name, type] : classes)
        if (name == expectedName)
            expected = type;
    ASSERT_NE (expected, nullptr) << "unknown class " << expectedName;
    EXPECT_EQ (typeid (*vKYR_simd()), *expected);
}

TEST (KYRSIMDSelection, DetectedLevelAgreesWithTheCompilersView)
{
    const int level = vKYR_instructionSetLevel();
    // The test program itself runs, so the baseline of x86-64 is there.
    EXPECT_GE (level, 2);
    // Comparing two booleans checks both directions: the level must reach 5 when SSE4.1 is present
    // and stay below it otherwise.
    EXPECT_EQ (level >= 5, __builtin_cpu_supports ("sse4.1") != 0);
    EXPECT_EQ (level >= 7, __builtin_cpu_supports ("avx") != 0);
    EXPECT_EQ (level >= 8, __builtin_cpu_supports ("avx2") != 0);
    EXPECT_EQ (level >= 9, __builtin_cpu_supports ("avx512f") != 0);
    // FMA3 counts only together with level 7 or higher, matching the table, where the flag has no
    // effect below that.
    EXPECT_EQ (vKYR_hasFMA3(), level >= 7 && __builtin_cpu_supports ("fma") != 0);
}

TEST (KYRSIMDSelection, IsAlignedTestsAgainstTheClassAlignment)
{
    // The 64-byte base makes each offset below exact: buffer + 4 is 16 bytes in, buffer + 8 and
    // dbuffer + 4 are 32.
    alignas (64) static float buffer[32];
    alignas (64) static double dbuffer[16];
    for (const int level : { 5, 7, 9 })
    {
        // Level 9 needs the FMA flag to reach the 64-byte class; without it the factory would give
        // KYRAVX and 32 would be tested twice.
        std::unique_ptr<KYRSIMD> simd (KYRSIMD::create (level, level == 9));
        const unsigned a = simd->alignment();
        EXPECT_TRUE (simd->isAligned (buffer));
        // 16 bytes in suits only the 16-byte class; 32 bytes in, on the next line, suits the 16-
        // and 32-byte classes but not the 64-byte one.
        EXPECT_EQ (simd->isAligned (buffer + 4), a == 16);
        EXPECT_EQ (simd->isAligned (buffer + 8), a <= 32);
        EXPECT_FALSE (simd->isAligned (buffer + 1));
        EXPECT_EQ (simd->isAligned (dbuffer + 4), a <= 32);
        EXPECT_FALSE (simd->isAligned (dbuffer + 1));
    }
}
} // namespace
