#pragma once

// The AUDIO → MIDI overlay: reads and hears one or more audio files (a mix and its stems) on a worker
// while it shows progress, assembles what was heard, lets the user correct meter, tempo, bar one and
// each file's kind, plays the audio back to check, and hands a song and a take to its owner (BUILD
// CHARTS) or writes a MIDI file (SAVE .MID). Everything the owner learns comes through the callbacks.
// Message thread, except Job::run.

#include "AudioDecoding.h"
#include "ChartTake.h"
#include "ChartTheory.h"
#include "Listen.h"
#include "PlayButton.h"
#include "SongPlayer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>

class AudioSheet : public juce::Component, private juce::Timer
{
public:
    struct FileRow
    {
        juce::File file;
        quorbel::listen::Kind kind = quorbel::listen::Kind::Full;
        double durationSec = 0.0;
        std::vector<float> peaks;
        skin::PlayButton play { "PLAY" };
        juce::Label name, info;
        juce::OwnedArray<juce::TextButton> kindButtons;
    };

    // The worker: decodes the files not read yet, then hears all of them.
    struct Job : public juce::Thread
    {
        Job (juce::Array<juce::File> files, std::vector<quorbel::listen::Input> inputs,
             std::vector<quorbel::listen::Kind> kinds);
        ~Job() override;
        void run() override;

        juce::Array<juce::File> files;
        std::vector<quorbel::listen::Input> inputs;
        std::vector<quorbel::listen::Kind> kinds;
        std::vector<double> durations;
        std::vector<std::vector<float>> peaks;
        std::shared_ptr<quorbel::listen::Heard> heard;
        juce::String error;
        juce::String notice;   // the first file's that ends before its header says
        std::atomic<bool> done { false };
        juce::CriticalSection lock;
        juce::String status;
        float progress = 0.0f;
    };

    class WaveView;

    // The clock TAP reads, in milliseconds; tests give their own.
    using Clock = std::function<double()>;

    AudioSheet (const juce::Array<juce::File>& files, SongPlayer* preview, Clock clock = {});
    ~AudioSheet() override;

    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    void startHearing();
    void assemble();
    void refresh();
    void syncPlayButtons();
    juce::String clockText (int row) const;
    bool loadPreview (int row);

    // The controls' effects, callable as the buttons call them.
    void chooseKind (int row, quorbel::listen::Kind kind);
    void chooseMeter (const juce::String& name);
    void setTempo (double pulseBpm);
    void tap();
    void moveBarOne (int beats);
    void playRow (int row);
    void check();
    void buildCharts();
    void saveMidi();
    void close();

    // The tempo limit of a meter, in its pulses per minute.
    static double tempoLimit (const juce::String& meterName);
    // The meter the sheet shows and counts tempos in: the chosen one, or the one heard.
    juce::String shownMeter() const;

    // The song and the take BUILD CHARTS hands over, from a result and the rows' files and kinds.
    static OstrelChart::Song songOf (const quorbel::listen::ListenResult& result);
    static ChartTake takeOf (const quorbel::listen::ListenResult& result, const juce::Array<juce::File>& files,
                             const std::vector<quorbel::listen::Kind>& kinds);

    // Writes the MIDI bytes of a result through the checked writer; the sentence for the status line.
    static juce::String writeMidi (const quorbel::listen::ListenResult& result, const juce::File& target);

    std::function<void (const OstrelChart::Song&, const ChartTake&)> onUse;
    std::function<void()> onClose;
    std::function<void (const juce::String&)> onMessage;
    // Asked before PLAY and CHECK sound: why nothing could be heard, empty when it can.
    std::function<juce::String()> whyNoSound;

    // The owner's save dialog (title, patterns, suggested file, then the files chosen, none on cancel);
    // JUCE's own when not set.
    using Chosen = std::function<void (const juce::Array<juce::File>&)>;
    std::function<void (const juce::String&, const juce::String&, const juce::File&, Chosen)> askSave;

    // The question before SAVE .MID replaces a file the save dialog did not warn about: the name typed,
    // with its extension set to "mid", names another file that exists. Yes writes. A question box with
    // REPLACE and CANCEL when not set.
    std::function<void (const juce::String& title, const juce::String& message, std::function<void()> yes)> askReplace;

    juce::OwnedArray<FileRow> rows;
    std::vector<quorbel::listen::Input> inputs;
    std::vector<quorbel::listen::Kind> heardKinds;
    std::shared_ptr<quorbel::listen::Heard> heard;
    std::unique_ptr<Job> job;
    quorbel::listen::ListenResult result;
    bool ready = false;
    // "auto" until the user chooses one: the engine hears the meter, and the sheet shows what it heard.
    juce::String meterName { "auto" };
    double tempo = 0.0;
    double barOneSec = -1.0;
    juce::Array<double> taps;
    juce::Rectangle<int> card;

    juce::Label titleLabel, filesLabel, meterLabel, tempoLabel, tempoUnitLabel, barOneLabel, statusLabel,
        privacyLabel;
    juce::Label soundLabel;   // why PLAY or CHECK could not sound, beside the status line
    juce::OwnedArray<juce::Label> chips;
    juce::Component rowHolder;
    juce::Viewport viewport;
    std::unique_ptr<WaveView> wave;
    juce::OwnedArray<juce::TextButton> meterButtons;
    juce::TextEditor tempoField;
    juce::TextButton halfButton, doubleButton, tapButton, earlierButton, laterButton, buildButton, saveButton,
        cancelButton;
    skin::PlayButton checkButton { "CHECK" };

    SongPlayer* preview = nullptr;
    int previewRow = -1;
    bool previewUsed = false;
    bool checking = false;
    float progress = -1.0f;
    juce::Rectangle<int> progressBounds;
    std::unique_ptr<juce::FileChooser> chooser;

    // Every timer tick's work, callable by tests between their own steps.
    void timerCallback() override;

private:
    void buildControls();
    juce::Array<juce::File> rowFiles() const;
    std::vector<quorbel::listen::Kind> rowKinds() const;
    void message (const juce::String& text);
    void stopPreview();
    // Says why nothing could be heard, when the owner knows; true then.
    bool soundMissing();
    // Why PLAY or CHECK did not sound, on the sheet itself and in the owner's status line behind it.
    void soundProblem (const juce::String& text);
    double playerPosition() const;
    juce::String fieldText() const;
    void tempoTyped();

    Clock now;
};

class AudioSheet::WaveView : public juce::Component
{
public:
    explicit WaveView (AudioSheet& owner);
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    double viewStart = 0.0, viewEnd = 24.0;
    AudioSheet& sheet;
    bool dragging = false;
    int dragIndex = 0;

private:
    int nearestPulse (float x) const;
};
