// Short General MIDI renders of the scores of GmScores.h (fixtures/gm-*.flac, made by
// listen_grooves_bench --fixtures) and signals made here, heard as one dropped file is heard: the drums
// only where a kit plays and as it plays them, pitched parts only where an instrument with a pitch
// plays, and nothing at all from silence or noise.

#include "AudioDecoding.h"
#include "GmScores.h"
#include "GrooveListening.h"
#include "ListenTestSupport.h"

#include <gtest/gtest.h>

namespace
{
namespace listen = quorbel::listen;

constexpr double kTolerance = 0.05; // seconds an onset may lie from the score

listen::Input inputOf (const std::vector<float>& samples, const std::string& name)
{
    listen::Input input;
    input.samples = samples;
    input.name = name;
    return input;
}

// A fixture decoded as the audio sheet decodes a dropped file.
listen::Input fixture (const char* file)
{
    const juce::File f (juce::String (QUORBEL_AUDIOSHEET_FIXTURES) + "/" + file);
    auto decoded = decodeAudio (f, {});
    EXPECT_TRUE (decoded.error.isEmpty()) << file << ": " << decoded.error;
    return inputOf (decoded.samples, file);
}

listen::ListenResult hearOne (const listen::Input& input)
{
    return listen::listen ({ input }, {}, {}, {}, {});
}

std::vector<double> heardTimes (const listen::ListenResult& r, listen::KitPiece piece)
{
    std::vector<double> out;
    for (const auto& n : listen::hitsOf (r, piece))
        out.push_back (n.startSec);
    return out;
}

size_t notesOf (const listen::ListenResult& r, bool drums)
{
    size_t count = 0;
    for (const auto& t : r.tracks)
        if (t.isDrums == drums)
            count += t.notes.size();
    return count;
}

constexpr listen::KitPiece kPieces[] { listen::KitPiece::Kick, listen::KitPiece::Snare, listen::KitPiece::Hat };

const char* pieceName (listen::KitPiece p)
{
    return p == listen::KitPiece::Kick ? "kick" : p == listen::KitPiece::Snare ? "snare" : "hat";
}
} // namespace

// Kick, snare and closed hat of grooves played by two soundfonts, with a band and by the kit alone, each
// found as the score plays it: no kick from a bass note, no snare from a kick with a bass note or from a
// keys chord, a kick under the backbeat's snare still a kick, a waltz's hat on every beat heard with the
// kick and the snares under it, and a side-stick a snare; a kit alone gives no pitched part.
TEST (GmRenders, DrumsAsTheScorePlaysThem)
{
    const struct
    {
        const char* file;
        gm::Score score;
    } cases[] {
        { "gm-rock-mix.flac", gm::groove (gm::Style::rock, gm::Band::full, 3) },
        { "gm-six-eight-mix.flac", gm::groove (gm::Style::sixEight, gm::Band::full, 3) },
        { "gm-shuffle-kit.flac", gm::groove (gm::Style::shuffle, gm::Band::kitOnly, 3) },
        { "gm-pop-mix.flac", gm::groove (gm::Style::pop, gm::Band::full, 3) },
        { "gm-shuffle-mix.flac", gm::groove (gm::Style::shuffle, gm::Band::full, 3) },
        { "gm-half-time-mix.flac", gm::groove (gm::Style::halfTime, gm::Band::full, 3) },
        { "gm-four-on-the-floor-mix.flac", gm::groove (gm::Style::fourOnTheFloor, gm::Band::full, 3) },
        { "gm-waltz-hats-mix.flac", gm::groove (gm::Style::waltzHats, gm::Band::full, 5) },
        { "gm-side-stick-kit.flac", gm::groove (gm::Style::sideStick, gm::Band::kitOnly, 2) },
    };
    for (const auto& c : cases)
    {
        const auto r = hearOne (fixture (c.file));
        ASSERT_TRUE (r.ok) << c.file << ": " << r.error;
        for (auto piece : kPieces)
            EXPECT_GE (listentest::fMeasure (c.score.hitsOf ((int) piece), heardTimes (r, piece), kTolerance), 0.9)
                << c.file << " " << pieceName (piece);
        if (! c.score.pitched)
            EXPECT_EQ (notesOf (r, false), 0u) << c.file;
        else
            EXPECT_GT (notesOf (r, false), 0u) << c.file;
    }
}

// A kit alone heard with the meter left to the engine: in 4/4 at its tempo, with bar one on the first
// kick, which sounds on the file's first sample (a kit alone has no other sound to start the music).
TEST (GmRenders, MeterTempoAndBarOneOfAKitAlone)
{
    const auto score = gm::groove (gm::Style::shuffle, gm::Band::kitOnly, 3);
    const auto r = hearOne (fixture ("gm-shuffle-kit.flac"));
    ASSERT_TRUE (r.ok) << r.error;
    EXPECT_EQ (r.meter, score.meter);
    EXPECT_NEAR (r.bpm, score.bpm, 0.02 * score.bpm);
    EXPECT_NEAR (r.barOneSec, 0.0, kTolerance);
    EXPECT_EQ (notesOf (r, false), 0u);
    EXPECT_EQ (r.tuningCents, 0) << "a kit alone has no tuning";
}

// Accents where the drummer plays louder: the rock groove's hats on one and three are accented at the
// level the chart reads as an accent (112 and up), the rest are not.
TEST (GmRenders, AccentsOnlyWhereHitsAreLouder)
{
    const auto score = gm::groove (gm::Style::rock, gm::Band::full, 3);
    const auto r = hearOne (fixture ("gm-rock-mix.flac"));
    std::vector<double> loud;
    for (const auto& n : score.notes)
        if (n.channel == 10 && n.note == 42 && n.velocity > 100)
            loud.push_back (score.secondsAt (n.beat));
    const auto near = [&loud] (double t)
    {
        return std::any_of (loud.begin(), loud.end(), [t] (double l) { return std::abs (l - t) <= kTolerance; });
    };
    int accented = 0, plain = 0, wrong = 0;
    for (const auto& n : listen::hitsOf (r, listen::KitPiece::Hat))
    {
        const bool accent = n.velocity >= 112;
        if (near (n.startSec))
            accented += accent;
        else
            (accent ? wrong : plain) += 1;
    }
    EXPECT_GE (accented, (int) loud.size() - 1);
    EXPECT_EQ (wrong, 0);
    EXPECT_GT (plain, 0);
}

// Pieces without drums: piano, strings, brass and organ give their notes and no DRUMS part, and so do
// stems of an upright bass heard alone, whose plucks reach the top bands without ringing on there and
// keep to the percussive part at 1.5-5 kHz, far below the notes, of a slap bass alone, whose thumb and pops
// crack with every note of its line and bring nothing above 8 kHz, and of a bright piano comping alone, whose
// hammers' noise comes as bursts above 5 kHz with every note of one register.
TEST (GmRenders, NoDrumsWhereNoKitPlays)
{
    for (const char* file : { "gm-piano.flac", "gm-strings.flac", "gm-brass.flac", "gm-organ.flac", "gm-waltz-bass-timgm.flac",
                              "gm-upright-bass-fluidr3.flac", "gm-slap-bass-fluidr3.flac", "gm-bright-piano-fluidr3.flac" })
    {
        const auto r = hearOne (fixture (file));
        ASSERT_TRUE (r.ok) << file << ": " << r.error;
        EXPECT_EQ (notesOf (r, true), 0u) << file;
        EXPECT_GT (notesOf (r, false), 0u) << file;
    }
}

// Five bars of a pop groove (kick, snare on two and four, eighth-note hats) under held piano chords,
// bass on every beat and a flute on every beat, rendered by fluidsynth through FluidR3_GM at 104:
// the flute's breath keeps the middle bands loud under every hat, and the kit is still heard.
TEST (GmRenders, DrumsUnderABreathyLead)
{
    const auto r = hearOne (fixture ("pop-flute-mix.flac"));
    ASSERT_TRUE (r.ok) << r.error;
    const double beat = 60.0 / 104.0;
    std::vector<double> snares, kicks;
    for (int bar = 0; bar < 5; ++bar)
    {
        for (double b : { 1.0, 3.0 })
            snares.push_back ((bar * 4 + b) * beat);
        for (double b : { 0.0, 1.5, 2.5 })
            kicks.push_back ((bar * 4 + b) * beat);
    }
    EXPECT_GE (listentest::fMeasure (snares, heardTimes (r, listen::KitPiece::Snare), kTolerance), 0.8);
    EXPECT_GE (listentest::fMeasure (kicks, heardTimes (r, listen::KitPiece::Kick), kTolerance), 0.8);
    EXPECT_GT (notesOf (r, false), 0u);
}

// Three bars of a heavy groove at 120 (E, A, G): palm-muted power chords on a distortion guitar on every
// eighth, a picked bass on the beats, the kick doubling every chord, snare on two and four, crash on one
// and ride on the other beats, rendered by fluidsynth through both soundfonts: the chug swells the middle
// bands at every hit far beyond what the snare adds above 5 kHz, and the kit is still heard, its
// backbeat and the kick on every beat.
TEST (GmRenders, DrumsUnderADistortedGuitar)
{
    const double beat = 60.0 / 120.0;
    std::vector<double> snares, beats;
    for (int b = 0; b < 12; ++b)
    {
        beats.push_back (b * beat);
        if (b % 2 == 1)
            snares.push_back (b * beat);
    }
    for (const char* file : { "heavy-chug-fluidr3.flac", "heavy-chug-timgm.flac" })
    {
        const auto r = hearOne (fixture (file));
        ASSERT_TRUE (r.ok) << file << ": " << r.error;
        EXPECT_GE (listentest::fMeasure (snares, heardTimes (r, listen::KitPiece::Snare), kTolerance), 0.8) << file;
        const auto kicks = heardTimes (r, listen::KitPiece::Kick);
        const auto kicked = std::count_if (beats.begin(), beats.end(), [&kicks] (double t)
        {
            return std::any_of (kicks.begin(), kicks.end(), [t] (double k) { return std::abs (k - t) <= kTolerance; });
        });
        EXPECT_GE (kicked, 11) << file;
        EXPECT_GT (notesOf (r, false), 0u) << file;
    }
}

// Four bars of a kit with no cymbals under a band (gm::softKitMix), rendered through both soundfonts: the
// soft snare brings next to nothing above 5 kHz beside the piano's chords, and the kit is still heard, by
// its hits not ringing on as the band's notes do. The small soundfont's snare is heard only in part.
TEST (GmRenders, ASoftKitWithNoCymbalsUnderABand)
{
    const auto score = gm::softKitMix();
    const struct
    {
        const char* file;
        double kick, snare; // the F-measure each must reach
    } cases[] { { "soft-kit-mix-fluidr3.flac", 0.9, 0.7 }, { "soft-kit-mix-timgm.flac", 0.8, 0.3 } };
    for (const auto& c : cases)
    {
        const auto r = hearOne (fixture (c.file));
        ASSERT_TRUE (r.ok) << c.file << ": " << r.error;
        EXPECT_GE (listentest::fMeasure (score.hitsOf (36), heardTimes (r, listen::KitPiece::Kick), kTolerance), c.kick) << c.file;
        EXPECT_GE (listentest::fMeasure (score.hitsOf (38), heardTimes (r, listen::KitPiece::Snare), kTolerance), c.snare) << c.file;
        EXPECT_GT (notesOf (r, false), 0u) << c.file;
    }
}

// Kits that show little under a band, played by FluidR3 at 44.1 kHz: a rock band whose open hats and
// tambourine are dark (gm::darkKitMix), heard by bursts rising at the top as much as in the middle and
// dying away; and a band in eighths (gm::eighthsBandMix) whose soft hits each show one sign of a drum or
// another (a bright burst, a dark one, a snare that does not ring on), too few of any one kind to make the
// kit alone.
TEST (GmRenders, KitsThatShowLittleUnderABand)
{
    const struct
    {
        const char* file;
        gm::Score score;
    } cases[] { { "dark-kit-mix-fluidr3.flac", gm::darkKitMix (3) }, { "eighths-band-mix-fluidr3.flac", gm::eighthsBandMix() } };
    for (const auto& c : cases)
    {
        const auto r = hearOne (fixture (c.file));
        ASSERT_TRUE (r.ok) << c.file << ": " << r.error;
        EXPECT_GE (listentest::fMeasure (c.score.hitsOf (36), heardTimes (r, listen::KitPiece::Kick), kTolerance), 0.8) << c.file;
        EXPECT_GE (listentest::fMeasure (c.score.hitsOf (38), heardTimes (r, listen::KitPiece::Snare), kTolerance), 0.6) << c.file;
        EXPECT_GT (notesOf (r, false), 0u) << c.file;
    }
}

// Digital silence, dither at -90 dBFS and white noise say that no music was heard; beside a groove, a
// silent file gives no part and takes nothing from the groove.
TEST (GmRenders, SilenceAndNoiseAreNoMusic)
{
    const size_t length = 6 * 22050;
    listentest::Noise noise;
    std::vector<float> silence (length, 0.0f), dither (length), white (length);
    for (size_t i = 0; i < length; ++i)
    {
        dither[i] = static_cast<float> (3.16e-5 * noise.next());
        white[i] = static_cast<float> (0.3 * noise.next());
    }
    const struct
    {
        const char* name;
        const std::vector<float>* samples;
    } cases[] { { "Silence.wav", &silence }, { "Dither.wav", &dither }, { "Noise.wav", &white } };
    for (const auto& c : cases)
    {
        const auto r = hearOne (inputOf (*c.samples, c.name));
        EXPECT_FALSE (r.ok) << c.name;
        EXPECT_EQ (r.error, "No music was heard in " + std::string (c.name) + ".");
        EXPECT_TRUE (r.tracks.empty()) << c.name;
    }

    auto groove = fixture ("gm-shuffle-kit.flac");
    groove.kind = listen::Kind::Drums;
    auto quiet = inputOf (silence, "Keys.wav");
    quiet.kind = listen::Kind::Keys;
    const auto r = listen::listen ({ groove, quiet }, {}, {}, {}, {});
    ASSERT_TRUE (r.ok) << r.error;
    ASSERT_EQ (r.tracks.size(), 1u);
    EXPECT_EQ (r.tracks[0].name, "DRUMS");
    EXPECT_FALSE (r.noNotesHeard);
}
