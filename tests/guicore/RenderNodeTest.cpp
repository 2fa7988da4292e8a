/*
 * Lays out small component trees and checks the render nodes that QMXSkiaComponent derives from
 * them: which components get a node, how clips and positions are worked out, and when a change is
 * reported. The tests hang their components below the fixture's root, call walk for a fresh list
 * and identify each node by its scaffold pointer. One test passes a node's info on to the
 * scaffold's update to see when it asks for a composite. Another keeps a single list alive through
 * updateChildNodes and holds it against a fresh walk after each change.
 */
#include "gui/core/QMXSkiaComponent.h"
#include "tests/support/SilentAudioProcessor.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
using Node = juce::QMXSkiaComponent::RenderNode;
using Clip = std::array<float, 4>;

// A bare editor without content of its own. The position test needs this type as an ancestor,
// because node positions are measured from the editor when there is one.
struct Editor : juce::AudioProcessorEditor
{
    explicit Editor (juce::AudioProcessor& p) : AudioProcessorEditor (p) {}
};

struct RenderNodeWalk : ::testing::Test
{
    // Declared before root so that JUCE is running before the first component is built and shuts
    // down only after root is gone.
    juce::ScopedJuceInitialiser_GUI gui;
    // Tests add their local components to it. Those locals die first, and a JUCE component takes
    // itself out of its parent when destroyed, so root keeps no dangling children.
    juce::Component root;

    // Starts from an empty list on each call, so a result depends only on the tree as it stands
    // now. This makes it the reference for lists that are updated in place.
    std::vector<Node> walk (juce::Component& top)
    {
        std::vector<Node> nodes;
        juce::QMXSkiaComponent::collectChildNodes (top, {}, nodes);
        return nodes;
    }
};

TEST_F (RenderNodeWalk, APlainComponentFlattensAwayAndItsClipApplies)
{
    root.setBounds (0, 0, 200, 200);
    juce::QMXSkiaComponent outer, inner;
    juce::Component plain;
    outer.setBounds (10, 10, 100, 100);
    plain.setBounds (20, 20, 30, 30);
    inner.setBounds (5, 5, 50, 50); // reaches past the plain component's right and bottom
    root.addAndMakeVisible (outer);
    outer.addAndMakeVisible (plain);
    plain.addAndMakeVisible (inner);

    const auto nodes = walk (root);
    ASSERT_EQ (nodes.size(), 1u);
    EXPECT_EQ (nodes[0].scaffold, outer.getScaffold());
    EXPECT_EQ (nodes[0].info.clip, (Clip { 0, 0, 100, 100 }));
    ASSERT_EQ (nodes[0].info.children.size(), 1u);
    const auto& child = nodes[0].info.children[0];
    EXPECT_EQ (child.scaffold, inner.getScaffold());
    // A clip is x, y, width, height in the node's own units. The plain component is 30 wide and
    // inner starts at 5, so 30 - 5 = 25 of its 50 units remain, and the same downwards.
    EXPECT_EQ (child.info.clip, (Clip { 0, 0, 25, 25 }));
    // The bounds stay relative to the plain parent and are not cut by the clip.
    EXPECT_EQ (child.info.bounds, (std::array<std::int32_t, 4> { 5, 5, 50, 50 }));
    // The offsets add up through the flattened parent too: 10 + 20 + 5 = 35.
    EXPECT_EQ (child.info.position, (std::array<float, 2> { 35, 35 }));
    EXPECT_EQ (child.info.visible, 1);
    EXPECT_FLOAT_EQ (child.info.alpha, 1.0f);
}

TEST_F (RenderNodeWalk, HiddenOrClippedAwayComponentsGiveNoNode)
{
    root.setBounds (0, 0, 100, 100);
    juce::QMXSkiaComponent hidden, outside, empty, partly, shown;
    hidden.setBounds (0, 0, 50, 50);
    outside.setBounds (100, 0, 50, 50); // touches the edge only
    // Visible and inside root, but a width of zero leaves no area to draw.
    empty.setBounds (10, 10, 0, 20);
    partly.setBounds (-40, 90, 50, 50);
    shown.setBounds (60, 60, 10, 10);
    root.addChildComponent (hidden);
    for (auto* c : { &outside, &empty, &partly, &shown })
        root.addAndMakeVisible (c);

    const auto nodes = walk (root);
    ASSERT_EQ (nodes.size(), 2u);
    EXPECT_EQ (nodes[0].scaffold, partly.getScaffold());
    // Partly starts at -40, so its first 40 columns are cut and 50 - 40 = 10 remain. Downwards it
    // starts at 90 in a root of 100, which leaves the top 10 rows.
    EXPECT_EQ (nodes[0].info.clip, (Clip { 40, 0, 10, 10 }));
    EXPECT_EQ (nodes[1].scaffold, shown.getScaffold());

    // a hidden plain component hides the Skia components below it
    juce::Component plain;
    juce::QMXSkiaComponent below;
    plain.setBounds (0, 0, 100, 100);
    below.setBounds (0, 0, 10, 10);
    plain.addAndMakeVisible (below);
    root.addChildComponent (plain);
    EXPECT_EQ (walk (root).size(), 2u);
    plain.setVisible (true);
    EXPECT_EQ (walk (root).size(), 3u);
}

TEST_F (RenderNodeWalk, PositionsAreInTheEditorsUnitsDividedByTheAncestorsScale)
{
    // The editor refers to its processor, so the processor is declared first and outlives it.
    SilentAudioProcessor processor;
    Editor editor (processor);
    root.setBounds (0, 0, 400, 400);
    editor.setBounds (50, 50, 300, 300);
    juce::Component scaled;
    scaled.setBounds (30, 0, 100, 100);
    // The transform also scales the component's own offset, so its left edge lands at 60 in the
    // editor, not at 30.
    scaled.setTransform (juce::AffineTransform::scale (2.0f));
    juce::QMXSkiaComponent node;
    node.setBounds (10, 10, 20, 20);
    root.addAndMakeVisible (editor);
    editor.addAndMakeVisible (scaled);
    scaled.addAndMakeVisible (node);

    const auto nodes = walk (editor);
    ASSERT_EQ (nodes.size(), 1u);
    // (30 + 10, 0 + 10) scaled by 2 in the editor, divided by 2; the editor's own offset does not count
    EXPECT_EQ (nodes[0].info.position, (std::array<float, 2> { 40, 10 }));
    // the clip is in the node's own unscaled units
    EXPECT_EQ (nodes[0].info.clip, (Clip { 0, 0, 20, 20 }));

    // without an editor the position is on the screen (the top-level component's origin)
    editor.removeChildComponent (&scaled);
    root.addAndMakeVisible (scaled);
    const auto screen = walk (root);
    ASSERT_EQ (screen.size(), 1u);
    EXPECT_EQ (screen[0].info.position, (std::array<float, 2> { 40, 10 }));
    scaled.setTopLeftPosition (130, 0);
    // (130 + 10) * 2 = 280 on the screen, divided by 2 gives 140. The node still lies inside the
    // 400 wide root, so index 0 exists.
    EXPECT_EQ (walk (root)[0].info.position, (std::array<float, 2> { 140, 10 }));
}

TEST_F (RenderNodeWalk, AlphaAndVisibilityAreCopied)
{
    root.setBounds (0, 0, 100, 100);
    juce::QMXSkiaComponent node;
    node.setBounds (0, 0, 10, 10);
    node.setAlpha (0.5f);
    root.addAndMakeVisible (node);
    const auto nodes = walk (root);
    ASSERT_EQ (nodes.size(), 1u);
    // JUCE stores a component's alpha in eight bits, so 0.5 comes back only to within one step of
    // 1/255.
    EXPECT_NEAR (nodes[0].info.alpha, 0.5f, 1.0f / 255.0f);
    EXPECT_EQ (nodes[0].info.focusState, 0u);
}

TEST_F (RenderNodeWalk, UpdateMarksACompositeOnlyWhenTheChildrenChange)
{
    root.setBounds (0, 0, 100, 100);
    juce::QMXSkiaComponent parent, a, b;
    parent.setBounds (0, 0, 100, 100);
    a.setBounds (0, 0, 10, 10);
    b.setBounds (20, 0, 10, 10);
    root.addAndMakeVisible (parent);
    parent.addAndMakeVisible (a);
    parent.addAndMakeVisible (b);

    auto& scaffold = *parent.getScaffold();
    // Clears the flag before updating, so the result tells about this update alone. Parent is
    // root's only child and stays visible, which keeps nodes[0] valid.
    const auto apply = [&] {
        scaffold.mNeedsComposite = 0;
        const auto nodes = walk (root);
        scaffold.update (nodes[0].info);
        return scaffold.mNeedsComposite != 0;
    };
    EXPECT_TRUE (apply());  // first time: new children
    EXPECT_FALSE (apply()); // the same tree
    EXPECT_EQ (scaffold.mChildren.size(), 2u);
    b.setVisible (false);
    EXPECT_TRUE (apply());
    b.setVisible (true);
    EXPECT_TRUE (apply());
    a.toFront (false); // the same children in another order
    EXPECT_TRUE (apply());
    EXPECT_EQ (scaffold.mChildren[1].scaffold, a.getScaffold());
    // the children's own scaffolds take their info
    EXPECT_EQ (a.getScaffold()->mBounds, (std::array<std::int32_t, 4> { 0, 0, 10, 10 }));
}

// updateChildNodes over a list that an earlier walk filled must end where a fresh walk ends, and say so
// exactly when it differs
TEST_F (RenderNodeWalk, AnUpdateInPlaceEndsAsAFreshWalkAndReportsEachChange)
{
    root.setBounds (0, 0, 200, 200);
    juce::QMXSkiaComponent outer, a, b, extra;
    juce::Component plain;
    outer.setBounds (0, 0, 150, 150);
    plain.setBounds (10, 10, 100, 100);
    a.setBounds (0, 0, 20, 20);
    b.setBounds (30, 0, 20, 20);
    extra.setBounds (60, 0, 20, 20);
    root.addAndMakeVisible (outer);
    outer.addAndMakeVisible (plain);
    plain.addAndMakeVisible (a);
    plain.addAndMakeVisible (b);

    struct Case
    {
        const char* what;
        std::function<void()> change;
    };
    // The cases build on each other, so their order matters: extra must be added before it can go
    // to the back, and b leaves plain before it joins root. When outer shrinks to 50, extra at x =
    // 60 is clipped away and outer loses its last child node.
    const std::vector<Case> cases {
        { "a grandchild moves", [&] { b.setTopLeftPosition (40, 5); } },
        { "a grandchild's alpha", [&] { a.setAlpha (0.25f); } },
        { "a grandchild is added", [&] { plain.addAndMakeVisible (extra); } },
        { "the order changes", [&] { extra.toBack(); } },
        { "a grandchild is hidden", [&] { a.setVisible (false); } },
        { "a grandchild is removed", [&] { plain.removeChildComponent (&b); } },
        { "the plain parent moves", [&] { plain.setTopLeftPosition (0, 0); } },
        { "the clip shrinks", [&] { outer.setSize (50, 50); } },
        { "a top-level node is added", [&] { root.addAndMakeVisible (b); } },
        { "a top-level node is hidden", [&] { outer.setVisible (false); } },
        { "a top-level node comes back", [&] { outer.setVisible (true); } },
    };

    std::vector<Node> nodes;
    // Filling an empty list counts as a change.
    EXPECT_TRUE (juce::QMXSkiaComponent::updateChildNodes (root, {}, nodes));
    EXPECT_EQ (nodes, walk (root));
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.change();
        EXPECT_TRUE (juce::QMXSkiaComponent::updateChildNodes (root, {}, nodes));
        EXPECT_EQ (nodes, walk (root));
        // nothing new: no change reported, and the list keeps its storage
        const auto* storage = nodes.data();
        EXPECT_FALSE (juce::QMXSkiaComponent::updateChildNodes (root, {}, nodes));
        EXPECT_EQ (nodes.data(), storage);
        EXPECT_EQ (nodes, walk (root));
    }
}
} // namespace
