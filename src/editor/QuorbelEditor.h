#pragma once

// The window of the plug-in and of the app over QuorbelProcessor: eight chart-kind tabs over one song,
// the part each kind is written from, the song fields and tempo, the page with paging, zoom and pan, and
// a status line summing the chart up. It keeps only view state; every song setting lives in the
// processor, so closing and reopening the window loses nothing else. Message thread only.
//
// The processor's meta, file, overrides, webOnly and songId are copied under its settingsLock and the
// chart is built outside it; hosts save and restore state on other threads.

#include "BeatBoxTake.h"
#include "ChartBuild.h"
#include "ChartRenderer.h"
#include "EditorClock.h"
#include "EditorDevices.h"
#include "EditorSongs.h"
#include "AudioSheet.h"
#include "FileChoosing.h"
#include "PlayButton.h"
#include "PluginProcessor.h"
#include "QuorbelUpdater.h"
#include "SkinLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <optional>

namespace juce
{
class AudioDeviceManager;
}
class BeatBoxNameSheet;
class BeatBoxRun;
class BeatBoxSheet;
class BeatBoxSource;
class BeatBoxStrip;
struct BeatBoxMicAccess;
class ChartRhythmEditor;

class QuorbelEditor : public juce::AudioProcessorEditor,
                      public juce::FileDragAndDropTarget,
                      private juce::Timer
{
public:
    class PageView;
    class SongPanel;
    class Palette;

    // updates: where CHECK FOR UPDATES and the app's quiet check at its first window ask.
    explicit QuorbelEditor (QuorbelProcessor& owner, editorclock::Clock clock = editorclock::system(),
                            QuorbelUpdater::Config updates = QuorbelUpdater::Config::app());
    ~QuorbelEditor() override;

    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void parentHierarchyChanged() override;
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
    // AUDIO → MIDI: the chooser, and the sheet over the window for one or more audio files.
    void openAudioFiles();
    void showAudioSheet (const juce::Array<juce::File>& files);
    void useHeard (const OstrelChart::Song& song, const ChartTake& take);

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

    // Set once the app's first window has started its quiet update check: once per process.
    static inline bool checkedThisLaunch = false;

    // TOOLS: the menu as it stands, and what a chosen item does (0 nothing; the UNISTEM tick as shown).
    juce::PopupMenu toolsMenu() const;
    void toolsChosen (int result, bool unistemTicked);

    // BEAT BOX: the sheet, the permission, the running take with its strip, and naming it.
    void openBeatBox();
    void beginBeatBox (const BeatBoxTake::Settings& settings);
    void startBeatBoxTake (const BeatBoxTake::Settings& settings, std::unique_ptr<BeatBoxSource> source);
    void pumpBeatBox();
    void endBeatBox (bool keep);
    void setBeatBoxLock (bool on);
    juce::String beatBoxStatus() const;
    void drawBeatBoxPreview();
    void nameBeatBox();
    void beatBoxNamed (const juce::String& name);
    void layoutBeatBox();
    void closeBeatBox();
    void notifyFor (const juce::String& text, int milliseconds);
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
    QuorbelUpdater::Config updateConfig;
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
    // The left panel: its view and the column of kind, part, song fields and palette inside it.
    juce::Component leftColumn;
    juce::Viewport leftPanel;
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
    // Opens a song's recording for the player, on a worker; tests give one over a stalling disk.
    std::function<std::unique_ptr<SongPlayer::Opened> (const juce::Array<juce::File>&, juce::String&)> openRecording {
        &SongPlayer::open
    };
    std::optional<juce::uint32> goBlocks;   // the processor's block count when GO started the click
    juce::uint32 goAt = 0;
    int shownBar = -1;
    OstrelChart::Rhythm::BarMap bars;
    std::unique_ptr<EditorSongs> songs;
    std::unique_ptr<AudioSheet> audioSheet;
    juce::String hearingReason;        // why hearing cannot run here; empty when it can
    int seenRestores = 0;

    BeatBoxTake::Settings beatBoxSettings;
    std::unique_ptr<BeatBoxSheet> beatBoxSheet;
    std::unique_ptr<BeatBoxRun> beatBoxRun;
    std::unique_ptr<BeatBoxNameSheet> beatBoxNameSheet;
    std::unique_ptr<BeatBoxStrip> beatBoxStrip;
    std::unique_ptr<juce::Timer> pumpTimer;
    bool beatBoxIntoSong = false;
    juce::String beatBoxSongTitle;
    bool beatBoxAsking = false;
    std::function<std::unique_ptr<BeatBoxSource>()> beatBoxSourceFactory;
    struct SavedView
    {
        int kind = 0;
        int page = 0;
    };
    std::optional<SavedView> beatBoxSavedView;
    // The app's audio device manager; empty in the plug-in, where BEAT BOX cannot listen.
    std::function<juce::AudioDeviceManager*()> beatBoxDevices;
    // What the app's devices have open, asked before anything sounds; empty in the plug-in, whose host
    // runs it.
    std::function<EditorDevices::Open()> devices;
    EditorDevices::Open devicesNow() const;
    std::unique_ptr<BeatBoxMicAccess> beatBoxAccess;
    std::vector<juce::Component::SafePointer<juce::Component>> beatBoxLocked;   // enabled before the lock
    bool beatBoxLockOn = false;   // nothing enables the locked controls until the take ends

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

    // The keys of the window that holds this one (the app's): they reach keyPressed when no control of
    // this window has the focus, as after a file dialog closes.
    class HolderKeys final : public juce::KeyListener
    {
    public:
        explicit HolderKeys (QuorbelEditor& e) : editor (e) {}
        ~HolderKeys() override { attach (nullptr); }
        void attach (juce::Component* holder);
        bool keyPressed (const juce::KeyPress&, juce::Component*) override;

    private:
        QuorbelEditor& editor;
        juce::Component::SafePointer<juce::Component> attached;
    };
    HolderKeys holderKeys { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorbelEditor)
};
