/*
 * Supplies the drawing tests with their input. Text or JSON goes through gzip, TempFolder writes
 * the bytes to a file, and documentOf builds a document that will look for its translations at
 * that path. The folder object must outlive any document that has yet to read its table.
 */
#pragma once
// Helpers of the drawing tests: gzip blocks, files in a fresh temporary folder, documents from JSON text.

#include "gui/drawing/QMDrawingData.h"

#include <juce_core/juce_core.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace drawingtest
{
using Json = juce::QMDrawingJSON::Json;

inline std::vector<char> gzip (const std::string& text)
{
    juce::MemoryOutputStream out;
    {
        // The inner scope matters: the compressor writes the end of its stream when it is
        // destroyed, so reading the buffer before that would give a truncated block.
        juce::GZIPCompressorOutputStream zipper (out, 9, juce::GZIPCompressorOutputStream::windowBitsGZIP);
        zipper.write (text.data(), text.size());
    }
    const auto* data = static_cast<const char*> (out.getData());
    return { data, data + out.getDataSize() };
}

// A folder that is removed with everything in it when the object goes.
class TempFolder
{
public:
    TempFolder()
    {
        std::random_device seed;
        // Random numbers in the name keep test processes that run side by side out of each other's
        // folders.
        mPath = std::filesystem::temp_directory_path() / ("kyr-drawing-" + std::to_string (seed()) + std::to_string (seed()));
        std::filesystem::create_directories (mPath);
    }
    ~TempFolder()
    {
        std::error_code ignored;
        // The overload with an error code does not report failures by exception, which must not
        // leave a destructor.
        std::filesystem::remove_all (mPath, ignored);
    }
    // Two copies would own the same folder, and the first to go would delete the other's files.
    TempFolder (const TempFolder&) = delete;
    TempFolder& operator= (const TempFolder&) = delete;

    std::string file (const std::string& name) const { return (mPath / name).string(); }
    std::string write (const std::string& name, const std::vector<char>& bytes) const
    {
        // An existing file is replaced, which lets a test change a table under the same path. The
        // stream closes on return, so the caller finds the file complete.
        std::ofstream out (file (name), std::ios::binary | std::ios::trunc);
        out.write (bytes.data(), static_cast<std::streamsize> (bytes.size()));
        return file (name);
    }
    // JSON text has no NaN and dump writes null instead, so a NaN in the table reaches the reader
    // as null.
    std::string writeTable (const std::string& name, const Json& table) const { return write (name, gzip (table.dump())); }

private:
    std::filesystem::path mPath;
};

// With the default path there is no table to find, and a merge leaves the value as given.
inline std::shared_ptr<juce::QMDrawingJSON> documentOf (const Json& value, const std::string& translations = "/nonexistent/6102_i18n.gz")
{
    return std::make_shared<juce::QMDrawingJSON> (value, translations);
}
} // namespace drawingtest
