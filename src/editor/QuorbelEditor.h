#pragma once

// The window of the plug-in and of the app over QuorbelProcessor: eight chart-kind tabs over one song,
// the part each kind is written from, the song fields and tempo, the page with paging, zoom and pan, and
// a status line summing the chart up. It keeps only view state; every song setting lives in the
// processor, so closing and reopening the window loses nothing else. Message thread only.
//
// The processor's meta, file, overrides, webOnly and songId are copied under its settingsLock and the
// chart is built outside it; hosts save and restore state on other threads.

#include "ChartBuild.h"
#include "ChartRenderer.h"
#include "EditorClock.h"
#include "EditorSongs.h"
#include "FileChoosing.h"
#include "PlayButton.h"
#include "PluginProcessor.h"
#include "SkinLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <optional>

class ChartRhythmEditor;

class QuorbelEditor : public juce::AudioProcessorEditor,
                      public juce::FileDragAndDropTarget,
                      private juce::Timer
{
public:
    class PageView;
    class SongPanel;
    class Palette;

    explicit QuorbelEditor (QuorbelProcessor& owner, editorclock::Clock clock = editorclock::system());
    ~QuorbelEditor() override;

    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    // Hands the window its songs library; the library buttons work from then on, and a shown song with
    // notes is kept at once unless a take is recording.
    void setSongs (std::unique_ptr<EditorSongs> library);
    // Replaces the file dialogs (tests answer them in code).
    void setChooser (std::unique_ptr<FileChoosing> dialogs);

    // Status line and tick.
    void timerCallback() override;
    void notify (const juce::String& text);

    // The shown chart, written again from the current song and settings.
    void rebuild();
    void selectType (int index);
    void updatePageLabel();
    void loadFields();
    void songChanged();
    void updateZoomLabel();
    void syncSongButtons();

    // RECORD in a host; PLAY IN, its sheet and GO in the app.
    void recordClicked();
    void showPlayInSheet();
    void playInChosen (int result, const juce::String& tempoText, int instrument, int count);

    // Playback of the shown song, its recording or its notes, and the playhead on the page.
    double nowBeat() const;
    void showBeat (double beat);
    void syncPlayButton();
    void togglePlay();
    void startPlay();
    void followTick();
    void attachRecording();
    std::vector<SongPlayer::Note> notesToPlay() const;
    void clearPlayhead (const juce::String& label);
    void followClicked();
    // A bar picked on the page: where playback goes on from.
    void playFromBar (int bar);

    // TOOLS: the menu as it stands, and what a chosen item does (0 nothing; the UNISTEM tick as shown).
    juce::PopupMenu toolsMenu() const;
    void toolsChosen (int result, bool unistemTicked);

    // The song panel, the chord palette, the rhythm editor and the bar they work on.
    void barPicked (int bar);
    void syncSongPanel();
    void feedRhythmEditor();
    void writeOverride (int bar, const juce::Identifier& property, const juce::var& value);
    void transposeTo (int semitones);
    void meterChosen (const juce::String& text, bool thisBarOnly);
    void fileMeter();
    void hornChosen (const juce::String& id);
    void chordPicked (const juce::String& root, const juce::String& quality);
    void barAction (const juce::String& caption);

    // A copy of the processor's chart settings, taken under its lock.
    OstrelChart::Meta metaCopy() const;

    QuorbelProcessor& processorRef;
    editorclock::Clock clock;
    juce::SharedResourcePointer<skin::LookAndFeel> look;
    std::unique_ptr<PageView> pageView;
    std::unique_ptr<SongPanel> songPanel;
    std::unique_ptr<Palette> palette;
    std::unique_ptr<ChartRhythmEditor> rhythmEditor;
    juce::OwnedArray<juce::TextButton> kindButtons;
    juce::TextButton recordButton { "RECORD" };
    juce::TextButton openMidiButton { "OPEN MIDI" };
    juce::TextButton audioButton;
    juce::TextButton clearButton { "CLEAR" };
    juce::TextButton songsButton { "SONGS" };
    std::unique_ptr<skin::PlayButton> beatBoxButton;
    std::unique_ptr<skin::PlayButton> playButton;
    juce::TextButton followButton { "FOLLOW" };
    juce::TextButton prevSongButton;
    juce::TextButton nextSongButton;
    juce::TextButton saveButton { "SAVE" };
    juce::Label barLabel;
    std::unique_ptr<juce::Timer> followTicker;
    juce::TextButton prevPageButton { "<" };
    juce::TextButton nextPageButton { ">" };
    juce::TextButton exportPdfButton { "EXPORT PDF" };
    juce::TextButton exportPackButton { "EXPORT THE PACK" };
    juce::TextButton pictureButton { "PICTURE" };
    juce::TextButton guideButton { "GUIDE" };
    juce::TextButton updatesButton { "CHECK FOR UPDATES" };
    juce::TextButton toolsButton { "TOOLS" };
    juce::TextButton zoomOutButton;
    juce::TextButton zoomInButton { "+" };
    juce::TextButton fitButton { "FIT" };
    juce::Label zoomLabel;
    juce::ComboBox partCombo;
    juce::Label statusLabel;
    juce::Label pageLabel;
    juce::Label kindText;
    juce::Label kindTitle;
    juce::Label partHint;
    juce::Label partLabel;
    juce::OwnedArray<juce::Label> fieldLabels;
    juce::OwnedArray<juce::TextEditor> fieldEditors;
    juce::Label tempoLabel;
    juce::TextEditor tempoEditor;
    juce::String notifyText;
    juce::uint32 notifyUntil = 0;
    int shownKind = OstrelChart::chordChart;
    OstrelChart::Chart shownChart;
    int selectedBar = -1;
    int hintY = -1;
    bool compactBrand = false;
    int lastNoteCount = -1;
    std::map<OstrelChart::Type, int> partChoice;
    std::unique_ptr<FileChoosing> chooser;
    std::optional<double> pausedBeat;
    bool playStarted = false;
    bool shownHasNotes = false;
    int recordingLoading = 0;          // 1 opening the recording, 2 playback started
    bool recordingMissing = false;
    bool missingToldOnce = false;
    int attachGeneration = 0;
    std::unique_ptr<juce::ThreadPool> recordingOpeners;
    std::optional<juce::uint32> goBlocks;   // the processor's block count when GO started the click
    juce::uint32 goAt = 0;
    int shownBar = -1;
    OstrelChart::Rhythm::BarMap bars;
    std::unique_ptr<EditorSongs> songs;
    int seenRestores = 0;

private:
    void buildControls();
    void buildCorrections();
    void showGuide();
    void showTools();
    void openLicences();
    void fieldsEdited();
    void tempoEdited();
    void partChosen();
    bool overlayOpen() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorbelEditor)
};
