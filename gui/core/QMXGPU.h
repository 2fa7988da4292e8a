#pragma once
// QMXGPU: the primary display adapter of the process and whether its GPU may draw the sketches
// ("Enabled" acceleration). Both are found once per process and never refreshed.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace QMXGPU
{
struct DisplayAdapterInfo
{
    std::string deviceString;
    int model = 1;  // the first run of digits in deviceString
    int vendor = 4; // 0 NVIDIA, 1 AMD, 2 Intel, 4 any other
};

// the record of the first detection (thread-safe)
const DisplayAdapterInfo& getDisplayAdapterInfo();
// the acceleration verdict for the process's adapter, computed once (thread-safe)
bool isAccelerationAllowed();

// The primary DRM card under the sysfs root (the one whose device/boot_vga is 1, else the lowest-numbered
// card), named by its PCI vendor followed by its device name from pci.ids when that file has it. No card:
// the defaults. Empty paths mean the system's.
DisplayAdapterInfo detectDisplayAdapter (const std::string& sysfsDrmRoot = {}, const std::string& pciIdsPath = {});
// model and vendor of a device string
DisplayAdapterInfo describeDevice (const std::string& deviceString);
// the "UHD" rule, then the block table
bool isAccelerationAllowed (const DisplayAdapterInfo& info);

// Runs a detector once, however many threads ask at the same time.
class AdapterCache
{
public:
    explicit AdapterCache (std::function<DisplayAdapterInfo()> detector) : mDetector (std::move (detector)) {}
    const DisplayAdapterInfo& get();

private:
    std::function<DisplayAdapterInfo()> mDetector;
    std::once_flag mOnce;
    DisplayAdapterInfo mInfo;
};
} // namespace QMXGPU

// The acceleration verdict, stored into a byte while the library loads and only read afterwards.
namespace QMXStartup
{
bool accelerationVerdict() noexcept;
// whether the library's static initialisation has stored the verdict yet
bool accelerationVerdictStored() noexcept;
} // namespace QMXStartup
