/*
 * Keeps one parameter's value in plain units and converts it to and from the normalised form
 * through the table record at parameterIndex. A write passes from setValue to
 * setPlainFromNormalised, which also leaves the old value and a flag for pollValueChange. If other
 * parameters follow this one, setValue then publishes linkState and calls linkedParameterChanged
 * on each, which finds the source again in its followMap. wireParameterLinks fills these maps and
 * needs the complete set of parameters. Gesture and value messages go to the host unless
 * QMXDeferredHostCalls::hold takes them.
 */
#include "definition/QMXAudioParameter.h"

#include "definition/QMXDeferredHostCalls.h"
#include "definition/QMXParameterHelpers.h"
#include "definition/QMXParameterTable.h"
#include "definition/QMXParameterText.h"

#include "vector/KYRCheckedAccess.h"

#include <algorithm>
#include <cmath>

namespace
{
// The record of the parameter named by id; throws std::out_of_range for an index outside 0..61.
const QMXParameterInfo& recordForId (const juce::String& id)
{
    return parameterInfos[id.getIntValue()];
}

// The JUCE base takes the id with its version hint; the base attributes keep JUCE's defaults
// (meta and automatable are answered by the overrides).
juce::ParameterID makeParameterId (const juce::String& id, int versionHint)
{
    return juce::ParameterID (id, versionHint);
}
} // namespace

namespace juce
{
// Members are initialised in the order the class declares them, so parameterIndex and
// disabledValues must be declared before the members computed from them. Each cache starts with
// the default value and its conversion.
QMXAudioParameter::QMXAudioParameter (const String& id, int versionHint, const String& name, float defaultPlainValue)
    : AudioProcessorParameterWithID (makeParameterId (id, versionHint), name),
      QMXMetaParameter (static_cast<unsigned> (recordForId (id).index), recordForId (id).metaKind == 1,
                        normaliseParameterValue (static_cast<unsigned> (recordForId (id).index), defaultPlainValue)),
      parameterIndex (QMXMetaParameter::index),
      numSteps (std::max (1, static_cast<int> (parameterInfos[parameterIndex].numberOfSteps))),
      disabledValues (parameterInfos[parameterIndex].disabledValues),
      hasDisabledValues (! disabledValues.empty()),
      defaultValue (defaultPlainValue),
      automatable (parameterInfos[parameterIndex].automationKind != QMXAutomationKind::notAutomatable),
      plainValue (defaultPlainValue),
      previousForSnapshot (defaultPlainValue),
      conversionCache { QMXAtomicPair<QMXConversion> ({ defaultPlainValue, snapParameterValue (parameterIndex, defaultPlainValue) }),
                        QMXAtomicPair<QMXConversion> ({ defaultPlainValue, defaultPlainValue }),
                        QMXAtomicPair<QMXConversion> ({ defaultPlainValue, normaliseParameterValue (parameterIndex, defaultPlainValue) }) }
{
    gestureCounts = { { mouseGesture, 0 }, { keyboardGesture, 0 }, { programmaticGesture, 0 } };
}

QMXAudioParameter::~QMXAudioParameter() = default;

float QMXAudioParameter::getValue() const
{
    return convert (plainValue.load(), normalised);
}

void QMXAudioParameter::setValue (float normalisedValue)
{
    // While a link switch pins the parameter, outside writes end here; the link code gets past
    // this by calling setPlainFromNormalised itself.
    if (! available.load() || ! linkEnabled.load())
        return;

    const float old = setPlainFromNormalised (normalisedValue);

    if (notifyMap.empty())
        return;

    // Has to precede the calls below, because followers read the new value from linkState, and
    // followers of a switch compare it with previous. The old plain value is normalised so that
    // both halves are on one scale.
    linkState.exchange ({ normalisedValue, normaliseParameterValue (parameterIndex, old) });
    for (const auto& [followerIndex, follower] : notifyMap)
        follower->linkedParameterChanged (parameterIndex);
}

float QMXAudioParameter::getDefaultValue() const
{
    const float n = normaliseParameterValue (parameterIndex, defaultValue.load (std::memory_order_relaxed));
    // std::clamp would pass a NaN through, since its comparisons fail, so NaN becomes 0 first.
    if (std::isnan (n))
        return 0.0f;
    return std::clamp (n, 0.0f, 1.0f);
}

bool QMXAudioParameter::isDiscrete() const
{
    return parameterInfos[parameterIndex].automationKind == QMXAutomationKind::discrete;
}

String QMXAudioParameter::getText (float normalisedValue, int maximumLength) const
{
    return QMXValueText::getText (parameterIndex, normalisedValue, maximumLength);
}

float QMXAudioParameter::getValueForText (const String& text) const
{
    return QMXValueText::getValueForText (parameterIndex, text);
}

String QMXAudioParameter::getTextWithUnit (float plain) const
{
    return QMXValueText::getTextWithUnit (parameterIndex, plain);
}

bool QMXAudioParameter::isValueAvailable (float plain) const noexcept
{
    return QMXValueText::isValueAvailable (parameterIndex, plain, disabledValues, excludedValues);
}

// Stores without asking available or linkEnabled, and returns the old plain value. uiChanged is
// raised last, so a poll that sees the flag finds the new value and its predecessor in place; it
// is raised even when the value stays the same.
float QMXAudioParameter::setPlainFromNormalised (float normalisedValue) noexcept
{
    const float p = snapParameterValue (parameterIndex, denormaliseParameterValue (parameterIndex, normalisedValue));
    const float old = plainValue.exchange (p);

    if (! (old == p))
    {
        previousForSnapshot.exchange (old);
        previousForUI.exchange (old);
    }

    uiChanged.exchange (true);
    return old;
}

float QMXAudioParameter::convert (float x, unsigned kind) const noexcept
{
    // Kinds above normalised share its slot and its conversion. Input and output are swapped in as
    // one pair, so a thread that finds its x here also gets the output for that x; threads that
    // overwrite each other's entry only cost a new computation.
    auto& cache = conversionCache[std::min (kind, static_cast<unsigned> (normalised))];
    const QMXConversion cached = cache.load();
    if (cached.input == x)
        return cached.output;

    float y = x;
    if (kind == snapped)
        y = snapParameterValue (parameterIndex, x);
    else if (kind != unchanged)
        y = normaliseParameterValue (parameterIndex, x);

    cache.exchange ({ x, y });
    return y;
}

bool QMXAudioParameter::isGestureActive() const noexcept
{
    int open = 0;
    for (const auto& [source, count] : gestureCounts)
        open += count;
    return open > 0;
}

void QMXAudioParameter::beginGesture (int source)
{
    // Read before the count rises, so that only the first open gesture is announced. Mouse begin,
    // keyboard begin, mouse end, keyboard end takes the sum through 1, 2, 1, 0 and makes one begin
    // and one end.
    const bool wasActive = isGestureActive();
    gestureCounts[source] += 1;

    if (! wasActive && isAutomatable() && ! QMXDeferredHostCalls::hold (*this, QMXDeferredHostCalls::Kind::gestureBegin))
        beginChangeGesture();
}

void QMXAudioParameter::endGesture (int source)
{
    if (! isGestureActive())
        return;

    // An end without a matching begin of the same source must not close another source's gesture
    // at the host.
    int& count = gestureCounts[source];
    if (count <= 0)
        return;

    count -= 1;
    if (! isGestureActive() && isAutomatable() && ! QMXDeferredHostCalls::hold (*this, QMXDeferredHostCalls::Kind::gestureEnd))
        endChangeGesture();
}

void QMXAudioParameter::sendValueChangedMessageToListeners (float normalisedValue)
{
    if (! QMXDeferredHostCalls::hold (*this, QMXDeferredHostCalls::Kind::valueChanged, normalisedValue))
        AudioProcessorParameter::sendValueChangedMessageToListeners (normalisedValue);
}

void QMXAudioParameter::setValueNotifyingHost (float normalisedValue)
{
    setValue (normalisedValue);
    sendValueChangedMessageToListeners (normalisedValue);
}

bool QMXAudioParameter::pollValueChange (float& currentNormalised, float& previousNormalised)
{
    // The flag is cleared before the values are read, so a change arriving meanwhile raises it
    // again for the next poll. Changes between two polls merge: after 1, 2, 3 the caller gets 3
    // with previous 2, the value before the last change.
    if (! uiChanged.exchange (false))
        return false;

    const float previousPlain = previousForUI.exchange (plainValue.load());
    previousNormalised = convert (previousPlain, normalised);
    currentNormalised = getValue();
    return true;
}

void QMXAudioParameter::setValueFromLink (float normalisedValue, bool notifyHost)
{
    if (available.load() && linkEnabled.load())
    {
        beginGesture (programmaticGesture);
        const GestureGuard guard (this, programmaticGesture);
        setValue (normalisedValue);
        if (notifyHost)
            sendValueChangedMessageToListeners (normalisedValue);
        return;
    }

    // setValue refuses the value in this state, but a requested host message still goes out,
    // without a gesture opened here.
    setValue (normalisedValue);
    if (notifyHost)
        sendValueChangedMessageToListeners (normalisedValue);
}

void QMXAudioParameter::linkedParameterChanged (unsigned sourceIndex)
{
    const auto found = followMap.find (sourceIndex);
    if (found == followMap.end())
        return;

    QMXMetaParameter* source = found->second;
    const auto followed = [this] (float h) { return invertFollow ? 1.0f - h : h; };
    // If several followed parameters share the kind, the first in followMap's order counts.
    const auto firstFollowedOfKind = [this] (std::int32_t kind) -> QMXMetaParameter* {
        for (const auto& [i, p] : followMap)
            if (p->linkKind == kind)
                return p;
        return nullptr;
    };

    switch (source->linkKind)
    {
        case QMXLinkKind::leader:
        {
            // The leader moved: follow it while the switch is on.
            const QMXMetaParameter* linkSwitch = firstFollowedOfKind (QMXLinkKind::linkSwitch);
            // Goes round setValue, which refuses while the switch pins this parameter. With
            // invertFollow, a leader at 0.25 gives 0.75 here.
            if (linkSwitch != nullptr && ! (linkSwitch->linkState.load().value == 0.0f))
                setPlainFromNormalised (followed (source->linkState.load().value));
            break;
        }

        case QMXLinkKind::linkSwitch:
        {
            const QMXMetaParameter* leader = firstFollowedOfKind (QMXLinkKind::leader);
            const QMXLinkState state = source->linkState.load();
            if (leader == nullptr || state.value == state.previous)
                break;

            const float h = followed (leader->linkState.load().value);
            if (! (state.value == 0.0f))
            {
                // Takes the leader's value, then pins: from here on setValue ignores writes until
                // the switch returns to 0.
                setPlainFromNormalised (h);
                linkEnabled.store (false);
            }
            else
            {
                // Still pinned here, so the value stays the leader's; the host learns it before
                // the parameter becomes settable again.
                setValue (h);
                sendValueChangedMessageToListeners (h);
                linkEnabled.store (true);
            }
            break;
        }

        case QMXLinkKind::dspLinked:
            if (const auto host = dspHost.lock())
                host->parameterLinkChanged (this, source);
            break;

        default:
            break;
    }
}
} // namespace juce

// Works in three passes whose order matters: the first sets link kinds and notifyMap, the second
// mirrors notifyMap into followMap, the third lets followers react to the current state.
// linkedParameterChanged looks up its source in followMap and picks leader and switch by linkKind,
// so both must be complete for the whole set before it is called.
void wireParameterLinks (std::span<juce::QMXAudioParameter* const> parameters)
{
    const auto parameterAt = [&] (long long i) -> juce::QMXAudioParameter* {
        if (i < 0 || static_cast<std::size_t> (i) >= parameters.size())
            kyr::throwBadSubscript();
        return parameters[static_cast<std::size_t> (i)];
    };

    for (juce::QMXAudioParameter* p : parameters)
    {
        const QMXParameterInfo& info = parameterInfos[p->parameterIndex];

        if (! info.switchLinks.empty())
        {
            p->linkKind = QMXLinkKind::linkSwitch;
            // A switch that starts on leaves its followers pinned from the outset.
            const bool pinned = ! (p->getValue() == 0.0f);
            for (const auto& [leader, followers] : info.switchLinks)
                for (const int f : followers)
                {
                    parameterAt (leader)->notifyMap[static_cast<unsigned> (f)] = parameterAt (f);
                    parameterAt (f)->linkEnabled.store (! pinned);
                }
        }

        if (info.linkSwitch.isValid())
        {
            p->linkKind = QMXLinkKind::leader;
            // Leader and switch both end up notifying the follower: the leader gets its entries
            // from the switch's record above, the switch gets its own from the leader's record
            // here, whichever record comes first.
            auto* linkSwitch = parameterAt (info.linkSwitch.get());
            for (const int f : info.linkFollowers)
                linkSwitch->notifyMap[static_cast<unsigned> (f)] = parameterAt (f);
        }

        if (! info.dspLinkedParameters.empty())
        {
            p->linkKind = QMXLinkKind::dspLinked;
            for (const int x : info.dspLinkedParameters)
                p->notifyMap[static_cast<unsigned> (x)] = parameterAt (x);
        }
    }

    for (juce::QMXAudioParameter* p : parameters)
        for (const auto& [i, target] : p->notifyMap)
            target->followMap[p->parameterIndex] = p;

    for (juce::QMXAudioParameter* p : parameters)
        for (const auto& [i, target] : p->notifyMap)
            target->linkedParameterChanged (p->parameterIndex);
}
