/*
 * Loads a WAV's left channel into memory and releases it against an injected millisecond clock, so
 * a run can be driven with no sound device. The clock gates everything: the rate has to arrive
 * before read gives samples, and the first non-zero sample read starts the wait for the click's
 * zero. Until someone reads, clockZero therefore stays empty however much time passes. writeWav
 * makes the files that such a source opens.
 */
#pragma once

// A beat-box source over a WAV file, paced by the test's clock: by time t it has delivered t seconds of
// the file. Its rate, click zero and trouble appear when the test's table says so.

#include "BeatBoxSource.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <memory>
#include <vector>

struct FileSourceScript
{
    double rateFromMs = 0.0;           // -1: the rate never comes
    double zeroAfterSoundMs = 30.0;    // -1: the click's zero never comes
    double zero = 0.0;                 // stream sample of the click clock's 0
    double roundTrip = 0.02;
    double problemFromMs = -1.0;
    juce::String problem;
};

class FileSource : public BeatBoxSource
{
public:
    // Members initialise in declaration order, so nowMs has to stay declared above startMs, which
    // calls it.
    FileSource (const juce::File& wav, FileSourceScript s, std::function<double()> clock)
        : script (std::move (s)), nowMs (std::move (clock)), startMs (nowMs())
    {
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (wav.createInputStream().release(), true));
        fileRate = reader->sampleRate;
        juce::AudioBuffer<float> all (1, static_cast<int> (reader->lengthInSamples));
        reader->read (&all, 0, all.getNumSamples(), 0, true, false);
        samples.assign (all.getReadPointer (0), all.getReadPointer (0) + all.getNumSamples());
    }

    double elapsed() const { return nowMs() - startMs; }
    double rate() const override { return script.rateFromMs >= 0.0 && elapsed() >= script.rateFromMs ? fileRate : 0.0; }

    int read (float* dst, int max) override
    {
        if (rate() <= 0.0 || closed)
            return 0;
        // Counts from when the rate came, not from construction: with the rate at 100 ms, a read
        // at 130 ms may reach sample 1323 at 44100 Hz. The file's length caps it.
        const auto due = std::min (samples.size(), static_cast<size_t> ((elapsed() - script.rateFromMs) * fileRate / 1000.0));
        // The inner min keeps the unsigned difference at 0 when position has already reached due.
        const auto n = static_cast<int> (std::min<size_t> (due - std::min (due, position), static_cast<size_t> (std::max (0, max))));
        for (int i = 0; i < n; ++i)
        {
            dst[i] = samples[position + static_cast<size_t> (i)];
            // Exact zeros don't count as sound, so an all-zero file never starts the wait for the
            // click's zero.
            if (dst[i] != 0.0f && heardAtMs < 0.0)
                heardAtMs = elapsed();
        }
        position += static_cast<size_t> (n);
        return n;
    }

    std::optional<double> clockZero() const override
    {
        if (heardAtMs < 0.0 || script.zeroAfterSoundMs < 0.0 || elapsed() - heardAtMs < script.zeroAfterSoundMs)
            return std::nullopt;
        return script.zero;
    }

    double roundTrip() const override { return rate() > 0.0 ? script.roundTrip : 0.0; }
    juce::String problem() const override
    {
        return script.problemFromMs >= 0.0 && elapsed() >= script.problemFromMs ? script.problem : juce::String();
    }
    bool heardSound() const override { return heardAtMs >= 0.0; }
    double streamSeconds() const override { return fileRate > 0 ? static_cast<double> (position) / fileRate : 0.0; }
    void close() override { closed = true; ++closes; }

    FileSourceScript script;
    std::function<double()> nowMs;
    double startMs;
    double fileRate = 0.0;
    std::vector<float> samples;
    size_t position = 0;
    double heardAtMs = -1.0;
    bool closed = false;
    int closes = 0;
};

// Writes mono float samples as a 24-bit WAV file.
inline void writeWav (const juce::File& file, const std::vector<float>& samples, double rate)
{
    // A stream opened on an existing file appends, so the old content has to go first.
    file.deleteFile();
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (file.createOutputStream().release(), rate, 1, 24, {}, 0));
    const float* channels[] { samples.data() };
    // The header is completed when the writer is destroyed at the end of this scope.
    writer->writeFromFloatArrays (channels, 1, static_cast<int> (samples.size()));
}
