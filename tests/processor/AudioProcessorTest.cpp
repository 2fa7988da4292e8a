/*
 * Builds whole processors and checks them from outside: their parameters and buses, saved and
 * restored state, MIDI handling and the import of FFT wisdom. State tests turn one processor into
 * a chunk, or build a chunk by hand, then restore it and compare parameter values or the saved
 * bytes. MIDI map changes travel in two steps, first into the plugin state on the calling thread
 * and then to the audio thread's copy when processBlock runs, so those tests process a block
 * before they look. The decoding, frame rate and change map tests call their code directly,
 * without a processor. Parameters appear both as plain values in their own units and as normalised
 * values from 0 to 1, and the two must not be mixed up.
 */
#include "definition/QMXParameterHelpers.h"
#include "definition/QMXParameterTable.h"
#include "definition/QMXProductTables.h"
#include "platform/FourierWisdom.h"
#include "tests/processor/ProcessorTestSupport.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <unistd.h>

namespace
{
using nlohmann::json;
using proctest::chunkOf;
using proctest::makeProcessor;
using proctest::restore;
using proctest::stateOf;
using Type = QMXMidiMessageType;

// A processor made in a test body is a local, so it is destroyed before TearDown deletes the
// message manager it may depend on.
struct ProcessorTest : ::testing::Test
{
    void SetUp() override { juce::MessageManager::getInstance(); }
    void TearDown() override { juce::MessageManager::deleteInstance(); }
};

// A user preset file whose favourite preset holds the given plain values.
void writeDefaultPreset (const juce::File& file, const std::map<int, double>& values)
{
    // Keys are parameter indices written as text and values are in plain units, so { 2, 350.0 }
    // becomes "2": 350.0. Nothing is clamped here, which lets callers write values outside a
    // parameter's range.
    json v = json::object();
    for (const auto& [i, value] : values)
        v[std::to_string (i)] = value;
    // The favorite entry must repeat the preset's uuid, because that match is what makes this
    // preset the default.
    const json doc = { { "QNR7",
                         { { "sections", { { { "section", "Mine" }, { "presets", { { { "name", "P" }, { "uuid", "p-1" }, { "values", v } } } } } } },
                           { "favorite", "p-1" } } } };
    presettest::writeText (file, doc.dump());
}

// Whether FFTW's planner holds wisdom for a measured out-of-place real forward transform of n floats.
bool planIsKnown (int n, unsigned flags)
{
    // FFTW's planner functions share global state and are not thread-safe, so the lock covers
    // planning and destroying alike. The mutex is not recursive: a caller that already holds it
    // would deadlock here.
    const std::lock_guard<std::mutex> lock (kyr::platform::fourierPlannerMutex());
    float* in = fftwf_alloc_real (static_cast<size_t> (n));
    // A real transform of n samples has n / 2 + 1 complex bins, for example 769 for a length of
    // 1536.
    fftwf_complex* out = fftwf_alloc_complex (static_cast<size_t> (n / 2 + 1));
    // The flags decide whether this creates or only asks. FFTW_MEASURE alone makes a plan and
    // thereby adds wisdom, while adding FFTW_WISDOM_ONLY gives null when no matching wisdom is
    // loaded.
    fftwf_plan plan = fftwf_plan_dft_r2c_1d (n, in, out, flags);
    const bool known = plan != nullptr;
    if (plan != nullptr)
        fftwf_destroy_plan (plan);
    fftwf_free (out);
    fftwf_free (in);
    return known;
}

TEST (ProcessorFourierWisdom, ConstructionImportsTheWisdomFolderSoGraphsBuiltLaterUseMeasuredPlans)
{
    // Wisdom holding a measured plan of a length nothing else plans, in a folder of this test's own.
    constexpr int length = 1536;
    // The process id keeps simultaneous runs apart. It also gives the child process below a folder
    // of its own, since the child computes this name again with its own id.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("kyr-processor-wisdom-" + juce::String (static_cast<int> (getpid())));
    folder.createDirectory();
    // The result is ignored: the call is made for the wisdom it leaves in the planner, which is
    // exported next.
    planIsKnown (length, FFTW_MEASURE);
    {
        // This lock needs its own scope, because planIsKnown takes the same mutex right before and
        // right after it.
        const std::lock_guard<std::mutex> lock (kyr::platform::fourierPlannerMutex());
        const auto path = folder.getFullPathName().toStdString();
        ASSERT_NE (fftwf_export_wisdom_to_filename (kyr::platform::fourierWisdomFile (path, false).c_str()), 0);
        // The flag picks the file name for each precision: false for the float library's wisdom,
        // true for the double library's.
        ASSERT_NE (fftw_export_wisdom_to_filename (kyr::platform::fourierWisdomFile (path, true).c_str()), 0);
        // Only the float wisdom is dropped, as that is the precision planIsKnown asks about.
        fftwf_forget_wisdom();
    }
    // Without this check a plan still in memory could make the child's success say nothing about
    // the import.
    ASSERT_FALSE (planIsKnown (length, FFTW_MEASURE | FFTW_WISDOM_ONLY));

    // The import happens once per process: a fresh one builds the first processor of its life.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    // In the threadsafe style the child runs this test again from its start, so it exports and
    // forgets wisdom itself before it gets here. The environment variable has to be set before
    // makeProcessor, since the import reads it then. The child reports through its exit code, and
    // the folder is deleted first because nothing after std::exit runs.
    EXPECT_EXIT (
        {
            setenv ("KYR_FFT_WISDOM_DIR", folder.getFullPathName().toRawUTF8(), 1);
            juce::MessageManager::getInstance();
            makeProcessor().reset();
            const bool known = planIsKnown (length, FFTW_MEASURE | FFTW_WISDOM_ONLY);
            folder.deleteRecursively(); // the child's own folder: it ran this test's first half too
            std::exit (known ? 0 : 1);
        },
        testing::ExitedWithCode (0), "");
    // The parent removes the folder named after its own process id; the child has already removed
    // the other one.
    folder.deleteRecursively();
}

TEST_F (ProcessorTest, ConstructsSixtyTwoParametersAtTheirDefinitionDefaultsWithoutPresetFiles)
{
    auto p = makeProcessor();
    const auto& parameters = p->getParameters();
    ASSERT_EQ (parameters.size(), 62);
    // The same object must be reachable by host index, by parameter array and by UI array, and its
    // ID is its index as text. Saved chunks rely on this numbering through their attribute names.
    for (int i = 0; i < 62; ++i)
    {
        auto* q = dynamic_cast<juce::QMXAudioParameter*> (parameters[i]);
        ASSERT_NE (q, nullptr);
        EXPECT_EQ (q->paramID, juce::String (i));
        EXPECT_EQ (q->plainValue.load(), parameterInfos[i].defaultValue) << i;
        EXPECT_EQ (p->getParameterArray()[static_cast<size_t> (i)], q);
        EXPECT_EQ (p->getParameterUIs()[static_cast<size_t> (i)], static_cast<juce::QMXAudioParameterUI*> (q));
    }

    EXPECT_EQ (p->getName(), "Quenfel");
    EXPECT_EQ (p->getPageFileName(), "DigiPageTable.xml");
    const auto names = p->getAlternateDisplayNames();
    ASSERT_EQ (names.size(), 10);
    EXPECT_EQ (names[0], juce::String (productDisplayNames()[0]));
    EXPECT_EQ (names[9], juce::String (productDisplayNames()[9]));
    EXPECT_TRUE (p->acceptsMidi());
    EXPECT_FALSE (p->producesMidi());
    EXPECT_FALSE (p->hasEditor());
    EXPECT_EQ (p->createEditor(), nullptr);
    EXPECT_EQ (p->getTailLengthSeconds(), 0.0);
    EXPECT_EQ (p->getNumPrograms(), 1);

    ASSERT_EQ (p->getBusCount (true), 1);
    ASSERT_EQ (p->getBusCount (false), 1);
    EXPECT_EQ (p->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p->getBus (true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (p->getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    // The DSP host does not exist after construction alone; nothing here has called prepareToPlay.
    EXPECT_EQ (p->getDSPHost(), nullptr);
}

TEST_F (ProcessorTest, BlocksPassThroughUntouchedBeforeTheFirstPrepare)
{
    auto p = makeProcessor();
    QMXMidiMap map;
    map.set (Type::controller, 7, 2);
    // Storing the map changes only the plugin state. midiMapUpdated then passes it on towards the
    // audio thread, which picks it up in processBlock.
    p->getPluginState().setMidiMap (map);
    p->midiMapUpdated();
    juce::AudioBuffer<float> buffer (2, 32);
    // a new buffer starts with whatever its memory held: a NaN left there never equals its copy
    buffer.clear();
    // Even samples go to channel 0 and odd ones to channel 1, so sample 5 puts 0.05 on channel 1.
    // The channels differ, and a swap or a mix of them would show.
    for (int i = 0; i < 32; ++i)
        buffer.setSample (i % 2, i, 0.01f * static_cast<float> (i));
    const auto input = buffer;
    juce::MidiBuffer midi;
    // Controller 7 is mapped to parameter 2, so this event would move that parameter if MIDI were
    // applied without a DSP host.
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 0), 4);
    p->processBlock (buffer, midi);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 32; ++i)
            EXPECT_EQ (buffer.getSample (c, i), input.getSample (c, i));
    EXPECT_EQ (p->getAudioThreadMidiMap(), map) << "the queues still run";
    EXPECT_EQ (p->getParameterArray()[2]->plainValue.load(), parameterInfos[2].defaultValue) << "no MIDI without a DSP host";
}

TEST_F (ProcessorTest, SupportsMonoAndStereoLayoutsOnly)
{
    auto p = makeProcessor();
    juce::AudioProcessor::BusesLayout layout;
    const auto check = [&] (juce::AudioChannelSet in, juce::AudioChannelSet out) {
        layout.inputBuses = { in };
        layout.outputBuses = { out };
        return p->isBusesLayoutSupported (layout);
    };
    EXPECT_TRUE (check (juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono()));
    EXPECT_TRUE (check (juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo()));
    EXPECT_TRUE (check (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo()));
    EXPECT_FALSE (check (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono()));
    // Two discrete channels are refused although their count equals stereo's: the decision rests
    // on the channel layout, not on the number of channels.
    EXPECT_FALSE (check (juce::AudioChannelSet::discreteChannels (2), juce::AudioChannelSet::stereo()));
}

TEST_F (ProcessorTest, OutOfRangeDefaultPresetGivesTheNearerBoundAlsoAfterTheDefaultChanges)
{
    TemporaryFolder folder;
    const auto userFile = presettest::fileIn (folder, "KyrUserPresets.json");
    // Tube Amount 0..200, Drive -100..100; the link switch 46 off.
    writeDefaultPreset (userFile, { { 2, 350.0 }, { 1, -150.0 }, { 13, 40.0 }, { 46, 0.0 } });
    // Built directly rather than with makeProcessor so that it reads this user file, which
    // therefore has to be written first. The second location is left empty.
    juce::QMXAudioProcessor p (QMXPresetLocations { userFile, juce::File() });
    const auto& params = p.getParameterArray();

    EXPECT_EQ (params[2]->plainValue.load(), 200.0f);
    EXPECT_EQ (params[1]->plainValue.load(), -100.0f);
    EXPECT_EQ (params[13]->plainValue.load(), 40.0f);
    EXPECT_EQ (params[5]->plainValue.load(), parameterInfos[5].defaultValue) << "a value the preset lacks";
    // getDefaultValue is normalised while defaultValue is plain: 350 is clamped to 200, the top of
    // 0..200, and that reads as 1.0 here.
    EXPECT_EQ (params[2]->getDefaultValue(), 1.0f);

    // With the link switch at 0 the followers start settable.
    EXPECT_TRUE (params[49]->linkEnabled.load());
    EXPECT_TRUE (params[50]->linkEnabled.load());

    // The new preset leaves out 13, so that default returns to the table's value while the current
    // value stays at 40. The controller has to reload the file before defaultPresetChanged can
    // take defaults from it.
    writeDefaultPreset (userFile, { { 2, 500.0 }, { 1, 50.0 } });
    p.getPresetController()->loadPresets();
    p.defaultPresetChanged();
    EXPECT_EQ (params[2]->defaultValue.load(), 200.0f) << "clamped like the constructor";
    EXPECT_EQ (params[1]->defaultValue.load(), 50.0f);
    EXPECT_EQ (params[13]->defaultValue.load(), parameterInfos[13].defaultValue);
    EXPECT_EQ (params[2]->plainValue.load(), 200.0f) << "no current value changes";
    EXPECT_EQ (params[13]->plainValue.load(), 40.0f);
}

TEST_F (ProcessorTest, LinkSwitchOnAtConstructionLeavesItsFollowersNotSettable)
{
    auto p = makeProcessor();
    const auto& params = p->getParameterArray();
    // The followers' state depends on this switch being on by default, so the test stops here if
    // that default changes. Parameter 47 does not follow the switch and stays settable.
    ASSERT_EQ (params[46]->getValue(), 1.0f);
    EXPECT_FALSE (params[49]->linkEnabled.load());
    EXPECT_FALSE (params[50]->linkEnabled.load());
    EXPECT_TRUE (params[47]->linkEnabled.load());
}

TEST_F (ProcessorTest, AaxWrapperAddsExactlyOneGainReductionMeter)
{
    // The AudioProcessor constructor reads this type, so it must be set before the processor is
    // made. It is put back straight afterwards so that later processors are not built as AAX ones.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_AAX);
    auto aax = makeProcessor();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    const auto& parameters = aax->getParameters();
    ASSERT_EQ (parameters.size(), 63);
    auto* meter = dynamic_cast<juce::AudioParameterFloat*> (parameters[62]);
    ASSERT_NE (meter, nullptr);
    EXPECT_EQ (meter->paramID, "62");
    EXPECT_EQ (meter->getName (100), "Gain Reduction");
    EXPECT_EQ (meter->getCategory(), juce::AudioProcessorParameter::compressorLimiterGainReductionMeter);
    // AudioParameterFloat declares getDefaultValue private, so the call goes through the base
    // class.
    EXPECT_EQ (static_cast<juce::AudioProcessorParameter*> (meter)->getDefaultValue(), 0.0f);

    // The meter is not saved in the chunk.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (stateOf (*aax).getData(), static_cast<int> (stateOf (*aax).getSize()));
    ASSERT_NE (xml, nullptr);
    // Saved values are named by an underscore and the index, so the meter at index 62 would appear
    // as _62.
    EXPECT_FALSE (xml->hasAttribute ("_62"));

    // Made with the wrapper type back at undefined, so the parameter count is 62 again and no
    // meter follows.
    auto vst3 = makeProcessor();
    EXPECT_EQ (vst3->getParameters().size(), 62);
}

//==============================================================================
TEST_F (ProcessorTest, ChunkRoundTripRestoresValuesAndPluginState)
{
    auto a = makeProcessor();
    // setValue takes normalised values, here moving two parameters before the save so that the
    // round trip has something to carry.
    a->getParameterArray()[2]->setValue (0.3f);
    a->getParameterArray()[11]->setValue (0.75f);
    QMXMidiMap map;
    map.set (Type::controller, 7, 13);
    a->getPluginState().setMidiMap (map);
    a->getPluginState().setAdvancedPaneIsOpen (true);
    const auto chunk = stateOf (*a);

    const auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), static_cast<int> (chunk.getSize()));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "MYPLUGINSETTINGS");
    // One attribute for each of the 62 parameters, in index order; the plugin state is kept apart
    // in a child element.
    EXPECT_EQ (xml->getNumAttributes(), 62);
    EXPECT_EQ (xml->getAttributeName (0), "_0");
    EXPECT_EQ (xml->getAttributeName (61), "_61");
    ASSERT_NE (xml->getChildByName ("PluginState"), nullptr);

    auto b = makeProcessor();
    int mapSignals = 0;
    struct Counter : QMXSignals::Trackable
    {
        int* n;
        void hit() { ++*n; }
    } counter;
    counter.n = &mapSignals;
    // Connected before the restore, so the count covers exactly the signals the restore itself
    // sends.
    b->midiMapChanged.connect (&counter, &Counter::hit);
    restore (*b, chunk);

    for (int i = 0; i < 62; ++i)
        EXPECT_EQ (b->getParameterArray()[static_cast<size_t> (i)]->getValue(), a->getParameterArray()[static_cast<size_t> (i)]->getValue()) << i;
    const auto restoredState = b->getPluginState().getState();
    const auto savedState = a->getPluginState().getState();
    // The false argument makes attribute order count too, so the restored state must match the
    // saved one in sequence as well as in content.
    EXPECT_TRUE (restoredState.isEquivalentTo (&savedState, false));
    EXPECT_EQ (mapSignals, 1);
    // The map reaches the audio thread with the next block's queue run.
    juce::AudioBuffer<float> buffer (2, 16);
    juce::MidiBuffer midi;
    // This processor was never prepared, so the block only serves to run the queues and the
    // samples in the buffer do not matter.
    b->processBlock (buffer, midi);
    EXPECT_EQ (b->getAudioThreadMidiMap(), map);
}

TEST_F (ProcessorTest, ChunkWithOnlyOneValueKeepsTheOthersAndAnnouncesThemAll)
{
    auto p = makeProcessor();
    p->getParameterArray()[5]->setValue (0.4f);
    // Counts notifications by parameter index. The size of the map shows how many parameters were
    // announced, not how often each one was.
    struct Listener : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { ++count[index]; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        std::map<int, int> count;
    } listener;
    p->addListener (&listener);

    juce::XmlElement xml ("MYPLUGINSETTINGS");
    xml.setAttribute ("_3", 0.5);
    restore (*p, chunkOf (xml));
    // The listener is declared after the processor and so is destroyed before it; leaving it
    // registered would leave the processor with a dangling pointer.
    p->removeListener (&listener);

    // The saved value is normalised: 0.5 * 31 gives 15.5, which rounds to step 16.
    EXPECT_EQ (p->getParameterArray()[3]->plainValue.load(), std::round (0.5f * 31.0f));
    EXPECT_EQ (p->getParameterArray()[5]->getValue(), 0.4f);
    EXPECT_EQ (listener.count.size(), 62u);
    // The chunk has no PluginState element, and the state then carries the current version string.
    EXPECT_EQ (p->getPluginState().getState().getStringAttribute ("InstantiationVersion"), versionString);
}

TEST_F (ProcessorTest, BadChunksLeaveTheStateBytesUnchanged)
{
    juce::XmlElement good ("MYPLUGINSETTINGS");
    good.setAttribute ("_2", 0.9);

    auto deep = std::make_unique<juce::XmlElement> ("MYPLUGINSETTINGS");
    deep->setAttribute ("_2", 0.9);
    juce::XmlElement* level = deep.get();
    // The root and 40 nested children make 41 levels, more than the 32 that the end of this test
    // still restores.
    for (int i = 0; i < 40; ++i)
        level = level->createNewChildElement ("n");

    juce::MemoryBlock huge;
    {
        juce::String text = "<MYPLUGINSETTINGS _2=\"0.9\">";
        // A quarter of 4 MiB in copies of a four-character element makes 4 MiB of children, so the
        // root's own tags push the text just past that size.
        text += juce::String::repeatedString ("<x/>", 4 * 1024 * 1024 / 4);
        text += "</MYPLUGINSETTINGS>";
        juce::XmlElement root ("x");
        huge.append ("VC2!", 4);
        const auto bytes = text.toRawUTF8();
        // The length includes the terminating null, which is appended along with the text.
        const auto size = static_cast<std::uint32_t> (std::strlen (bytes) + 1);
        huge.append (&size, 4);
        huge.append (bytes, size);
    }

    // Writes a chunk header by hand. The declared length is independent of the text, so the two
    // can disagree: a count of 10 with no text gives a chunk of only 8 bytes.
    const auto withMagic = [] (const char* magic, std::uint32_t count, const std::string& text) {
        juce::MemoryBlock m;
        m.append (magic, 4);
        m.append (&count, 4);
        m.append (text.data(), text.size());
        return m;
    };
    const std::string goodText = good.toString().toStdString();

    struct Case
    {
        const char* name;
        juce::MemoryBlock chunk;
    };
    const std::vector<Case> cases {
        { "wrong magic", withMagic ("VC3!", static_cast<std::uint32_t> (goodText.size()), goodText) },
        { "8 bytes", withMagic ("VC2!", 10, "") },
        { "length 0", withMagic ("VC2!", 0, goodText) },
        { "broken XML", withMagic ("VC2!", 30, "<MYPLUGINSETTINGS _2=\"0.9\" <") },
        { "another root", chunkOf (juce::XmlElement ("OTHER")) },
        { "deep nesting", chunkOf (*deep) },
        { "4 MiB", huge },
    };

    for (const auto& c : cases)
    {
        auto p = makeProcessor();
        // 0.25 differs from the 0.9 that several of the chunks carry, so a partly applied chunk
        // would change the bytes compared below.
        p->getParameterArray()[2]->setValue (0.25f);
        const auto before = stateOf (*p);
        restore (*p, c.chunk);
        EXPECT_EQ (stateOf (*p), before) << c.name;
    }

    // The deep document itself would parse: only its nesting refuses it; 32 levels still restore.
    auto shallow = std::make_unique<juce::XmlElement> ("MYPLUGINSETTINGS");
    shallow->setAttribute ("_2", 0.9);
    level = shallow.get();
    // The root plus 31 children is exactly 32 levels, the deepest nesting this test shows being
    // accepted.
    for (int i = 0; i < 31; ++i)
        level = level->createNewChildElement ("n");
    auto p = makeProcessor();
    restore (*p, chunkOf (*shallow));
    // Parameter 2 runs from 0 to 200, so the normalised 0.9 becomes 180.
    EXPECT_EQ (p->getParameterArray()[2]->plainValue.load(), 180.0f);
}

TEST_F (ProcessorTest, RestoredValuesThatAreNotFiniteKeepTheCurrentOneAndOthersAreClamped)
{
    auto p = makeProcessor();
    // These start at known values, so a value kept from before can be told from one that was
    // replaced.
    p->getParameterArray()[5]->setValue (0.4f);
    p->getParameterArray()[6]->setValue (1.0f);
    p->getParameterArray()[4]->setValue (0.3f);
    juce::XmlElement xml ("MYPLUGINSETTINGS");
    xml.setAttribute ("_5", "nan");
    xml.setAttribute ("_6", "inf");
    // 7 is finite but above the normalised range and becomes 1, just as -2 below becomes 0. Only
    // nan and inf leave the current value in place.
    xml.setAttribute ("_7", "7");
    xml.setAttribute ("_4", "-2");
    restore (*p, chunkOf (xml));
    EXPECT_EQ (p->getParameterArray()[5]->getValue(), 0.4f);
    EXPECT_EQ (p->getParameterArray()[6]->getValue(), 1.0f);
    EXPECT_EQ (p->getParameterArray()[7]->getValue(), 1.0f);
    EXPECT_EQ (p->getParameterArray()[4]->getValue(), 0.0f);
}

TEST_F (ProcessorTest, PluginStateWithoutVersionGetsTheOldVersionAndBadMidiMapGivesAnEmptyMap)
{
    auto p = makeProcessor();
    QMXMidiMap map;
    map.set (Type::controller, 1, 2);
    p->getPluginState().setMidiMap (map);
    juce::AudioBuffer<float> buffer (2, 8);
    juce::MidiBuffer midi;
    juce::XmlElement first ("MYPLUGINSETTINGS");
    // Each entry pairs a message type and number with a parameter, so this one means controller 1
    // to parameter 2, the same as map.
    first.createNewChildElement ("PluginState")->setAttribute ("MidiMap", "[[[1,1],2]]");
    restore (*p, chunkOf (first));
    p->processBlock (buffer, midi);
    // The audio thread must hold a filled map at this point; otherwise the empty map expected at
    // the end could simply be the initial one.
    ASSERT_EQ (p->getAudioThreadMidiMap(), map);

    juce::XmlElement xml ("MYPLUGINSETTINGS");
    auto* state = xml.createNewChildElement ("PluginState");
    state->setAttribute ("InstantiationVersion", "");
    state->setAttribute ("MidiMap", "not json");
    // A second PluginState with another version. The result below is not 9.9.9, so the first
    // element is the one that counts.
    xml.createNewChildElement ("PluginState")->setAttribute ("InstantiationVersion", "9.9.9");
    restore (*p, chunkOf (xml));
    EXPECT_EQ (p->getPluginState().getState().getStringAttribute ("InstantiationVersion"), "3.6.4");

    p->processBlock (buffer, midi);
    EXPECT_TRUE (p->getAudioThreadMidiMap().empty());
}

//==============================================================================
TEST (MidiDecoding, DecodesEachStatusKind)
{
    using P = juce::QMXAudioProcessor;
    struct Case
    {
        juce::MidiMessage message;
        Type type;
        int number;
        float value;
        bool noteOn;
        bool isNote;
    };
    // Pitch bend is a 14-bit value divided by 16383, so the centre, 8192, lands slightly above
    // 0.5; it has no number, hence -1. A note on with velocity 0 counts as a note off, as MIDI
    // defines. Aftertouch shares the note type but has isNote false, which tells it apart from
    // real notes.
    const std::vector<Case> cases {
        { juce::MidiMessage::controllerEvent (3, 7, 127), Type::controller, 7, 1.0f, false, false },
        { juce::MidiMessage::controllerEvent (1, 74, 0), Type::controller, 74, 0.0f, false, false },
        { juce::MidiMessage::pitchWheel (1, 16383), Type::pitchBend, -1, 1.0f, false, false },
        { juce::MidiMessage::pitchWheel (1, 8192), Type::pitchBend, -1, 8192.0f / 16383.0f, false, false },
        { juce::MidiMessage::noteOn (1, 60, (juce::uint8) 64), Type::note, 60, 64.0f / 127.0f, true, true },
        { juce::MidiMessage::noteOn (1, 60, (juce::uint8) 0), Type::note, 60, 0.0f, false, true },
        { juce::MidiMessage::noteOff (1, 61, (juce::uint8) 10), Type::note, 61, 10.0f / 127.0f, false, true },
        { juce::MidiMessage::aftertouchChange (1, 62, 127), Type::note, 62, 1.0f, false, false },
        { juce::MidiMessage::programChange (1, 5), Type::none, 0, 0.0f, false, false },
        { juce::MidiMessage::channelPressureChange (1, 100), Type::none, 0, 0.0f, false, false },
    };
    for (const auto& c : cases)
    {
        // 17 is arbitrary: the sample position must come through unchanged whatever the message
        // is.
        const auto e = P::decodeMidiEvent (c.message, 17);
        EXPECT_EQ (e.samplePosition, 17);
        EXPECT_EQ (e.type, c.type) << c.message.getDescription();
        EXPECT_EQ (e.number, c.number) << c.message.getDescription();
        EXPECT_FLOAT_EQ (e.value, c.value) << c.message.getDescription();
        EXPECT_EQ (e.noteOn, c.noteOn) << c.message.getDescription();
        EXPECT_EQ (e.isNote, c.isNote) << c.message.getDescription();
    }
}

TEST_F (ProcessorTest, LookUpFollowsNotesOnTwoStepParametersAndRefusesPressureThere)
{
    auto p = makeProcessor();
    QMXMidiMap map;
    map.set (Type::note, 60, 16);  // Tube On/Off, two steps
    map.set (Type::note, 61, 2);   // Tube Amount
    map.set (Type::pitchBend, -1, 11);
    using P = juce::QMXAudioProcessor;
    const auto look = [&] (const juce::MidiMessage& m) { return p->lookUpMidiMapping (P::decodeMidiEvent (m, 0), map); };

    // Velocity 1 would be 1 / 127 as a value, yet a two-step parameter goes fully on.
    auto on = look (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 1));
    ASSERT_TRUE (on);
    EXPECT_EQ (on.get(), (std::pair<int, float> { 16, 1.0f }));
    // A release velocity of 100 makes no difference: a note off switches the parameter off.
    auto off = look (juce::MidiMessage::noteOff (1, 60, (juce::uint8) 100));
    ASSERT_TRUE (off);
    EXPECT_EQ (off.get().second, 0.0f);
    // Note 60 is mapped, so the empty result comes from the kind of message and not from a missing
    // entry.
    EXPECT_FALSE (look (juce::MidiMessage::aftertouchChange (1, 60, 127)));

    // On other parameters the velocity sets the value and a note off sets the minimum.
    auto amount = look (juce::MidiMessage::noteOn (1, 61, (juce::uint8) 127));
    ASSERT_TRUE (amount);
    EXPECT_EQ (amount.get().second, 1.0f);
    // The release velocity decodes to 1.0, yet the result is 0, so the note-off state outweighs
    // the value.
    EXPECT_EQ (look (juce::MidiMessage::noteOff (1, 61, (juce::uint8) 127)).get().second, 0.0f);
    EXPECT_EQ (look (juce::MidiMessage::aftertouchChange (1, 61, 127)).get().second, 1.0f);

    // The decoded number of a pitch bend is -1, the same key the map was given above, so the
    // lookup matches.
    auto bend = look (juce::MidiMessage::pitchWheel (1, 0));
    ASSERT_TRUE (bend);
    EXPECT_EQ (bend.get(), (std::pair<int, float> { 11, 0.0f }));
    EXPECT_FALSE (look (juce::MidiMessage::controllerEvent (1, 7, 3))) << "unmapped";
}

TEST (FrameRate, CodesFollowTheTable)
{
    using FR = juce::AudioPlayHead::FrameRate;
    struct Case
    {
        int base;
        bool pull;
        bool drop;
        int code;
    };
    // Each row gives base rate, pull-down, drop and the expected code: 30 with pull-down is 4, and
    // adding drop makes it 5. The base rates 23 and 0 are not in the table and give 0.
    const std::vector<Case> cases {
        { 24, true, false, 1 }, { 24, false, true, 2 }, { 25, true, true, 3 }, { 30, true, false, 4 }, { 30, true, true, 5 },
        { 30, false, false, 6 }, { 30, false, true, 7 }, { 48, true, false, 8 }, { 48, false, false, 9 }, { 50, false, false, 10 },
        { 60, true, false, 11 }, { 60, true, true, 12 }, { 60, false, false, 13 }, { 60, false, true, 14 }, { 100, true, false, 15 },
        { 120, true, false, 16 }, { 120, true, true, 17 }, { 120, false, false, 18 }, { 120, false, true, 19 }, { 23, false, false, 0 },
        { 0, false, false, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (juce::QMXAudioProcessor::frameRateCode (FR().withBaseRate (c.base).withPullDown (c.pull).withDrop (c.drop)), c.code)
            << c.base << " " << c.pull << " " << c.drop;
}

TEST (MidiChangeMap, SplitsAtPositionsKeepsArrivalOrderAndDropsBeyondCapacity)
{
    QMXMidiChangeMap map;
    std::vector<std::tuple<int, int, size_t>> blocks;
    // Clears the earlier result first, then records offset, length and number of changes for each
    // part of a 64-sample block.
    const auto collect = [&] {
        blocks.clear();
        map.forEachSubBlock (64, [&] (int offset, int length, std::span<const QMXMidiChangeMap::Change> changes) {
            blocks.emplace_back (offset, length, changes.size());
        });
    };
    // With no changes the callback still runs once for the whole block, so a caller that renders
    // inside it loses no audio.
    collect();
    EXPECT_EQ (blocks, (std::vector<std::tuple<int, int, size_t>> { { 0, 64, 0 } }));

    map.add (10, 1, 0.1f);
    map.add (20, 2, 0.2f);
    map.add (20, 3, 0.3f);
    map.add (5, 4, 0.4f); // a late learning event lands in order
    collect();
    // Changes at 5, 10, 20 and 20 cut the block at three positions. The lengths 5, 5, 10 and 44
    // add up to 64, and each part carries the changes that take effect at its start, so the last
    // one has two.
    EXPECT_EQ (blocks, (std::vector<std::tuple<int, int, size_t>> { { 0, 5, 0 }, { 5, 5, 1 }, { 10, 10, 1 }, { 20, 44, 2 } }));
    // Both changes at position 20 keep the order they arrived in, so a later value for the same
    // moment is applied last.
    EXPECT_EQ (map.changes()[2].parameter, 2);
    EXPECT_EQ (map.changes()[3].parameter, 3);
    EXPECT_EQ (map.parameters().count(), 4u);

    // The four changes from before would otherwise use up places and make the fill loop fail
    // early.
    map.clear();
    for (size_t i = 0; i < QMXMidiChangeMap::capacity; ++i)
        ASSERT_TRUE (map.add (0, 1, 0.0f));
    // A full map refuses the new change and reports it by returning false; the stored ones stay
    // and the size does not move.
    EXPECT_FALSE (map.add (0, 2, 0.0f));
    EXPECT_EQ (map.size(), QMXMidiChangeMap::capacity);
}
} // namespace
