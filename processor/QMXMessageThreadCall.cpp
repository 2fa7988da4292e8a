/*
 * Runs the stored job inline or posts it as a JUCE async update, depending on the calling thread.
 */
#include "processor/QMXMessageThreadCall.h"

QMXMessageThreadCall::QMXMessageThreadCall (std::function<void()> job) : mJob (std::move (job)) {}

// mJob is destroyed before the AsyncUpdater base, so a pending update has to be cancelled here.
QMXMessageThreadCall::~QMXMessageThreadCall() { cancelPendingUpdate(); }

bool QMXMessageThreadCall::onMessageThread()
{
    const auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    return messageManager == nullptr || messageManager->isThisTheMessageThread();
}

void QMXMessageThreadCall::request()
{
    if (onMessageThread())
        mJob();
    else
        triggerAsyncUpdate();
}

void QMXMessageThreadCall::handleAsyncUpdate() { mJob(); }
