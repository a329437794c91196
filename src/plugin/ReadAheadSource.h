#pragma once

// A stem's read-ahead: a ring of audio that the playback thread fills from the file's source and the
// audio thread reads without any lock, so that playing a recording never waits for the disk.
//
// One thread fills (the "QUORBEL playback" time-slice thread), one reads (the audio thread, through
// the stem's transport); positions are set only while the reader is kept out (the player's lock).
// When the ring has not caught up, the reader plays silence for what is missing and stays where it is,
// so the recording resumes where the stall began. Past the source's end it plays silence and its
// position stays at the end.

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

class ReadAheadSource : public juce::PositionableAudioSource,
                        private juce::TimeSliceClient
{
public:
    // Reads source (owned) ahead on thread into a ring of the given number of frames, two channels.
    ReadAheadSource (std::unique_ptr<juce::PositionableAudioSource> source, juce::TimeSliceThread& thread,
                     int ringFrames);
    ~ReadAheadSource() override;

    // Audio thread: whether the ring holds the next frames (or the source's end comes first).
    bool hasFrames (int frames) const noexcept;

    // Frames of silence played because the ring had not caught up.
    juce::int64 missedFrames() const noexcept { return missed.load (std::memory_order_relaxed); }

    void prepareToPlay (int, double) override {}
    void releaseResources() override {}
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    // While the reader is kept out: the ring is refilled from the new position.
    void setNextReadPosition (juce::int64 position) override;
    juce::int64 getNextReadPosition() const override { return readPosition.load (std::memory_order_acquire); }
    juce::int64 getTotalLength() const override { return totalLength; }
    bool isLooping() const override { return false; }

private:
    int useTimeSlice() override;
    void refill (juce::int64 position);

    std::unique_ptr<juce::PositionableAudioSource> source;   // read by the filling thread only
    juce::TimeSliceThread& thread;
    const juce::int64 totalLength;
    juce::AudioBuffer<float> ring;
    float* ringData[2] = {};
    juce::AudioBuffer<float> chunk;                          // the filling thread's reading space
    const int capacity;

    // Frames are counted from the last refill: frame k of the ring stands for the source's frame
    // base + k. The filler owns written and base, the reader owns read.
    std::atomic<juce::int64> written { 0 }, read { 0 }, base { 0 };

    // A position change is a request (position, then generation) that the filler answers by refilling
    // and publishing the generation as ready; the reader reads nothing until the two agree.
    std::atomic<juce::int64> requestedPosition { 0 };
    std::atomic<juce::uint32> requested { 0 }, ready { 0 };
    std::atomic<juce::uint32> readerGeneration { 0 };   // the generation the reader waits for

    std::atomic<juce::int64> readPosition { 0 };
    std::atomic<juce::int64> missed { 0 };

    JUCE_DECLARE_NON_COPYABLE (ReadAheadSource)
};
