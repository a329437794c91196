/*
 * Turns the MIDI of each armed block into timed notes and hands them over as a song. Events become
 * finished notes through the held-key table, then wait in a queue until the timer, a disarm or
 * takeSong() moves them into the list. Where both locks are needed, `lock` is taken before
 * engineLock, and engineLock is released before the note list is touched. Raising the epoch under
 * engineLock cuts off events queued for an earlier state of the take.
 */
#include "ChartCapture.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kNoteOffMinimum = 0.0625;   // a note off at the note on's own sample
constexpr double kDisarmMinimum = 0.25;      // a note still held when recording stops
constexpr int kCollectIntervalMs = 100;      // keeps the finished-note queue short while armed
} // namespace

ChartCapture::ChartCapture() = default;

ChartCapture::~ChartCapture()
{
    stopTimer();
}

//==============================================================================
void ChartCapture::process (const juce::MidiBuffer& midi, int numSamples, double position,
                            double tempo, int num, int den) noexcept
{
    // The clock belongs to the audio thread, so clear() only raises a counter and the restart
    // happens here, at the next block.
    const auto clearsNow = clears.load();
    if (clearsNow != clearsSeen)
    {
        clearsSeen = clearsNow;
        clock = 0.0;
    }

    if (tempo > 0.0 && std::isfinite (tempo))
        bpm.store (tempo);
    if (num > 0)
        sigNum.store (num);
    if (den > 0)
        sigDen.store (den);

    // Beats are quarter notes: 120 bpm at 44,100 Hz makes a 512-sample block about 0.0232 beats
    // long.
    const double beatsPerSample = bpm.load() / (sampleRate * 60.0);
    const bool hasPosition = position >= 0.0 && std::isfinite (position);
    const double base = hasPosition ? position : clock;
    const double length = juce::jmax (0, numSamples) * beatsPerSample;

    if (! armed.load())
    {
        beat.store (base);
        if (! hasPosition)
            clock += length;
        return;
    }

    // Read before trying the lock: if the take is closed or cleared meanwhile, events queued below
    // carry the old epoch and are dropped later.
    const auto epochNow = epoch.load();
    Event event;

    if (engineLock.tryEnter())
    {
        // A disarm between the check above and here has closed the take already.
        if (armed.load())
        {
            // Queued events are older than this block's, so they go first; otherwise a note off
            // could be applied before its own note on.
            applyPending();
            for (const auto message : midi)
                if (toEvent (message, base, beatsPerSample, epochNow, event))
                    apply (event);
        }
        engineLock.exit();
    }
    else
    {
        // Only a lost note on counts as dropped: after a lost note off the note stays held until a
        // later event or the disarm ends it.
        for (const auto message : midi)
            if (toEvent (message, base, beatsPerSample, epochNow, event) && ! pending.push (event) && event.kind == Event::noteOn)
                dropped.fetch_add (1);
    }

    if (! hasPosition)
        clock += length;
    beat.store (base + length);
}

bool ChartCapture::toEvent (const juce::MidiMessageMetadata& message, double base, double beatsPerSample,
                            juce::uint32 epochNow, Event& event) noexcept
{
    if (message.numBytes < 3)
        return false;

    const auto* data = message.data;
    const int type = data[0] & 0xf0;
    event.channel = (juce::uint8) (data[0] & 0x0f);
    event.note = (juce::uint8) (data[1] & 0x7f);
    event.velocity = (juce::uint8) (data[2] & 0x7f);

    // MIDI lets a note on with velocity 0 stand for a note off. Controllers 120 and 123 are all
    // sound off and all notes off.
    if (type == 0x90)
        event.kind = event.velocity > 0 ? Event::noteOn : Event::noteOff;
    else if (type == 0x80)
        event.kind = Event::noteOff;
    else if (type == 0xb0 && (event.note == 120 || event.note == 123))
        event.kind = Event::allOff;
    else
        return false;

    event.beat = base + message.samplePosition * beatsPerSample;
    event.epoch = epochNow;
    return true;
}

void ChartCapture::apply (const Event& event) noexcept
{
    if (event.kind == Event::allOff)
    {
        dropHeld();
        return;
    }

    // The masks in toEvent() keep the key below kKeys. Channel 9, note 36 gives 1188, which
    // finish() splits back into 1188 / 128 = 9 and 1188 % 128 = 36.
    const int key = event.channel * 128 + event.note;

    // A second note on for a sounding key ends the first note there, and a note off for a silent
    // key does nothing.
    if (held[key].sounding)
        finish (key, event.beat, kNoteOffMinimum);

    if (event.kind == Event::noteOn)
        held[key] = { event.beat, event.velocity, true };
}

void ChartCapture::applyPending() noexcept
{
    // One read is enough, as the epoch changes only under engineLock, which the caller holds.
    const auto epochNow = epoch.load();
    Event event;
    while (pending.pop (event))
        if (event.epoch == epochNow)
            apply (event);
}

void ChartCapture::finish (int key, double end, double minLength) noexcept
{
    auto& note = held[key];
    note.sounding = false;

    const CapturedNote done { key % 128, note.velocity, key / 128, note.start,
                              juce::jmax (end - note.start, minLength) };
    // engineLock makes the audio thread and a disarm take turns here, which keeps the queue to one
    // producer at a time.
    if (finished.push (done))
        noteCount.fetch_add (1);
    else
        dropped.fetch_add (1);
}

void ChartCapture::dropHeld() noexcept
{
    for (auto& note : held)
        note.sounding = false;
}

// The caller must hold `lock` as well, because emptying `finished` makes this its consumer.
void ChartCapture::dropQueued() noexcept
{
    Event event;
    while (pending.pop (event)) {}

    CapturedNote note;
    while (finished.pop (note)) {}
}

//==============================================================================
void ChartCapture::arm (bool shouldArm)
{
    // The flag falls before engineLock is taken, so a block that gets the lock after the disarm
    // sees it and adds nothing. Repeating the current state does nothing.
    if (armed.exchange (shouldArm) == shouldArm)
        return;

    if (shouldArm)
    {
        startTimer (kCollectIntervalMs);
        return;
    }

    stopTimer();

    const juce::ScopedLock sl (lock);
    {
        const juce::SpinLock::ScopedLockType engine (engineLock);
        applyPending();
        // Raised after applyPending(), which would otherwise discard the take's last queued
        // events.
        ++epoch;

        // A block still running may not have stored its end yet; a note that began after this beat
        // then has a negative length, which finish() raises to the minimum.
        const double end = beat.load();
        for (int key = 0; key < kKeys; ++key)
            if (held[key].sounding)
                finish (key, end, kDisarmMinimum);
    }
    // Adding to `notes` may allocate, so it waits until engineLock is free again.
    collect();
}

void ChartCapture::clear()
{
    const juce::ScopedLock sl (lock);
    {
        const juce::SpinLock::ScopedLockType engine (engineLock);
        ++epoch;
        dropQueued();
        dropHeld();
        noteCount.store (0);
        dropped.store (0);
        ++clears;
    }
    notes.clear();
    beat.store (0.0);
}

void ChartCapture::replaceTake (const juce::Array<CapturedNote>& newNotes,
                                const std::map<int, juce::String>& newNames,
                                double newBpm, int newNum, int newDen)
{
    const juce::ScopedLock sl (lock);
    {
        const juce::SpinLock::ScopedLockType engine (engineLock);
        ++epoch;
        dropQueued();
        dropHeld();
        noteCount.store (newNotes.size());
        dropped.store (0);
    }

    notes = newNotes;
    // Channels without a new name fall back to the default names in takeSong().
    names.clear();
    for (const auto& [channel, name] : newNames)
        names.set (channel, name);

    // The next block that brings valid values of its own overwrites these.
    bpm.store (newBpm);
    sigNum.store (newNum);
    sigDen.store (newDen);
}

void ChartCapture::collect() const
{
    // CriticalSection is re-entrant, so arm() and takeSong() can call this while holding it.
    const juce::ScopedLock sl (lock);
    CapturedNote note;
    while (finished.pop (note))
        notes.add (note);
}

void ChartCapture::timerCallback()
{
    collect();
}

//==============================================================================
OstrelChart::Song ChartCapture::takeSong() const
{
    // Notes still sounding are not in the song; they join it once finished.
    OstrelChart::Song song;
    song.bpm = bpm.load();
    song.timeSigNum = sigNum.load();
    song.timeSigDen = sigDen.load();

    const juce::ScopedLock sl (lock);
    collect();

    std::map<int, juce::Array<OstrelChart::SongNote>> byChannel;
    for (const auto& note : notes)
        byChannel[note.channel].add ({ note.note, note.velocity, note.start, note.length });

    for (auto& [channel, list] : byChannel)
    {
        // Notes arrive in the order they ended: one held from beat 0 to 4 comes after one played
        // from 1 to 2.
        std::sort (list.begin(), list.end(), [] (const OstrelChart::SongNote& a, const OstrelChart::SongNote& b)
        {
            return a.startBeat != b.startBeat ? a.startBeat < b.startBeat : a.pitch < b.pitch;
        });

        OstrelChart::SongPart part;
        part.channel = channel;
        // Channel 9, counted from 0, is General MIDI's percussion channel 10.
        part.isDrums = channel == 9;
        part.name = names[channel];
        if (part.name.isEmpty())
            part.name = channel == 9 ? juce::String ("DRUMS") : "CHANNEL " + juce::String (channel + 1);
        part.notes = std::move (list);
        song.tracks.add (std::move (part));
    }

    return song;
}
