/*
 * Places a label and one child side by side and sizes itself to hold both. The geometry is fixed
 * in the constructor, which positions the child, gives the painter its label area and sets the
 * total size; nothing here recomputes it later. The painter draws only the label, from its own
 * copies of the text, flag and area, so painting does not reach back into the component.
 */
#pragma once
// juce::QMXComponentWithLabel<Child>: a label drawn to the left of a child component (a text field or a
// button), optionally marked "Optional"; juce::QMXTextEditorWithLabel is the form over a text field.

#include "gui/core/QMXComponent.h"
#include "gui/textedit/QMXTextEditor.h"
#include "gui/text/QMXTextLine.h"

#include <memory>
#include <string>

namespace juce
{
namespace QMXLabelPainting
{
// the painter's drawing: "Optional" right-aligned, then the label left-aligned, both centred vertically
void paintLabel (kyr::canvas::QMXCanvas& canvas, const std::string& label, bool optional, const Rectangle<int>& labelArea);
} // namespace QMXLabelPainting

template <typename Child>
class QMXComponentWithLabel : public QMXComponent
{
public:
    class Painter : public QMXSkiaComponent::PainterBase
    {
    public:
        Painter (std::string label, bool optional, Rectangle<int> labelArea)
            : mLabel (std::move (label)), mOptional (optional), mLabelArea (labelArea)
        {
        }

        void paint (kyr::canvas::QMXCanvas* canvas) override
        {
            if (canvas != nullptr)
                QMXLabelPainting::paintLabel (*canvas, mLabel, mOptional, mLabelArea);
        }

        const Rectangle<int>& getLabelArea() const noexcept { return mLabelArea; }

    private:
        std::string mLabel;
        bool mOptional;
        Rectangle<int> mLabelArea;
    };

    // The child must not be null, since it is dereferenced at once. With a label width of 80, a
    // gap of 10, a margin of 4 and a child of 200 by 24, the label area is (0, 4, 80, 24), the
    // child sits at (90, 4) and the whole component measures 290 by 32.
    QMXComponentWithLabel (std::shared_ptr<Child> child, int childWidth, int childHeight, const String& label,
                           int labelWidth, int gapX, int marginY, bool optional)
        : mChild (std::move (child))
    {
        addAndMakeVisible (*mChild);
        mPainter = std::make_shared<Painter> (label.toStdString(), optional,
                                              Rectangle<int> (0, marginY, labelWidth, childHeight));
        setPainter (mPainter);
        mChild->setBounds (labelWidth + gapX, marginY, childWidth, childHeight);
        setSize (labelWidth + gapX + childWidth, childHeight + 2 * marginY);
    }

    ~QMXComponentWithLabel() override
    {
        // The child is shared and may outlive this component, so it is detached before the members
        // are released.
        if (mChild != nullptr)
            removeChildComponent (mChild.get());
    }

    // The label itself is static, so the child's answer decides whether this component reports a
    // change.
    bool updateAnimations (bool force) override { return mChild->updateAnimations (force); }

    Child& getChild() const noexcept { return *mChild; }
    const std::shared_ptr<Painter>& getPainter() const noexcept { return mPainter; }

private:
    std::shared_ptr<Child> mChild;
    std::shared_ptr<Painter> mPainter;
};

class QMXTextEditorWithLabel : public QMXComponentWithLabel<QMXTextEditor>
{
public:
    // a field in the regular font at 18 pixels
    QMXTextEditorWithLabel (int childWidth, int childHeight, const String& label, int labelWidth, int gapX, int marginY,
                            bool optional);

    QMXTextEditor& getEditor() const noexcept { return *mEditor; }

private:
    QMXTextEditorWithLabel (std::shared_ptr<QMXTextEditor> editor, int childWidth, int childHeight, const String& label,
                            int labelWidth, int gapX, int marginY, bool optional);

    std::shared_ptr<QMXTextEditor> mEditor;
};
} // namespace juce
