#include "AudioDecoding.h"

#include "AudioOpening.h"
#include "Listen.h"

#include <FLAC/stream_decoder.h>

#include <cmath>
#include <memory>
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

// A FLAC file read frame by frame into mono, at most limit frames: what the file really holds, which
// its header's count (trusted by the framework's reader, which plays silence for the rest) may not be.
struct FlacMono
{
    std::vector<float>& mono;
    const juce::int64 limit;
    const std::function<bool()>& shouldStop;
    bool stopped = false;
};

FLAC__StreamDecoderWriteStatus onFlacFrame (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                            const FLAC__int32* const buffer[], void* data)
{
    auto& m = *static_cast<FlacMono*> (data);
    if (m.shouldStop && m.shouldStop())
    {
        m.stopped = true;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }

    const auto channels = frame->header.channels;
    const auto bits = frame->header.bits_per_sample;
    if (channels < 1 || bits < 1 || bits > 32)
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;

    const double scale = 1.0 / (std::ldexp (1.0, (int) bits - 1) * channels);
    const auto count = (size_t) std::min<juce::int64> (frame->header.blocksize, m.limit - (juce::int64) m.mono.size());
    for (size_t i = 0; i < count; ++i)
    {
        double sum = 0.0;
        for (unsigned c = 0; c < channels; ++c)
            sum += buffer[c][i];
        m.mono.push_back ((float) (sum * scale));
    }
    return (juce::int64) m.mono.size() < m.limit ? FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE
                                                  : FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
}

void onFlacError (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

// False when the file does not open as FLAC; m.stopped when a stop was asked for.
bool readFlac (const juce::File& file, FlacMono& m)
{
    const std::unique_ptr<FLAC__StreamDecoder, void (*) (FLAC__StreamDecoder*)> decoder (FLAC__stream_decoder_new(),
                                                                                       FLAC__stream_decoder_delete);
    if (decoder == nullptr
        || FLAC__stream_decoder_init_file (decoder.get(), file.getFullPathName().toRawUTF8(), onFlacFrame, nullptr,
                                           onFlacError, &m) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return false;
    FLAC__stream_decoder_process_until_end_of_stream (decoder.get());
    FLAC__stream_decoder_finish (decoder.get());
    return true;
}
} // namespace

juce::String couldNotRead (const juce::File& file)
{
    return "Could not read " + file.getFileName() + " as audio.";
}

juce::String endsEarly (const juce::File& file)
{
    return file.getFileName() + " ends before its header says: heard as far as it goes.";
}

DecodedAudio decodeAudio (const juce::File& file, const std::function<bool()>& shouldStop)
{
    juce::int64 claimed = 0;
    const auto reader = audioopening::openReader (file, &claimed);
    if (reader == nullptr)
        return failed (couldNotRead (file));

    const double rate = reader->sampleRate;
    if ((double) claimed / rate > kLongestAudioSeconds)
        return failed (file.getFileName() + " is over 12 minutes. Trim it and try again.");

    try
    {
        // One buffer at the file's rate, reserved once: the length the reader reports is at most 12
        // minutes, and growing a buffer would copy it at twice its size. A compressed file's claim may
        // be more than it holds; the pages it does not fill are never touched.
        std::vector<float> mono;
        mono.reserve ((size_t) reader->lengthInSamples);
        if (reader->getFormatName() == "FLAC file")
        {
            FlacMono flac { mono, reader->lengthInSamples, shouldStop };
            if (! readFlac (file, flac))
                return failed (couldNotRead (file));
            if (flac.stopped)
                return failed ("cancelled");
        }
        else
        {
            const int channels = (int) reader->numChannels;
            juce::AudioBuffer<float> block (channels, kBlock);
            // A reader that finds its data cut while reading lowers its length to what the file held.
            for (juce::int64 start = 0; start < reader->lengthInSamples; start += kBlock)
            {
                if (shouldStop && shouldStop())
                    return failed ("cancelled");
                const int count = (int) std::min<juce::int64> (kBlock, reader->lengthInSamples - start);
                if (! reader->read (&block, 0, count, start, true, true))
                    return failed (couldNotRead (file));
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
            mono.resize (std::min (mono.size(), (size_t) reader->lengthInSamples));
        }

        DecodedAudio out;
        if ((juce::int64) mono.size() < claimed)
            out.notice = endsEarly (file);
        out.seconds = (double) mono.size() / rate;
        out.samples = quorbel::listen::monoToModelRate (std::move (mono), rate, shouldStop);
        if (shouldStop && shouldStop())
            return failed ("cancelled");
        if (out.samples.empty())
            return failed (couldNotRead (file));
        out.peaks = peaksOf (out.samples);
        return out;
    }
    catch (const std::bad_alloc&)
    {
        return failed (couldNotRead (file));
    }
}
