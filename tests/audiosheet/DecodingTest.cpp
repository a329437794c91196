// Decoding a file for hearing: hostile headers give sentences before any buffer is sized, a header that
// claims more than its data reads at its real length with a sentence that it ends early, the 12-minute
// limit is exact, channels are averaged, and files are opened by content whatever their extension says.

#include "AudioDecoding.h"
#include "AudioFixtures.h"
#include "ChartListen.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
const juce::String kReads = " as audio. This build reads WAV, AIFF, FLAC, Ogg Vorbis and MP3.";

std::vector<float> tone (double rate, double seconds, float level)
{
    std::vector<float> s ((size_t) (rate * seconds));
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = level * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * (double) i / rate);
    return s;
}

// A WAV header declaring frames of 16-bit mono at rate, its file grown to the full declared size without
// writing (a sparse file of zeros).
void sparseWav (const juce::File& file, int rate, juce::uint32 frames)
{
    fixtures::rawWav (file, 1, rate, frames * 2, 0);
    std::filesystem::resize_file (file.getFullPathName().toStdString(), 44 + (std::uintmax_t) frames * 2);
}

// A FLAC file of a tone whose header then claims frames (the stream information's 36-bit count, which
// starts in the low four bits of byte 21).
void lyingFlac (const juce::File& file, double rate, double seconds, juce::uint64 frames)
{
    ASSERT_TRUE (fixtures::write (file, { tone (rate, seconds, 0.3f) }, rate, "flac"));
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    ASSERT_EQ (juce::String ((const char*) bytes.getData(), 4), "fLaC");
    auto* b = static_cast<juce::uint8*> (bytes.getData());
    b[21] = (juce::uint8) ((b[21] & 0xf0) | ((frames >> 32) & 0x0f));
    for (int k = 0; k < 4; ++k)
        b[22 + k] = (juce::uint8) (frames >> (24 - 8 * k));
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
}

// An AIFF file of a tone followed by a comment chunk that counts 65,535 comments in the few bytes left.
void countedComments (const juce::File& file)
{
    ASSERT_TRUE (fixtures::write (file, { tone (8000.0, 0.1, 0.3f) }, 8000.0, "aiff"));
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    juce::MemoryOutputStream out;
    out.write (bytes.getData(), 4);
    out.writeIntBigEndian (0x7ffffff0);
    out.write (static_cast<const char*> (bytes.getData()) + 8, bytes.getSize() - 8);
    out.write ("COMT", 4);
    out.writeIntBigEndian (-1);
    out.writeShortBigEndian ((short) 0xffff);
    out.writeRepeatedByte (0xff, 32);
    ASSERT_TRUE (file.replaceWithData (out.getData(), out.getDataSize()));
}

// The first fraction of a file's bytes, the rest cut off.
void cut (const juce::File& file, double fraction)
{
    std::filesystem::resize_file (file.getFullPathName().toStdString(), (std::uintmax_t) ((double) file.getSize() * fraction));
}
} // namespace

TEST (Decoding, HostileAndEdgeFilesGiveTheirSentenceOrTheirRealLength)
{
    const auto dir = fixtures::folder ("decoding");

    fixtures::rawWav (dir.getChildFile ("channels.wav"), 32767, 44100, 16, 16);
    fixtures::rawWav (dir.getChildFile ("claims.wav"), 1, 384000, (juce::uint32) (699.9 * 384000 * 2), 980);
    fixtures::rawWav (dir.getChildFile ("short.wav"), 1, 8000, 10 * 8000 * 2, 1 * 8000 * 2);
    sparseWav (dir.getChildFile ("two hours.wav"), 44100, 2 * 3600 * 44100);
    sparseWav (dir.getChildFile ("twelve.wav"), 8000, 720 * 8000);
    sparseWav (dir.getChildFile ("over.wav"), 8000, 720 * 8000 + 1);
    dir.getChildFile ("song.m4a").replaceWithData ("\0\0\0\x20" "ftypM4A \0\0\0\0", 16);
    // A quarter of a second at 384 kHz whose header claims 719 s: 276 million frames it does not hold.
    lyingFlac (dir.getChildFile ("claims.flac"), 384000.0, 0.25, 719ull * 384000);
    // Two seconds of an even tone cut after half its bytes: about its first second is left.
    ASSERT_TRUE (fixtures::write (dir.getChildFile ("cut.flac"), { tone (44100.0, 2.0, 0.3f) }, 44100.0, "flac"));
    cut (dir.getChildFile ("cut.flac"), 0.5);
    ASSERT_TRUE (fixtures::write (dir.getChildFile ("cut.aiff"), { tone (44100.0, 2.0, 0.3f) }, 44100.0, "aiff"));
    cut (dir.getChildFile ("cut.aiff"), 0.5);
    countedComments (dir.getChildFile ("comments.aiff"));

    const juce::String early = " ends before its header says: heard as far as it goes.";
    struct Case
    {
        const char* name;
        juce::String error;
        double seconds;
        juce::String notice = {};
        double within = 0.01;
    };
    const Case cases[] = {
        { "channels.wav", "Could not read channels.wav" + kReads, 0.0 },
        { "claims.wav", {}, 490.0 / 384000.0, "claims.wav" + early },
        { "short.wav", {}, 1.0, "short.wav" + early },
        { "two hours.wav", "two hours.wav is over 12 minutes. Trim it and try again.", 0.0 },
        { "twelve.wav", {}, 720.0 },
        { "over.wav", "over.wav is over 12 minutes. Trim it and try again.", 0.0 },
        { "song.m4a", "Could not read song.m4a" + kReads, 0.0 },
        { "missing.wav", "Could not read missing.wav" + kReads, 0.0 },
        { "claims.flac", {}, 0.25, "claims.flac" + early },
        { "cut.flac", {}, 1.0, "cut.flac" + early, 0.1 },
        { "cut.aiff", {}, 1.0, "cut.aiff" + early },
        { "comments.aiff", "Could not read comments.aiff" + kReads, 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto decoded = decodeAudio (dir.getChildFile (c.name), {});
        EXPECT_EQ (decoded.error, c.error);
        EXPECT_EQ (decoded.notice, c.notice);
        if (c.error.isEmpty())
        {
            // The header's extra frames count only as far as the file's header bytes.
            EXPECT_NEAR (decoded.seconds, c.seconds, c.within);
            EXPECT_NEAR ((double) decoded.samples.size(), decoded.seconds * 22050.0, 0.01 * 22050.0);
            EXPECT_EQ (decoded.peaks.size(), (size_t) std::ceil ((double) decoded.samples.size() / 220.5));
        }
        else
            EXPECT_TRUE (decoded.samples.empty());
    }
}

// What the fuzz target found, kept as it found it (the first byte picks the offered extension): each
// ends in samples or a sentence.
TEST (Decoding, FuzzFindsEndInSamplesOrASentence)
{
    const auto dir = fixtures::folder ("fuzz-finds");
    const auto extensions = juce::StringArray::fromTokens (juce::String (ChartListen::kAudioPatterns).removeCharacters ("*"), ";", "");
    const auto finds = juce::File (QUORBEL_AUDIOSHEET_FIXTURES).getChildFile ("fuzz-finds").findChildFiles (juce::File::findFiles, false);
    ASSERT_FALSE (finds.isEmpty());
    for (const auto& find : finds)
    {
        SCOPED_TRACE (find.getFileName());
        juce::MemoryBlock bytes;
        ASSERT_TRUE (find.loadFileAsData (bytes));
        ASSERT_GT (bytes.getSize(), 1u);
        const auto file = dir.getChildFile ("find").withFileExtension (extensions[static_cast<const juce::uint8*> (bytes.getData())[0] % extensions.size()]);
        ASSERT_TRUE (file.replaceWithData (static_cast<const char*> (bytes.getData()) + 1, bytes.getSize() - 1));
        const auto decoded = decodeAudio (file, {});
        EXPECT_NE (decoded.error.isEmpty(), decoded.samples.empty());
    }
}

TEST (Decoding, StereoIsTheAverageOfItsChannels)
{
    const auto dir = fixtures::folder ("stereo");
    const auto left = tone (44100.0, 1.0, 0.5f);
    std::vector<float> right (left.size()), mean (left.size());
    for (size_t i = 0; i < left.size(); ++i)
    {
        right[i] = -0.2f * left[i];
        mean[i] = 0.5f * (left[i] + right[i]);
    }
    ASSERT_TRUE (fixtures::write (dir.getChildFile ("stereo.wav"), { left, right }, 44100.0, "wav", 24));
    ASSERT_TRUE (fixtures::write (dir.getChildFile ("mono.wav"), { mean }, 44100.0, "wav", 24));

    const auto stereo = decodeAudio (dir.getChildFile ("stereo.wav"), {});
    const auto mono = decodeAudio (dir.getChildFile ("mono.wav"), {});
    ASSERT_TRUE (stereo.error.isEmpty());
    ASSERT_EQ (stereo.samples.size(), mono.samples.size());
    float largest = 0.0f;
    for (size_t i = 0; i < mono.samples.size(); ++i)
    {
        EXPECT_NEAR (stereo.samples[i], mono.samples[i], 1e-4f);
        largest = std::max (largest, std::abs (stereo.samples[i]));
    }
    EXPECT_NEAR (largest, 0.2f, 0.01f);   // (0.5 - 0.1) / 2, not their sum
}

TEST (Decoding, FilesOpenByContentWhateverTheirExtension)
{
    const auto dir = fixtures::folder ("names");
    const auto samples = tone (22050.0, 2.0, 0.3f);
    ASSERT_TRUE (fixtures::write (dir.getChildFile ("a.wav"), { samples }, 22050.0, "wav"));
    ASSERT_TRUE (fixtures::write (dir.getChildFile ("a.aiff"), { samples }, 22050.0, "aiff"));
    ASSERT_TRUE (fixtures::write (dir.getChildFile ("a.ogg"), { samples }, 22050.0, "ogg"));
    dir.getChildFile ("a.wav").copyFileTo (dir.getChildFile ("a.wave"));
    dir.getChildFile ("a.wav").copyFileTo (dir.getChildFile ("A.WAV"));
    dir.getChildFile ("a.aiff").copyFileTo (dir.getChildFile ("a.aifc"));
    dir.getChildFile ("a.ogg").copyFileTo (dir.getChildFile ("a.oga"));

    for (const auto* name : { "a.wave", "A.WAV", "a.aifc", "a.oga" })
    {
        SCOPED_TRACE (name);
        const auto decoded = decodeAudio (dir.getChildFile (name), {});
        EXPECT_TRUE (decoded.error.isEmpty()) << decoded.error;
        EXPECT_NEAR (decoded.seconds, 2.0, 0.01);
        ASSERT_FALSE (decoded.peaks.empty());
        EXPECT_NEAR (*std::max_element (decoded.peaks.begin(), decoded.peaks.end()), 0.3f, 0.03f);
    }
}

TEST (Decoding, AStopRequestEndsWithCancelled)
{
    const auto dir = fixtures::folder ("stop");
    ASSERT_TRUE (fixtures::write (dir.getChildFile ("long.wav"), { tone (44100.0, 10.0, 0.3f) }, 44100.0, "wav"));
    EXPECT_EQ (decodeAudio (dir.getChildFile ("long.wav"), [] { return true; }).error, "cancelled");
}

// MP3 frames whose side information sends the intensity-stereo step past the end of a granule: the
// decoder stays inside its buffers, so each gives samples or a sentence.
TEST (Decoding, CraftedMp3FramesNeverReachPastTheGranule)
{
    const juce::File dir (QUORBEL_AUDIOSHEET_FIXTURES);
    for (const auto* name : { "intensity-stereo-a.mp3", "intensity-stereo-b.mp3" })
    {
        SCOPED_TRACE (name);
        const auto decoded = decodeAudio (dir.getChildFile (name), {});
        if (decoded.error.isEmpty())
            EXPECT_FALSE (decoded.samples.empty());
        else
            EXPECT_EQ (decoded.error, "Could not read " + juce::String (name) + kReads);
    }
}
