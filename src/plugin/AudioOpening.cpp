#include "AudioOpening.h"

#include "FFmpegReader.h"
#include "JsonText.h"

namespace audioopening
{
namespace
{
// The framework's format named by each extension the app offers; FFmpeg reads the others.
juce::String formatNameFor (const juce::String& extension)
{
    const auto ext = extension.toLowerCase();
    if (ext == ".wav" || ext == ".wave")
        return "WAV file";
    if (ext == ".aif" || ext == ".aiff" || ext == ".aifc")
        return "AIFF file";
    if (ext == ".flac")
        return "FLAC file";
    if (ext == ".ogg" || ext == ".oga")
        return "Ogg-Vorbis file";
    if (ext == ".mp3")
        return "MP3 file";
    return {};
}

// Whether the chunks of an AIFF file are sound for the framework's reader. A chunk other than the
// sound data may not claim more bytes than the file has left: the reader allocates an instrument
// chunk's claimed length. The marker and comment chunks must hold the entries they count: the reader
// loops over every counted entry, reading past the chunk and the file, and files each in a map (a few
// bytes claiming 65,535 entries per chunk keep it busy for minutes). An entry takes at least 8 bytes
// in either chunk.
bool aiffChunksFit (juce::FileInputStream& in)
{
    if (in.readInt() != (int) juce::ByteOrder::littleEndianInt ("FORM"))
        return true;
    const auto end = std::min<juce::int64> (in.getTotalLength(), 8 + (juce::uint32) in.readIntBigEndian());
    in.skipNextBytes (4);
    while (in.getPosition() + 8 <= end)
    {
        const auto type = in.readInt();
        const auto length = (juce::int64) (juce::uint32) in.readIntBigEndian();
        const auto chunkEnd = in.getPosition() + length;
        if (type != (int) juce::ByteOrder::littleEndianInt ("SSND") && length > in.getTotalLength() - in.getPosition())
            return false;
        if (type == (int) juce::ByteOrder::littleEndianInt ("MARK") || type == (int) juce::ByteOrder::littleEndianInt ("COMT"))
        {
            const auto count = (juce::int64) (juce::uint16) in.readShortBigEndian();
            if (count * 8 > std::max<juce::int64> (0, std::min (length, end - chunkEnd + length) - 2))
                return false;
        }
        in.setPosition (chunkEnd + (chunkEnd & 1));
    }
    return true;
}

// Whether the chunks of a WAV file are sound for the framework's reader, walking them as it does. A
// chunk other than the sound data may not claim more bytes than the file has left: the reader
// allocates the claimed length of a cue, sampler, instrument or broadcast chunk and uses it unchecked,
// and walks a list chunk's entries up to its claimed end, where past the file's end it loops for ever.
// Every format chunk declares at most 64 channels: for an extensible format the reader names each
// channel its mask leaves out with a channel type counted up from the first discrete one, past the
// last type there is beyond 127 of them.
bool wavChunksFit (juce::FileInputStream& in)
{
    const auto first = in.readInt();
    juce::int64 end = 0;
    if (first == (int) juce::ByteOrder::littleEndianInt ("RIFF"))
    {
        const auto length = (juce::int64) (juce::uint32) in.readInt();
        end = in.getPosition() + length;
    }
    else if (first == (int) juce::ByteOrder::littleEndianInt ("RF64"))
        in.skipNextBytes (4);
    else
        return true;
    const auto riffStart = in.getPosition();
    if (in.readInt() != (int) juce::ByteOrder::littleEndianInt ("WAVE"))
        return true;
    if (first == (int) juce::ByteOrder::littleEndianInt ("RF64"))
    {
        if (in.readInt() != (int) juce::ByteOrder::littleEndianInt ("ds64"))
            return true;
        const auto length = (juce::int64) (juce::uint32) in.readInt();
        const auto chunkEnd = in.getPosition() + length + (length & 1);
        end = (juce::int64) std::min<juce::uint64> ((juce::uint64) in.readInt64() + (juce::uint64) riffStart, (juce::uint64) in.getTotalLength());
        in.setPosition (chunkEnd);
    }
    while (in.getPosition() < end && ! in.isExhausted())
    {
        const auto type = in.readInt();
        const auto length = (juce::int64) (juce::uint32) in.readInt();
        const auto chunkEnd = in.getPosition() + length + (length & 1);
        if (type != (int) juce::ByteOrder::littleEndianInt ("data") && length > in.getTotalLength() - in.getPosition())
            return false;
        if (type == (int) juce::ByteOrder::littleEndianInt ("fmt "))
        {
            in.skipNextBytes (2);
            if ((juce::uint16) in.readShort() > 64)
                return false;
        }
        in.setPosition (chunkEnd);
    }
    return true;
}

// Whether the chunks of a WAV or AIFF file are sound for the framework's readers; any other file passes.
bool chunksFit (const juce::File& file)
{
    juce::FileInputStream in (file);
    if (! in.openedOk() || ! wavChunksFit (in))
        return false;
    in.setPosition (0);
    return aiffChunksFit (in);
}

std::unique_ptr<juce::AudioFormatReader> readerFrom (juce::AudioFormat& format, const juce::File& file)
{
    auto stream = std::make_unique<juce::FileInputStream> (file);
    if (! stream->openedOk())
        return {};
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (stream.get(), false));
    if (reader != nullptr)
        stream.release();
    return reader;
}

bool isPcm (const juce::AudioFormatReader& reader)
{
    return reader.getFormatName() == "WAV file" || reader.getFormatName() == "AIFF file";
}

// Whether a reader's channels, rate and length are sane. The framework's PCM readers convert only
// whole-byte samples; with fewer than eight bits a frame would be zero bytes long and its reading
// divide by zero.
bool withinBounds (const juce::AudioFormatReader& reader)
{
    return reader.numChannels >= 1 && reader.numChannels <= 64 && reader.sampleRate >= 8000.0 && reader.sampleRate <= 384000.0
        && reader.lengthInSamples > 0
        && (! isPcm (reader) || reader.bitsPerSample == 8 || reader.bitsPerSample == 16 || reader.bitsPerSample == 24
            || reader.bitsPerSample == 32);
}
} // namespace

std::unique_ptr<juce::AudioFormatReader> openReader (const juce::File& file, juce::int64* claimedFrames)
{
    if (! JsonText::opensAsFile (file) || ! chunksFit (file))
        return {};

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    // The types the framework has no reader for here (m4a, aac, mp4, caf) go to FFmpeg first, then to
    // the framework's formats by content; a file that none of them takes, or takes only with a header
    // out of bounds, goes to FFmpeg last. The framework's MP3 reader finds frames in almost any bytes,
    // so only a file named .mp3 goes to it; FFmpeg's takes an MP3 named otherwise.
    std::unique_ptr<juce::AudioFormatReader> reader;
    const auto take = [&reader] (std::unique_ptr<juce::AudioFormatReader> candidate)
    {
        if (candidate != nullptr && withinBounds (*candidate))
            reader = std::move (candidate);
    };
    const auto named = formatNameFor (file.getFileExtension());
    if (named.isEmpty())
        take (openWithFFmpeg (file));
    for (int i = 0; i < formats.getNumKnownFormats() && reader == nullptr; ++i)
        if (formats.getKnownFormat (i)->getFormatName() == named)
            take (readerFrom (*formats.getKnownFormat (i), file));
    for (int i = 0; i < formats.getNumKnownFormats() && reader == nullptr; ++i)
        if (formats.getKnownFormat (i)->getFormatName() != "MP3 file")
            take (readerFrom (*formats.getKnownFormat (i), file));
    if (reader == nullptr && named.isNotEmpty())
        take (openWithFFmpeg (file));
    if (reader == nullptr)
        return {};

    if (claimedFrames != nullptr)
        *claimedFrames = reader->lengthInSamples;

    if (isPcm (*reader) && reader->bitsPerSample > 0)
    {
        // A header may declare far more frames than the file holds: the rest would read as silence. A
        // sample size read from a negative field is near 2^32 and must not wrap to zero bytes.
        const auto frameBytes = (juce::int64) reader->numChannels * (((juce::int64) reader->bitsPerSample + 7) / 8);
        reader->lengthInSamples = std::min (reader->lengthInSamples, file.getSize() / frameBytes);
        if (reader->lengthInSamples <= 0)
            return {};
    }
    return reader;
}
} // namespace audioopening
