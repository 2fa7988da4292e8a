/*
 * Translates between JUCE channel sets and layout codes through one table whose index is the code,
 * and decides from code pairs which bus layouts are accepted. A set is first turned into its code,
 * then the pair of codes is looked up in the supported list, which also supplies the default
 * layout. The table and the list are built once, on first use, and only read afterwards. The
 * channel-type numbering at the end is independent of both.
 */
#include "processor/QMXChannelLayouts.h"

#include "definition/QMXProductTables.h"
#include "vector/KYRCheckedAccess.h"

#include <array>

namespace
{
using CT = juce::AudioChannelSet::ChannelType;
using Set = juce::AudioChannelSet;

// Works on its own copy of the set and returns it. JUCE orders a set's channels by type, so the
// order of types does not matter.
Set plus (Set set, std::initializer_list<CT> types)
{
    for (auto t : types)
        set.addChannel (t);
    return set;
}

// JUCE 7.0.5 has no factories for 7.0.6, 9.0.4, 9.0.6 and 9.1.4: built here from 7.0 and its channel types.
Set make7point0point6()
{
    return plus (Set::create7point0(), { Set::topFrontLeft, Set::topFrontRight, Set::topSideLeft, Set::topSideRight,
                                         Set::topRearLeft, Set::topRearRight });
}

Set make9point0point4()
{
    return plus (Set::create7point0(), { Set::wideLeft, Set::wideRight, Set::topFrontLeft, Set::topFrontRight,
                                         Set::topRearLeft, Set::topRearRight });
}

// Builds on 9.0.4, as 9.1.4 does, so a change to that set changes all three.
Set make9point0point6() { return plus (make9point0point4(), { Set::topSideLeft, Set::topSideRight }); }
Set make9point1point4() { return plus (make9point0point4(), { Set::LFE }); }

const std::array<Set, numLayoutCodes>& layoutSets()
{
    // The position is the code, so inserting or reordering an entry renumbers the layouts after
    // it. Too few entries would still compile and leave empty sets at the end.
    static const std::array<Set, numLayoutCodes> sets {
        Set::mono(),                // 0
        Set::stereo(),              // 1
        Set::createLCR(),           // 2
        Set::createLCRS(),          // 3
        Set::quadraphonic(),        // 4
        Set::create5point0(),       // 5
        Set::create5point1(),       // 6
        Set::create5point1point2(), // 7
        Set::create5point1point4(), // 8
        Set::create6point0(),       // 9
        Set::create6point1(),       // 10
        Set::create7point0(),       // 11
        Set::create7point0SDDS(),   // 12
        Set::create7point0point2(), // 13
        Set::create7point0point4(), // 14
        make7point0point6(),        // 15
        Set::create7point1(),       // 16
        Set::create7point1SDDS(),   // 17
        Set::create7point1point2(), // 18
        Set::create7point1point4(), // 19
        Set::create7point1point6(), // 20
        make9point0point4(),        // 21
        make9point0point6(),        // 22
        make9point1point4(),        // 23
        Set::create9point1point6(), // 24
    };
    return sets;
}

// An empty set gives false, since the loop finds nothing.
bool hasNonDiscreteChannel (const Set& set)
{
    for (int i = 0; i < set.size(); ++i)
        if (set.getTypeOfChannel (i) < Set::discreteChannel0)
            return true;
    return false;
}
} // namespace

int layoutCodeForChannelSet (const juce::AudioChannelSet& set)
{
    // A channel set compares by its channel types, not their order.
    const auto& sets = layoutSets();
    for (int code = 0; code < numLayoutCodes; ++code)
        if (sets[static_cast<size_t> (code)] == set)
            return code;
    // An empty set ends here too, because no table entry is empty.
    return -1;
}

juce::AudioChannelSet channelSetForLayoutCode (int code)
{
    // Tested before the cast, which would turn -1 into a huge index.
    if (code < 0 || code >= numLayoutCodes)
        return juce::AudioChannelSet::disabled();
    return layoutSets()[static_cast<size_t> (code)];
}

const std::vector<std::pair<int, int>>& supportedLayoutPairs()
{
    static const std::vector<std::pair<int, int>> pairs { { 0, 0 }, { 0, 1 }, { 1, 1 } };
    return pairs;
}

std::pair<int, int> defaultLayoutCodes()
{
    // The start value is looked up in the channel-count table as well, so that table needs an
    // entry for -1.
    std::pair<int, int> choice { -1, -1 };
    const auto channels = [] (std::pair<int, int> p) {
        return kyr::checkedAt (channelCountForLayout(), p.first) + kyr::checkedAt (channelCountForLayout(), p.second);
    };
    for (const auto& pair : supportedLayoutPairs())
        if (pair.first <= 1 && pair.second <= 1 && channels (pair) > channels (choice))
            choice = pair;
    return choice;
}

bool isSupportedLayout (const juce::AudioChannelSet& input, const juce::AudioChannelSet& output)
{
    // A set without a code becomes -1, which no supported pair contains, so it is refused below.
    const std::pair<int, int> codes { layoutCodeForChannelSet (input), layoutCodeForChannelSet (output) };
    const auto& pairs = supportedLayoutPairs();
    if (std::find (pairs.begin(), pairs.end(), codes) == pairs.end())
        return false;
    return input.size() > 0 && output.size() > 0 && hasNonDiscreteChannel (input) && hasNonDiscreteChannel (output);
}

// Only the main buses decide; other buses are not looked at.
bool isBusesLayoutSupported (const juce::AudioProcessor::BusesLayout& layout)
{
    return isSupportedLayout (layout.getMainInputChannelSet(), layout.getMainOutputChannelSet());
}

std::uint32_t channelTypeNumber (juce::AudioChannelSet::ChannelType type)
{
    switch (type)
    {
        case Set::ambisonicACN0: return 26;
        case Set::ambisonicACN1: return 28;
        case Set::ambisonicACN2: return 29;
        case Set::ambisonicACN3: return 27;
        case Set::topSideLeft: return 24;
        case Set::topSideRight: return 25;
        default: break;
    }
    // Types without a case of their own keep their number within 1 to 23; the rest, such as
    // discrete channels, become 0.
    return type >= 1 && type <= 23 ? static_cast<std::uint32_t> (type) : 0u;
}

std::vector<std::uint32_t> channelTypeNumbers (const juce::AudioChannelSet& set)
{
    std::vector<std::uint32_t> numbers;
    numbers.reserve (static_cast<size_t> (set.size()));
    // An unmapped type still adds its 0, so entry i belongs to channel i and the list is as long
    // as the set. Stereo gives 1, 2.
    for (int i = 0; i < set.size(); ++i)
        numbers.push_back (channelTypeNumber (set.getTypeOfChannel (i)));
    return numbers;
}
