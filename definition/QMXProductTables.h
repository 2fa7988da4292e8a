#pragma once
// The product's fixed tables besides the parameter records and GUI elements: host meters, task and
// toolbar button layout, keyboard focus order, language order, channel counts per layout id, the
// band descriptions of the two filter displays, the spectrum colour ramp, and the product's names,
// codes, version and file locations. Each table is a function returning the table it builds on first
// use, so no start-up initialiser depends on another. Maps are read with kyr::checkedAt (a missing key throws
// std::out_of_range "invalid map<K, T> key").

#include "vector/KYRChecked.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// A meter the host shows beside the parameters.
struct QMXMeterDescription
{
    const char* name = "";
    // 0 input, 1 output, 2 compressor/limiter gain reduction, 3 expander/gate gain reduction,
    // 4 analysis, anything else other.
    std::int32_t meterType = 0;
};

const std::vector<QMXMeterDescription>& hostMeters();

// Placement of one task or toolbar button; ids are the values of QMTaskButtonId.
struct QMXTaskButtonLayout
{
    std::int32_t id = 0;
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    // Point size of the button's symbol or text.
    std::int32_t textSize = 0;
    // 0 side column, 1 lower toolbar, 2 bottom row.
    std::int32_t row = 0;
};

const std::map<int, QMXTaskButtonLayout>& taskButtonLayout();

// Entry k is the parameter index at keyboard focus position k (all 62 parameters).
const std::vector<int>& keyboardFocusOrder();
// Language indices in menu order, and the languages offered.
const std::vector<int>& languageDisplayOrder();
const std::vector<int>& availableLanguages();
// Channel count of each channel-layout id (0 mono, 1 stereo, -1 no layout).
const std::map<int, int>& channelCountForLayout();

// Optional height range of a band handle: when present the resonance parameter's normalised value is
// mapped linearly onto [minimum, maximum].
struct QMXBandHeightRange
{
    float minimum = 0.0f;
    float maximum = 0.0f;
};

// One handle band of a frequency-response display.
struct QMXBandInfo
{
    enum LinkSlot
    {
        frequencyLink = 0,
        resonanceLink = 1,
        lowSlopeLink = 2,
        highSlopeLink = 3,
        unusedLink = 4
    };

    std::int32_t band = 0;
    std::string name;
    // Parameter per slot; an invalid link means the band has no such handle.
    std::array<KYRChecked<int>, 5> parameterLinks;
    // Frequency of the handle when the frequency link is invalid.
    float fixedFrequency = 0.0f;
    KYRChecked<QMXBandHeightRange> heightRange;

    // The parameter of one slot (invalid for a slot without a link or a slot number above 4).
    KYRChecked<unsigned> slotParameter (unsigned slot) const;
    // The parameters of every linked slot, in slot order.
    std::vector<unsigned> validParameters() const;
};

const std::vector<QMXBandInfo>& filterBandInfos();
const std::vector<QMXBandInfo>& emphasisBandInfos();

// Spectrum bar colours: per entry three 16-point lists (hue in degrees, then two 0..1 components).
const std::vector<std::array<std::vector<float>, 3>>& colourRamp();

inline constexpr const char* productName = "Quenfel";
inline constexpr const char* productCode = "6102";
inline constexpr const char* pluginCode = "QNR7";
inline constexpr const char* versionString = "3.14.0";
inline constexpr const char* defaultPresetId = "4a9a6235-3db8-4a67-aabe-8ef020f6e385";
inline constexpr const char* productPageURL = "https://www.corvantis.com/quenfel";
inline constexpr const char* manualURL = "https://www.corvantis.com/quenfel/manual/3.14";
inline constexpr std::array<const char*, 2> productSlugs { "qnfl", "quenfel" };

// Names of decreasing length for hosts with short name fields; the last is productName's initial.
const std::array<std::string, 10>& productDisplayNames();

// Installed data files, under the data folder fixed at configure time.
extern const std::array<const char*, 2> variableTextFontPaths;
extern const char* const translationFilePath;
