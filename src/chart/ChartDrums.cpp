#include "ChartBuild.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace OstrelChart
{

const DrumRow kDrumRows[kDrumRowCount] = {
    { 35, 36, 1, false, true },     // bass drums
    { 37, 37, 5, true, false },     // side stick
    { 38, 40, 5, false, false },    // snares, hand clap
    { 41, 41, 3, false, false },    // low floor tom
    { 42, 42, 9, true, false },     // closed hi-hat
    { 43, 43, 3, false, false },    // high floor tom
    { 44, 44, -1, true, true },     // pedal hi-hat
    { 45, 45, 6, false, false },    // low tom
    { 46, 46, 9, true, false },     // open hi-hat
    { 47, 47, 6, false, false },    // low-mid tom
    { 49, 49, 10, true, false },    // crash 1
    { 48, 50, 7, false, false },    // hi-mid and high tom
    { 51, 53, 8, true, false },     // ride, Chinese, ride bell
    { 55, 55, 10, true, false },    // splash
    { 57, 57, 10, true, false },    // crash 2
    { 56, 56, 7, true, false },     // cowbell
};

namespace
{
// Where a grace note may lie before the hit it leads into, in beats.
constexpr double kGraceWindow = 0.14;

// Below this velocity a snare or tom hit is a ghost note.
constexpr int kGhostBelow = 64;

const DrumRow& rowOf (int pitch)
{
    static const DrumRow unlisted;
    for (const auto& row : kDrumRows)
        if (pitch >= row.low && pitch <= row.high)
            return row;
    return unlisted;
}

// A flam or drag is played on the drum it leads into, or on another snare or tom; a cymbal, hi-hat or
// kick hit just before another instrument is the two being played together, not a grace note.
bool isTom (int pitch)
{
    const auto& row = rowOf (pitch);
    return pitch >= 41 && pitch <= 50 && ! row.xHead && ! row.foot;
}

bool leadsInto (int gracePitch, int mainPitch)
{
    const auto isSnare = [] (int pitch) { return pitch >= 38 && pitch <= 40; };
    return gracePitch == mainPitch || (isSnare (gracePitch) && isSnare (mainPitch))
        || (isTom (gracePitch) && isTom (mainPitch));
}

bool isGhost (const DrumRow& row, int velocity)
{
    return ! row.foot && ! row.xHead && velocity < kGhostBelow;
}

// Accents are relative to how hard the drummer plays the hands' part: at least 16 over its steady
// level, and never below 112. The level is the velocity a third of the way up the hands' hits that are
// not ghost notes: it stays the unaccented level while up to half the hits are accented, and velocity
// noise of 10 either way stays below the threshold.
int accentThreshold (const juce::Array<Rhythm::Played>& hands)
{
    std::vector<int> velocities, all;
    for (const auto& n : hands)
    {
        all.push_back (n.velocity);
        if (! isGhost (rowOf (n.pitch), n.velocity))
            velocities.push_back (n.velocity);
    }
    if (velocities.empty())
        velocities = all;
    if (velocities.empty())
        return 112;

    std::sort (velocities.begin(), velocities.end());
    return std::max (96, velocities[velocities.size() / 3]) + 16;
}

Rhythm::Head headOf (const Rhythm::Quantised& q, int accentFrom)
{
    const auto& row = rowOf (q.pitch);

    Rhythm::Head head;
    head.pitch = q.pitch;
    head.staffPos = row.staffPos;
    head.xHead = row.xHead;
    head.accent = ! row.foot && q.velocity >= accentFrom;
    head.ghost = isGhost (row, q.velocity);

    for (const auto& g : q.graces)
    {
        const auto& graceRow = rowOf (g.pitch);
        head.graces.add ({ g.pitch, graceRow.staffPos, graceRow.xHead });
    }
    return head;
}

// One stroke of what the drummer plays in a bar, for finding repeat bars: the voice, position and pitch
// of a hit or grace note, and its accent and ghost marks, which a repeat sign must not swallow.
struct Stroke
{
    bool feet;
    int tick;
    bool grace;
    int pitch;
    bool accent;
    bool ghost;

    bool operator== (const Stroke& o) const noexcept
    {
        return feet == o.feet && tick == o.tick && grace == o.grace && pitch == o.pitch && accent == o.accent
            && ghost == o.ghost;
    }
};

Stroke strokeOf (bool feet, int tick, const DrumHit& hit)
{
    return { feet, tick, hit.grace, hit.pitch, hit.accent, hit.ghost };
}
} // namespace

void writeDrumBars (const juce::Array<Rhythm::Played>& notes, int bars, const Rhythm::BarMap& map,
                    int gridWanted, Chart& chart, bool joined)
{
    const auto info = Rhythm::analyseGrid (notes, gridWanted, nullptr, &map);
    recordFeel (info, chart);

    // A note whose start is not a number lies in no bar.
    juce::Array<Rhythm::Played> hands, feet;
    for (const auto& n : notes)
        if (std::isfinite (n.start))
            (rowOf (n.pitch).foot ? feet : hands).add (n);

    // Flams and drags are played with the hands.
    hands = Rhythm::attachGraces (hands, info, kGraceWindow, leadsInto);
    const int accentFrom = accentThreshold (hands);

    // The voices are not needed apart any more; a long part's notes are not held twice.
    auto all = std::move (hands);
    all.addArray (feet);
    feet.clear();
    sortByStartThenPitch (all);

    const auto voiceOf = [joined] (int pitch) { return ! joined && rowOf (pitch).foot ? 1 : 0; };
    const auto headFor = [accentFrom] (const Rhythm::Quantised& q) { return headOf (q, accentFrom); };

    // A drum hit is never tied over a bar line. It is written up to the next hit of its voice within its
    // beat, however short it was played: the voice writer stops it there, at its beat group's end and
    // at the longest drum note.
    auto events = Rhythm::eventsByBar (all, bars, map, info, voiceOf, headFor, false, false);
    for (auto& [b, barEvents] : events.bars)
        for (auto& [voice, list] : barEvents.voices)
            for (auto& e : list)
                e.length = map.segOf (b).meter.ticks - e.start;

    std::vector<Stroke> previous, signature;
    for (int b = 1; b <= std::min (bars, kMaxBars); ++b)
    {
        const auto& seg = map.segOf (b);
        auto bar = barIn<DrumBar> (map, b);
        bar.joined = joined;

        const auto found = events.bars.find (b);
        const auto* voices = found != events.bars.end() ? &found->second.voices : nullptr;
        signature.clear();

        if (voices == nullptr || voices->empty())
        {
            DrumHit rest;
            rest.staffPos = 6;
            rest.length = bar.beats;
            rest.value = 1;
            rest.rest = true;
            rest.wholeBar = true;
            bar.hits.add (rest);
        }
        else
        {
            // Odd meters are grouped by where the kick, snare and toms land, not the cymbals.
            juce::Array<int> onsets;
            for (const auto& [voice, list] : *voices)
                for (const auto& e : list)
                    for (const auto& h : e.heads)
                        if (! h.xHead)
                        {
                            onsets.addIfNotAlreadyThere (e.start);
                            break;
                        }

            const auto meter = Rhythm::groupedBy (seg.meter, onsets);
            Rhythm::WriteOpts opts;
            opts.noTies = true;
            opts.maxLength = meter.groups.isEmpty() ? 24 : meter.groups.getReference (0).length;
            opts.groupEnds = true;
            opts.grid = info.grid;

            for (int voice = 0; voice <= 1; ++voice)
            {
                const auto list = voices->find (voice);
                if (list == voices->end())
                    continue;

                const bool isFeet = voice == 1 && ! joined;

                for (const auto& glyph : Rhythm::writeVoice (list->second, meter, opts))
                {
                    auto hit = writtenFrom<DrumHit> (glyph);
                    hit.feet = isFeet;

                    if (glyph.rest)
                    {
                        hit.rest = true;
                        hit.wholeBar = glyph.wholeBar;
                        hit.staffPos = joined ? 4 : (isFeet ? 0 : 8);
                        bar.hits.add (hit);
                        continue;
                    }

                    for (const auto& head : glyph.heads)
                    {
                        for (const auto& g : head.graces)
                        {
                            auto grace = hit;
                            grace.staffPos = g.staffPos;
                            grace.xHead = g.xHead;
                            grace.pitch = g.pitch;
                            grace.value = 0;
                            grace.grace = true;
                            bar.hits.add (grace);
                            signature.push_back (strokeOf (isFeet, glyph.start, grace));
                        }

                        auto main = hit;
                        main.staffPos = head.staffPos;
                        main.xHead = head.xHead;
                        main.accent = head.accent;
                        main.ghost = head.ghost;
                        main.pitch = head.pitch;
                        bar.hits.add (main);
                        signature.push_back (strokeOf (isFeet, glyph.start, main));
                    }
                }
            }
        }

        bool played = false;
        for (const auto& h : bar.hits)
            played = played || ! h.rest;

        // A bar after an empty bar has nothing to repeat, and a new time signature is always written out.
        bar.simile = played && b > 1 && signature == previous && ! bar.meterChange;
        std::swap (previous, signature);

        chart.drumBars.add (std::move (bar));
    }
}

void writeDrumChart (const ChartFrame& frame, Chart& chart)
{
    const auto& part = frame.working.tracks.getReference (frame.part);
    const auto notes = withEdits (toPlayed (part.notes), frame.meta, drumChart, frame.map, 0);

    writeDrumBars (notes, chart.header.bars, frame.map, gridWanted (frame.meta, drumChart), chart,
                   frame.meta.drumStems == "joined");
    markSections (chart.sections, chart.drumBars);
}

} // namespace OstrelChart
