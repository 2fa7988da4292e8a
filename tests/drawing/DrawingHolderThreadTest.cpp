/*
 * Runs the shared holders and the one-time merge from several threads at once. The first test
 * releases eight threads together and expects a single built instance, whichever of the two
 * getters a thread used. The second keeps readers building backgrounds while loaders trigger the
 * merge, and expects no reader to see a half-changed document. Results are checked on the main
 * thread after the joins.
 */
#include "gui/drawing/QMDrawingData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using juce::QMDrawingData;
using juce::QMDrawingJSON;

TEST (DrawingHoldersThreads, EightThreadsAskingAtOnceGetOneInstance)
{
    // The pointers die at the end of each round and the shared instance with them, so every round
    // tests a first build again and the counter rises by one each time.
    for (int round = 0; round < 20; ++round)
    {
        const int before = QMDrawingJSON::sharedInstancesBuilt();
        // Threads spin on this flag until all are started; without it the first might finish
        // before the last exists.
        std::atomic<bool> go { false };
        // Each thread writes only its own slot, so the vectors need no lock. The slots also keep
        // the instance alive until the count is checked; otherwise it could die and be built again
        // within a round.
        std::vector<std::shared_ptr<QMDrawingJSON>> documents (8);
        std::vector<std::shared_ptr<QMDrawingData>> companions (8);
        std::vector<std::thread> threads;
        for (std::size_t t = 0; t < 8; ++t)
            threads.emplace_back ([&, t]
            {
                while (! go.load())
                    std::this_thread::yield();
                if (t % 2 == 0)
                    documents[t] = QMDrawingJSON::getShared();
                else
                    companions[t] = QMDrawingData::SharedHolder::get();
            });
        go = true;
        for (auto& thread : threads)
            thread.join();

        EXPECT_EQ (QMDrawingJSON::sharedInstancesBuilt(), before + 1);
        for (std::size_t t = 0; t < 8; ++t)
        {
            const auto document = t % 2 == 0 ? documents[t] : companions[t]->getJSON();
            EXPECT_EQ (document, documents[0]);
            if (t % 2 == 1)
            {
                EXPECT_EQ (companions[t], companions[1]);
            }
        }
    }
}

TEST (DrawingHoldersThreads, ReadersSeeWholeDocumentsWhileTheMergeRuns)
{
    // The background has one entry and the staged table brings no "bg", so a reader must get
    // exactly one item before, during and after the merge.
    auto document = std::make_shared<QMDrawingJSON> (QMDrawingJSON::Json::parse (R"({"bg": [{"default": {}}]})"),
                                                     KYR_STAGED_TRANSLATIONS);
    std::atomic<bool> stop { false };
    std::vector<std::thread> readers;
    std::atomic<int> bad { 0 };
    for (int t = 0; t < 4; ++t)
        readers.emplace_back ([&]
        {
            while (! stop.load())
            {
                const auto list = QMDrawingData::buildBackground (document, 0, false, {});
                if (list.mItems.size() != 1)
                    ++bad;
            }
        });
    std::vector<std::thread> loaders;
    for (int t = 0; t < 4; ++t)
        loaders.emplace_back ([&, t] { QMDrawingJSON::loadTranslations (*document, 1 + t); });
    for (auto& loader : loaders)
        loader.join();
    // Set only after all loaders have returned, so that the readers keep reading through the whole
    // merge.
    stop = true;
    for (auto& reader : readers)
        reader.join();
    EXPECT_EQ (bad.load(), 0);
    // every loader returned after the one merge: the table's languages are in
    EXPECT_TRUE ((*document->getDocument())["clump-labels"].contains ("ko"));
}
