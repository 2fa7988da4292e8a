#pragma once
// juce::QMXClickableLink: an underlined, centred text that opens a web address in the default browser
// when clicked. The text crosses to the render thread as a shared string and is shaped there.

#include "gui/core/QMXComponent.h"
#include "gui/text/QMXTextLine.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace juce
{
class QMXClickableLink : public QMXComponent
{
public:
    class Painter;
    // what opens an address; the default launches the system's browser
    using Opener = std::function<void (const URL&)>;

    QMXClickableLink();

    // the shown text and the address (UTF-8); the painter reshapes the text at its next paint
    void setLink (const std::string& text, const std::string& url);
    const URL& getURL() const noexcept { return mUrl; }

    void mouseMove (const MouseEvent& event) override;
    void mouseDown (const MouseEvent& event) override;

    // replaces the opener of every link (tests); an empty function restores the browser
    static void setOpener (Opener opener);

    const std::shared_ptr<Painter>& getPainter() const noexcept { return mPainter; }

private:
    std::shared_ptr<Painter> mPainter;
    URL mUrl;
};

class QMXClickableLink::Painter : public QMXSkiaComponent::PainterBase
{
public:
    explicit Painter (std::shared_ptr<QMXSkiaComponent::Scaffold> scaffold);

    void paint (kyr::canvas::QMXCanvas* canvas) override;
    // message thread: publishes a new text
    void setText (std::shared_ptr<const std::string> text);

    // how often the line was shaped (render thread)
    int getShapeCount() const noexcept { return mShapeCount; }
    const QMXTextLine& getLine() const noexcept { return mLine; }

private:
    std::weak_ptr<QMXSkiaComponent::Scaffold> mScaffold;
    std::atomic<bool> mTextChanged { false };
    KYRAtomicSharedPtr<const std::string> mText;
    QMXTextLine mLine;
    int mShapeCount = 0;
};
} // namespace juce
