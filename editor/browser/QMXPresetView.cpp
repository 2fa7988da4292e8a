/*
 * Runs the preset panel: a viewport whose list is replaced as a whole when presets are loaded or
 * the look changes, under a toolbar and three buttons. Buttons, keys and the row menu lead to
 * makeDefault(), which calls the controller, or to signals that ask the owner for a dialog or to
 * close. Menu results and dialog requests carry a uuid rather than an index, because a reload may
 * move presets while a menu is open. A change of the current preset scrolls its row into view.
 */
#include "editor/browser/QMXPresetView.h"

#include "editor/browser/QMXPresetModalSettings.h"
#include "gui/core/QMXShowingCache.h"
#include "gui/widgets/QMXPopupMenu.h"
#include "processor/state/QMXPresetController.h"
#include "processor/state/QMXPresetFile.h"

namespace juce
{
namespace
{
constexpr std::uint32_t textColourId = 0x3000005;

// One shower is shared by all panels. While it is empty, showPresetMenu() falls back to JUCE's own
// asynchronous menu.
QMXPresetView::MenuShower& menuShower()
{
    static QMXPresetView::MenuShower shower;
    return shower;
}

// Numbering starts at 1 because PopupMenu reports 0 when it is dismissed without a choice.
enum MenuItem : int
{
    makeDefaultItem = 1,
    editItem = 2,
    updateItem = 3,
    deleteItem = 4
};
} // namespace

QMXPresetView::QMXPresetView (std::shared_ptr<QMXPresetController> controller)
    : mToolbar (std::make_shared<QMXPresetToolbar>()),
      mButtons { { { 0, nullptr, "\xee\x88\xbb" }, { 0, nullptr, "\xee\x84\x84" }, { 1, nullptr, "\xee\xa4\x86" } } },
      mController (std::move (controller))
{
    mPainter = std::make_shared<Painter> (scaffold);
    setPainter (mPainter);
    setInterceptsMouseClicks (true, true);
    setWantsKeyboardFocus (false);

    // The bound true becomes rebuildList()'s async argument, so the list is not replaced while the
    // signal is still being sent.
    mController->onPresetsLoaded.connect (this, &QMXPresetView::rebuildList, true);
    // once here rather than at every rebuild: the panel outlives its lists
    mController->onPresetIndexChanged.connect (this, &QMXPresetView::currentPresetChanged);

    mViewport.showHorizontalBar = false;
    mViewport.showVerticalBar = true;
    addAndMakeVisible (mViewport);

    // Has to come before the connections below, since it creates the buttons.
    styleButtons();
    mButtons[0].button->clicked.connect (this, &QMXPresetView::showNewPresetDialog);
    mButtons[1].button->clicked.connect (this, &QMXPresetView::showCurrentPresetMenu);
    mButtons[2].button->clicked.connect (this, &QMXPresetView::requestClose);

    // Added after the viewport so that the toolbar's shadow lies over the list, with the buttons
    // over the toolbar.
    addChild (mToolbar, true);
    for (const auto& slot : mButtons)
        addChild (slot.button, true);

    rebuildList (false);
}

QMXPresetView::~QMXPresetView()
{
    // An AsyncUpdater must not be destroyed with an update still pending.
    cancelPendingUpdate();
    mViewport.setViewedComponent (nullptr);
}

void QMXPresetView::styleButtons()
{
    static const char* const tooltips[] { "Create New Preset", "Preset Menu", "Close" };
    for (int i = 0; i < 3; ++i)
    {
        auto& slot = mButtons[static_cast<std::size_t> (i)];
        // Created on the first call only. Later calls restyle the same button, so its click
        // connection and its place among the children stay intact.
        if (slot.button == nullptr)
            slot.button = std::make_shared<QMXTextButton> (i, 1);
        auto& button = *slot.button;
        button.setText (slot.glyph, QMXTextStyle (3, i == 1 ? 17.0f : 15.0f, getColour (textColourId), 1, 0xff111111u, 0.0f));
        button.setShape (QMXTextButton::roundedRectangle);
        button.cycleOnClick = false;
        button.setWantsKeyboardFocus (false);
        button.setTooltipText (tooltips[i]);
    }
}

void QMXPresetView::rebuildList (bool async)
{
    if (async)
    {
        triggerAsyncUpdate();
        return;
    }
    auto list = std::make_shared<QMXPresetComponent> (mController);
    list->setWantsKeyboardFocus (true);
    // Every rebuild makes new headers, so their signals have to be connected again.
    for (const auto& header : list->getHeaders())
        header->mRowMenuRequested.connect (this, &QMXPresetView::rowMenuRequested);
    mViewport.setViewedComponent (list);
    // the old list goes only now, after the viewport let go of it
    mList = std::move (list);
    // Before the panel has a width there is nothing to lay out; resized() does it later.
    if (getWidth() > 0)
    {
        mList->layoutForWidth (getWidth());
        scrollToCurrent();
    }
    // JUCE expects a component to be showing when it takes the focus, so a hidden panel leaves it
    // alone.
    if (mList->isShowing())
        mList->grabKeyboardFocus();
    markChildrenNeedRepaint();
}

void QMXPresetView::handleAsyncUpdate()
{
    rebuildList (false);
}

void QMXPresetView::currentPresetChanged (unsigned index)
{
    scrollToPreset (index);
}

void QMXPresetView::scrollToCurrent()
{
    if (mController->hasCurrentPreset())
        scrollToPreset (mController->getCurrentIndex());
}

// Finds the row through its section and moves the list no further than needed. For a view from 100
// to 300, a row at 290 with height 22 ends at 312, so the view moves to 312 - 200 = 112. A row at
// 40 lies above the view, which then moves to 40.
void QMXPresetView::scrollToPreset (unsigned presetIndex)
{
    if (mList == nullptr)
        return;
    int rowTop = 0, rowHeight = 0;
    const auto& presets = mController->getPresets();
    const auto& headers = mList->getHeaders();
    // Between a load and its queued rebuild the list can be older than the controller's presets,
    // so both indices are checked before use.
    if (presetIndex < presets.size() && presets[presetIndex].sectionIndex < headers.size())
    {
        const auto& header = *headers[presets[presetIndex].sectionIndex];
        for (const auto& row : header.getRows())
            if (row->getIndex() == presetIndex)
            {
                // The row's position is relative to its header, so the header's own position is
                // added to get a position in the list.
                rowTop = row->getY() + header.getY();
                rowHeight = row->getHeight();
                break;
            }
    }
    const auto& area = mViewport.getVisibleArea();
    const int viewY = area[1], viewHeight = area[3];
    int newY = viewY;
    // The lower edge is tested first, so a row that reaches below the view is aligned with the
    // bottom. A row already in full view returns without moving.
    if (rowTop + rowHeight > viewY + viewHeight)
        newY = rowTop + rowHeight - viewHeight;
    else if (rowTop >= viewY)
        return;
    else
        newY = rowTop;
    mList->setTopLeftPosition (mViewport.clampViewPosition ({ 0, newY }));
}

void QMXPresetView::rowMenuRequested (std::string uuid)
{
    showPresetMenu (uuid);
}

void QMXPresetView::setMenuShower (MenuShower shower)
{
    menuShower() = std::move (shower);
}

void QMXPresetView::showPresetMenu (KYRChecked<std::string> uuid)
{
    const bool fromRow = uuid.isValid();
    unsigned index = 0;
    std::string identifier;
    if (fromRow)
    {
        // The preset may have gone since the row was made; no menu is shown then.
        const auto found = mController->findPresetIndex (String::fromUTF8 (uuid.get().c_str()));
        if (! found)
            return;
        index = found.get();
        identifier = uuid.get();
    }
    else
    {
        if (! mController->hasCurrentPreset() || mController->getCurrentIndex() >= mController->getPresets().size())
            return;
        index = mController->getCurrentIndex();
        identifier = mController->getLastPresetRecorded().toStdString();
    }
    // This reference is used only while the menu is built. The callback keeps a copy of the uuid
    // instead, since the preset list may change before the answer comes.
    const auto& preset = mController->getPresets()[index];

    PopupMenu menu;
    QMXPopupMenu::addHeader (menu, String::fromUTF8 ("\xe2\x80\x9c") + preset.name + String::fromUTF8 ("\xe2\x80\x9d"));
    menu.addItem (makeDefaultItem, "Make Default");
    // Only user presets can be edited, updated or deleted; the others offer just the default
    // entry.
    if (preset.source == QMXPresetFiles::userSource)
    {
        menu.addItem (editItem, "Edit");
        menu.addItem (updateItem, "Update");
        menu.addItem (deleteItem, "Delete");
    }
    // Sent after the early returns, so true always comes with a menu. handlePresetMenuResult()
    // sends the matching false.
    mMenuShown.emit (true);

    auto options = PopupMenu::Options().withMaximumNumColumns (1).withStandardItemHeight (22);
    // An empty rectangle at the mouse position makes the row menu open at the pointer, while the
    // other menu hangs from its button.
    if (fromRow)
        options = options.withTargetComponent (this).withTargetScreenArea (
            Rectangle<int> (Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt(), {}));
    else
        options = options.withTargetComponent (mButtons[1].button.get());

    // The panel can be deleted while the menu is open; the safe pointer then gives null and the
    // result is dropped.
    Component::SafePointer<QMXPresetView> safe (this);
    std::function<void (int)> done = [safe, identifier] (int result) { handlePresetMenuResult (result, safe.getComponent(), identifier); };
    if (menuShower())
        menuShower() (menu, options, std::move (done));
    else
        menu.showMenuAsync (options, std::move (done));
}

// Static, so that it can be called when the panel is already gone. A dismissed menu also comes
// through here, which lets listeners learn that it closed.
void QMXPresetView::handlePresetMenuResult (int result, QMXPresetView* view, std::string uuid)
{
    if (view == nullptr)
        return;
    view->mMenuShown.emit (false);
    const auto identifier = String::fromUTF8 (uuid.c_str());
    switch (result)
    {
        case makeDefaultItem: view->makeDefault (uuid); break;
        case editItem: view->requestDialog (QMXPresetModalKind::edit, identifier); break;
        case updateItem: view->requestDialog (QMXPresetModalKind::update, identifier); break;
        case deleteItem: view->requestDialog (QMXPresetModalKind::remove, identifier); break;
        default: break;
    }
    view->stopButtonAnimations();
}

void QMXPresetView::requestDialog (int kind, const String& uuid)
{
    auto settings = makePresetModalSettings (kind);
    settings.values[QMXPresetModalKey::presetUuid] = uuid;
    mDialogRequested.emit (settings);
}

void QMXPresetView::makeDefault (std::string uuid)
{
    // The uuid is turned into an index only now, so it fits the controller's present list. An
    // unknown uuid changes nothing.
    const auto index = mController->findPresetIndex (String::fromUTF8 (uuid.c_str()));
    if (! index)
        return;
    try
    {
        mController->setDefaultPreset (index.get());
    }
    catch (const std::exception&)
    {
        // the user file could not be written: the controller kept the old default, and so does the mark
    }
}

void QMXPresetView::showNewPresetDialog()
{
    mDialogRequested.emit (makePresetModalSettings (QMXPresetModalKind::save));
}

void QMXPresetView::showCurrentPresetMenu()
{
    showPresetMenu ({});
}

void QMXPresetView::requestClose()
{
    mCloseRequested.emit();
}

void QMXPresetView::stopButtonAnimations()
{
    for (const auto& slot : mButtons)
        if (slot.button != nullptr)
            slot.button->stopAnimations();
}

void QMXPresetView::setVisible (bool shouldBeVisible)
{
    if (shouldBeVisible)
    {
        stopButtonAnimations();
        // the files are read anew each time, so edits made outside the plug-in show up
        mController->loadPresets();
    }
    // If the load fires its signal, the rebuild is only queued. The panel is thus made visible
    // first, and the new list can take the focus.
    QMXMetaComponentWithBackground::setVisible (shouldBeVisible);
}

void QMXPresetView::lookAndFeelChanged()
{
    markChildrenNeedRepaint();
    styleButtons();
    // Rows read their text colour during layout, so a new list is needed to show the new colours.
    rebuildList (false);
}

// Escape, 'n' and 'f' work whatever preset is current. The remaining keys need a current preset
// from the user's own files. Returning false leaves the key for others to handle.
bool QMXPresetView::keyPressed (const KeyPress& key)
{
    if (key.getKeyCode() == KeyPress::escapeKey)
    {
        mCloseRequested.emit();
        return true;
    }
    const auto character = key.getTextCharacter();
    if (character == 'n')
    {
        showNewPresetDialog();
        return true;
    }
    if (character == 'f')
    {
        makeDefault (mController->getLastPresetRecorded().toStdString());
        return true;
    }
    const auto& presets = mController->getPresets();
    // The range check comes before the presets are indexed, as the current index may lie beyond
    // the list.
    if (! mController->hasCurrentPreset() || mController->getCurrentIndex() >= presets.size()
        || presets[mController->getCurrentIndex()].source != QMXPresetFiles::userSource)
        return false;
    const auto uuid = mController->getLastPresetRecorded();
    if (character == 'e')
        requestDialog (QMXPresetModalKind::edit, uuid);
    else if (character == 'u')
        requestDialog (QMXPresetModalKind::update, uuid);
    else if (key.getKeyCode() == KeyPress::backspaceKey || key.getKeyCode() == KeyPress::deleteKey)
        requestDialog (QMXPresetModalKind::remove, uuid);
    else
        return false;
    return true;
}

void QMXPresetView::resized()
{
    const int w = getWidth(), h = getHeight();
    // Twice the bar's height leaves room for the shadow below it. The viewport starts at one bar
    // height, so the toolbar's lower half overlaps the list.
    mToolbar->setBounds (0, 0, w, 2 * QMXPresetToolbar::barHeight);
    int left = 0, right = 0;
    for (const auto& slot : mButtons)
    {
        // Left buttons sit at x = 2 and 26. In a panel 400 wide the right one sits at 400 - 24 + 2
        // = 378 and ends at 398, which leaves the same margin of 2.
        if (slot.side == 0)
            slot.button->setBounds (2 + 24 * left++, 2, 20, 20);
        else
            slot.button->setBounds (w - 24 - 24 * right++ + 2, 2, 20, 20);
    }
    mViewport.setBounds (0, QMXPresetToolbar::barHeight, w, std::max (0, h - QMXPresetToolbar::barHeight));
    if (mList != nullptr)
    {
        mList->layoutForWidth (w);
        // A new width changes how rows wrap and so their heights; the current row has to be found
        // again after the layout.
        scrollToCurrent();
    }
}

bool QMXPresetView::updateAnimations (bool force)
{
    const bool children = QMXMetaComponent::updateAnimations (force);
    // Worked out before the || below, so an animating child cannot keep the list from being
    // updated. force lets a hidden list through but is not passed on to it.
    const bool list = mList != nullptr && (QMXShowingCache::isShowing (*this) || force) && mList->updateAnimations (false);
    return children || list;
}

QMXPresetView::Painter::Painter (std::shared_ptr<QMXSkiaComponent::Scaffold> scaffold) : QMXScaffoldPainter (scaffold) {}

void QMXPresetView::Painter::paint (kyr::canvas::QMXCanvas* canvas)
{
    const auto scaffold = lockScaffold();
    if (canvas == nullptr || scaffold == nullptr)
        return;
    // Alpha 242 of 255 lets a little of what lies behind the panel show through.
    canvas->drawColor ((scaffold->getColour (0x3000008) & 0x00ffffffu) | (242u << 24), kyr::canvas::QMXBlendMode::srcOver);
}
} // namespace juce
