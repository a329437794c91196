#include "ChartRhythm.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace OstrelChart
{

namespace
{
int barStartTick (const Rhythm::BarMap& map, int bar)
{
    const auto& seg = map.segOf (bar);
    return Rhythm::BarMap::startTickOf (seg) + (bar - seg.firstBar) * seg.meter.ticks;
}

// No bar is longer than 32/1 (128 quarters), so nothing the engine writes starts later than this.
constexpr double kMaxBeat = kMaxBars * 128.0;

// A note the engine can place: a start that is a number within the longest song.
bool isPlaceable (const Rhythm::Played& p)
{
    return std::isfinite (p.start) && std::abs (p.start) <= kMaxBeat;
}
} // namespace

juce::Array<Rhythm::Played> toPlayed (const juce::Array<SongNote>& notes)
{
    juce::Array<Rhythm::Played> played;
    played.ensureStorageAllocated (notes.size());
    for (const auto& n : notes)
    {
        Rhythm::Played p;
        p.start = n.startBeat;
        p.length = n.lengthBeats;
        p.pitch = n.pitch;
        p.velocity = n.velocity;
        played.add (p);
    }
    return played;
}

void sortByStartThenPitch (juce::Array<Rhythm::Played>& notes, bool higherFirst)
{
    const auto before = [higherFirst] (const Rhythm::Played& a, const Rhythm::Played& b)
    {
        if (a.start != b.start) return a.start < b.start;
        return higherFirst ? a.pitch > b.pitch : a.pitch < b.pitch;
    };

    // Notes read from a file mostly come in this order already.
    if (std::is_sorted (notes.begin(), notes.end(), before))
        return;

    // Sorting positions moves no note (and its grace notes) more than once.
    std::vector<int> order ((size_t) notes.size());
    std::iota (order.begin(), order.end(), 0);
    std::stable_sort (order.begin(), order.end(),
                      [&notes, &before] (int a, int b) { return before (notes.getReference (a), notes.getReference (b)); });

    juce::Array<Rhythm::Played> sorted;
    sorted.ensureStorageAllocated (notes.size());
    for (const int i : order)
        sorted.add (std::move (notes.getReference (i)));
    notes.swapWith (sorted);
}

juce::Array<Rhythm::Played> withEdits (const juce::Array<Rhythm::Played>& played, const Meta& meta, Type type,
                                       const Rhythm::BarMap& map, int pitchOffset)
{
    const auto& edits = meta.editsFor (type);
    if (edits.empty())
        return played;

    // An edited bar loses everything played in it, also when the edit holds no notes. A note that lies
    // in no bar at all (a start that is not a number, or beyond the longest song) is dropped.
    juce::Array<Rhythm::Played> result;
    for (const auto& p : played)
        if (isPlaceable (p) && edits.find (map.barOf (p.start)) == edits.end())
            result.add (p);

    for (const auto& [bar, notes] : edits)
    {
        if (bar < 1 || bar > kMaxBars)
            continue;

        const double barStart = map.startOf (bar);
        for (const auto& e : notes)
        {
            if (! std::isfinite (e.beatInBar))
                continue;

            Rhythm::Played p;
            p.start = barStart + e.beatInBar;
            p.length = std::isfinite (e.lengthBeats) && e.lengthBeats > 0.0 ? e.lengthBeats : 0.25;
            p.length = std::max (p.length, 0.05);
            p.pitch = e.pitch + pitchOffset;
            p.velocity = e.velocity;
            p.grace = e.grace;
            result.add (p);
        }
    }

    sortByStartThenPitch (result);
    return result;
}

namespace Rhythm
{

juce::Array<Played> attachGraces (const juce::Array<Played>& notes, const GridInfo& info, double window,
                                  const GraceRule& leadsInto)
{
    if (info.grid == 32)
        return notes;

    juce::Array<Played> sorted;
    for (const auto& n : notes)
        if (isPlaceable (n))
            sorted.add (n);

    std::stable_sort (sorted.begin(), sorted.end(), [] (const Played& a, const Played& b)
    {
        if (a.start != b.start) return a.start < b.start;
        return a.velocity > b.velocity;
    });

    const int count = sorted.size();

    // The first note that starts strictly later than each note.
    std::vector<int> nextLater ((size_t) count, count);
    for (int i = count - 2; i >= 0; --i)
        nextLater[(size_t) i] = sorted.getReference (i + 1).start > sorted.getReference (i).start
                                    ? i + 1 : nextLater[(size_t) i + 1];

    std::vector<bool> becameGrace ((size_t) count, false);

    for (int i = 0; i < count; ++i)
    {
        const auto& note = sorted.getReference (i);
        int main = -1;

        for (int j = nextLater[(size_t) i]; j < count && sorted.getReference (j).start - note.start <= window; ++j)
        {
            // A note marked as grace leads into the very next onset; a played one into the first
            // later note in reach that is at least as loud and that it can lead into.
            const auto& later = sorted.getReference (j);
            if (note.grace
                || (later.velocity >= note.velocity && (! leadsInto || leadsInto (note.pitch, later.pitch))))
            {
                main = j;
                break;
            }
        }

        if (main < 0)
            continue;

        auto& target = sorted.getReference (main);
        const double sixteenths = note.start * 4.0;
        if (! note.grace && sixteenths == std::floor (sixteenths) && target.velocity <= note.velocity)
            continue;

        becameGrace[(size_t) i] = true;
        target.graces.addArray (note.graces);
        target.graces.add ({ note.pitch, note.velocity });
    }

    juce::Array<Played> result;
    for (int i = 0; i < count; ++i)
        if (! becameGrace[(size_t) i])
            result.add (sorted.getReference (i));
    return result;
}

juce::Array<Quantised> quantise (const juce::Array<Played>& notes, const GridInfo& info, bool legato,
                                 const BarMap* map)
{
    const int step = gridStep (info.grid);

    // The straight grid, unless a triplet (8) or sextuplet (4) tick is nearer by more than 0.001 tick.
    auto snap = [&info, step] (double t)
    {
        double best = std::floor (t / step + 0.5) * step;
        auto tryUnit = [t, &best] (double unit)
        {
            const double candidate = std::floor (t / unit + 0.5) * unit;
            if (std::abs (t - candidate) < std::abs (t - best) - 0.001)
                best = candidate;
        };

        if (info.triplets)
            tryUnit (8.0);
        if (info.triplets && info.sextuplets)
            tryUnit (4.0);
        return (int) best;
    };

    struct Q
    {
        Quantised q;
        double played = 0.0;    // the played length in beats
    };
    std::vector<Q> list;
    list.reserve ((size_t) notes.size());

    for (const auto& n : notes)
    {
        if (! isPlaceable (n))
            continue;

        const double length = std::isfinite (n.length) ? juce::jlimit (0.0, kMaxBeat, n.length) : 0.0;
        // Ticks are snapped from the start of the note's bar.
        const double p = straighten (n.start, info, map);
        const int origin = map != nullptr ? barStartTick (*map, map->barOf (n.start)) : 0;
        const int start = origin + snap (p * kTicksPerQuarter - origin);
        const int end = origin + snap ((p + length) * kTicksPerQuarter - origin);

        // Off the straight grid a note is at least one triplet (8) or sextuplet (4) note long.
        const int inBar = start - origin;
        auto onUnit = [inBar] (int unit) { return ((inBar % unit) + unit) % unit == 0; };
        const int minimum = onUnit (step) ? step : (onUnit (8) ? 8 : 4);

        Q q;
        q.q.start = start;
        q.q.length = std::max (end - start, minimum);
        q.q.pitch = n.pitch;
        q.q.velocity = n.velocity;
        q.q.graces = n.graces;
        q.q.beat = n.start;
        q.played = length;
        list.push_back (std::move (q));
    }

    const auto before = [] (const Q& a, const Q& b)
    {
        if (a.q.start != b.q.start) return a.q.start < b.q.start;
        return a.q.pitch < b.q.pitch;
    };
    if (! std::is_sorted (list.begin(), list.end(), before))
        std::stable_sort (list.begin(), list.end(), before);

    // Notes of one pitch on one tick become one, merged in place so that a long part is not held twice.
    size_t kept = 0;
    for (size_t i = 0; i < list.size(); ++i)
    {
        auto& q = list[i];
        if (kept > 0 && list[kept - 1].q.start == q.q.start && list[kept - 1].q.pitch == q.q.pitch)
        {
            list[kept - 1].q.length = std::max (list[kept - 1].q.length, q.q.length);
            list[kept - 1].played = std::max (list[kept - 1].played, q.played);
            continue;
        }
        if (kept != i)
            list[kept] = std::move (q);
        ++kept;
    }
    list.erase (list.begin() + (long) kept, list.end());
    auto& merged = list;

    if (legato)
    {
        // Held to the next onset, unless played shorter than half the way to it.
        const size_t count = merged.size();
        size_t next = count;
        for (size_t i = count; i-- > 0;)
        {
            if (i + 1 < count && merged[i + 1].q.start > merged[i].q.start)
                next = i + 1;
            if (next >= count)
                continue;

            auto& q = merged[i];
            const int distance = merged[next].q.start - q.q.start;
            if (q.played + 1e-6 < distance / 48.0)
                q.q.length = std::min (q.q.length, distance);
            else
                q.q.length = distance;
        }
    }

    juce::Array<Quantised> result;
    result.ensureStorageAllocated ((int) merged.size());
    for (auto& q : merged)
        result.add (std::move (q.q));
    return result;
}

EventsByBar eventsByBar (const juce::Array<Played>& notes, int bars, const BarMap& map, const GridInfo& info,
                         const VoiceFunction& voiceOf, const HeadFunction& headOf, bool legato, bool tieAcross)
{
    EventsByBar result;
    result.meter = map.segOf (1).meter;
    bars = std::min (bars, kMaxBars);
    if (bars < 1)
        return result;

    const int step = gridStep (info.grid);

    auto eventAt = [&result] (int bar, int voice, int tick) -> Event*
    {
        const auto b = result.bars.find (bar);
        if (b == result.bars.end())
            return nullptr;
        const auto v = b->second.voices.find (voice);
        if (v == b->second.voices.end())
            return nullptr;
        for (auto& e : v->second)
            if (e.start == tick)
                return &e;
        return nullptr;
    };

    auto add = [&] (int bar, int voice, int tick, int length, const Head& head, bool tiedIn)
    {
        auto& events = result.bars[bar].voices[voice];
        Event* event = nullptr;
        for (int i = 0; event == nullptr && i < events.size(); ++i)
            if (events.getReference (i).start == tick)
                event = &events.getReference (i);
        if (event == nullptr)
        {
            Event e;
            e.start = tick;
            e.tiedIn = tiedIn;
            events.add (e);
            event = &events.getReference (events.size() - 1);
        }

        event->addHead (head);
        event->length = std::max (event->length, length);
    };

    auto tieOut = [&eventAt] (int bar, int voice, int tick)
    {
        if (auto* event = eventAt (bar, voice, tick))
            event->tieOut = true;
    };

    for (const auto& q : quantise (notes, info, legato, &map))
    {
        // A note that lands before the song's first beat (a pickup) lies in no bar.
        if (q.start < 0)
            continue;

        // The bar is found from where the note was played, with the tolerance the hand edits use, so
        // that a note a hair before a bar line lands on the next bar's first tick. A note that snaps to
        // the bar line itself (a downbeat played early) belongs to the next bar too.
        int bar = map.barOf (q.beat);
        if (q.start - barStartTick (map, bar) >= map.segOf (bar).meter.ticks)
            ++bar;
        if (bar > bars)
            continue;

        const auto& seg = map.segOf (bar);
        const int barLength = seg.meter.ticks;
        const int barTick = barStartTick (map, bar);
        const int lastPosition = std::max (0, (barLength - 1) / step * step);
        const int end = q.start + q.length;
        const int position = juce::jlimit (0, lastPosition, q.start - barTick);
        const int length = std::max (end - (barTick + position), std::min (q.length, step));

        const int voice = voiceOf ? voiceOf (q.pitch) : 0;
        Head head;
        if (headOf)
            head = headOf (q);
        else
            head.pitch = q.pitch;

        if (! tieAcross || position + length <= barLength)
        {
            add (bar, voice, position, std::min (length, barLength - position), head, false);
            continue;
        }

        add (bar, voice, position, barLength - position, head, false);
        tieOut (bar, voice, position);

        int remaining = length - (barLength - position);
        for (int b = bar + 1; remaining > 0 && b <= bars; ++b)
        {
            const int piece = std::min (remaining, map.segOf (b).meter.ticks);
            add (b, voice, 0, piece, head, true);
            remaining -= piece;
            if (remaining > 0)
                tieOut (b, voice, 0);
        }
    }

    // Sort each voice, and keep only ties that pair up: a note ties out of a bar only as the bar's last
    // event reaching its end with the next bar starting on the tied event, which then ties in.
    std::map<int, int> tiedOutOf;    // voice -> the bar whose last event ties out
    for (auto& [bar, barEvents] : result.bars)
    {
        const int barLength = map.segOf (bar).meter.ticks;
        const auto next = result.bars.find (bar + 1);

        for (auto& [voice, events] : barEvents.voices)
        {
            std::stable_sort (events.begin(), events.end(), [] (const Event& a, const Event& b) { return a.start < b.start; });

            bool nextStartsHere = false;
            if (next != result.bars.end() && bar < bars)
            {
                const auto nextVoice = next->second.voices.find (voice);
                if (nextVoice != next->second.voices.end())
                    for (const auto& e : nextVoice->second)
                        nextStartsHere = nextStartsHere || e.start == 0;
            }

            auto& last = events.getReference (events.size() - 1);
            const bool tiesOut = last.tieOut && last.start + last.length >= barLength && nextStartsHere;

            const auto from = tiedOutOf.find (voice);
            const bool tiedFromPrevious = from != tiedOutOf.end() && from->second == bar - 1;
            for (auto& e : events)
            {
                e.tiedIn = tiedFromPrevious && e.start == 0;
                e.tieOut = false;
            }

            last.tieOut = tiesOut;
            if (tiesOut)
                tiedOutOf[voice] = bar;
        }
    }

    return result;
}

} // namespace Rhythm

} // namespace OstrelChart
