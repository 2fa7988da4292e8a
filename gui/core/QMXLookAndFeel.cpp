/*
 * Fills JUCE's colour table from the palette, shades single colours and hands out one shared look
 * and feel. getShared keeps only a weak reference, so the instance lives while a caller holds it,
 * and the wrapper around it installs and removes it as JUCE's default.
 */
#include "gui/core/QMXLookAndFeel.h"

#include "gui/core/KYRSpinLock.h"

#include <cmath>
#include <mutex>

namespace juce
{
QMXLookAndFeel::QMXLookAndFeel() : mPalette (QMXColorPalette::defaultPaletteForMode (QMXThemeMode::notSet))
{
    themeMode = QMXThemeMode::notSet;
    uiScale = 100;
    applyPaletteToJuceColours();
}

void QMXLookAndFeel::applyPaletteToJuceColours()
{
    for (const auto& [id, argb] : mPalette.toPairs())
        setColour (id, Colour (argb));
}

std::uint32_t QMXLookAndFeel::adjustColour (std::uint32_t argb, float amount) const
{
    if (amount == 0.0f || std::isnan (amount))
        return argb;
    // With amount 1, f is 0.5: in light mode a channel of 200 becomes 100, in dark mode 255 - 55 *
    // 0.5 = 227.5, cut to 227. The notSet mode counts as light, and alpha is kept.
    const float f = 1.0f / (1.0f + std::fabs (amount));
    const bool darken = (themeMode.load() == QMXThemeMode::dark) ? amount < 0.0f : amount > 0.0f;
    std::uint32_t out = argb & 0xff000000u;
    for (int shift = 0; shift <= 16; shift += 8)
    {
        const auto c = static_cast<float> ((argb >> shift) & 0xffu);
        const float adjusted = darken ? c * f : 255.0f - (255.0f - c) * f;
        out |= static_cast<std::uint32_t> (adjusted) << shift;
    }
    return out;
}

QMXLookAndFeelWrapper::QMXLookAndFeelWrapper()
{
    LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
}

QMXLookAndFeelWrapper::~QMXLookAndFeelWrapper()
{
    // components fall back to JUCE's own look and feel rather than to a destroyed one
    if (&LookAndFeel::getDefaultLookAndFeel() == &lookAndFeel)
        LookAndFeel::setDefaultLookAndFeel (nullptr);
}

std::shared_ptr<QMXLookAndFeel> QMXLookAndFeel::getShared()
{
    struct Holder
    {
        KYRSpinLock lock;
        std::weak_ptr<QMXLookAndFeel> instance;
    };
    static Holder holder;

    // Held through construction so that two threads asking at once get the same instance.
    const std::lock_guard<KYRSpinLock> guard (holder.lock);
    if (auto existing = holder.instance.lock())
        return existing;
    auto wrapper = std::make_shared<QMXLookAndFeelWrapper>();
    // The aliasing pointer counts references to the wrapper, so dropping the last one runs the
    // wrapper's destructor, not just the look and feel's.
    std::shared_ptr<QMXLookAndFeel> shared (wrapper, &wrapper->lookAndFeel);
    holder.instance = shared;
    return shared;
}
} // namespace juce
