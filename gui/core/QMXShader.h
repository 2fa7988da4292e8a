#pragma once
// Shader: one GL program built from a vertex and a fragment source, with cached uniform locations.
// Build failures are kept with the compiler's or linker's log instead of going unnoticed.

#include <array>
#include <cstdint>
#include <map>
#include <string>

class Shader
{
public:
    Shader (const std::string& vertexSource, const std::string& fragmentSource);
    Shader (const Shader&) = delete;
    Shader& operator= (const Shader&) = delete;

    std::int32_t getUniformLocation (const std::string& name);
    // whether both stages compiled and the program linked; the log says why not
    bool isUsable() const noexcept { return mUsable; }
    const std::string& getLog() const noexcept { return mLog; }
    void release();

    std::uint32_t program = 0;
    std::uint32_t uniformCursor = 0;
    std::array<std::int32_t, 16> uniformLocations {};

private:
    std::uint32_t compileStage (std::uint32_t type, const std::string& source);

    std::map<std::string, std::int32_t> mLocationCache;
    bool mUsable = true;
    std::string mLog;
};
