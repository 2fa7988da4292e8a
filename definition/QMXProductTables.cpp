/*
 * Supplies the product's constant data as const references to function-local statics, so callers
 * share one copy that stays valid until static destruction at exit. Button placements and filter
 * bands go through small builder functions, while the other tables are written out as literals.
 * The two band tables hold objects whose links are read through slotParameter, the check that
 * validParameters also relies on. The file paths are plain constants instead, ready before any
 * dynamic initialiser runs.
 */
#include "definition/QMXProductTables.h"

// Every table is built on first use, so reading one from another start-up initialiser (or a host
// thread during load) never meets an unconstructed object.

const std::vector<QMXMeterDescription>& hostMeters()
{
    static const std::vector<QMXMeterDescription> table { { "Gain Reduction", 2 } };
    return table;
}

namespace
{
std::map<int, QMXTaskButtonLayout> buildTaskButtonLayout()
{
    // Values follow the member order of QMXTaskButtonLayout: id, x, y, width, height, text size,
    // row. The first entry places button 3 at (404, 0), 62 by 62.
    const QMXTaskButtonLayout rows[] = {
        // side column
        { 3, 404, 0, 62, 62, 62, 0 },
        { 2, 408, 388, 54, 38, 46, 0 },
        { 0, 415, 306, 40, 40, 26, 0 },
        { 20, 415, 194, 40, 40, 26, 0 },
        // lower toolbar
        { 4, 5, 376, 25, 30, 13, 1 },
        { 5, 30, 376, 25, 30, 13, 1 },
        { 6, 60, 376, 25, 30, 15, 1 },
        { 7, 85, 376, 230, 30, 13, 1 },
        { 8, 315, 376, 25, 30, 15, 1 },
        { 9, 344, 379, 21, 24, 15, 1 },
        { 10, 365, 379, 14, 24, 15, 1 },
        { 11, 379, 379, 21, 24, 15, 1 },
        // bottom row
        { 12, 86, 406, 19, 22, 14, 2 },
        { 13, 105, 406, 19, 22, 14, 2 },
        { 14, 124, 406, 19, 22, 14, 2 },
        { 16, 143, 406, 19, 22, 14, 2 },
        { 19, 181, 406, 19, 22, 14, 2 },
        { 18, 352, 406, 24, 22, 14, 2 },
        { 17, 376, 406, 24, 22, 14, 2 },
    };
    std::map<int, QMXTaskButtonLayout> layout;
    // Keyed by id, the map iterates in id order, not in the screen order above. emplace keeps the
    // first entry of a repeated id, so a second row with the same id would be dropped silently.
    for (const auto& r : rows)
        layout.emplace (r.id, r);
    return layout;
}
} // namespace

const std::map<int, QMXTaskButtonLayout>& taskButtonLayout()
{
    static const std::map<int, QMXTaskButtonLayout> table = buildTaskButtonLayout();
    return table;
}


const std::vector<int>& keyboardFocusOrder()
{
    // A permutation of 0..61: each parameter must appear exactly once. Position 0 holds parameter
    // 1, and parameter 0 comes at position 24.
    static const std::vector<int> table { 1,  2,  7,  3,  6,  8,  4,  5,  9,  10, 57, 45, 11, 12, 13, 14,
                                          15, 16, 17, 18, 19, 20, 21, 22, 0,  23, 24, 27, 25, 26, 28, 29,
                                          30, 31, 32, 33, 34, 37, 35, 36, 38, 39, 40, 41, 42, 58, 59, 47,
                                          48, 49, 50, 46, 51, 52, 53, 54, 55, 56, 43, 44, 60, 61 };
    return table;
}

const std::vector<int>& languageDisplayOrder()
{
    // Also a permutation, of 0..12: the second menu entry is language 6.
    static const std::vector<int> table { 0, 6, 3, 4, 5, 1, 2, 7, 11, 8, 9, 10, 12 };
    return table;
}

const std::vector<int>& availableLanguages()
{
    static const std::vector<int> table { 0 };
    return table;
}

const std::map<int, int>& channelCountForLayout()
{
    // Several ids share a count (3 and 4 both give 4), so a count can't be turned back into an id.
    // Id -1 gives -1, not 0, which must not be used as a size.
    static const std::map<int, int> table {
        { -1, -1 }, { 0, 1 },   { 1, 2 },   { 2, 3 },   { 3, 4 },   { 4, 4 },   { 5, 5 },
        { 6, 6 },   { 7, 8 },   { 8, 10 },  { 9, 6 },   { 10, 7 },  { 11, 7 },  { 12, 7 },
        { 13, 9 },  { 14, 11 }, { 15, 13 }, { 16, 8 },  { 17, 8 },  { 18, 10 }, { 19, 12 },
        { 20, 14 }, { 21, 13 }, { 22, 15 }, { 23, 14 }, { 24, 16 },
    };
    return table;
}

namespace
{
// A band with frequency and resonance links and a slope link on one side; everything else unset.
QMXBandInfo band (int index, int frequency, int resonance, QMXBandInfo::LinkSlot slopeSlot, int slope)
{
    QMXBandInfo b;
    b.band = index;
    b.name = "Band";
    b.parameterLinks[QMXBandInfo::frequencyLink] = KYRChecked<int> (frequency);
    b.parameterLinks[QMXBandInfo::resonanceLink] = KYRChecked<int> (resonance);
    // Written last, so a slopeSlot of frequencyLink or resonanceLink would overwrite the link set
    // above.
    b.parameterLinks[slopeSlot] = KYRChecked<int> (slope);
    b.fixedFrequency = 24000.0f;
    return b;
}
} // namespace

KYRChecked<unsigned> QMXBandInfo::slotParameter (unsigned slot) const
{
    // The order matters: the slot bound guards the array access, and validity is tested before
    // get(). Negative links are refused because the cast below would turn -1 into a huge index.
    if (slot >= parameterLinks.size() || ! parameterLinks[slot].isValid() || parameterLinks[slot].get() < 0)
        return {};
    return static_cast<unsigned> (parameterLinks[slot].get());
}

std::vector<unsigned> QMXBandInfo::validParameters() const
{
    // The first filter band yields 25, 26, 27; the second skips its empty low slope slot and
    // yields 28, 29, 30.
    std::vector<unsigned> result;
    for (unsigned slot = 0; slot < parameterLinks.size(); ++slot)
        if (const auto p = slotParameter (slot))
            result.push_back (p.get());
    return result;
}

const std::vector<QMXBandInfo>& filterBandInfos()
{
    static const std::vector<QMXBandInfo> table { band (0, 25, 26, QMXBandInfo::lowSlopeLink, 27),
                                                  band (1, 28, 29, QMXBandInfo::highSlopeLink, 30) };
    return table;
}

const std::vector<QMXBandInfo>& emphasisBandInfos()
{
    static const std::vector<QMXBandInfo> table { band (0, 35, 36, QMXBandInfo::lowSlopeLink, 37),
                                                  band (1, 38, 39, QMXBandInfo::highSlopeLink, 40) };
    return table;
}

const std::vector<std::array<std::vector<float>, 3>>& colourRamp()
{
    // Hues above 360 are deliberate wraps (420 is 60 degrees): they keep the run from 381.122
    // through 360.353 to 333.46 free of a jump at 0.
    static const std::vector<std::array<std::vector<float>, 3>> table {
        { { { 420.0f, 420.0f, 407.449f, 394.592f, 381.122f, 360.353f, 333.46f, 300.0f, 266.54f, 240.31f, 225.0f, 210.0f,
              194.69f, 185.08f, 178.94f, 180.0f },
            { 0.801f, 0.79f, 0.79f, 0.79f, 0.79f, 0.794f, 0.743f, 0.72f, 0.743f, 0.79f, 0.79f, 0.79f, 0.79f, 0.765f, 0.904f,
              1.0f },
            { 0.684f, 0.514f, 0.514f, 0.514f, 0.514f, 0.58f, 0.412f, 0.308f, 0.412f, 0.514f, 0.514f, 0.514f, 0.514f, 0.516f,
              0.51f, 0.5f } } },
    };
    return table;
}

const std::array<const char*, 2> variableTextFontPaths { KYR_DATA_DIR "/.assets/.text2v.1",
                                                         KYR_DATA_DIR "/.assets/.textv.1" };
// The folder and file name repeat the values of versionString and productCode, so a change to
// either must be made here too.
const char* const translationFilePath = KYR_DATA_DIR "/v3.14.0/6102_i18n.gz";

const std::array<std::string, 10>& productDisplayNames()
{
    // Lengths never grow from one entry to the next (16, 9, 8, 7, 5, 4, 4, 3, 2, 1), so the first
    // name that fits a field is also the longest that fits.
    static const std::array<std::string, 10> table { "Kyr Quenfel 3 R7", "Quenfel 3", "Qenfel 3", "Qnfel 3",
                                                     "QnF 3",            "QF 3",      "QF 3",     "QF3",
                                                     "QF",               std::string (1, productName[0]) };
    return table;
}
