// The routing fade: a new graph opens from silence over 50 ms, and a change of order or position
// fades to silence, switches there (resetting the sections that would carry the old routing's state)
// and fades back in; a second change during the fade-out lands at the same silence.

#include "GraphFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace graphtest;

TEST (GraphRouting, FreshGraphStartsSilentWhateverTheParameters)
{
    const Settings sets[] = { {}, everythingOff(), heavy(), { { kOptoPosition, 3.0f }, { kOrder, 1.0f }, { kFilterPosition, 2.0f } } };
    for (unsigned factor : { 0u, 2u })
        for (const Settings& s : sets)
        {
            GraphRig g (48000.0, factor);
            g.set (s);
            const auto y = g.run (g.block, sine (0.8, 1000.0, g.rate));
            for (unsigned c = 0; c < 2; ++c)
                EXPECT_LT (std::fabs (y[c][0]), 1e-9f) << "factor " << factor << " settings " << s.size();
            // the fade opens exactly 50 ms after the first sample
            g.run (g.samples (50) - g.block - 1, sine (0.8, 1000.0, g.rate), 1);
            EXPECT_NE (g.dsp->getRoutingSwitch().mFader.mState, KYRFadeInFadeOut<double>::kOpen);
            g.run (1, sine (0.8, 1000.0, g.rate), 1);
            EXPECT_EQ (g.dsp->getRoutingSwitch().mFader.mState, KYRFadeInFadeOut<double>::kOpen);
        }
}

TEST (GraphRouting, FreshGraphReachesFullLevelFiftyMillisecondsAfterItsFirstSample)
{
    for (double rate : { 44100.0, 96000.0 })
    {
        GraphRig g (rate);
        g.set (everythingOff());
        const auto y = g.run (g.samples (100), constant (0.5f), 64);
        const size_t open = g.latency() + g.samples (50) - 1;
        for (unsigned c = 0; c < 2; ++c)
        {
            // the fade's first step, 1/2400 of the way at 48 kHz, is a few millionths of the level
            EXPECT_LT (y[c][g.latency()], 0.5f * 1e-5f);
            // the fade rises all the way: no step, no early arrival
            EXPECT_LT (y[c][g.latency() + g.samples (25)], 0.4f);
            EXPECT_LT (y[c][open - g.samples (1)], 0.5f * 0.9999f);
            for (size_t i = open; i < y[c].size(); ++i)
                ASSERT_NEAR (y[c][i], 0.5f, 1e-6) << rate << " sample " << i;
        }
    }
}

namespace
{
struct SwitchRun
{
    std::vector<float> y;   // channel 0 from the first change on
    size_t firstSilent = 0; // first exactly silent sample after the change
    size_t dips = 0;        // stretches below 5 % of the level
    size_t backAtFull = 0;  // first sample from which the level stays full
};

// Everything off, a constant 0.5; `changes` are (ms after the first change, parameter, value).
SwitchRun switchRouting (const std::vector<std::tuple<double, unsigned, float>>& changes, KYR6102DSP::RoutingKey& key)
{
    GraphRig g (48000.0);
    g.set (everythingOff());
    g.run (g.samples (100), constant (0.5f), 64);
    SwitchRun r;
    const unsigned block = 32;
    size_t next = 0;
    for (size_t done = 0; done < g.samples (400); done += block)
    {
        for (; next < changes.size() && g.samples (std::get<0> (changes[next])) <= done; ++next)
            g.set (std::get<1> (changes[next]), std::get<2> (changes[next]));
        const auto y = g.run (block, constant (0.5f), block);
        r.y.insert (r.y.end(), y[0].begin(), y[0].end());
    }
    key = g.dsp->getRouting();
    bool low = false;
    for (size_t i = 0; i < r.y.size(); ++i)
    {
        if (r.y[i] == 0.0f && r.firstSilent == 0)
            r.firstSilent = i;
        if (r.y[i] < 0.025f && ! low)
            ++r.dips;
        low = r.y[i] < 0.025f;
        if (std::fabs (r.y[i] - 0.5f) > 1e-6f)
            r.backAtFull = i + 1;
    }
    return r;
}
} // namespace

TEST (GraphRouting, ARoutingChangeFadesOutSwitchesAtSilenceAndFadesBackIn)
{
    using K = KYR6102DSP;
    const double ms = 48.0;
    const unsigned latency = 4;
    struct Case
    {
        const char* what;
        std::vector<std::tuple<double, unsigned, float>> changes;
        K::RoutingKey expected;
    };
    const Case cases[] = {
        { "order", { { 0.0, kOrder, 1.0f } }, { K::TubeTapeOrder::tapeFirst, K::CompPosition::post, K::FilterPosition::pre } },
        { "opto", { { 0.0, kOptoPosition, 1.0f } }, { K::TubeTapeOrder::tubeFirst, K::CompPosition::btw, K::FilterPosition::pre } },
        { "filter", { { 0.0, kFilterPosition, 2.0f } }, { K::TubeTapeOrder::tubeFirst, K::CompPosition::post, K::FilterPosition::post } },
        // a second change 20 ms into the fade-out joins the first at the same silence
        { "two", { { 0.0, kFilterPosition, 1.0f }, { 20.0, kOptoPosition, 0.0f } },
          { K::TubeTapeOrder::tubeFirst, K::CompPosition::pre, K::FilterPosition::btw } },
    };
    for (const Case& k : cases)
    {
        K::RoutingKey key;
        const SwitchRun r = switchRouting (k.changes, key);
        EXPECT_TRUE (key == k.expected) << k.what;
        EXPECT_EQ (r.dips, 1u) << k.what;
        // 50 ms down to silence, then 50 ms up (the fade is applied on both sides of the latency)
        EXPECT_NEAR (double (r.firstSilent), 50.0 * ms, 1.0) << k.what;
        EXPECT_NEAR (double (r.backAtFull), 100.0 * ms + latency, double (latency)) << k.what;
        // the way down is the fade, not a cut
        EXPECT_GT (r.y[latency + size_t (25.0 * ms)], 0.1f) << k.what;
        EXPECT_LT (r.y[latency + size_t (25.0 * ms)], 0.4f) << k.what;
    }
}

// At the switch the stages restart from rest: the opto, deep in gain reduction before the fade-out,
// shows none in the block where the new routing starts.
TEST (GraphRouting, TheSwitchResetsTheStages)
{
    GraphRig g (48000.0);
    g.set ({ { kOptoAmount, 200.0f }, { kOptoPosition, 0.0f }, { kOptoMode, 0.0f } });
    const Signal loud = sine (0.9, 220.0, g.rate);
    g.run (g.samples (300), loud, 64);
    float before = 1.0f;
    const auto& gain = g.dsp->getStages().mCaptureB.mBuffer;
    g.run (64, loud, 64, [&] (size_t) { before = *std::min_element (gain.getReadPointer (0), gain.getReadPointer (0) + 64); });
    ASSERT_LT (before, 0.5f);

    g.set (kOrder, 1.0f);
    float atSwitch = 0.0f;
    bool switched = false;
    g.run (g.samples (120), loud, 64, [&] (size_t)
           {
               if (g.dsp->getRoutingSwitch().mSwitchedThisBlock)
               {
                   switched = true;
                   atSwitch = *std::min_element (gain.getReadPointer (0), gain.getReadPointer (0) + 64);
               }
           });
    ASSERT_TRUE (switched);
    EXPECT_GT (atSwitch, 0.999f);
}
