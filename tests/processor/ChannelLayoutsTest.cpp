/*
 * Pins down the translation between JUCE channel sets and integer layout codes, the input and
 * output pairs a bus layout may have, and the numbers given to channel types. Each conversion is
 * driven from a table, and the trace in each loop names the row that failed. A set without a code
 * maps to -1, and a code outside the range maps back to the disabled set, so neither direction
 * needs a separate error result.
 */
#include "processor/QMXChannelLayouts.h"

#include <gtest/gtest.h>

namespace
{
using Set = juce::AudioChannelSet;

// The set remembers which types it holds and not the order they were added in, so a shuffled list
// builds a set equal to JUCE's own.
Set fromTypes (std::initializer_list<Set::ChannelType> types)
{
    Set set;
    for (auto t : types)
        set.addChannel (t);
    return set;
}

struct CodeCase
{
    const char* name;
    Set set;
    // Holds -1 when the set has no layout code.
    int code;
};
} // namespace

TEST (ChannelLayouts, CodesAndSetsConvertBothWays)
{
    const CodeCase cases[] {
        { "mono", Set::mono(), 0 },
        { "stereo", Set::stereo(), 1 },
        { "5.1 in JUCE's order", Set::create5point1(), 6 },
        { "5.1 shuffled", fromTypes ({ Set::LFE, Set::rightSurround, Set::centre, Set::left, Set::leftSurround, Set::right }), 6 },
        { "7.0.6", fromTypes ({ Set::left, Set::right, Set::centre, Set::leftSurroundSide, Set::rightSurroundSide,
                                Set::leftSurroundRear, Set::rightSurroundRear, Set::topFrontLeft, Set::topFrontRight,
                                Set::topSideLeft, Set::topSideRight, Set::topRearLeft, Set::topRearRight }), 15 },
        { "9.0.4", fromTypes ({ Set::left, Set::right, Set::centre, Set::leftSurroundSide, Set::rightSurroundSide,
                                Set::leftSurroundRear, Set::rightSurroundRear, Set::wideLeft, Set::wideRight,
                                Set::topFrontLeft, Set::topFrontRight, Set::topRearLeft, Set::topRearRight }), 21 },
        { "9.0.6", fromTypes ({ Set::left, Set::right, Set::centre, Set::leftSurroundSide, Set::rightSurroundSide,
                                Set::leftSurroundRear, Set::rightSurroundRear, Set::wideLeft, Set::wideRight,
                                Set::topFrontLeft, Set::topFrontRight, Set::topSideLeft, Set::topSideRight,
                                Set::topRearLeft, Set::topRearRight }), 22 },
        { "9.1.4", fromTypes ({ Set::left, Set::right, Set::centre, Set::LFE, Set::leftSurroundSide, Set::rightSurroundSide,
                                Set::leftSurroundRear, Set::rightSurroundRear, Set::wideLeft, Set::wideRight,
                                Set::topFrontLeft, Set::topFrontRight, Set::topRearLeft, Set::topRearRight }), 23 },
        { "9.1.6", Set::create9point1point6(), 24 },
        { "discrete pair", Set::discreteChannels (2), -1 },
        { "disabled", Set::disabled(), -1 },
        { "LRS", Set::createLRS(), -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (layoutCodeForChannelSet (c.set), c.code);
        // Rows with -1 are checked one way only: going back from -1 gives the disabled set, which
        // would not equal the discrete pair or LRS.
        if (c.code >= 0)
        {
            EXPECT_EQ (channelSetForLayoutCode (c.code), c.set);
        }
    }
}

TEST (ChannelLayouts, EveryCodeRoundTripsAndHasItsChannelCount)
{
    // Indexed by layout code, so the order matters: code 6 is 5.1 with 6 channels, code 22 is
    // 9.0.6 with 15.
    const int channels[numLayoutCodes] { 1, 2, 3, 4, 4, 5, 6, 8, 10, 6, 7, 7, 7, 9, 11, 13, 8, 8, 10, 12, 14, 13, 15, 14, 16 };
    for (int code = 0; code < numLayoutCodes; ++code)
    {
        SCOPED_TRACE (code);
        // Several codes share a channel count (10, 11 and 12 all have 7), so the size alone cannot
        // tell them apart; two codes giving the same set would fail here.
        EXPECT_EQ (layoutCodeForChannelSet (channelSetForLayoutCode (code)), code);
        EXPECT_EQ (channelSetForLayoutCode (code).size(), channels[code]);
    }
    // Valid codes run from 0 to 24, so -1 and 25 are the nearest values outside on either side.
    for (int code : { -1, 25, 1000 })
    {
        EXPECT_TRUE (channelSetForLayoutCode (code).isDisabled());
        EXPECT_EQ (channelSetForLayoutCode (code).size(), 0);
    }
}

TEST (ChannelLayouts, AcceptsOnlyTheSupportedPairs)
{
    struct Case
    {
        Set in, out;
        bool accepted;
    };
    // The discrete pair has as many channels as stereo yet is refused: the channel types decide,
    // not the count.
    const Case cases[] {
        { Set::mono(), Set::mono(), true },
        { Set::mono(), Set::stereo(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::stereo(), Set::mono(), false },
        { Set::discreteChannels (2), Set::discreteChannels (2), false },
        { Set::stereo(), Set::create5point1(), false },
        { Set::disabled(), Set::stereo(), false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.in.getDescription() + " -> " + c.out.getDescription());
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (isBusesLayoutSupported (layout), c.accepted);
    }
    // Code 1 is stereo, so the default is stereo in and stereo out.
    EXPECT_EQ (defaultLayoutCodes(), std::make_pair (1, 1));
}

TEST (ChannelLayouts, ChannelTypesAreRenumberedForTheDSPSetUp)
{
    // The expected numbers are not ascending, so this also pins the order in which the set's
    // channels are listed.
    EXPECT_EQ (channelTypeNumbers (Set::ambisonic (1)), (std::vector<std::uint32_t> { 26, 28, 29, 27 }));
    EXPECT_EQ (channelTypeNumbers (Set::create5point1point2()), (std::vector<std::uint32_t> { 1, 2, 3, 4, 5, 6, 24, 25 }));
    EXPECT_EQ (channelTypeNumber (Set::wideRight), 23u);
    // Zero means the type has no number; ACN4 is the first ambisonic channel beyond the
    // first-order set above.
    EXPECT_EQ (channelTypeNumber (Set::unknown), 0u);
    EXPECT_EQ (channelTypeNumber (Set::ambisonicACN4), 0u);
    EXPECT_EQ (channelTypeNumber (Set::discreteChannel0), 0u);
}
