// Seeded random songs through the whole rhythm path (analysis, grace notes, quantising, filing and voice
// writing) in pitched and drum modes: every written voice fills its bar exactly, ties pair up (and never
// appear in drums), and the same input always gives the same bars.

#include "ChartRhythm.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

using namespace OstrelChart;
using namespace OstrelChart::Rhythm;

namespace
{
const std::pair<int, int> kMeters[] = { { 4, 4 }, { 3, 4 }, { 6, 8 }, { 7, 8 }, { 5, 4 } };

std::string describe (const Glyph& g)
{
    std::string s = std::to_string (g.start) + "+" + std::to_string (g.length) + ":" + std::to_string (g.value)
                  + (g.dots ? "." : "") + (g.rest ? "r" : "") + (g.tieToNext ? "~" : "") + (g.tiedFromPrev ? "^" : "")
                  + "/" + std::to_string (g.tuplet) + "b" + std::to_string (g.beam);
    for (const auto& h : g.heads)
        s += "," + std::to_string (h.pitch);
    return s;
}

// The bar is covered from tick 0 to its end without gap or overlap, and every glyph's written value
// lasts exactly the ticks it covers (two thirds of it inside a triplet or sextuplet).
void expectFills (const juce::Array<Glyph>& glyphs, int ticks, const std::string& where)
{
    ASSERT_FALSE (glyphs.isEmpty()) << where;
    int pos = 0;
    for (const auto& g : glyphs)
    {
        ASSERT_EQ (g.start, pos) << where << " at " << describe (g);
        ASSERT_GT (g.length, 0) << where;
        pos += g.length;

        EXPECT_EQ (g.rest, g.heads.isEmpty()) << where << " at " << describe (g);
        if (g.wholeBar)
        {
            EXPECT_TRUE (g.rest && glyphs.size() == 1 && g.length == ticks && g.value == 1) << where;
            continue;
        }

        ASSERT_TRUE (g.value == 1 || g.value == 2 || g.value == 4 || g.value == 8 || g.value == 16 || g.value == 32)
            << where << " at " << describe (g);
        ASSERT_TRUE (g.dots == 0 || (g.dots == 1 && g.value <= 16)) << where << " at " << describe (g);

        const int written = g.dots ? 144 / g.value : 96 / g.value;
        EXPECT_EQ (g.tuplet == 0 ? written : written * 2, g.tuplet == 0 ? g.length : g.length * 3)
            << where << " at " << describe (g);
    }
    EXPECT_EQ (pos, ticks) << where;

    // A beam joins two or more notes of an eighth or shorter.
    std::map<int, int> beamed;
    for (const auto& g : glyphs)
    {
        if (g.beam < 0) continue;
        EXPECT_TRUE (! g.rest && g.value >= 8) << where << " at " << describe (g);
        ++beamed[g.beam];
    }
    for (const auto& [beam, count] : beamed)
        EXPECT_GE (count, 2) << where << " beam " << beam;
}

// Over the whole voice, bar after bar: every tie goes from a note to the very next glyph, which is a note
// tied from it, and nothing is tied from nowhere.
void expectTiesPair (const juce::Array<Glyph>& voice, const std::string& where)
{
    for (int i = 0; i < voice.size(); ++i)
    {
        const auto& g = voice.getReference (i);
        if (g.tieToNext)
        {
            ASSERT_LT (i + 1, voice.size()) << where << " tie out of the last bar";
            EXPECT_FALSE (g.rest) << where;
            EXPECT_TRUE (voice[i + 1].tiedFromPrev && ! voice[i + 1].rest) << where << " after " << describe (g);
        }
        EXPECT_TRUE (! g.tiedFromPrev || (i > 0 && voice[i - 1].tieToNext)) << where << " at " << describe (g);
    }
}

struct RandomSong
{
    BarMap map;
    int bars = 1;
    juce::Array<Played> notes;
    int gridWanted = 0;
};

RandomSong randomSong (unsigned seed)
{
    std::mt19937 rng (seed);
    auto pick = [&rng] (int low, int high) { return std::uniform_int_distribution<int> (low, high) (rng); };
    auto real = [&rng] (double low, double high) { return std::uniform_real_distribution<double> (low, high) (rng); };

    RandomSong song;
    song.bars = pick (2, 7);

    juce::Array<MeterChange> changes;
    const auto first = kMeters[pick (0, 4)];
    changes.add ({ 1, first.first, first.second });
    if (pick (0, 2) == 0)
    {
        const auto second = kMeters[pick (0, 4)];
        changes.add ({ pick (2, song.bars), second.first, second.second });
    }
    song.map = BarMap (changes);

    const int gridsWanted[] = { 0, 0, 8, 16, 32 };
    song.gridWanted = gridsWanted[pick (0, 4)];

    const double end = song.map.startOf (song.bars + 1);
    const int count = pick (0, 48);
    const int style = pick (0, 3);    // sequenced, with triplets, swung live, anything

    for (int i = 0; i < count; ++i)
    {
        double start = 0.0;
        const int kind = style == 3 ? pick (0, 4) : style;
        switch (kind)
        {
            case 0:  start = pick (0, (int) (end * 8) - 1) / 8.0; break;
            case 1:  start = pick (0, (int) (end * 6) - 1) / 6.0; break;
            case 2:  start = pick (0, (int) (end * 2) - 1) * 0.5 + (pick (0, 1) ? 0.0 : 0.62) + real (-0.02, 0.02); break;
            case 3:  start = song.map.startOf (pick (2, song.bars)) - real (0.0, 0.3); break;
            default: start = real (-0.2, end + 1.0); break;
        }

        Played p;
        p.start = start;
        p.length = pick (0, 3) == 0 ? real (0.01, 0.2) : real (0.1, 7.0);
        p.pitch = pick (35, 81);
        p.velocity = pick (20, 127);
        p.grace = pick (0, 15) == 0;
        song.notes.add (p);
    }
    return song;
}

struct Written
{
    std::map<int, juce::Array<Glyph>> voices;    // voice -> the glyphs of every bar, bar after bar
    std::string text;
};

Written writePitched (const RandomSong& song)
{
    const auto info = analyseGrid (song.notes, song.gridWanted, nullptr);
    const auto events = eventsByBar (song.notes, song.bars, song.map, info, [] (int) { return 0; },
                                     [] (const Quantised& q) { Head h; h.pitch = q.pitch; return h; }, true, true);
    Written out;
    for (int bar = 1; bar <= song.bars; ++bar)
    {
        juce::Array<Event> voice;
        if (const auto b = events.bars.find (bar); b != events.bars.end() && b->second.voices.count (0) > 0)
            voice = b->second.voices.at (0);

        juce::Array<int> onsets;
        for (const auto& e : voice)
            onsets.add (e.start);

        const auto meter = groupedBy (song.map.segOf (bar).meter, onsets);
        const auto glyphs = writeVoice (voice, meter, { false, 0, false, info.grid });
        expectFills (glyphs, meter.ticks, "pitched bar " + std::to_string (bar));
        out.voices[0].addArray (glyphs);
        for (const auto& g : glyphs)
            out.text += describe (g) + " ";
        out.text += "| ";
    }
    return out;
}

Written writeDrums (const RandomSong& song)
{
    const auto info = analyseGrid (song.notes, song.gridWanted, nullptr);
    auto isFoot = [] (int pitch) { return pitch == 35 || pitch == 36 || pitch == 44; };

    juce::Array<Played> hands, feet;
    for (const auto& n : song.notes)
        (isFoot (n.pitch) ? feet : hands).add (n);
    auto all = attachGraces (hands, info, 0.14);
    all.addArray (feet);

    const auto events = eventsByBar (all, song.bars, song.map, info, [isFoot] (int pitch) { return isFoot (pitch) ? 1 : 0; },
                                     [] (const Quantised& q) { Head h; h.pitch = q.pitch; return h; }, false, false);
    Written out;
    for (int bar = 1; bar <= song.bars; ++bar)
    {
        const auto b = events.bars.find (bar);
        for (int v = 0; v < 2; ++v)
        {
            juce::Array<Event> voice;
            if (b != events.bars.end() && b->second.voices.count (v) > 0)
                voice = b->second.voices.at (v);

            const auto meter = song.map.segOf (bar).meter;
            const int firstGroup = meter.groups.isEmpty() ? 24 : meter.groups.getReference (0).length;
            const auto glyphs = writeVoice (voice, meter, { true, firstGroup, true, info.grid });
            expectFills (glyphs, meter.ticks, "drum bar " + std::to_string (bar) + " voice " + std::to_string (v));
            out.voices[v].addArray (glyphs);
            for (const auto& g : glyphs)
            {
                EXPECT_FALSE (g.tieToNext || g.tiedFromPrev) << "drums tie in bar " << bar;
                EXPECT_TRUE (g.rest || g.length <= firstGroup) << "drum hit longer than a beat in bar " << bar;
                out.text += describe (g) + " ";
            }
            out.text += "| ";
        }
    }
    return out;
}
} // namespace

TEST (RhythmProperty, RandomSongsWriteValidBars)
{
    for (unsigned seed = 1; seed <= 400; ++seed)
    {
        SCOPED_TRACE ("seed " + std::to_string (seed));
        const auto song = randomSong (seed);

        const auto pitched = writePitched (song);
        expectTiesPair (pitched.voices.at (0), "pitched");

        const auto drums = writeDrums (song);

        // Deterministic: the same song gives the same bars.
        EXPECT_EQ (writePitched (song).text, pitched.text);
        EXPECT_EQ (writeDrums (song).text, drums.text);

        if (HasFailure())
            break;
    }
}

TEST (RhythmProperty, AnyEventsInAnyMeterFillTheBar)
{
    // The writer's own input straight from random events: onsets on any tick, triplets mixed with straight
    // notes in one beat, ties in and out, in meters whose bars are not whole beats.
    const std::pair<int, int> meters[] = { { 4, 4 }, { 3, 4 }, { 6, 8 }, { 7, 8 }, { 5, 4 }, { 12, 8 }, { 7, 4 },
                                           { 5, 16 }, { 9, 32 }, { 2, 2 }, { 1, 8 } };
    std::mt19937 rng (7);
    auto pick = [&rng] (int low, int high) { return std::uniform_int_distribution<int> (low, high) (rng); };

    for (int run = 0; run < 3000; ++run)
    {
        const auto [num, den] = meters[run % (int) std::size (meters)];
        const auto meter = meterFor (num, den);

        juce::Array<Event> events;
        const int count = pick (0, 10);
        for (int i = 0; i < count; ++i)
        {
            Event e;
            const int lattice = pick (0, 2) == 0 ? 1 : (pick (0, 1) ? 4 : 6);
            e.start = pick (0, meter.ticks - 1) / lattice * lattice;
            e.length = pick (1, 2 * meter.ticks);
            Head h;
            h.pitch = pick (40, 80);
            e.heads.add (h);
            events.add (e);
        }
        std::stable_sort (events.begin(), events.end(), [] (const Event& a, const Event& b) { return a.start < b.start; });
        if (! events.isEmpty())
        {
            events.getReference (0).tiedIn = events[0].start == 0 && pick (0, 1);
            events.getReference (events.size() - 1).tieOut = pick (0, 1);
        }

        const WriteOpts options[] = { { false, 0, false, 8 << pick (0, 2) }, { true, pick (1, 40), true, 8 << pick (0, 2) } };
        for (const auto& opts : options)
        {
            const auto where = std::to_string (num) + "/" + std::to_string (den) + " run " + std::to_string (run);
            const auto glyphs = writeVoice (events, meter, opts);
            expectFills (glyphs, meter.ticks, where);

            // Inside the bar ties pair up; only the first glyph may be tied from the bar before and only
            // the last may tie into the next.
            for (int i = 0; i < glyphs.size(); ++i)
            {
                if (opts.noTies)
                {
                    EXPECT_FALSE (glyphs[i].tieToNext || glyphs[i].tiedFromPrev) << where;
                    continue;
                }
                const bool tiedOn = glyphs[i].tieToNext && i + 1 < glyphs.size();
                const bool tiedFrom = glyphs[i].tiedFromPrev && i > 0;
                EXPECT_TRUE (! tiedOn || glyphs[i + 1].tiedFromPrev) << where << " at " << describe (glyphs[i]);
                EXPECT_TRUE (! tiedFrom || glyphs[i - 1].tieToNext) << where << " at " << describe (glyphs[i]);
            }
        }

        if (HasFailure())
            break;
    }
}

TEST (RhythmProperty, BrokenNotesAreLeftOutAndLoopsEnd)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    juce::Array<Played> notes;
    for (const auto& [start, length] : std::vector<std::pair<double, double>> {
             { nan, 1.0 }, { inf, 1.0 }, { -inf, 1.0 }, { 1.0, nan }, { 2.0, inf }, { 1.0e12, 1.0 },
             { -1.0e12, 1.0 }, { 3.0, -5.0 }, { -0.3, 2.0 }, { 0.0, 1.0e12 } })
    {
        Played p;
        p.start = start;
        p.length = length;
        p.pitch = 38;
        notes.add (p);
    }

    // A swing ratio that cannot be straightened by is left alone.
    const Swing broken { 1.0, 8 };
    const auto info = analyseGrid (notes, 0, &broken);
    EXPECT_EQ (straighten (2.75, info), 2.75);

    // Only the five notes with a start in reach are written.
    EXPECT_EQ (attachGraces (notes, info, 0.14).size(), 5);
    EXPECT_EQ (quantise (notes, info, true).size(), 5);

    // The endless note ties through every bar up to the engine's limit and ends there, untied.
    const auto events = eventsByBar (notes, kMaxBars + 10, BarMap(), info, {}, {}, false, true);
    ASSERT_FALSE (events.bars.empty());
    EXPECT_EQ (events.bars.rbegin()->first, kMaxBars);
    const auto& last = events.bars.rbegin()->second.voices.at (0);
    EXPECT_TRUE (last.getFirst().tiedIn);
    EXPECT_FALSE (last.getLast().tieOut);

    Meta meta;
    meta.edits[drumChart][1] = { EditNote { nan, 1.0, 38, 100, false }, EditNote { 1.0, nan, 38, 100, false } };
    meta.edits[drumChart][kMaxBars + 1] = { EditNote { 0.0, 1.0, 38, 100, false } };
    const auto edited = withEdits (notes, meta, drumChart, BarMap(), 0);
    // Bar 1 loses what was played in it; its edit without a start is dropped, the one without a length
    // lasts a sixteenth; an edit past the last bar is ignored.
    ASSERT_EQ (edited.size(), 1);
    EXPECT_EQ (edited[0].start, 1.0);
    EXPECT_EQ (edited[0].length, 0.25);
}
