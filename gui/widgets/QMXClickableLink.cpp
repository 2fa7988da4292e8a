/*
 * Shows a line of text and passes its address on when pressed. setLink keeps the address in the
 * component and hands the text to the painter as a shared constant string with a changed flag; the
 * next paint takes both, shapes the line and draws it above an underline. The opener is one
 * function shared by all links and guarded by a mutex, with the system's browser as the fallback.
 */
#include "gui/widgets/QMXClickableLink.h"

#include <mutex>

namespace juce
{
namespace
{
std::mutex openerLock;
QMXClickableLink::Opener& opener()
{
    static QMXClickableLink::Opener instance;
    return instance;
}
} // namespace

QMXClickableLink::QMXClickableLink() : mPainter (std::make_shared<Painter> (scaffold)) { setPainter (mPainter); }

void QMXClickableLink::setLink (const std::string& text, const std::string& url)
{
    mUrl = URL (String::fromUTF8 (url.c_str()));
    mPainter->setText (std::make_shared<const std::string> (text));
    markNeedsRepaint();
}

void QMXClickableLink::mouseMove (const MouseEvent&) { setMouseCursor (MouseCursor::PointingHandCursor); }

void QMXClickableLink::mouseDown (const MouseEvent&)
{
    if (mUrl.toString (false).isEmpty())
        return;
    // The opener is copied under the lock and called after its release, so an opener that itself
    // calls setOpener does not deadlock.
    Opener open;
    {
        const std::lock_guard guard (openerLock);
        open = opener();
    }
    if (open)
        open (mUrl);
    else
        mUrl.launchInDefaultBrowser();
}

void QMXClickableLink::setOpener (Opener newOpener)
{
    const std::lock_guard guard (openerLock);
    opener() = std::move (newOpener);
}

QMXClickableLink::Painter::Painter (std::shared_ptr<QMXSkiaComponent::Scaffold> scaffold) : mScaffold (scaffold) {}

void QMXClickableLink::Painter::setText (std::shared_ptr<const std::string> text)
{
    // The text is stored before the flag is raised, so a paint that sees the flag finds this text
    // or a newer one.
    mText.store (std::move (text));
    mTextChanged = true;
}

void QMXClickableLink::Painter::paint (kyr::canvas::QMXCanvas* canvas)
{
    // The flag is cleared before the text is loaded: a text set in between raises it again and is
    // shaped at the next paint.
    if (mTextChanged.exchange (false))
        if (const auto text = mText.load())
        {
            mLine.setText (*text, QMXTextStyle (2, 20.0f, 0xffffffffu, 1, 0xff111111u, 0.0f), {});
            ++mShapeCount;
        }
    const auto scaffold = mScaffold.lock();
    if (canvas == nullptr || scaffold == nullptr || mLine.blob() == nullptr)
        return;

    const auto w = static_cast<float> (scaffold->mBounds[2]);
    const auto h = static_cast<float> (scaffold->mBounds[3]);
    const auto& b = mLine.bounds();
    const int alignment = mLine.style().alignment;
    // Subtracting b.left places the ink rather than the pen position: with w 200, b.left 1 and
    // width 80, x is 59 and the ink spans 60 to 140.
    const float x = alignment == 0 ? -b.left : alignment == 2 ? w - b.left - b.width() : w * 0.5f - b.left - b.width() * 0.5f;
    const float y = h * 0.5f - b.top - b.height() * 0.5f - 2.0f;

    kyr::canvas::QMXPaint underline (0x55ffffffu);
    underline.setAntiAlias (true);
    underline.setStyle (kyr::canvas::QMXPaintStyle::stroke);
    underline.setStrokeWidth (2.0f);
    canvas->drawLine (x + b.left, y + b.bottom + 3.0f, x + b.right, y + b.bottom + 3.0f, underline);
    mLine.draw (*canvas, { x, y }, {});
}
} // namespace juce
