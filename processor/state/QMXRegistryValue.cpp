/*
 * Reads and writes one named setting through the settings store, as a number or as text. Each call
 * on a value object also records its outcome, so lastOk speaks only of the latest call.
 */
#include "processor/state/QMXRegistryValue.h"

std::string registryKeyPath (const std::string& subKey)
{
    std::string path = "SOFTWARE\\Corvantis";
    if (! subKey.empty())
        path += "\\" + subKey;
    return path;
}

bool readRegistryString (const std::string& keyPath, const std::string& valueName, std::string& out, QMXRegistryRoot root,
                         const kyr::platform::SettingsStore& store)
{
    // Another root returns before the store is asked, leaving out as it was.
    if (root != QMXRegistryRoot::currentUser)
        return false;
    auto text = store.readText (keyPath, valueName);
    if (! text)
        return false;
    // As a registry string: the text up to its first zero byte.
    out = text->substr (0, text->find ('\0'));
    return true;
}

QMXRegistryValue::QMXRegistryValue (std::string keyPath, std::string valueName, kyr::platform::SettingsStore store)
    : mValueName (std::move (valueName)), mKeyPath (std::move (keyPath)), mStore (std::move (store))
{
}

void QMXRegistryValue::writeInt (int value) { mLastOk = mStore.writeNumber (mKeyPath, mValueName, value); }

void QMXRegistryValue::writeString (const std::string& text) { mLastOk = mStore.writeText (mKeyPath, mValueName, text); }

int QMXRegistryValue::readInt()
{
    const auto value = mStore.readNumber (mKeyPath, mValueName);
    // Tells a stored 0 from a missing number, since both return 0.
    mLastOk = value.has_value();
    return value.value_or (0);
}

std::string QMXRegistryValue::readString()
{
    std::string text;
    mLastOk = readRegistryString (mKeyPath, mValueName, text, QMXRegistryRoot::currentUser, mStore);
    return text;
}
