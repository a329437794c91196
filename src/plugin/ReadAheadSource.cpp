#include "ReadAheadSource.h"

namespace
{
// Frames the filling thread reads from the source at a time, and the least it bothers to read.
constexpr int kChunkFrames = 4096;
constexpr int kLeastFrames = 256;

// Copies frames between a ring of capacity frames (starting at ring frame `at`) and a buffer.
template <typename Copy>
void acrossRing (juce::int64 at, int frames, int capacity, Copy&& copy)
{
    const auto start = (int) (at % capacity);
    const int first = std::min (frames, capacity - start);
    copy (start, 0, first);
    if (frames > first)
        copy (0, first, frames - first);
}
} // namespace

ReadAheadSource::ReadAheadSource (std::unique_ptr<juce::PositionableAudioSource> sourceToRead,
                                  juce::TimeSliceThread& fillingThread, int ringFrames)
    : source (std::move (sourceToRead)),
      thread (fillingThread),
      totalLength (source->getTotalLength()),
      capacity (std::max (ringFrames, kChunkFrames))
{
    ring.setSize (2, capacity);
    ring.clear();
    chunk.setSize (2, kChunkFrames);

    // Both threads use the ring's memory through these pointers only: the buffer's own copy functions
    // read and write its "is clear" flag, which the two threads would share.
    for (int c = 0; c < 2; ++c)
        ringData[c] = ring.getWritePointer (c);
    thread.addTimeSliceClient (this);
}

ReadAheadSource::~ReadAheadSource()
{
    thread.removeTimeSliceClient (this);
}

bool ReadAheadSource::hasFrames (int frames) const noexcept
{
    if (ready.load (std::memory_order_acquire) != readerGeneration.load (std::memory_order_relaxed))
        return false;

    const auto w = written.load (std::memory_order_acquire);
    return w - read.load (std::memory_order_relaxed) >= frames
        || base.load (std::memory_order_relaxed) + w >= totalLength;
}

void ReadAheadSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    auto& out = *info.buffer;
    const int frames = info.numSamples;
    const int channels = std::min (2, out.getNumChannels());
    for (int c = channels; c < out.getNumChannels(); ++c)
        out.clear (c, info.startSample, frames);

    const auto position = readPosition.load (std::memory_order_relaxed);
    int taken = 0;

    if (ready.load (std::memory_order_acquire) == readerGeneration.load (std::memory_order_relaxed))
    {
        const auto r = read.load (std::memory_order_relaxed);
        const auto available = written.load (std::memory_order_acquire) - r;
        taken = (int) std::min<juce::int64> (frames, std::max<juce::int64> (0, available));

        acrossRing (r, taken, capacity, [&] (int from, int to, int count)
        {
            for (int c = 0; c < channels; ++c)
                juce::FloatVectorOperations::copy (out.getWritePointer (c, info.startSample + to), ringData[c] + from, count);
        });
        read.store (r + taken, std::memory_order_release);
    }

    for (int c = 0; c < channels; ++c)
        out.clear (c, info.startSample + taken, frames - taken);

    // Silence before the source's end is a stall: the position waits there. After the end it stays at
    // the end: the player tells the end itself, and a transport that saw its stream finish would post a
    // change message from the audio thread.
    const auto beforeEnd = std::max<juce::int64> (0, totalLength - (position + taken));
    if (frames > taken && beforeEnd > 0)
        missed.fetch_add (std::min<juce::int64> (frames - taken, beforeEnd), std::memory_order_relaxed);
    readPosition.store (position + taken, std::memory_order_release);
}

void ReadAheadSource::setNextReadPosition (juce::int64 position)
{
    const auto p = juce::jlimit<juce::int64> (0, totalLength, position);
    readPosition.store (p, std::memory_order_release);
    requestedPosition.store (p, std::memory_order_relaxed);
    readerGeneration.store (requested.fetch_add (1, std::memory_order_acq_rel) + 1, std::memory_order_relaxed);
    thread.notify();
}

void ReadAheadSource::refill (juce::int64 position)
{
    source->setNextReadPosition (position);

    // The reader keeps out until this refill is published, so its count stands still meanwhile.
    const auto r = read.load (std::memory_order_acquire);
    written.store (r, std::memory_order_relaxed);
    base.store (position - r, std::memory_order_relaxed);
}

int ReadAheadSource::useTimeSlice()
{
    const auto wanted = requested.load (std::memory_order_acquire);
    if (wanted != ready.load (std::memory_order_relaxed))
    {
        refill (requestedPosition.load (std::memory_order_relaxed));
        ready.store (wanted, std::memory_order_release);
    }

    const auto w = written.load (std::memory_order_relaxed);
    const auto from = base.load (std::memory_order_relaxed) + w;
    const auto left = totalLength - from;
    const auto space = capacity - (w - read.load (std::memory_order_acquire));
    const int frames = (int) std::min<juce::int64> ({ space, (juce::int64) kChunkFrames, left });

    // Nothing left to read, or too little room for a worthwhile read: look again a little later.
    if (left <= 0 || frames <= 0 || (frames < kLeastFrames && frames < left))
        return 10;

    source->getNextAudioBlock (juce::AudioSourceChannelInfo (&chunk, 0, frames));
    acrossRing (w, frames, capacity, [&] (int to, int chunkFrom, int count)
    {
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::copy (ringData[c] + to, chunk.getReadPointer (c, chunkFrom), count);
    });
    written.store (w + frames, std::memory_order_release);
    return 1;
}
