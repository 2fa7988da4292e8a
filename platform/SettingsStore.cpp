#include "platform/SettingsStore.h"

#include "platform/JsonInt32.h"
#include "platform/RegularFileReader.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <utility>

namespace kyr::platform
{
namespace
{
// Far above any settings file; a larger one is not read.
constexpr std::size_t maxSettingsFileBytes = 16 * 1024 * 1024;

enum class Stored
{
    object,    // the file holds a JSON object
    missing,   // there is no file
    corrupt,   // the file was read but holds no JSON object
    unreadable // something is there that cannot be read (permissions, not a regular file, too large)
};

// The object stored in file, and what the file held.
std::pair<Stored, nlohmann::json> loadObject (const std::filesystem::path& file)
{
    const auto read = readRegularFile (file, maxSettingsFileBytes);
    if (read.status == FileReadStatus::missing)
        return { Stored::missing, {} };
    if (! read)
        return { Stored::unreadable, {} };
    auto json = nlohmann::json::parse (read.bytes, nullptr, false);
    if (! json.is_object())
        return { Stored::corrupt, {} };
    return { Stored::object, std::move (json) };
}

std::optional<nlohmann::json> findValue (const std::filesystem::path& file, const std::string& name)
{
    if (file.empty())
        return std::nullopt;
    const auto [stored, object] = loadObject (file);
    if (stored != Stored::object)
        return std::nullopt;
    const auto found = object.find (name);
    if (found == object.end())
        return std::nullopt;
    return *found;
}
} // namespace

std::filesystem::path SettingsStore::defaultRoot()
{
    if (const char* config = std::getenv ("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/')
        return std::filesystem::path (config) / "Corvantis";
    const char* home = std::getenv ("HOME");
    return std::filesystem::path (home != nullptr ? home : "") / ".config" / "Corvantis";
}

SettingsStore::SettingsStore (std::filesystem::path root, AtomicFileWriter writer) : mRoot (std::move (root)), mWriter (std::move (writer)) {}

std::filesystem::path SettingsStore::fileFor (const std::string& keyPath) const
{
    if (keyPath.empty())
        return {};
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string name;
    for (const unsigned char c : keyPath)
    {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_')
            name += static_cast<char> (c);
        else if (c == '\\')
            name += '.';
        else
        {
            name += '%';
            name += hex[c >> 4];
            name += hex[c & 15];
        }
    }
    return mRoot / (name + ".json");
}

std::optional<std::int32_t> SettingsStore::readNumber (const std::string& keyPath, const std::string& name) const
{
    const auto value = findValue (fileFor (keyPath), name);
    return value ? jsonInt32 (*value) : std::nullopt;
}

std::optional<std::string> SettingsStore::readText (const std::string& keyPath, const std::string& name) const
{
    const auto value = findValue (fileFor (keyPath), name);
    if (! value || ! value->is_string())
        return std::nullopt;
    return value->get<std::string>();
}

bool SettingsStore::writeNumber (const std::string& keyPath, const std::string& name, std::int32_t value) const
{
    return writeValue (keyPath, name, value);
}

bool SettingsStore::writeText (const std::string& keyPath, const std::string& name, const std::string& text) const
{
    return writeValue (keyPath, name, text);
}

template <typename Value>
bool SettingsStore::writeValue (const std::string& keyPath, const std::string& name, const Value& value) const
{
    const auto file = fileFor (keyPath);
    if (file.empty())
        return false;
    std::error_code error;
    std::filesystem::create_directories (mRoot, error);
    if (error)
        return false;

    // Held from the read to the rename: another process's update between the two would be lost.
    AdvisoryFileLock lock (file.string() + ".lock");
    if (! lock.isLocked())
        return false;

    auto [stored, object] = loadObject (file);
    // A file whose contents could not be seen is never replaced: the values in it would be lost.
    if (stored == Stored::unreadable)
        return false;
    if (stored != Stored::object)
        object = nlohmann::json::object();
    if (stored == Stored::corrupt)
    {
        // A copy of the corrupt file is kept for inspection; the file itself stays until it is replaced,
        // so a failed write below still leaves it as it was.
        std::filesystem::copy_file (file, file.string() + ".corrupt", std::filesystem::copy_options::overwrite_existing, error);
        if (error)
            return false;
    }

    try
    {
        object[name] = value;
        return mWriter.write (file, object.dump()).ok;
    }
    catch (const nlohmann::json::exception&)
    {
        // Text that is not UTF-8 cannot be stored as JSON.
        return false;
    }
}
} // namespace kyr::platform
