/*
 * Walks from a component up to its top parent and asks that parent's window whether it is
 * minimised, through the calling thread's open cache if there is one. The outermost cache on a
 * thread registers itself in openCache and clears it when destroyed.
 */
#include "gui/core/QMXShowingCache.h"

namespace
{
thread_local QMXShowingCache* openCache = nullptr;
} // namespace

QMXShowingCache::QMXShowingCache() noexcept : mOutermost (openCache == nullptr)
{
    if (mOutermost)
        openCache = this;
}

QMXShowingCache::~QMXShowingCache()
{
    if (mOutermost)
        openCache = nullptr;
}

bool QMXShowingCache::isShowing (const juce::Component& component)
{
    const auto* top = &component;
    for (;;)
    {
        if (! top->isVisible())
            return false;
        const auto* parent = top->getParentComponent();
        if (parent == nullptr)
            break;
        top = parent;
    }
    auto* peer = top->getPeer();
    if (peer == nullptr)
        return false;
    return openCache != nullptr ? ! openCache->isMinimised (*peer) : ! peer->isMinimised();
}

bool QMXShowingCache::isMinimised (juce::ComponentPeer& peer)
{
    for (std::size_t i = 0; i < mCount; ++i)
        if (mEntries[i].peer == &peer)
            return mEntries[i].minimised;
    const bool minimised = peer.isMinimised();
    // With four windows stored, a fifth is answered but not kept, so the next call asks it again.
    if (mCount < mEntries.size())
        mEntries[mCount++] = { &peer, minimised };
    return minimised;
}
