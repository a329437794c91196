// BEAT BOX in the window: the settings sheet, the microphone permission, the running take with its
// strip and live chart, and naming the take into a song. The run itself lives in BeatBoxRun; this file
// gives it the window's and the processor's calls.

#include "QuorbelEditor.h"

#include "BeatBoxMic.h"
#include "BeatBoxNameSheet.h"
#include "BeatBoxRun.h"
#include "BeatBoxSheet.h"
#include "BeatBoxStrip.h"
#include "ChartKinds.h"
#include "ChartRhythmEditor.h"
#include "ChordPalette.h"
#include "PageView.h"
#include "SongPanel.h"
#include "Skin.h"

#include <algorithm>
#include <cmath>

namespace
{
// Lets a plain function be driven by a JUCE timer. The destructor stops the timer before the
// callback member is destroyed.
class PumpTimer : public juce::Timer
{
public:
    explicit PumpTimer (std::function<void()> c) : callback (std::move (c)) {}
    ~PumpTimer() override { stopTimer(); }
    void timerCallback() override
    {
        if (callback)
            callback();
    }

private:
    std::function<void()> callback;
};

// The strip is 78 high and ends 38 above the bottom edge of the window; the other values are
// milliseconds.
constexpr int kStripHeight = 78;
constexpr int kStripGap = 38;
constexpr int kPumpMs = 30;
constexpr int kRefusalMs = 6000;
constexpr int kAskingMs = 30000;
constexpr int kFailureMs = 7000;

const char* const kRefused = "BEAT BOX NEEDS THE MICROPHONE. ALLOW QUORBEL TO USE IT, THEN TRY AGAIN.";

// Finds the drum chart's position in the kinds table, which is what selectType() takes, rather
// than the chart type itself. Falls back to the first kind if the table has no drum chart.
int drumsIndex()
{
    for (int i = 0; i < ChartKinds::kKinds; ++i)
        if (ChartKinds::kTypes[i] == OstrelChart::drumChart)
            return i;
    return 0;
}
} // namespace

// The deadline is set after notify(), so the duration given here is the one that stands.
void QuorbelEditor::notifyFor (const juce::String& text, int milliseconds)
{
    notify (text);
    notifyUntil = editorclock::after (clock(), static_cast<juce::uint32> (milliseconds));
}

// Serves as both start and stop. With a run going, it ends the run and keeps the take, unless the
// take is already being named. Otherwise it works through the conditions for starting and opens
// the settings sheet; nothing is recorded until the sheet's onGo.
void QuorbelEditor::openBeatBox()
{
    if (beatBoxRun != nullptr)
    {
        if (beatBoxNameSheet == nullptr)
            endBeatBox (true);
        return;
    }
    // beatBoxAsking covers the wait for the microphone permission, when there is neither a sheet
    // nor a run to show that a start is under way.
    if (beatBoxSheet != nullptr || beatBoxNameSheet != nullptr || beatBoxAsking)
        return;
    if (! processorRef.isApp())
    {
        juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                          .withIconType (juce::MessageBoxIconType::NoIcon)
                                          .withTitle ("BEAT BOX")
                                          .withMessage ("BEAT BOX listens through your computer's microphone, and only the QUORBEL app can do that.\n\n"
                                                        "Here QUORBEL is a MIDI effect: it reads the track's notes and never hears its sound. "
                                                        "Open the QUORBEL app to beat box a part.")
                                          .withButton ("OK")
                                          .withAssociatedComponent (this),
                                      nullptr);
        return;
    }
    if (processorRef.capture.armed.load())
    {
        notify ("STOP PLAY IN FIRST.");
        return;
    }

    const auto song = processorRef.currentSong();
    const bool into = hasNotes (song);
    // The meter stays unset for a song without notes, which leaves the choice to the sheet. A song
    // with notes fixes it, because the new part has to share its bars.
    std::optional<juce::String> meter;
    if (into)
    {
        meter = BeatBoxTake::meterOfSong (song);
        if (! meter.has_value())
        {
            notifyFor ("BEAT BOX COUNTS 2/4 TO 12/8. THIS SONG IS IN " + juce::String (song.timeSigNum) + "/"
                           + juce::String (song.timeSigDen) + "; OPEN A NEW SONG TO BEAT BOX IN THAT.",
                       kRefusalMs);
            return;
        }
        beatBoxSettings.meter = *meter;
        // Song tempo counts quarter notes while the settings count pulses. With 1.5 quarters per
        // pulse, a song at 120 gives 80; the result is rounded to a whole number.
        if (song.bpm > 0.0)
            beatBoxSettings.bpm = std::nearbyint (song.bpm / ChartListen::meter (*meter).quartersPerPulse);
    }
    beatBoxIntoSong = into;
    // The title typed in the window's fields wins over the one stored in the song.
    const auto metaTitle = metaCopy().title;
    beatBoxSongTitle = metaTitle.isNotEmpty() ? metaTitle : song.title;

    beatBoxSheet = std::make_unique<BeatBoxSheet> (beatBoxSettings, meter, beatBoxSongTitle);
    const juce::Component::SafePointer<QuorbelEditor> safe (this);
    beatBoxSheet->onGo = [safe] (const BeatBoxTake::Settings& chosen)
    {
        // beginBeatBox() must run after the sheet is gone, and the sheet can't be destroyed inside
        // its own callback, so both wait for a later message. The settings are captured by value
        // because they have to outlive the sheet, and they are kept for the next time it opens.
        juce::MessageManager::callAsync ([safe, chosen]
                                         {
                                             if (safe == nullptr)
                                                 return;
                                             safe->beatBoxSettings = chosen;
                                             safe->beatBoxSheet.reset();
                                             safe->beginBeatBox (chosen);
                                         });
    };
    beatBoxSheet->onClose = [safe]
    {
        juce::MessageManager::callAsync ([safe] { if (safe != nullptr) safe->beatBoxSheet.reset(); });
    };
    addAndMakeVisible (*beatBoxSheet);
    beatBoxSheet->setBounds (getLocalBounds());
    if (beatBoxSheet->isShowing())
        beatBoxSheet->grabKeyboardFocus();
}

// Finds a sound source and starts the take. A source factory, when set, skips the permission
// question altogether. Otherwise state 0 starts at once, state 2 asks first and starts from the
// answer, and every other state shows the refusal.
void QuorbelEditor::beginBeatBox (const BeatBoxTake::Settings& settings)
{
    if (beatBoxSourceFactory)
    {
        startBeatBoxTake (settings, beatBoxSourceFactory());
        return;
    }
    if (beatBoxAccess == nullptr)
        beatBoxAccess = std::make_unique<BeatBoxMicAccess> (BeatBoxMicAccess::system());
    const int state = beatBoxAccess->state();
    if (state == 0)
        startBeatBoxTake (settings, nullptr);
    else if (state == 2)
    {
        beatBoxAsking = true;
        notifyFor ("BEAT BOX  -  ALLOW THE MICROPHONE TO START", kAskingMs);
        const juce::Component::SafePointer<QuorbelEditor> safe (this);
        beatBoxAccess->request ([safe, settings] (bool granted)
                                {
                                    if (safe == nullptr)
                                        return;
                                    safe->beatBoxAsking = false;
                                    // 0 means no deadline, so the asking message doesn't hold its
                                    // 30 seconds once the answer is in.
                                    safe->notifyUntil = 0;
                                    if (granted)
                                        safe->startBeatBoxTake (settings, nullptr);
                                    else
                                        safe->notifyFor (kRefused, kFailureMs);
                                });
    }
    else
        notifyFor (kRefused, kFailureMs);
}

void QuorbelEditor::startBeatBoxTake (const BeatBoxTake::Settings& settings, std::unique_ptr<BeatBoxSource> source)
{
    // Checked again because the permission answer can come long after openBeatBox() looked, and a
    // run or a capture may have begun since.
    if (beatBoxRun != nullptr || processorRef.capture.armed.load())
        return;
    // No source means the microphone. It is opened before the player, the view or the controls are
    // touched, so a failure only has to show its message.
    if (source == nullptr)
    {
        auto mic = std::make_unique<BeatBoxMic> (processorRef.synth);
        if (const auto error = mic->open (beatBoxDevices ? beatBoxDevices() : nullptr); error.isNotEmpty())
        {
            notifyFor (error.toUpperCase(), kFailureMs);
            return;
        }
        source = std::move (mic);
    }
    if (processorRef.player.playing.load())
        togglePlay();

    // The run reaches the window and the processor only through these calls. They capture this
    // directly because the editor owns the run.
    BeatBoxRun::Calls calls;
    calls.nowMs = [] { return juce::Time::getMillisecondCounterHiRes(); };
    calls.startClick = [this, settings]
    {
        // The player and the capture are switched off and beatBoxActive is set before the click
        // starts, so the count-in doesn't overlap with either. The tempo is held to 20 to 480 and
        // the bar to at least one pulse.
        processorRef.player.playing = false;
        processorRef.player.reset = true;
        processorRef.capture.arm (false);
        processorRef.beatBoxActive = true;
        processorRef.synth.startClick (std::clamp (settings.bpm, 20.0, 480.0),
                                       std::max (1, ChartListen::meter (settings.meter).pulses), settings.countInBars);
    };
    calls.stopClick = [this]
    {
        processorRef.synth.stopClick();
        processorRef.beatBoxActive = false;
    };
    calls.notify = [this] (const juce::String& text, int ms) { notifyFor (text, ms); };
    calls.lock = [this] (bool on) { setBeatBoxLock (on); };
    calls.restoreView = [this]
    {
        if (! beatBoxSavedView.has_value())
            return;
        // The saved view is copied and cleared before use, so a second call does nothing and can't
        // pull the user back to an old page.
        const auto view = *beatBoxSavedView;
        beatBoxSavedView.reset();
        selectType (view.kind >= 0 && view.kind < ChartKinds::kKinds ? view.kind : 0);
        // The inner max keeps the upper bound from going below 0, which std::clamp doesn't allow:
        // three pages give 0 to 2, and no pages give 0 to 0.
        pageView->page = std::clamp (view.page, 0, std::max (1, pageView->pageCount) - 1);
        pageView->scroll.y = 0;
        pageView->settle();
        updatePageLabel();
    };
    calls.drawPreview = [this] { drawBeatBoxPreview(); };
    calls.nameTake = [this] { nameBeatBox(); };
    calls.show = [this] (const juce::String& strip, const juce::String& status, const std::vector<beatbox::Sound>& lit)
    {
        if (beatBoxStrip != nullptr)
            beatBoxStrip->update (strip, lit, juce::Time::getMillisecondCounterHiRes());
        // A timed message keeps the status line until its deadline; the strip is updated either
        // way.
        if (notifyText.isEmpty() || editorclock::reached (clock(), notifyUntil))
            statusLabel.setText (status, juce::dontSendNotification);
    };
    beatBoxRun = std::make_unique<BeatBoxRun> (settings, std::move (source), calls);

    // Must be saved before selectType() below switches to the drum chart, or restoreView would
    // have nothing else to go back to.
    beatBoxSavedView = SavedView { shownKind, pageView->page };
    notifyUntil = 0;

    beatBoxStrip = std::make_unique<BeatBoxStrip> (settings.mode == BeatBoxTake::Settings::table);
    const juce::Component::SafePointer<QuorbelEditor> safe (this);
    beatBoxStrip->onStop = [safe]
    {
        // endBeatBox() destroys the strip, so it can't run inside the strip's own callback.
        juce::MessageManager::callAsync ([safe] { if (safe != nullptr) safe->endBeatBox (true); });
    };
    addAndMakeVisible (*beatBoxStrip);

    setBeatBoxLock (true);
    selectedBar = -1;
    selectType (drumsIndex());
    resized();

    pumpTimer = std::make_unique<PumpTimer> ([this] { pumpBeatBox(); });
    pumpTimer->startTimer (kPumpMs);
    // The first step runs at once instead of waiting for the first timer tick.
    pumpBeatBox();
}

// Advances the run by one step on each timer tick. It does nothing while the take is being named,
// since the run then exists only to hold the take.
void QuorbelEditor::pumpBeatBox()
{
    if (beatBoxRun == nullptr || beatBoxNameSheet != nullptr)
        return;
    if (beatBoxRun->pump())
        return;
    // A failure ended the run; it has unlocked the window and shown its sentence.
    pumpTimer.reset();
    beatBoxStrip.reset();
    beatBoxRun.reset();
    resized();
}

// Ends the run, with keep saying whether the take is wanted. The timer goes first so that no
// further step can be pumped into a run that is ending.
void QuorbelEditor::endBeatBox (bool keep)
{
    if (beatBoxRun == nullptr || beatBoxNameSheet != nullptr)
        return;
    pumpTimer.reset();
    const bool naming = beatBoxRun->end (keep);
    beatBoxStrip.reset();
    // When naming follows, the run has to stay alive, because beatBoxNamed() reads the take from
    // it and releases it after saving.
    if (! naming)
        beatBoxRun.reset();
    resized();
}

// Drops everything without naming or saving. The run is abandoned while the strip and sheets still
// exist, because its calls reach into the window, and it is destroyed last.
void QuorbelEditor::closeBeatBox()
{
    pumpTimer.reset();
    if (beatBoxRun != nullptr)
        beatBoxRun->abandon();
    beatBoxNameSheet.reset();
    beatBoxSheet.reset();
    beatBoxStrip.reset();
    beatBoxRun.reset();
}

// Disables the controls that could disturb a take and turns the BEAT BOX button into STOP. That
// button is left out of the list, since it has to stay usable for ending the run.
void QuorbelEditor::setBeatBoxLock (bool on)
{
    beatBoxLockOn = on;
    // The list is filled only when empty, so locking twice keeps the first record of what was
    // enabled.
    if (on && beatBoxLocked.empty())
    {
        std::vector<juce::Component*> controls { &recordButton, &openMidiButton, &audioButton, &clearButton, &songsButton,
                                                 &exportPdfButton, &exportPackButton, &pictureButton, &toolsButton,
                                                 &guideButton, &prevSongButton, &nextSongButton, &saveButton,
                                                 &followButton, playButton.get(), &partCombo, &tempoEditor,
                                                 songPanel.get(), palette.get(), rhythmEditor.get() };
        controls.insert (controls.end(), fieldEditors.begin(), fieldEditors.end());
        controls.insert (controls.end(), kindButtons.begin(), kindButtons.end());
        // Only what was enabled comes back on: buttons waiting for their windows stay off.
        for (auto* c : controls)
            if (c != nullptr && c->isEnabled())
            {
                beatBoxLocked.emplace_back (c);
                c->setEnabled (false);
            }
    }
    else if (! on)
    {
        for (auto& c : beatBoxLocked)
            if (c != nullptr)
                c->setEnabled (true);
        beatBoxLocked.clear();
    }

    beatBoxButton->setButtonText (on ? "STOP" : "BEAT BOX");
    beatBoxButton->setColour (juce::TextButton::buttonColourId, on ? skin::red : skin::raised);
    beatBoxButton->setColour (juce::TextButton::textColourOffId, on ? juce::Colours::black : skin::violet);
    if (! on)
    {
        // What finished meanwhile (a save, a recording opened) decides these now.
        syncSongButtons();
        syncPlayButton();
    }
    resized();
}

juce::String QuorbelEditor::beatBoxStatus() const
{
    return beatBoxRun != nullptr ? beatBoxRun->statusText() : juce::String();
}

// Redraws the drum chart from the run. Until a take exists it shows an empty song that has only
// the chosen meter and tempo, so the page is already there during the first bars.
void QuorbelEditor::drawBeatBoxPreview()
{
    if (beatBoxRun == nullptr)
        return;
    const auto& settings = beatBoxRun->settings;
    OstrelChart::Song song;
    if (beatBoxRun->take != nullptr)
        song = beatBoxRun->take->song ("DRUMS");
    else
    {
        const auto& m = ChartListen::meter (settings.meter);
        song.title = "Beat box";
        // Turns pulses back into quarter notes, the reverse of openBeatBox(): 80 pulses of 1.5
        // quarters make 120.
        song.bpm = settings.bpm * m.quartersPerPulse;
        song.timeSigNum = m.num;
        song.timeSigDen = m.den;
    }
    OstrelChart::Meta meta;
    const auto title = metaCopy().title;
    meta.title = title.isNotEmpty() ? title : juce::String ("Beat box");
    shownChart = OstrelChart::buildChart (song, OstrelChart::drumChart, -1, meta, 0);
    pageView->setChart (shownChart);
    // Stays on the last page, where the newest bars are: page index 3 of four, or 0 when there are
    // no pages.
    pageView->page = std::max (0, pageView->pageCount - 1);
    pageView->scroll.y = 0;
    pageView->settle();
    updatePageLabel();
}

// Called by the run when a take is ready, so the run and its take must exist. The default name is
// chosen against the names already in use: the song's parts when adding to a song, otherwise the
// titles in the library.
void QuorbelEditor::nameBeatBox()
{
    const auto& take = *beatBoxRun->take;
    juce::StringArray existing;
    if (beatBoxIntoSong)
        for (const auto& p : processorRef.currentSong().tracks)
            existing.add (p.name);
    else if (songs != nullptr)
        for (const auto& row : songs->rows())
            existing.add (row.title);
    const auto title = beatBoxIntoSong ? (beatBoxSongTitle.isNotEmpty() ? beatBoxSongTitle : juce::String ("this song")) : juce::String();
    beatBoxNameSheet = std::make_unique<BeatBoxNameSheet> (beatBoxDefaultName (existing), title, beatBoxSummary (take));
    const juce::Component::SafePointer<QuorbelEditor> safe (this);
    beatBoxNameSheet->onSave = [safe] (const juce::String& name)
    {
        juce::MessageManager::callAsync ([safe, name] { if (safe != nullptr) safe->beatBoxNamed (name); });
    };
    addAndMakeVisible (*beatBoxNameSheet);
    beatBoxNameSheet->setBounds (getLocalBounds());
    notify ("NAME THIS BEAT");
}

// Stores the named take, either as another part of the current song or as a new song in its place,
// then closes the run and unlocks the window. If the run or its take is gone, nothing happens.
void QuorbelEditor::beatBoxNamed (const juce::String& name)
{
    if (beatBoxRun == nullptr || beatBoxRun->take == nullptr)
        return;
    const auto& take = *beatBoxRun->take;
    // Read now because take refers into the run, which is released before the closing message uses
    // these values.
    const int hits = take.notes.size();
    const bool clickHeard = take.listener.clickOffset.has_value();

    auto song = processorRef.currentSong();
    // The song is looked at again here, so one that no longer has notes is replaced rather than
    // added to.
    if (beatBoxIntoSong && hasNotes (song))
    {
        auto part = take.part (name);
        part.name = uniquePartName (name, song);
        song.tracks.add (part);
        processorRef.setLoadedSong (song, processorRef.getTake());
        // The new part is the last one, so with three parts already there its index is 3. Choosing
        // it makes the drum page show the new beat.
        partChoice[OstrelChart::drumChart] = song.tracks.size() - 1;
    }
    else
    {
        // The shown song is kept before the new one replaces it; when that fails the naming sheet
        // stays, and SAVE tries again.
        if (songs != nullptr && ! songs->keepBeforeReplacing())
            return;
        {
            // The old id goes only after the old song has been kept, so the new song doesn't carry
            // it. The lock is released before setLoadedSong() and taken again for the fields
            // below.
            const juce::ScopedLock sl (processorRef.settingsLock);
            processorRef.songId.clear();
        }
        processorRef.capture.clear();
        processorRef.setLoadedSong (take.song (name), {});
        {
            // These values describe the song that was just replaced. Left in place, its file
            // paths, chord overrides and edits would be applied to the new beat.
            const juce::ScopedLock sl (processorRef.settingsLock);
            processorRef.file.clear();
            processorRef.midiPath.clear();
            processorRef.overrides = juce::ValueTree ("OVERRIDES");
            processorRef.meta.grid.clear();
            processorRef.meta.edits.clear();
            processorRef.webOnly = juce::var();
            processorRef.meta.title = name;
        }
        // The choices are indexes into the old song's parts and mean nothing in the new one.
        partChoice.clear();
        loadFields();
    }

    beatBoxRun.reset();
    // The saved view is dropped, not restored, because the window should stay on the new drum
    // part.
    beatBoxSavedView.reset();
    beatBoxNameSheet.reset();
    setBeatBoxLock (false);
    selectedBar = -1;
    songChanged();
    selectType (drumsIndex());
    if (songs != nullptr)
        songs->keepSong (true);
    syncSongButtons();
    resized();
    // Comes last so that it is the message left showing. The ending in brackets appears when the
    // listener found no click offset in the recording.
    notify (OstrelChart::counted (hits, "HIT", "HITS") + " ON " + name.toUpperCase() + " - CHARTED."
            + (clickHeard ? juce::String() : juce::String (" (NO CLICK HEARD: TIMED BY THE SYSTEM)")));
}

void QuorbelEditor::layoutBeatBox()
{
    if (beatBoxStrip != nullptr)
    {
        // At height 600 the strip runs from 484 to 562. In a window lower than 116 it shrinks, and
        // both edges stop at 0 so its height can't go negative.
        const int bottom = std::max (0, getHeight() - kStripGap);
        const int top = std::max (0, bottom - kStripHeight);
        beatBoxStrip->setBounds (0, top, getWidth(), bottom - top);
        beatBoxStrip->toFront (false);
    }
    for (auto* sheet : { static_cast<juce::Component*> (beatBoxSheet.get()), static_cast<juce::Component*> (beatBoxNameSheet.get()) })
        if (sheet != nullptr)
            sheet->setBounds (getLocalBounds());
}
