/*
 * Checks which blocks a shared registry resets, in what order, and how its list changes as blocks
 * come and go. A set-up record carries the registry; a block built from it adds itself, and
 * resetAll() then calls reset() on the listed blocks. The test blocks write their names to a log,
 * so its contents show both order and omissions, while getRegistered() is compared by address. The
 * log is declared ahead of the blocks because they keep a pointer to it.
 */
#include "dsp/KYRAudioBase.h"
#include "dsp/KYRAudioSetup.h"
#include "dsp/KYRResetter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// Records its name into a shared log when reset.
class LoggingBlock : public KYRAudioBaseM
{
public:
    LoggingBlock (const KYRAudioSetupM& setup, std::string name, std::vector<std::string>& log)
        : KYRAudioBaseM (setup), mName (std::move (name)), mLog (&log)
    {
    }

    void reset() override { mLog->push_back (mName); }

private:
    std::string mName;
    // A pointer, not a reference: a reference member would delete the copy assignment that "target
    // = foreign" relies on.
    std::vector<std::string>* mLog;
};

// An owner that builds an inner block from the same set-up: the owner registers first.
class OwnerBlock : public KYRAudioBase
{
public:
    // Base classes are constructed before members, so the owner's entry precedes that of
    // mRegisteredInner. mOwnedInner gets a set-up without the registry, which leaves its reset to
    // the owner.
    OwnerBlock (const KYRAudioSetupM& setup, std::vector<std::string>& log)
        : KYRAudioBase (setup), mLog (&log), mRegisteredInner (setup, "inner", log), mOwnedInner (setup.withoutResetter(), "owned", log)
    {
    }

    // Forwards to mOwnedInner alone; forwarding to mRegisteredInner as well would log "inner"
    // twice per resetAll().
    void reset() override
    {
        mLog->push_back ("owner");
        mOwnedInner.reset();
    }

private:
    std::vector<std::string>* mLog;
    LoggingBlock mRegisteredInner;
    LoggingBlock mOwnedInner;
};
} // namespace

TEST (KYRResetter, ResetsInRegistrationOrderOwnersBeforeMembers)
{
    auto resetter = std::make_shared<KYRResetter>();
    const KYRAudioSetupM setup (2, 512, 48000.0, resetter);
    std::vector<std::string> log;

    LoggingBlock first (setup, "first", log);
    OwnerBlock owner (setup, log);
    LoggingBlock last (setup, "last", log);

    resetter->resetAll();
    // "owned" is reset once, by its owner, never by the graph
    EXPECT_EQ (log, (std::vector<std::string> { "first", "owner", "owned", "inner", "last" }));
}

TEST (KYRResetter, DestroyedBlockLeavesOnlyItsOwnEntry)
{
    auto resetter = std::make_shared<KYRResetter>();
    const KYRAudioSetupM setup (1, 64, 44100.0, resetter);
    std::vector<std::string> log;

    LoggingBlock a (setup, "a", log);
    auto b = std::make_unique<LoggingBlock> (setup, "b", log);
    LoggingBlock c (setup, "c", log);
    ASSERT_EQ (resetter->getRegistered().size(), 3u);

    // This is unique_ptr::reset, which destroys the block and does not call LoggingBlock::reset,
    // so "b" never appears in the log.
    b.reset();
    EXPECT_EQ (resetter->getRegistered(), (std::vector<KYRResettable*> { &a, &c }));

    // a replacement registers at the end
    b = std::make_unique<LoggingBlock> (setup, "b2", log);
    resetter->resetAll();
    EXPECT_EQ (log, (std::vector<std::string> { "a", "c", "b2" }));
}

TEST (KYRResetter, EmptyResetterIsNeverReached)
{
    auto resetter = std::make_shared<KYRResetter>();
    const KYRAudioSetupM setup (2, 128, 96000.0, resetter);
    std::vector<std::string> log;

    LoggingBlock registered (setup, "registered", log);
    // Two ways to be without a registry: leaving out the fourth set-up argument, or stripping it
    // from a record that has one.
    LoggingBlock direct (KYRAudioSetupM (2, 128, 96000.0), "direct", log);
    LoggingBlock stripped (setup.withoutResetter(), "stripped", log);

    resetter->resetAll();
    EXPECT_EQ (log, (std::vector<std::string> { "registered" }));
    EXPECT_EQ (stripped.getResetter(), nullptr);
    EXPECT_EQ (stripped.getNumChannels(), 2u);
    EXPECT_EQ (stripped.getMaxBlockSize(), 128u);
    EXPECT_EQ (stripped.getSampleRate(), 96000.0);
    // the original record still shares the registry
    EXPECT_EQ (setup.resetter, resetter);
}

TEST (KYRResetter, CopiedBlockRegistersAndUnregistersOnItsOwn)
{
    auto resetter = std::make_shared<KYRResetter>();
    const KYRAudioSetupM setup (1, 32, 48000.0, resetter);
    std::vector<std::string> log;

    LoggingBlock original (setup, "x", log);
    {
        LoggingBlock copy (original);
        // Both blocks log "x", so only their addresses can tell the two entries apart.
        EXPECT_EQ (resetter->getRegistered(), (std::vector<KYRResettable*> { &original, &copy }));
    }
    EXPECT_EQ (resetter->getRegistered(), (std::vector<KYRResettable*> { &original }));

    // assigning a block of another registry moves the registration over
    auto other = std::make_shared<KYRResetter>();
    LoggingBlock foreign (KYRAudioSetupM (1, 32, 48000.0, other), "y", log);
    LoggingBlock target (setup, "t", log);
    target = foreign;
    EXPECT_EQ (resetter->getRegistered(), (std::vector<KYRResettable*> { &original }));
    // The target joins behind the foreign block, which keeps its own entry: assignment adds a
    // registration and does not take over the source's.
    EXPECT_EQ (other->getRegistered(), (std::vector<KYRResettable*> { &foreign, &target }));
}

TEST (KYRResetter, RegistryOutlivesItsGraphWhileBlocksShareIt)
{
    std::vector<std::string> log;
    std::unique_ptr<LoggingBlock> block;
    {
        auto resetter = std::make_shared<KYRResetter>();
        block = std::make_unique<LoggingBlock> (KYRAudioSetupM (1, 16, 48000.0, resetter), "kept", log);
    }
    // the block's share keeps the registry alive; destroying the block releases it cleanly
    ASSERT_NE (block->getResetter(), nullptr);
    block->getResetter()->resetAll();
    EXPECT_EQ (log, (std::vector<std::string> { "kept" }));
    // The block now holds the last share, so the registry must still be alive while the block
    // takes itself off the list.
    block.reset();
}
