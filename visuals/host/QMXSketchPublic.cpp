/*
 * Runs one sketch between two threads: the message thread feeds it mouse, key and focus events and
 * leaves values to hand over, while the render thread builds, prepares and draws it.
 * setAudioParams creates or replaces the sketch, applyPendingState passes on the waiting state and
 * prepares a frame, and renderSketch then draws it. Edits that come back from the sketch become
 * parameter changes inside begin/end gestures, which are listed so they can still be ended when a
 * sketch is replaced mid-drag. mMutex guards the sketch and the gesture lists; it must be
 * recursive because setAudioParams calls pushAllStateToSketch while holding it.
 */
#include "visuals/host/QMXSketchPublic.h"

#include "definition/QMXAudioParameter.h"
#include "definition/QMXDeferredHostCalls.h"
#include "definition/QMXParameterHelpers.h"

#include <juce_opengl/juce_opengl.h>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace
{
QMXSketchPublic::Factory& defaultFactory()
{
    // A function-local static is built on first use, so a factory can be registered from another
    // file's static initialiser whatever the initialisation order.
    static QMXSketchPublic::Factory factory;
    return factory;
}

// Written as positive comparisons so that a NaN sample rate fails too. A layout with 0 inputs and
// 2 outputs is also refused and gets no sketch.
bool usable (const QMSketchAudioParams& p) noexcept
{
    return p.dspBlockSize > 0 && p.dspSampleRate > 0.0 && p.inputChannels > 0 && p.outputChannels > 0;
}
} // namespace

// The one key listener of the host: it forwards to whichever sketch exists when the key arrives, so
// a rebuilt sketch never leaves a listener behind.
class QMXSketchPublic::KeyForwarder : public juce::KeyListener
{
public:
    explicit KeyForwarder (QMXSketchPublic& owner) : mOwner (owner) {}

    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override
    {
        // Declared before the lock and therefore destroyed after the mutex is released. The other
        // methods that use both keep this order, so whatever the destructor does runs without the
        // mutex held by this scope.
        const QMXDeferredHostCalls hostCalls;
        const std::lock_guard<std::recursive_mutex> lock (mOwner.mMutex);
        return mOwner.mSketch != nullptr && mOwner.mSketch->keyPressed (key, origin);
    }

    bool keyStateChanged (bool isKeyDown, juce::Component* origin) override
    {
        const QMXDeferredHostCalls hostCalls;
        const std::lock_guard<std::recursive_mutex> lock (mOwner.mMutex);
        return mOwner.mSketch != nullptr && mOwner.mSketch->keyStateChanged (isKeyDown, origin);
    }

private:
    // The owner holds the forwarder in mKeyForwarder, so this reference stays valid for the
    // forwarder's whole life.
    QMXSketchPublic& mOwner;
};

juce::KeyListener& QMXSketchPublic::getKeyForwarder() const noexcept
{
    return *mKeyForwarder;
}

QMXSketchPublic::Factory QMXSketchPublic::getDefaultFactory() { return defaultFactory(); }

void QMXSketchPublic::setDefaultFactory (Factory factory)
{
    defaultFactory() = std::move (factory);
}

// An empty factory is replaced by a copy of the default one as it is now; a later
// setDefaultFactory does not reach hosts that already exist.
QMXSketchPublic::QMXSketchPublic (juce::AudioProcessor& processor, bool gpuEnabled, Factory factory)
    : juce::QMXFocusRing (-1), mGPUEnabled (gpuEnabled), mFactory (factory ? std::move (factory) : defaultFactory())
{
    mAudioParams.inputLayoutCode = mAudioParams.outputLayoutCode = -1;
    const auto& parameters = processor.getParameters();
    // Slots follow the processor's parameter order, which the sketch's parameter indices rely on.
    // Parameters beyond the first 62 are ignored, and one of another type leaves a null slot that
    // parameterAt refuses.
    for (int i = 0; i < QMXSketchAbstract::numParameters && i < parameters.size(); ++i)
        mParameters[static_cast<std::size_t> (i)] = dynamic_cast<juce::QMXAudioParameter*> (parameters[i]);

    mEdits.reserve (QMXSketchAbstract::numParameters);
    // Room for one begin and one end per parameter, 2 * 62 = 124, so ordinary events need no
    // allocation.
    mGestures.reserve (2 * QMXSketchAbstract::numParameters);
    mBegunGestures.reserve (QMXSketchAbstract::numParameters);
    mPostedEnds.reserve (QMXSketchAbstract::numParameters);
    setInterceptsMouseClicks (true, false);
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (true);
    ringData->modify ([] (Data& d) { d.outset = 2.5f; });

    mKeyForwarder = std::make_unique<KeyForwarder> (*this);
    addKeyListener (mKeyForwarder.get());
}

QMXSketchPublic::~QMXSketchPublic()
{
    // Removed first, so no key can reach the sketch through the forwarder while the host is being
    // taken apart.
    removeKeyListener (mKeyForwarder.get());
    const QMXDeferredHostCalls hostCalls;
    const std::lock_guard<std::recursive_mutex> lock (mMutex);
    endBegunGestures();
    // Posted ends must be finished here as well: once the host is gone, the queued callback finds
    // a null SafePointer and ends nothing.
    endPostedGestures();
    // The sketch goes before the messaging its displays subscribe to. Left to member destruction
    // the order would be reversed, since mMeterMessaging is declared after mSketch.
    mSketch.reset();
    mMeterMessaging.reset();
}

// ---- mouse and focus (message thread) ----------------------------------------------------------------

void QMXSketchPublic::route (int kind, const juce::MouseEvent& event, void (juce::Component::*parentHandler) (const juce::MouseEvent&))
{
    bool used = false;
    try
    {
        used = handleMouseEvent (kind, event);
    }
    catch (...)
    {
        // the edits applied before the failure stay; the event counts as unused
        used = false;
    }
    if (used)
        return;
    // A call through a pointer to a virtual member still dispatches virtually, so the parent's own
    // override runs, with the event moved into the parent's coordinates.
    if (auto* parent = getParentComponent())
        (parent->*parentHandler) (event.getEventRelativeTo (parent));
}

// The kind codes are shared with the sketchMouse handlers: 0 enter, 1 exit, 2 down, 3 up, 4 move,
// 5 drag. handleMouseEvent depends on 2 and 3 to track the button.
void QMXSketchPublic::mouseEnter (const juce::MouseEvent& e) { route (0, e, &juce::Component::mouseEnter); }
void QMXSketchPublic::mouseExit (const juce::MouseEvent& e) { route (1, e, &juce::Component::mouseExit); }
void QMXSketchPublic::mouseDown (const juce::MouseEvent& e) { route (2, e, &juce::Component::mouseDown); }
void QMXSketchPublic::mouseUp (const juce::MouseEvent& e) { route (3, e, &juce::Component::mouseUp); }
void QMXSketchPublic::mouseMove (const juce::MouseEvent& e) { route (4, e, &juce::Component::mouseMove); }
void QMXSketchPublic::mouseDrag (const juce::MouseEvent& e) { route (5, e, &juce::Component::mouseDrag); }

namespace
{
// Moves the control's event into host coordinates. Unlike route, it ignores whether a child used
// the event, so nothing is forwarded to the parent; exceptions end here.
template <typename Handler>
void routeFromControl (QMXSketchPublic& host, int kind, const juce::MouseEvent& event, Handler&& handle)
{
    try
    {
        handle (kind, event.getEventRelativeTo (&host));
    }
    catch (...)
    {
    }
}
} // namespace

void QMXSketchPublic::sketchMouseEnter (juce::QMXSketchControl&, const juce::MouseEvent& e)
{
    routeFromControl (*this, 0, e, [this] (int k, const juce::MouseEvent& ev) { handleMouseEvent (k, ev); });
}
void QMXSketchPublic::sketchMouseExit (juce::QMXSketchControl&, const juce::MouseEvent& e)
{
    routeFromControl (*this, 1, e, [this] (int k, const juce::MouseEvent& ev) { handleMouseEvent (k, ev); });
}
void QMXSketchPublic::sketchMouseDown (juce::QMXSketchControl&, const juce::MouseEvent& e)
{
    routeFromControl (*this, 2, e, [this] (int k, const juce::MouseEvent& ev) { handleMouseEvent (k, ev); });
}
void QMXSketchPublic::sketchMouseUp (juce::QMXSketchControl&, const juce::MouseEvent& e)
{
    routeFromControl (*this, 3, e, [this] (int k, const juce::MouseEvent& ev) { handleMouseEvent (k, ev); });
}
void QMXSketchPublic::sketchMouseMove (juce::QMXSketchControl&, const juce::MouseEvent& e)
{
    routeFromControl (*this, 4, e, [this] (int k, const juce::MouseEvent& ev) { handleMouseEvent (k, ev); });
}
void QMXSketchPublic::sketchMouseDrag (juce::QMXSketchControl&, const juce::MouseEvent& e)
{
    routeFromControl (*this, 5, e, [this] (int k, const juce::MouseEvent& ev) { handleMouseEvent (k, ev); });
}

void QMXSketchPublic::focusGained (FocusChangeType)
{
    mHasFocus.store (true);
}

void QMXSketchPublic::focusLost (FocusChangeType)
{
    mHasFocus.store (false);
    // The shape has to be cleared here because renderSketch returns before touching the ring once
    // focus is gone, which would leave the last ring in place.
    ringData->modify ([] (Data& d) { d.hasShape = 0; });
    const std::lock_guard<std::recursive_mutex> lock (mMutex);
    if (mSketch != nullptr)
        mSketch->mFocusChild.store (-1);
}

juce::QMXAudioParameter& QMXSketchPublic::parameterAt (std::uint32_t index) const
{
    // Covers both an index past 61 and a slot the constructor left null, so callers can use the
    // reference unchecked.
    if (index >= mParameters.size() || mParameters[index] == nullptr)
        throw std::out_of_range ("invalid array<T, N> subscript");
    return *mParameters[index];
}

void QMXSketchPublic::setParameterFromEdit (const KYRSketch::ParameterEdit& edit)
{
    // Looked up first, so a bad index throws before it reaches the conversion helpers below.
    auto& parameter = parameterAt (edit.parameterIndex);
    const unsigned index = edit.parameterIndex;
    float plain = snapParameterValue (index, denormaliseParameterValue (index, edit.normalisedValue));
    plain = snapParameterValue (index, plain);
    if (plain == 0.0f)
        plain = 0.0f;   // -0 becomes 0
    const float value = normaliseParameterValue (index, plain);
    // The parameter is set before its listeners are told, and both receive the snapped value
    // rather than the raw one from the edit.
    parameter.setValue (value);
    parameter.sendValueChangedMessageToListeners (value);
}

// Applies one event in three passes: begins, edits, then ends. A click that yields begin, edit and
// end for parameter 5 at once therefore still changes the value inside its gesture.
bool QMXSketchPublic::handleMouseEvent (int kind, const juce::MouseEvent& event)
{
    const QMXDeferredHostCalls hostCalls;
    const std::lock_guard<std::recursive_mutex> lock (mMutex);
    if (mSketch == nullptr)
        return false;

    // a failure part-way leaves nothing behind for the next event
    struct ClearLists
    {
        QMXSketchPublic& host;
        ~ClearLists()
        {
            host.mEdits.clear();
            host.mGestures.clear();
        }
    } clearLists { *this };

    // The sketch gets the event even when its edits are dropped below, so its own hover and drag
    // state keeps up, and the return value still tells route whether a child used it.
    const bool used = mSketch->mouseEvent (kind, event, mEdits, mGestures);
    if (kind == 2)
        mButtonDown = true;
    if (mMidiLearnActive || mDropUntilMouseUp)
    {
        mEdits.clear();
        mGestures.clear();
    }

    // Runs on both the normal and the failing exit. On mouse-up it ends whatever gestures are
    // still listed, and it lifts the drop flag only now, so that the release event's own edits
    // were still discarded above.
    const auto finishButton = [this, kind] {
        if (kind != 3)
            return;
        endBegunGestures();
        mButtonDown = false;
        mDropUntilMouseUp = false;
    };

    try
    {
        for (const auto& g : mGestures)
        {
            if (! g.begin)
                continue;
            parameterAt (g.parameterIndex).beginGesture (juce::QMXAudioParameter::mouseGesture);
            // Listed only after beginGesture has returned, so a begin that threw is not ended
            // later.
            mBegunGestures.push_back (g.parameterIndex);
        }
        for (const auto& edit : mEdits)
            setParameterFromEdit (edit);
        mEdits.clear();
        for (const auto& g : mGestures)
        {
            if (g.begin)
                continue;
            // An end is passed on only if its begin is still listed; setMidiLearnActive or
            // postBegunGestureEnds may have taken it already, and the host must not get a second
            // end. The entry is erased before endGesture, so a throw there does not make
            // finishButton repeat it.
            const auto begun = std::find (mBegunGestures.begin(), mBegunGestures.end(), g.parameterIndex);
            if (begun == mBegunGestures.end())
                continue;
            mBegunGestures.erase (begun);
            parameterAt (g.parameterIndex).endGesture (juce::QMXAudioParameter::mouseGesture);
        }
        mGestures.clear();
    }
    catch (...)
    {
        finishButton();
        throw;
    }
    finishButton();
    return used;
}

void QMXSketchPublic::applySketchEdits (const juce::StringArray& files, int x, int y)
{
    const QMXDeferredHostCalls hostCalls;
    const std::lock_guard<std::recursive_mutex> lock (mMutex);
    if (mSketch == nullptr)
        return;
    // A local list, apart from the mEdits that mouse events reuse. Each edit gets a programmatic
    // gesture with a guard scoped to one loop pass; it never enters mBegunGestures, so mouse-up
    // handling leaves it alone.
    std::vector<KYRSketch::ParameterEdit> edits;
    mSketch->filesDropped (files, x, y, edits);
    if (mMidiLearnActive)
        edits.clear();
    for (const auto& edit : edits)
    {
        auto& parameter = parameterAt (edit.parameterIndex);
        parameter.beginGesture (juce::QMXAudioParameter::programmaticGesture);
        const juce::QMXAudioParameter::GestureGuard guard (&parameter, juce::QMXAudioParameter::programmaticGesture);
        setParameterFromEdit (edit);
    }
}

void QMXSketchPublic::setMidiLearnActive (bool active)
{
    const QMXDeferredHostCalls hostCalls;
    const std::lock_guard<std::recursive_mutex> lock (mMutex);
    // Gestures are ended on the switch from off to on only; repeating the current mode changes
    // nothing.
    if (active && ! mMidiLearnActive)
        endBegunGestures();
    // the drag under way began no gesture while learn was on: its remaining edits must not reach the host
    if (! active && mMidiLearnActive && mButtonDown)
        mDropUntilMouseUp = true;
    mMidiLearnActive = active;
}

void QMXSketchPublic::endBegunGestures()
{
    // Callers hold mMutex. Each index passed parameterAt when its gesture began, so the lookup is
    // expected to succeed again.
    for (const auto index : mBegunGestures)
        parameterAt (index).endGesture (juce::QMXAudioParameter::mouseGesture);
    mBegunGestures.clear();
}

// Called while the render thread replaces the sketch, so the ends are queued for the message
// thread instead of being sent from here.
void QMXSketchPublic::postBegunGestureEnds()
{
    if (mBegunGestures.empty())
        return;
    // Kept apart from mBegunGestures so that a late callback cannot end gestures of a newer drag.
    // Appending matters when two rebuilds happen before the first callback: that one ends
    // everything and the second finds an empty list.
    mPostedEnds.insert (mPostedEnds.end(), mBegunGestures.begin(), mBegunGestures.end());
    mBegunGestures.clear();
    juce::Component::SafePointer<QMXSketchPublic> safe (this);
    juce::MessageManager::callAsync ([safe] {
        if (auto* host = safe.getComponent())
        {
            const QMXDeferredHostCalls hostCalls;
            const std::lock_guard<std::recursive_mutex> lock (host->mMutex);
            host->endPostedGestures();
        }
    });
}

void QMXSketchPublic::endPostedGestures()
{
    for (const auto index : mPostedEnds)
        parameterAt (index).endGesture (juce::QMXAudioParameter::mouseGesture);
    mPostedEnds.clear();
}

// ---- render thread ---------------------------------------------------------------------------------

void QMXSketchPublic::setAudioParams (const QMSketchAudioParams& params, std::weak_ptr<MeterMessaging> weakMessaging)
{
    auto messaging = weakMessaging.lock();
    const std::lock_guard<std::recursive_mutex> lock (mMutex);
    // The cheap exit for repeated calls with unchanged facts, whether they produced a sketch or
    // failed. A different messaging object forces a rebuild even if the parameters are equal.
    if (messaging == mMeterMessaging
        && ((mSketch != nullptr && params == mAudioParams) || (mHasFailedParams && params == mFailedParams)))
        return;

    try
    {
        // Subscriptions are dropped before the old sketch is destroyed, so dispatch cannot call
        // into displays that no longer exist.
        if (mMeterMessaging != nullptr)
            mMeterMessaging->clearSubscriptions();
        if (messaging != nullptr && messaging != mMeterMessaging)
            messaging->clearSubscriptions();
        // Stored before any step that can fail; otherwise the comparison at the top would not
        // match next time and a failed build would be retried.
        mMeterMessaging = messaging;

        // The old sketch will not see the mouse-up that would have closed its gestures, so their
        // ends are arranged before it goes.
        postBegunGestureEnds();
        mSketch.reset();
        mHasFailedParams = false;
        if (! usable (params))
        {
            // Unusable facts are recorded like a failed build, so the same facts return early next
            // time. The host simply has no sketch until they change.
            mFailedParams = params;
            mHasFailedParams = true;
            return;
        }
        if (! mFactory)
            throw std::logic_error ("no sketch factory");
        auto sketch = mFactory ({ 826, 428, mGPUEnabled }, params, messaging.get());
        if (sketch == nullptr)
            throw std::logic_error ("the sketch factory made no sketch");
        mSketch = std::move (sketch);
        if (messaging != nullptr)
            messaging->open();
        mSketch->addSketchComponents (mSketchComponents);
        mRefreshSketch = 1;
        // A new sketch needs all the state at once, because the pending flags may have been
        // consumed for the previous one.
        pushAllStateToSketch();
        mAudioParams = params;
    }
    catch (...)
    {
        // remembered, so the next frames with the same facts do not try again
        mSketch.reset();
        // A build that failed part-way may already have subscribed displays that are now
        // destroyed.
        if (mMeterMessaging != nullptr)
            mMeterMessaging->clearSubscriptions();
        mFailedParams = params;
        mHasFailedParams = true;
    }
}

void QMXSketchPublic::dispatchMeterData()
{
    try
    {
        // Reads the pointer without the mutex, which relies on running on the same thread as
        // setAudioParams, where it is replaced.
        if (mMeterMessaging != nullptr)
            mMeterMessaging->dispatch();
    }
    catch (...)
    {
    }
}

std::uint64_t QMXSketchPublic::getMeterDispatchFailures() const
{
    // The mutex is not mutable, so the const getter casts to lock it. The count belongs to the
    // messaging held now and starts over when that is replaced.
    auto* self = const_cast<QMXSketchPublic*> (this);
    const std::lock_guard<std::recursive_mutex> lock (self->mMutex);
    return mMeterMessaging != nullptr ? mMeterMessaging->getCallbackFailures() : 0;
}

void QMXSketchPublic::applyPendingState (juce::OpenGLContext& context)
{
    applyPendingState (&context);
}

void QMXSketchPublic::handOverLanguage()
{
    for (auto& child : mSketch->mChildren)
    {
        // Callers hold mMutex and have checked mSketch. Writing the field triggers nothing by
        // itself, hence the redraw flag.
        child->mLanguage = mPendingLanguage.get();
        child->mNeedsRedraw = 1;
    }
}

void QMXSketchPublic::handOverEnablement()
{
    if (const auto* newest = mEnablementBuffer.read())
        mSketch->setParameterEnablement (*newest);
}

void QMXSketchPublic::applyPendingState (juce::OpenGLContext* context)
{
    // the render pass holds the lock, so the message thread's mouse and focus handlers never change
    // child state while it is being prepared or drawn
    const std::lock_guard<std::recursive_mutex> lock (mMutex);
    if (mSketch == nullptr)
        return;
    auto& sketch = *mSketch;
    // Clears the flag before the value is read; the acquire pairs with the release in
    // Pending::set. If a set lands in between, this pass already reads the newer value and the
    // next pass applies it once more, so no update is lost.
    const auto take = [] (auto& pending) { return pending.pending.exchange (false, std::memory_order_acq_rel); };

    if (take (mPendingAdvancedOpen))
    {
        sketch.mAdvancedOpen.store (mPendingAdvancedOpen.get());
        sketch.advancedPaneChanged();
    }
    if (take (mPendingLanguage))
        handOverLanguage();
    if (take (mPendingDarkMode))
        sketch.setDarkMode (mPendingDarkMode.get());
    if (take (mPendingFocusedId))
        sketch.setFocusedId (mPendingFocusedId.get());
    if (take (mPendingMetering))
        sketch.setMeteringEnabled (mPendingMetering.get());
    if (take (mPendingKeyboardEntry))
        for (auto& child : sketch.mChildren)
            child->mDoubleClickEntry = mPendingKeyboardEntry.get() == 1 ? 1 : 0;
    if (mTransport.changed != 0)
    {
        mTransport.changed = 0;
        sketch.setTransport (mTransport.value);
    }
    if (mEnablementPending.exchange (false))
        handOverEnablement();
    // Runs on every pass, with false when no pair changed. The flag is cleared before the pairs
    // are read, so a value arriving meanwhile raises it again for the next pass.
    sketch.applyParameterValues (mValuesChanged.exchange (false), mPendingValues);
    // Comes last so that the children are prepared with all the state applied above.
    sketch.prepareFrame (context, mRefreshSketch != 0);
    mRefreshSketch = 0;
}

void QMXSketchPublic::pushAllStateToSketch()
{
    const std::lock_guard<std::recursive_mutex> lock (mMutex);
    if (mSketch == nullptr)
        return;
    // Reads the values without clearing their pending flags, so a flag still set makes
    // applyPendingState apply the same value once more.
    auto& sketch = *mSketch;
    sketch.mAdvancedOpen.store (mPendingAdvancedOpen.get());
    sketch.advancedPaneChanged();
    sketch.setFocusedId (mPendingFocusedId.get());
    sketch.setMeteringEnabled (mPendingMetering.get());
    for (auto& child : sketch.mChildren)
        child->mDoubleClickEntry = mPendingKeyboardEntry.get() == 1 ? 1 : 0;
    sketch.setTransport (mTransport.value);
    sketch.setDarkMode (mPendingDarkMode.get());
    handOverLanguage();
    handOverEnablement();
}

void QMXSketchPublic::renderSketch()
{
    const std::lock_guard<std::recursive_mutex> lock (mMutex);
    if (mSketch == nullptr)
        return;
    auto& sketch = *mSketch;
    // The full int range lets children of any z through.
    sketch.renderToTarget (nullptr, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    sketch.mValueAnimator.advanceFrame();
    // Cleared only after rendering, so a forced render covers the whole frame just drawn.
    sketch.mForceRender = 0;
    if (! mHasFocus.load())
        return;

    const int index = sketch.mFocusChild.load();
    if (index < 0 || index >= static_cast<int> (sketch.mChildren.size()))
    {
        setRingShape (0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0);
        return;
    }
    auto& child = *sketch.mChildren[static_cast<std::size_t> (index)];
    const auto bounds = child.getFocusBounds();
    const auto& origin = child.mElement->bounds;
    // Focus bounds are local to the child, so the element origin and the pane shift are added: 4 +
    // 500 with a shift of 360 gives x = 864. The pane slides sideways, so y takes no shift.
    setRingShape (bounds.x + origin.x + sketch.childOffsetX (child), bounds.y + origin.y, bounds.width, bounds.height,
                  bounds.cornerRadius, bounds.colour);
}

void QMXSketchPublic::setTransport (double position, double tempo)
{
    // Takes no lock: mTransport is written and read on the render thread.
    mTransport.set ({ position, tempo });
}

// ---- hand-overs (message thread) -------------------------------------------------------------------

void QMXSketchPublic::setAdvancedPaneOpen (bool open) { mPendingAdvancedOpen.set (open); }
void QMXSketchPublic::setLanguage (int language) { mPendingLanguage.set (language); }
void QMXSketchPublic::setDarkMode (int mode) { mPendingDarkMode.set (mode); }
void QMXSketchPublic::setMeteringEnabled (bool enabled) { mPendingMetering.set (enabled); }
void QMXSketchPublic::setKeyboardEntryMode (int mode) { mPendingKeyboardEntry.set (mode); }
void QMXSketchPublic::setFocusedControl (int id) { mPendingFocusedId.set (id); }

void QMXSketchPublic::setParameterValue (int index, float value, float earlierValue)
{
    if (index < 0 || index >= QMXSketchAbstract::numParameters)
        return;
    // Both values travel in one atomic word, so the render thread cannot pair a value with the
    // earlier value of another call. Repeating an identical pair raises no flag.
    const auto bits = QMXSketchAbstract::packPair (value, earlierValue);
    if (mPendingValues[static_cast<std::size_t> (index)].exchange (bits) != bits)
        mValuesChanged.store (true);
}

void QMXSketchPublic::setParameterEnablement (int elementId, int controllingParameter, bool disabled)
{
    auto& controls = mEnablement[elementId];
    const auto found = controls.find (controllingParameter);
    // An element can have several controlling parameters, each with its own entry. The first
    // report for a pair always goes through, even when it says false; repeats stop here.
    if (found != controls.end() && found->second == disabled)
        return;
    controls[controllingParameter] = disabled;
    // The whole map is copied because the render thread reads only the buffer, never mEnablement.
    // The flag follows the commit, so a pass that sees it finds the new data.
    mEnablementBuffer.getStaged() = mEnablement;
    mEnablementBuffer.commit();
    mEnablementPending.store (true);
}
