#pragma once
// QMXMetaParameter: the part of a host parameter that takes part in parameter links (a switch that
// makes one parameter follow another, and parameters whose changes go on to the DSP). The owner
// wires the maps once, before the parameter is published; the link rules then run on whatever
// thread sets a value.

#include "definition/QMXAtomicPair.h"
#include "definition/QMXParameterInfo.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>

class QMXMetaParameter;

// What a DSP-notifying parameter needs of the DSP host: the host hands the change on to its
// active graph. The DSP host implements it; the parameter holds it weakly (`dspHost`).
class QMXDSPHostLink
{
public:
    virtual ~QMXDSPHostLink() = default;
    virtual void parameterLinkChanged (QMXMetaParameter* follower, QMXMetaParameter* source) = 0;
};

class QMXMetaParameter
{
public:
    QMXMetaParameter (unsigned parameterIndex, bool invertFollowing, float normalisedDefault) noexcept
        : index (parameterIndex), invertFollow (invertFollowing), linkState (QMXLinkState { normalisedDefault, normalisedDefault })
    {
    }

    virtual ~QMXMetaParameter() = default;

    QMXMetaParameter (const QMXMetaParameter&) = delete;
    QMXMetaParameter& operator= (const QMXMetaParameter&) = delete;

    virtual void setValueFromLink (float normalised, bool notifyHost) = 0;

    // Called on a follower when the parameter with index sourceIndex has changed.
    virtual void linkedParameterChanged (unsigned sourceIndex) = 0;

    const std::uint32_t index;
    // A follower that takes 1 - the leader's normalised value.
    const bool invertFollow;
    std::int32_t linkKind = QMXLinkKind::none;
    // The parameters to tell when this one changes, by index.
    std::map<unsigned, QMXMetaParameter*> notifyMap;
    // The parameters whose changes this one reacts to, by index.
    std::map<unsigned, QMXMetaParameter*> followMap;
    // False while a link switch makes this parameter follow its leader.
    std::atomic<bool> linkEnabled { true };
    // The normalised value last set, and the one before it.
    QMXAtomicPair<QMXLinkState> linkState;
    std::weak_ptr<QMXDSPHostLink> dspHost;
};
