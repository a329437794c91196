/*
 * Turns the events of one bar into notes, rests, ties, tuplets and beams, counting 24 ticks to a
 * quarter note. writeVoice shapes the meter, drops or mends events that do not fit, finds the
 * tuplets and hands everything to a VoiceWriter. The writer goes through the bar from left to
 * right, alternating straight stretches and tuplet regions and filling the gaps with rests.
 * Tuplets must be settled before that begins, because their borders also cut the straight notes
 * and rests around them. Beams come last, as they need the finished glyphs in time order.
 */
#include "ChartRhythm.h"

#include <algorithm>
#include <vector>

namespace OstrelChart
{
namespace Rhythm
{

namespace
{
// A written note value, 4 for a quarter and 8 for an eighth, with its dots. The helpers below
// return a default one when a length cannot be written as a single note.
struct Value
{
    int value = 0;      // 0: the length has no written value
    int dots = 0;
};

bool isNoteValue (int v, int shortest)
{
    return v >= 1 && v <= shortest && (v & (v - 1)) == 0;
}

// A whole note is 96 ticks, so the value is 96 divided by the length: 24 gives 4 and 3 gives 32.
// Testing for ticks <= 0 first keeps the remainder from dividing by zero.
Value plainValue (int ticks)
{
    if (ticks <= 0 || 96 % ticks != 0 || ! isNoteValue (96 / ticks, 32))
        return {};
    return { 96 / ticks, 0 };
}

// Takes the dot off and tests what remains: 36 ticks become 24, a quarter, so the result is a
// dotted quarter. The shortest base is a sixteenth, 9 ticks when dotted; a dotted thirty-second
// would need 4.5.
Value dottedValue (int ticks)
{
    if (ticks <= 0 || ticks % 3 != 0 || 96 % (2 * ticks / 3) != 0 || ! isNoteValue (96 / (2 * ticks / 3), 16))
        return {};
    return { 96 / (2 * ticks / 3), 1 };
}

// Plain lengths are 3 times a power of two and dotted ones 9 times, so at most one of the two
// calls can succeed.
Value valueOf (int ticks)
{
    const auto plain = plainValue (ticks);
    return plain.value != 0 ? plain : dottedValue (ticks);
}

// The longest length up to ticks that has a written value, and that value. Every bar of the engine and
// every position written outside tuplets lies on multiples of 3 ticks, which a thirty-second fills; a
// stretch of 1 or 2 ticks, which no such bar holds, is written as a thirty-second over just those ticks.
std::pair<int, Value> longestWritable (int ticks, bool (*allowed) (int length, const Value&))
{
    // Counting down makes the first hit the longest: 30 ticks give a quarter of 24, and the caller
    // comes back for the remaining 6.
    for (int length = ticks; length >= 1; --length)
    {
        const auto plain = plainValue (length);
        if (plain.value != 0 && allowed (length, plain))
            return { length, plain };
        const auto dotted = dottedValue (length);
        if (dotted.value != 0 && allowed (length, dotted))
            return { length, dotted };
    }
    return { ticks, Value { 32, 0 } };
}

// Filters for longestWritable: notes use anyValue, rests one of the other three depending on where
// they begin. The limits 18 and 36 are a dotted eighth and a dotted quarter.
bool anyValue (int, const Value&) { return true; }
bool plainOnly (int, const Value& v) { return v.dots == 0; }
bool dottedToEighth (int length, const Value& v) { return v.dots == 0 || length <= 18; }
bool dottedToQuarter (int length, const Value& v) { return v.dots == 0 || length <= 36; }

// The meter as the writer reads it: beat groups that cover the bar (24-tick beats when the meter's
// own groups do not) and a split only where a bar can be split.
Meter shapeOf (const Meter& meter)
{
    Meter shape = meter;
    // A split of 0 stands for a bar with no division to show, so users of split test for a
    // positive value first.
    shape.split = meter.split > 0 && meter.split < meter.ticks && meter.split % 3 == 0 ? meter.split : 0;

    int covered = 0;
    bool contiguous = true;
    for (const auto& g : meter.groups)
    {
        contiguous = contiguous && g.start == covered && g.length > 0;
        covered += g.length;
    }

    if (! contiguous || covered != meter.ticks || meter.groups.isEmpty())
    {
        shape.groups.clear();
        // The last group takes what is left: 84 ticks give 24, 24, 24 and 12. A bar of positive
        // length thus has at least one group, which groupAt relies on.
        for (int start = 0; start < meter.ticks; start += 24)
            shape.groups.add ({ start, std::min (24, meter.ticks - start) });
    }
    return shape;
}

// The group of a shaped bar holding tick; the last group when none does.
const BeatGroup& groupAt (const Meter& bar, int tick)
{
    for (const auto& g : bar.groups)
        if (tick >= g.start && tick < g.start + g.length)
            return g;
    // Needs a non-empty group list. The reference points into bar and is valid only as long as bar
    // is.
    return bar.groups.getReference (bar.groups.size() - 1);
}

Glyph glyphAt (int start, int length, Value v)
{
    Glyph g;
    g.start = start;
    g.length = length;
    g.value = v.value;
    g.dots = v.dots;
    return g;
}

Glyph restGlyph (int start, int length, Value v)
{
    auto g = glyphAt (start, length, v);
    g.rest = true;
    return g;
}

// Written as value 1 whatever the meter, so a 72-tick bar gets the same symbol as one of 96;
// length still holds the real ticks.
Glyph wholeBarRest (int ticks)
{
    auto g = restGlyph (0, ticks, { 1, 0 });
    g.wholeBar = true;
    return g;
}

// Appends the rests covering ticks from to to.
void restsIn (const Meter& bar, int from, int to, const juce::Array<int>& barriers, juce::Array<Glyph>& rests)
{
    from = std::max (from, 0);
    to = std::min (to, bar.ticks);
    if (from >= to)
        return;

    if (from == 0 && to == bar.ticks)
    {
        rests.add (wholeBarRest (bar.ticks));
        return;
    }

    // Each turn adds one rest and moves pos to its end. With quarter groups and a split at 48, the
    // stretch from 24 to 96 becomes a quarter rest, stopped by its group's end, and then a half
    // rest.
    for (int pos = from; pos < to;)
    {
        int limit = to;
        for (auto b : barriers)
            if (b > pos && b < limit)
                limit = b;

        // A rest of half a bar shows where the bar divides.
        if (bar.split > 0 && (pos == 0 || pos == bar.split) && limit - pos >= bar.split)
        {
            // A split of 48 gives a half rest. In a compound meter a split of 72 has no plain
            // value and becomes a dotted half; when neither fits, the group rules below take over.
            auto v = plainValue (bar.split);
            if (v.value == 0 && bar.compound)
                v = dottedValue (bar.split);
            if (v.value != 0)
            {
                rests.add (restGlyph (pos, bar.split, v));
                pos += bar.split;
                continue;
            }
        }

        const auto& group = groupAt (bar, pos);
        const int groupEnd = group.start + group.length;
        int end = std::min (limit, groupEnd);

        if (bar.compound && pos == group.start && end == groupEnd && valueOf (group.length).value != 0)
        {
            rests.add (restGlyph (pos, group.length, valueOf (group.length)));
            pos += group.length;
            continue;
        }

        // The middle of a beat stays visible.
        const int middle = group.start + group.length / 2;
        // A rest from tick 6 of a 24-tick beat is cut at 12, giving a sixteenth and then an
        // eighth. The test on middle keeps the cut on the 3-tick lattice.
        if (bar.simple && pos > group.start && pos < middle && middle % 3 == 0)
            end = std::min (end, middle);

        // Dots are allowed at the start of a group, up to a dotted eighth or, in compound meters,
        // a dotted quarter; rests that begin later in the group are plain.
        auto allowed = pos != group.start ? plainOnly : (bar.compound ? dottedToQuarter : dottedToEighth);
        const auto [length, v] = longestWritable (end - pos, allowed);
        rests.add (restGlyph (pos, length, v));
        pos += length;
    }
}

bool inRegion (const juce::Array<Region>& regions, int tick)
{
    for (const auto& r : regions)
        if (tick >= r.start && tick < r.start + r.length)
            return true;
    return false;
}

// One event per tick: events that meet on a tick become one chord.
void mergeSameStarts (juce::Array<Event>& events)
{
    // The quantiser files one event per tick already.
    if (std::adjacent_find (events.begin(), events.end(),
                            [] (const Event& a, const Event& b) { return a.start >= b.start; }) == events.end())
        return;

    // The sort must be stable, so that the event filed first stays the base of its chord.
    std::stable_sort (events.begin(), events.end(), [] (const Event& a, const Event& b) { return a.start < b.start; });

    juce::Array<Event> merged;
    for (const auto& e : events)
    {
        if (merged.isEmpty() || merged.getReference (merged.size() - 1).start != e.start)
        {
            merged.add (e);
            continue;
        }

        // The chord lasts as long as its longest event and is tied out if any member is;
        // everything else but the heads stays as the first event had it.
        auto& into = merged.getReference (merged.size() - 1);
        for (const auto& h : e.heads)
            into.addHead (h);
        into.length = std::max (into.length, e.length);
        into.tieOut = into.tieOut || e.tieOut;
    }
    events.swapWith (merged);
}

// Onsets that no tuplet holds and that lie off the 3-tick lattice of written values (a triplet in a
// beat that also plays straight notes, or in a compound meter) are moved onto the straight grid, and the
// regions are found again until nothing moves.
juce::Array<Region> settleOnsets (juce::Array<Event>& events, const Meter& meter, int ticks, int step)
{
    // Regions are found anew after a move because a shifted onset can land in another beat or on
    // another event. An onset moved to a multiple of 3 passes the first test next time and stays
    // put.
    for (;;)
    {
        auto regions = tupletRegions (events, meter);
        bool moved = false;

        for (auto& e : events)
        {
            if (e.start % 3 == 0 || inRegion (regions, e.start))
                continue;

            // The end is taken before the start moves, so the note still stops where it did: with
            // step 6, an onset at 8 lasting 10 ticks goes to 6 and lasts 12.
            const int end = e.start + e.length;
            int snapped = (e.start + step / 2) / step * step;
            // Rounding up can reach the barline; rounding down instead keeps the onset in this
            // bar.
            if (snapped >= ticks)
                snapped = e.start / step * step;

            e.start = snapped;
            e.length = std::max (1, end - snapped);
            moved = true;
        }

        if (! moved)
            return regions;
        mergeSameStarts (events);
    }
}

// Builds the glyphs of one bar. It keeps references to the shape, options, events and regions, so
// all four must outlive it, and carried points into the events, which must not change meanwhile.
// write moves the glyphs out, so a writer serves for one call.
class VoiceWriter
{
public:
    VoiceWriter (const Meter& shape, const WriteOpts& options, const juce::Array<Event>& barEvents,
                 const juce::Array<Region>& tuplets)
        : bar (shape), opts (options), events (barEvents), regions (tuplets)
    {
        step = gridStep (opts.grid);
        // The limit is rounded down to the 3-tick lattice but kept at 3 or more: 10 becomes 9 and
        // 2 becomes 3. Zero means no limit.
        maxLength = opts.maxLength > 0 ? std::max (3, opts.maxLength / 3 * 3) : 0;

        for (const auto& r : regions)
        {
            barriers.addIfNotAlreadyThere (r.start);
            barriers.addIfNotAlreadyThere (r.start + r.length);
        }
    }

    juce::Array<Glyph> write()
    {
        int pos = 0;
        // Regions come in time order and do not overlap. The stretch before one may be empty, and
        // writeStraight then adds nothing.
        for (const auto& r : regions)
        {
            writeStraight (pos, r.start);
            writeRegion (r);
            pos = r.start + r.length;
        }
        writeStraight (pos, bar.ticks);

        // Beaming takes neighbours in the array for neighbours in time, so the order must be right
        // first. Both beaming passes draw on nextBeam, which keeps the beam numbers distinct
        // within the bar.
        const auto byStart = [] (const Glyph& a, const Glyph& b) { return a.start < b.start; };
        if (! std::is_sorted (glyphs.begin(), glyphs.end(), byStart))
            std::stable_sort (glyphs.begin(), glyphs.end(), byStart);
        beamTuplets();
        beamStraight();
        return std::move (glyphs);
    }

private:
    const Meter& bar;
    const WriteOpts& opts;
    const juce::Array<Event>& events;
    const juce::Array<Region>& regions;
    juce::Array<int> barriers;
    juce::Array<Glyph> glyphs;
    int step = 6;
    int maxLength = 0;
    int nextBeam = 0;
    const Event* carried = nullptr;    // a note held on past its tuplet into the next bar

    bool tiesInto (int index) const
    {
        const auto& e = events.getReference (index);
        return ! opts.noTies && e.tiedIn && e.start == 0;
    }

    // The last event of a bar that goes on into the next bar is held to the bar's end.
    bool carriesOn (int index) const
    {
        return ! opts.noTies && events.getReference (index).tieOut && index == events.size() - 1;
    }

    int nextStart (int index) const
    {
        return index + 1 < events.size() ? events.getReference (index + 1).start : bar.ticks;
    }

    static Glyph noteGlyph (const Event& e, int start, int length, Value v)
    {
        auto g = glyphAt (start, length, v);
        g.heads = e.heads;
        return g;
    }

    void rests (int from, int to)
    {
        restsIn (bar, from, to, barriers, glyphs);
    }

    // The end of a piece from e: never across the half bar from inside the first half, a tuplet's
    // border, or (but for a syncopation) the end of a beat group the note started inside.
    int pieceEnd (int e, int end) const
    {
        // A note from tick 0 may cross the split, so 72 ticks from the barline can stay one dotted
        // half, while one from 36 to 60 in a bar split at 48 is cut at 48.
        int n = end;
        if (bar.split > 0 && e > 0 && e < bar.split)
            n = std::min (n, bar.split);

        for (auto b : barriers)
            if (b > e)
                n = std::min (n, b);

        const auto& group = groupAt (bar, e);
        const int groupEnd = group.start + group.length;
        if (e != group.start && n > groupEnd)
        {
            // With 24-tick groups, a note from 12 to 36 starts in the middle of its beat and lasts
            // one beat, so it stays a single quarter. One from 6 to 30 is cut at 24.
            const bool syncopation = bar.simple && ! opts.groupEnds
                                     && e == group.start + group.length / 2 && n - e <= group.length;
            if (! syncopation)
                n = groupEnd;
        }
        return n;
    }

    // Writes a note from..to in pieces of written values; returns where the written note ends.
    int straightPieces (const Event& e, int from, int to, bool tiedAtStart, bool tieAtEnd)
    {
        if (from >= to)
            return from;

        const int first = glyphs.size();
        for (int pos = from; pos < to;)
        {
            // pieceEnd says how far this piece may reach and longestWritable what fits into that:
            // 36 to 60 in a bar split at 48 becomes two tied eighths. The outer ends take the
            // caller's tie flags, the last one after the loop.
            const auto [length, v] = longestWritable (pieceEnd (pos, to) - pos, anyValue);
            auto g = noteGlyph (e, pos, length, v);
            g.tiedFromPrev = pos == from ? tiedAtStart : true;
            g.tieToNext = true;
            glyphs.add (g);
            pos += length;

            // Returning the end of this one piece, not to, lets writeStraight fill the remainder
            // with rests.
            if (opts.noTies)
            {
                // A drum hit is never held across a beat.
                glyphs.getReference (first).tiedFromPrev = false;
                glyphs.getReference (first).tieToNext = false;
                return pos;
            }
        }

        glyphs.getReference (glyphs.size() - 1).tieToNext = tieAtEnd;
        return to;
    }

    void writeStraight (int spanStart, int spanEnd)
    {
        int pos = spanStart;

        // A note held over from a tuplet takes this whole stretch. It is the bar's last event, so
        // no onset here competes with it.
        if (carried != nullptr && spanStart < spanEnd)
        {
            pos = straightPieces (*carried, spanStart, spanEnd, true, spanEnd == bar.ticks);
            carried = nullptr;
        }

        for (int i = 0; i < events.size(); ++i)
        {
            const auto& e = events.getReference (i);
            if (e.start < spanStart || e.start >= spanEnd)
                continue;

            rests (pos, e.start);

            // A note tied into the next bar keeps this end and skips both the rounding and the
            // length limit.
            int end = spanEnd;
            if (! carriesOn (i))
            {
                // Rounded to the nearest step, at least one: with step 6, 20 ticks become 18. The
                // length limit, the next onset and the stretch's end can then shorten it.
                const int steps = std::max (1, (e.length + step / 2) / step);
                end = e.start + steps * step;
                if (maxLength > 0)
                    end = std::min (end, e.start + maxLength);
                end = std::min ({ end, nextStart (i), spanEnd });
            }

            pos = straightPieces (e, e.start, end, tiesInto (i), carriesOn (i) && end == bar.ticks);
        }

        rests (pos, spanEnd);
    }

    // The written length of one tuplet unit: a triplet unit sounds for 8 ticks but is written as
    // an eighth of 12. Units of 16 are written as quarters and units of 4 as sixteenths.
    static int writtenTicks (int unit)
    {
        return unit == 16 ? 24 : (unit == 8 ? 12 : 6);
    }

    Glyph tupletGlyph (Glyph g, const Region& r) const
    {
        g.tuplet = r.count;
        return g;
    }

    void unitRests (const Region& r, int from, int to)
    {
        const int w = writtenTicks (r.unit);
        for (int pos = from; pos < to;)
        {
            // Two units merge into one rest when the pair starts on an even unit. In an eighth
            // triplet, a gap over the first two units is one quarter rest; over the last two it is
            // two eighth rests.
            const int k = (to - pos) / r.unit >= 2 && ((pos - r.start) / r.unit) % 2 == 0 ? 2 : 1;
            const auto plain = plainValue (k * w);
            const auto dotted = dottedValue (k * w);
            Value v { 4, 0 };
            if (plain.value >= 2)
                v = plain;
            else if (dotted.value >= 4)
                v = dotted;

            glyphs.add (tupletGlyph (restGlyph (pos, k * r.unit, v), r));
            pos += k * r.unit;
        }
    }

    void writeRegion (const Region& r)
    {
        const int w = writtenTicks (r.unit);
        const int regionEnd = r.start + r.length;
        int pos = r.start;

        for (int i = 0; i < events.size(); ++i)
        {
            const auto& e = events.getReference (i);
            if (e.start < r.start || e.start >= regionEnd)
                continue;

            unitRests (r, pos, e.start);

            const bool carry = carriesOn (i);
            // Lengths count in whole units: with unit 8, 20 ticks round to 3. The next onset and
            // the region's end then cap the count, and at least one unit is kept.
            int units = std::max (1, (e.length + r.unit / 2) / r.unit);
            if (maxLength > 0)
                units = std::min (units, std::max (1, maxLength / r.unit));
            units = std::min ({ units, (nextStart (i) - e.start) / r.unit, (regionEnd - e.start) / r.unit });
            if (carry)
                units = (regionEnd - e.start) / r.unit;
            units = std::max (1, units);

            const int end = e.start + units * r.unit;
            const int first = glyphs.size();

            for (int at = e.start, left = units; left > 0;)
            {
                int k = 1;
                // Looks for the most units one written value can hold. Five sextuplet units make
                // 30 written ticks, which have no value, so four become a quarter and the fifth a
                // sixteenth tied to it.
                for (int c = left; c >= 2 && left > 1; --c)
                {
                    const auto v = valueOf (c * w);
                    if (v.value != 0 && v.value <= 8)
                    {
                        k = c;
                        break;
                    }
                }

                auto v = valueOf (k * w);
                if (v.value == 0)
                    v = { 4, 0 };

                // The glyph's length is in sounding ticks while its value comes from the written
                // ones: two triplet units last 16 ticks but are written as a quarter.
                auto g = tupletGlyph (noteGlyph (e, at, k * r.unit, v), r);
                g.tiedFromPrev = at == e.start ? tiesInto (i) : true;
                g.tieToNext = true;
                glyphs.add (g);
                at += k * r.unit;
                left -= k;

                if (opts.noTies)
                {
                    glyphs.getReference (first).tiedFromPrev = false;
                    glyphs.getReference (first).tieToNext = false;
                    // The remainder becomes tuplet rests here, because pos is set to end below and
                    // the gap would otherwise stay empty.
                    unitRests (r, at, end);
                    break;
                }
            }

            if (! opts.noTies)
            {
                // If the bar goes on after the region, the next writeStraight call picks the note
                // up from carried; at the barline the tie alone leads on.
                glyphs.getReference (glyphs.size() - 1).tieToNext = carry;
                if (carry && regionEnd < bar.ticks)
                    carried = &e;
            }
            pos = end;
        }

        unitRests (r, pos, regionEnd);
    }

    static bool beamable (const Glyph& g)
    {
        return ! g.rest && g.value >= 8;
    }

    // Beams runs of two or more beamable glyphs among the given indices; anything else breaks a run.
    void beamRuns (const juce::Array<int>& indices, bool (*joins) (const Glyph&))
    {
        // A run is a stretch of the indices: where it starts among them and how many it holds.
        int runStart = 0, runLength = 0;
        // A run of one gets no beam and uses up no number. The call after the loop is for a run
        // that reaches the last index.
        auto close = [this, &indices, &runStart, &runLength]
        {
            if (runLength >= 2)
            {
                for (int k = runStart; k < runStart + runLength; ++k)
                    glyphs.getReference (indices.getUnchecked (k)).beam = nextBeam;
                ++nextBeam;
            }
            runLength = 0;
        };

        for (int k = 0; k < indices.size(); ++k)
        {
            if (joins (glyphs.getReference (indices.getUnchecked (k))))
            {
                if (runLength == 0)
                    runStart = k;
                ++runLength;
            }
            else
            {
                close();
            }
        }
        close();
    }

    void beamTuplets()
    {
        for (int k = 0; k < regions.size(); ++k)
        {
            const auto& r = regions.getReference (k);
            juce::Array<int> inside;
            for (int i = 0; i < glyphs.size(); ++i)
            {
                auto& g = glyphs.getReference (i);
                if (g.start >= r.start && g.start < r.start + r.length)
                {
                    g.tupletIndex = k;
                    inside.add (i);
                }
            }
            beamRuns (inside, beamable);
        }
    }

    void beamStraight()
    {
        std::vector<std::pair<int, int>> spans;
        if (bar.split > 0 && bar.simple)
            spans = { { 0, bar.split }, { bar.split, bar.ticks } };
        else
            spans = { { 0, bar.ticks } };

        bool equalGroups = true;
        for (const auto& g : bar.groups)
            equalGroups = equalGroups && g.length == bar.groups.getReference (0).length;

        auto indicesIn = [this] (int from, int to)
        {
            juce::Array<int> indices;
            for (int i = 0; i < glyphs.size(); ++i)
                if (glyphs.getReference (i).start >= from && glyphs.getReference (i).start < to)
                    indices.add (i);
            return indices;
        };

        auto straightBeamable = [] (const Glyph& g) { return g.tuplet == 0 && beamable (g); };

        for (const auto& [from, to] : spans)
        {
            const auto indices = indicesIn (from, to);

            bool allEighths = indices.size() >= 2;
            for (auto i : indices)
            {
                const auto& g = glyphs.getReference (i);
                allEighths = allEighths && g.tuplet == 0 && ! g.rest && g.value == 8 && g.dots == 0;
            }

            // A span of nothing but plain eighths gets one beam: four in each half of a 96-tick
            // bar split at 48, or six across a 72-tick bar without a split.
            if (allEighths && bar.simple && equalGroups)
            {
                beamRuns (indices, straightBeamable);
                continue;
            }

            // Otherwise beams stay within a group. One that starts inside a tuplet is skipped, as
            // beamTuplets has handled it, and a tuplet glyph further in breaks the run.
            for (const auto& group : bar.groups)
                if (group.start >= from && group.start < to && ! inRegion (regions, group.start))
                    beamRuns (indicesIn (group.start, group.start + group.length), straightBeamable);
        }
    }
};
} // namespace

juce::Array<Glyph> tileRests (int from, int to, const Meter& meter, const juce::Array<int>& barriers)
{
    juce::Array<Glyph> rests;
    restsIn (shapeOf (meter), from, to, barriers, rests);
    return rests;
}

// A region holds start, length, unit and count: { 0, 24, 8, 3 } is an eighth-note triplet on the
// first beat.
juce::Array<Region> tupletRegions (const juce::Array<Event>& events, const Meter& meter)
{
    juce::Array<Region> regions;
    if (! meter.simple || meter.compound)
        return regions;

    // Calls visit for each event that starts in from..to.
    const auto startsIn = [&events] (int from, int to, auto visit)
    {
        for (const auto& e : events)
            if (e.start >= from && e.start < to)
                visit (e);
    };

    // Quarter-note triplets over a half note.
    juce::Array<int> taken;
    // A pair of beats qualifies when its onsets lie on 16-tick units, its notes last at least one
    // unit and one of them starts after the first tick. Without that last test, a single note on
    // the beat would count as a triplet.
    for (int c = 0; c + 48 <= meter.ticks; c += 48)
    {
        bool any = false, all = true, after = false;
        startsIn (c, c + 48, [&] (const Event& e)
        {
            any = true;
            all = all && e.start % 16 == 0 && e.length >= 16;
            after = after || e.start > c;
        });
        all = all && any;

        if (all && after)
        {
            regions.add ({ c, 48, 16, 3 });
            taken.add (c);
            taken.add (c + 24);
        }
    }

    // Eighth-note triplets and sixteenth sextuplets inside one beat. A beat that also holds an onset
    // off the tuplet's units stays straight.
    for (int i = 0; i + 24 <= meter.ticks; i += 24)
    {
        if (taken.contains (i))
            continue;

        bool sextuplet = false, triplet = false;
        startsIn (i, i + 24, [&] (const Event& e)
        {
            const int at = e.start - i;
            // Offsets 4 and 20 occur in sixths of a beat but not in thirds, so either one decides
            // for the sextuplet; 8 and 16 fit both.
            sextuplet = sextuplet || at == 4 || at == 20;
            triplet = triplet || at == 8 || at == 16;
        });

        if (! sextuplet && ! triplet)
            continue;

        const Region region { i, 24, sextuplet ? 4 : 8, sextuplet ? 6 : 3 };
        bool onUnits = true;
        // Onsets at 0, 8 and 12 suggest a triplet, but 12 is no multiple of 8, so the beat gets no
        // region and settleOnsets moves the 8. Onsets at 0, 4 and 12 all fit unit 4.
        startsIn (i, i + 24, [&] (const Event& e) { onUnits = onUnits && (e.start - i) % region.unit == 0; });

        if (onUnits)
            regions.add (region);
    }

    // The half-note pass runs first, so a region at 48 may be stored before one at 0, and the
    // writer needs them in time order.
    std::stable_sort (regions.begin(), regions.end(), [] (const Region& a, const Region& b) { return a.start < b.start; });
    return regions;
}

juce::Array<Glyph> writeVoice (const juce::Array<Event>& events, const Meter& meter, const WriteOpts& opts)
{
    juce::Array<Glyph> glyphs;
    const auto shape = shapeOf (meter);
    if (shape.ticks <= 0)
        return glyphs;

    // Events as the quantiser files them, one a tick on the written lattice and inside the bar, need no
    // settling: they are written as they are, without a copy.
    const auto asFiled = [&events, &shape]
    {
        // A triplet onset at 8 fails the test for multiples of 3 and takes the copying path below,
        // where its region keeps it in place.
        for (int i = 0; i < events.size(); ++i)
        {
            const auto& e = events.getReference (i);
            if (e.start < 0 || e.start >= shape.ticks || e.length < 1 || e.start % 3 != 0
                || (i > 0 && e.start <= events.getReference (i - 1).start))
                return false;
        }
        return true;
    };
    // The temporary array of regions lives until this statement ends, so the writer's reference to
    // it holds while write runs.
    if (! events.isEmpty() && shape.ticks % 3 == 0 && asFiled())
        return VoiceWriter (shape, opts, events, tupletRegions (events, meter)).write();

    juce::Array<Event> inBar;
    inBar.ensureStorageAllocated (events.size());
    for (const auto& e : events)
    {
        if (e.start < 0 || e.start >= shape.ticks)
            continue;
        auto copy = e;
        copy.length = std::max (1, copy.length);
        inBar.add (std::move (copy));
    }

    // A bar that no written values can fill (never one of the engine's meters) is shown as empty.
    if (inBar.isEmpty() || shape.ticks % 3 != 0)
    {
        glyphs.add (wholeBarRest (shape.ticks));
        return glyphs;
    }

    // settleOnsets merges only after moving something, so events that already share a tick have to
    // be joined here.
    mergeSameStarts (inBar);
    const auto regions = settleOnsets (inBar, meter, shape.ticks, gridStep (opts.grid));

    return VoiceWriter (shape, opts, inBar, regions).write();
}

} // namespace Rhythm
} // namespace OstrelChart
