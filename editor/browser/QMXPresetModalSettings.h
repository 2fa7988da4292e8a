#pragma once
// The request map of the preset dialogs: which dialog to build (key 0) and what it works on.

#include "gui/buttons/QMXModalViewer.h"

namespace juce
{
namespace QMXPresetModalKey
{
enum : int
{
    kind = 0,
    name = 1,
    note = 2,
    presetUuid = 3,
    makeDefault = 4
};
} // namespace QMXPresetModalKey

namespace QMXPresetModalKind
{
enum : int
{
    save = 0,
    update = 1,
    edit = 2,
    remove = 3,
    replace = 4
};
} // namespace QMXPresetModalKind

// {dismissable; {0: kind}}; callers add the keys their dialog reads
inline QMXModalViewer::ModalSettings makePresetModalSettings (int dialogKind)
{
    QMXModalViewer::ModalSettings settings;
    settings.dismissable = true;
    settings.values[QMXPresetModalKey::kind] = dialogKind;
    return settings;
}

// Equal flags, and the same keys in order with values equal as juce::var compares them.
inline bool operator== (const QMXModalViewer::ModalSettings& a, const QMXModalViewer::ModalSettings& b)
{
    if (a.dismissable != b.dismissable || a.values.size() != b.values.size())
        return false;
    for (auto i = a.values.begin(), j = b.values.begin(); i != a.values.end(); ++i, ++j)
        if (i->first != j->first || ! (i->second == j->second))
            return false;
    return true;
}
} // namespace juce
