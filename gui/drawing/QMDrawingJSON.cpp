/*
 * Builds the shared drawing document from the compiled-in gzip block and folds the translation
 * file into it on demand. The first loadTranslations call with a nonzero language runs the merge,
 * which works on a copy and publishes it whole, so readers that hold an older snapshot are
 * unaffected. Data that cannot be inflated or parsed becomes JSON null, which the merge takes as a
 * reason to change nothing.
 */
#include "gui/drawing/QMDrawingJSON.h"

#include "data/drawing/QMXDrawingDocument.h"
#include "gui/drawing/KYRSharedHolder.h"
#include "platform/InstalledData.h"

#include <juce_core/juce_core.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace juce
{
namespace
{
KYRSharedHolder<QMDrawingJSON> sharedDocument;
std::atomic<int> sharedBuilt { 0 };

// Merges table into target in place. Returns false, leaving target partly merged, when a table object
// meets a value that is neither an object nor null; the caller then drops the copy.
bool mergeInto (QMDrawingJSON::Json& target, const QMDrawingJSON::Json& table)
{
    for (auto it = table.begin(); it != table.end(); ++it)
    {
        const auto existing = target.find (it.key());
        // Objects merge key by key: {"a":{"x":1}} with {"a":{"y":2}} gives x and y under a. A
        // table value of another kind replaces whatever was there.
        if (it->is_object() && existing != target.end() && ! existing->is_null())
        {
            if (! existing->is_object())
                return false;
            if (! mergeInto (*existing, *it))
                return false;
            continue;
        }
        target[it.key()] = *it;
    }
    return true;
}

bool readWholeFile (const std::string& path, std::vector<char>& bytes)
{
    std::error_code error;
    // The overload with an error code reports a missing path as false where the other would throw.
    // An empty file counts as read and is turned down later by decompressAndParse.
    if (! std::filesystem::is_regular_file (path, error))
        return false;
    std::ifstream in (path, std::ios::binary);
    if (! in)
        return false;
    bytes.assign (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>());
    return ! in.bad();
}
} // namespace

std::string QMDrawingJSON::installedTranslationFile()
{
    return kyr::platform::installedDataPath (translationFilePath).string();
}

QMDrawingJSON::QMDrawingJSON (Json document, std::string translationPath)
    : mTranslationPath (std::move (translationPath))
{
    mDocument.store (std::make_shared<const Json> (std::move (document)));
}

std::shared_ptr<QMDrawingJSON> QMDrawingJSON::getShared()
{
    return sharedDocument.get ([]
    {
        const auto block = kyr::drawing::drawingDocumentBytes();
        sharedBuilt.fetch_add (1, std::memory_order_relaxed);
        return std::make_shared<QMDrawingJSON> (decompressAndParse (block.data(), block.size()));
    });
}

int QMDrawingJSON::sharedInstancesBuilt() noexcept
{
    return sharedBuilt.load (std::memory_order_relaxed);
}

QMDrawingJSON::Json QMDrawingJSON::decompressAndParse (const void* bytes, std::size_t size)
{
    if (bytes == nullptr || size == 0)
        return nullptr;
    try
    {
        // The MemoryBlock is a temporary, so the stream keeps its own copy of the bytes. The
        // decompressor takes ownership of source and deletes it.
        auto* source = new MemoryInputStream (MemoryBlock (bytes, size), true);
        GZIPDecompressorInputStream stream (source, true, GZIPDecompressorInputStream::gzipFormat);
        if (stream.isExhausted())
            return nullptr;
        MemoryBlock inflated;
        stream.readIntoMemoryBlock (inflated);
        if (inflated.getSize() == 0)
            return nullptr;
        const auto* text = static_cast<const char*> (inflated.getData());
        // Parser exceptions stay on, so malformed text ends in the handler below.
        return Json::parse (text, text + inflated.getSize(), nullptr, true, false);
    }
    catch (const std::exception&)
    {
        return nullptr;
    }
}

void QMDrawingJSON::loadTranslations (QMDrawingJSON& document, int language)
{
    if (language == 0)
        return;
    // Callers that arrive during the merge wait for it and then see its result. A file that could
    // not be read uses up the one attempt too.
    std::call_once (document.mTranslationsLoaded, [&document] { mergeTranslationFile (document); });
}

void QMDrawingJSON::mergeTranslationFile (QMDrawingJSON& document)
{
    std::vector<char> bytes;
    if (! readWholeFile (document.mTranslationPath, bytes))
        return;
    const auto table = decompressAndParse (bytes.data(), bytes.size());
    if (! table.is_object())
        return;
    const auto current = document.getDocument();
    Json merged = *current;
    // A null document becomes an empty object, so the table alone can still supply drawings.
    if (merged.is_null())
        merged = Json::object();
    if (! merged.is_object() || ! mergeInto (merged, table))
        return;
    document.mDocument.store (std::make_shared<const Json> (std::move (merged)));
}
} // namespace juce
