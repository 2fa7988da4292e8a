#pragma once
// juce::QMXTextBlock: a component that shows a wrapped paragraph (the dialogs' explanatory texts). Text
// is collected into a paragraph, laid out by setBoundsForWidth and then handed to the painter, so the
// next text starts a new paragraph.

#include "gui/core/QMXComponent.h"
#include "gui/text/QMXParagraph.h"
#include "gui/text/QMXTextStyle.h"

#include <memory>
#include <string>
#include <vector>

namespace juce
{
class QMXTextBlock : public QMXComponent
{
public:
    class Painter;

    QMXTextBlock();

    void setTextStyle (const QMXTextStyle& style) { mStyle = style; }
    const QMXTextStyle& getTextStyle() const noexcept { return mStyle; }
    // appends the text in the block's style (a new paragraph when none is being collected)
    void setText (const std::string& utf8);
    // one text of the lines, each followed by a space unless it ends with a newline
    void setLines (const std::vector<std::string>& lines);
    // lays the paragraph out at width − horizontal padding, takes its height plus the vertical padding
    // and hands it to the painter; nothing without collected text
    void setBoundsForWidth (int x, int y, int width, int horizontalPadding, int verticalPadding);
    // a paragraph exists and is reset (no ellipsis)
    void ensureParagraph();

    // the paragraph being collected (null between hand-overs)
    const std::shared_ptr<QMXParagraph>& getParagraph() const noexcept { return mParagraph; }
    const std::shared_ptr<Painter>& getPainter() const noexcept { return mPainter; }

    // the style a new block starts with
    static QMXTextStyle defaultStyle();

    // joins the lines as setLines does
    static std::string joinLines (const std::vector<std::string>& lines);

private:
    std::shared_ptr<Painter> mPainter;
    std::shared_ptr<QMXParagraph> mParagraph;
    QMXTextStyle mStyle;
};

class QMXTextBlock::Painter : public QMXSkiaComponent::PainterBase
{
public:
    void paint (kyr::canvas::QMXCanvas* canvas) override;

    void setParagraph (std::shared_ptr<QMXParagraph> paragraph) { mParagraph.store (std::move (paragraph)); }
    std::shared_ptr<QMXParagraph> getParagraph() const { return mParagraph.load(); }

private:
    KYRAtomicSharedPtr<QMXParagraph> mParagraph;
};
} // namespace juce
