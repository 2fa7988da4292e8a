// Pictures of the built plug-in's editor as a user sees it in a host: the product's displays over a
// tone, at 100, 150 (host scale 1.5) and 200 % (UI scale, stepped with the zoom button), light and
// dark, with the advanced pane closed and on each of its three pages. Every picture is kept as
// plugin-<light|dark>-<100|150|200>-<closed|page0|page1|page2>.png (scripts/screenshots collects them)
// and checked where the editor's placement tables say each thing is.
//
// The VST3 editor is opened once per theme and driven in place (clicks on its buttons, the host's
// scale, the page parameter); the VST2 editor is looked at once, closed and on the first page.

#include "EditorPictureChecks.h"
#include "HostEditorSupport.h"
#include "tests/support/TestTime.h"
#include "tests/support/XErrorHandler.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace
{
using namespace hosttest;
using namespace hosteditor;
using namespace hosteditor::pictures;

const juce::File artefacts { KYR_PICTURE_ARTEFACTS };

// where the editor puts things (kyr-editor-geometry)
const Geometry& placement()
{
    static const Geometry geometry = Geometry::load (KYR_EDITOR_GEOMETRY);
    return geometry;
}

// GUI element ids of the displays looked for (the definition tables place them)
constexpr int inputMeter = 0, outputMeter = 1, title = 3, ladderFilter = 6, emphasisFilter = 10, rippleView = 12, wowView = 13;
// the band frequency parameters whose handles carry a value text, per response display
constexpr int filterBandHandles[] = { 25, 28 };
constexpr int emphasisBandHandles[] = { 35, 38 };
constexpr int handleDiameter = 36;
// how long a picture must stay the same to count as settled: longer than the editor takes to start
// a page slide or a redraw after a click, and over enough frames that a slow machine's frames count
constexpr int settleMs = 600;
constexpr int settleFrames = 5;
// the peak level of the tone the host plays
constexpr float toneLevel = 0.3f;

void xdotool (const std::string& arguments)
{
    const auto command = "xdotool " + arguments + " 2>/dev/null";
    ASSERT_EQ (std::system (command.c_str()), 0) << command;
}

// Writes the preferences a new editor reads: the theme and the window size.
void writePreferences (const Geometry& geometry, bool dark)
{
    const auto root = testHome().getChildFile (".config/Corvantis");
    ASSERT_TRUE (root.createDirectory());
    auto write = [&] (const Geometry::Preference& preference, int value) {
        nlohmann::json object = nlohmann::json::object();
        object[preference.name] = value;
        ASSERT_TRUE (root.getChildFile (preference.file).replaceWithText (object.dump()));
    };
    write (geometry.darkMode, dark ? 1 : 0);
    write (geometry.uiScale, 100);
}

void save (const juce::Image& image, const juce::String& name)
{
    const auto file = artefacts.getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
}

// One open editor, driven as a user and a host drive it.
class EditorUnderTest
{
public:
    EditorUnderTest (juce::AudioPluginInstance& plugin, juce::AudioProcessorEditor& editor, const Geometry& geometry)
        : mPlugin (plugin), mEditor (editor), mGeometry (geometry)
    {
    }

    // the view the window shows now, and the one it will show at a scale
    View view (bool paneOpen, int page) const { return { mGeometry, paneOpen, page, mEditor.getWidth(), mEditor.getHeight() }; }
    View view (bool paneOpen, int page, float scale) const
    {
        const auto size = mGeometry.windowSize (paneOpen, scale);
        return { mGeometry, paneOpen, page, size.x, size.y };
    }

    // Clicks the centre of a button of the placement table, then moves the pointer off the window
    // so that no hover state or tooltip shows in the pictures.
    void click (int buttonId, const View& now)
    {
        const auto area = now.toWindow (mGeometry.button (buttonId).bounds);
        const auto at = mEditor.getScreenPosition() + area.getCentre();
        // (the far corner of the 1920 x 1080 screen the test runs on)
        xdotool ("mousemove " + std::to_string (at.x) + " " + std::to_string (at.y) + " click 1 mousemove 1919 1079");
    }

    void setPage (int page)
    {
        mPlugin.getParameters()[mGeometry.pageParameter]->setValueNotifyingHost (static_cast<float> (page) / 2.0f);
    }

    void setHostScale (float scale) { mEditor.setScaleFactor (scale); }

    // Waits for the window to take the view's size, to be drawn all over, and for its picture to
    // change from before (when given) and to settle: no change except where live displays move (with
    // still given, not even in those areas) over settleFrames frames and settleMs. Invalid, with a
    // failure recorded, on a timeout.
    juce::Image settledPicture (const View& expected, const juce::Image& before, const std::vector<juce::Rectangle<int>>& still = {})
    {
        const auto live = liveAreas (expected);
        juce::Image last, settled;
        auto calmSince = std::chrono::steady_clock::now();
        FrameCounter frames (mEditor);
        int calmFrom = frames.poll();
        juce::String seen = "nothing";
        bool changed = ! before.isValid();
        const bool done = testsupport::waitFor (
            [&] {
                // the editor ticks (and slides its pages) only while the host runs its message loop
                pump (100);
                const auto now = std::chrono::steady_clock::now();
                // a picture that cannot be the settled one starts the wait for calm again
                const int frame = frames.poll();
                auto restart = [&] (juce::String why) {
                    seen = std::move (why);
                    last = {};
                    calmSince = now;
                    calmFrom = frame;
                    return false;
                };
                if (mEditor.getWidth() != expected.width || mEditor.getHeight() != expected.height)
                    return restart ("a window of " + juce::String (mEditor.getWidth()) + " x " + juce::String (mEditor.getHeight()));
                auto image = capture (mEditor);
                if (! image.isValid() || image.getWidth() != expected.width || image.getHeight() != expected.height)
                    return restart ("a picture of " + image.getBounds().toString());
                // black: parts of the window that OpenGL has not drawn since it took its size
                if (const auto undrawn = undrawnShare (image); undrawn > 0.001)
                    return restart ("undrawn " + juce::String (undrawn));
                changed = changed || changedShare (before, image) > 0.0005;
                if (! changed)
                    return restart ("no change");
                bool same = last.isValid() && changedShare (last, image, live) < 0.0001;
                for (const auto& area : still)
                    same = same && changedExtent (last, image, area).isEmpty();
                if (! same)
                {
                    calmSince = now;
                    calmFrom = frame;
                }
                seen = "changes";
                last = image;
                if (now - calmSince < std::chrono::milliseconds (settleMs) || frame - calmFrom < settleFrames)
                    return false;
                settled = image;
                return true;
            },
            30000, 20);
        if (! done)
            ADD_FAILURE() << "the window never settled at " << expected.width << " x " << expected.height << "; last seen: " << seen;
        return settled;
    }

private:
    juce::AudioPluginInstance& mPlugin;
    juce::AudioProcessorEditor& mEditor;
    const Geometry& mGeometry;
};

struct Scale
{
    int percent;
    float hostScale;
    int zoomClicks; // steps of the zoom-in button from 100 %: 120, 140, 200
};

constexpr Scale scales[] = { { 100, 1.0f, 0 }, { 150, 1.5f, 0 }, { 200, 1.0f, 3 } };
// the UI scale after each click of the zoom-in button
constexpr float zoomSteps[] = { 1.0f, 1.2f, 1.4f, 2.0f };

struct State
{
    const char* name;
    bool paneOpen;
    int page;
};

constexpr State states[] = { { "closed", false, 0 }, { "page0", true, 0 }, { "page1", true, 1 }, { "page2", true, 2 } };

struct Picture
{
    juce::String name;
    bool dark;
    int percent;
    bool largestZoom; // the UI scale is the largest zoom step: the zoom-in button is disabled
    State state;
    View view;
    juce::Image image;
};

// The main panel's meters with the tone playing (steady) and 20 dB lower, light theme, pane closed.
struct MeterPictures
{
    int percent;
    View view;
    juce::Image loud;
    juce::Image quiet;
};

// The pictures are taken once, by the first test that runs; what goes wrong while taking them fails
// that test, and the others check what was taken.
class EditorPictures : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { kyrtest::installXErrorHandler(); }

    void SetUp() override
    {
        if (std::exchange (taken, true))
            return;
        ASSERT_TRUE (artefacts.createDirectory());
        for (const bool dark : { false, true })
            takeVst3Pictures (dark);
        takeVst2Pictures();
    }

    static void TearDownTestSuite()
    {
        pictures.clear();
        meterPictures.clear();
        vst2Pictures.clear();
    }

    static void takeVst3Pictures (bool dark)
    {
        const juce::String theme = dark ? "dark" : "light";
        SCOPED_TRACE (theme);
        writePreferences (placement(), dark);
        auto plugin = load (PluginFormat::vst3);
        ASSERT_NE (plugin, nullptr);
        AudioThread audio (*plugin, toneLevel);
        auto editor = openEditor (*plugin);
        ASSERT_NE (editor, nullptr);
        EditorUnderTest window (*plugin, *editor, placement());

        bool paneOpen = false;
        int page = 0;
        int zoomClicks = 0;
        float hostScale = 1.0f;
        juce::Image last = capture (*editor);
        for (const auto& scale : scales)
        {
            if (scale.hostScale != hostScale)
            {
                hostScale = scale.hostScale;
                window.setHostScale (hostScale);
                last = window.settledPicture (window.view (paneOpen, page, hostScale * zoomSteps[zoomClicks]), last);
                ASSERT_TRUE (last.isValid());
            }
            while (zoomClicks < scale.zoomClicks)
            {
                window.click (Geometry::zoomInButton, window.view (paneOpen, page));
                ++zoomClicks;
                // each step resizes the window before the next click finds the button
                last = window.settledPicture (window.view (paneOpen, page, hostScale * zoomSteps[zoomClicks]), last);
                ASSERT_TRUE (last.isValid());
            }
            for (const auto& state : states)
            {
                const juce::String name = "plugin-" + theme + "-" + juce::String (scale.percent) + "-" + state.name;
                SCOPED_TRACE (name);
                // the picture to change from: none when the state is the one shown already
                juce::Image before;
                if (state.paneOpen != paneOpen)
                {
                    before = last;
                    window.click (Geometry::advancedButton, window.view (paneOpen, page));
                    paneOpen = state.paneOpen;
                }
                if (state.paneOpen && state.page != page)
                {
                    before = last;
                    window.setPage (state.page);
                    page = state.page;
                }
                const auto view = window.view (paneOpen, page, hostScale * zoomSteps[zoomClicks]);
                last = window.settledPicture (view, before);
                ASSERT_TRUE (last.isValid());
                save (last, name);
                pictures.push_back ({ name, dark, scale.percent, zoomClicks + 1 == std::ssize (zoomSteps), state, view, last });

                if (! dark && ! state.paneOpen)
                {
                    // the meters: what changes in their areas when the tone drops by 20 dB, from the
                    // steady loud level down; they fall slowly, so a few pixels of fall will do
                    const std::vector meters { view.toWindow (placement().element (inputMeter)), view.toWindow (placement().element (outputMeter)) };
                    const auto loud = window.settledPicture (view, {}, meters);
                    ASSERT_TRUE (loud.isValid());
                    audio.setLevel (toneLevel * 0.1f);
                    juce::Image quiet;
                    const bool fell = testsupport::waitFor (
                        [&] {
                            pump (100);
                            quiet = capture (*editor);
                            return std::all_of (meters.begin(), meters.end(), [&] (const auto& area) {
                                return changedExtent (loud, quiet, area).getHeight() >= 4.0f * view.scale();
                            });
                        },
                        30000, 20);
                    // (a meter drawn elsewhere than its element leaves its area unchanged: the scale
                    // test then finds no level there)
                    EXPECT_TRUE (fell) << "the meters did not fall in their areas";
                    audio.setLevel (toneLevel);
                    meterPictures.push_back ({ scale.percent, view, loud, quiet });
                    // back at the loud level (the meters rise fast)
                    last = window.settledPicture (view, {}, meters);
                }
            }
        }
        editor.reset();
        pump (50);
    }

    static void takeVst2Pictures()
    {
        writePreferences (placement(), false);
        auto plugin = load (PluginFormat::vst2);
        ASSERT_NE (plugin, nullptr);
        AudioThread audio (*plugin);
        auto editor = openEditor (*plugin);
        ASSERT_NE (editor, nullptr);
        EditorUnderTest window (*plugin, *editor, placement());
        const auto closed = window.settledPicture (window.view (false, 0, 1.0f), {});
        ASSERT_TRUE (closed.isValid());
        save (closed, "plugin-vst2-light-100-closed");
        vst2Pictures.push_back ({ "plugin-vst2-light-100-closed", false, 100, false, states[0], window.view (false, 0, 1.0f), closed });

        window.click (Geometry::advancedButton, window.view (false, 0));
        const auto open = window.settledPicture (window.view (true, 0, 1.0f), closed);
        ASSERT_TRUE (open.isValid());
        save (open, "plugin-vst2-light-100-page0");
        vst2Pictures.push_back ({ "plugin-vst2-light-100-page0", false, 100, false, states[1], window.view (true, 0, 1.0f), open });
        editor.reset();
        pump (50);
    }

    // the pictures of both formats
    static std::vector<const Picture*> allPictures()
    {
        std::vector<const Picture*> all;
        for (const auto* list : { &pictures, &vst2Pictures })
            for (const auto& picture : *list)
                all.push_back (&picture);
        return all;
    }

    static inline bool taken = false;
    static inline std::vector<Picture> pictures;
    static inline std::vector<MeterPictures> meterPictures;
    static inline std::vector<Picture> vst2Pictures;
};

TEST_F (EditorPictures, EveryScaleThemeAndPageIsPictured)
{
    EXPECT_EQ (pictures.size(), 2 * std::size (scales) * std::size (states));
    EXPECT_EQ (vst2Pictures.size(), 2u);
    for (const auto* picture : allPictures())
    {
        SCOPED_TRACE (picture->name);
        EXPECT_TRUE (artefacts.getChildFile (picture->name + ".png").existsAsFile());
        EXPECT_GT (drawnPoints (picture->image), picture->image.getWidth() * picture->image.getHeight() / 100);
    }
}

// The element's area in the picture, kept two pixels (at 100 %) off its edges.
juce::Rectangle<int> inside (const View& view, int element)
{
    return view.toWindow (placement().element (element)).reduced (juce::roundToInt (2.0f * view.scale()));
}

// Each page shows its displays above the layout: the response display's grid and curve on the two
// filter pages, the wow trace and the ripple view on the third.
TEST_F (EditorPictures, DisplaysShowOnTheirPages)
{
    for (const auto* picture : allPictures())
    {
        if (! picture->state.paneOpen)
            continue;
        SCOPED_TRACE (picture->name);
        const auto& view = picture->view;
        const auto& image = picture->image;
        if (picture->state.page < 2)
        {
            const int display = picture->state.page == 0 ? ladderFilter : emphasisFilter;
            const auto area = inside (view, display);
            const auto curve = placement().element (display).primary;
            EXPECT_GE (verticalLines (image, area), 3) << "no frequency grid in " << area.toString();
            EXPECT_GE (columnShare (image, area, ofHue (curve)), 0.7) << "no response curve across " << area.toString();
        }
        else
        {
            const auto wow = inside (view, wowView);
            EXPECT_GE (columnShare (image, wow, ofHue (placement().element (wowView).primary)), 0.7) << "no wow trace across " << wow.toString();
            const auto ripple = inside (view, rippleView);
            EXPECT_GE (columnShare (image, ripple, ofHue (placement().element (rippleView).primary)), 0.5) << "no ripple view in " << ripple.toString();
        }
    }
}

// The title and the meters are drawn at the window's scale: what they paint at 150 and 200 % covers
// 1.5 and 2 times what it covers at 100 %, to two pixels. A meter's painted extent is what changes when
// the tone drops by 20 dB: its bar between the two levels. Its lower end, the quieter level, is left
// out: the output meter falls slowly to it (it has not settled to the pixel when the picture is taken).
TEST_F (EditorPictures, TitleAndMetersScaleWithTheWindow)
{
    auto expectScaled = [] (juce::Rectangle<int> at100, juce::Rectangle<int> scaled, int percent, const char* what, bool withBottom) {
        SCOPED_TRACE (what);
        const double k = percent / 100.0;
        EXPECT_NEAR (scaled.getX(), at100.getX() * k, 2.0);
        EXPECT_NEAR (scaled.getY(), at100.getY() * k, 2.0);
        EXPECT_NEAR (scaled.getRight(), at100.getRight() * k, 2.0);
        if (withBottom)
        {
            EXPECT_NEAR (scaled.getBottom(), at100.getBottom() * k, 2.0);
        }
    };

    std::map<int, juce::Rectangle<int>> titles;
    for (const auto& picture : pictures)
        if (! picture.dark && ! picture.state.paneOpen)
        {
            SCOPED_TRACE (picture.name);
            const auto area = picture.view.toWindow (placement().element (title));
            const auto painted = extentOf (picture.image, area, ofHue (placement().element (title).primary));
            ASSERT_FALSE (painted.isEmpty()) << "no title in " << area.toString();
            titles[picture.percent] = painted;
        }
    ASSERT_EQ (titles.size(), std::size (scales));
    for (const auto& [percent, painted] : titles)
        expectScaled (titles.at (100), painted, percent, "title", true);

    std::map<int, std::array<juce::Rectangle<int>, 2>> meters;
    for (const auto& shot : meterPictures)
    {
        SCOPED_TRACE (shot.percent);
        for (const int meter : { inputMeter, outputMeter })
        {
            const auto area = shot.view.toWindow (placement().element (meter));
            const auto painted = changedExtent (shot.loud, shot.quiet, area);
            ASSERT_FALSE (painted.isEmpty()) << "meter " << meter << " shows no level in " << area.toString();
            meters[shot.percent][meter == inputMeter ? 0 : 1] = painted;
        }
    }
    ASSERT_EQ (meters.size(), std::size (scales));
    for (const auto& [percent, painted] : meters)
    {
        SCOPED_TRACE (percent);
        expectScaled (meters.at (100)[0], painted[0], percent, "input meter", false);
        expectScaled (meters.at (100)[1], painted[1], percent, "output meter", false);
    }
}

// White icons need a dark backdrop: every icon of the banner and of the task column stands out from
// what lies behind it by at least 3:1, in both themes and at every scale (a disabled button aside).
TEST_F (EditorPictures, IconsStandOutFromTheirBackdrop)
{
    for (const auto* picture : allPictures())
    {
        if (picture->state.paneOpen)
            continue;
        SCOPED_TRACE (picture->name);
        for (const auto& [id, button] : placement().buttons)
        {
            if (button.row == 1)
                continue; // the main toolbar's buttons are text and arrows on the panel
            if (id == Geometry::zoomInButton && picture->largestZoom)
                continue; // disabled, and drawn dimmed as such
            const auto area = picture->view.toWindow (button.bounds);
            // a stroke's core covers a few pixels at 100 %, four times as many at 200 %
            const auto k = picture->view.scale();
            const int core = juce::roundToInt (3.0f * k * k);
            const auto icon = iconContrast (picture->image, area, core);
            EXPECT_GE (icon.pixels, core) << "button " << id << ": no icon in " << area.toString();
            EXPECT_GE (icon.contrast, 3.0) << "button " << id << " in " << area.toString() << ": " << icon.icon.toDisplayString (false)
                                           << " on " << icon.backdrop.toDisplayString (false);
        }
    }
}

// A band handle's value text is painted whole inside its handle, not cut off by its rim.
TEST_F (EditorPictures, BandHandleTextLiesInsideItsHandle)
{
    for (const auto* picture : allPictures())
    {
        if (! picture->state.paneOpen || picture->state.page > 1)
            continue;
        SCOPED_TRACE (picture->name);
        const int display = picture->state.page == 0 ? ladderFilter : emphasisFilter;
        const auto& bands = picture->state.page == 0 ? filterBandHandles : emphasisBandHandles;
        const auto area = picture->view.toWindow (placement().element (display));
        const int diameter = juce::roundToInt (handleDiameter * picture->view.scale());
        // both bands' handles share their colour
        const auto handles = findHandles (picture->image, area, placement().parameter (bands[0]).primary, diameter);
        ASSERT_EQ (handles.size(), std::size (bands)) << "handles of " << placement().parameter (bands[0]).primary.toDisplayString (false)
                                                      << " in " << area.toString();
        for (const auto& handle : handles)
        {
            SCOPED_TRACE (handle.disc.toString());
            EXPECT_GE (handle.textPixels, 10) << "no value text on the handle";
            // a glyph's corner may come near the rim; a text cut off at the rim lays whole strokes
            // along it (about 12 pixels and more at 100 %)
            const double k = picture->view.scale();
            EXPECT_LE (handle.rimPixels / (k * k), 8.0) << "the value text runs into the handle's rim";
        }
    }
}
} // namespace
