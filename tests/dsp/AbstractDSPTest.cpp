/*
 * Exercises a processing graph base class through a small subclass that exposes its protected
 * state, counts reseeds and passes configurable parameter hooks to the base. A block is modelled
 * as setter calls, then prepareBlock, which acts on the changes, then clearChanges, which drops
 * the change flags so that the next block sees only new edits. Latency is fixed while the graph is
 * built, after its child is attached, and is padded to a multiple of the oversampling factor.
 * Resets travel through a resetter shared by the graph's set-ups and then on to the children. The
 * remaining cases cover host configuration equality, the parameter seed and a block cycle without
 * allocations.
 */
#include "dsp/KYRAbstractDSP.h"
#include "dsp/KYRAudioBase.h"

#include "definition/QMXParameterHelpers.h"

#include "tests/signals/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
// The expected wrapped sum at the end of the ParameterSeed test is worked out for 12 parameters,
// so a new count needs a new sum there.
constexpr unsigned numTestParameters = 12;

// One input against two outputs, so a set-up built from the wrong channel count shows up. The
// edits in the equality test must each differ from the values set here.
KYRAbstractDSP::HostConfig stereoConfig()
{
    KYRAbstractDSP::HostConfig c;
    c.maxBlockSize = 512;
    c.sampleRate = 48000.0;
    c.numInputChannels = 1;
    c.numOutputChannels = 2;
    c.inputLayout = 0;
    c.outputLayout = 1;
    c.inputChannelTypes = { 3 };
    c.wrapperType = 2;
    return c;
}

float clampAndSnap (unsigned index, float v) { return snapParameterValue (index, v); }
float normalise (unsigned index, float v) { return normaliseParameterValue (index, v); }

// A graph with the first parameters of the product's range table; it reports what the base does.
class TestGraph : public KYRAbstractDSP
{
public:
    // The setters return the object itself, so a test can chain them on a temporary and pass the
    // result straight to the constructor, which copies what it needs before the temporary ends.
    struct Options
    {
        Options& factor (unsigned f) { mFactor = f; return *this; }
        Options& latency (unsigned l) { mOwnLatency = l; return *this; }
        Options& child (std::shared_ptr<KYRAbstractDSP> c) { mChild = std::move (c); return *this; }
        Options& convert (ParameterHook h) { mConvert = std::move (h); return *this; }
        Options& normalise (ParameterHook h) { mNormalise = std::move (h); return *this; }

        unsigned mFactor = 0;
        unsigned mOwnLatency = 0;
        std::shared_ptr<KYRAbstractDSP> mChild;
        ParameterHook mConvert = clampAndSnap;
        // The global qualifier is needed: inside Options the plain name finds the setter called
        // normalise, not the free function.
        ParameterHook mNormalise = ::normalise;
    };

    // Delegates instead of giving the other constructor a default argument: Options has default
    // member initialisers, and compilers reject their use in a default argument before the
    // enclosing class is complete.
    TestGraph() : TestGraph (Options()) {}

    // The rates test expects one host meter value and three meters from a graph built with the 1
    // and the 3 passed here.
    explicit TestGraph (const Options& o)
        : KYRAbstractDSP (stereoConfig(), o.mFactor, parameterRanges.data(), numTestParameters, 1, 3, o.mConvert, o.mNormalise)
    {
        // The child must be in the list before setLatency runs. Its latency counts towards the
        // total, and the total is stored only once, so with factor 2 a child of 3 and an own
        // latency of 4 give 7, padded to 8.
        if (o.mChild)
            mChildren.push_back (o.mChild);
        setLatency (o.mOwnLatency);
    }

    // Does nothing, because the tests drive the block cycle, the resets and the latency pad
    // directly.
    void process (const KYRAudioBuffer<float>&, KYRAudioBuffer<float>&, const KYRAudioBuffer<float>*, unsigned) override {}
    void reseed() override
    {
        ++reseeds;
        // Appending to the list can allocate. BlockCycleAllocatesNothing reseeds inside its
        // counted region, so recording has to stay off unless a test asks for it.
        if (events != nullptr)
            events->push_back (name + " reseed");
    }

    using KYRAbstractDSP::setLatency;
    using KYRAbstractDSP::mParameters;
    using KYRAbstractDSP::mIsPlaying;
    using KYRAbstractDSP::mMetersActive;
    using KYRAbstractDSP::mBpmChanged;
    using KYRAbstractDSP::mBpm;
    using KYRAbstractDSP::mPpqPosition;
    using KYRAbstractDSP::mTimeInSeconds;
    using KYRAbstractDSP::mFrameRate;
    using KYRAbstractDSP::mNonRealtime;
    using KYRAbstractDSP::mMaxBlockSize;
    using KYRAbstractDSP::mSampleRate;
    using KYRAbstractDSP::mHostMaxBlockSize;
    using KYRAbstractDSP::mHostSampleRate;
    using KYRAbstractDSP::mIsOversampled;
    using KYRAbstractDSP::mSetupMain;
    using KYRAbstractDSP::mSetupInput;
    using KYRAbstractDSP::mSetupMono;
    using KYRAbstractDSP::mSetupStereo;
    using KYRAbstractDSP::mSetupHost;
    using KYRAbstractDSP::mResetter;
    using KYRAbstractDSP::mHostMeterValues;
    using KYRAbstractDSP::mMeterMessaging;
    using KYRAbstractDSP::mLatencySanitizer;
    using KYRAbstractDSP::mLatencySamples;
    using KYRAbstractDSP::mChildren;

    int reseeds = 0;
    // When set, reseed calls are recorded here under the graph's name.
    std::vector<std::string>* events = nullptr;
    std::string name;
};

// The factor stays 0, so the child reports exactly the latency given, without a pad of its own.
std::shared_ptr<TestGraph> makeChild (unsigned latency = 0)
{
    return std::make_shared<TestGraph> (TestGraph::Options().latency (latency));
}

// Is reached by a graph's reset through the resetter carried in the set-up it is built from; the
// tests make no direct call to reset.
class CountingBlock : public KYRAudioBaseM
{
public:
    using KYRAudioBaseM::KYRAudioBaseM;
    void reset() override { ++resets; }
    int resets = 0;
};

// A block that records its resets in a shared event list.
class LoggingBlock : public KYRAudioBaseM
{
public:
    // Keeps a reference to the list, so the list must be declared before the block and outlive it.
    LoggingBlock (const KYRAudioSetupM& setup, std::vector<std::string>& events, std::string name)
        : KYRAudioBaseM (setup), mEvents (events), mName (std::move (name))
    {
    }
    void reset() override { mEvents.push_back (mName + " reset"); }

private:
    std::vector<std::string>& mEvents;
    std::string mName;
};
} // namespace

TEST (ChangeTracked, SetAndClearRules)
{
    // The lone 1 is the first flag. It makes the next set count as a change even though 5 equals
    // the stored 5.
    KYRChangeTracked<float> t { 5.0f, 5.0f, 0, 1, 0, 0 };
    t.set (5.0f); // first: taken without comparing
    EXPECT_EQ (t.changed, 1);
    EXPECT_EQ (t.first, 0);
    EXPECT_EQ (t.previous, 5.0f);

    t.clear();
    // With the first flag used up, setting an equal value leaves changed at 0.
    t.set (5.0f);
    EXPECT_EQ (t.changed, 0);

    // 5 to 7 raises increased and 7 to 6 raises decreased. Both stay set until clear, so a block
    // can see that a value moved both ways.
    t.set (7.0f);
    t.set (6.0f);
    EXPECT_EQ (t.value, 6.0f);
    EXPECT_EQ (t.previous, 7.0f); // the value before the latest change
    EXPECT_EQ (t.increased, 1);
    EXPECT_EQ (t.decreased, 1);

    t.clear();
    // Clearing also moves previous up to the current value, 6, so the next block starts with no
    // difference between the two.
    EXPECT_EQ (t.previous, 6.0f);
    EXPECT_EQ (t.changed + t.increased + t.decreased, 0);

    t.set (std::numeric_limits<float>::quiet_NaN());
    t.clear();
    // The clear in between wiped the flags of the first NaN, so the change seen here comes from
    // the second one alone.
    t.set (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (t.changed, 1) << "a NaN never equals the stored value";
}

TEST (AbstractDSP, RatesAndBlockSizesFollowTheFactor)
{
    struct Case
    {
        unsigned factor;
        uint32_t block, hostBlock;
        double rate, hostRate;
        bool oversampled;
    };
    // Factors 0 and 1 give the same rates and sizes and differ only in the oversampled flag.
    // Factor 4 gives 512 x 4 = 2048 samples and 48000 x 4 = 192000 Hz, while the host values stay
    // put.
    const Case cases[] = {
        { 0, 512, 512, 48000.0, 48000.0, false },
        { 1, 512, 512, 48000.0, 48000.0, true },
        { 2, 1024, 512, 96000.0, 48000.0, true },
        { 4, 2048, 512, 192000.0, 48000.0, true },
    };
    for (const auto& c : cases)
    {
        TestGraph g (TestGraph::Options().factor (c.factor));
        EXPECT_EQ (g.mMaxBlockSize, c.block) << c.factor;
        EXPECT_EQ (g.mHostMaxBlockSize, c.hostBlock) << c.factor;
        EXPECT_EQ (g.mSampleRate, c.rate) << c.factor;
        EXPECT_EQ (g.mHostSampleRate, c.hostRate) << c.factor;
        EXPECT_EQ (g.mIsOversampled, c.oversampled) << c.factor;

        // The order must match the channel counts in the next array, and the host set-up must stay
        // last: index 4 is the one checked against the host's rate and block size.
        const KYRAudioSetupM* setups[] = { &g.mSetupMain, &g.mSetupInput, &g.mSetupMono, &g.mSetupStereo, &g.mSetupHost };
        const uint32_t channels[] = { 2, 1, 1, 2, 2 };
        for (int s = 0; s < 5; ++s)
        {
            EXPECT_EQ (setups[s]->numChannels, channels[s]) << "set-up " << s;
            // One resetter for all five set-ups is what lets a graph's reset reach a block
            // whichever set-up it was built from.
            EXPECT_EQ (setups[s]->resetter, g.mResetter) << "set-up " << s;
            EXPECT_EQ (setups[s]->maxBlockSize, s == 4 ? c.hostBlock : c.block) << "set-up " << s;
            EXPECT_EQ (setups[s]->sampleRate, s == 4 ? c.hostRate : c.rate) << "set-up " << s;
        }
    }

    TestGraph g;
    EXPECT_EQ (g.mHostMeterValues, std::vector<float> { 0.0f });
    ASSERT_NE (g.mMeterMessaging, nullptr);
    EXPECT_EQ (g.mMeterMessaging->getNumMeters(), 3u);
    EXPECT_EQ (g.mMeterMessaging->getDepth(), 46u);
}

TEST (AbstractDSP, HostConfigEqualityComparesEveryField)
{
    const auto base = stereoConfig();
    EXPECT_EQ (base, stereoConfig());

    // A field added to HostConfig needs an entry here, otherwise a comparison that leaves it out
    // would go unnoticed. The channel types get two edits, one for a different element and one for
    // a different length.
    const std::vector<void (*) (KYRAbstractDSP::HostConfig&)> edits = {
        [] (auto& c) { c.maxBlockSize = 256; },
        [] (auto& c) { c.sampleRate = 44100.0; },
        [] (auto& c) { c.numInputChannels = 2; },
        [] (auto& c) { c.numOutputChannels = 1; },
        [] (auto& c) { c.numSideChainChannels = 2; },
        [] (auto& c) { c.inputLayout = 1; },
        [] (auto& c) { c.outputLayout = 0; },
        [] (auto& c) { c.sideChainLayout = 1; },
        [] (auto& c) { c.inputChannelTypes = { 4 }; },
        [] (auto& c) { c.inputChannelTypes.push_back (4); },
        [] (auto& c) { c.wrapperType = 1; },
    };
    for (std::size_t i = 0; i < edits.size(); ++i)
    {
        // Starts from a fresh copy, so that exactly one field differs each time and an earlier
        // edit cannot hide a field that is not compared.
        auto changed = stereoConfig();
        edits[i] (changed);
        EXPECT_FALSE (changed == base) << "edit " << i;
    }
}

TEST (AbstractDSP, FreshGraphShowsEveryParameterChanged)
{
    TestGraph g;
    for (unsigned i = 0; i < numTestParameters; ++i)
    {
        // This is the state a first set to the default leaves behind: changed is raised although
        // value and previous are equal, so the first block treats the parameters as new.
        EXPECT_EQ (g.mParameters[i].value, parameterRanges[i].defaultValue) << i;
        EXPECT_EQ (g.mParameters[i].previous, parameterRanges[i].defaultValue) << i;
        EXPECT_EQ (g.mParameters[i].changed, 1) << i;
        EXPECT_EQ (g.mParameters[i].first, 0) << i;
    }
    EXPECT_EQ (g.mIsPlaying.changed, 1);
    EXPECT_EQ (g.mMetersActive.changed, 1);
    EXPECT_TRUE (g.mBpmChanged);

    g.clearChanges();
    for (unsigned i = 0; i < numTestParameters; ++i)
        EXPECT_EQ (g.mParameters[i].changed, 0) << i;
    EXPECT_EQ (g.mIsPlaying.changed, 0);
    EXPECT_EQ (g.mMetersActive.changed, 0);
    EXPECT_FALSE (g.mBpmChanged);
}

TEST (AbstractDSP, SetParameterConvertsOnlyNewValues)
{
    int calls = 0;
    // The hook holds a reference to the counter, so the counter is declared before the graph.
    TestGraph g (TestGraph::Options().convert ([&] (unsigned i, float v) { ++calls; return snapParameterValue (i, v); }));
    // A fresh graph has its parameters marked as changed; without this the checks for changed
    // being 0 would fail.
    g.clearChanges();
    const float drive = g.mParameters[1].value;

    // The raw value is compared with the stored one before conversion, so an equal value returns
    // without calling the hook.
    g.setParameter (1, drive, true);
    EXPECT_EQ (calls, 0);
    EXPECT_EQ (g.mParameters[1].changed, 0);

    // 33.3 differs from the stored default, goes through the hook once and is stored as 33.
    g.setParameter (1, 33.3f, true);
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (g.mParameters[1].value, 33.0f);
    EXPECT_EQ (g.mParameters[1].previous, drive);
    EXPECT_EQ (g.mParameters[1].increased, 1);

    // the raw value differs but converts to the stored one: no change
    g.clearChanges();
    g.setParameter (1, 33.2f, true);
    EXPECT_EQ (calls, 2);
    EXPECT_EQ (g.mParameters[1].changed, 0);

    // With false the value is stored as given and the hook is not called. 33 to 40 raises
    // increased, 40 to 10 raises decreased, and previous ends at 40, the value before the latest
    // change.
    g.setParameter (1, 40.0f, false);
    g.setParameter (1, 10.0f, false);
    EXPECT_EQ (calls, 2);
    EXPECT_EQ (g.mParameters[1].previous, 40.0f);
    EXPECT_EQ (g.mParameters[1].increased, 1);
    EXPECT_EQ (g.mParameters[1].decreased, 1);
    EXPECT_EQ (g.mParameters[2].changed, 0);
}

TEST (AbstractDSP, EmptyConvertHookThrows)
{
    // A null pointer makes an empty std::function, which throws when called. The value set below
    // must differ from the stored default, since an equal one would return before reaching the
    // hook.
    TestGraph g (TestGraph::Options().convert (nullptr));
    EXPECT_THROW (g.setParameter (1, 12.0f, true), std::bad_function_call);
}

TEST (AbstractDSP, ReseedOnceWhenTheTransportStarts)
{
    auto child = makeChild();
    TestGraph g (TestGraph::Options().child (child));
    // Follows the order of a real block. Without the final clear, the changed flag from the start
    // of playback would still be up in the next block.
    auto cycle = [&] (bool playing) {
        g.setIsPlaying (playing);
        g.prepareBlock();
        g.clearChanges();
    };

    // Uses up the changed flag a fresh graph starts with: a change to the stopped state must not
    // reseed.
    cycle (false);
    EXPECT_EQ (g.reseeds, 0);
    cycle (true);
    // Playback simply continues here, so the count stays at 1 until the transport has stopped and
    // started again.
    cycle (true);
    EXPECT_EQ (g.reseeds, 1);
    EXPECT_EQ (child->reseeds, 1);
    cycle (false);
    cycle (true);
    EXPECT_EQ (g.reseeds, 2);

    // In non-realtime mode the same start of playback causes no reseed in prepareBlock.
    TestGraph offline (TestGraph::Options().child (makeChild()));
    offline.setNonRealtime (true);
    offline.setIsPlaying (true);
    offline.prepareBlock();
    EXPECT_EQ (offline.reseeds, 0);
}

TEST (AbstractDSP, TransportSettersReachTheChildren)
{
    auto child = makeChild();
    TestGraph g (TestGraph::Options().child (child));

    g.setPpqAndBpm (4.5, 120.0);
    g.setTimeInSeconds (2.25);
    g.setFrameRate (3);
    g.setNonRealtime (true);
    for (const TestGraph* t : { static_cast<const TestGraph*> (&g), static_cast<const TestGraph*> (child.get()) })
    {
        EXPECT_TRUE (t->mBpmChanged);
        EXPECT_EQ (t->mPpqPosition, 4.5);
        EXPECT_EQ (t->mBpm, 120.0);
        EXPECT_EQ (t->mTimeInSeconds, 2.25);
        EXPECT_EQ (t->mFrameRate, 3);
        EXPECT_TRUE (t->mNonRealtime);
    }

    // Clearing the parent clears the children too, so one call ends the block for the whole tree.
    g.clearChanges();
    EXPECT_FALSE (child->mBpmChanged);
    // The position moves from 4.5 to 5 but the tempo stays at 120, and only the tempo raises the
    // flag.
    g.setPpqAndBpm (5.0, 120.0);
    EXPECT_FALSE (g.mBpmChanged);
    // NaN compares unequal to the stored 120, so it counts as a tempo change.
    g.setPpqAndBpm (5.0, std::numeric_limits<double>::quiet_NaN());
    g.setPpqAndBpm (5.0, std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE (g.mBpmChanged);
}

TEST (AbstractDSP, MetersActiveFollowsTheSubscriptions)
{
    TestGraph g;
    g.prepareBlock();
    EXPECT_FALSE (g.mMetersActive.value);
    // The flag is already up on a fresh graph, so it has to be cleared for the last check to prove
    // the switch from inactive to active.
    g.clearChanges();

    g.mMeterMessaging->subscribeDataArray (1, [] (const MeterData&) {}, 2);
    // The subscription shows up in the tracked value only once prepareBlock has run.
    g.prepareBlock();
    EXPECT_TRUE (g.mMetersActive.value);
    EXPECT_EQ (g.mMetersActive.changed, 1);
}

TEST (AbstractDSP, ResetReachesBlocksThenReseedsThenChildren)
{
    auto child = makeChild();
    TestGraph g (TestGraph::Options().child (child));
    CountingBlock block (g.mSetupMono);
    // Built on the child's own set-up, so it is reached only if the graph's reset goes on into the
    // child.
    CountingBlock childBlock (child->mSetupStereo);

    g.reset();
    EXPECT_EQ (block.resets, 1);
    EXPECT_EQ (g.reseeds, 1);
    EXPECT_EQ (childBlock.resets, 1);
    EXPECT_EQ (child->reseeds, 1);
}

// The order matters: a block reset after the reseed would undo a random state the graph's reseed
// set, and the children restart only once the parent's own state is settled.
TEST (AbstractDSP, ResetOrderIsBlocksInRegistrationOrderThenReseedThenChildren)
{
    std::vector<std::string> events;
    auto firstChild = makeChild();
    auto secondChild = makeChild();
    TestGraph g (TestGraph::Options().child (firstChild));
    // Options takes a single child, so the second is appended directly. Its place in the list
    // decides that it resets after the first.
    g.mChildren.push_back (secondChild);
    g.events = firstChild->events = secondChild->events = &events;
    g.name = "graph";
    firstChild->name = "child1";
    secondChild->name = "child2";
    // The three blocks use three different set-ups, so the expected a, b, c order shows that
    // registration order holds across set-ups and not just within one.
    LoggingBlock a (g.mSetupMono, events, "graph block a");
    LoggingBlock b (g.mSetupStereo, events, "graph block b");
    LoggingBlock c (g.mSetupMain, events, "graph block c");
    LoggingBlock childBlock (firstChild->mSetupStereo, events, "child1 block");
    LoggingBlock secondChildBlock (secondChild->mSetupMain, events, "child2 block");

    g.reset();
    EXPECT_EQ (events, (std::vector<std::string> { "graph block a reset", "graph block b reset", "graph block c reset",
                                                   "graph reseed", "child1 block reset", "child1 reseed",
                                                   "child2 block reset", "child2 reseed" }));
}

TEST (AbstractDSP, Process64IsUnimplementedByDefault)
{
    TestGraph g;
    KYRAudioBuffer<double> buffer;
    // Catches by hand rather than with EXPECT_THROW so that the message can be checked as well.
    try
    {
        g.process64 (buffer, buffer, nullptr, 0);
        ADD_FAILURE() << "no exception";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ (e.what(), "Unimplemented 64-bit process function!");
    }
}

TEST (AbstractDSP, LatencyPadToAMultipleOfTheFactor)
{
    struct Case
    {
        unsigned factor;
        unsigned childLatency;
        unsigned ownLatency;
        unsigned expectedTotal;
        unsigned expectedPad; // 0: no pad built
    };
    // The total is the own latency plus the child's, rounded up to a multiple of the factor: with
    // factor 4, 5 becomes 8 with a pad of 3, while 2 + 2 = 4 already fits and needs none. Factors
    // 0 and 1 leave 7 as it is.
    const Case cases[] = {
        { 0, 0, 7, 7, 0 },
        { 1, 0, 7, 7, 0 },
        { 2, 0, 7, 8, 1 },
        { 2, 0, 6, 6, 0 },
        { 2, 3, 4, 8, 1 },  // the child's latency counts towards the total
        { 4, 0, 5, 8, 3 },
        { 4, 2, 2, 4, 0 },
    };
    for (const auto& c : cases)
    {
        auto child = makeChild (c.childLatency);
        TestGraph g (TestGraph::Options().factor (c.factor).latency (c.ownLatency).child (child));
        EXPECT_EQ (g.getLatencySamples(), c.expectedTotal) << c.factor << "/" << c.ownLatency;
        EXPECT_EQ (g.getTailSamples(), c.expectedTotal) << c.factor << "/" << c.ownLatency;
        // Without padding no sanitizer exists, so the loop must move on before the calls through
        // the pointer below.
        if (c.expectedPad == 0)
        {
            EXPECT_EQ (g.mLatencySanitizer, nullptr) << c.factor << "/" << c.ownLatency;
            continue;
        }
        ASSERT_NE (g.mLatencySanitizer, nullptr) << c.factor << "/" << c.ownLatency;
        EXPECT_EQ (g.mLatencySanitizer->getExtraLatency(), c.expectedPad);
        EXPECT_EQ (g.mLatencySanitizer->getFactor(), c.factor);
    }
}

// The pad must delay the audio by exactly the samples it adds to the reported latency, for every
// factor: a delay line sized for factor 2 holds one sample only.
TEST (AbstractDSP, LatencyPadDelaysEveryChannelByThePadForAnyFactor)
{
    struct Case
    {
        unsigned factor;
        unsigned ownLatency;
        unsigned pad;
    };
    // The pad is what is missing to the next multiple: 13 with factor 8 leaves a remainder of 5,
    // so 3 are added to reach 16.
    const Case cases[] = { { 3, 7, 2 }, { 3, 5, 1 }, { 4, 5, 3 }, { 4, 2, 2 }, { 8, 1, 7 }, { 8, 13, 3 }, { 16, 1, 15 } };
    // The first block of 5 is shorter than the pads of 7 and 15, so the delay has to carry samples
    // over several calls. 200 stays below the maximum block size of the smallest factor, 3 x 512.
    const unsigned blocks[] = { 5, 64, 1, 37, 200, 3 };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.factor) + "/" + std::to_string (c.ownLatency));
        TestGraph g (TestGraph::Options().factor (c.factor).latency (c.ownLatency));
        ASSERT_EQ (g.getLatencySamples(), c.ownLatency + c.pad);
        ASSERT_NE (g.mLatencySanitizer, nullptr);
        const unsigned channels = g.mSetupMain.numChannels;
        ASSERT_EQ (channels, 2u);

        KYRAudioBuffer<float> buffer (channels, g.mSetupMain.maxBlockSize);
        unsigned position = 0;
        for (unsigned n : blocks)
        {
            // Gives a ramp that is unique to each sample and channel. The + 1 keeps the first
            // sample apart from silence, and the 310 samples in total stay below the offset of
            // 1000 between channels.
            for (unsigned ch = 0; ch < channels; ++ch)
                for (unsigned i = 0; i < n; ++i)
                    buffer.getWritePointer (ch)[i] = float (1000 * ch + position + i + 1);
            g.mLatencySanitizer->process (buffer, n);
            for (unsigned ch = 0; ch < channels; ++ch)
                for (unsigned i = 0; i < n; ++i)
                {
                    const unsigned t = position + i;
                    // With a pad of 2, samples 0 and 1 are silent and sample 2 carries the first
                    // input value, 1. Counting t over all blocks catches a delay that restarts at
                    // a block boundary.
                    const float expected = t < c.pad ? 0.0f : float (1000 * ch + t - c.pad + 1);
                    ASSERT_EQ (buffer.getReadPointer (ch)[i], expected) << "channel " << ch << " sample " << t;
                }
            position += n;
        }
    }
}

TEST (AbstractDSP, LatencyIsStoredOnce)
{
    TestGraph g (TestGraph::Options().factor (2).latency (3));
    EXPECT_EQ (g.getLatencySamples(), 4u);
    // The total was fixed at 3 + 1 = 4 during construction, so this later call has no effect.
    g.setLatency (10);
    EXPECT_EQ (g.mLatencySamples, 4u);
}

TEST (AbstractDSP, ParameterSeed)
{
    TestGraph a;
    TestGraph b;
    EXPECT_EQ (a.computeParameterSeed(), b.computeParameterSeed());
    a.setParameter (1, 50.0f, false);
    b.setParameter (1, 50.0f, false);
    EXPECT_EQ (a.computeParameterSeed(), b.computeParameterSeed());
    b.setParameter (1, 51.0f, false);
    EXPECT_NE (a.computeParameterSeed(), b.computeParameterSeed());

    // one parameter normalising to the case's value, all others to 0
    struct Case
    {
        float normalised;
        uint32_t seed;
    };
    // A parameter adds its normalised value times 2^32, modulo 2^32. 0.25 gives 2^30, 1.0 gives
    // exactly 2^32 and wraps to 0, and 1.5 leaves 2^31.
    const Case cases[] = {
        { 0.0f, 0u },
        { 1.0f, 0u },
        { 0.25f, 1u << 30 },
        { 0.3f, 1288490240u }, // 0.3f x 2^32, exact in float
        { 1.5f, 1u << 31 },
        // outside inputs are clamped before the conversion
        { std::numeric_limits<float>::quiet_NaN(), 0u },
        { -0.5f, 0u },
        { 3.0e30f, 0u },
        { std::numeric_limits<float>::infinity(), 0u },
    };
    for (const auto& c : cases)
    {
        // Only parameter 5 returns the case's value and the others add 0, so the sum is that one
        // term.
        const TestGraph g (TestGraph::Options().normalise ([&] (unsigned i, float) { return i == 5 ? c.normalised : 0.0f; }));
        EXPECT_EQ (g.computeParameterSeed(), c.seed) << c.normalised;
    }

    // the sum wraps modulo 2^32: 12 x 1288490240 = 3 x 2^32 + 2576980992
    const TestGraph all (TestGraph::Options().normalise ([] (unsigned, float) { return 0.3f; }));
    EXPECT_EQ (all.computeParameterSeed(), 2576980992u);
}

TEST (AbstractDSP, BlockCycleAllocatesNothing)
{
    auto child = makeChild (1);
    TestGraph g (TestGraph::Options().factor (2).latency (2).child (child));
    // Subscribing comes before the count starts, so only the block cycle itself is measured, with
    // the meters active.
    g.mMeterMessaging->subscribeDataArray (0, [] (const MeterData&) {}, 2);

    const auto before = AllocationCounter::newCalls();
    for (int block = 0; block < 4; ++block)
    {
        g.setPpqAndBpm (block * 0.5, 120.0 + block);
        // Block 0 is stopped and block 1 starts playback, so the reseed of the graph and its child
        // falls inside the counted region too.
        g.setIsPlaying (block > 0);
        g.setTimeInSeconds (block * 0.01);
        g.setFrameRate (block);
        // Covers both ways of setting a parameter: raw here, through the convert hook on the next
        // line. The tempo and most of the other values change from block to block, so the change
        // paths run as well.
        g.setParameter (1, static_cast<float> (block * 10), false);
        g.setParameter (2, 12.3f * static_cast<float> (block), true);
        g.prepareBlock();
        (void) g.computeParameterSeed();
        (void) g.getLatencySamples();
        g.clearChanges();
    }
    EXPECT_EQ (AllocationCounter::newCalls(), before);
}
