/*
 * Runs tables of known inputs through the GPU check: a device string must give a model number, a
 * vendor code and a verdict on acceleration. A fixture writes a small sysfs tree and a pci.ids
 * file to a temporary folder, so the adapter search sees known cards and not those of the machine.
 * The later tests cover the verdict stored at program start, the OpenGL version gate, the repaint
 * interval and the split of an OS type. The final check compares the running system with the Linux
 * values, so it holds on Linux only.
 */
#include "gui/core/QMXGPU.h"
#include "gui/core/QMXOS.h"
#include "gui/core/QMXRenderPass.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <filesystem>
#include <fstream>

namespace
{
TEST (GPUCheck, DeviceStringsGiveModelVendorAndVerdict)
{
    struct Case
    {
        const char* device;
        // Vendor codes as the rows use them: 0 NVIDIA, 1 AMD, 2 Intel, 4 for none of these.
        // "Radeon" without "AMD" gets 4. Model 1 stands for a string without a usable number.
        int model, vendor;
        bool allowed;
    };
    // Numbers are read as unsigned 32-bit values and stored as int: 4294967295 still fits and
    // wraps to -1, while 99999999999 does not fit and leaves the model at 1.
    const Case cases[] = {
        { "Intel(R) UHD Graphics 630", 630, 2, false },  // the "UHD" rule, before the table
        { "Intel(R) HD Graphics 3000", 3000, 2, false }, // the table
        { "Intel(R) HD Graphics 620", 620, 2, false },
        { "Intel(R) HD Graphics 770", 770, 2, false },
        { "Intel(R) Iris(R) Xe Graphics", 1, 2, true },
        { "AMD Radeon HD 5450", 5450, 1, false },
        { "NVIDIA GeForce GTX 1060", 1060, 0, true },
        { "Intel(R) uhd Graphics", 1, 2, true },           // the vendor test ignores case, the "UHD" rule does not
        { "NVIDIA UHD 5450", 5450, 0, true },              // "UHD" blocks Intel only; 5450 blocks AMD only
        { "Radeon 630", 630, 4, true },                     // 630 blocks Intel only
        { "Card 99999999999 Intel", 1, 2, true },           // too large a number keeps model 1
        { "Card 4294967295", static_cast<int> (4294967295u), 4, true },
        { "", 1, 4, true },
    };
    for (const auto& c : cases)
    {
        const auto info = QMXGPU::describeDevice (c.device);
        EXPECT_EQ (info.deviceString, c.device);
        EXPECT_EQ (info.model, c.model) << c.device;
        EXPECT_EQ (info.vendor, c.vendor) << c.device;
        EXPECT_EQ (QMXGPU::isAccelerationAllowed (info), c.allowed) << c.device;
    }
    // A default-constructed info, the state when nothing was detected, must not block
    // acceleration.
    EXPECT_TRUE (QMXGPU::isAccelerationAllowed (QMXGPU::DisplayAdapterInfo {}));
}

// a sysfs drm folder and a pci.ids file in a temporary folder
struct FakeSysfs : ::testing::Test
{
    // The process id keeps test processes that run side by side out of each other's folders. root
    // must stay declared before drm and ids, because members are initialised in declaration order
    // and both are built from it.
    std::filesystem::path root = std::filesystem::temp_directory_path() / ("qmxgpu-" + std::to_string (::getpid()));
    std::filesystem::path drm = root / "drm";
    std::filesystem::path ids = root / "pci.ids";

    FakeSysfs()
    {
        std::filesystem::create_directories (drm);
        // The temporary stream closes at the end of the statement, so the file is complete before
        // a test reads it. Indentation carries the meaning in pci.ids: none for a vendor, one tab
        // for its device, two tabs for a subsystem, which must not be taken for a device.
        std::ofstream (ids) << "# comment\n"
                               "10de  NVIDIA Corporation\n"
                               "\t1c03  GP106 [GeForce GTX 1060 6GB]\n"
                               "\t\t1043 85ac  a subsystem line\n"
                               "1234  Other Graphics Maker\n"
                               "\t0001  Thing 42\n"
                               "8086  Intel Corporation\n"
                               "\t3e92  CoffeeLake-S GT2 [UHD Graphics 630]\n"
                               "\t0102  2nd Generation Core Processor Family Integrated Graphics Controller\n";
    }
    ~FakeSysfs() override { std::filesystem::remove_all (root); }

    // Writes one card the way sysfs shows it, with a 0x prefix and a trailing newline that the
    // reader must strip before it can match the bare ids in pci.ids. A null bootVga leaves the
    // boot_vga file out altogether, which is a different case from a file holding "0".
    void card (const std::string& name, const char* vendor, const char* device, const char* bootVga)
    {
        const auto dir = drm / name / "device";
        std::filesystem::create_directories (dir);
        std::ofstream (dir / "vendor") << vendor << "\n";
        std::ofstream (dir / "device") << device << "\n";
        if (bootVga != nullptr)
            std::ofstream (dir / "boot_vga") << bootVga << "\n";
    }

    QMXGPU::DisplayAdapterInfo detect() { return QMXGPU::detectDisplayAdapter (drm.string(), ids.string()); }
};

TEST_F (FakeSysfs, NoCardGivesTheDefaults)
{
    // The connector's name also starts with "card", so a test of the prefix alone would wrongly
    // accept it.
    std::filesystem::create_directories (drm / "card0-HDMI-A-1"); // a connector, not a card
    std::filesystem::create_directories (drm / "renderD128");
    const auto info = detect();
    EXPECT_EQ (info.deviceString, "");
    EXPECT_EQ (info.model, 1);
    EXPECT_EQ (info.vendor, 4);
    // A folder that does not exist ends in the same defaults and does not throw.
    EXPECT_EQ (QMXGPU::detectDisplayAdapter ((root / "missing").string(), ids.string()).vendor, 4);
}

TEST_F (FakeSysfs, OneCardIsNamedByVendorAndDevice)
{
    card ("card0", "0x8086", "0x3e92", "1");
    const auto info = detect();
    // The known vendor id 0x8086 gives the short name "Intel", not the "Intel Corporation" of the
    // file; the device's name from pci.ids follows after a space.
    EXPECT_EQ (info.deviceString, "Intel CoffeeLake-S GT2 [UHD Graphics 630]");
    EXPECT_EQ (info.vendor, 2);
    EXPECT_FALSE (QMXGPU::isAccelerationAllowed (info)); // the "UHD" rule matches

    // without pci.ids only the vendor's name is known
    const auto bare = QMXGPU::detectDisplayAdapter (drm.string(), (root / "none.ids").string());
    // The device part is dropped whole, with no trailing space and no raw id in its place.
    EXPECT_EQ (bare.deviceString, "Intel");
    EXPECT_EQ (bare.vendor, 2);
}

TEST_F (FakeSysfs, OfTwoCardsTheBootDisplayWins)
{
    // The boot display gets the higher card number on purpose: a search that simply took the first
    // card would return the Intel one and fail.
    card ("card0", "0x8086", "0x3e92", "0");
    card ("card1", "0x10de", "0x1c03", "1");
    const auto info = detect();
    EXPECT_EQ (info.deviceString, "NVIDIA GP106 [GeForce GTX 1060 6GB]");
    EXPECT_EQ (info.vendor, 0);
    // The first digits in the string win: "GP106" comes before "GTX 1060", so the model is 106.
    // The block lists therefore see 106 here, not the marketing number.
    EXPECT_EQ (info.model, 106);
    EXPECT_TRUE (QMXGPU::isAccelerationAllowed (info));

    // a vendor of its own is named from pci.ids; no boot display: the lowest card number
    std::filesystem::remove_all (drm);
    // 10 and 2 tell a numeric order from a text order, since "card10" sorts before "card2" as
    // text. The old tree had to go first, or card1 would still win as the boot display.
    card ("card10", "0x10de", "0x1c03", nullptr);
    card ("card2", "0x1234", "0x0001", nullptr);
    const auto other = detect();
    EXPECT_EQ (other.deviceString, "Other Graphics Maker Thing 42");
    // A vendor outside the known three still gets its full name from pci.ids, but its code stays
    // 4.
    EXPECT_EQ (other.vendor, 4);
    EXPECT_EQ (other.model, 42);
}

TEST (GPUCheck, TheProcessVerdictMatchesItsAdapter)
{
    // stored while the program loaded, before any test ran
    EXPECT_TRUE (QMXStartup::accelerationVerdictStored());
    const auto& info = QMXGPU::getDisplayAdapterInfo();
    // Equal addresses show that both calls hand out one stored object and not a fresh detection
    // each time.
    EXPECT_EQ (&info, &QMXGPU::getDisplayAdapterInfo());
    EXPECT_EQ (QMXGPU::isAccelerationAllowed(), QMXGPU::isAccelerationAllowed (info));
    EXPECT_EQ (QMXStartup::accelerationVerdict(), QMXGPU::isAccelerationAllowed());
}

TEST (GLVersionCheck, TheVersionTextIsCutAtItsFirstSpace)
{
    struct Case
    {
        const char* text;
        bool usable;
    };
    // The gate is 3.2 inclusive: 3.2 passes and 3.1 does not. Text that does not begin with a
    // number fails even if a high enough version follows later, as in the "OpenGL ES 3.2" row, and
    // so do empty and null text.
    const Case cases[] = {
        { "4.5 (Core Profile) Mesa 22.3.6", true },
        { "3.2", true },
        { "4.6.0 NVIDIA 535.54.03", true }, // the leading number of "4.6.0" is 4.6
        { "3.1.0 Vendor", false },
        { "3.1 Mesa 22.3.6", false },
        { "OpenGL ES 3.2 Mesa", false },
        { "", false },
        { nullptr, false },
    };
    for (const auto& c : cases)
    {
        QMXRenderPass::GLFacts facts { true, true, true, c.text };
        EXPECT_EQ (QMXRenderPass::isOpenGLUsable (facts), c.usable) << (c.text != nullptr ? c.text : "null");
    }
    EXPECT_DOUBLE_EQ (*QMXRenderPass::readVersionNumber ("4.6 Compatibility"), 4.6);
    EXPECT_DOUBLE_EQ (*QMXRenderPass::readVersionNumber ("3.2.0"), 3.2);
    // No leading number gives an empty optional, so callers must test the result before they
    // dereference it, as the two lines above may do only because their text is known.
    EXPECT_FALSE (QMXRenderPass::readVersionNumber ("OpenGL ES 3.2").has_value());

    // every other fact must hold as well
    for (int broken = 0; broken < 3; ++broken)
    {
        // Exactly one of the three flags is false in each round; broken = 1 gives true, false,
        // true. The version is good throughout, so the flag alone must cause the refusal.
        QMXRenderPass::GLFacts facts { broken != 0, broken != 1, broken != 2, "4.5" };
        EXPECT_FALSE (QMXRenderPass::isOpenGLUsable (facts)) << broken;
    }
}

TEST (RepaintRule, AtLeastFourMillisecondsSinceTheLastPass)
{
    // The times are in nanoseconds: a gap of 3999999 is just short of 4 ms, and 4000000 is the
    // first that counts. The last argument can veto the request however long the gap is, here 9
    // ms.
    EXPECT_FALSE (QMXRenderPass::shouldRequestRepaint (1000, 1000 + 3999999, true));
    EXPECT_TRUE (QMXRenderPass::shouldRequestRepaint (1000, 1000 + 4000000, true));
    EXPECT_FALSE (QMXRenderPass::shouldRequestRepaint (1000, 1000 + 9000000, false));
}

TEST (OSFacts, FamilyAndVersion)
{
    struct Case
    {
        int type;
        std::pair<int, int> expected;
    };
    // The low byte is the version and the rest is the family. A Windows type with version 0 turns
    // into 0xFF for unknown, but Linux keeps its 0.
    const Case cases[] = {
        { 0x10E, { 0x0100, 0x0E } }, // macOS 10.14 style
        { 0x106, { 0x0100, 0xFF } }, // too old a macOS: unknown
        { 0x0200, { 0x0200, 0xFF } }, // Windows of unknown version
        { 0x0207, { 0x0200, 0x07 } },
        { 0x0400, { 0x0400, 0x00 } }, // Linux
    };
    for (const auto& c : cases)
        EXPECT_EQ (QMXOS::familyAndVersionOf (c.type), c.expected) << std::hex << c.type;
    // The plain split applies no age limit or unknown marker: 0x10E is simply 0x100 and 0x0E,
    // which is 14.
    EXPECT_EQ (QMXOS::splitOSType (0x10E), (std::pair<int, int> { 0x100, 0x0E }));
    EXPECT_EQ (QMXOS::getOSFamilyAndVersion(), (std::pair<int, int> { 0x0400, 0 }));
}
} // namespace
