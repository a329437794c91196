/*
 * Builds the window's controls once, wires each to its action and then serves the window's events:
 * layout, painting, keys, file drops and the tools menu. The constructor makes the controls before
 * it loads the fields, sets the size and starts two timers, because the later steps work on
 * controls that must already exist. Layout gathers captions and visibility, asks EditorLayout for
 * rectangles and applies them; paint draws the bands, the brand and the bar hint behind the
 * controls. The songs library arrives later through setSongs, so code that uses it tests for null
 * first. Processor settings shared with other threads are touched only inside short settingsLock
 * scopes.
 */
#include "QuorbelEditor.h"

#include "BeatBoxMic.h"
#include "BeatBoxNameSheet.h"
#include "BeatBoxRun.h"
#include "BeatBoxSheet.h"
#include "BeatBoxStrip.h"
#include "ChartKinds.h"
#include "ChartListen.h"
#include "ChartRhythmEditor.h"
#include "ChordPalette.h"
#include "EditorLayout.h"
#include "EditorStyle.h"
#include "Licences.h"
#include "PageView.h"
#include "Skin.h"
#include "SongPanel.h"

using namespace editorstyle;

namespace
{

// About six ticks a second (1000 / 166), against about thirty a second for the follow timer below.
constexpr int kTickMs = 166;
constexpr int kFollowMs = 33;
// Six characters leave room for a tempo such as 120.25.
constexpr int kTempoChars = 6;
constexpr auto kVersion = "1.9.1";

// A TextEditor applies its font and text colour to text added afterwards, so this runs before
// loadFields puts text in.
void styleField (juce::TextEditor& field)
{
    field.setColour (juce::TextEditor::backgroundColourId, skin::ground);
    field.setColour (juce::TextEditor::outlineColourId, skin::stroke);
    field.setColour (juce::TextEditor::textColourId, skin::text);
    field.setFont (skin::body (16.0f));
    field.setIndents (8, 6);
}

// Needed for literals holding characters outside ASCII, such as the arrow and the minus sign:
// juce::String's plain char constructor expects ASCII and would not read their bytes as UTF-8.
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

// The follow timer: a timer of its own so the page moves at 33 ms while the tick stays at 166 ms.
class FollowTicker final : public juce::Timer
{
public:
    // Keeps only a reference, so the editor must outlive the ticker; the editor's destructor
    // resets it early for that reason.
    explicit FollowTicker (QuorbelEditor& owner) : editor (owner) {}
    void timerCallback() override { editor.followTick(); }

private:
    QuorbelEditor& editor;
};

} // namespace

QuorbelEditor::QuorbelEditor (QuorbelProcessor& owner, editorclock::Clock clockToUse, QuorbelUpdater::Config updates)
    : juce::AudioProcessorEditor (owner), processorRef (owner), clock (std::move (clockToUse)),
      updateConfig (std::move (updates))
{
    // Alerts and menus are windows of their own and draw with the default look: while a window is open
    // that is this one.
    setLookAndFeel (&look.get());
    juce::LookAndFeel::setDefaultLookAndFeel (&look.get());
    chooser = systemFileChoosing();
    buildControls();

    updateZoomLabel();
    loadFields();
    selectType (1);

    setResizable (true, true);
    setResizeLimits (1000, 680, 2600, 2000);
    // Changing the size calls resized(), which returns without placing the controls until they
    // exist. This therefore comes after buildControls, and after selectType, whose kind is an
    // input of the layout.
    setSize (1320, 880);

    seenRestores = processorRef.restores.load();
    startTimer (kTickMs);
    followTicker = std::make_unique<FollowTicker> (*this);
    followTicker->startTimer (kFollowMs);

    syncSongButtons();
    bars = OstrelChart::barsOf (processorRef.currentSong(), metaCopy());
    attachRecording();
    syncPlayButton();

    // The app asks quietly at its first window; the plug-in never asks by itself.
    if (processorRef.isApp() && ! checkedThisLaunch)
    {
        // The flag is static, so a second window opened in the same process does not ask again.
        // The false passed below marks the quiet check; the CHECK FOR UPDATES button passes true.
        checkedThisLaunch = true;
        QuorbelUpdater::checkNow (kVersion, false, updateConfig);
    }
}

QuorbelEditor::~QuorbelEditor()
{
    // The top-level window can outlive this editor, so its key listener goes first and no key can
    // arrive during the teardown. HolderKeys detaches again in its own destructor, which then does
    // nothing.
    holderKeys.attach (nullptr);
    closeBeatBox();
    // Stops the 33 ms callbacks into the editor before the members they could use are destroyed.
    followTicker.reset();
    if (songs != nullptr)
        songs->closing();
    setLookAndFeel (nullptr);
    // The look is shared between open windows. With two open the count is 2 and the default stays
    // for the other one; the last window sees 1 and clears the default, because the look is
    // deleted when this window's own pointer goes.
    if (look.getReferenceCount() == 1)
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

// Runs once, from the constructor. Order matters in places: buttons held by pointer are made
// before the tables that list them, and a child added later lies in front of earlier ones, so the
// page view is at the back.
void QuorbelEditor::buildControls()
{
    pageView = std::make_unique<PageView> (clock);
    pageView->onZoom = [this] { updateZoomLabel(); };
    pageView->onBar = [this] (int bar)
    {
        // Bar clicks are ignored during a beat box take, so neither the selection nor the playback
        // position moves under it.
        if (beatBoxRun != nullptr)
            return;
        barPicked (bar);
        playFromBar (bar);
    };
    addAndMakeVisible (*pageView);
    // Has to come before the left column is filled, where palette is dereferenced.
    buildCorrections();

    for (int i = 0; i < ChartKinds::kKinds; ++i)
    {
        auto* tab = kindButtons.add (new juce::TextButton (OstrelChart::typeShortName (ChartKinds::kTypes[i])));
        styleButton (*tab, skin::panel, skin::text3);
        // The index is captured by value and is a position in kTypes, which is what selectType
        // expects, not the chart type itself.
        tab->onClick = [this, i] { selectType (i); };
        addAndMakeVisible (tab);
    }

    const bool app = processorRef.isApp();
    audioButton.setButtonText (utf8 ("AUDIO → MIDI"));
    beatBoxButton = std::make_unique<skin::PlayButton> ("BEAT BOX");
    beatBoxButton->setTooltip (app ? "Beatbox, or tap a table, to the click: every hit goes on the drum chart"
                                   : "BEAT BOX is in the QUORBEL app");
    exportPdfButton.setTooltip ("Export this chart as a PDF");
    exportPackButton.setTooltip ("Export every chart as one PDF");
    pictureButton.setTooltip ("This page as a picture, for a text");
    toolsButton.setTooltip ("Chart options");

    // Pairs each button with its caption colour. beatBoxButton.get() is read while the table is
    // built, so the button must have been made by now.
    const std::pair<juce::TextButton*, juce::Colour> topButtons[] = {
        { &recordButton, skin::red },        { beatBoxButton.get(), skin::violet }, { &openMidiButton, skin::text },
        { &audioButton, skin::text },        { &clearButton, skin::text3 },         { &songsButton, skin::gold },
        { &exportPdfButton, skin::blue },    { &exportPackButton, skin::mint },     { &pictureButton, skin::text },
        { &guideButton, skin::text3 },       { &toolsButton, skin::gold },          { &updatesButton, skin::text3 }
    };
    for (const auto& [button, caption] : topButtons)
    {
        styleButton (*button, skin::raised, caption);
        addAndMakeVisible (button);
    }

    // Without the note model AUDIO → MIDI is dimmed and says why when pressed.
    if (! ChartListen::available (&hearingReason))
        audioButton.setColour (juce::TextButton::textColourOffId, skin::text3.withAlpha ((juce::uint8) 0x99));
    audioButton.onClick = [this] { openAudioFiles(); };

    // The exports wait for the library; they stay in their places until then.
    for (auto* waiting : { &exportPdfButton, &exportPackButton, &pictureButton })
        waiting->setEnabled (false);

    updatesButton.onClick = [this] { QuorbelUpdater::checkNow (kVersion, true, updateConfig); };

    recordButton.onClick = [this] { recordClicked(); };
    beatBoxButton->onClick = [this] { openBeatBox(); };
    guideButton.onClick = [this] { showGuide(); };
    toolsButton.onClick = [this] { showTools(); };
    // The library is looked up at the click, not when the handler is made, so these handlers start
    // to work once setSongs has run and need no rewiring.
    openMidiButton.onClick = [this] { if (songs != nullptr) songs->openMidiFile(); };
    clearButton.onClick = [this] { if (songs != nullptr) songs->clear(); };
    songsButton.onClick = [this] { if (songs != nullptr) songs->showSongs(); };
    saveButton.onClick = [this] { if (songs != nullptr) songs->saveSong(); };
    prevSongButton.onClick = [this] { if (songs != nullptr) songs->stepSong (-1); };
    nextSongButton.onClick = [this] { if (songs != nullptr) songs->stepSong (1); };

    zoomOutButton.setButtonText (utf8 ("−"));
    for (auto* view : { &prevPageButton, &nextPageButton, &zoomOutButton, &zoomInButton, &fitButton })
    {
        styleButton (*view, skin::raised, skin::text2);
        addAndMakeVisible (view);
    }
    // PageView has a callback for zoom but none for a page change, so the page buttons refresh
    // their label themselves and the zoom buttons below do not.
    prevPageButton.onClick = [this] { pageView->previousPage(); updatePageLabel(); };
    nextPageButton.onClick = [this] { pageView->nextPage(); updatePageLabel(); };
    zoomOutButton.onClick = [this] { pageView->zoomOut(); };
    zoomInButton.onClick = [this] { pageView->zoomIn(); };
    fitButton.onClick = [this] { pageView->fit(); };

    // The left panel's column scrolls in its view when the window is too short for all of it.
    leftPanel.setViewedComponent (&leftColumn, false);
    leftPanel.setScrollBarsShown (true, false);
    leftPanel.setScrollBarThickness (8);
    leftPanel.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, skin::text3);
    // Added hidden; resized() shows it when the layout says that the palette has a place.
    leftColumn.addChildComponent (*palette);
    addAndMakeVisible (leftPanel);

    partLabel.setText ("PART TO WRITE", juce::dontSendNotification);
    styleLabel (partLabel, skin::label (13.0f), skin::text3);
    leftColumn.addAndMakeVisible (partLabel);
    partCombo.setColour (juce::ComboBox::backgroundColourId, skin::ground);
    partCombo.setColour (juce::ComboBox::outlineColourId, skin::stroke);
    partCombo.onChange = [this] { partChosen(); };
    leftColumn.addAndMakeVisible (partCombo);

    // Captions and editors are added in step, so one index finds both; resized() relies on that
    // and on there being at least kFields of them.
    for (const auto* name : ChartKinds::kFieldNames)
    {
        auto* caption = fieldLabels.add (new juce::Label ({}, name));
        styleLabel (*caption, skin::label (13.0f), skin::text3);
        leftColumn.addAndMakeVisible (caption);

        auto* field = fieldEditors.add (new juce::TextEditor());
        styleField (*field);
        field->onTextChange = [this] { fieldsEdited(); };
        leftColumn.addAndMakeVisible (field);
    }

    tempoLabel.setText ("TEMPO (BPM)", juce::dontSendNotification);
    styleLabel (tempoLabel, skin::label (13.0f), skin::text3);
    leftColumn.addAndMakeVisible (tempoLabel);
    styleField (tempoEditor);
    // The filter works on single characters and on length. It lets 92.5 through, but also an empty
    // text or one with two dots, so what tempoEdited reads is not always a number.
    tempoEditor.setInputRestrictions (kTempoChars, "0123456789.");
    tempoEditor.onTextChange = [this] { tempoEdited(); };
    leftColumn.addAndMakeVisible (tempoEditor);

    playButton = std::make_unique<skin::PlayButton> ("PLAY");
    styleToggle (*playButton, skin::mint);
    playButton->onClick = [this] { togglePlay(); };
    addChildComponent (*playButton);
    // PLAY needs an output channel to sound through. Its visibility is also an input of the
    // layout, so the room it takes follows from this.
    playButton->setVisible (processorRef.getTotalNumOutputChannels() >= 1);

    styleToggle (followButton, skin::gold);
    followButton.setClickingTogglesState (true);
    // Set without a notification, so that showing the processor's stored state does not run
    // followClicked as if the user had pressed the button. On a real click the toggle has already
    // flipped when onClick runs.
    followButton.setToggleState (processorRef.follow.load(), juce::dontSendNotification);
    followButton.onClick = [this] { followClicked(); };
    addChildComponent (followButton);
    followButton.setVisible (! app);

    prevSongButton.setButtonText (utf8 ("‹ SONG"));
    nextSongButton.setButtonText (utf8 ("SONG ›"));
    styleButton (prevSongButton, skin::raised, skin::text2);
    styleButton (nextSongButton, skin::raised, skin::text2);
    styleButton (saveButton, skin::raised, skin::mint);
    for (auto* step : { &prevSongButton, &nextSongButton, &saveButton })
        addAndMakeVisible (step);

    styleLabel (barLabel, skin::label (16.0f), skin::gold, juce::Justification::centredRight);
    styleLabel (kindTitle, skin::label (14.0f), skin::gold);
    styleLabel (kindText, skin::body (12.0f), skin::text2, juce::Justification::topLeft);
    styleLabel (partHint, skin::body (11.5f), skin::text3, juce::Justification::topLeft);
    styleLabel (statusLabel, skin::label (11.0f), skin::text3);
    // One line that stops short of CHECK FOR UPDATES: what does not fit ends in an ellipsis.
    statusLabel.setBorderSize ({ 4, 0, 4, 10 });
    statusLabel.setMinimumHorizontalScale (0.8f);
    styleLabel (pageLabel, skin::label (11.0f), skin::text2, juce::Justification::centred);
    styleLabel (zoomLabel, skin::label (11.0f), skin::text2, juce::Justification::centred);
    // A scale of 1 forbids squeezing the letters, so these longer texts wrap onto more lines
    // instead.
    kindText.setMinimumHorizontalScale (1.0f);
    partHint.setMinimumHorizontalScale (1.0f);
    for (auto* label : { &barLabel, &statusLabel, &pageLabel, &zoomLabel })
        addAndMakeVisible (label);
    for (auto* label : { &kindTitle, &kindText, &partHint })
        leftColumn.addAndMakeVisible (label);
}

// Takes ownership of the library. A null one is accepted and leaves the library buttons disabled.
void QuorbelEditor::setSongs (std::unique_ptr<EditorSongs> library)
{
    songs = std::move (library);
    syncSongButtons();

    // A song with notes that is not being recorded is kept at once, so it is in the list from the start.
    if (songs != nullptr && ChartKinds::hasNotes (processorRef.currentSong()) && ! processorRef.capture.armed.load())
    {
        songs->keepSong (true);
        // Keeping the song can change the list and the song's place in it, so the previous and
        // next buttons are worked out a second time.
        syncSongButtons();
    }
}

void QuorbelEditor::setChooser (std::unique_ptr<FileChoosing> dialogs)
{
    chooser = std::move (dialogs);
}

void QuorbelEditor::syncSongButtons()
{
    // Enabling a button here would undo the beat box lock, so the call does nothing while the lock
    // is on; the buttons catch up at the next call after it ends.
    if (beatBoxLockOn)
        return;
    const auto rows = songs != nullptr ? songs->rows() : juce::Array<SongStore::Row>();
    juce::String id;
    {
        // Only the copy of the id is made under the lock; the search through the rows runs outside
        // it.
        const juce::ScopedLock sl (processorRef.settingsLock);
        id = processorRef.songId;
    }

    prevSongButton.setEnabled (SongButtons::previousEnabled (rows, id));
    nextSongButton.setEnabled (SongButtons::nextEnabled (rows, id));
    for (auto* button : { &openMidiButton, &clearButton, &songsButton, &saveButton })
        button->setEnabled (songs != nullptr);
}

bool QuorbelEditor::overlayOpen() const
{
    // An overlay is recognised by its bounds alone: a visible direct child that covers the whole
    // window, the page view excepted. In a window of 1320 by 880 a sheet one pixel smaller would
    // not count, so a new sheet must fill the window to hold back Space and file drops.
    for (auto* child : getChildren())
        if (child->isVisible() && child->getBounds() == getLocalBounds() && child != pageView.get())
            return true;
    return false;
}

bool QuorbelEditor::keyPressed (const juce::KeyPress& key)
{
    // Escape is consumed only when the library had work to stop; otherwise it falls through and is
    // passed on.
    if (key == juce::KeyPress::escapeKey && songs != nullptr && songs->stopWorking())
        return true;

    const auto mods = key.getModifiers();
    // Plain Space toggles playback in the app only. In a plug-in it is returned unused, so the
    // host can apply its own Space shortcut.
    if (key.getKeyCode() == juce::KeyPress::spaceKey && ! mods.isShiftDown() && ! mods.isCtrlDown()
        && ! mods.isAltDown() && ! mods.isCommandDown() && processorRef.isApp() && ! overlayOpen()
        && beatBoxRun == nullptr)
    {
        togglePlay();
        return true;
    }
    return false;
}

void QuorbelEditor::parentHierarchyChanged()
{
    auto* top = getTopLevelComponent();
    // With no parent the top-level component is the editor itself, and listening there would offer
    // it its own keys twice, so the listener is detached instead. A move to another window swaps
    // the listener over.
    holderKeys.attach (top != this ? top : nullptr);
}

void QuorbelEditor::HolderKeys::attach (juce::Component* holder)
{
    if (attached == holder)
        return;
    // attached is a weak pointer that turns null when the holder is deleted, so a holder that went
    // first is not touched here.
    if (attached != nullptr)
        attached->removeKeyListener (this);
    attached = holder;
    if (holder != nullptr)
        holder->addKeyListener (this);
}

bool QuorbelEditor::HolderKeys::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // A key from a control of this window has already been offered to it on its way up.
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (focused != nullptr && (focused == &editor || editor.isParentOf (focused)))
        return false;
    return editor.keyPressed (key);
}

// One suitable file is enough to accept the whole drag; filesDropped sorts out the rest.
bool QuorbelEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    for (const auto& path : files)
        if (juce::File (path).hasFileExtension ("mid;midi;quorbel") || ChartListen::isAudioFile (juce::File (path)))
            return true;
    return false;
}

void QuorbelEditor::filesDropped (const juce::StringArray& files, int, int)
{
    if (overlayOpen() || beatBoxRun != nullptr)
        return;

    // Audio takes precedence. Dropping one .mid with two .wav files opens the audio sheet for the
    // two and leaves the .mid unopened. This part comes before the library test because it does
    // not need the library.
    juce::Array<juce::File> audio;
    for (const auto& path : files)
        if (const juce::File file (path); file.existsAsFile() && ChartListen::isAudioFile (file))
            audio.add (file);
    if (! audio.isEmpty())
    {
        // hearingReason was filled in buildControls if hearing is unavailable, so the drop gives
        // that reason instead of opening a sheet.
        if (hearingReason.isNotEmpty())
            notify (hearingReason.toUpperCase());
        else
            showAudioSheet (audio);
        return;
    }
    if (songs == nullptr)
        return;

    for (const auto& path : files)
    {
        const juce::File file (path);
        // Only the first existing match is opened: a.mid dropped with b.mid opens the one listed
        // first.
        if (file.existsAsFile() && file.hasFileExtension ("mid;midi;quorbel"))
            return songs->openFile (file);
    }
}

void QuorbelEditor::showGuide()
{
    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::NoIcon)
                                      .withTitle ("HOW TO USE IT")
                                      .withMessage (ChartKinds::guide (processorRef.isApp()))
                                      .withButton ("GOT IT")
                                      .withAssociatedComponent (this),
                                  nullptr);
}

// The ids 1 and 2 are what toolsChosen tests for; JUCE reports 0 when a menu is dismissed, so no
// item may use it. The tick is on only when drumStems is exactly "joined".
juce::PopupMenu QuorbelEditor::toolsMenu() const
{
    bool ticked = false;
    {
        const juce::ScopedLock sl (processorRef.settingsLock);
        ticked = processorRef.meta.drumStems == "joined";
    }

    juce::PopupMenu menu;
    menu.addSectionHeader ("DRUM CHART");
    juce::PopupMenu::Item unistem ("UNISTEM");
    unistem.itemID = 1;
    unistem.isTicked = ticked;
    unistem.shortcutKeyDescription = "Hat, snare and kick on one stem";
    menu.addItem (unistem);
    menu.addSeparator();
    menu.addItem (2, "LICENCES");
    return menu;
}

void QuorbelEditor::showTools()
{
    auto menu = toolsMenu();

    // The tick is read back from the menu, not from the settings again, so the choice toggles what
    // the user saw even if a host restores other settings while the menu is open.
    bool ticked = false;
    for (juce::PopupMenu::MenuItemIterator items (menu); items.next();)
        ticked = ticked || (items.getItem().itemID == 1 && items.getItem().isTicked);

    // The menu returns at once and answers later, by which time the window may be closed; the weak
    // pointer then is null and the answer is dropped.
    juce::Component::SafePointer<QuorbelEditor> safe (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&toolsButton), [safe, ticked] (int result)
    {
        if (safe != nullptr)
            safe->toolsChosen (result, ticked);
    });
}

void QuorbelEditor::toolsChosen (int result, bool unistemTicked)
{
    if (result == 1)
    {
        {
            const juce::ScopedLock sl (processorRef.settingsLock);
            // Choosing the item inverts the tick shown: ticked clears the setting, unticked writes
            // "joined".
            processorRef.meta.drumStems = unistemTicked ? "" : "joined";
        }
        // Outside the lock's braces, so threads saving or restoring state do not wait while the
        // chart is built.
        rebuild();
    }
    else if (result == 2)
    {
        openLicences();
    }
}

void QuorbelEditor::openLicences()
{
    juce::Component::SafePointer<QuorbelEditor> self (this);
    Licences::open (Licences::notices(), [self] (const juce::String& failure)
    {
        // An empty text means that there is nothing to report. The window may have closed before
        // the answer comes, hence the weak pointer.
        if (self != nullptr && failure.isNotEmpty())
            self->notify (failure);
    });
}

void QuorbelEditor::resized()
{
    // Done before the early return below, so an open sheet keeps covering the window, which
    // overlayOpen depends on.
    if (audioSheet != nullptr)
        audioSheet->setBounds (getLocalBounds());
    if (pageView == nullptr || rhythmEditor == nullptr || playButton == nullptr || kindButtons.isEmpty() || fieldEditors.size() < ChartKinds::kFields)
        return;

    // The layout works from this input alone. A change of caption, visibility or kind therefore
    // moves the controls only when resized() runs again.
    EditorLayout::Input in;
    in.width = getWidth();
    in.height = getHeight();
    in.captions[EditorLayout::record] = recordButton.getButtonText();
    in.captions[EditorLayout::beatBox] = beatBoxButton->getButtonText();
    in.captions[EditorLayout::openMidi] = openMidiButton.getButtonText();
    in.captions[EditorLayout::audio] = audioButton.getButtonText();
    in.captions[EditorLayout::clear] = clearButton.getButtonText();
    in.captions[EditorLayout::songs] = songsButton.getButtonText();
    in.captions[EditorLayout::guide] = guideButton.getButtonText();
    in.captions[EditorLayout::tools] = toolsButton.getButtonText();
    in.captions[EditorLayout::picture] = pictureButton.getButtonText();
    // Measures with the font a button of that height uses, so the widths match the captions as
    // drawn.
    in.captionWidth = [] (const juce::String& caption, int height)
    {
        return skin::buttonFont (height).getStringWidthFloat (caption);
    };
    in.playVisible = playButton->isVisible();
    in.followVisible = followButton.isVisible();
    in.kind = shownKind;
    in.rhythmEditorVisible = rhythmEditor->isVisible();

    auto out = EditorLayout::layOut (in);
    if (in.rhythmEditorVisible)
    {
        // The rhythm editor's height depends on the page view's width, which only a layout can
        // give. The first pass supplies the width, and the second makes room for the height found
        // from it.
        in.rhythmEditorHeight = rhythmEditor->preferredHeight (out.pageView.getWidth());
        out = EditorLayout::layOut (in);
    }

    // The export captions are a result of the layout, not an input: it decides whether the long
    // ones fit.
    exportPdfButton.setButtonText (out.shortExports ? EditorLayout::kShortPdf : EditorLayout::kLongPdf);
    exportPackButton.setButtonText (out.shortExports ? EditorLayout::kShortPack : EditorLayout::kLongPack);
    // The order must be that of the rectangles in out.top, and it differs from the table in
    // buildControls. A button in the wrong place here would get another button's bounds.
    juce::TextButton* top[EditorLayout::kTopButtons] = { &recordButton, beatBoxButton.get(), &openMidiButton,
                                                         &audioButton, &clearButton, &songsButton, &guideButton,
                                                         &toolsButton, &exportPdfButton, &exportPackButton,
                                                         &pictureButton };
    for (int i = 0; i < EditorLayout::kTopButtons; ++i)
        top[i]->setBounds (out.top[(size_t) i]);

    // The brand is painted by paint(), not by a child, so a change of its form needs a repaint of
    // its corner.
    if (out.compactBrand != compactBrand)
    {
        compactBrand = out.compactBrand;
        repaint (0, 0, 320, 58);
    }

    for (int i = 0; i < kindButtons.size(); ++i)
        kindButtons[i]->setBounds (out.tabs[(size_t) i]);

    prevSongButton.setBounds (out.prevSong);
    nextSongButton.setBounds (out.nextSong);
    saveButton.setBounds (out.save);
    statusLabel.setBounds (out.status);
    updatesButton.setBounds (out.updates);
    barLabel.setBounds (out.barLabel);
    followButton.setBounds (out.follow);
    playButton->setBounds (out.play);
    zoomOutButton.setBounds (out.zoomOut);
    zoomLabel.setBounds (out.zoomLabel);
    zoomInButton.setBounds (out.zoomIn);
    fitButton.setBounds (out.fit);
    prevPageButton.setBounds (out.prevPage);
    pageLabel.setBounds (out.pageLabel);
    nextPageButton.setBounds (out.nextPage);

    // The column's controls were placed as at the top of the panel's view.
    leftPanel.setBounds (out.leftPanel);
    // The column has the full height of its content; where that exceeds the panel, the viewport
    // scrolls it.
    leftColumn.setSize (out.leftPanel.getWidth(), out.leftColumnHeight);
    // The layout gives window coordinates, while children of the column count from its top. With
    // the panel's top at 102, a control at y 150 goes to 48. The x is unchanged, which suits a
    // panel at the window's left edge.
    const auto inColumn = [top = out.leftPanel.getY()] (juce::Rectangle<int> r) { return r.translated (0, -top); };
    kindTitle.setBounds (inColumn (out.kindTitle));
    kindText.setBounds (inColumn (out.kindText));
    partLabel.setBounds (inColumn (out.partLabel));
    partCombo.setBounds (inColumn (out.partCombo));
    partHint.setBounds (inColumn (out.partHint));
    for (int i = 0; i < ChartKinds::kFields; ++i)
    {
        fieldLabels[i]->setBounds (inColumn (out.fieldLabels[(size_t) i]));
        fieldEditors[i]->setBounds (inColumn (out.fieldEditors[(size_t) i]));
    }
    tempoLabel.setBounds (inColumn (out.tempoLabel));
    tempoEditor.setBounds (inColumn (out.tempoEditor));

    // The hint is painted too, so when it moves the whole left strip is redrawn, which clears the
    // old place as well as filling the new one.
    if (out.hintY != hintY)
    {
        hintY = out.hintY;
        repaint (0, 0, 320, getHeight());
    }

    pageView->setBounds (out.pageView);
    songPanel->setBounds (out.songPanel);
    // The palette's visibility comes out of the layout, whereas the rhythm editor's went in.
    palette->setVisible (out.paletteVisible);
    palette->setBounds (inColumn (out.palette));
    rhythmEditor->setBounds (out.rhythmEditor);
    layoutBeatBox();
}

void QuorbelEditor::paint (juce::Graphics& g)
{
    // The bands use fixed sizes: 58 for the top bar and 44 for the tabs, which makes 102, then 38
    // for the footer, 320 on the left and 300 on the right. The side panels are h - 140 high
    // because 102 + 38 = 140; at a height of 880 that is 740.
    const int w = getWidth(), h = getHeight();
    g.fillAll (skin::ground);

    g.setColour (skin::shell);
    g.fillRect (0, 0, w, 58);
    g.setColour (skin::panel);
    g.fillRect (0, 58, w, 44);
    g.fillRect (0, 102, 320, h - 140);
    g.fillRect (w - 300, 102, 300, h - 140);
    g.fillRect (0, h - 38, w, 38);

    g.setColour (skin::stroke);
    if (w > 0)
    {
        g.fillRect (0, 58, w, 1);
        g.fillRect (0, 102, w, 1);
    }
    // The vertical lines are drawn only when there is height between the tabs and the footer.
    if (h - 38 > 102)
    {
        g.fillRect (320, 102, 1, h - 38 - 102);
        g.fillRect (w - 300, 102, 1, h - 38 - 102);
    }
    if (w > 0)
        g.fillRect (0, h - 38, w, 1);

    g.setFont (skin::label (22.0f));
    g.setColour (skin::text);
    g.drawText ("QUOR", 16, 0, 78, 58, juce::Justification::centredLeft);
    g.setColour (skin::gold);
    g.drawText ("BEL", 92, 0, 78, 58, juce::Justification::centredLeft);

    g.setFont (skin::label (11.5f));
    g.setColour (skin::violet);
    // The compact form stacks the two texts at x 168, in rows from 13 to 29 and from 29 to 45. The
    // wide form sets them side by side, ending at 302, so both stay inside the 320 by 58 area that
    // resized() repaints.
    if (compactBrand)
        g.drawText ("BY OSTREL", 168, 13, 76, 16, juce::Justification::centredLeft);
    else
        g.drawText ("BY OSTREL", 168, 0, 76, 58, juce::Justification::centredLeft);

    g.setColour (skin::text3);
    if (compactBrand)
        g.drawText (kVersion, 168, 29, 76, 16, juce::Justification::centredLeft);
    else
        g.drawText (kVersion, 246, 0, 56, 58, juce::Justification::centredLeft);

    // hintY starts at -1, so no hint is drawn until a layout has given it a place.
    if (hintY > 0)
    {
        // The hint sits in the left column, under its view: it scrolls with it and stays inside the panel.
        const juce::Graphics::ScopedSaveState kept (g);
        g.reduceClipRegion (leftPanel.getBounds());
        // hintY is the position with the panel unscrolled: at 600, with the view scrolled down by
        // 30, the text is drawn at 570. The clip cuts it off where it would leave the panel, and
        // the saved state restores the old clip at the end of the block.
        const int y = hintY - leftPanel.getViewPositionY();
        g.setFont (skin::label (18.0f));
        g.setColour (skin::gold);
        const auto hint = selectedBar >= 1 ? "BAR " + juce::String (selectedBar) + " SELECTED"
                        : ChartKinds::usesRhythmEditor (shownKind) ? juce::String ("CLICK A BAR TO EDIT ITS RHYTHM")
                                                                    : juce::String ("CLICK A BAR TO EDIT IT");
        // Squeezed rather than cut: the longest hint is wider than its box in this font.
        g.drawFittedText (hint, 16, y, 292, 20, juce::Justification::centredLeft, 1, 0.75f);
    }
}
