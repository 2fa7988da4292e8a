#pragma once
// Test rig of the editor: a real processor whose settings, documents and preset folders live in a
// temporary home, and one X server per test program. Without a DISPLAY the first editor test starts its
// own Xvfb (stopped when the program ends), so the tests run the same under ctest and by hand.

#include "definition/QMXParameterHelpers.h"
#include "definition/QMXParameterTable.h"
#include "definition/QMXProductTables.h"
#include "editor/QMXAudioProcessorEditor.h"
#include "editor/QMXUserPrefs.h"
#include "processor/QMXAudioProcessor.h"
#include "tests/platform/TemporaryFolder.h"
#include "tests/support/GLDriverKeptLoaded.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace juce
{
// JUCE's Linux message loop step (juce_linux_Messaging.cpp); the tests pump it by hand.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace editortest
{
// An Xvfb of this process's own when no display is set.
class XServer
{
public:
    XServer()
    {
        if (std::getenv ("DISPLAY") != nullptr)
            return;
        // A display number well away from :0: JUCE programs started without a DISPLAY fall back to :0,
        // and one of them running beside this program must not find this server and lose it at exit.
        const int first = 1000 + static_cast<int> (::getpid() % 20000);
        for (int attempt = 0; attempt < 20; ++attempt)
            if (const auto number = start (first + attempt * 7); ! number.empty())
            {
                ::setenv ("DISPLAY", (":" + number).c_str(), 1);
                return;
            }
        throw std::runtime_error ("Xvfb did not start");
    }

    ~XServer()
    {
        if (mPid <= 0)
            return;
        ::kill (mPid, SIGTERM);
        ::waitpid (mPid, nullptr, 0);
    }

    XServer (const XServer&) = delete;
    XServer& operator= (const XServer&) = delete;

private:
    // Starts Xvfb on the given display; its number once the server is ready, empty when it did not start.
    std::string start (int display)
    {
        int fds[2];
        if (::pipe (fds) != 0)
            throw std::runtime_error ("no pipe for Xvfb");
        mPid = ::fork();
        if (mPid == 0)
        {
            // a test program that crashes or aborts takes its server with it
            ::prctl (PR_SET_PDEATHSIG, SIGTERM);
            ::close (fds[0]);
            // the server must not hold the test's output open
            if (const int null = ::open ("/dev/null", O_WRONLY); null >= 0)
            {
                ::dup2 (null, 1);
                ::dup2 (null, 2);
            }
            const auto name = ":" + std::to_string (display);
            const auto fd = std::to_string (fds[1]);
            ::execlp ("Xvfb", "Xvfb", name.c_str(), "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", static_cast<char*> (nullptr));
            ::_exit (127);
        }
        ::close (fds[1]);
        std::string number;
        char c = 0;
        while (::read (fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close (fds[0]);
        if (mPid > 0 && number.empty())
        {
            ::kill (mPid, SIGTERM);
            ::waitpid (mPid, nullptr, 0);
            mPid = -1;
        }
        return number;
    }

    pid_t mPid = -1;
};

// HOME and the XDG folders inside a temporary folder, so nothing reaches the real home.
class TemporaryHome
{
public:
    TemporaryHome()
    {
        const auto home = mFolder.path().string();
        ::setenv ("HOME", home.c_str(), 1);
        for (const char* name : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_DOCUMENTS_DIR" })
            ::setenv (name, (home + "/" + name).c_str(), 1);
    }

    const std::filesystem::path& path() const noexcept { return mFolder.path(); }

private:
    TemporaryFolder mFolder;
};

// Without a window manager Xvfb refuses a few window properties; Xlib's default handler would end the
// process (JUCE installs its own handler only in stand-alone applications).
inline int ignoreXError (void*, void*) { return 0; }

inline void installXErrorHandler()
{
    using Handler = int (*) (void*, void*);
    if (void* x11 = ::dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL))
        if (auto* setHandler = reinterpret_cast<Handler (*) (Handler)> (::dlsym (x11, "XSetErrorHandler")))
            setHandler (&ignoreXError);
}

// The process-wide parts, made by the first editor test and torn down in reverse order once the tests
// are done (not by static destruction, which would run after JUCE's own singletons are gone).
struct Session
{
    Session()
    {
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        installXErrorHandler();
    }

    TemporaryHome home;
    XServer server;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
};

inline std::unique_ptr<Session>& sessionHolder()
{
    static std::unique_ptr<Session> s;
    return s;
}

inline Session& session()
{
    auto& s = sessionHolder();
    if (s == nullptr)
        s = std::make_unique<Session>();
    return *s;
}

class SessionTearDown : public ::testing::Environment
{
public:
    void TearDown() override { sessionHolder().reset(); }
};

inline ::testing::Environment* const sessionTearDown = ::testing::AddGlobalTestEnvironment (new SessionTearDown);

// Runs the message loop until nothing is pending.
inline void pumpMessages()
{
    for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

// A preset of every parameter at its default, under an identifier.
inline std::string presetText (const std::string& name, const std::string& uuid)
{
    std::string values;
    for (unsigned i = 0; i < 62; ++i)
        values += (i == 0 ? "\"" : ",\"") + std::to_string (i) + "\":" + std::to_string (parameterDefaultValue (i));
    return R"({"name":")" + name + R"(","note":"","uuid":")" + uuid + R"(","values":{)" + values + "}}";
}

// A copy of the product's parameter records, for tests that change a few of them.
inline std::shared_ptr<juce::QMXAudioProcessorEditor::ParameterDefinition> productDefinition()
{
    auto definition = std::make_shared<juce::QMXAudioProcessorEditor::ParameterDefinition>();
    for (unsigned i = 0; i < definition->infos.size(); ++i)
        definition->infos[i] = parameterInfos[i];
    return definition;
}

class EditorFixture : public ::testing::Test
{
public:
    static constexpr const char* secondPresetId = "0f6b7c1e-0000-4000-8000-000000000002";

    EditorFixture()
    {
        session();
        std::error_code ignored;
        std::filesystem::remove_all (configRoot(), ignored);
        writeFactoryPresets();
    }

    ~EditorFixture() override
    {
        juce::QMXAudioProcessorEditor::setDesktopDarkModeQuery ({});
        juce::QMXAudioProcessorEditor::setAccelerationVerdictQuery ({});
        juce::QMXAudioProcessorEditor::setParameterDefinition (nullptr);
    }

    static std::filesystem::path configRoot() { return kyr::platform::SettingsStore::defaultRoot(); }

    // The processor, made on first use with the fixture's preset files.
    juce::QMXAudioProcessor& processor()
    {
        if (mProcessor == nullptr)
            mProcessor = std::make_unique<juce::QMXAudioProcessor> (locations());
        return *mProcessor;
    }

    QMXPresetLocations locations() const
    {
        return { QMXPresetLocations::userFileIn (juce::File (mDocuments.path().string())),
                 QMXPresetLocations::factoryFileIn (juce::File (mData.path().string())) };
    }

    // Changes stored preferences before an editor reads them.
    static void setPrefs (const std::function<void (QMXUserPrefs&)>& change)
    {
        QMXUserPrefs prefs (true);
        change (prefs);
    }

    // Prepares the processor for a main bus of the given channel counts.
    void prepare (int inputs, int outputs, double sampleRate = 48000.0, int blockSize = 256)
    {
        auto& p = processor();
        auto layout = p.getBusesLayout();
        layout.inputBuses.getReference (0) = juce::AudioChannelSet::canonicalChannelSet (inputs);
        layout.outputBuses.getReference (0) = juce::AudioChannelSet::canonicalChannelSet (outputs);
        ASSERT_TRUE (p.setBusesLayout (layout));
        p.prepareToPlay (sampleRate, blockSize);
    }

    std::unique_ptr<juce::QMXAudioProcessorEditor> makeEditor()
    {
        return std::make_unique<juce::QMXAudioProcessorEditor> (processor());
    }

protected:
    void writeFactoryPresets()
    {
        const auto file = QMXPresetLocations::factoryFileIn (juce::File (mData.path().string()));
        file.getParentDirectory().createDirectory();
        const std::string document = R"({"QNR7":{"sections":[{"section":"Factory","about":"","presets":[)" + presetText ("Default", defaultPresetId)
                                     + "," + presetText ("Second", secondPresetId) + "]}]}}";
        ASSERT_TRUE (file.replaceWithText (document));
    }

    TemporaryFolder mDocuments;
    TemporaryFolder mData;
    std::unique_ptr<juce::QMXAudioProcessor> mProcessor;
};
} // namespace editortest
