#include "platform/SettingsStore.h"

#include "platform/JsonInt32.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace kyr::platform
{
namespace
{
// The object stored in file, or nothing when the file is missing; corrupt is set when a file exists
// but is not a readable JSON object.
std::optional<nlohmann::json> loadObject (const std::filesystem::path& file, bool& corrupt)
{
    corrupt = false;
    std::ifstream in (file, std::ios::binary);
    if (! in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    auto json = nlohmann::json::parse (text.str(), nullptr, false);
    if (! json.is_object())
    {
        corrupt = true;
        return std::nullopt;
    }
    return json;
}

std::optional<nlohmann::json> findValue (const std::filesystem::path& file, const std::string& name)
{
    if (file.empty())
        return std::nullopt;
    bool corrupt = false;
    auto object = loadObject (file, corrupt);
    if (! object)
        return std::nullopt;
    const auto found = object->find (name);
    if (found == object->end())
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

    bool corrupt = false;
    auto object = loadObject (file, corrupt).value_or (nlohmann::json::object());
    if (corrupt)
    {
        // A copy of the unreadable file is kept for inspection; the file itself stays until it is replaced,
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
