#pragma once

// Plays something back inside the audio callback: a recording (the audio files of a take, read ahead
// on the "QUORBEL playback" thread into lock-free rings, with an optional click track and stop time) or a list of notes
// turned into timed MIDI events and sounded through the play-in synth.
//
// The message thread builds stems, clicks and events and swaps them in under `lock`; the audio thread
// only tries that lock and skips the block when it is busy. Callers stop playback by storing false
// into `playing` and then true into `reset`.

#include "PlayInSynth.h"
#include "ReadAheadSource.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>
#include <vector>

class SongPlayer
{
public:
    // One audio file: a reader source that owns the file's reader, read ahead on the playback thread
    // into a ring that the audio thread reads without a lock, and a transport that plays the ring
    // resampled to the player's rate.
    struct Stem
    {
        Stem (juce::AudioFormatReader* reader, juce::TimeSliceThread& thread, int maxBlock, double rate);
        ~Stem();

        const double fileRate;
        std::unique_ptr<ReadAheadSource> ring;   // owns the reader source
        juce::AudioTransportSource transport;
    };

    // The readers opened for a list of files, in list order.
    struct Opened
    {
        juce::OwnedArray<juce::AudioFormatReader> readers;
    };

    struct Click
    {
        double seconds = 0.0;
        bool accent = false;
    };

    struct Note
    {
        double start = 0.0;      // beat
        double length = 0.0;     // beats
        int pitch = 60;
        int velocity = 100;
        int kind = PlayInSynth::keys;
    };

    struct Event
    {
        double beat = 0.0;
        int note = 60;
        int velocity = 0;
        int channel = 1;         // 1-16
        bool on = false;
    };

    SongPlayer();
    ~SongPlayer();

    // Host thread, before processing.
    void prepare (double newSampleRate, int newBlockSize);

    // Any thread: opens every file, or returns nothing with a sentence in error.
    static std::unique_ptr<Opened> open (const juce::Array<juce::File>& files, juce::String& error);

    // Message thread: makes the opened readers the stems (null or empty drops them); stops playback.
    void install (Opened* opened);

    // Message thread: plays the stems from start seconds, with clicks and a stop time (0 or less: none).
    void playRecording (double start, std::vector<Click> newClicks, double stopTime);

    // Message thread: plays notes through the synth at a tempo from a start beat.
    void playNotes (std::vector<Note> notes, double tempo, double startBeat);

    // Message thread: the first stem's length in seconds, 0 without stems.
    double recordingLength() const;

    // Message thread: moves a playing or paused recording to seconds (never before 0), its click
    // cursor with it; the transports move while the audio thread stays out.
    void seekRecording (double seconds);

    // Message thread: moves note playback to a beat; the voices still sounding are released.
    void seekNotes (double beat);

    // Audio thread: renders one block, adding to the buffer; the synth may be null.
    void process (juce::AudioBuffer<float>& buffer, PlayInSynth* synth);

    juce::SpinLock lock;
    std::unique_ptr<juce::TimeSliceThread> readAhead;
    std::vector<Event> events;
    size_t nextEvent = 0;
    double lastBeat = 0.0;
    double sampleRate = 44100.0;
    int blockSize = 512;
    juce::OwnedArray<Stem> stems;
    juce::AudioBuffer<float> scratch;
    juce::MidiBuffer midi;
    std::vector<Click> clicks;
    size_t nextClick = 0;
    double stopAt = -1.0;
    double clickAngle = 0.0;
    double clickFreq = 1100.0, clickGain = 0.0;
    int clickLeft = 0;
    int clickLength = 1;

    std::atomic<bool> playing { false };
    std::atomic<bool> finished { false };
    std::atomic<bool> reset { false };
    std::atomic<int> mode { 0 };             // 0 idle, 1 recording, 2 notes
    std::atomic<double> bpm { 120.0 };
    std::atomic<double> currentBeat { 0.0 };

    // Published for the message thread, which must not ask the transports (their lock is held while
    // the audio thread renders): the first stem's play position in seconds, and the stem count.
    std::atomic<double> position { 0.0 };
    std::atomic<int> stemCount { 0 };

    // Blocks of a playing recording that stayed silent because the read-ahead had not caught up; the
    // recording waits where it was and goes on once the audio is there.
    std::atomic<int> underruns { 0 };

private:
    void playEvents (int numSamples);
    void addAllNotesOff (int samplePosition);
    void playStems (juce::AudioBuffer<float>& buffer, int numSamples);
    void renderClicks (juce::AudioBuffer<float>& buffer, int numSamples, double pos);

    JUCE_DECLARE_NON_COPYABLE (SongPlayer)
};
