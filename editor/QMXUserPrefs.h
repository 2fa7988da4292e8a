#pragma once
// The editor's eleven typed user preferences. Each one knows its stored name, its menu title, the labels
// of its options, its default and its stored form; it is read from the settings store once, when
// QMXUserPrefs is built, and written through at once by set.

#include "gui/text/QMXLanguage.h"
#include "processor/state/QMXRegistryValue.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <type_traits>

class QMXUserPrefs
{
    // The label of a two-option preference: off for 0, on for 1, "" otherwise.
    static std::string optionLabel (int value, const char* off, const char* on)
    {
        return value == 0 ? off : value == 1 ? on : "";
    }

public:
    enum class Prefs : int
    {
        AlwaysOpenAdvPane = 0,
        DarkMode = 1,
        Metering = 2,
        DoubleClickKeyEntry = 3,
        Scrolling = 4,
        Tooltips = 5,
        UIScale = 6,
        Language = 7,
        HoverMarkers = 8,
        Granularity = 9,
        GPUAcceleration = 10
    };

    enum class PrefScope : int
    {
        makerWide = 0,
        product = 1
    };

    // Value enums, named after their preference ids.
    enum class AlwaysOpenAdvPane : int { Disabled, Enabled };
    enum class DarkMode : int { Off, On, Auto };
    enum class Metering : int { Disabled, Enabled };
    enum class DoubleClickKeyEntry : int { SingleClick, DoubleClick };
    enum class Scrolling : int { Disabled, Enabled };
    enum class Tooltips : int { Disabled, Enabled };
    enum class HoverMarkers : int { Disabled, Enabled };
    enum class Granularity : int { Standard, Coarse };
    enum class GPUAcceleration : int { Reduced, Enabled };

    class PrefBase
    {
    public:
        virtual ~PrefBase() = default;
        virtual std::string getKey() const = 0;
        virtual std::string getTitle() const = 0;
        virtual std::string getCurrentLabel() const = 0;
        // Labels the listed options; other values give "".
        virtual std::string getLabel (int value) const = 0;
        virtual int getDefault() const = 0;
    };

    using PrefMap = std::map<Prefs, PrefBase*>;

    // A preference whose value is Value (an enum or int), stored as StoredType (int for a DWORD,
    // std::string for a text).
    template <typename Value, typename StoredType>
    class Pref : public PrefBase
    {
        static_assert (std::is_same_v<StoredType, int> || std::is_same_v<StoredType, std::string>);

    public:
        virtual Value fromStored (StoredType stored) const = 0;
        virtual StoredType toStored (Value value) const = 0;

        std::string getCurrentLabel() const override { return getLabel (static_cast<int> (mValue)); }

        // Reads the stored value (or the default), writes back its canonical form when that differs,
        // and registers this preference in map under id.
        void init (PrefScope scope, Prefs id, PrefMap& map, const kyr::platform::SettingsStore& store)
        {
            mScope = scope;
            mStore = store;
            const auto ownKeyPath = keyPath (scope);

            // Steps of one attempt; the advanced-pane preference tries the maker-wide key once more when
            // its product key holds nothing, but still writes to the product key.
            std::function<void (QMXRegistryValue&, bool)> attempt = [&] (QMXRegistryValue& source, bool firstAttempt)
            {
                if (const auto stored = readStored (source))
                {
                    mValue = fromStored (*stored);
                    const auto canonical = toStored (mValue);
                    if (canonical != *stored)
                        writeStored (canonical);
                    return;
                }
                if (firstAttempt && id == Prefs::AlwaysOpenAdvPane && scope == PrefScope::product)
                {
                    QMXRegistryValue makerWide (keyPath (PrefScope::makerWide), getKey(), mStore);
                    attempt (makerWide, false);
                    return;
                }
                mValue = static_cast<Value> (getDefault());
                writeStored (toStored (mValue));
            };
            QMXRegistryValue own (ownKeyPath, getKey(), mStore);
            attempt (own, true);
            map[id] = this;
        }

        // Takes value and writes it through; a failed write keeps the value and is not reported.
        void set (Value value)
        {
            mValue = value;
            writeStored (toStored (value));
        }

        PrefScope mScope = PrefScope::makerWide;
        Value mValue {};

    private:
        static std::string keyPath (PrefScope scope) { return registryKeyPath (scope == PrefScope::product ? "6102" : ""); }

        static std::optional<StoredType> readStored (QMXRegistryValue& source)
        {
            if constexpr (std::is_same_v<StoredType, int>)
            {
                const int stored = source.readInt();
                if (! source.lastOk())
                    return std::nullopt;
                return stored;
            }
            else
            {
                // An empty text counts as missing.
                auto stored = source.readString();
                if (! source.lastOk() || stored.empty())
                    return std::nullopt;
                return stored;
            }
        }

        void writeStored (const StoredType& stored) const
        {
            QMXRegistryValue target (keyPath (mScope), getKey(), mStore);
            if constexpr (std::is_same_v<StoredType, int>)
                target.writeInt (stored);
            else
                target.writeString (stored);
        }

        kyr::platform::SettingsStore mStore;
    };

    // Preferences with two named choices: a stored 0 or 1 is taken, anything else gives the default; the
    // value is written unchanged.
    template <typename Value>
    class TwoChoicePref : public Pref<Value, int>
    {
    public:
        Value fromStored (int stored) const override { return static_cast<Value> (stored == 0 || stored == 1 ? stored : this->getDefault()); }
        int toStored (Value value) const override { return static_cast<int> (value); }
    };

    // On/off preferences: read like two choices, but only 0 or 1 is ever written.
    template <typename Value>
    class TwoStatePref : public TwoChoicePref<Value>
    {
    public:
        std::string getLabel (int value) const override { return optionLabel (value, "Disabled", "Enabled"); }
        int toStored (Value value) const override { return static_cast<int> (value) != 0 ? 1 : 0; }
    };

    class AlwaysOpenAdvPanePref : public TwoStatePref<AlwaysOpenAdvPane>
    {
    public:
        std::string getKey() const override { return "AlwaysOpenAdvPane"; }
        std::string getTitle() const override { return "Always Open Advanced Pane"; }
        int getDefault() const override { return 0; }
    };

    class DarkModePref : public Pref<DarkMode, int>
    {
    public:
        std::string getKey() const override { return "DarkMode"; }
        std::string getTitle() const override { return "Dark Mode"; }
        std::string getLabel (int value) const override;
        int getDefault() const override { return 2; }
        DarkMode fromStored (int stored) const override;
        int toStored (DarkMode value) const override { return static_cast<int> (value); }
    };

    class LanguagePref : public Pref<QMXLanguage::Language, std::string>
    {
    public:
        std::string getKey() const override { return "Language"; }
        std::string getTitle() const override { return "Language"; }
        std::string getLabel (int value) const override { return QMXLanguage::englishName (value); }
        int getDefault() const override { return QMXLanguage::NoLanguage; }
        QMXLanguage::Language fromStored (std::string stored) const override;
        std::string toStored (QMXLanguage::Language value) const override { return QMXLanguage::englishName (value); }
    };

    class MeteringPref : public TwoStatePref<Metering>
    {
    public:
        std::string getKey() const override { return "Metering"; }
        std::string getTitle() const override { return "Enable Metering"; }
        int getDefault() const override { return 1; }
    };

    class DoubleClickKeyEntryPref : public TwoChoicePref<DoubleClickKeyEntry>
    {
    public:
        std::string getKey() const override { return "DoubleClickKeyEntry"; }
        std::string getTitle() const override { return "Keyboard Focus"; }
        std::string getLabel (int value) const override { return optionLabel (value, "Single-Click", "Double-Click"); }
        int getDefault() const override { return 0; }
    };

    class GPUAccelerationPref : public TwoChoicePref<GPUAcceleration>
    {
    public:
        std::string getKey() const override { return "GPUAcceleration"; }
        std::string getTitle() const override { return "GPU Acceleration"; }
        std::string getLabel (int value) const override { return optionLabel (value, "Reduced", "Enabled"); }
        // Enabled unless the display adapter is blocklisted.
        int getDefault() const override { return mAccelerationAllowed ? 1 : 0; }

        bool mAccelerationAllowed = true;
    };

    class ScrollingPref : public TwoStatePref<Scrolling>
    {
    public:
        std::string getKey() const override { return "Scrolling"; }
        std::string getTitle() const override { return "Enable Scroll Input"; }
        int getDefault() const override { return 1; }
    };

    class TooltipsPref : public TwoStatePref<Tooltips>
    {
    public:
        std::string getKey() const override { return "Tooltips"; }
        std::string getTitle() const override { return "Enable Tooltips"; }
        int getDefault() const override { return 1; }
    };

    class GranularityPref : public TwoChoicePref<Granularity>
    {
    public:
        std::string getKey() const override { return "Granularity"; }
        std::string getTitle() const override { return "Control Granularity"; }
        std::string getLabel (int value) const override { return optionLabel (value, "Standard", "Coarse"); }
        int getDefault() const override { return 0; }
    };

    // The window size in percent. Custom sizes survive; a stored percent outside 50..400 reads as 100.
    class UIScalePref : public Pref<int, int>
    {
    public:
        static constexpr int minimumPercent = 50;
        static constexpr int maximumPercent = 400;

        std::string getKey() const override { return "UIScale"; }
        std::string getTitle() const override { return "Window Size"; }
        // "Standard (1.0x)", "Custom (1.1x)", ...
        std::string getLabel (int value) const override;
        int getDefault() const override { return 100; }
        int fromStored (int stored) const override;
        int toStored (int value) const override { return value; }
    };

    class HoverMarkersPref : public TwoStatePref<HoverMarkers>
    {
    public:
        std::string getKey() const override { return "HoverMarkers"; }
        std::string getTitle() const override { return "Enable Hover Markers"; }
        int getDefault() const override { return 1; }
    };

    // Reads every preference from store. accelerationAllowed is the display adapter's verdict (the editor
    // passes QMXGPU::isAccelerationAllowed()); it sets the GPU Acceleration default.
    explicit QMXUserPrefs (bool accelerationAllowed, kyr::platform::SettingsStore store = kyr::platform::SettingsStore());

    QMXUserPrefs (const QMXUserPrefs&) = delete;
    QMXUserPrefs& operator= (const QMXUserPrefs&) = delete;

    // "" when no preference has this id.
    std::string getTitle (Prefs id) const;
    std::string getLabel (Prefs id, int value) const;

    AlwaysOpenAdvPanePref mAlwaysOpenAdvPane;
    DarkModePref mDarkMode;
    LanguagePref mLanguage;
    MeteringPref mMetering;
    DoubleClickKeyEntryPref mDoubleClickKeyEntry;
    GPUAccelerationPref mGPUAcceleration;
    ScrollingPref mScrolling;
    TooltipsPref mTooltips;
    GranularityPref mGranularity;
    UIScalePref mUIScale;
    HoverMarkersPref mHoverMarkers;

    // Non-owning: looks the members above up by id for the menus.
    PrefMap mPrefMap;
};
