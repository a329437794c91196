// Decoding a file for hearing: hostile headers give sentences before any buffer is sized (also under an
// address-space limit), a header that claims more than its data reads at its real length with a
// sentence that it ends early, the 12-minute limit is exact, channels are averaged, files are opened by
// content whatever their extension says, and the types FFmpeg reads give the notes a WAV gives.

#include "AllocatorHooks.h"
#include "AudioDecoding.h"
#include "AudioFixtures.h"
#include "ChartListen.h"
#include "EncodedAudio.h"
#include "Listen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>


namespace
{
const juce::String kAsAudio = " as audio.";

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

// An AIFF file of a tone, its form claiming nearly 2 GB, followed by a chunk of the type given: its
// claimed length, then the bytes given.
void aiffAndChunk (const juce::File& file, const char* type, int claimed, const juce::MemoryBlock& body)
{
    ASSERT_TRUE (fixtures::write (file, { tone (8000.0, 0.1, 0.3f) }, 8000.0, "aiff"));
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    juce::MemoryOutputStream out;
    out.write (bytes.getData(), 4);
    out.writeIntBigEndian (0x7ffffff0);
    out.write (static_cast<const char*> (bytes.getData()) + 8, bytes.getSize() - 8);
    out.write (type, 4);
    out.writeIntBigEndian (claimed);
    out << body;
    ASSERT_TRUE (file.replaceWithData (out.getData(), out.getDataSize()));
}

// A comment chunk that counts 65,535 comments in the few bytes left.
void countedComments (const juce::File& file)
{
    juce::MemoryBlock body (34);
    body.fillWith (0xff);
    aiffAndChunk (file, "COMT", -1, body);
}

// The first fraction of a file's bytes, the rest cut off.
void cut (const juce::File& file, double fraction)
{
    std::filesystem::resize_file (file.getFullPathName().toStdString(), (std::uintmax_t) ((double) file.getSize() * fraction));
}

// A WAV file of nothing but a chunk of the type given that claims 4 GB less two bytes, after the header:
// the 20 bytes of the framework's worst case (one more word for a list chunk's type).
void claimingChunk (const juce::File& file, const char* type, const char* listType = nullptr)
{
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt (listType != nullptr ? 16 : 12);
    out.write ("WAVE", 4);
    out.write (type, 4);
    out.writeInt ((int) 0xfffffffe);
    if (listType != nullptr)
        out.write (listType, 4);
    ASSERT_TRUE (file.replaceWithData (out.getData(), out.getDataSize()));
}

// An instrument chunk that claims 4 GB less two bytes.
void claimingInstrument (const juce::File& file)
{
    aiffAndChunk (file, "INST", (int) 0xfffffffe, juce::MemoryBlock (20, true));
}

struct Case
{
    const char* name;
    juce::String error;
    double seconds;
    juce::String notice = {};
    double within = 0.01;
};

// The hostile and edge files, made in dir, with what each must give.
std::vector<Case> hostileFiles (const juce::File& dir)
{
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
    EXPECT_TRUE (fixtures::write (dir.getChildFile ("cut.flac"), { tone (44100.0, 2.0, 0.3f) }, 44100.0, "flac"));
    cut (dir.getChildFile ("cut.flac"), 0.5);
    EXPECT_TRUE (fixtures::write (dir.getChildFile ("cut.aiff"), { tone (44100.0, 2.0, 0.3f) }, 44100.0, "aiff"));
    cut (dir.getChildFile ("cut.aiff"), 0.5);
    countedComments (dir.getChildFile ("comments.aiff"));
    // Chunks the framework's readers allocate by their claim, and a list of cue labels it walks to its
    // claimed end.
    claimingChunk (dir.getChildFile ("cue.wav"), "cue ");
    claimingChunk (dir.getChildFile ("smpl.wav"), "smpl");
    claimingChunk (dir.getChildFile ("inst.wav"), "inst");
    claimingChunk (dir.getChildFile ("bext.wav"), "bext");
    claimingChunk (dir.getChildFile ("list.wav"), "LIST", "adtl");
    claimingInstrument (dir.getChildFile ("inst.aiff"));

    const juce::String early = " ends before its header says: heard as far as it goes.";
    std::vector<Case> cases = {
        { "channels.wav", "Could not read channels.wav" + kAsAudio, 0.0 },
        { "claims.wav", {}, 490.0 / 384000.0, "claims.wav" + early },
        { "short.wav", {}, 1.0, "short.wav" + early },
        { "two hours.wav", "two hours.wav is over 12 minutes. Trim it and try again.", 0.0 },
        { "twelve.wav", {}, 720.0 },
        { "over.wav", "over.wav is over 12 minutes. Trim it and try again.", 0.0 },
        { "song.m4a", "Could not read song.m4a" + kAsAudio, 0.0 },
        { "missing.wav", "Could not read missing.wav" + kAsAudio, 0.0 },
        { "claims.flac", {}, 0.25, "claims.flac" + early },
        { "cut.flac", {}, 1.0, "cut.flac" + early, 0.1 },
        { "cut.aiff", {}, 1.0, "cut.aiff" + early },
        { "comments.aiff", "Could not read comments.aiff" + kAsAudio, 0.0 },
    };
    for (const auto* name : { "cue.wav", "smpl.wav", "inst.wav", "bext.wav", "list.wav", "inst.aiff" })
        cases.push_back ({ name, "Could not read " + juce::String (name) + kAsAudio, 0.0 });
    return cases;
}

// What a decoding gave, as the table checks it.
struct Result
{
    juce::String error, notice;
    double seconds = 0.0;
    size_t samples = 0, peaks = 0;
};

Result resultOf (const DecodedAudio& decoded)
{
    return { decoded.error, decoded.notice, decoded.seconds, decoded.samples.size(), decoded.peaks.size() };
}

void check (const Case& c, const Result& r)
{
    SCOPED_TRACE (c.name);
    EXPECT_EQ (r.error, c.error);
    EXPECT_EQ (r.notice, c.notice);
    if (c.error.isEmpty())
    {
        // The header's extra frames count only as far as the file's header bytes.
        EXPECT_NEAR (r.seconds, c.seconds, c.within);
        EXPECT_NEAR ((double) r.samples, r.seconds * 22050.0, 0.01 * 22050.0);
        EXPECT_EQ (r.peaks, (size_t) std::ceil ((double) r.samples / 220.5));
    }
    else
        EXPECT_EQ (r.samples, 0u);
}

// The address space of `ulimit -v 3000000`.
constexpr rlim_t kAddressSpaceLimit = rlim_t (3000000) * 1024;

#if QUORBEL_SANITIZER_ALLOCATOR
constexpr int kOverTheLimit = 77;
void endOverTheLimit (const volatile void*, size_t size)
{
    if (size > kAddressSpaceLimit)
        _exit (kOverTheLimit);
}
void onFree (const volatile void*) {}
#endif

// Limits this process's memory as `ulimit -v 3000000` does. A sanitizer keeps terabytes of address
// space for its shadow memory and could not run under that limit: a sanitized process instead ends,
// with kOverTheLimit, at the first allocation the limit would refuse.
void limitAddressSpace()
{
#if QUORBEL_SANITIZER_ALLOCATOR
    __sanitizer_install_malloc_and_free_hooks (endOverTheLimit, onFree);
#else
    const rlimit limit { kAddressSpaceLimit, kAddressSpaceLimit };
    setrlimit (RLIMIT_AS, &limit);
#endif
}

// Each case's file decoded in a child process under the limit: the results in case order (tab-separated
// lines through a pipe), and how the child ended.
std::vector<Result> decodeUnderLimit (const juce::File& dir, const std::vector<Case>& cases, int& status)
{
    int ends[2];
    if (pipe (ends) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0)
    {
        close (ends[0]);
        limitAddressSpace();
        std::string lines;
        for (const auto& c : cases)
        {
            const auto d = decodeAudio (dir.getChildFile (c.name), {});
            lines += (d.error + "\t" + d.notice + "\t" + juce::String (d.seconds, 6) + "\t" + juce::String ((juce::int64) d.samples.size())
                      + "\t" + juce::String ((juce::int64) d.peaks.size()) + "\n").toStdString();
        }
        for (size_t at = 0; at < lines.size();)
        {
            const auto wrote = write (ends[1], lines.data() + at, lines.size() - at);
            if (wrote <= 0)
                _exit (1);
            at += (size_t) wrote;
        }
        _exit (0);
    }
    close (ends[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = read (ends[0], buffer, sizeof (buffer))) > 0;)
        text.append (buffer, (size_t) got);
    close (ends[0]);
    status = -1;
    if (child > 0)
        waitpid (child, &status, 0);

    std::vector<Result> results;
    std::istringstream in (text);
    for (std::string line; std::getline (in, line);)
    {
        const auto fields = juce::StringArray::fromTokens (juce::String::fromUTF8 (line.c_str()), "\t", "");
        if (fields.size() == 5)
            results.push_back ({ fields[0], fields[1], fields[2].getDoubleValue(), (size_t) fields[3].getLargeIntValue(),
                                 (size_t) fields[4].getLargeIntValue() });
    }
    return results;
}
} // namespace

TEST (Decoding, HostileAndEdgeFilesGiveTheirSentenceOrTheirRealLength)
{
    const auto dir = fixtures::folder ("decoding");
    for (const auto& c : hostileFiles (dir))
        check (c, resultOf (decodeAudio (dir.getChildFile (c.name), {})));
}

// The same files with the memory of `ulimit -v 3000000`: no reader asks for memory a file's claims would
// need, so each still ends in its sentence or its real length. (Twelve real minutes at 8 kHz are left
// out: they claim nothing they do not hold, and decoding them is the table's slowest step.)
TEST (Decoding, HostileFilesGiveTheSameUnderAnAddressSpaceLimit)
{
    const auto dir = fixtures::folder ("decoding-limited");
    auto cases = hostileFiles (dir);
    cases.erase (std::remove_if (cases.begin(), cases.end(), [] (const Case& c) { return juce::String (c.name) == "twelve.wav"; }),
                 cases.end());
    int status = 0;
    const auto results = decodeUnderLimit (dir, cases, status);
    ASSERT_TRUE (WIFEXITED (status)) << "the child ended by signal " << (WIFSIGNALED (status) ? WTERMSIG (status) : 0);
    ASSERT_EQ (WEXITSTATUS (status), 0) << "the child ended with " << WEXITSTATUS (status);
    ASSERT_EQ (results.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i)
        check (cases[i], results[i]);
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
            EXPECT_EQ (decoded.error, "Could not read " + juce::String (name) + kAsAudio);
    }
}

namespace
{
// C4, E4, G4 and C5, half a second each, as decaying tones of a few harmonics.
std::vector<float> tune (double rate)
{
    const int pitches[] = { 60, 64, 67, 72 };
    std::vector<float> samples ((size_t) (2 * rate));
    for (int n = 0; n < 4; ++n)
        for (int i = 0; i < (int) (rate / 2); ++i)
        {
            const double t = i / rate, hz = 440.0 * std::pow (2.0, (pitches[n] - 69) / 12.0);
            double v = 0.0;
            for (int h = 1; h <= 4; ++h)
                v += std::sin (2.0 * juce::MathConstants<double>::pi * hz * h * t) / h;
            samples[(size_t) (n * (int) (rate / 2) + i)] = (float) (0.3 * std::exp (-3.0 * t) * v);
        }
    return samples;
}

// The confident notes (velocity 79 or more, as the tool gives them) heard in decoded audio as a melody;
// the engine's sentence in error when it hears none.
std::vector<quorbel::listen::detail::HeardNote> melodyOf (DecodedAudio decoded, std::string& error)
{
    quorbel::listen::Input input;
    input.samples = std::move (decoded.samples);
    input.kind = quorbel::listen::Kind::Melody;
    const auto heard = quorbel::listen::hear ({ input }, {}, {}, {}, &error);
    std::vector<quorbel::listen::detail::HeardNote> notes;
    if (heard != nullptr)
        for (const auto& n : heard->files.front().notes)
            if (n.amplitude * 97.0 + 30.0 >= 78.5)
                notes.push_back (n);
    return notes;
}
} // namespace

// One tune saved as m4a, aac and mp4 (AAC) and caf (ALAC), and as the offered types in encodings the
// framework's readers refuse (Opus in .ogg, mu-law in .wav), gives the notes the WAV gives; a cut m4a is
// heard as far as it goes, and text named .m4a is not audio.
TEST (Decoding, TheTypesFFmpegReadsGiveTheNotesOfTheSameTune)
{
    const auto dir = fixtures::folder ("ffmpeg");
    const auto samples = tune (44100.0);
    ASSERT_TRUE (fixtures::write (dir.getChildFile ("tune.wav"), { samples }, 44100.0, "wav"));
    std::string error;
    const auto fromWav = melodyOf (decodeAudio (dir.getChildFile ("tune.wav"), {}), error);
    if (error.find ("The note model is missing") != std::string::npos)
        GTEST_SKIP() << "built without the note model's weights (scripts/setup fetches them)";
    ASSERT_EQ (fromWav.size(), 4u) << error;

    struct Saved
    {
        const encodedaudio::Type& type;
        int rate;
    };
    std::vector<Saved> saved { { encodedaudio::kOpusInOgg, 48000 }, { encodedaudio::kMuLawInWav, 44100 } };
    for (const auto& type : encodedaudio::kTypes)
        saved.push_back ({ type, 44100 });
    for (const auto& [type, rate] : saved)
    {
        SCOPED_TRACE (type.codec + juce::String (" in ") + type.extension);
        const auto file = dir.getChildFile ("saved").withFileExtension (type.extension);
        ASSERT_TRUE (encodedaudio::write (file, { rate == 44100 ? samples : tune (rate) }, rate, type));
        auto decoded = decodeAudio (file, {});
        EXPECT_EQ (decoded.error, "");
        EXPECT_EQ (decoded.notice, "");
        // ADTS says nothing of the encoder's delay (1,024 frames) and a container's length may run to
        // the end of its last packet of frames.
        EXPECT_NEAR (decoded.seconds, 2.0, 0.1);
        const auto notes = melodyOf (std::move (decoded), error);
        ASSERT_EQ (notes.size(), fromWav.size()) << error;
        for (size_t i = 0; i < notes.size(); ++i)
        {
            EXPECT_EQ (notes[i].pitch, fromWav[i].pitch);
            EXPECT_NEAR (notes[i].startSec, fromWav[i].startSec, 0.05);
            EXPECT_NEAR (notes[i].lengthSec, fromWav[i].lengthSec, 0.05);
        }
    }

    // An m4a whose index comes first, cut after half its bytes: its first second or so is left.
    const auto cutFile = dir.getChildFile ("cut.m4a");
    ASSERT_TRUE (encodedaudio::write (cutFile, { samples }, 44100, encodedaudio::kTypes[0], true));
    cut (cutFile, 0.5);
    const auto fromCut = decodeAudio (cutFile, {});
    EXPECT_EQ (fromCut.error, "");
    EXPECT_EQ (fromCut.notice, "cut.m4a ends before its header says: heard as far as it goes.");
    EXPECT_NEAR (fromCut.seconds, 1.0, 0.25);

    ASSERT_TRUE (dir.getChildFile ("notes.m4a").replaceWithText ("not audio"));
    EXPECT_EQ (decodeAudio (dir.getChildFile ("notes.m4a"), {}).error, "Could not read notes.m4a as audio.");
}
