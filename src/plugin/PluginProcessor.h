#pragma once

// The audio processor that the host, or the app's shell, creates: the one owner of song state. In a
// host it is a MIDI effect that passes MIDI and audio through unchanged and records every note that
// passes against the host's beats; in the app it is the same code behind the app's own window.
//
// Threads: the host's audio thread runs processBlock; the message thread (the editor) calls
// currentSong, getTake, setLoadedSong and clearLoadedSong and reads and writes the public members; the
// host calls the state functions on a thread of its choice. The audio thread takes no lock here.

#include "ChartCapture.h"
#include "ChartTake.h"
#include "PlayInSynth.h"
#include "SongPlayer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <limits>

class QuorbelProcessor : public juce::AudioProcessor
{
public:
    QuorbelProcessor();
    ~QuorbelProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    // Defined by the plug-in and app targets, which own the editor.
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    // The song to chart now: the loaded song, or else the take recorder's.
    OstrelChart::Song currentSong() const;

    // The loaded song's take, or the empty take when no song is loaded.
    ChartTake getTake() const;

    // Shows the song (when it has a part) with its take. Leaves the recorder, meta, file and songId.
    void setLoadedSong (const OstrelChart::Song& song, const ChartTake& take);

    // Goes back to the take recorder's song and forgets the file it came from.
    void clearLoadedSong();

    // Message thread: drops what belongs to the song shown and names its bars: chord overrides, hand
    // edits, grids, per-bar meters, the transpose, the tempo override and the extras. Titles, credits,
    // the feel, the horn and the drum stems stay.
    void dropSongSettings();

    // Message thread: a take under way ends as STOP ends it: the click stops, the synth's voices are
    // released and the take recorder is disarmed; its notes stay.
    void endTake();

    // Whether this instance runs as the standalone app rather than in a host.
    bool isApp() const noexcept;

    //==============================================================================
    ChartCapture capture;
    PlayInSynth synth;      // the app's instrument and click
    SongPlayer player;      // plays the shown song or its recording
    SongPlayer preview;     // the audio-to-MIDI sheet's preview

    // Guards meta, file, midiPath, overrides, webOnly and songId: the editor changes them on the message
    // thread while the host may save or restore the state on another. The audio thread never takes it.
    juce::CriticalSection settingsLock;
    OstrelChart::Meta meta;
    juce::String file;                        // name of the file the shown song was opened from
    juce::String midiPath;                    // full path of the MIDI file it was read from, else empty
    juce::ValueTree overrides { "OVERRIDES" };

    // The host position of the last block, published by the audio thread. NaN: the host gave none.
    std::atomic<bool> hostSeen { false };
    std::atomic<bool> hostPlaying { false };
    std::atomic<double> hostPpq { std::numeric_limits<double>::quiet_NaN() };
    std::atomic<double> hostSeconds { std::numeric_limits<double>::quiet_NaN() };

    // Counts processBlock calls: a window sees whether an audio device is running at all.
    std::atomic<juce::uint32> blocks { 0 };

    std::atomic<bool> follow { true };        // the page follows the host's playhead
    juce::var webOnly;                        // the song file's extras, carried unread
    juce::String songId;                      // songs-library id; empty until first kept
    std::atomic<bool> beatBoxActive { false };

    // Counts the host's state restores, which tell no one: an open window compares it on its tick and
    // reloads its fields and chart when it moved.
    std::atomic<int> restores { 0 };

    // Guards the loaded song and take; never taken on the audio thread.
    juce::CriticalSection songLock;
    OstrelChart::Song loadedSong;
    ChartTake loadedTake;
    bool hasLoadedSong = false;

private:
    static BusesProperties busesForWrapper();

    // The app's PLAY IN path: what was played and, when the count-in ends inside a block, the part of
    // it from beat 0 on. Sized in prepareToPlay so that the audio thread does not allocate.
    void playIn (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi);
    juce::MidiBuffer playedIn, afterCountIn;

    // Sets songId unless another live instance already holds it.
    void claimSongId (const juce::String& id);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorbelProcessor)
};
