#include "ChartRhythm.h"

#include <cmath>
#include <tuple>

namespace OstrelChart
{
namespace Rhythm
{

bool isUsableMeter (int num, int den) noexcept
{
    return num >= 1 && num <= 32 && (den == 1 || den == 2 || den == 4 || den == 8 || den == 16 || den == 32);
}

namespace
{
// The time signature the engine writes for num/den: 0 or less counts as 4, and anything else that is no
// usable meter as 4/4.
std::pair<int, int> writableMeter (int num, int den)
{
    if (num <= 0) num = 4;
    if (den <= 0) den = 4;
    return isUsableMeter (num, den) ? std::make_pair (num, den) : std::make_pair (4, 4);
}

} // namespace

std::pair<int, int> shortBarMeter (double beats)
{
    for (const int den : { 4, 8, 16 })
    {
        const double n = beats * den / 4.0;
        const int whole = (int) std::lround (n);
        if (std::abs (n - whole) < 0.01 && isUsableMeter (whole, den))
            return { whole, den };
    }
    return { 0, 0 };
}

namespace
{
void addGroups (Meter& m, int count, int length)
{
    for (int i = 0; i < count; ++i)
        m.groups.add ({ 0, length });
}

// Eighth-note groups of 12 ticks with any shorter remainder last (sixteenth and thirty-second meters).
void addEighthGroups (Meter& m, int ticks)
{
    for (; ticks >= 12; ticks -= 12)
        m.groups.add ({ 0, 12 });
    if (ticks > 0)
        m.groups.add ({ 0, ticks });
}

int quarterSplit (int groupCount, int ticks)
{
    if (groupCount >= 4 && groupCount % 2 == 0) return ticks / 2;
    if (groupCount == 5) return 72;
    if (groupCount == 7) return 96;
    return 0;
}
} // namespace

Meter meterFor (int num, int den)
{
    std::tie (num, den) = writableMeter (num, den);

    Meter m;
    m.groups.clear();
    m.compound = false;
    m.split = 0;

    switch (den)
    {
        case 8:
            if (num % 3 == 0 && num >= 6)
            {
                m.compound = true;
                addGroups (m, num / 3, 36);
            }
            else if (num <= 2)
            {
                addGroups (m, 1, num * 12);
            }
            else if (num == 3)
            {
                addGroups (m, 1, 36);
            }
            else if (num % 2 == 1)
            {
                addGroups (m, 1, 36);
                addGroups (m, (num - 3) / 2, 24);
            }
            else
            {
                // Even eighth meters that are not compound (4/8, 8/8, 10/8 ...) count in quarters.
                addGroups (m, num / 2, 24);
            }
            break;

        case 1:
        case 2:
            // Half and whole notes are counted in quarter-note groups, as 2/2 is.
            addGroups (m, num * 4 / den, 24);
            break;

        case 16:
        case 32:
            addEighthGroups (m, num * 96 / den);
            break;

        case 4:
        default:
            addGroups (m, num, 24);
            break;
    }

    int start = 0;
    for (auto& g : m.groups)
    {
        g.start = start;
        start += g.length;
    }

    m.ticks = start;
    m.beats = m.ticks / (double) kTicksPerQuarter;
    const int count = m.groups.size();

    if (m.compound)
        m.split = count == 2 ? 36 : (count >= 4 && count % 2 == 0 ? m.ticks / 2 : 0);
    else if (den == 4 || (den == 8 && num % 2 == 0 && num >= 4))
        m.split = quarterSplit (count, m.ticks);
    else if (den == 1 || den == 2)
        m.split = count >= 4 ? m.ticks / 2 : 0;

    m.simple = ! m.compound;
    return m;
}

Meter groupedBy (const Meter& meter, const juce::Array<int>& onsets)
{
    const int count = meter.groups.size();
    if (count <= 1 || meter.compound)
        return meter;

    int dotted = 0;
    bool allEqual = true;
    for (const auto& g : meter.groups)
    {
        if (g.length == 36) ++dotted;
        else if (g.length != 24) return meter;
        allEqual = allEqual && g.length == meter.groups.getReference (0).length;
    }
    if (allEqual || dotted != 1)
        return meter;

    auto arrangement = [count] (int dottedAt)
    {
        juce::Array<BeatGroup> groups;
        int start = 0;
        for (int i = 0; i < count; ++i)
        {
            const int length = i == dottedAt ? 36 : 24;
            groups.add ({ start, length });
            start += length;
        }
        return groups;
    };

    juce::Array<int> distinct;
    for (auto onset : onsets)
        distinct.addIfNotAlreadyThere (onset);

    int bestScore = -1;
    juce::Array<BeatGroup> best;

    for (int dottedAt = count - 1; dottedAt >= 0; --dottedAt)
    {
        const auto groups = arrangement (dottedAt);
        int score = 0;
        for (auto onset : distinct)
            for (const auto& g : groups)
                if (g.start == onset)
                    ++score;

        if (score > bestScore)
        {
            bestScore = score;
            best = groups;
        }
    }

    Meter result = meter;
    result.groups = best;
    return result;
}

bool parseMeter (const juce::String& text, int& num, int& den)
{
    const auto trimmed = text.trim();
    const int slash = trimmed.indexOfChar ('/');
    if (slash < 0)
        return false;

    const auto left = trimmed.substring (0, slash).trim();
    const auto right = trimmed.substring (slash + 1).trim();

    auto isNumber = [] (const juce::String& s)
    {
        return s.length() >= 1 && s.length() <= 2 && s.containsOnly ("0123456789");
    };

    if (! isNumber (left) || ! isNumber (right))
        return false;

    const int n = left.getIntValue();
    const int d = right.getIntValue();
    if (! isUsableMeter (n, d))
        return false;

    num = n;
    den = d;
    return true;
}

//==============================================================================
BarMap::BarMap() : BarMap (juce::Array<MeterChange>()) {}

BarMap::BarMap (const juce::Array<MeterChange>& changes)
{
    std::map<int, std::pair<int, int>> byBar;
    for (const auto& c : changes)
    {
        if (c.bar <= 0 || c.num <= 0 || c.den <= 0)
            continue;
        // A time signature the system cannot write is read as 4/4, so every bar has a whole number of ticks.
        byBar[c.bar] = writableMeter (c.num, c.den);
    }

    if (byBar.find (1) == byBar.end())
        byBar[1] = { 4, 4 };

    for (const auto& [bar, meter] : byBar)
        append (bar, meter.first, meter.second);
}

bool BarMap::opensWithPickup() const
{
    return segs.size() > 1 && segs[1].firstBar == 2 && segs[0].meter.ticks < segs[1].meter.ticks;
}

void BarMap::append (int bar, int num, int den)
{
    if (! segs.isEmpty() && segs.getLast().num == num && segs.getLast().den == den)
        return;

    Seg seg;
    seg.firstBar = bar;
    seg.startBeat = segs.isEmpty() ? 0.0 : startOf (bar);
    seg.num = num;
    seg.den = den;
    seg.meter = meterFor (num, den);
    segs.add (seg);
}

namespace
{
// Index of the last segment for which `reached` holds, 0 when none does. Segments are in increasing
// bar and beat order, so `reached` holds for a prefix of them.
template <typename Predicate>
int lastReached (const juce::Array<BarMap::Seg>& segs, Predicate reached)
{
    int lo = 0, hi = segs.size() - 1;
    while (lo < hi)
    {
        const int mid = (lo + hi + 1) / 2;
        if (reached (segs.getReference (mid)))
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}
} // namespace

const BarMap::Seg& BarMap::segOf (int bar) const
{
    return segs.getReference (lastReached (segs, [bar] (const Seg& s) { return s.firstBar <= bar; }));
}

double BarMap::startOf (int bar) const
{
    const auto& s = segOf (bar);
    return (bar - s.firstBar) * s.meter.beats + s.startBeat;
}

int BarMap::barOf (double beat) const
{
    // A note that starts up to 0.05 beats before a bar line belongs to the next bar.
    constexpr double tolerance = 0.05;
    const int found = lastReached (segs, [beat] (const Seg& s) { return beat - s.startBeat + tolerance >= 0.0; });

    const auto& s = segs.getReference (found);
    const double bars = std::floor ((beat - s.startBeat + tolerance) / s.meter.beats);
    if (! std::isfinite (bars))
        return bars > 0 ? kMaxBars + 1 : 1;

    // Clamped to the engine's bar limit so that an absurd beat cannot overflow an int.
    return juce::jlimit (1, kMaxBars + 1, (int) juce::jlimit (-1.0e9, 1.0e9, bars) + s.firstBar);
}

int BarMap::startTickOf (const Seg& s)
{
    return (int) std::floor (s.startBeat * kTicksPerQuarter + 0.5);
}

int BarMap::barOfTick (int tick, int* tickInBar) const
{
    const int found = lastReached (segs, [tick] (const Seg& s) { return startTickOf (s) <= tick; });

    const auto& s = segs.getReference (found);
    const int fromSeg = tick - startTickOf (s);
    const int barsIn = (int) std::floor (fromSeg / (double) s.meter.ticks);

    if (tickInBar != nullptr)
        *tickInBar = fromSeg - barsIn * s.meter.ticks;

    return barsIn + s.firstBar;
}

} // namespace Rhythm

//==============================================================================
Rhythm::BarMap barsOf (const Song& song, const Meta& meta)
{
    const auto first = Rhythm::writableMeter (song.timeSigNum, song.timeSigDen);
    std::map<int, std::pair<int, int>> byBar { { 1, first } };

    auto changesOf = [&byBar]
    {
        juce::Array<MeterChange> list;
        for (const auto& [bar, meter] : byBar)
            list.add ({ bar, meter.first, meter.second });
        return list;
    };

    // Each change is placed with the map of the changes before it. Changes in song order extend the
    // map; one that lands before the last bar seen rebuilds it, which is allowed kMaxReorders times so
    // that a hostile list cannot make this quadratic. At most kMaxBars changes are read, as a song
    // cannot use more.
    constexpr int kMaxReorders = 1000;
    Rhythm::BarMap map (changesOf());
    int lastBar = 1, considered = 0, reorders = 0;

    for (const auto& m : song.meters)
    {
        if (m.num <= 0 || m.den <= 0 || ! std::isfinite (m.beat))
            continue;
        if (++considered > kMaxBars)
            break;

        const int d = map.barOf (m.beat);
        const double into = m.beat - map.startOf (d);
        const int bar = std::abs (into) >= 0.05 ? d + 1 : d;
        if (bar > kMaxBars)
            continue;

        const auto meter = Rhythm::writableMeter (m.num, m.den);

        // A file that changes meter inside a bar ends that bar there (a pickup before the first change,
        // an irregular bar later), so the bars after it keep the file's own bar lines.
        const auto& inForce = map.segOf (d);
        const auto cut = bar == d + 1 && meter != std::make_pair (inForce.num, inForce.den)
                             ? Rhythm::shortBarMeter (into) : std::make_pair (0, 0);
        const int from = cut.first > 0 ? d : bar;

        if (from >= lastBar)
        {
            lastBar = bar;

            // The segment this bar starts, if any, gives way to the new meter.
            if (map.segs.getLast().firstBar == from)
                map.segs.removeLast();
            if (cut.first > 0)
            {
                byBar[d] = cut;
                map.append (d, cut.first, cut.second);
            }
            byBar[bar] = meter;
            map.append (bar, meter.first, meter.second);
        }
        else if (reorders++ < kMaxReorders)
        {
            if (cut.first > 0)
                byBar[d] = cut;
            byBar[bar] = meter;
            map = Rhythm::BarMap (changesOf());
        }
    }

    auto changes = changesOf();
    for (const auto& [bar, text] : meta.meters)
    {
        int num = 0, den = 0;
        if (bar >= 1 && Rhythm::parseMeter (text, num, den))
            changes.add ({ bar, num, den });
    }

    return Rhythm::BarMap (changes);
}

} // namespace OstrelChart
