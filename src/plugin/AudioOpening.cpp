#include "AudioOpening.h"

#include "JsonText.h"

namespace audioopening
{
namespace
{
// The format named by each extension the app offers; those without a reader here are tried by content.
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

// Whether the marker and comment chunks of an AIFF file hold the entries they count. The framework's
// reader loops over every counted entry, reading past the chunk and the file, and files each in a map:
// a few bytes claiming 65,535 entries per chunk keep it busy for minutes. An entry takes at least 8
// bytes in either chunk.
bool aiffCountsFit (juce::FileInputStream& in)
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

// Whether every format chunk of a WAV file declares at most 64 channels, walking the chunks as the
// framework's reader does. For an extensible format it names each channel its mask leaves out with a
// channel type counted up from the first discrete one, past the last type there is beyond 127 of them.
bool wavChannelsFit (juce::FileInputStream& in)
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

std::unique_ptr<juce::AudioFormatReader> readerFrom (juce::AudioFormat& format, const juce::File& file)
{
    auto stream = std::make_unique<juce::FileInputStream> (file);
    if (! stream->openedOk())
        return {};
    if (format.getFormatName() == "AIFF file")
    {
        if (! aiffCountsFit (*stream))
            return {};
        stream->setPosition (0);
    }
    if (format.getFormatName() == "WAV file")
    {
        if (! wavChannelsFit (*stream))
            return {};
        stream->setPosition (0);
    }
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (stream.get(), false));
    if (reader != nullptr)
        stream.release();
    return reader;
}

bool isPcm (const juce::AudioFormatReader& reader)
{
    return reader.getFormatName() == "WAV file" || reader.getFormatName() == "AIFF file";
}
} // namespace

std::unique_ptr<juce::AudioFormatReader> openReader (const juce::File& file, juce::int64* claimedFrames)
{
    if (! JsonText::opensAsFile (file))
        return {};

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    std::unique_ptr<juce::AudioFormatReader> reader;
    const auto named = formatNameFor (file.getFileExtension());
    for (int i = 0; i < formats.getNumKnownFormats() && reader == nullptr; ++i)
        if (formats.getKnownFormat (i)->getFormatName() == named)
            reader = readerFrom (*formats.getKnownFormat (i), file);
    for (int i = 0; i < formats.getNumKnownFormats() && reader == nullptr; ++i)
        reader = readerFrom (*formats.getKnownFormat (i), file);

    if (reader == nullptr || reader->numChannels < 1 || reader->numChannels > 64 || ! (reader->sampleRate >= 8000.0)
        || ! (reader->sampleRate <= 384000.0) || reader->lengthInSamples <= 0)
        return {};

    // The framework's PCM readers convert only whole-byte samples; with fewer than eight bits a frame
    // would be zero bytes long and its reading divide by zero.
    if (isPcm (*reader) && reader->bitsPerSample != 8 && reader->bitsPerSample != 16 && reader->bitsPerSample != 24
        && reader->bitsPerSample != 32)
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
