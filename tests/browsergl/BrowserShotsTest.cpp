// The preset browser and the five dialogs through the render tree and OpenGL: one picture per state in
// artefacts/screenshots/browser/, checked at chosen pixels; then a name typed with xdotool and a real
// drag of a user row, both ending in the user file and in the browser.
#include "RenderHost.h"

#include "editor/browser/QMXPresetDialogs.h"
#include "editor/browser/QMXPresetView.h"
#include "processor/QMXPluginState.h"
#include "processor/state/QMXPresetController.h"
#include "tests/platform/TemporaryFolder.h"
#include "tests/processor/PresetTestProcessor.h"
#include "tests/support/TestTime.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <thread>

namespace
{
using glharness::onGLThread;
using glharness::onMessageThread;
using nlohmann::json;

// Nested braces become a JSON object when each element is a pair that starts with a string, so
// values turns into an object with the single key "2" at 50.
json preset (const std::string& name, const std::string& uuid, const std::string& note = {})
{
    return { { "name", name }, { "uuid", uuid }, { "note", note }, { "values", { { "2", 50.0 } } } };
}

void writeDocument (const juce::File& file, json sections, const std::string& favorite = {})
{
    json q = { { "sections", std::move (sections) } };
    // An empty favorite leaves the key out, so the file then names no default at all.
    if (! favorite.empty())
        q["favorite"] = favorite;
    // The files sit in subfolders of a temporary folder, and those have to exist before the write.
    file.getParentDirectory().createDirectory();
    file.replaceWithText (json { { "QNR7", q } }.dump());
}

// Closes dialogs and opens the ones they ask for, as the editor's modal states do.
struct Driver : QMXSignals::Trackable
{
    // The old content goes before the new settings come in, so a dialog still open is simply
    // replaced. Focus is asked for last, because a JUCE component can take it only while it is
    // showing.
    void show (std::shared_ptr<juce::QMXPresetDialog> dialog, const juce::QMXModalViewer::ModalSettings& settings)
    {
        dialog->mCloseRequested.connect (this, &Driver::close);
        viewer->clearContent();
        viewer->show (settings);
        viewer->setContent (dialog);
        viewer->setVisible (true);
        dialog->grabKeyboardFocus();
    }
    void close() { viewer->clearContent(), viewer->setVisible (false); }
    // Set in SetUp; show and close must not run before that.
    juce::QMXModalViewer* viewer = nullptr;
};

struct BrowserShots : ::testing::Test
{
    void SetUp() override
    {
        // Both files must be on disk before setUpPresetFiles reads them. User and factory presets
        // come from separate files, and "u2" is the user file's default.
        writeDocument (factoryFile, json::array ({ { { "section", "Factory A" }, { "presets", { preset ("Clean", "f1"), preset ("Warm Tape", "f2", "gentle wow") } } },
                                                   { { "section", "Factory B" }, { "presets", { preset ("Broadcast", "f3") } } } }));
        writeDocument (userFile,
                       json::array ({ { { "section", "User" },
                                        { "presets", { preset ("Vocal Chain", "u1", "a long note that wraps over more than one line of the browser, with <b>markup</b> shown as it is"),
                                                       preset ("Drum Bus", "u2"), preset ("Mix Glue", "u3", "short") } } } }),
                       "u2");
        // Components and the controller are handled on the message thread, while the test itself
        // runs outside it and waits.
        ASSERT_TRUE (onMessageThread ([this] {
            // Connected before the files are loaded, so the state also hears of any preset id
            // reported while loading.
            controller->onPresetIdChanged.connect (&state, &QMXPluginState::setLastPresetRecorded);
            controller->setUpPresetFiles();
            controller->selectPreset (0, 0, true);
            host = std::make_unique<glharness::Host>();
            view = std::make_shared<juce::QMXPresetView> (controller);
            view->setBounds (0, 0, 404, 376);
            host->editor.addAndMakeVisible (*view);
            viewer.setBounds (0, 0, 826, 428);
            // Added without being made visible: the viewer stays hidden until the driver shows a
            // dialog.
            host->editor.addChildComponent (viewer);
            driver.viewer = &viewer;
            host->overlay.toFront (false);
            window.setBounds (0, 0, glharness::W, glharness::H);
            window.addAndMakeVisible (host->editor);
            // A real desktop window is needed, since xdotool sends its clicks and keys through the
            // window system and the tests aim them by screen bounds.
            window.addToDesktop (0);
            window.setVisible (true);
            window.toFront (true);
        }));
        // Lets the first frames be drawn, so that pictures and pixels do not catch a half-built
        // window.
        frames (20);
    }

    void TearDown() override
    {
        // GPU resources go first, while the host still exists. Then the window lets go of its
        // children before view and host are destroyed, so it never holds a component that is gone.
        host->releaseGPU();
        ASSERT_TRUE (onMessageThread ([this] {
            viewer.clearContent();
            window.removeFromDesktop();
            window.removeAllChildren();
            view.reset();
            host.reset();
        }));
    }

    void frames (int n) { host->frames (n); }

    void save (const std::string& name)
    {
        // The framebuffer can be read only where the OpenGL context is current, hence the GL
        // thread.
        ASSERT_TRUE (onGLThread ([name] (auto&) {
            juce::File (std::string (KYR_GL_ARTEFACTS) + "/screenshots/browser").createDirectory();
            glharness::saveFramebufferPng ("screenshots/browser/" + name + ".png");
        }));
    }

    std::array<std::uint8_t, 4> pixel (int x, int y)
    {
        std::array<std::uint8_t, 4> p {};
        // Rows are counted from the top, as in component coordinates, although OpenGL counts from
        // the bottom. The lambda writes to p by reference, so it has to be finished before p is
        // returned.
        EXPECT_TRUE (onGLThread ([&] (auto&) { p = glharness::readPixelTopDown (x, y); }));
        return p;
    }

    void showDialog (int kind, const juce::String& uuid)
    {
        auto settings = juce::makePresetModalSettings (kind);
        if (uuid.isNotEmpty())
            settings.values[juce::QMXPresetModalKey::presetUuid] = uuid;
        showDialog (settings);
    }

    void showDialog (const juce::QMXModalViewer::ModalSettings& settings)
    {
        ASSERT_TRUE (onMessageThread ([this, settings] {
            values.fill (0.0f);
            // The fixture keeps its own shared_ptr, so a test can go on using the dialog after the
            // viewer has dropped it.
            dialog = juce::QMXPresetDialog::create (controller, values, "https://www.corvantis.com/quenfel/3.14?2=50", settings);
            driver.show (dialog, settings);
        }));
        frames (20);
    }

    // polls the condition on the message thread for up to five seconds (times the time factor)
    bool eventually (std::function<bool()> condition) { return glharness::waitOnMessageThread (condition, 5000); }

    static void xdotool (const std::string& arguments)
    {
        const auto command = "xdotool " + arguments;
        EXPECT_EQ (std::system (command.c_str()), 0) << command;
        // The events arrive some time after the command has ended. The pause only spaces them out;
        // whatever depends on their effect has to be polled with eventually.
        std::this_thread::sleep_for (testsupport::scaled (std::chrono::milliseconds (60)));
    }

    std::vector<std::string> userNames() const
    {
        std::vector<std::string> out;
        // Reads the file afresh on each call, so it can be polled. The document is const, and
        // looking up a missing key in a const json object is undefined, so the file must hold at
        // least one section with presets.
        const auto document = json::parse (userFile.loadFileAsString().toStdString());
        for (const auto& p : document["QNR7"]["sections"][0]["presets"])
            out.push_back (p["name"]);
        return out;
    }

    // The order of members matters: paths are built from folder, and the controller takes
    // processor and state, so those are declared first and destroyed last.
    TemporaryFolder folder;
    juce::File userFile { (folder.path() / "Documents" / "KyrUserPresets.json").string() };
    juce::File factoryFile { (folder.path() / "QNR7" / "QMPresets.json").string() };
    presettest::TestProcessor processor;
    QMXPluginState state;
    std::shared_ptr<QMXPresetController> controller =
        std::make_shared<QMXPresetController> (processor, state, QMXPresetLocations { userFile, factoryFile });
    std::unique_ptr<glharness::Host> host;
    std::shared_ptr<juce::QMXPresetView> view;
    juce::QMXModalViewer viewer;
    Driver driver;
    std::shared_ptr<juce::QMXPresetDialog> dialog;
    juce::QMXPresetDialog::Values values {};
    juce::Component window;
};

TEST_F (BrowserShots, TheBrowserAndEveryDialog)
{
    save ("browser");
    // the current row (the first user preset, right under its title) carries its darker bar
    const auto& row = *view->getList()->getHeaders()[0]->getRows()[0];
    // The view sits at the top left of the window, and 45 pixels lie above the first row. A row 60
    // high would be sampled at y = 75.
    const int rowY = 24 + 21 + row.getHeight() / 2;
    // One point at the far left and one near the right edge of the 404 wide view, both in the same
    // row, so only the bar makes them differ. Brightness is compared as the sum of the three
    // colours, without alpha.
    const auto bar = pixel (1, rowY);
    const auto highlight = pixel (400, rowY);
    EXPECT_LT (bar[0] + bar[1] + bar[2], highlight[0] + highlight[1] + highlight[2]);
    // the long note wrapped: the row is taller than one line
    EXPECT_GT (row.getHeight(), 2 * 18);

    showDialog (juce::QMXPresetModalKind::save, {});
    save ("dialog-save");
    // Nothing has been typed, so the commit fails on the empty name and leaves the dialog up for
    // the next picture.
    ASSERT_TRUE (onMessageThread ([this] { dialog->commit(); }));
    frames (10);
    EXPECT_EQ (dialog->getMessage(), "Preset name is required");
    save ("dialog-save-error");
    showDialog (juce::QMXPresetModalKind::update, "u1");
    save ("dialog-update");
    showDialog (juce::QMXPresetModalKind::edit, "u1");
    save ("dialog-edit");
    showDialog (juce::QMXPresetModalKind::remove, "u3");
    save ("dialog-delete");
    // Filled in by hand with the keys a save dialog would send for an existing name, so no save
    // has to run first.
    auto replace = juce::makePresetModalSettings (juce::QMXPresetModalKind::replace);
    replace.values[juce::QMXPresetModalKey::presetUuid] = "u2";
    replace.values[juce::QMXPresetModalKey::name] = "Drum Bus";
    replace.values[juce::QMXPresetModalKey::note] = "";
    replace.values[juce::QMXPresetModalKey::makeDefault] = false;
    showDialog (replace);
    save ("dialog-replace");
    // the backdrop dims what lies below: the browser's panel colour no longer shows at full strength
    const auto dimmed = pixel (400, rowY);
    // The same point as highlight, read again with the viewer on top.
    EXPECT_NE (dimmed, highlight);
}

TEST_F (BrowserShots, ATypedNameAndReturnLandInTheFileAndTheBrowser)
{
    showDialog (juce::QMXPresetModalKind::save, {});
    // Stays valid to the end of the test, even after the viewer closes, because the fixture's
    // dialog member owns the object. The name hides the fixture's save method in this test.
    auto* save = dynamic_cast<juce::QMXPresetSaveModal*> (dialog.get());
    ASSERT_NE (save, nullptr);
    juce::Rectangle<int> field;
    ASSERT_TRUE (onMessageThread ([&] { field = save->nameRow->getEditor().getScreenBounds(); }));
    xdotool ("mousemove " + std::to_string (field.getCentreX()) + " " + std::to_string (field.getCentreY()) + " click 1");
    // Typing before the field has focus would lose the first letters.
    ASSERT_TRUE (eventually ([&] { return save->nameRow->getEditor().hasKeyboardFocus (false); }));
    xdotool ("type --delay 20 'Typed Preset'");
    // Return must wait for the full text, or a shortened name could be committed.
    ASSERT_TRUE (eventually ([&] { return save->nameRow->getEditor().getText() == "Typed Preset"; }));
    xdotool ("key Return");
    // A failed save keeps its dialog open, so a hidden viewer means the file has been written and
    // can be read at once.
    ASSERT_TRUE (eventually ([&] { return ! viewer.isVisible(); }));
    const auto names = userNames();
    EXPECT_NE (std::find (names.begin(), names.end(), "Typed Preset"), names.end());
    // Looks at the rows actually shown, so the list must have picked up the new preset as well as
    // the file.
    ASSERT_TRUE (eventually ([&] {
        for (const auto& r : view->getList()->getHeaders()[0]->getRows())
            if (r->getPreset().name == "Typed Preset")
                return true;
        return false;
    }));
}

TEST_F (BrowserShots, ARealDragReordersTheUserFile)
{
    juce::Rectangle<int> first, third;
    ASSERT_TRUE (onMessageThread ([&] {
        const auto& rows = view->getList()->getHeaders()[0]->getRows();
        first = rows[0]->getScreenBounds();
        third = rows[2]->getScreenBounds();
    }));
    const int x = first.getX() + 60;
    // Grabs the row 6 pixels below its top and holds the button, so the moves that follow count as
    // a drag.
    xdotool ("mousemove " + std::to_string (x) + " " + std::to_string (first.getY() + 6) + " mousedown 1");
    // down in small steps until the dragged row's top, held near the pointer, passes the second row's
    // middle: the marker then sits below the third and last row
    const int target = third.getCentreY();
    // With the row's top at 100 and target at 203 the pointer stops at 110, 116 and so on up to
    // 200. The move after the loop covers the rest, so it ends exactly on target whatever the row
    // heights are.
    for (int y = first.getY() + 10; y < target; y += 6)
        xdotool ("mousemove " + std::to_string (x) + " " + std::to_string (y));
    xdotool ("mousemove " + std::to_string (x) + " " + std::to_string (target));
    // The button is still down. Releasing it only once the marker shows makes sure that the drag
    // has been recognised.
    ASSERT_TRUE (eventually ([&] { return view->getList()->getHeaders()[0]->getDragOverlay().getPainter()->markerVisible.load(); }));
    // Gives the marker time to be drawn before the picture is taken.
    frames (5);
    save ("browser-drag");
    xdotool ("mouseup 1");
    // The first preset moves to the end and the other two keep their order. File and visible rows
    // are polled separately, as neither proves the other.
    ASSERT_TRUE (eventually ([&] { return userNames() == std::vector<std::string> { "Drum Bus", "Mix Glue", "Vocal Chain" }; }));
    ASSERT_TRUE (eventually ([&] { return view->getList()->getHeaders()[0]->getRows()[2]->getPreset().name == "Vocal Chain"; }));
}
} // namespace
