#include "processor/QMXAudioProcessor.h"

#include "definition/QMXParameterHelpers.h"
#include "definition/QMXParameterTable.h"
#include "definition/QMXProductTables.h"
#include "platform/XmlTextCheck.h"
#include "platform/FourierWisdom.h"
#include "processor/QMXChannelLayouts.h"

#include <algorithm>
#include <cmath>

namespace
{
// The preset's normalised value for parameter i as a plain value, when the preset holds a usable one.
KYRChecked<float> presetPlainValue (const KYRChecked<QMXPreset>& preset, unsigned i)
{
    if (! preset.isValid() || i >= preset.get().values.size())
        return {};
    const auto& v = preset.get().values[i];
    if (! v.isValid() || ! std::isfinite (v.get()))
        return {};
    const float plain = denormaliseParameterValue (i, v.get());
    if (std::isnan (plain))
        return {};
    return plain;
}

// A default within the parameter's range; the bounds swap places when the minimum exceeds the maximum.
float clampToRange (unsigned i, float plain)
{
    const float lo = parameterMinimum (i);
    const float hi = parameterMaximum (i);
    return std::clamp (plain, std::min (lo, hi), std::max (lo, hi));
}

float startingDefault (const KYRChecked<QMXPreset>& preset, unsigned i)
{
    const auto fromPreset = presetPlainValue (preset, i);
    return fromPreset ? clampToRange (i, fromPreset.get()) : parameterInfos[i].defaultValue;
}

juce::AudioProcessorParameter::Category meterCategory (std::int32_t meterType)
{
    using C = juce::AudioProcessorParameter::Category;
    switch (meterType)
    {
        case 0: return C::inputMeter;
        case 1: return C::outputMeter;
        case 2: return C::compressorLimiterGainReductionMeter;
        case 3: return C::expanderGateGainReductionMeter;
        case 4: return C::analysisMeter;
        default: return C::otherMeter;
    }
}

// JUCE's binary XML: "VC2!", a little-endian 32-bit byte count, then the UTF-8 text.
constexpr std::uint32_t binaryXmlMagic = 0x21324356;

// The chunk's XML element, or nothing when the chunk breaks JUCE's binary-XML rules (the byte count is
// a signed count above zero), or its text fails the check that keeps JUCE's parser safe (size,
// nesting, attribute count, UTF-8, no declarations, processing instructions or foreign entities), or
// does not parse.
std::unique_ptr<juce::XmlElement> readChunkXml (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return {};
    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != binaryXmlMagic)
        return {};
    const auto declared = static_cast<std::int32_t> (juce::ByteOrder::littleEndianInt (bytes + 4));
    if (declared <= 0)
        return {};
    const auto length = std::min (static_cast<std::size_t> (declared), static_cast<std::size_t> (sizeInBytes - 8));
    const auto text = kyr::platform::textBeforeZero ({ bytes + 8, length });
    const kyr::platform::XmlTextLimits limits { juce::QMXAudioProcessor::maxChunkTextBytes, juce::QMXAudioProcessor::maxChunkNesting,
                                                juce::QMXAudioProcessor::maxChunkAttributes };
    if (! kyr::platform::checkXmlText (text, limits).empty())
        return {};
    // Exactly the checked bytes, which are well-formed UTF-8, so decoding stops at their end.
    return juce::XmlDocument::parse (juce::String (juce::CharPointer_UTF8 (text.data()), juce::CharPointer_UTF8 (text.data() + text.size())));
}
} // namespace

namespace
{
std::atomic<juce::QMXAudioProcessor::EditorFactory> editorFactory { nullptr };
} // namespace

namespace juce
{
void QMXAudioProcessor::setEditorFactory (EditorFactory factory) noexcept { editorFactory.store (factory); }

AudioProcessorEditor* QMXAudioProcessor::createEditor()
{
    const auto factory = editorFactory.load();
    return factory != nullptr ? factory (*this) : nullptr;
}

bool QMXAudioProcessor::hasEditor() const { return editorFactory.load() != nullptr; }

AudioProcessor::BusesProperties QMXAudioProcessor::defaultBuses()
{
    const auto [input, output] = defaultLayoutCodes();
    return BusesProperties()
        .withInput ("Input", channelSetForLayoutCode (input), true)
        .withOutput ("Output", channelSetForLayoutCode (output), true);
}

QMXAudioProcessor::QMXAudioProcessor() : QMXAudioProcessor (QMXPresetLocations::standard()) {}

QMXAudioProcessor::QMXAudioProcessor (QMXPresetLocations presetLocations)
    : AudioProcessor (defaultBuses()),
      mParameterManager (this, &mUndoManager),
      mPresetController (std::make_shared<QMXPresetController> (*this, mPluginState, std::move (presetLocations))),
      mDSPLoad (std::make_shared<CPUUsage>()),
      mRenderLoad (std::make_shared<CPUUsage>())
{
    // Measured FFT plans for every equaliser and convolver the graphs build from now on. Once per
    // process (later calls return the first result), here on the message thread: importing takes the
    // planner lock and may start the background build, neither of which belongs on the audio thread.
    kyr::platform::startFourierWisdom();

    mParameterManager.setPresetController (mPresetController);

    mPresetController->onPresetChangeBegin.connect (&mParameterManager, &QMXParameterManager::presetChangeBegin);
    mPresetController->onPresetChangeEnd.connect (&mParameterManager, &QMXParameterManager::presetChangeEnd);
    mPresetController->onPresetIdChanged.connect (&mPluginState, &QMXPluginState::setLastPresetRecorded);
    mPresetController->onDefaultPresetChanged.connect (this, &QMXAudioProcessor::defaultPresetChanged);
    mPluginState.restored.connect (this, &QMXAudioProcessor::midiMapUpdated);

    mPresetController->setUpPresetFiles();
    auto defaultPreset = mPresetController->getPreset (mPresetController->getDefaultIndex());

    for (unsigned i = 0; i < static_cast<unsigned> (numParameters); ++i)
    {
        const auto& record = parameterInfos[i];
        auto parameter = std::make_unique<QMXAudioParameter> (String (i), record.versionHint, record.name,
                                                              startingDefault (defaultPreset, i));
        mParameters[i] = parameter.get();
        mParameterUIs[i] = parameter.get();
        addParameter (parameter.release());
    }
    wireParameterLinks (mParameters);

    if (wrapperType == wrapperType_AAX)
    {
        const auto& meters = hostMeters();
        for (std::size_t k = 0; k < meters.size(); ++k)
            addParameter (new AudioParameterFloat (ParameterID (String (numParameters + static_cast<int> (k)), 0), meters[k].name,
                                                   NormalisableRange<float> (0.0f, 1.0f), 0.0f,
                                                   AudioParameterFloatAttributes().withLabel ({}).withCategory (meterCategory (meters[k].meterType))));
    }
}

QMXAudioProcessor::~QMXAudioProcessor() = default;

String QMXAudioProcessor::getPageFileName() const { return "DigiPageTable.xml"; }

StringArray QMXAudioProcessor::getAlternateDisplayNames() const
{
    StringArray names;
    for (const auto& name : productDisplayNames())
        names.add (String (name));
    return names;
}

bool QMXAudioProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    return ::isBusesLayoutSupported (layout);
}

void QMXAudioProcessor::defaultPresetChanged()
{
    const auto defaultPreset = mPresetController->getPreset (mPresetController->getDefaultIndex());
    for (unsigned i = 0; i < static_cast<unsigned> (numParameters); ++i)
        mParameters[i]->defaultValue.store (startingDefault (defaultPreset, i));
}

//==============================================================================
void QMXAudioProcessor::midiMapUpdated()
{
    postMidiMapToAudioThread (mPluginState.getMidiMap());
    // The editor's receivers are message-thread code; a host may restore on any thread.
    mMidiMapChangePending.store (true);
    mRestoreFollowUp.request();
}

void QMXAudioProcessor::finishStateRestore()
{
    if (mMidiMapChangePending.exchange (false))
        midiMapChanged.emit();
    if (mRestoredPresetPending.exchange (false))
        mPresetController->selectRecordedPreset();
}

bool QMXAudioProcessor::postMidiMapToAudioThread (const MidiMap& map)
{
    return postToProcessorQueue ([map] (QMXAudioProcessor* processor) { processor->mMidiMap = map; });
}

void QMXAudioProcessor::getStateInformation (MemoryBlock& destData)
{
    XmlElement root ("MYPLUGINSETTINGS");
    const auto& parameters = getParameters();
    for (int i = 0; i < numParameters && i < parameters.size(); ++i)
        if (const auto* p = dynamic_cast<const AudioProcessorParameterWithID*> (parameters[i]))
            root.setAttribute ("_" + p->paramID, String (p->getValue()));
    root.addChildElement (new XmlElement (mPluginState.getState()));
    copyXmlToBinary (root, destData);
}

void QMXAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto root = readChunkXml (data, sizeInBytes);
    if (root == nullptr || ! root->hasTagName ("MYPLUGINSETTINGS"))
        return;

    if (auto* state = root->getChildByName ("PluginState"))
    {
        if (state->getStringAttribute ("InstantiationVersion").isEmpty())
            state->setAttribute ("InstantiationVersion", "3.6.4");
        mPluginState.restoreFromXml (*state);
    }

    for (auto* p : mParameters)
    {
        const String name = "_" + p->paramID;
        float value = p->getValue();
        if (root->hasAttribute (name))
        {
            // A value that is not finite counts as absent; anything else is brought into range.
            const double restored = root->getDoubleAttribute (name);
            if (std::isfinite (restored))
                value = static_cast<float> (std::clamp (restored, 0.0, 1.0));
        }
        p->setValue (value);
        // The host hears the value the parameter took (a pinned parameter keeps its own).
        p->sendValueChangedMessageToListeners (p->getValue());
    }

    // The restored preset becomes the current one, judged against the restored values, as when an
    // editor opens; the preset controller is the message thread's.
    mRestoredPresetPending.store (true);
    mRestoreFollowUp.request();
}

//==============================================================================
QMXAudioProcessor::DecodedMidiEvent QMXAudioProcessor::decodeMidiEvent (const MidiMessage& message, int samplePosition) noexcept
{
    return decodeMidiEvent (message.getRawData(), message.getRawDataSize(), samplePosition);
}

QMXAudioProcessor::DecodedMidiEvent QMXAudioProcessor::decodeMidiEvent (const std::uint8_t* raw, int size, int samplePosition) noexcept
{
    DecodedMidiEvent e;
    e.samplePosition = samplePosition;
    if (raw == nullptr || size < 1)
        return e;

    const auto status = static_cast<std::uint8_t> (raw[0]);
    const int d1 = size > 1 ? raw[1] & 0x7f : 0;
    const int d2 = size > 2 ? raw[2] & 0x7f : 0;
    const auto unit = [] (float v) { return std::clamp (v, 0.0f, 1.0f); };

    switch (status & 0xf0)
    {
        case 0xb0:
            e.type = MidiMessageType::controller;
            e.number = d1;
            e.value = unit (static_cast<float> (d2) / 127.0f);
            break;
        case 0xe0:
            e.type = MidiMessageType::pitchBend;
            e.number = -1;
            e.value = unit (static_cast<float> (d2 * 128 + d1) / 16383.0f);
            break;
        case 0x80:
        case 0x90:
            e.type = MidiMessageType::note;
            e.number = d1;
            e.value = unit (static_cast<float> (d2) / 127.0f);
            e.noteOn = (status & 0xf0) == 0x90 && d2 > 0;
            e.isNote = true;
            break;
        case 0xa0:
            e.type = MidiMessageType::note;
            e.number = d1;
            e.value = unit (static_cast<float> (d2) / 127.0f);
            break;
        default:
            break;
    }
    return e;
}

KYRChecked<std::pair<int, float>> QMXAudioProcessor::lookUpMidiMapping (const DecodedMidiEvent& event, const MidiMap& map) const
{
    const int p = map.find (event.type, event.number);
    if (p < 0 || p >= numParameters)
        return {};

    const auto index = static_cast<unsigned> (p);
    const auto* parameter = mParameters[index];
    float plain = 0.0f;
    if (event.type == MidiMessageType::note && parameter->getNumSteps() == 2)
    {
        // A two-step parameter follows the note: on while held, off when released.
        if (! event.isNote)
            return {};
        plain = event.noteOn ? 1.0f : 0.0f;
    }
    else if (event.type == MidiMessageType::note && event.isNote && ! event.noteOn)
        plain = 0.0f;
    else
        plain = snapParameterValue (index, denormaliseParameterValue (index, event.value));

    if (! parameter->isValueAvailable (plain))
        return {};
    return std::pair<int, float> { p, normaliseParameterValue (index, plain) };
}

bool QMXAudioProcessor::addMidiParameterChange (const DecodedMidiEvent& event, ChangeMap& changes, const MidiMap& map) const
{
    const auto change = lookUpMidiMapping (event, map);
    if (! change)
        return false;
    // A full map drops the change, as a full queue drops a call; the event still counts as mapped.
    changes.add (event.samplePosition, change.get().first, change.get().second);
    return true;
}

int QMXAudioProcessor::frameRateCode (AudioPlayHead::FrameRate rate) noexcept
{
    const bool pull = rate.isPullDown();
    const bool drop = rate.isDrop();
    switch (rate.getBaseRate())
    {
        case 24: return pull ? 1 : 2;
        case 25: return 3;
        case 30: return pull ? (drop ? 5 : 4) : (drop ? 7 : 6);
        case 48: return pull ? 8 : 9;
        case 50: return 10;
        case 60: return pull ? (drop ? 12 : 11) : (drop ? 14 : 13);
        case 100: return 15;
        case 120: return pull ? (drop ? 17 : 16) : (drop ? 19 : 18);
        default: return 0;
    }
}

AudioBuffer<float> QMXAudioProcessor::busBufferView (AudioBuffer<float>& hostBuffer, bool isInput) const
{
    const auto* bus = getBus (isInput, 0);
    const int channels = bus != nullptr ? std::min (bus->getNumberOfChannels(), hostBuffer.getNumChannels()) : 0;
    return AudioBuffer<float> (hostBuffer.getArrayOfWritePointers(), channels, hostBuffer.getNumSamples());
}
} // namespace juce
