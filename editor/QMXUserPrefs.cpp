/*
 * Turns stored numbers and texts into typed preference values and option labels, replacing what it
 * does not recognise with the default. The constructor runs init on each preference, which loads
 * its value and enters it in mPrefMap. getTitle and getLabel then answer by id through that map
 * and the virtual methods of PrefBase, so the menus need not know the concrete types.
 */
#include "editor/QMXUserPrefs.h"

#include "definition/QMXProductTables.h"

#include <cmath>
#include <cstdio>

std::string QMXUserPrefs::DarkModePref::getLabel (int value) const
{
    switch (value)
    {
        case 0: return "Off";
        case 1: return "On";
        case 2: return "Auto";
        default: return {};
    }
}

QMXUserPrefs::DarkMode QMXUserPrefs::DarkModePref::fromStored (int stored) const
{
    // A stored 7 becomes 2 (Auto), and init then writes the 2 back over it.
    return static_cast<DarkMode> (stored >= 0 && stored <= 2 ? stored : getDefault());
}

QMXLanguage::Language QMXUserPrefs::LanguagePref::fromStored (std::string stored) const
{
    // The text must equal an English name exactly, since that is the form toStored writes. An
    // unknown text gives the default, whose name init stores instead when the two differ.
    for (const int language : languageDisplayOrder())
        if (QMXLanguage::englishName (language) == stored)
            return static_cast<QMXLanguage::Language> (language);
    return static_cast<QMXLanguage::Language> (getDefault());
}

std::string QMXUserPrefs::UIScalePref::getLabel (int value) const
{
    // Only the exact menu sizes have a name of their own: 133 gives "Custom (1.3x)".
    const char* name = "Custom";
    switch (value)
    {
        case 80: name = "Small"; break;
        case 100: name = "Standard"; break;
        case 120: name = "Large"; break;
        case 140: name = "Extra Large"; break;
        case 200: name = "XXL"; break;
        default: break;
    }
    // The factor to one decimal, rounded on the tenths so 110 shows 1.1 rather than 1.1000000000000001.
    const double factor = std::round (value / 100.0 / 0.1) * 0.1;
    char text[64];
    std::snprintf (text, sizeof (text), "%s (%.1fx)", name, factor);
    return text;
}

int QMXUserPrefs::UIScalePref::fromStored (int stored) const
{
    // The settings file is outside input: a percent far outside the menu's sizes would give a window too
    // small to use or too large to allocate.
    return stored >= minimumPercent && stored <= maximumPercent ? stored : getDefault();
}

QMXUserPrefs::QMXUserPrefs (bool accelerationAllowed, kyr::platform::SettingsStore store)
{
    // Must precede mGPUAcceleration.init, which asks getDefault when nothing usable is stored and
    // writes the answer to the store.
    mGPUAcceleration.mAccelerationAllowed = accelerationAllowed;
    // Each init leaves the member's address in mPrefMap, so the entries are good only as long as
    // this object lives.
    mAlwaysOpenAdvPane.init (PrefScope::product, Prefs::AlwaysOpenAdvPane, mPrefMap, store);
    mDarkMode.init (PrefScope::makerWide, Prefs::DarkMode, mPrefMap, store);
    mDoubleClickKeyEntry.init (PrefScope::makerWide, Prefs::DoubleClickKeyEntry, mPrefMap, store);
    mGPUAcceleration.init (PrefScope::makerWide, Prefs::GPUAcceleration, mPrefMap, store);
    mLanguage.init (PrefScope::makerWide, Prefs::Language, mPrefMap, store);
    mMetering.init (PrefScope::makerWide, Prefs::Metering, mPrefMap, store);
    mScrolling.init (PrefScope::makerWide, Prefs::Scrolling, mPrefMap, store);
    mTooltips.init (PrefScope::makerWide, Prefs::Tooltips, mPrefMap, store);
    mUIScale.init (PrefScope::product, Prefs::UIScale, mPrefMap, store);
    mHoverMarkers.init (PrefScope::makerWide, Prefs::HoverMarkers, mPrefMap, store);
    mGranularity.init (PrefScope::makerWide, Prefs::Granularity, mPrefMap, store);
}

std::string QMXUserPrefs::getTitle (Prefs id) const
{
    const auto found = mPrefMap.find (id);
    return found != mPrefMap.end() ? found->second->getTitle() : std::string();
}

std::string QMXUserPrefs::getLabel (Prefs id, int value) const
{
    const auto found = mPrefMap.find (id);
    return found != mPrefMap.end() ? found->second->getLabel (value) : std::string();
}
