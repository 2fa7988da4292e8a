/*
 * Builds the filter display group in its two product configurations and checks how the constructor
 * hands ids, parameter indexes and colours to the member sketches, and how one decibel range
 * reaches them. The repaint test depends on order: every member is painted first so that its mark
 * is cleared, and only then can a repeated or new range show which members it marks. The sketches
 * belong to the group, and the tests only borrow raw pointers to them.
 */
#include "ResponseFixture.h"

#include "visuals/meters/KYRColorBars.h"
#include "visuals/meters/KYRLevelIndicator.h"
#include "visuals/response/KYR6102FilterDisplay.h"
#include "visuals/response/KYR6102FilterTrimLine.h"
#include "visuals/response/KYRFreqResp.h"
#include "visuals/response/KYRFreqRespBackground.h"

#include <gtest/gtest.h>

using namespace response::test;

namespace
{
QMSketchAudioParams audioFacts()
{
    QMSketchAudioParams p;
    p.dspBlockSize = p.hostBlockSize = 256;
    p.dspSampleRate = p.hostSampleRate = 48000.0;
    p.inputChannels = p.outputChannels = 2;
    p.inputLayoutCode = p.outputLayoutCode = 1;
    return p;
}

// every member sketch of the group, in member order
std::vector<KYRSketch*> members (const KYR6102FilterDisplay& d)
{
    // The pointers are valid only while the group lives. Curves come last because their number
    // differs between groups.
    std::vector<KYRSketch*> all { d.mSpectrumBars.get(), d.mBandControls.get(), d.mTrimLine.get(), d.mBackground.get(), d.mTrimIndicator.get() };
    for (const auto& c : d.mCurves)
        all.push_back (c.get());
    return all;
}
} // namespace

TEST (KYR6102FilterDisplay, BuildsTheTwoProductGroups)
{
    // Declared first so that JUCE's GUI state exists before the groups are built and is torn down
    // after them.
    juce::ScopedJuceInitialiser_GUI gui;
    // The first three arguments are the element ids of the display, the trim indicator and the
    // trim line, as the id checks below show. The 1 or 2 after the audio facts matches the number
    // of curves.
    const KYR6102FilterDisplay ladder (6, 7, 5, audioFacts(), 1, productRange(), false);
    const KYR6102FilterDisplay emphasis (10, 11, 9, audioFacts(), 2, productRange(), true);

    EXPECT_EQ (ladder.mCurves.size(), 1u);
    EXPECT_EQ (emphasis.mCurves.size(), 2u);
    for (const auto* group : { &ladder, &emphasis })
    {
        const int display = group == &ladder ? 6 : 10;
        // The casts give the braced list a single element type; without them the loop would not
        // compile.
        for (auto* s : { static_cast<KYRSketch*> (group->mSpectrumBars.get()), static_cast<KYRSketch*> (group->mBandControls.get()),
                         static_cast<KYRSketch*> (group->mBackground.get()), static_cast<KYRSketch*> (group->mCurves[0].get()) })
            EXPECT_EQ (s->mId, display);
        EXPECT_EQ (group->mCurves[0]->mNumPoints, 319u) << "one point per pixel column";
        EXPECT_FLOAT_EQ (group->mSpectrumBars->mSaturationScale, 1.18f);
        EXPECT_FLOAT_EQ (group->mSpectrumBars->mLightnessScale, 0.94f);
        EXPECT_EQ (group->mSpectrumBars->mHues, colourRamp()[0][0]);
        EXPECT_EQ (group->mSpectrumBars->mLightnesses, colourRamp()[0][2]);
        EXPECT_EQ (group->mTrimIndicator->mEdge, 0);
        EXPECT_EQ (group->mTrimIndicator->mMode, 1);
        EXPECT_TRUE (group->mTrimIndicator->mVertical);
        EXPECT_EQ (group->mTrimIndicator->mRelease, 250.0f);
    }
    // The two groups must not share parameters: the ladder's trim line edits 32, that of the
    // emphasis group 42.
    EXPECT_EQ (ladder.mTrimLine->mParameterIndex, 32u);
    EXPECT_EQ (emphasis.mTrimLine->mParameterIndex, 42u);
    EXPECT_EQ (ladder.mBandControls->mScaleParameter, 31u);
    EXPECT_EQ (emphasis.mBandControls->mBarId, 64u);
    EXPECT_EQ (emphasis.mBandControls->mFilterBands.mParameterIndexes.front(), 35u);
    EXPECT_EQ (ladder.mTrimIndicator->mId, 7);
    EXPECT_EQ (emphasis.mTrimLine->mId, 9);
}

TEST (KYR6102FilterDisplay, DecibelRangeMarksOnlyWhatChanged)
{
    juce::ScopedJuceInitialiser_GUI gui;
    KYR6102FilterDisplay group (10, 11, 9, audioFacts(), 2, productRange(), true);
    group.setDecibelRange (16.5f);
    for (auto& c : group.mCurves)
    {
        // The curves store both ends of the range, while the other members keep the positive half
        // only, so 16.5 becomes -16.5 to 16.5 here.
        EXPECT_EQ (c->mDecibelRange.start, -16.5f);
        EXPECT_EQ (c->mDecibelRange.end, 16.5f);
    }
    EXPECT_EQ (group.mBandControls->getDecibelRange(), 16.5f);
    EXPECT_EQ (group.mTrimLine->mDecibelRange, 16.5f);
    EXPECT_EQ (group.mBackground->mDecibelRange, 16.5f);

    // paint everything once, then the same range again marks nothing
    for (auto* s : members (group))
        draw (*s);
    for (auto* s : { static_cast<KYRSketch*> (group.mBandControls.get()), static_cast<KYRSketch*> (group.mTrimLine.get()),
                     static_cast<KYRSketch*> (group.mBackground.get()), static_cast<KYRSketch*> (group.mCurves[1].get()) })
        ASSERT_FALSE (s->needsRender (true));
    group.setDecibelRange (16.5f);
    for (auto* s : { static_cast<KYRSketch*> (group.mBandControls.get()), static_cast<KYRSketch*> (group.mTrimLine.get()),
                     static_cast<KYRSketch*> (group.mBackground.get()), static_cast<KYRSketch*> (group.mCurves[1].get()) })
        EXPECT_FALSE (s->needsRender (true)) << s->mId;

    group.setDecibelRange (33.0f);
    EXPECT_TRUE (group.mBackground->needsRender (true));
    EXPECT_TRUE (group.mTrimLine->needsRender (true));
    EXPECT_TRUE (group.mBandControls->needsRender (true));
    // The curve stores the new range at once, but its y values still follow the old one until
    // setResponse runs again, so no repaint is expected of it here.
    EXPECT_EQ (group.mCurves[1]->mDecibelRange.end, 33.0f) << "the curves take it at their next response";
}

TEST (KYR6102FilterDisplay, UnknownElementThrows)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // 99 stands in the trim line's place and names no element. The lookup throws out of the
    // constructor, so no half-built group is left behind.
    EXPECT_THROW (KYR6102FilterDisplay (6, 7, 99, audioFacts(), 1, productRange(), false), std::out_of_range);
}
