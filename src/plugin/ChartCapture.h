#pragma once

// The MIDI take recorder: writes down, against a beat position, every note that passes through the
// processor while it is armed, and gives the take as a song with one part per channel.
//
// The audio thread never waits and never allocates here. The notes that sound are kept in a fixed
// table that belongs to whoever holds the engine's spin lock; the audio thread only tries that lock,
// and when the message side holds it for a moment the block's note events wait in a queue for the
// next holder. Finished notes reach the message side through a preallocated lock-free queue and are
// moved into `notes` there, under `lock`, which the audio thread never takes.

#include "ChartTheory.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <map>
#include <vector>

class ChartCapture : private juce::Timer
{
public:
    // A note that sounds now.
    struct Held
    {
        double start = 0.0;
        int velocity = 0;
        bool sounding = false;
    };

    // A finished note of the take; beats are quarter notes.
    struct CapturedNote
    {
        int note = 60;
        int velocity = 100;
        int channel = 0;      // 0-15
        double start = 0.0;
        double length = 0.0;
    };

    ChartCapture();
    ~ChartCapture() override;

    // Audio thread, once per block. A position below 0, NaN or infinite means the host gave none: the
    // recorder then runs its own clock. A tempo, numerator or denominator of 0 keeps the last one.
    void process (const juce::MidiBuffer& midi, int numSamples, double position,
                  double tempo, int num, int den) noexcept;

    // Message side. Disarming closes the notes still sounding at the last block's end beat.
    void arm (bool shouldArm);

    // Forgets every note of the take; the names, tempo and meter stay.
    void clear();

    // The take as a song: one part per channel that has notes, channels ascending.
    OstrelChart::Song takeSong() const;

    // Moves the notes the audio thread has finished into `notes`. Takes `lock`.
    void collect() const;

    // Replaces the whole take (the state reader): notes, channel names, tempo and meter. Notes still
    // sounding are dropped; the arming, the clock and the beat stay as they are.
    void replaceTake (const juce::Array<CapturedNote>& newNotes, const std::map<int, juce::String>& newNames,
                      double newBpm, int newNum, int newDen);

    // Finished notes the queue to the message side holds: a stall of the message thread of ten seconds
    // at 6,000 notes a second (a dense take is a few hundred) loses nothing. 2 MB.
    static constexpr int kQueuedNotes = 65536;

    std::atomic<bool> armed { false };
    std::atomic<int> noteCount { 0 };      // finished notes of the take; written under engineLock

    // Notes of the take lost because a queue was full during a longer stall (a note whose start or
    // whose finished record found no room), for the editor's status line. Counted by the audio thread,
    // set to 0 by clear() and replaceTake().
    std::atomic<int> dropped { 0 };
    std::atomic<double> beat { 0.0 };      // the beat after the last block
    double sampleRate = 44100.0;           // set by the processor's prepare, before processing

    // Guards `notes` and `names`. The audio thread never takes it.
    juce::CriticalSection lock;
    mutable juce::Array<CapturedNote> notes;   // finished notes in the order they finished; collect() first
    juce::HashMap<int, juce::String> names;    // part names by channel

    // The last tempo, numerator and denominator above 0 that were given.
    std::atomic<double> bpm { 120.0 };
    std::atomic<int> sigNum { 4 };
    std::atomic<int> sigDen { 4 };

private:
    static constexpr int kKeys = 16 * 128;   // channel * 128 + note

    struct Event
    {
        enum Kind : juce::uint8 { noteOn, noteOff, allOff };

        double beat = 0.0;
        juce::uint32 epoch = 0;
        Kind kind = noteOn;
        juce::uint8 channel = 0;
        juce::uint8 note = 0;
        juce::uint8 velocity = 0;
    };

    // Single producer, single consumer, sized once to hold capacity items (the fifo keeps one slot free).
    template <typename Item>
    class Queue
    {
    public:
        explicit Queue (int capacity) : fifo (capacity + 1), items ((size_t) capacity + 1) {}

        bool push (const Item& item) noexcept
        {
            const auto scope = fifo.write (1);
            if (scope.blockSize1 < 1)
                return false;
            items[(size_t) scope.startIndex1] = item;
            return true;
        }

        bool pop (Item& item) noexcept
        {
            const auto scope = fifo.read (1);
            if (scope.blockSize1 < 1)
                return false;
            item = items[(size_t) scope.startIndex1];
            return true;
        }

    private:
        juce::AbstractFifo fifo;
        std::vector<Item> items;
    };

    void timerCallback() override;

    static bool toEvent (const juce::MidiMessageMetadata& message, double base, double beatsPerSample,
                         juce::uint32 epoch, Event& event) noexcept;

    // These run only while holding engineLock.
    void apply (const Event& event) noexcept;
    void applyPending() noexcept;
    void finish (int key, double end, double minLength) noexcept;
    void dropHeld() noexcept;
    void dropQueued() noexcept;

    juce::SpinLock engineLock;
    Held held[kKeys];

    Queue<Event> pending { 16384 };                  // events of blocks that found engineLock taken
    mutable Queue<CapturedNote> finished { kQueuedNotes };   // consumed under `lock`

    // Raised by disarming, clearing and replacing: queued events of an older epoch are dropped.
    std::atomic<juce::uint32> epoch { 0 };
    std::atomic<juce::uint32> clears { 0 };          // the audio thread restarts its clock on a change

    // Audio thread only.
    double clock = 0.0;
    juce::uint32 clearsSeen = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChartCapture)
};
