/*
 * Works out which graphics card the machine uses from sysfs and pci.ids, names it in a device
 * string, reads a model number and vendor code from that string and refuses acceleration for
 * listed pairs. detectDisplayAdapter chains the file readers into describeDevice, and
 * isAccelerationAllowed judges the result. Function-local statics keep the first detection and its
 * verdict for the rest of the process. While the library loads, an initialiser copies the verdict
 * into an atomic byte, which accelerationVerdict reads; before that it gets the answer through the
 * same statics.
 */
#include "gui/core/QMXGPU.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <utility>
#include <vector>

namespace QMXGPU
{
namespace
{
constexpr std::array<std::pair<int, int>, 5> blockTable { { { 5450, 1 }, { 620, 2 }, { 630, 2 }, { 770, 2 }, { 3000, 2 } } };

std::optional<std::string> readFirstLine (const std::filesystem::path& file)
{
    std::ifstream in (file);
    std::string line;
    // A missing or empty file gives nullopt, while a blank first line gives an empty string.
    if (! in || ! std::getline (in, line))
        return std::nullopt;
    while (! line.empty() && std::isspace (static_cast<unsigned char> (line.back())))
        line.pop_back();
    return line;
}

// a sysfs id such as "0x10de"
std::optional<unsigned> readHexId (const std::filesystem::path& file)
{
    const auto text = readFirstLine (file);
    if (! text || text->size() < 3 || text->compare (0, 2, "0x") != 0)
        return std::nullopt;
    unsigned value = 0;
    const auto* end = text->data() + text->size();
    // from_chars takes no "0x" prefix, so parsing starts after it; "0x10de" gives 4318, and a
    // character left over rejects the text.
    const auto [ptr, ec] = std::from_chars (text->data() + 2, end, value, 16);
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

// "card0", "card1": not the connectors ("card0-HDMI-A-1")
std::optional<int> cardNumber (const std::string& name)
{
    if (name.size() < 5 || name.compare (0, 4, "card") != 0)
        return std::nullopt;
    int number = 0;
    const auto* end = name.data() + name.size();
    // In "card0-HDMI-A-1" parsing stops at the hyphen, short of the end, so the connector is
    // rejected.
    const auto [ptr, ec] = std::from_chars (name.data() + 4, end, number);
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    return number;
}

// the vendor's and the device's names from pci.ids; empty when the file or the ids are missing
std::pair<std::string, std::string> pciNames (const std::string& pciIdsPath, unsigned vendor, unsigned device)
{
    std::vector<std::string> candidates;
    if (! pciIdsPath.empty())
        candidates.push_back (pciIdsPath);
    else
        candidates = { "/usr/share/misc/pci.ids", "/usr/share/hwdata/pci.ids", "/usr/share/pci.ids" };
    // The first file that opens decides the answer, even when it lacks the ids; later candidates
    // serve only when the earlier ones cannot be opened.
    for (const auto& path : candidates)
    {
        std::ifstream in (path);
        if (! in)
            continue;
        // four hex digits; a missing device id (0x10000) gives five and matches no line
        const auto hex4 = [] (unsigned v) {
            char text[12] {};
            std::snprintf (text, sizeof (text), "%04x", v);
            return std::string (text);
        };
        const auto vendorId = hex4 (vendor);
        const auto deviceId = hex4 (device);
        std::string line, vendorName;
        bool inVendor = false;
        while (std::getline (in, line))
        {
            if (line.empty() || line[0] == '#')
                continue;
            // A line without a leading tab starts a new top-level entry, so it ends the wanted
            // vendor's block.
            if (line[0] != '\t')
            {
                if (inVendor)
                    break;
                inVendor = line.size() > 6 && line.compare (0, 4, vendorId) == 0 && line[4] == ' ';
                if (inVendor)
                    vendorName = line.substr (6);
                continue;
            }
            // Device lines have one tab, four hex digits and two spaces, so the name starts at
            // index 7; a second tab marks a subsystem line, which is skipped.
            if (inVendor && line.size() > 7 && line[1] != '\t' && line.compare (1, 4, deviceId) == 0 && line[5] == ' ')
                return { vendorName, line.substr (7) };
        }
        if (inVendor)
            return { vendorName, {} };
        return {};
    }
    return {};
}

// The fixed names contain the words describeDevice searches for and no digits, so these vendors
// are recognised without pci.ids and the model number comes from the device name.
std::string vendorName (unsigned vendorId, const std::string& listedName)
{
    switch (vendorId)
    {
        case 0x10de: return "NVIDIA";
        case 0x1002:
        case 0x1022: return "AMD";
        case 0x8086: return "Intel";
        default: return listedName;
    }
}
} // namespace

DisplayAdapterInfo describeDevice (const std::string& deviceString)
{
    DisplayAdapterInfo info;
    info.deviceString = deviceString;
    const auto isDigit = [] (char c) { return c >= '0' && c <= '9'; };
    const auto first = std::find_if (deviceString.begin(), deviceString.end(), isDigit);
    if (first != deviceString.end())
    {
        // the first run of digits as an unsigned 32-bit number, as on the system the table was written
        // for; too large keeps 1
        const auto last = std::find_if_not (first, deviceString.end(), isDigit);
        const char* begin = deviceString.data() + (first - deviceString.begin());
        const char* end = deviceString.data() + (last - deviceString.begin());
        std::uint32_t value = 0;
        const auto [ptr, ec] = std::from_chars (begin, end, value);
        // "Intel HD Graphics 620" gives model 620; 4294967296 overflows 32 bits and leaves the
        // default 1.
        if (ec == std::errc() && ptr == end)
            info.model = static_cast<int> (value);
    }
    std::string upper = deviceString;
    std::transform (upper.begin(), upper.end(), upper.begin(), [] (unsigned char c) { return static_cast<char> (std::toupper (c)); });
    if (upper.find ("NVIDIA") != std::string::npos)
        info.vendor = 0;
    else if (upper.find ("AMD") != std::string::npos)
        info.vendor = 1;
    else if (upper.find ("INTEL") != std::string::npos)
        info.vendor = 2;
    return info;
}

DisplayAdapterInfo detectDisplayAdapter (const std::string& sysfsDrmRoot, const std::string& pciIdsPath)
{
    namespace fs = std::filesystem;
    const fs::path root = sysfsDrmRoot.empty() ? fs::path ("/sys/class/drm") : fs::path (sysfsDrmRoot);
    std::error_code error;
    std::vector<std::pair<int, fs::path>> cards;
    // The error_code overloads end the loop instead of throwing, so an absent root leaves no
    // cards.
    for (fs::directory_iterator it (root, error), end; ! error && it != end; it.increment (error))
        if (const auto number = cardNumber (it->path().filename().string()))
            cards.emplace_back (*number, it->path() / "device");
    if (cards.empty())
        return {};
    // Numeric order puts card2 before card10, which directory or name order would not guarantee.
    std::sort (cards.begin(), cards.end());

    const fs::path* chosen = &cards.front().second;
    for (const auto& card : cards)
        if (readFirstLine (card.second / "boot_vga") == std::optional<std::string> ("1"))
        {
            chosen = &card.second;
            break;
        }

    const auto vendor = readHexId (*chosen / "vendor");
    const auto device = readHexId (*chosen / "device");
    if (! vendor)
        return {};
    const auto [listedVendor, listedDevice] = pciNames (pciIdsPath, *vendor, device.value_or (0x10000u));
    std::string name = vendorName (*vendor, listedVendor);
    if (! listedDevice.empty())
        name += (name.empty() ? "" : " ") + listedDevice;
    return describeDevice (name);
}

bool isAccelerationAllowed (const DisplayAdapterInfo& info)
{
    if (info.vendor == 2 && info.deviceString.find ("UHD") != std::string::npos)
        return false;
    // A row refuses only when model and vendor both match: "Intel HD Graphics 620" becomes 620 and
    // 2 and is refused, while the defaults 1 and 4 match no row and are allowed.
    return std::none_of (blockTable.begin(), blockTable.end(),
                         [&info] (const auto& row) { return row.first == info.model && row.second == info.vendor; });
}

const DisplayAdapterInfo& AdapterCache::get()
{
    // Concurrent callers wait until the detector has finished; if it throws, the flag stays unset
    // and the next call tries again.
    std::call_once (mOnce, [this] { mInfo = mDetector(); });
    return mInfo;
}

const DisplayAdapterInfo& getDisplayAdapterInfo()
{
    static AdapterCache cache ([] { return detectDisplayAdapter(); });
    return cache.get();
}

bool isAccelerationAllowed()
{
    static const bool allowed = isAccelerationAllowed (getDisplayAdapterInfo());
    return allowed;
}
} // namespace QMXGPU

namespace QMXStartup
{
namespace
{
// Lies outside 0 and 1, the values a stored verdict can have; constinit puts it in place before
// dynamic initialisation begins, so an early reader finds it.
constexpr std::uint8_t unknown = 2;
// 2 until the library's static initialisation below has run
constinit std::atomic<std::uint8_t> verdict { unknown };

[[maybe_unused]] const bool verdictStored = [] {
    verdict.store (QMXGPU::isAccelerationAllowed() ? 1 : 0);
    return true;
}();
} // namespace

bool accelerationVerdictStored() noexcept { return verdict.load() != unknown; }

bool accelerationVerdict() noexcept
{
    const auto byte = verdict.load();
    if (byte != unknown)
        return byte != 0;
    // asked by another library's start-up code before this unit's initialisation ran
    return QMXGPU::isAccelerationAllowed();
}
} // namespace QMXStartup
