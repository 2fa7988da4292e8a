#pragma once
// juce::QMDrawingJSON: the process-wide parsed drawing document (the compiled-in gzip JSON block) and the
// one-time merge of the translation table from disk into it. Readers take a snapshot of the document
// pointer for one whole read; the merge publishes a complete new document by atomic exchange.

#include "definition/QMXProductTables.h"
#include "gui/core/KYRAtomicSharedPtr.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

namespace juce
{
class QMDrawingJSON
{
public:
    using Json = nlohmann::json;
    using DocumentRef = std::shared_ptr<const Json>;

    // A document with its translation table path (tests point it at their own files); by default the
    // table in this installation's data folder.
    explicit QMDrawingJSON (Json document, std::string translationPath = installedTranslationFile());
    static std::string installedTranslationFile();

    // The live instance, or a new one parsed from the compiled-in block. Thread-safe.
    static std::shared_ptr<QMDrawingJSON> getShared();
    // How many instances getShared has built in this process.
    static int sharedInstancesBuilt() noexcept;

    // Inflates a gzip block and parses it as JSON; any failure gives the JSON null value.
    static Json decompressAndParse (const void* bytes, std::size_t size);

    // Merges the translation table once per instance, on the first call with a language other than 0.
    static void loadTranslations (QMDrawingJSON& document, int language);
    // Reads the table and merges it into a copy of the document, which then replaces the document. A
    // missing, unreadable or malformed table, or one that would put an object over a value that is
    // neither object nor null, changes nothing.
    static void mergeTranslationFile (QMDrawingJSON& document);

    // A snapshot of the current document (never null; the JSON null value when there is none).
    DocumentRef getDocument() const { return mDocument.load(); }
    const std::string& getTranslationPath() const noexcept { return mTranslationPath; }

private:
    std::once_flag mTranslationsLoaded;
    KYRAtomicSharedPtr<const Json> mDocument;
    std::string mTranslationPath;
};
} // namespace juce
