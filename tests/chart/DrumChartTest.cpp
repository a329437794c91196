// The drum chart: hands and feet, joined stems, accents, ghost notes, flams and repeat bars.

#include "BuildTestSongs.h"

#include <gtest/gtest.h>

using namespace BuildTestSongs;

namespace
{
constexpr int kKick = 36;
constexpr int kSnare = 38;
constexpr int kClosedHat = 42;
constexpr int kCrash = 49;

SongPart kit() { return part ("KIT", {}, true); }

Song songOf (const SongPart& drums)
{
    Song song;
    song.tracks.add (drums);
    return song;
}

Chart drumChartOf (const SongPart& drums, const Meta& meta = {})
{
    return buildChart (songOf (drums), drumChart, -1, meta);
}

// The hits of a bar as a list of short texts, in the bar's order.
juce::StringArray hitsOf (const DrumBar& bar)
{
    juce::StringArray out;
    for (const auto& h : bar.hits)
    {
        juce::String s;
        s << (h.rest ? "rest " : "hit ") << h.start << " " << h.pitch << " pos " << h.staffPos << " value " << h.value;
        if (h.feet) s << " feet";
        if (h.xHead) s << " x";
        if (h.accent) s << " accent";
        if (h.ghost) s << " ghost";
        if (h.grace) s << " grace";
        out.add (s);
    }
    return out;
}

// The bar written for one hit alone.
DrumBar oneHit (int pitch, double start, int velocity = 100)
{
    Rhythm::Played p;
    p.start = start;
    p.length = 0.25;
    p.pitch = pitch;
    p.velocity = velocity;

    Chart chart;
    writeDrumBars ({ p }, 1, {}, 0, chart, false);
    return chart.drumBars.getReference (0);
}

const DrumHit* findHit (const DrumBar& bar, int pitch, double start, bool grace = false)
{
    for (const auto& h : bar.hits)
        if (! h.rest && h.pitch == pitch && h.start == start && h.grace == grace)
            return &h;
    return nullptr;
}
} // namespace

TEST (DrumChart, GrooveIsWrittenInHandsAndFeetAndRepeats)
{
    auto drums = kit();
    addGroove (drums, 0, 3);
    const auto chart = drumChartOf (drums);

    EXPECT_EQ (chart.notice, "");
    EXPECT_EQ (chart.shift, 0);
    EXPECT_EQ (chart.grid, 8);
    EXPECT_FALSE (chart.swung);
    ASSERT_EQ (chart.drumBars.size(), 3);

    // Hands: the hats on every eighth in two beams of four, the snares with them on 2 and 4. Feet: the
    // kicks on 1 and 3, each held to the end of its beat, however short it was played.
    const auto& bar = chart.drumBars[0];
    const juce::StringArray expected {
        "hit 0 42 pos 9 value 8 x",   "hit 0.5 42 pos 9 value 8 x",
        "hit 1 38 pos 5 value 8",     "hit 1 42 pos 9 value 8 x",   "hit 1.5 42 pos 9 value 8 x",
        "hit 2 42 pos 9 value 8 x",   "hit 2.5 42 pos 9 value 8 x",
        "hit 3 38 pos 5 value 8",     "hit 3 42 pos 9 value 8 x",   "hit 3.5 42 pos 9 value 8 x",
        "hit 0 36 pos 1 value 4 feet", "rest 1 38 pos 0 value 4 feet",
        "hit 2 36 pos 1 value 4 feet", "rest 3 38 pos 0 value 4 feet",
    };
    EXPECT_EQ (hitsOf (bar).joinIntoString ("\n"), expected.joinIntoString ("\n"));
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (bar.hits[i].beam, i < 5 ? 0 : 1) << i;

    EXPECT_FALSE (chart.drumBars[0].simile);
    EXPECT_TRUE (chart.drumBars[1].simile);
    EXPECT_TRUE (chart.drumBars[2].simile);
    for (const auto& b : chart.drumBars)
        EXPECT_FALSE (b.joined);
}

TEST (DrumChart, JoinedStemsPutTheFeetInTheHandsVoice)
{
    auto drums = kit();
    addGroove (drums, 0, 2);
    Meta meta;
    meta.drumStems = "joined";
    const auto chart = drumChartOf (drums, meta);

    ASSERT_EQ (chart.drumBars.size(), 2);
    const auto& bar = chart.drumBars[0];
    EXPECT_TRUE (bar.joined);

    // One voice of eighths: the kick shares its stem (and beam) with the hat above it, and with every
    // eighth sounding there is no rest.
    const juce::StringArray expected {
        "hit 0 36 pos 1 value 8",   "hit 0 42 pos 9 value 8 x",   "hit 0.5 42 pos 9 value 8 x",
        "hit 1 38 pos 5 value 8",   "hit 1 42 pos 9 value 8 x",   "hit 1.5 42 pos 9 value 8 x",
        "hit 2 36 pos 1 value 8",   "hit 2 42 pos 9 value 8 x",   "hit 2.5 42 pos 9 value 8 x",
        "hit 3 38 pos 5 value 8",   "hit 3 42 pos 9 value 8 x",   "hit 3.5 42 pos 9 value 8 x",
    };
    EXPECT_EQ (hitsOf (bar).joinIntoString ("\n"), expected.joinIntoString ("\n"));
    EXPECT_EQ (bar.hits[0].beam, bar.hits[1].beam);
    EXPECT_TRUE (chart.drumBars[1].simile);

    // A joined rest sits on the middle line; anything but "joined" keeps two voices.
    auto sparse = part ("KIT", { { kKick, 0, 0.25 }, { kSnare, 1, 0.25 } }, true);
    const auto joined = drumChartOf (sparse, meta).drumBars[0];
    for (const auto& h : joined.hits)
    {
        EXPECT_FALSE (h.feet);
        EXPECT_TRUE (! h.rest || h.staffPos == 4);
    }

    meta.drumStems = "Joined";
    EXPECT_FALSE (drumChartOf (sparse, meta).drumBars[0].joined);
}

TEST (DrumChart, GhostNoteBarIsNoRepeatAndTheBarAfterItIsNeither)
{
    auto drums = kit();
    addGroove (drums, 0, 4);
    drums.notes.add (note (kSnare, 8 + 1.5, 0.25, 40));   // bar 3, the and of 2, soft

    const auto chart = drumChartOf (drums);
    ASSERT_EQ (chart.drumBars.size(), 4);

    const auto& bar3 = chart.drumBars[2];
    const auto* ghost = findHit (bar3, kSnare, 1.5);
    ASSERT_NE (ghost, nullptr);
    EXPECT_TRUE (ghost->ghost);
    EXPECT_FALSE (ghost->accent);
    EXPECT_FALSE (findHit (bar3, kSnare, 1.0)->ghost);

    EXPECT_TRUE (chart.drumBars[1].simile);
    EXPECT_FALSE (bar3.simile);
    EXPECT_FALSE (chart.drumBars[3].simile);   // differs from bar 3, which it follows
}

TEST (DrumChart, BarsThatDifferInAccentsOrGhostsAreNoRepeatsButPlayedLengthsDoNotCount)
{
    auto drums = kit();
    addGroove (drums, 0, 7);
    for (auto& n : drums.notes)
    {
        const int bar = (int) (n.startBeat / 4) + 1;
        const double beat = n.startBeat - (bar - 1) * 4;

        if ((bar == 2 || bar == 3) && n.pitch == kClosedHat && beat == 0)
            n.velocity = 127;                 // an accented downbeat
        if (bar == 5 && n.pitch == kKick)
            n.lengthBeats = 1.0;              // played longer, written the same
        if (bar >= 6 && n.pitch == kSnare)
            n.velocity = 50;                  // ghosted backbeat
    }

    const auto chart = drumChartOf (drums);
    ASSERT_EQ (chart.drumBars.size(), 7);
    EXPECT_EQ (chart.drumBars[4].hits[10].value, chart.drumBars[3].hits[10].value);

    const bool simile[] = { false, false, true, false, true, false, true };
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (chart.drumBars[i].simile, simile[i]) << "bar " << i + 1;
}

TEST (DrumChart, AccentsAreRelativeToThePartsOwnLevel)
{
    struct Case
    {
        int level;      // hands velocity of the groove
        int crash;
        bool accent;
    };
    // The threshold is 16 over the median hands velocity, and never below 112.
    const Case cases[] = {
        { 90, 112, true },
        { 90, 111, false },
        { 60, 112, true },
        { 118, 127, false },
        { 104, 120, true },
        { 104, 119, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.level) + " / " + juce::String (c.crash));
        auto drums = kit();
        addGroove (drums, 0, 2, c.level, c.level);
        drums.notes.add (note (kCrash, 0, 1, c.crash));
        drums.notes.add (note (kKick, 6.5, 0.25, 127));     // the feet are never accented

        const auto chart = drumChartOf (drums);
        const auto* crash = findHit (chart.drumBars.getReference (0), kCrash, 0);
        ASSERT_NE (crash, nullptr);
        EXPECT_EQ (crash->accent, c.accent);
        EXPECT_FALSE (crash->ghost);   // a cymbal is never a ghost

        const auto* kick = findHit (chart.drumBars.getReference (1), kKick, 2.5);
        ASSERT_NE (kick, nullptr);
        EXPECT_FALSE (kick->accent);
    }
}

TEST (DrumChart, AccentsShowWhileUpToHalfTheHitsAreAccentedAndNotFromVelocityNoise)
{
    // Two bars of hats on the eighths with kick and snare; each row sets the hat velocities on and off
    // the beat and the snares', or spreads every hands hit around a level by up to 10 either way.
    struct Row
    {
        const char* name;
        int onBeat, offBeat, snare, noise;
        int accentedHats;
    };
    const Row rows[] = {
        { "off-beat hats 127 against 70", 70, 127, 70, 0, 8 },
        { "off-beat hats 127 against 70, snares 100", 70, 127, 100, 0, 8 },
        { "on-beat hats 120 against 90", 120, 90, 90, 0, 8 },
        { "steady 100, noise 10", 100, 100, 100, 10, 0 },
        { "steady 80, noise 10", 80, 80, 80, 10, 0 },
        { "steady 112, noise 10", 112, 112, 112, 10, 0 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        juce::Random random (7);
        auto spread = [&] (int v) { return row.noise == 0 ? v : v + random.nextInt (2 * row.noise + 1) - row.noise; };

        auto drums = kit();
        for (int e = 0; e < 16; ++e)
        {
            drums.notes.add (note (kClosedHat, e * 0.5, 0.1, spread (e % 2 == 0 ? row.onBeat : row.offBeat)));
            if (e % 2 == 0)
                drums.notes.add (note (e % 4 == 0 ? kKick : kSnare, e * 0.5, 0.1, e % 4 == 0 ? 100 : spread (row.snare)));
        }

        int accentedHats = 0, accentedSnares = 0;
        for (const auto& bar : drumChartOf (drums).drumBars)
            for (const auto& h : bar.hits)
            {
                accentedHats += h.accent && h.pitch == kClosedHat ? 1 : 0;
                accentedSnares += h.accent && h.pitch == kSnare ? 1 : 0;
            }
        EXPECT_EQ (accentedHats, row.accentedHats);
        EXPECT_EQ (accentedSnares, 0);
    }
}

TEST (DrumChart, HitsAreWrittenToTheNextHitOfTheirVoiceWithinTheBeat)
{
    // Eight bars of hats on the eighths played as short sixteenths, with one bar of sixteenth hats in
    // bar 5: the eighths stay eighths and no rest shows in the hands voice. The kick on 1 and the "and"
    // of 2 reads quarter, rest, eighth.
    auto drums = kit();
    for (int bar = 0; bar < 8; ++bar)
    {
        const int per = bar == 4 ? 4 : 2;
        for (int i = 0; i < 4 * per; ++i)
            drums.notes.add (note (kClosedHat, bar * 4 + i * (1.0 / per), 0.2, 90));
        drums.notes.add (note (kKick, bar * 4, 0.2));
        drums.notes.add (note (kKick, bar * 4 + 1.5, 0.2));
        drums.notes.add (note (kSnare, bar * 4 + 1, 0.2));
        drums.notes.add (note (kSnare, bar * 4 + 3, 0.2));
    }

    const auto chart = drumChartOf (drums);
    EXPECT_EQ (chart.grid, 16);
    ASSERT_EQ (chart.drumBars.size(), 8);
    for (const auto& bar : chart.drumBars)
    {
        SCOPED_TRACE ("bar " + juce::String (bar.bar));
        juce::StringArray hands, feet;
        for (const auto& h : bar.hits)
        {
            if (h.feet)
                feet.add ((h.rest ? "rest " : "") + juce::String (h.start) + ":" + juce::String (h.value));
            else if (h.rest)
                hands.add ("rest " + juce::String (h.start));
            else if (h.pitch == kClosedHat)
            {
                EXPECT_EQ (h.value, bar.bar == 5 ? 16 : 8) << h.start;
            }
        }
        EXPECT_TRUE (hands.isEmpty()) << hands.joinIntoString (", ");
        EXPECT_EQ (feet.joinIntoString (" "), "0:4 rest 1:8 1.5:8 rest 2:2");
    }
}

TEST (DrumChart, SoftSnaresAndTomsAreGhostsButNotCymbalsOrFeet)
{
    struct Case
    {
        int pitch;
        int velocity;
        bool ghost;
    };
    const Case cases[] = {
        { kSnare, 40, true }, { kSnare, 63, true }, { kSnare, 64, false }, { 45, 40, true },
        { kClosedHat, 40, false }, { 37, 40, false }, { kKick, 40, false }, { 44, 30, false },
    };

    for (const auto& c : cases)
    {
        const auto bar = oneHit (c.pitch, 1.0, c.velocity);
        const auto* hit = findHit (bar, c.pitch, 1.0);
        ASSERT_NE (hit, nullptr) << c.pitch;
        EXPECT_EQ (hit->ghost, c.ghost) << c.pitch << " at " << c.velocity;
    }
}

TEST (DrumChart, AFlamBeforeBeatFourIsAGraceNoteUnlessTheGridIs32)
{
    auto drums = kit();
    addGroove (drums, 0, 2);
    drums.notes.add (note (kSnare, 4 + 2.9, 0.1, 70));   // bar 2, a tenth of a beat before beat 4

    const auto chart = drumChartOf (drums);
    const auto& bar = chart.drumBars[1];

    // The grace note comes just before its main hit, at the main hit's place, and makes the bar differ.
    const auto* grace = findHit (bar, kSnare, 3.0, true);
    ASSERT_NE (grace, nullptr);
    EXPECT_EQ (grace->value, 0);
    EXPECT_EQ (grace->staffPos, 5);
    EXPECT_FALSE (grace->xHead);
    const int graceIndex = (int) (grace - bar.hits.begin());
    ASSERT_LT (graceIndex + 1, bar.hits.size());
    EXPECT_EQ (bar.hits[graceIndex + 1].pitch, kSnare);
    EXPECT_FALSE (bar.hits[graceIndex + 1].grace);
    EXPECT_FALSE (bar.simile);

    int snares = 0;
    for (const auto& h : bar.hits)
        snares += h.pitch == kSnare && ! h.rest && ! h.grace ? 1 : 0;
    EXPECT_EQ (snares, 2);

    // On a grid of 32 the two hits stay two notes.
    Meta meta;
    meta.grid[drumChart] = 32;
    const auto fine = drumChartOf (drums, meta);
    EXPECT_EQ (fine.grid, 32);
    int fineSnares = 0;
    for (const auto& h : fine.drumBars[1].hits)
    {
        EXPECT_FALSE (h.grace);
        fineSnares += h.pitch == kSnare && ! h.rest ? 1 : 0;
    }
    EXPECT_EQ (fineSnares, 3);
}

TEST (DrumChart, GraceNotesLeadIntoTheSameDrumOrAnotherSnareOrTom)
{
    // Each row: a hit 0.05 beats before a louder one on beat 2 of a groove's bar 1.
    struct Row
    {
        int before;
        int main;
        bool flam;
    };
    const Row rows[] = {
        { kSnare, kSnare, true }, { 40, kSnare, true }, { 45, 47, true }, { 48, 41, true }, { kCrash, kCrash, true },
        { kClosedHat, kSnare, false }, { kCrash, kSnare, false }, { 46, 45, false }, { 51, kSnare, false },
        { kSnare, 45, false }, { 45, kSnare, false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.before) + " before " + juce::String (row.main));
        auto drums = kit();
        drums.notes.add (note (kKick, 0, 0.25));
        drums.notes.add (note (row.before, 0.95, 0.1, 70));
        drums.notes.add (note (row.main, 1.0, 0.25, 110));
        drums.notes.add (note (kKick, 2, 0.25));

        const auto bar = drumChartOf (drums).drumBars.getReference (0);
        EXPECT_EQ (findHit (bar, row.before, 1.0, true) != nullptr, row.flam);
        EXPECT_NE (findHit (bar, row.main, 1.0), nullptr);
    }
}

TEST (DrumChart, HumanTimingBetweenHatsSnaresAndKicksMakesNoFlams)
{
    // Four bars at 120 BPM: hats on the eighths 6 ms before the snare on 2 and 4, then the same groove
    // with every hit up to 10 ms early or late.
    const double ms = 120.0 / 60000.0;
    auto early = kit();
    auto loose = kit();
    juce::Random random (13);
    for (int e = 0; e < 32; ++e)
    {
        const double at = e * 0.5;
        const bool onBeat = e % 2 == 0;
        const bool backbeat = e % 4 == 2;
        early.notes.add (note (kClosedHat, at - (backbeat ? 6 * ms : 0.0), 0.1, 80));
        loose.notes.add (note (kClosedHat, at + (random.nextInt (21) - 10) * ms, 0.1, 80));
        if (onBeat)
        {
            early.notes.add (note (backbeat ? kSnare : kKick, at, 0.1, 110));
            loose.notes.add (note (backbeat ? kSnare : kKick, at + (random.nextInt (21) - 10) * ms, 0.1, 110));
        }
    }

    for (const auto* drums : { &early, &loose })
    {
        const auto chart = drumChartOf (*drums);
        for (const auto& bar : chart.drumBars)
            for (const auto& h : bar.hits)
                EXPECT_FALSE (h.grace) << "bar " << bar.bar << " at " << h.start;
    }
}

TEST (DrumChart, TheDrumStaffTable)
{
    struct Case
    {
        int pitch;
        int staffPos;
        bool xHead;
        bool feet;
    };
    const Case cases[] = {
        { 35, 1, false, true },  { 36, 1, false, true },  { 37, 5, true, false },  { 38, 5, false, false },
        { 40, 5, false, false }, { 41, 3, false, false }, { 42, 9, true, false },  { 43, 3, false, false },
        { 44, -1, true, true },  { 45, 6, false, false }, { 46, 9, true, false },  { 47, 6, false, false },
        { 48, 7, false, false }, { 49, 10, true, false }, { 50, 7, false, false }, { 51, 8, true, false },
        { 53, 8, true, false },  { 55, 10, true, false }, { 56, 7, true, false },  { 57, 10, true, false },
        // No row: a normal head on the snare's space, in the hands voice.
        { 34, 5, false, false }, { 54, 5, false, false }, { 58, 5, false, false }, { 60, 5, false, false },
    };

    for (const auto& c : cases)
    {
        const auto bar = oneHit (c.pitch, 0.0);
        const auto* hit = findHit (bar, c.pitch, 0.0);
        ASSERT_NE (hit, nullptr) << c.pitch;
        EXPECT_EQ (hit->staffPos, c.staffPos) << c.pitch;
        EXPECT_EQ (hit->xHead, c.xHead) << c.pitch;
        EXPECT_EQ (hit->feet, c.feet) << c.pitch;
    }
}

TEST (DrumChart, EmptyBarsHoldAWholeRestAndAreNeverRepeats)
{
    auto drums = kit();
    addGroove (drums, 0, 1);
    addGroove (drums, 8, 1);    // bar 2 is empty, bar 3 plays bar 1 again
    const auto chart = drumChartOf (drums);
    ASSERT_EQ (chart.drumBars.size(), 3);

    const auto& empty = chart.drumBars[1];
    ASSERT_EQ (empty.hits.size(), 1);
    const auto& rest = empty.hits[0];
    EXPECT_TRUE (rest.rest);
    EXPECT_TRUE (rest.wholeBar);
    EXPECT_EQ (rest.staffPos, 6);
    EXPECT_EQ (rest.pitch, 38);
    EXPECT_EQ (rest.value, 1);
    EXPECT_EQ (rest.length, 4.0);
    EXPECT_FALSE (rest.feet);
    EXPECT_FALSE (empty.simile);
    EXPECT_FALSE (chart.drumBars[2].simile);
}

TEST (DrumChart, ANewTimeSignatureIsWrittenOutEvenWhenTheHitsRepeat)
{
    // The groove in 4/4, then in 2/2 from bar 2: the same hits in bars of the same length.
    auto drums = kit();
    addGroove (drums, 0, 3);
    auto song = songOf (drums);
    song.meters.add ({ 4.0, 2, 2 });
    const auto chart = buildChart (song, drumChart, -1, {});

    ASSERT_EQ (chart.drumBars.size(), 3);
    EXPECT_TRUE (chart.drumBars[1].meterChange);
    EXPECT_EQ (chart.drumBars[1].num, 2);
    EXPECT_EQ (chart.drumBars[1].den, 2);
    EXPECT_EQ (hitsOf (chart.drumBars[1]), hitsOf (chart.drumBars[0]));
    EXPECT_FALSE (chart.drumBars[1].simile);
    EXPECT_TRUE (chart.drumBars[2].simile);
}

TEST (DrumChart, SevenEightIsGroupedByTheDrumsNotTheCymbals)
{
    // Hats on all seven eighths; the kick and snare decide where the long group falls.
    auto beamsOf = [] (std::initializer_list<int> drumTicks)
    {
        juce::Array<Rhythm::Played> notes;
        for (int e = 0; e < 7; ++e)
        {
            Rhythm::Played hat;
            hat.start = e * 0.5;
            hat.length = 0.25;
            hat.pitch = kClosedHat;
            notes.add (hat);
        }
        for (int tick : drumTicks)
        {
            Rhythm::Played p;
            p.start = tick / 24.0;
            p.length = 0.25;
            p.pitch = tick == 0 ? kKick : kSnare;
            notes.add (p);
        }

        Chart chart;
        writeDrumBars (notes, 1, Rhythm::BarMap (juce::Array<MeterChange> { MeterChange { 1, 7, 8 } }), 0, chart, false);
        juce::StringArray beams;
        for (const auto& h : chart.drumBars[0].hits)
            if (h.pitch == kClosedHat)
                beams.add (juce::String (h.beam));
        return beams.joinIntoString (" ");
    };

    EXPECT_EQ (beamsOf ({ 0, 36, 60 }), "0 0 0 1 1 2 2");   // 3+2+2
    EXPECT_EQ (beamsOf ({ 0, 24, 48 }), "0 0 1 1 2 2 2");   // 2+2+3
}

TEST (DrumChart, FeelSectionsAndHandEditsComeFromTheFrame)
{
    // Eighths swung at 62% of the beat, played live.
    auto drums = kit();
    for (int bar = 0; bar < 4; ++bar)
        for (int beat = 0; beat < 4; ++beat)
        {
            const double at = bar * 4 + beat;
            drums.notes.add (note (kClosedHat, at + 0.003, 0.2, 90));
            drums.notes.add (note (kClosedHat, at + 0.62, 0.2, 80));
            drums.notes.add (note (beat % 2 == 0 ? kKick : kSnare, at, 0.2));
        }

    auto song = songOf (drums);
    song.markers.add ({ "Verse", 0.0 });
    song.markers.add ({ "Chorus", 8.0 });

    Meta meta;
    meta.transpose = 5;   // drums never move
    meta.edits[drumChart][4] = { EditNote { 0.0, 1.0, 49, 127, false } };

    const auto chart = buildChart (song, drumChart, -1, meta);
    EXPECT_TRUE (chart.swung);
    EXPECT_FALSE (chart.triplets);
    EXPECT_EQ (chart.feelText, "Swung 8ths " + middleDot() + " 62%");
    EXPECT_EQ (chart.grid, 8);

    // The swung off-beats are written on the straight eighth.
    EXPECT_NE (findHit (chart.drumBars.getReference (0), kClosedHat, 0.5), nullptr);

    ASSERT_EQ (chart.drumBars.size(), 4);
    EXPECT_TRUE (chart.drumBars[0].sectionStart);
    EXPECT_EQ (chart.drumBars[0].sectionName, "VERSE");
    EXPECT_FALSE (chart.drumBars[1].sectionStart);
    EXPECT_TRUE (chart.drumBars[2].sectionStart);
    EXPECT_EQ (chart.drumBars[2].sectionName, "CHORUS");

    // The edited bar holds only the crash, at its own pitch, accented.
    const auto& edited = chart.drumBars[3];
    ASSERT_NE (findHit (edited, kCrash, 0.0), nullptr);
    EXPECT_TRUE (findHit (edited, kCrash, 0.0)->accent);
    for (const auto& h : edited.hits)
        EXPECT_TRUE (h.rest || h.pitch == kCrash);
}
