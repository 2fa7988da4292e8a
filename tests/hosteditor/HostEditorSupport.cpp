/*
 * Lets a test act as the host of a plug-in's editor. One thread feeds the plug-in blocks of a
 * sine, while the test opens the editor on the desktop and reads back what the X server holds for
 * its window. The screen side uses one X connection, opened on first use, whose event queue is
 * shared by whatever frame counters exist. openEditor relies on capture and drawnPoints to decide
 * when the window is ready. Without a display, captures are invalid and frame counts stay 0.
 */
#include "HostEditorSupport.h"

#include "tests/support/TestTime.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

#include <cmath>
#include <cstdlib>

namespace hosteditor
{
using namespace hosttest;

// The comma expression makes prepareToPlay finish before the thread starts, because members are
// initialised in declaration order and mThread is declared last. Moving mThread up in the class
// would let processBlock run on an unprepared plug-in.
AudioThread::AudioThread (juce::AudioPluginInstance& plugin, float level)
    : mLevel (level), mPrepared ((plugin.prepareToPlay (48000.0, 512), true)), mThread ([this, &plugin] {
          juce::AudioBuffer<float> buffer (2, 512);
          juce::MidiBuffer midi;
          int n = 0;
          while (mRunning.load())
          {
              const float level = mLevel.load();
              for (int c = 0; c < 2; ++c)
                  for (int i = 0; i < 512; ++i)
                      buffer.setSample (c, i, level * std::sin (0.03f * static_cast<float> (n + i)));
              // Counting samples across blocks keeps the sine continuous: the second block starts
              // at n = 512. A step of 0.03 rad at 48 kHz is about 229 Hz.
              n += 512;
              {
                  // as JUCE's own player does: the host's changes to the set-up wait for the block
                  const juce::ScopedLock lock (plugin.getCallbackLock());
                  plugin.processBlock (buffer, midi);
              }
              mBlocks.fetch_add (1);
              // The pause falls outside the lock, so other threads get a chance to take it. 512
              // samples last about 10.7 ms at 48 kHz, so blocks can run faster than real time.
              std::this_thread::sleep_for (std::chrono::milliseconds (2));
          }
      })
{
}

// The thread holds the plug-in by reference, so this object must go before the plug-in does. The
// join waits for a block in progress.
AudioThread::~AudioThread()
{
    mRunning.store (false);
    mThread.join();
}

namespace
{
// one connection of the tests' own to the X server, as ImageMagick's import would open
Display* display()
{
    static Display* const connection = XOpenDisplay (nullptr);
    return connection;
}

int damageEventBase()
{
    // -1 stands for no display or no Damage extension. The answer is kept, so neither is looked
    // for again.
    static const int base = [] {
        int events = 0, errors = 0;
        return display() != nullptr && XDamageQueryExtension (display(), &events, &errors) ? events : -1;
    }();
    return base;
}

void collectWindows (Window window, std::vector<Window>& out)
{
    out.push_back (window);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree (display(), window, &root, &parent, &children, &count) == 0)
        return;
    for (unsigned i = 0; i < count; ++i)
        collectWindows (children[i], out);
    if (children != nullptr)
        XFree (children);
}
} // namespace

FrameCounter::FrameCounter (juce::Component& window)
{
    auto* peer = window.getPeer();
    if (display() == nullptr || peer == nullptr || damageEventBase() < 0)
        return;
    std::vector<Window> windows;
    collectWindows (reinterpret_cast<Window> (peer->getNativeHandle()), windows);
    // With this report level the server sends one event when a window's damage stops being empty,
    // then stays quiet until poll subtracts it.
    for (const auto w : windows)
        mDamages.push_back (XDamageCreate (display(), w, XDamageReportNonEmpty));
    // Waits until the server has handled the requests, so drawing after the constructor is
    // reported. False keeps events already queued.
    XSync (display(), False);
}

FrameCounter::~FrameCounter()
{
    for (const auto damage : mDamages)
        XDamageDestroy (display(), damage);
    if (! mDamages.empty())
        XSync (display(), False);
}

int FrameCounter::poll()
{
    // An empty list can mean a null connection, which XPending must not be given.
    if (mDamages.empty())
        return mFrames;
    bool damaged = false;
    // Two windows drawn since the last poll give two events but raise mFrames by 1. The XPending
    // that ends the loop also flushes the subtract requests.
    while (XPending (display()) > 0)
    {
        XEvent event;
        XNextEvent (display(), &event);
        if (event.type != damageEventBase() + XDamageNotify)
            continue;
        // re-armed: the next drawing reports again
        XDamageSubtract (display(), reinterpret_cast<XDamageNotifyEvent&> (event).damage, None, None);
        damaged = true;
    }
    mFrames += damaged ? 1 : 0;
    return mFrames;
}

juce::Image capture (juce::Component& window)
{
    // what the X server shows, child windows (the plug-in's) included
    auto* peer = window.getPeer();
    if (display() == nullptr || peer == nullptr)
        return {};
    const auto id = reinterpret_cast<Window> (peer->getNativeHandle());
    XWindowAttributes attributes {};
    if (XGetWindowAttributes (display(), id, &attributes) == 0 || attributes.width <= 0 || attributes.height <= 0)
        return {};
    XImage* shot = XGetImage (display(), id, 0, 0, static_cast<unsigned> (attributes.width), static_cast<unsigned> (attributes.height),
                              AllPlanes, ZPixmap);
    if (shot == nullptr)
        return {};
    // the 24-bit true-colour screens of the tests' Xvfb
    if (shot->bits_per_pixel != 32 || shot->red_mask != 0xff0000 || shot->green_mask != 0xff00 || shot->blue_mask != 0xff)
    {
        // Frees the pixel data along with the structure, so each path after a successful XGetImage
        // must do it exactly once.
        XDestroyImage (shot);
        return {};
    }
    juce::Image image (juce::Image::ARGB, shot->width, shot->height, false);
    {
        const juce::Image::BitmapData out (image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < shot->height; ++y)
        {
            auto* row = reinterpret_cast<juce::uint32*> (out.getLinePointer (y));
            for (int x = 0; x < shot->width; ++x)
            {
                // the server's 0x00RRGGBB pixels, made opaque, are JUCE's ARGB
                const auto pixel = reinterpret_cast<const juce::uint32*> (shot->data + y * shot->bytes_per_line)[x];
                row[x] = 0xff000000u | (pixel & 0xffffffu);
            }
        }
    }
    XDestroyImage (shot);
    return image;
}

// Samples every ninth pixel each way from (2, 2): a 100 x 100 image gives 11 x 11 = 121 points. An
// invalid image gives 0.
int drawnPoints (const juce::Image& image)
{
    int drawn = 0;
    for (int y = 2; y < image.getHeight(); y += 9)
        for (int x = 2; x < image.getWidth(); x += 9)
        {
            const auto c = image.getPixelAt (x, y);
            drawn += (c.getARGB() & 0xffffff) != 0x333333 && (c.getARGB() & 0xffffff) != 0 ? 1 : 0;
        }
    return drawn;
}

std::unique_ptr<juce::AudioProcessorEditor> openEditor (juce::AudioPluginInstance& plugin, int x)
{
    // The caller owns the editor and must delete it before the plug-in. A null editor is returned
    // without a recorded failure.
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());
    if (editor == nullptr)
        return nullptr;
    editor->setTopLeftPosition (x, 0);
    // Creates the native window; before this there is no peer and capture would return an invalid
    // image.
    editor->addToDesktop (0);
    editor->setVisible (true);
    int polls = 0;
    const bool drawn = testsupport::waitFor (
        [&] {
            pump (30);
            if (++polls % 5 != 0)
                return false;
            const auto image = capture (*editor);
            // The grid has about one point per 81 pixels, so this asks for roughly a fifth of
            // them: at 800 x 600, more than 1200 of 5963.
            return image.isValid() && drawnPoints (image) > image.getWidth() * image.getHeight() / 400;
        },
        30000);
    if (! drawn)
        ADD_FAILURE() << "the editor window was never drawn";
    return editor;
}
} // namespace hosteditor
