#include "AudioDecoding.h"

#include "AudioOpening.h"
#include "Listen.h"

#include <cmath>
#include <new>
#include <utility>

namespace
{
constexpr int kBlock = 65536;
constexpr double kPeakStretch = 220.5;   // 10 ms at the model rate

std::vector<float> peaksOf (const std::vector<float>& samples)
{
    std::vector<float> peaks ((size_t) std::ceil ((double) samples.size() / kPeakStretch), 0.0f);
    for (size_t k = 0; k < samples.size(); ++k)
    {
        auto& peak = peaks[std::min (peaks.size() - 1, (size_t) ((double) k / kPeakStretch))];
        peak = std::max (peak, std::abs (samples[k]));
    }
    return peaks;
}

DecodedAudio failed (juce::String error)
{
    DecodedAudio out;
    out.error = std::move (error);
    return out;
}
} // namespace

juce::String couldNotRead (const juce::File& file)
{
    return "Could not read " + file.getFileName()
         + " as audio. This build reads WAV, AIFF, FLAC, Ogg Vorbis and MP3.";
}

DecodedAudio decodeAudio (const juce::File& file, const std::function<bool()>& shouldStop)
{
    const auto reader = audioopening::openReader (file);
    if (reader == nullptr)
        return failed (couldNotRead (file));

    const double rate = reader->sampleRate;
    const double seconds = (double) reader->lengthInSamples / rate;
    if (seconds > kLongestAudioSeconds)
        return failed (file.getFileName() + " is over 12 minutes. Trim it and try again.");

    try
    {
        const int channels = (int) reader->numChannels;
        juce::AudioBuffer<float> block (channels, kBlock);
        std::vector<float> mono;
        // An uncompressed file's length is capped by its bytes, so it can be trusted for one exact
        // allocation; a compressed file's claim cannot, and its buffer grows with what was read.
        if (reader->getFormatName() == "WAV file" || reader->getFormatName() == "AIFF file")
            mono.reserve ((size_t) reader->lengthInSamples);
        for (juce::int64 start = 0; start < reader->lengthInSamples; start += kBlock)
        {
            if (shouldStop && shouldStop())
                return failed ("cancelled");
            const int count = (int) std::min<juce::int64> (kBlock, reader->lengthInSamples - start);
            if (! reader->read (&block, 0, count, start, true, true))
                return failed (couldNotRead (file));
            // Grows with what was read, never to what the header claims.
            const auto at = mono.size();
            mono.resize (at + (size_t) count);
            for (int i = 0; i < count; ++i)
            {
                double sum = 0.0;
                for (int c = 0; c < channels; ++c)
                    sum += block.getSample (c, i);
                mono[at + (size_t) i] = (float) (sum / channels);
            }
        }

        DecodedAudio out;
        out.samples = quorbel::listen::monoToModelRate (std::move (mono), rate, shouldStop);
        if (shouldStop && shouldStop())
            return failed ("cancelled");
        if (out.samples.empty())
            return failed (couldNotRead (file));
        out.seconds = seconds;
        out.peaks = peaksOf (out.samples);
        return out;
    }
    catch (const std::bad_alloc&)
    {
        return failed (couldNotRead (file));
    }
}
