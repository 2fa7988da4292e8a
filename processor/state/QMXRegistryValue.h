#pragma once
// Registry values: one named preference under a key path of the current user's settings, in a number
// form and a text form, remembering whether its last read or write succeeded. Backed by the settings
// store; nothing is cached, every call reads or writes the store.

#include "platform/SettingsStore.h"

#include <string>

// The registry roots the product names. The local-machine root has no store here: it never finds a value.
enum class QMXRegistryRoot
{
    currentUser,
    localMachine
};

// "SOFTWARE\Corvantis" for an empty sub-key (shared by the maker's products), else that path, a backslash
// and the sub-key; the product's own preferences use its code "6102".
std::string registryKeyPath (const std::string& subKey);

// Reads a text value; true and out set only when the value exists as text (out unchanged otherwise).
bool readRegistryString (const std::string& keyPath, const std::string& valueName, std::string& out, QMXRegistryRoot root,
                         const kyr::platform::SettingsStore& store = kyr::platform::SettingsStore());

class QMXRegistryValue
{
public:
    QMXRegistryValue (std::string keyPath, std::string valueName,
                      kyr::platform::SettingsStore store = kyr::platform::SettingsStore());

    void writeInt (int value);
    void writeString (const std::string& text);
    // 0 unless the value exists as a number.
    int readInt();
    // Empty unless the value exists as text.
    std::string readString();

    bool lastOk() const noexcept { return mLastOk; }

private:
    std::string mValueName;
    std::string mKeyPath;
    bool mLastOk = false;
    kyr::platform::SettingsStore mStore;
};
