/*
 * Paints paragraphs on one thread while another builds and publishes new ones, so layout, shaping
 * and drawing overlap. Each paragraph is laid out before it enters a slot guarded by a mutex, and
 * the painter draws whichever one it finds there. Two atomics end the run: a count of inked frames
 * and a stop flag.
 */
#include "gui/text/QMXParagraph.h"
#include "gui/text/QMXTextLine.h"
#include "support/TextTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

using namespace kyr::canvas;
using kyr::gui::test::inkedPixels;
using kyr::gui::test::makeSurface;

TEST (ParagraphThreads, RecordPaintsOnASecondThreadWhileTheFirstBuildsNewParagraphs)
{
    const QMXTextStyle style (0, 15.0f, 0xff000000u, 0, 0xff111111u, 0.0f);
    auto shared = std::make_shared<juce::QMXParagraph>();
    shared->setText ("A paragraph painted by the render thread", style);
    shared->layout (200.0f);
    // the painter's slot, as a component hands a paragraph to its painter
    std::mutex slotMutex;
    std::shared_ptr<juce::QMXParagraph> slot = shared;
    // Copies the pointer under the lock and paints without it. The copy keeps a replaced paragraph
    // alive until its paint call returns.
    auto current = [&]
    {
        std::lock_guard lock (slotMutex);
        return slot;
    };
    std::atomic<bool> done { false };
    std::atomic<int> painted { 0 };

    std::thread painter ([&]
    {
        auto surface = makeSurface (220, 80);
        QMXTextLine line;
        while (! done.load())
        {
            surface->getCanvas()->clear (0);
            current()->paint (*surface->getCanvas(), { 0, 0, 220, 80 });
            // the render thread shapes too
            line.setText ("-12.5 dB", style, {});
            line.draw (*surface->getCanvas(), {}, { 0, 0, 220, 80 });
            if (inkedPixels (*surface) > 0)
                painted.fetch_add (1);
        }
    });
    for (int i = 0; i < 40; ++i)
    {
        auto next = std::make_shared<juce::QMXParagraph>();
        next->setText ("Paragraph number " + std::to_string (i) + " built on the message thread", style);
        next->layout (150.0f + float (i));
        ASSERT_NE (next->getRecord(), nullptr);
        // Taken only after layout, so the painter never waits for shaping.
        std::lock_guard lock (slotMutex);
        slot = next;
    }
    // Building may finish before the painter has drawn enough, so wait for five inked frames.
    while (painted.load() < 5)
        std::this_thread::yield();
    // Must precede the join, or the painter's loop would not end.
    done.store (true);
    painter.join();
    EXPECT_GE (painted.load(), 5);
}
