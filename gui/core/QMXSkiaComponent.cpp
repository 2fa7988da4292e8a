/*
 * Passes painter, repaint requests and colours from a component to its Scaffold, where the render
 * thread can read them without a lock. The Scaffold is shared and its destructor only marks GPU
 * objects stale, so it needs no GL context. Colours resolve through the overrides first, then the
 * look and feel's palette.
 */
#include "gui/core/QMXSkiaComponent.h"

#include "gui/core/QMXLookAndFeel.h"
#include "gui/core/QMXRenderTarget.h"
#include "gui/core/QMXTexture.h"

namespace juce
{
QMXSkiaComponent::QMXSkiaComponent() : scaffold (std::make_shared<Scaffold>())
{
    setOpaque (true);
}

QMXSkiaComponent::~QMXSkiaComponent() = default;

void QMXSkiaComponent::visibilityChanged() { markNeedsRepaint(); }
void QMXSkiaComponent::alphaChanged() { markNeedsRepaint(); }

void QMXSkiaComponent::setPainter (std::shared_ptr<PainterBase> painter) { scaffold->setPainter (std::move (painter)); }

bool QMXSkiaComponent::markNeedsRepaint() { return scaffold->mNeedsRepaint.exchange (1) != 0; }

std::uint32_t QMXSkiaComponent::getColour (int id) const { return scaffold->getColour (id); }

QMXSkiaComponent::Scaffold::Scaffold() : Scaffold (QMXLookAndFeel::getShared()) {}

QMXSkiaComponent::Scaffold::Scaffold (std::shared_ptr<QMXLookAndFeel> lookAndFeel) : mLookAndFeel (std::move (lookAndFeel)) {}

QMXSkiaComponent::Scaffold::~Scaffold()
{
    QMXTexture::releaseShared (mTexture);
    QMXTexture::releaseShared (mRenderTarget);
}

void QMXSkiaComponent::Scaffold::setPainter (std::shared_ptr<PainterBase> painter)
{
    // The painter goes in before the flag; the other way round, a reader could take the flag,
    // paint with the old painter and leave the new one undrawn.
    mPainter.store (std::move (painter));
    mNeedsRepaint.store (1);
}

std::uint32_t QMXSkiaComponent::Scaffold::getColour (int id) const
{
    if (const auto overrides = mColourOverrides.load())
        if (const auto found = overrides->get (id); found.found)
            return found.value;
    if (mLookAndFeel != nullptr)
        return mLookAndFeel->getPalette().get (id).value;
    return 0;
}

void QMXSkiaComponent::Scaffold::setColour (int id, std::uint32_t argb)
{
    // Serialises writers only; without it two calls adding different ids could start from the same
    // overrides and lose one colour.
    const std::lock_guard<std::mutex> guard (mColourLock);
    auto overrides = mColourOverrides.load();
    if (overrides != nullptr)
        if (const auto found = overrides->get (id); found.found)
        {
            if (found.value != argb)
                overrides->set (id, argb);
            return;
        }
    // An id already present was overwritten in place above; a new one needs a palette built aside
    // from the old pairs plus this one, published in one store.
    QMXColourPairs pairs = overrides != nullptr ? overrides->toPairs() : QMXColourPairs {};
    pairs.emplace_back (id, argb);
    mColourOverrides.store (std::make_shared<QMXColorPalette> (pairs));
}
} // namespace juce
