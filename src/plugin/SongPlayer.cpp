#include "SongPlayer.h"

#include "AudioOpening.h"
#include "MidiRoom.h"

#include <algorithm>
#include <cmath>

namespace
{
// The bytes of MIDI buffer reserved when the player is prepared, and what the closing all-notes-off
// of four channels takes of it.
constexpr int midiRoom = 4096;
constexpr int allNotesOffRoom = 4 * MidiRoom::bytesFor (3);

// The transport prepares its resampler before it sets the resampling ratio for a new rate, so the
// resampler's buffer would be sized for the old ratio and grow on the audio thread. Preparing a second
// time sizes it for the ratio in force.
void prepareTransport (juce::AudioTransportSource& transport, int maxBlock, double rate)
{
    transport.prepareToPlay (maxBlock, rate);
    transport.prepareToPlay (maxBlock, rate);
}

// The first click due at or after seconds (a tenth of a millisecond early still counts).
size_t firstClickAt (const std::vector<SongPlayer::Click>& clicks, double seconds)
{
    const auto first = std::lower_bound (clicks.begin(), clicks.end(), seconds - 0.0001,
                                         [] (const SongPlayer::Click& c, double s) { return c.seconds < s; });
    return (size_t) std::distance (clicks.begin(), first);
}

// The first event to send when playback starts at beat: never a stray note-off at the start.
size_t firstEventAt (const std::vector<SongPlayer::Event>& events, double beat)
{
    auto next = (size_t) std::distance (events.begin(),
                                        std::lower_bound (events.begin(), events.end(), beat - 0.000001,
                                                          [] (const SongPlayer::Event& e, double b) { return e.beat < b; }));
    while (next < events.size() && ! events[next].on && events[next].beat < beat + 0.000001)
        ++next;
    return next;
}
} // namespace

SongPlayer::Stem::Stem (juce::AudioFormatReader* reader, juce::TimeSliceThread& thread, int maxBlock, double rate)
    : fileRate (reader->sampleRate),
      ring (std::make_unique<ReadAheadSource> (std::make_unique<juce::AudioFormatReaderSource> (reader, true), thread,
                                               std::max ((int) (2.0 * fileRate), 32768)))
{
    // About two seconds of audio are read ahead into the ring; the transport itself reads nothing ahead.
    transport.setSource (ring.get(), 0, nullptr, fileRate, 2);
    prepareTransport (transport, maxBlock, rate);
    transport.start();
}

SongPlayer::Stem::~Stem()
{
    transport.setSource (nullptr);
}

SongPlayer::SongPlayer()
{
    midi.ensureSize (midiRoom);
}

SongPlayer::~SongPlayer()
{
    juce::OwnedArray<Stem> old;
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        old.swapWith (stems);
    }
    old.clear();

    if (readAhead != nullptr)
        readAhead->stopThread (2000);
}

void SongPlayer::prepare (double newSampleRate, int newBlockSize)
{
    const juce::SpinLock::ScopedLockType sl (lock);

    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    blockSize = std::max (32, newBlockSize);

    if (scratch.getNumChannels() != 2 || scratch.getNumSamples() != 2 * blockSize)
        scratch.setSize (2, 2 * blockSize);
    midi.ensureSize (midiRoom);

    clickLength = (int) (0.06 * sampleRate);
    if (clickLength < 2)
        clickLength = 1;

    // Transports are prepared for the largest block the player plays, so they never grow on the
    // audio thread.
    for (auto* stem : stems)
        prepareTransport (stem->transport, 2 * blockSize, sampleRate);
}

std::unique_ptr<SongPlayer::Opened> SongPlayer::open (const juce::Array<juce::File>& files, juce::String& error)
{
    if (files.isEmpty())
    {
        error = "No recording to play.";
        return {};
    }

    auto opened = std::make_unique<Opened>();
    for (const auto& file : files)
    {
        auto reader = audioopening::openReader (file);
        if (reader == nullptr)
        {
            error = "Could not play " + file.getFileName() + ".";
            return {};
        }
        opened->readers.add (reader.release());
    }
    return opened;
}

void SongPlayer::install (Opened* opened)
{
    juce::OwnedArray<Stem> fresh;
    double rate = 0.0;
    int block = 0;
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        rate = sampleRate;
        block = blockSize;
    }

    if (opened != nullptr && ! opened->readers.isEmpty())
    {
        if (readAhead == nullptr)
        {
            readAhead = std::make_unique<juce::TimeSliceThread> ("QUORBEL playback");
            readAhead->startThread (juce::Thread::Priority::normal);
        }

        for (auto* reader : opened->readers)
            fresh.add (new Stem (reader, *readAhead, 2 * block, rate));
        opened->readers.clear (false);   // the stems own the readers now
    }

    playing.store (false);
    reset.store (true);

    for (;;)
    {
        {
            const juce::SpinLock::ScopedLockType sl (lock);
            if (rate == sampleRate && block == blockSize)
            {
                stems.swapWith (fresh);
                stemCount.store (stems.size());
                position.store (0.0);
                if (mode.load() == 1)
                    mode.store (0);
                break;
            }
            rate = sampleRate;
            block = blockSize;
        }

        // The player was prepared again meanwhile: prepare the new stems the same way.
        for (auto* stem : fresh)
            prepareTransport (stem->transport, 2 * block, rate);
    }

    // The old stems are destroyed here, outside the lock.
}

void SongPlayer::playRecording (double start, std::vector<Click> newClicks, double stopTime)
{
    if (stems.isEmpty())
        return;

    const double from = start > 0.0 ? start : 0.0;
    const auto firstIndex = firstClickAt (newClicks, from);

    // The transports move while the audio thread stays out, so that it never waits on their own locks.
    const juce::SpinLock::ScopedLockType sl (lock);
    for (auto* stem : stems)
    {
        stem->transport.setPosition (from);
        stem->transport.start();
    }

    std::swap (clicks, newClicks);
    nextClick = firstIndex;
    stopAt = stopTime;
    position.store (from);
    mode.store (1);
    finished.store (false);
    reset.store (true);
    playing.store (true);
}

void SongPlayer::seekRecording (double seconds)
{
    const double from = seconds > 0.0 && std::isfinite (seconds) ? seconds : 0.0;
    // Only the message thread changes the click list, so it is searched outside the lock.
    const auto firstIndex = firstClickAt (clicks, from);

    const juce::SpinLock::ScopedLockType sl (lock);
    for (auto* stem : stems)
        stem->transport.setPosition (from);
    nextClick = firstIndex;
    clickLeft = 0;
    position.store (from);
}

void SongPlayer::seekNotes (double beat)
{
    const double start = std::isfinite (beat) ? std::max (beat, 0.0) : 0.0;
    // Only the message thread changes the event list, so it is searched outside the lock.
    const auto next = firstEventAt (events, start);

    const juce::SpinLock::ScopedLockType sl (lock);
    nextEvent = next;
    currentBeat.store (start);
    reset.store (true);   // releases what was sounding at the old place
}

void SongPlayer::playNotes (std::vector<Note> notes, double tempo, double startBeat)
{
    std::vector<Event> fresh;
    fresh.reserve (notes.size() * 2);
    double last = 0.0;
    bool any = false;

    for (const auto& n : notes)
    {
        if (! std::isfinite (n.start) || ! std::isfinite (n.length))
            continue;

        const int channel = PlayInSynth::channelOfKind (n.kind);
        fresh.push_back ({ n.start, n.pitch, juce::jlimit (1, 127, n.velocity), channel, true });
        fresh.push_back ({ n.start + std::max (n.length, 0.02), n.pitch, 0, channel, false });
        last = any ? std::max (last, n.start + n.length) : n.start + n.length;
        any = true;
    }

    // A note-off goes before a note-on at the same beat, so a repeated note is released first.
    std::stable_sort (fresh.begin(), fresh.end(), [] (const Event& a, const Event& b)
    {
        return a.beat < b.beat || (a.beat == b.beat && ! a.on && b.on);
    });

    const double start = std::isfinite (startBeat) ? startBeat : 0.0;
    const auto next = firstEventAt (fresh, start);

    {
        const juce::SpinLock::ScopedLockType sl (lock);
        std::swap (events, fresh);
        nextEvent = next;
        lastBeat = last;
        bpm.store (tempo > 0.0 ? juce::jlimit (20.0, 400.0, tempo) : 120.0);
        currentBeat.store (std::max (start, 0.0));
        mode.store (2);
        finished.store (false);
        reset.store (true);
        playing.store (true);
    }
    // The old events are freed here, outside the lock.
}

double SongPlayer::recordingLength() const
{
    const juce::SpinLock::ScopedLockType sl (lock);
    return stems.isEmpty() ? 0.0 : stems.getFirst()->transport.getLengthInSeconds();
}

void SongPlayer::process (juce::AudioBuffer<float>& buffer, PlayInSynth* synth)
{
    const int numSamples = buffer.getNumSamples();
    if (numSamples <= 0 || buffer.getNumChannels() <= 0)
        return;

    // The message thread is swapping something in: skip the block rather than wait.
    const juce::SpinLock::ScopedTryLockType guard (lock);
    if (! guard.isLocked())
        return;

    const int playMode = mode.load();

    if (synth != nullptr)
    {
        midi.clear();
        if (reset.exchange (false))
            addAllNotesOff (0);
        if (playMode == 2 && playing.load())
            playEvents (numSamples);

        // Every block, so that released voices ring out whatever the mode.
        synth->process (midi, buffer, true);
    }

    if (playMode == 1 && ! stems.isEmpty() && playing.load() && scratch.getNumSamples() >= numSamples)
        playStems (buffer, numSamples);
}

void SongPlayer::playEvents (int numSamples)
{
    const double samplesPerBeat = sampleRate * 60.0 / juce::jlimit (20.0, 400.0, bpm.load());
    const double from = currentBeat.load();
    const double to = from + numSamples / samplesPerBeat;

    while (nextEvent < events.size() && events[nextEvent].beat < to)
    {
        const auto& e = events[nextEvent];
        const int offset = juce::jlimit (0, numSamples - 1, (int) ((e.beat - from) * samplesPerBeat));
        const int channel = juce::jlimit (1, 16, e.channel);
        const juce::uint8 bytes[3] = { (juce::uint8) ((e.on ? 0x90 : 0x80) + channel - 1),
                                       (juce::uint8) (e.note & 0x7f),
                                       (juce::uint8) (e.on ? juce::jlimit (0, 127, e.velocity) : 0) };

        // What does not fit goes out at the start of the next block; room stays for the closing
        // all-notes-off.
        if (! MidiRoom::add (midi, midiRoom, bytes, 3, offset, allNotesOffRoom))
            break;
        ++nextEvent;
    }

    currentBeat.store (to);

    if (to > lastBeat + 0.5 && nextEvent >= events.size())
    {
        playing.store (false);
        finished.store (true);
        addAllNotesOff (numSamples - 1);
    }
}

void SongPlayer::addAllNotesOff (int samplePosition)
{
    for (const int channel : { 1, 2, 3, 10 })
    {
        const juce::uint8 bytes[3] = { (juce::uint8) (0xb0 + channel - 1), 123, 0 };
        MidiRoom::add (midi, midiRoom, bytes, 3, samplePosition);
    }
}

void SongPlayer::playStems (juce::AudioBuffer<float>& buffer, int numSamples)
{
    // Every stem plays this block or none does, so that they stay together. The resampler asks for at
    // most the block's length at the file's rate and three frames more.
    for (auto* stem : stems)
    {
        if (! stem->ring->hasFrames (juce::roundToInt (numSamples * stem->fileRate / sampleRate) + 4))
        {
            underruns.fetch_add (1, std::memory_order_relaxed);
            return;
        }
    }

    auto& first = stems.getFirst()->transport;
    const double pos = first.getCurrentPosition();

    for (auto* stem : stems)
    {
        scratch.clear (0, numSamples);
        const juce::AudioSourceChannelInfo info (&scratch, 0, numSamples);
        stem->transport.getNextAudioBlock (info);

        buffer.addFrom (0, 0, scratch, 0, 0, numSamples);
        for (int c = 1; c < buffer.getNumChannels(); ++c)
            buffer.addFrom (c, 0, scratch, 1, 0, numSamples);
    }

    position.store (first.getCurrentPosition());

    if (! clicks.empty())
        renderClicks (buffer, numSamples, pos);

    // The end is found here and told through finished: the transport never sees its stream finish
    // (the ring's position stops at the end), which would post a change message from this thread.
    const auto& ring = *stems.getFirst()->ring;
    if (ring.getNextReadPosition() >= ring.getTotalLength() || (stopAt > 0.0 && pos + numSamples / sampleRate >= stopAt))
    {
        playing.store (false);
        finished.store (true);
    }
}

void SongPlayer::renderClicks (juce::AudioBuffer<float>& buffer, int numSamples, double pos)
{
    const double blockEnd = pos + numSamples / sampleRate;
    int startAt = -1;
    bool accent = false;

    while (nextClick < clicks.size() && clicks[nextClick].seconds < blockEnd)
    {
        const auto& click = clicks[nextClick++];
        if (click.seconds >= pos - 0.005)   // older clicks are dropped
        {
            startAt = juce::jlimit (0, numSamples - 1, (int) ((click.seconds - pos) * sampleRate));
            accent = click.accent;
        }
    }

    if (startAt < 0 && clickLeft <= 0)
        return;

    auto* const* out = buffer.getArrayOfWritePointers();
    const int numChannels = buffer.getNumChannels();

    for (int j = 0; j < numSamples; ++j)
    {
        if (j == startAt)
        {
            clickFreq = accent ? 1760.0 : 1100.0;
            clickGain = accent ? 0.6 : 0.35;
            clickAngle = 0.0;
            clickLeft = clickLength;
        }

        if (clickLeft > 0)
        {
            clickAngle += juce::MathConstants<double>::twoPi * clickFreq / sampleRate;
            const double envelope = (double) clickLeft / clickLength;
            const auto sample = (float) (std::sin (clickAngle) * clickGain * envelope * envelope);
            for (int c = 0; c < numChannels; ++c)
                out[c][j] += sample;
            --clickLeft;
        }
    }
}
