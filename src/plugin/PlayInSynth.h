#pragma once

// The app's built-in instrument and its click. Twenty-four voices of four kinds (drum kit, bass, keys
// shown as PIANO, plucked guitar), all made from oscillators, noise and a string loop, and the
// metronome clock of PLAY IN and BEAT BOX: a click on every beat, an accent on each bar's first beat,
// a count-in of whole bars and a published beat that is negative during the count-in.
//
// process() runs on the audio thread only. The message thread chooses the instrument, starts and
// stops the click and asks for all notes off through atomics; it never touches a voice.

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <vector>

class PlayInSynth
{
public:
    static constexpr int numVoices = 24;

    // Voice kinds, also the values of `instrument`.
    enum Kind { drumKit = 0, bass = 1, keys = 2, guitar = 3 };

    // The MIDI channel (1-16) a kind is played on, and the kind a channel sounds: 10 drum kit, 2 bass,
    // 3 guitar; keys are played on 1 and every other channel sounds keys.
    static int channelOfKind (int kind) noexcept;
    static int kindOfChannel (int channel) noexcept;

    struct Voice
    {
        bool active = false;
        int note = -1;
        int kind = keys;
        double age = 0.0;            // seconds since the note started
        bool released = false;
        double releaseAge = 0.0;     // seconds since the note-off
        double gain = 1.0;
        double freq = 440.0;
        double cycleA = 0.0, cycleB = 0.0, cycleC = 0.0;
        double lowA = 0.0, lowB = 0.0, lowC = 0.0;
        juce::Random random;
        std::vector<float> delay;    // the guitar's string loop, sized by prepare()
        int delayIndex = 0;
        float damping = 0.996f;
    };

    PlayInSynth() = default;

    // Host thread, before processing: takes the rate (44100 for 0 or less), idles every voice and
    // sizes the string loops so that the audio thread never does.
    void prepare (double newSampleRate);

    // Audio thread. Adds the synth and the click to every channel of the buffer. With byChannel the
    // kind of each event comes from its MIDI channel (10 drum kit, 2 bass, 3 guitar, others keys),
    // otherwise from `instrument`.
    void process (const juce::MidiBuffer& midi, juce::AudioBuffer<float>& buffer, bool byChannel);

    // Host thread, before processing: starts every voice's noise from seed (voice i from seed + i), so
    // that an offline render comes out the same each time; unseeded, each voice seeds itself from the
    // clock.
    void seedNoise (juce::int64 seed) noexcept;

    // Any thread: releases every sounding voice at the start of the next block.
    void allNotesOff() noexcept;

    // Message thread: starts the click clock from beat 0 of a count-in of countInBars whole bars.
    // The tempo is brought into kMinClickBpm..kMaxClickBpm, so that the clock's beat count stays an
    // int; a tempo that is not a positive number runs no clock.
    void startClick (double bpm, int barLength, int countInBars) noexcept;
    static constexpr double kMinClickBpm = 20.0, kMaxClickBpm = 480.0;

    // Message thread: stops the click clock and releases every sounding voice.
    void stopClick() noexcept;

    double getSampleRate() const noexcept { return sampleRate.load (std::memory_order_relaxed); }

    // A read-only look at one voice; only the audio thread may call it while processing runs.
    const Voice& voice (int index) const noexcept { return voices[(size_t) index]; }

    std::atomic<int> instrument { keys };
    std::atomic<bool> clickOn { false };
    std::atomic<double> clickBpm { 90.0 };
    std::atomic<int> beatsPerBar { 4 };
    std::atomic<double> beatNow { -4.0 };           // clock in beats minus the count-in
    std::atomic<double> clickSampleCount { 0.0 };   // the click clock in samples, after each block
    std::atomic<double> samplesPerBeat { 0.0 };
    std::atomic<double> countInBeats { 4.0 };

private:
    void handle (const juce::uint8* data, int size, int chosenKind);
    void noteOn (int note, int velocity, int kind);
    void noteOff (int note, int kind, bool byChannel);
    void releaseAll();
    void pluck (Voice& v);
    float render (Voice& v);
    float renderBass (Voice& v);
    float renderKeys (Voice& v);
    float renderGuitar (Voice& v);
    float renderDrum (Voice& v);
    static double noise (Voice& v);
    static double lowPass (double& state, double x, double coefficient);
    double coefficientFor (double hz) const;
    double clickSample (bool on, int barLength, double spb, double countIn);

    std::atomic<double> sampleRate { 44100.0 };     // read by startClick on the message thread
    double sr = 44100.0;                            // the same rate, for the audio thread
    std::array<Voice, numVoices> voices;
    int nextVoice = 0;

    // The drum kit's fixed one-pole coefficients at the prepared rate.
    struct DrumFilters
    {
        double stick = 0, hat = 0, crashHigh = 0, crashLow = 0, rideHigh = 0, rideLow = 0, snare = 0;
    } drumFilters;

    // The click clock; only the audio thread touches these once it has seen a start.
    double clock = 0.0;
    int lastClickBeat = -1;
    double clickAngle = 0.0;
    int clickLeft = 0;
    double clickFreq = 1000.0, clickGain = 0.0;

    std::atomic<bool> notesOffRequested { false };
    std::atomic<unsigned> clickStarts { 0 };        // counts startClick calls
    unsigned clickStartSeen = 0;                    // the last start the audio thread has taken
};
