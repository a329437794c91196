#include "Analysis.h"
#include "ListenTestSupport.h"

#include <gtest/gtest.h>

using namespace quorbel::listen::detail;

namespace
{

constexpr size_t kFrames = 200;
constexpr int kBandCount = 40;
constexpr float kQuiet = 1.0e-6f;

constexpr int kSubBand = 1, kKickBand = 2, kMidBand = 15, kCrackBand = 30, kTopBand = 37, kHissBand = 39;

// A sound of a few bands, each at its level.
struct Sound
{
    int band;
    float level;
};

// A percussive band-energy matrix: quiet everywhere, with spikes placed by the test.
struct Matrix
{
    size_t frames = kFrames;
    std::vector<float> cells = std::vector<float> (frames * kBandCount, kQuiet);
    void spike (int frame, int band, float value) { cells[static_cast<size_t> (frame * kBandCount + band)] = value; }
    // A kick: its strike in the low bands, and two frames on its pitch fallen into the lowest.
    void kick (int frame, float value)
    {
        spike (frame, kKickBand, value);
        spike (frame + 2, kSubBand, value);
    }
    // A hat: its noise at 7.6 kHz and half as loud at 10 kHz.
    void hat (int frame, float value)
    {
        spike (frame, kTopBand, value);
        spike (frame, kHissBand, 0.5f * value);
    }
    std::vector<DrumHit> hits() const { return detectDrums (cells, cells, frames, kBandCount); }
};

std::vector<std::pair<int, int>> framesAndNotes (const std::vector<DrumHit>& hits)
{
    std::vector<std::pair<int, int>> out;
    for (const auto& h : hits)
        out.emplace_back (static_cast<int> (std::lround (h.time * kFramesPerSecond)), h.note);
    return out;
}

// The frames of the hits of one note.
std::vector<int> framesOf (const std::vector<DrumHit>& hits, int note)
{
    std::vector<int> out;
    for (const auto& [frame, n] : framesAndNotes (hits))
        if (n == note)
            out.push_back (frame);
    return out;
}

std::vector<double> foundTimes (const std::vector<DrumHit>& hits, int note)
{
    std::vector<double> out;
    for (const auto& h : hits)
        if (h.note == note)
            out.push_back (h.time);
    return out;
}

// A snare at its level: its shell in the middle bands, a third of that at 530 Hz, its wires in the crack
// bands when it has them (a keys stab has none) and a fifth at the top.
void addSnare (Matrix& m, int f, bool wires, float level)
{
    constexpr int kAboveShellBand = 19;
    m.spike (f, kMidBand, level);
    m.spike (f, kAboveShellBand, 0.3f * level);
    if (wires)
        m.spike (f, kCrackBand, level);
    m.spike (f, kTopBand, 0.2f * level);
}

// A strum at 830 Hz from four frames before frame at, ringing on.
void addStrum (Matrix& m, int at)
{
    constexpr int kStrumBand = 22;
    float level = 6.0f;
    for (int f = at - 4; f < at + 20; ++f, level *= 0.97f)
        m.spike (f, kStrumBand, level);
}

} // namespace

TEST (DrumHits, TooFewFramesGiveNoHits)
{
    std::vector<float> cells (4 * kBandCount, 0.0f);
    cells[2 * kBandCount + kKickBand] = 1.0f;
    EXPECT_TRUE (detectDrums (cells, cells, 4, kBandCount).empty());
}

TEST (DrumHits, CloseKicksKeepOnlyTheStrongerRise)
{
    const struct { size_t gap; std::vector<std::pair<int, int>> expected; } cases[] = {
        { 3, { { 53, 36 } } },
        { 4, { { 50, 36 }, { 54, 36 } } },
    };
    for (const auto& c : cases)
    {
        Matrix m;
        m.kick (50, 1.0f);
        m.kick (50 + static_cast<int> (c.gap), 4.0f);
        EXPECT_EQ (framesAndNotes (m.hits()), c.expected) << c.gap;
    }
}

TEST (DrumHits, KickSnareAndHatOnOneFrameComeOutInNoteOrder)
{
    // The hat on the snare's frame is held back, but the hats 10 frames either side carry it through.
    Matrix m;
    m.kick (50, 1.0f);
    m.spike (50, kMidBand, 1.0f);
    m.spike (50, kCrackBand, 1.0f);
    // Each hat louder than the one before, so that it stands above the baseline of the frames before it.
    m.hat (40, 1.0f);
    m.hat (50, 2.0f);
    m.hat (60, 4.0f);
    const std::vector<std::pair<int, int>> expected { { 40, 42 }, { 50, 36 }, { 50, 38 }, { 50, 42 }, { 60, 42 } };
    EXPECT_EQ (framesAndNotes (m.hits()), expected);
    for (const auto& h : m.hits())
    {
        EXPECT_EQ (h.length, 0.1);
        EXPECT_GE (h.velocity, 40);
        EXPECT_LE (h.velocity, 127);
    }

    // With the nearest hat 60 frames away on one side, the snare's own noise above 5 kHz is no hat.
    Matrix lone;
    lone.spike (50, kMidBand, 1.0f);
    lone.spike (50, kCrackBand, 1.0f);
    lone.hat (40, 1.0f);
    lone.spike (50, kTopBand, 2.0f);
    lone.hat (110, 1.0f);
    const std::vector<std::pair<int, int>> withoutHat { { 40, 42 }, { 50, 38 }, { 110, 42 } };
    EXPECT_EQ (framesAndNotes (lone.hits()), withoutHat);
}

TEST (DrumHits, ARiseMostlyInTheTopBandsIsNoSnare)
{
    Matrix m;
    m.spike (50, kCrackBand, 1.0f);
    m.spike (50, kTopBand, 3.0f);
    m.spike (50, kMidBand, 0.1f);
    for (const auto& h : m.hits())
        EXPECT_NE (h.note, 38);
}

TEST (DrumHits, AHatStandsAboveTheLastFramesNotAboveTheHitBefore)
{
    // An accented hat ringing for 7 frames, then a softer hat 13 frames after it (sixteenths at about
    // 100 bpm): the softer one is quieter than the accent's ring, but rises from near silence.
    Matrix m;
    const float ring[] { 4.0f, 3.0f, 2.0f, 1.5f, 1.2f, 1.1f, 1.0f };
    for (int i = 0; i < 7; ++i)
        m.hat (20 + i, ring[i]);
    m.hat (33, 1.0f);
    const std::vector<std::pair<int, int>> both { { 20, 42 }, { 33, 42 } };
    EXPECT_EQ (framesAndNotes (m.hits()), both);
}

TEST (DrumHits, BassNoteOnsetsAreNoKicks)
{
    // A low burst gone from the sub two frames on is a bass note's onset, not a kick whose pitch falls.
    Matrix fading;
    fading.spike (100, kKickBand, 1.0f);
    EXPECT_TRUE (foundTimes (fading.hits(), 36).empty());

    // A kick-shaped burst at a tenth of the level of the kicks around it is a bass note too.
    Matrix quiet;
    for (int f : { 20, 60, 100, 140 })
        quiet.kick (f, 1.0f);
    quiet.kick (80, 0.1f);
    const std::vector<std::pair<int, int>> loudOnly { { 20, 36 }, { 60, 36 }, { 100, 36 }, { 140, 36 } };
    EXPECT_EQ (framesAndNotes (quiet.hits()), loudOnly);
}

// A bass line alone, a note a bar plucked (rising over 4 ms) and dying away into a second of silence, in a
// 16-bit file: the dither in the silence and the notes' attacks rise at the top far below anything heard.
// No hat is there.
TEST (DrumHits, NoHatInABassLinesSilencesAndAttacks)
{
    struct Note
    {
        int pitch;
        double startSec, lengthSec, amplitude;
    };
    std::vector<Note> line;
    for (int i = 0; i < 8; ++i)
        line.push_back ({ std::array { 36, 43, 33, 40 }[static_cast<size_t> (i % 4)], 0.8 + i * 3.16, 2.0, 0.5 });
    auto audio = listentest::decayingSines (line, 27.0);
    const auto rise = static_cast<size_t> (0.004 * listentest::kRate);
    for (const auto& n : line)
        for (size_t i = 0; i < rise; ++i)
            audio[static_cast<size_t> (n.startSec * listentest::kRate) + i] *= static_cast<float> (i) / static_cast<float> (rise);
    listentest::addFloor (audio, listentest::Floor::dither16);
    EXPECT_TRUE (foundTimes (analyseSignal (audio).drumHits, 42).empty());
}

// A kick played at two thirds of the velocity of the loud ones carries about a quarter of their energy:
// it is a kick when the low end of the whole sound dies away after it, and a bass note's onset when a
// note rings on there.
TEST (DrumHits, ASoftKickIsAKickWhereTheLowEndDiesAway)
{
    Matrix m;
    for (int f : { 20, 60, 100, 140 })
        m.kick (f, 1.0f);
    m.kick (80, 0.25f);
    auto ringing = m.cells;
    for (int f = 80; f < 120; ++f)
        ringing[static_cast<size_t> (f * kBandCount + kKickBand)] = 0.25f;
    const std::vector<std::pair<int, int>> loudOnly { { 20, 36 }, { 60, 36 }, { 100, 36 }, { 140, 36 } };
    auto withSoft = loudOnly;
    withSoft.insert (withSoft.begin() + 2, { 80, 36 });
    EXPECT_EQ (framesAndNotes (m.hits()), withSoft);
    EXPECT_EQ (framesAndNotes (detectDrums (m.cells, ringing, kFrames, kBandCount)), loudOnly);
}

// Under a band a walking bass puts an onset on every beat that looks like a kick in the percussive part,
// but the note rings on in the whole sound's low end. Where nearly every onset of the song rings on so,
// none that rings on is a kick; one with nothing ringing after it still is.
TEST (DrumHits, OnsetsOfABassLineThatAllRingOnAreNoKicks)
{
    // 32 beats 18 frames apart, each note ringing on at the onset's level for 17 frames.
    const struct
    {
        const char* name;
        int alone; // the beat of a kick alone, with nothing ringing on (-1: none)
        std::vector<int> kicks;
    } cases[] = {
        { "a bass note on every beat", -1, {} },
        { "a bass note on every beat but one, where a kick plays alone", 12, { 10 + 18 * 12 } },
    };
    for (const auto& c : cases)
    {
        Matrix m { 620 };
        for (int beat = 0; beat < 32; ++beat)
            m.kick (10 + 18 * beat, 1.0f);
        auto whole = m.cells;
        for (int beat = 0; beat < 32; ++beat)
            if (beat != c.alone)
                for (int f = 11 + 18 * beat; f < 28 + 18 * beat; ++f)
                    whole[static_cast<size_t> (f * kBandCount + kKickBand)] += 1.0f;
        EXPECT_EQ (framesOf (detectDrums (m.cells, whole, m.frames, kBandCount), 36), c.kicks) << c.name;
    }
}

TEST (DrumHits, KeysAreNoSnares)
{
    // A rise with wires in the crack bands is a snare when its body lies at 150-400 Hz (345 Hz); at
    // 830 Hz it is the attack of a clavinet or a keys chord.
    const struct { int band; bool snare; } bodies[] = { { kMidBand, true }, { 22, false } };
    for (const auto& c : bodies)
    {
        Matrix m;
        m.spike (100, c.band, 1.0f);
        m.spike (100, kCrackBand, 0.5f);
        EXPECT_EQ (foundTimes (m.hits(), 38).size(), c.snare ? 1u : 0u) << c.band;
    }

    // With a kick, a snare brings far more to the middle bands than the usual kick has there (here 0.2);
    // keys struck with the kick bring less.
    const struct { float mid; bool snare; } withKick[] = { { 1.0f, true }, { 0.3f, false } };
    for (const auto& c : withKick)
    {
        Matrix m;
        for (int f : { 30, 70, 110, 150 })
        {
            m.kick (f, 0.4f);
            m.spike (f, kMidBand, 0.2f);
        }
        m.spike (150, kMidBand, c.mid);
        m.spike (150, kCrackBand, 1.0f);
        EXPECT_EQ (foundTimes (m.hits(), 38).size(), c.snare ? 1u : 0u) << c.mid;
        EXPECT_EQ (foundTimes (m.hits(), 36).size(), 4u) << c.mid;
    }
}

TEST (DrumHits, ASnareWithAKickNeedsWiresAsLoudAsTheOtherSnares)
{
    // Snares at 30 and 90; at 150 a rise with a snare's body but wires at 0.4 of theirs: a snare on its
    // own, but with a kick (kicks at 70, 110 and 150) it is the kick's beater with a chord.
    for (const bool withKick : { false, true })
    {
        Matrix m;
        for (int f : { 30, 90 })
        {
            m.spike (f, kMidBand, 1.0f);
            m.spike (f, kCrackBand, 1.0f);
        }
        if (withKick)
            for (int f : { 70, 110, 150 })
            {
                m.kick (f, 0.4f);
                m.spike (f, kMidBand, 0.2f);
            }
        m.spike (150, kMidBand, 1.0f);
        m.spike (150, kCrackBand, 0.4f);
        EXPECT_EQ (foundTimes (m.hits(), 38).size(), withKick ? 2u : 3u) << withKick;
    }
}

TEST (DrumHits, GhostNotesAreSnaresHeardByTheirShell)
{
    // Loud snares at 30, 90 and 150; at 60 a ghost note with a sixtieth of their energy, its wires lost
    // but its shell (215 Hz) rising from silence.
    constexpr int kShellBand = 9;
    const auto loudSnares = [] (Matrix& m)
    {
        for (int f : { 30, 90, 150 })
        {
            m.spike (f, kMidBand, 1.0f);
            m.spike (f, kCrackBand, 1.0f);
        }
    };
    Matrix ghost;
    loudSnares (ghost);
    ghost.spike (60, kShellBand, 0.03f);
    EXPECT_EQ (foundTimes (ghost.hits(), 38).size(), 4u);
    // It plays soft against the usual snare, which the ghost note does not lower.
    for (const auto& h : ghost.hits())
        EXPECT_EQ (h.velocity, h.time * kFramesPerSecond < 70.0 && h.time * kFramesPerSecond > 50.0 ? 40 : 96) << h.time;

    // The same burst over a drone in the shell band (keys holding a chord) stands too little above it.
    Matrix drone;
    loudSnares (drone);
    for (int f = 0; f < 58; ++f)
        drone.spike (f, kShellBand, 0.012f);
    drone.spike (60, kShellBand, 0.03f);
    EXPECT_EQ (foundTimes (drone.hits(), 38).size(), 3u);
}

TEST (DrumHits, KicksAndSnaresOfRenderedGroovesAreFound)
{
    // Grooves at several tempi and meters, with and without swing, some under a held chord.
    const listentest::Groove grooves[] = {
        { 80.0, 4, 2, 0.5, 0.5, 0, 6 }, { 120.0, 4, 2, 0.5, 0.0, 0, 8 }, { 150.0, 4, 2, 0.62, 0.3, 1, 8 },
        { 96.0, 3, 2, 0.5, 0.0, 0, 8 }, { 66.0, 2, 3, 0.5, 0.2, 0, 8 }, { 176.0, 4, 2, 0.5, 0.0, 2, 12 },
    };
    int index = 0;
    for (const auto& g : grooves)
    {
        const auto truth = listentest::makeGroove (g);
        auto audio = listentest::render (truth.events, truth.seconds);
        if (index % 2 == 1)
            for (double hz : { 220.0, 277.18, 329.63 })
            {
                const auto pad = listentest::sine (hz, truth.seconds, 0.08);
                for (size_t i = 0; i < audio.size(); ++i)
                    audio[i] += pad[i];
            }
        const auto hits = analyseSignal (audio).drumHits;
        for (int note : { 36, 38 })
            EXPECT_GE (listentest::fMeasure (listentest::timesOf (truth.events, note), foundTimes (hits, note), 0.05), 0.9)
                << "groove " << index << " note " << note;
        ++index;
    }
}

TEST (DrumHits, WithFourOnTheFloorTheBackbeatSnaresStandAboveTheKicksAlone)
{
    // A kick on every beat, half of them under the backbeat's snare: the snares are measured against the
    // kicks alone (middle bands at 0.3 and 0.5), not against the kicks that carry snares (0.84), and are
    // found; keys struck with a kick (0.5) are still no snare.
    for (const auto& [backbeat, snares] : { std::pair { 0.84f, 4u }, { 0.5f, 0u } })
    {
        Matrix m;
        for (int beat = 0; beat < 8; ++beat)
        {
            const int f = 20 + beat * 20;
            m.kick (f, 1.0f);
            if (beat % 2 == 1)
            {
                m.spike (f, kMidBand, backbeat);
                m.spike (f, kCrackBand, 1.0f);
            }
            else
                m.spike (f, kMidBand, beat % 4 == 0 ? 0.3f : 0.5f);
        }
        EXPECT_EQ (foundTimes (m.hits(), 38).size(), snares) << backbeat;
        EXPECT_EQ (foundTimes (m.hits(), 36).size(), 8u) << backbeat;
    }
}

TEST (DrumHits, AKickUnderASnareKeepsThePulseOfTheKicksAround)
{
    // Kicks alone a pulse apart, and between two of them a kick whose low end the snare struck with it
    // outweighs in the body bands: it keeps the pulse and is a kick. The same thump off the pulse, where
    // no kick plays either side at the same distance, is a snare's low end and no kick.
    const int body = bandsBetween (150.0, 250.0).front();
    for (const auto& [at, kicks] : { std::pair { 120, 5u }, { 75, 4u } })
    {
        Matrix m;
        for (int f : { 20, 60, 100, 140 })
            m.kick (f, 1.0f);
        m.spike (at, kKickBand, 1.0f);
        m.spike (at + 2, kSubBand, 0.8f);
        m.spike (at, body, 4.0f);
        EXPECT_EQ (foundTimes (m.hits(), 36).size(), kicks) << at;
    }
}

// A hat struck with a kick or a snare is heard by what it adds at 9-11 kHz, against the song's own hats
// and the song's own snares: a waltz's hat on every beat (at 172), the kick or a snare under each one, is
// heard on every beat, and a snare whose own noise reaches the top carries no hat where none plays.
TEST (DrumHits, AHatWithAKickOrASnareIsHeardByWhatItAddsAtTheTop)
{
    struct Beat
    {
        bool kick, snare, hat;
    };
    const struct
    {
        const char* name;
        std::vector<Beat> bar;
        float snareHiss; // what a snare brings itself at 9-11 kHz, against a hat's 0.5
    } cases[] = {
        { "a hat on every beat, the kick on one, snares on two and three", { { true, false, true }, { false, true, true }, { false, true, true } }, 0.02f },
        { "the same with snares bright at the top", { { true, false, true }, { false, true, true }, { false, true, true } }, 0.15f },
        { "a hat with the kick, snares alone", { { true, false, true }, { false, true, false }, { false, true, false } }, 0.02f },
        { "a hat on two and not on three, snares bright at the top", { { true, false, true }, { false, true, true }, { false, true, false } }, 0.15f },
        { "hats alone, a kick alone, a snare with a hat", { { true, false, false }, { false, false, true }, { false, true, true } }, 0.02f },
    };
    for (const auto& c : cases)
    {
        Matrix m { 400 };
        std::vector<std::pair<int, int>> expected;
        for (int beat = 0; beat < 12; ++beat)
        {
            const int f = 10 + 30 * beat;
            const auto& b = c.bar[static_cast<size_t> (beat % 3)];
            if (b.kick)
            {
                m.kick (f, 1.0f);
                m.spike (f, kCrackBand, 0.05f); // the beater's click
                expected.emplace_back (f, 36);
            }
            if (b.snare)
            {
                m.spike (f, kMidBand, 1.0f);
                m.spike (f, kCrackBand, 1.0f);
                m.spike (f, kTopBand, 0.2f);
                m.spike (f, kHissBand, c.snareHiss);
                expected.emplace_back (f, 38);
            }
            if (b.hat)
            {
                m.spike (f, kTopBand, m.cells[static_cast<size_t> (f * kBandCount + kTopBand)] + 0.5f);
                m.spike (f, kHissBand, m.cells[static_cast<size_t> (f * kBandCount + kHissBand)] + 0.5f);
                expected.emplace_back (f, 42);
            }
        }
        EXPECT_EQ (framesAndNotes (m.hits()), expected) << c.name;
    }
}

// A hat's noise reaches 9-11 kHz, where a snare's wires bring little of what they bring above 5 kHz. Four
// beats a bar, 30 frames apart: kicks on one and three, snares on two and four with their own noise at
// 7.6 kHz, and, in some bars, soft rises of the same sound on the off-beats (snares too soft to be told by
// their shell). Where no hat plays, none is heard; a pedal hat on the snares alone, sounding nowhere
// else, is heard on each of them.
TEST (DrumHits, ASnaresOwnNoiseAboveFiveKilohertzIsNoHat)
{
    const struct
    {
        const char* name;
        bool pedalHat, softBetween;
    } cases[] = {
        { "snares, soft rises between them and no hat", false, true },
        { "a pedal hat on every snare", true, false },
        { "a pedal hat on every snare, soft rises between them", true, true },
    };
    for (const auto& c : cases)
    {
        Matrix m { 400 };
        std::vector<int> hats;
        for (int beat = 0; beat < 12; ++beat)
        {
            const int f = 10 + 30 * beat;
            if (beat % 2 == 0)
            {
                m.kick (f, 1.0f);
                m.spike (f, kCrackBand, 0.05f); // the beater's click
            }
            else
            {
                m.spike (f, kMidBand, 1.0f);
                m.spike (f, kCrackBand, 1.0f);
                m.spike (f, kTopBand, c.pedalHat ? 0.3f + 0.5f : 0.3f);
                m.spike (f, kHissBand, c.pedalHat ? 0.003f + 0.25f : 0.003f);
                if (c.pedalHat)
                    hats.push_back (f);
            }
            if (c.softBetween)
            {
                m.spike (f + 15, kMidBand, 0.02f);
                m.spike (f + 15, kCrackBand, 0.1f);
                m.spike (f + 15, kTopBand, 0.03f);
                m.spike (f + 15, kHissBand, 0.0003f);
            }
        }
        EXPECT_EQ (framesOf (m.hits(), 42), hats) << c.name;
    }
}

// Hits that do not ring on, where keys and guitars do: a side-stick is a snare (its click as loud at
// 1.5-5 kHz as at 400-1500 Hz, with no shell below and little above 5 kHz), alone, struck with a kick or
// with one of the song's hats (which brings its own noise above 5 kHz), and so is a snare whose shell a
// louder kick outweighs (its shell still louder than its wires). The same attacks ringing on in the whole
// sound are keys, and a click as loud above 5 kHz with no shell is a hat's.
TEST (DrumHits, ASideStickAndASnareUnderALoudKickAreSnares)
{
    constexpr int kAboveBand = 22; // 830 Hz
    const struct
    {
        const char* name;
        std::vector<Sound> sound;
        bool withKick, withHats, snare;
    } cases[] = {
        { "a side-stick", { { kAboveBand, 0.5f }, { kCrackBand, 0.6f } }, false, false, true },
        { "a side-stick with the kick", { { kAboveBand, 0.5f }, { kCrackBand, 0.6f } }, true, false, true },
        { "a side-stick with a hat, among hats", { { kAboveBand, 0.5f }, { kCrackBand, 0.6f } }, false, true, true },
        { "a snare under a louder kick", { { kMidBand, 0.45f }, { kCrackBand, 0.3f } }, true, false, true },
        { "a click as loud above 5 kHz", { { kAboveBand, 0.5f }, { kCrackBand, 0.6f }, { kTopBand, 0.6f } }, false, false, false },
    };
    for (const auto& c : cases)
        for (const bool ringing : { false, true })
        {
            Matrix m;
            for (int f : { 30, 70, 110, 150 })
            {
                m.kick (f, 1.0f);
                m.spike (f, kCrackBand, 0.05f);
            }
            const std::vector<int> hits = c.withKick ? std::vector<int> { 70, 110, 150 } : std::vector<int> { 50, 90, 130 };
            for (int f : hits)
                for (const auto& [band, level] : c.sound)
                    m.spike (f, band, level);
            // A closed hat on every eighth: mostly above 5 kHz, a little at 1.5-5 kHz.
            if (c.withHats)
                for (int f = 40; f < 160; f += 10)
                {
                    const auto cell = [&m, f] (int band) { return m.cells[static_cast<size_t> (f * kBandCount + band)]; };
                    m.spike (f, kTopBand, cell (kTopBand) + 0.5f);
                    m.spike (f, kCrackBand, cell (kCrackBand) + 0.05f);
                }
            auto whole = m.cells;
            if (ringing)
                for (int f : hits)
                    for (int j = f; j < f + 30; ++j)
                        whole[static_cast<size_t> (j * kBandCount + kAboveBand)] += 0.5f;
            const auto found = detectDrums (m.cells, whole, kFrames, kBandCount);
            EXPECT_EQ (foundTimes (found, 38).size(), c.snare && ! ringing ? 3u : 0u) << c.name << (ringing ? ", ringing" : "");
            EXPECT_EQ (foundTimes (found, 36).size(), 4u) << c.name << (ringing ? ", ringing" : "");
        }
}

// Under a band a strum a few frames before a snare fills the bands above 150 Hz, so that the snare stands
// too little above it to be heard as a hit of its own. At the place of the song's clear snares (a
// backbeat every 40 frames) a rise with their shell, wires and top is a snare all the same, and so is a
// softer one (a fifth of their level, as a backbeat played softer under the chords) that brings their own
// sound; off their place, or without wires (a keys stab), it is not, nor is a keys stab with a hat on it.
// The soft one is marked as heard by its sound alone (the tempo is not read from such snares).
TEST (DrumHits, ASnareUnderAStrumIsHeardWhereTheClearSnaresFall)
{
    const struct
    {
        const char* name;
        int at;
        bool wires;
        float level;
        std::vector<Sound> over;
        std::vector<int> expected;
        std::vector<int> bySound;
    } cases[] = {
        { "a snare under a strum at the backbeat's place", 100, true, 1.0f, {}, { 20, 60, 100, 140, 180 }, {} },
        { "the same off the backbeat's place", 80, true, 1.0f, {}, { 20, 60, 140, 180 }, {} },
        { "a keys stab without wires at the backbeat's place", 100, false, 1.0f, {}, { 20, 60, 140, 180 }, {} },
        { "a soft snare under a strum at the backbeat's place", 100, true, 0.2f, {}, { 20, 60, 100, 140, 180 }, { 100 } },
        { "the soft snare off the backbeat's place", 80, true, 0.2f, {}, { 20, 60, 140, 180 }, {} },
        { "a soft keys stab with a hat at the backbeat's place", 100, false, 0.2f, { { kCrackBand, 0.1f }, { kTopBand, 0.6f } },
          { 20, 60, 140, 180 }, {} },
    };
    for (const auto& c : cases)
    {
        Matrix m;
        for (int f : { 20, 60, 140, 180 })
            addSnare (m, f, true, 1.0f);
        addStrum (m, c.at);
        addSnare (m, c.at, c.wires, c.level);
        for (const auto& [band, value] : c.over)
            m.spike (c.at, band, value);
        const auto hits = m.hits();
        const auto found = framesOf (hits, 38);
        std::vector<int> bySound;
        for (const auto& h : hits)
            if (h.note == 38 && h.bySound)
                bySound.push_back (static_cast<int> (std::lround (h.time * kFramesPerSecond)));
        EXPECT_EQ (found, c.expected) << c.name;
        EXPECT_EQ (bySound, c.bySound) << c.name;
    }
}

// A backbeat played softer under strummed chords leaves the song few clear snares, and the soft ones
// run on far past them. Each soft snare that brings the clear snares' sound where one heard before it
// comes back (every 40 frames) is a snare, however far from the clear ones; one off the backbeat's place
// is not, nor is a keys stab without wires on it.
TEST (DrumHits, ASoftBackbeatUnderStrumsIsHeardOnFromTheClearSnares)
{
    const struct
    {
        const char* name;
        std::vector<int> soft;
        bool wires;
        std::vector<int> expected;
    } cases[] = {
        { "a soft backbeat on from the clear snares", { 180, 220, 260, 300, 340 }, true, { 20, 60, 100, 140, 180, 220, 260, 300, 340 } },
        { "the soft backbeat with one off its place", { 180, 220, 260, 300, 330 }, true, { 20, 60, 100, 140, 180, 220, 260, 300 } },
        { "keys stabs without wires on the backbeat's place", { 180, 220, 260, 300, 340 }, false, { 20, 60, 100, 140 } },
    };
    for (const auto& c : cases)
    {
        Matrix m { 400 };
        for (int f : { 20, 60, 100, 140 })
            addSnare (m, f, true, 1.0f);
        for (int at : c.soft)
        {
            // A strum four frames before, ringing on, and the snare at a fifth of the clear ones' level.
            addStrum (m, at);
            addSnare (m, at, c.wires, 0.2f);
        }
        EXPECT_EQ (framesOf (m.hits(), 38), c.expected) << c.name;
    }
}

// A snare struck with a loud kick brings less to the middle bands than the kick itself, so that it does not
// stand above the kicks alone there. Beside the song's kicks alone and clear snares it is heard by what it
// brings over the kick: the usual snare's shell, middle and wires (a kick on one and three, a snare on two
// and four with the kick under four). A hat struck with a kick (nothing in the middle), a keys stab with a
// kick (no wires), a snare at a fifth of the usual one and keys ringing on in the whole sound bring no snare.
TEST (DrumHits, ASnareStruckWithALoudKickIsHeardByWhatItBringsOverTheKick)
{
    constexpr int kHissBand = 39;
    const struct
    {
        const char* name;
        std::vector<Sound> withTheKickOnThree;
        bool ringing;
    } cases[] = {
        { "a hat with the kick on three", { { kTopBand, 0.5f }, { kHissBand, 0.5f }, { kCrackBand, 0.05f } }, false },
        { "a keys stab with the kick on three", { { kMidBand, 0.6f } }, false },
        { "a snare at a fifth of the usual with the kick on three", { { kMidBand, 0.12f }, { kCrackBand, 0.12f } }, false },
        { "keys ringing on with the kick on three", { { kMidBand, 0.6f }, { kCrackBand, 0.6f } }, true },
    };
    const std::vector<Sound> snare { { kMidBand, 0.6f }, { kCrackBand, 0.6f }, { kTopBand, 0.1f } };
    for (const auto& c : cases)
    {
        Matrix m { 400 };
        auto whole = m.cells;
        const auto add = [&m] (int f, const std::vector<Sound>& sound)
        {
            for (const auto& [band, level] : sound)
                m.spike (f, band, m.cells[static_cast<size_t> (f * kBandCount + band)] + level);
        };
        std::vector<std::pair<int, int>> expected;
        for (int bar = 0; bar < 4; ++bar)
            for (int beat = 0; beat < 4; ++beat)
            {
                const int f = 20 + 80 * bar + 20 * beat;
                if (beat != 1)
                {
                    // A loud kick: its body reaches the middle bands, its beater the wires.
                    m.kick (f, 2.0f);
                    add (f, { { kMidBand, 1.0f }, { kCrackBand, 0.05f } });
                    expected.emplace_back (f, 36);
                }
                if (beat % 2 == 1)
                {
                    add (f, snare);
                    expected.emplace_back (f, 38);
                }
                if (beat == 2)
                    add (f, c.withTheKickOnThree);
            }
        whole = m.cells;
        if (c.ringing)
            for (int bar = 0; bar < 4; ++bar)
                for (int j = 60 + 80 * bar; j < 75 + 80 * bar; ++j)
                    whole[static_cast<size_t> (j * kBandCount + 22)] += 0.5f;
        std::vector<std::pair<int, int>> found;
        for (const auto& [frame, note] : framesAndNotes (detectDrums (m.cells, whole, m.frames, kBandCount)))
            if (note != 42)
                found.emplace_back (frame, note);
        EXPECT_EQ (found, expected) << c.name;
    }
}
