#pragma once
// SettingsStore: a small typed key-value store standing in for the current user's registry hive. Each
// key path ("SOFTWARE\Corvantis\6102") is one JSON object file under the root folder; a value is a
// 32-bit number (the DWORD form) or a text (the SZ form), anything else reads as not found. Writes
// replace the file atomically under an advisory lock, so concurrent processes keep each other's values.
// A file that holds no JSON object reads as empty and is kept aside on the next write. A file that
// cannot be read at all (permissions, not a regular file) reads as empty too, but is never replaced:
// writes to its key path fail until it can be read again.

#include "platform/AtomicFile.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace kyr::platform
{
class SettingsStore
{
public:
    // $XDG_CONFIG_HOME/Corvantis, or ~/.config/Corvantis when the variable is unset or not absolute.
    static std::filesystem::path defaultRoot();

    explicit SettingsStore (std::filesystem::path root = defaultRoot(), AtomicFileWriter writer = AtomicFileWriter());

    const std::filesystem::path& root() const noexcept { return mRoot; }

    // The file of a key path; empty for an empty key path. Every character outside letters, digits,
    // '-' and '_' is escaped, a backslash becomes '.', so no key path can name a file outside the root.
    std::filesystem::path fileFor (const std::string& keyPath) const;

    std::optional<std::int32_t> readNumber (const std::string& keyPath, const std::string& name) const;
    std::optional<std::string> readText (const std::string& keyPath, const std::string& name) const;

    // False when the key path is empty, the file cannot be read or cannot be written; the stored file is
    // then unchanged.
    bool writeNumber (const std::string& keyPath, const std::string& name, std::int32_t value) const;
    bool writeText (const std::string& keyPath, const std::string& name, const std::string& text) const;

private:
    template <typename Value>
    bool writeValue (const std::string& keyPath, const std::string& name, const Value& value) const;

    std::filesystem::path mRoot;
    AtomicFileWriter mWriter;
};
} // namespace kyr::platform
