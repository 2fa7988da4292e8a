// The preset URL: which parameters the writer names and how it formats them, the reader's two forms,
// its defaults and its one undo step, and pasted text that reads as no finite value.
#include "definition/QMXParameterHelpers.h"
#include "definition/QMXParameterTable.h"
#include "definition/QMXProductTables.h"
#include "editor/toolbar/QMXPresetURL.h"
#include "tests/processor/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
using QMXPresetURL::PlainValues;

// What the writer gives when no parameter needs naming: the address alone, without a question
// mark.
const juce::String base = juce::String (productPageURL) + "/3.14.0";

// Plain values as a fresh processor should hold them, one for each of the 62 parameters. Tests
// change single entries and pass the array straight to the writer, with no processor in between.
PlainValues defaults()
{
    PlainValues v {};
    for (int i = 0; i < 62; ++i)
        v[static_cast<std::size_t> (i)] = parameterInfos[i].defaultValue;
    return v;
}

// Takes the first of a parameter's short ids, which must exist.
juce::String idOf (int index) { return parameterInfos[index].shortIds.front(); }

// every value the host hears about
struct HostListener : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        ++calls;
        // The finite check has to be there as well as the two comparisons, because a NaN compares
        // false with both limits and would slip through.
        if (! std::isfinite (value) || value < 0.0f || value > 1.0f)
            bad.push_back ({ index, value });
    }
    // Pure virtual in the JUCE listener class, so it needs a body even though these tests have no
    // use for it.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    int calls = 0;
    std::vector<std::pair<int, float>> bad;
};

// A processor with a listening host. The member order matters: gui comes first, so JUCE is
// initialised before the processor is built and shut down only after it is gone.
struct PresetURL : ::testing::Test
{
    PresetURL() { processor->addListener (&host); }
    // host is declared after processor and so is destroyed before it. Removing it here keeps the
    // processor from holding a pointer to a dead listener.
    ~PresetURL() override { processor->removeListener (&host); }

    void setPlain (int index, float plain)
    {
        processor->getParameterArray()[static_cast<std::size_t> (index)]->setValueNotifyingHost (normaliseParameterValue (static_cast<unsigned> (index), plain));
    }
    float plain (int index) const { return QMXPresetURL::currentPlainValues (*processor)[static_cast<std::size_t> (index)]; }
    // every parameter away from its default, so that the reader has to set each one
    void moveAllAway()
    {
        for (int i = 0; i < 62; ++i)
        {
            auto* p = processor->getParameterArray()[static_cast<std::size_t> (i)];
            const float d = normaliseParameterValue (static_cast<unsigned> (i), parameterInfos[i].defaultValue);
            // Goes to the end of the range farther from the default: a normalised default of 0.3
            // moves to 1, one of 0.5 or more moves to 0. The distance is thus at least half the
            // range.
            p->setValueNotifyingHost (d < 0.5f ? 1.0f : 0.0f);
        }
    }

    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<juce::QMXAudioProcessor> processor = proctest::makeProcessor();
    HostListener host;
};

// Works on plain arrays only. The master switch, parameter 0, is left out even when changed, and
// parameters 49 and 50 are left out while the link switch, parameter 46, is on.
TEST_F (PresetURL, WriterNamesOnlyChangedParametersAndNeverMasterOrLinkedFollowers)
{
    auto v = defaults();
    EXPECT_EQ (QMXPresetURL::build (v.data()), base);

    v[1] = 12.0f;
    EXPECT_EQ (QMXPresetURL::build (v.data()), base + "?drv=12");
    v[2] = 150.0f;
    EXPECT_EQ (QMXPresetURL::build (v.data()), base + "?drv=12&tb=150");

    auto master = defaults();
    master[0] = 1.0f - master[0];
    EXPECT_EQ (QMXPresetURL::build (master.data()), base);

    auto link = defaults();
    link[49] = parameterInfos[49].maxValue;
    // Picks a value that surely differs from the default: 0 when the default is positive,
    // otherwise 1. An unchanged parameter would be left out for that reason and prove nothing
    // about the link.
    link[50] = parameterInfos[50].defaultValue > 0.0f ? 0.0f : 1.0f;
    link[46] = 0.0f;
    const auto off = QMXPresetURL::build (link.data());
    // The ampersand in front makes sure that the whole id is matched, not the tail of a longer
    // one. The checks with the link on drop it, so they also catch an id placed first after the
    // question mark.
    EXPECT_TRUE (off.contains ("&" + idOf (49) + "=")) << off;
    EXPECT_TRUE (off.contains ("&" + idOf (50) + "=")) << off;
    link[46] = 1.0f;
    const auto on = QMXPresetURL::build (link.data());
    EXPECT_FALSE (on.contains (idOf (49) + "=")) << on;
    EXPECT_FALSE (on.contains (idOf (50) + "=")) << on;
}

TEST_F (PresetURL, ValuesAreWrittenAsShortestDecimalText)
{
    // No trailing zeros, no decimal point for whole numbers, and no exponent for 4000. The values
    // go into the array directly, so the parameter's own range and steps play no part here.
    for (const auto& [value, text] : { std::pair { 4000.0f, "4000" }, { 0.5f, "0.5" }, { -6.0f, "-6" }, { 125.125f, "125.125" } })
    {
        auto v = defaults();
        v[1] = value;
        EXPECT_EQ (QMXPresetURL::build (v.data()), base + "?drv=" + text);
    }
}

TEST_F (PresetURL, ReaderTakesBothFormsAndReturnsEverythingElseToItsDefault)
{
    struct Case
    {
        const char* text;
        float drive, tube;
    };
    const float dDrive = parameterInfos[1].defaultValue, dTube = parameterInfos[2].defaultValue;
    // The slash form with colons reads like the ordinary one. A second question mark cuts off what
    // follows it, so tb stays at its default there, but not when the mark stands inside quotes.
    // Ids are case-sensitive, the last of a repeated id wins, and text that is no number reads as
    // 0, not as the default.
    const Case cases[] = {
        { "x?drv=12&tb=150", 12.0f, 150.0f },
        { "x?drv:12/tb:150", 12.0f, 150.0f },
        { "x?drv=12?tb=150", 12.0f, dTube },
        { "x?tb=abc", dDrive, 0.0f },
        { "x?DRV=12", dDrive, dTube },
        { "", dDrive, dTube },
        { "x", dDrive, dTube },
        { "x?", dDrive, dTube },
        { "x?\"drv=12?\"&tb=150", dDrive, 150.0f },
        { "x?drv=5&drv=7", 7.0f, dTube },
    };
    // One case expects 0 for unreadable text. If the default were 0 too, that case could not tell
    // the two outcomes apart.
    ASSERT_NE (dTube, 0.0f);
    for (const auto& c : cases)
    {
        // Repeated for each case, so that a parameter the reader failed to set would stay visibly
        // wrong instead of keeping the default from the case before.
        moveAllAway();
        QMXPresetURL::apply (*processor, juce::String::fromUTF8 (c.text));
        EXPECT_EQ (plain (1), c.drive) << c.text;
        EXPECT_EQ (plain (2), c.tube) << c.text;
        for (int i = 3; i < 62; ++i)
            EXPECT_EQ (plain (i), parameterInfos[i].defaultValue) << c.text << " parameter " << i;
        // The master switch is also reset by a URL that does not name it. It is checked apart from
        // the loop to give it its own message.
        EXPECT_EQ (plain (0), parameterInfos[0].defaultValue) << "Master On/Off: " << c.text;
    }
    EXPECT_TRUE (host.bad.empty());
}

// The writer never names the master switch, but the reader accepts its id when the text contains
// it.
TEST_F (PresetURL, MasterCanBeSetThroughItsId)
{
    const float off = 1.0f - parameterInfos[0].defaultValue;
    QMXPresetURL::apply (*processor, "x?" + idOf (0) + "=" + juce::String (off));
    EXPECT_EQ (plain (0), off);
}

// a parameter whose plain value 0 has no finite normalised value (a logarithmic mapping)
int logarithmicParameter()
{
    // Searches the table instead of naming an index, so the test keeps working when parameters
    // move. The result is -1 when no parameter qualifies, which the caller must check before using
    // it as an index.
    for (int i = 0; i < 62; ++i)
        if (! std::isfinite (normaliseParameterValue (static_cast<unsigned> (i), 0.0f)))
            return i;
    return -1;
}

TEST_F (PresetURL, TextWithoutAFiniteValueGivesTheDefaultAndTheHostOnlySeesZeroToOne)
{
    const int log = logarithmicParameter();
    ASSERT_GE (log, 0);
    struct Case
    {
        int index;
        const char* value;
        float expected;
    };
    // 1e999 is beyond the range of a double and gives the default, while 1e38 still fits in a
    // float and is limited to the maximum. The text nan counts as unreadable and gives 0. On the
    // logarithmic parameter 0 and -5 have no finite position, so the default is used, but 1e30
    // again ends at the maximum.
    const Case cases[] = {
        { 1, "1e999", parameterInfos[1].defaultValue },
        { 1, "-1e999", parameterInfos[1].defaultValue },
        { 1, "nan", 0.0f },
        { 1, "1e38", parameterInfos[1].maxValue },
        { 1, "-1e30", parameterInfos[1].minValue },
        { log, "0", parameterInfos[log].defaultValue },
        { log, "-5", parameterInfos[log].defaultValue },
        { log, "1e30", parameterInfos[log].maxValue },
    };
    for (const auto& c : cases)
    {
        moveAllAway();
        host.bad.clear();
        QMXPresetURL::apply (*processor, "x?" + idOf (c.index) + "=" + c.value);
        EXPECT_EQ (plain (c.index), c.expected) << c.index << " " << c.value;
        // The message is built only when the check fails, and then bad has at least one entry, so
        // front() is never called on an empty vector.
        EXPECT_TRUE (host.bad.empty()) << c.index << " " << c.value << ": " << host.bad.front().second;
    }
}

// While the link switch is on, a follower is pinned to its leader: a paste cannot set it, so it ends at the
// value its leader gives it (measured on a second processor with the link on)
float linkedFollowerValue (int follower, const PlainValues& written)
{
    auto other = proctest::makeProcessor();
    const int leader = parameterInfos[follower].followedLeader.get();
    auto& parameters = other->getParameterArray();
    // The link is switched on before the leader moves, so that the leader's change carries the
    // follower along.
    parameters[46]->setValueNotifyingHost (1.0f);
    parameters[static_cast<std::size_t> (leader)]->setValueNotifyingHost (
        normaliseParameterValue (static_cast<unsigned> (leader), written[static_cast<std::size_t> (leader)]));
    return QMXPresetURL::currentPlainValues (*other)[static_cast<std::size_t> (follower)];
}

// Sets random values, writes them as a URL, moves everything away, reads the URL back and compares
// exactly. The fixed seed makes a failing round repeatable.
TEST_F (PresetURL, RandomSettingsSurviveTheRoundTripAndOneUndoRestoresThemAll)
{
    std::mt19937 random (4512);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    for (int round = 0; round < 8; ++round)
    {
        for (int i = 0; i < 62; ++i)
            processor->getParameterArray()[static_cast<std::size_t> (i)]->setValueNotifyingHost (unit (random));
        // Read back from the processor instead of keeping the random numbers, since steps and the
        // link can turn a requested value into another one.
        const PlainValues written = QMXPresetURL::currentPlainValues (*processor);
        const auto url = QMXPresetURL::build (written.data());
        moveAllAway();
        // Taken after everything was moved away, because this is the state that the single undo
        // has to bring back, not the random one.
        const PlainValues before = QMXPresetURL::currentPlainValues (*processor);
        auto& undo = processor->getUndoManager();
        const auto steps = undo.getIndex();

        QMXPresetURL::apply (*processor, url);
        const PlainValues read = QMXPresetURL::currentPlainValues (*processor);
        const bool linked = written[46] > 0.0f;
        for (std::size_t i = 0; i < 62; ++i)
        {
            // These two are missing from the URL while the link is on, so their values cannot come
            // from the text. They are compared with what their leader produces on a second
            // processor.
            if (linked && (i == 49 || i == 50))
            {
                EXPECT_FALSE (url.contains ("&" + idOf (static_cast<int> (i)) + "=")) << url;
                EXPECT_EQ (read[i], linkedFollowerValue (static_cast<int> (i), written)) << "round " << round << " parameter " << i;
                continue;
            }
            // The master switch is not in the URL either, so it ends at its default whatever the
            // random value was.
            EXPECT_EQ (read[i], i == 0 ? parameterInfos[i].defaultValue : written[i]) << "round " << round << " parameter " << i;
        }
        EXPECT_EQ (undo.getIndex(), steps + 1) << "one undo step";

        undo.undo();
        EXPECT_EQ (QMXPresetURL::currentPlainValues (*processor), before) << "round " << round;
    }
    EXPECT_TRUE (host.bad.empty());
}

TEST_F (PresetURL, PastedJunkEndsAtDefaultsOrRangeEndsWithoutCrashOrHang)
{
    std::mt19937 random (77);
    juce::String huge;
    {
        // Made of separators, quotes, number characters and the letters of two real ids, so the
        // random text often comes close to a valid pair.
        const std::string alphabet = "a?&=:/\"1e9-.drv tb";
        std::string text (1 << 20, 'a');
        for (auto& c : text)
            c = alphabet[random() % alphabet.size()];
        huge = juce::String (text);
    }
    juce::String manyPairs = "x?";
    // Ids are drawn from all 62 parameters and values run from -10000 to 9999, so many of them lie
    // outside their parameter's range.
    for (int k = 0; k < 10000; ++k)
        manyPairs << idOf (static_cast<int> (random() % 62)) << "=" << juce::String (static_cast<int> (random() % 20000) - 10000) << "&";
    juce::String repeated = "x?";
    for (int k = 0; k < 500; ++k)
        repeated << "drv=" << juce::String (k * 0.1, 1) << "&";
    // The literal is split where a digit follows an escape: a hex escape takes in all hex digits
    // after it, so the 2 would otherwise become part of the byte before it.
    const char invalidUtf8[] = "x?drv=1\xff\xfe" "2&tb=\xc3\x28" "150&\xe2\x82=3";

    const juce::String texts[] = { huge,
                                   "?",
                                   juce::String::repeatedString ("?", 100000),
                                   "x?\"drv=12&tb=150",
                                   "x?drv=\"12&tb=\"150\"\"\"?",
                                   manyPairs,
                                   repeated,
                                   juce::String::fromUTF8 (invalidUtf8),
                                   juce::String (juce::CharPointer_UTF8 (invalidUtf8)) };
    for (const auto& text : texts)
    {
        host.calls = 0;
        QMXPresetURL::apply (*processor, text);
        // Even a text with no usable pair must make the reader announce at least as many values as
        // there are parameters, since the unnamed ones are set to their defaults.
        EXPECT_GE (host.calls, 62);
        const auto values = QMXPresetURL::currentPlainValues (*processor);
        for (int i = 0; i < 62; ++i)
        {
            const float v = values[static_cast<std::size_t> (i)];
            EXPECT_TRUE (std::isfinite (v)) << i;
            EXPECT_GE (v, parameterInfos[i].minValue) << i;
            EXPECT_LE (v, parameterInfos[i].maxValue) << i;
        }
    }
    EXPECT_TRUE (host.bad.empty()) << host.bad.size() << " values outside 0..1, first " << host.bad.front().second;
    // of a repeated id, the last value set wins
    QMXPresetURL::apply (*processor, repeated);
    // The last pair is 499 times 0.1, written as 49.9. The parameter holds values on its own
    // steps, so the expected number is snapped in the same way before the exact comparison.
    EXPECT_EQ (plain (1), snapParameterValue (1, 49.9f));
}
} // namespace
