/*
 * Computes the sizes and places of a chart's bars, notes and chord symbols before anything is
 * drawn. For staff charts, slotLayout turns the onsets of a bar into a natural width, packBars
 * breaks these widths into systems and stretches each to the line, and systemsFor ties the two
 * together. Road maps take one line per section, and the other text charts and chop charts count a
 * fixed number of bars to a line. pageCount divides lines by linesPerPage, except for chop charts,
 * which bring their own page starts. Nothing is cached between calls; results follow from the
 * chart and the page rectangle alone.
 */
#include "ChartLayout.h"

#include "ChartChopLayout.h"

#include <cmath>
#include <map>
#include <set>
#include <vector>

namespace ChartRenderer
{

using namespace OstrelChart;

namespace
{

constexpr int kMaxBarsPerSystem = 6;
constexpr float kBarPadding = 9.12f;       // 0.4 staff spaces each side of a staff bar, plus room
constexpr float kScoreBarPadding = 8.4f;
constexpr float kRestBarWidth = 68.4f;     // a bar holding only a whole-bar rest or a repeat sign
constexpr float kScoreRestBarWidth = 63.0f;

// The width of the staff lines of a staff kind's systems, less the kind's lead before the first bar.
float staffLineWidth (Type t, juce::Rectangle<float> page)
{
    // The page's left edge cancels out, which leaves the page width less two margins and the
    // indent.
    const float w = (page.getX() + page.getWidth() - kMargin) - (page.getX() + kMargin + kLineIndent);

    switch (t)
    {
        case drumChart:  return w - 22.0f;
        case bassPart:
        case melodyPart: return w - 34.0f;
        case mdScore:    return w - 52.0f - 22.0f;
        case roadMap:
        case chordChart:
        case nashville:
        case sampleChop:
        default:         return w;
    }
}

// A single rest counts as no notes and gets the fixed rest width, but two rests have onsets of
// their own and are spaced like notes. An empty bar is false as well.
bool holdsNotes (const juce::Array<Note>& notes)
{
    return notes.size() >= 2 || (notes.size() == 1 && ! notes.getReference (0).rest);
}

bool isRestOrRepeat (const DrumBar& bar)
{
    return bar.simile || (bar.hits.size() == 1 && bar.hits.getReference (0).wholeBar);
}

juce::Array<float> noteBarWidths (const Chart& chart, double b0)
{
    juce::Array<float> widths;

    for (const auto& bar : chart.noteBars)
    {
        float w = kRestBarWidth;

        if (holdsNotes (bar.notes))
            w = slotLayout (itemsOf (bar.notes), barBeats (bar.beats, b0), kStaffSpace).total + kBarPadding;

        // The signature's room is added on top, so a change of meter does not squeeze the notes of
        // its bar.
        widths.add (bar.meterChange ? w + kMeterLead : w);
    }

    return widths;
}

juce::Array<float> drumBarWidths (const Chart& chart, double b0)
{
    juce::Array<float> widths;

    for (const auto& bar : chart.drumBars)
    {
        float w = kRestBarWidth;

        if (! isRestOrRepeat (bar))
            w = slotLayout (itemsOf (bar.hits), barBeats (bar.beats, b0), kStaffSpace).total + kBarPadding;

        widths.add (bar.meterChange ? w + kMeterLead : w);
    }

    return widths;
}

// The parts of a score share their barlines, so each bar takes the width of its most demanding
// part. A part that has no such bar, or is of another type than bass or drums, leaves the width as
// it is.
juce::Array<float> scoreBarWidths (const Chart& chart)
{
    const int bars = juce::jmax (1, headerBars (chart.header));

    std::vector<std::map<int, int>> noteIndex, drumIndex;

    for (const auto& part : chart.parts)
    {
        // Both vectors get an entry for each part, whatever its type, so the part's index is valid
        // in either.
        noteIndex.push_back (firstIndexByBar (part.noteBars));
        drumIndex.push_back (firstIndexByBar (part.drumBars));
    }

    const auto meters = scoreMeters (chart);
    juce::Array<float> widths;

    for (int n = 1; n <= bars; ++n)
    {
        // scoreMeters derives its bar count from the header by the same expression as this
        // function, which keeps n - 1 in range.
        const auto& meter = meters[(size_t) n - 1];
        const double beats = meter.beats;
        // A floor in proportion to the meter: 4 beats give 71.4 + 8.4 = 79.8. A rest's width of 63
        // therefore matters just in shorter bars, such as 3 beats with 61.95.
        float w = (float) (beats * 17.85) + kScoreBarPadding;

        for (int p = 0; p < chart.parts.size(); ++p)
        {
            const auto& part = chart.parts.getReference (p);

            if (part.type == bassPart)
            {
                const auto found = noteIndex[(size_t) p].find (n);

                if (found == noteIndex[(size_t) p].end())
                    continue;

                const auto& notes = part.noteBars.getReference (found->second).notes;

                if (holdsNotes (notes))
                    w = juce::jmax (w, slotLayout (itemsOf (notes), beats, kScoreStaffSpace).total + kScoreBarPadding);
                else
                    w = juce::jmax (w, kScoreRestBarWidth);
            }
            else if (part.type == drumChart)
            {
                const auto found = drumIndex[(size_t) p].find (n);

                if (found == drumIndex[(size_t) p].end())
                    continue;

                const auto& bar = part.drumBars.getReference (found->second);

                if (isRestOrRepeat (bar))
                    w = juce::jmax (w, kScoreRestBarWidth);
                else
                    w = juce::jmax (w, slotLayout (itemsOf (bar.hits), beats, kScoreStaffSpace).total + kScoreBarPadding);
            }
        }

        if (meter.change != nullptr)
            w += kMeterLead;

        widths.add (w);
    }

    return widths;
}

// The fields a written note and a drum hit have alike.
template <typename Written>
GlyphItem commonItem (const Written& w)
{
    // Fields that one of the two types lacks keep GlyphItem's defaults here, and itemsOf fills
    // them in afterwards.
    GlyphItem item;
    item.beat = w.start;
    item.value = w.value;
    item.dots = w.dots;
    item.rest = w.rest;
    item.beam = w.beam;
    item.staffPos = w.staffPos;
    item.pitch = w.pitch;
    item.tuplet = w.tuplet;
    item.tupletIndex = w.tupletIndex;
    return item;
}

// Shares the line among its bars in proportion: natural widths of 60, 40 and 100 on a line of 400
// become 120, 80 and 200. A bar wider than the line shrinks to it in the same way.
void stretch (System& line, const juce::Array<float>& natural, float lineWidth)
{
    float sum = 0.0f;

    for (int i = 0; i < line.count; ++i)
        sum += natural.getUnchecked (line.first + i);

    // packBars can stretch a line a second time after moving a bar, so the earlier widths have to
    // go first.
    line.widths.clearQuick();

    for (int i = 0; i < line.count; ++i)
        line.widths.add (sum > 0.0f ? natural.getUnchecked (line.first + i) * lineWidth / sum
                                    : lineWidth / (float) line.count);
}

} // namespace

// Works in up to three passes. The first goes left to right and lets symbols shrink and push their
// followers; if the row then ends past the limit, the second slides symbols back from the right;
// if that moves the first one before start, the third lays the row out again from start with one
// common shrink.
std::vector<SymbolFit> fitSymbols (const std::vector<SymbolWant>& row, float gap, float start, float limit)
{
    const size_t n = row.size();
    std::vector<SymbolFit> fits (n);
    float end = 0.0f;

    for (size_t i = 0; i < n; ++i)
    {
        const float width = juce::jmax (0.0f, row[i].width);
        auto& fit = fits[i];
        fit.x = i == 0 ? row[i].anchor : juce::jmax (row[i].anchor, end + gap);
        // The last symbol has no follower and may use the room up to the limit itself, without a
        // gap.
        const float room = (i + 1 < n ? row[i + 1].anchor - gap : limit) - fit.x;
        // An anchor at 0, the next at 38 and a gap of 8 leave a room of 30, so a symbol 40 wide
        // gets scale 0.75, unless kMinSymbolScale is higher. What still sticks out then pushes the
        // next symbol. A width of 0 skips the division.
        fit.scale = width > 0.0f ? juce::jlimit (kMinSymbolScale, 1.0f, room / width) : 1.0f;
        fit.width = width * fit.scale;
        end = fit.x + fit.width;
    }

    if (n == 0 || end <= limit)
        return fits;

    // Back from the limit, each symbol only as far as the one after it needs.
    float right = limit;

    for (size_t i = n; i-- > 0;)
    {
        // jmin lets a symbol move to the left and never to the right. With limit 100 and gap 8, a
        // symbol 30 wide at 80 moves to 70, and the one before it has to end by 62.
        fits[i].x = juce::jmin (fits[i].x, right - fits[i].width);
        right = fits[i].x - gap;
    }

    if (fits[0].x >= start)
        return fits;

    float total = 0.0f;

    for (const auto& fit : fits)
        total += fit.width;

    // The gaps keep their size and the symbols alone give way: three symbols of 40 between 0 and
    // 100 with gaps of 10 have 80 to share, so each is scaled by 80 / 120. This pass can take a
    // scale below kMinSymbolScale.
    const float shrink = total > 0.0f ? juce::jmax (0.0f, limit - start - gap * (float) (n - 1)) / total : 1.0f;
    float x = start;

    for (auto& fit : fits)
    {
        fit.scale *= shrink;
        fit.width *= shrink;
        fit.x = x;
        x += fit.width + gap;
    }

    return fits;
}

float usableHeight (juce::Rectangle<float> page)
{
    return page.getHeight() - 80.0f - 128.0f - 30.0f;
}

// Counts in quarter notes: 6/8 gives 24 / 8 = 3. A missing numerator or denominator counts as 4,
// and a very short meter such as 2/16 is raised from 0.5 to 1.
double defaultBeats (const Header& header)
{
    const double num = header.num > 0 ? 4.0 * header.num : 16.0;
    const double den = header.den > 0 ? (double) header.den : 4.0;
    return juce::jmax (1.0, num / den);
}

int headerBars (const Header& header)
{
    return juce::jlimit (0, kMaxBars, header.bars);
}

// A header in 4/4 with changes to 1/4 at bar 1 and back to 4/4 at bar 2 is such a case. Just the
// first two entries of the list are looked at, so they have to be in bar order.
bool opensWithPickup (const Chart& chart)
{
    const auto& m = chart.meters;
    const auto isHeader = [&chart] (const MeterChange& c) { return c.num == chart.header.num && c.den == chart.header.den; };
    return m.size() > 1 && m[0].bar == 1 && m[1].bar == 2 && ! isHeader (m[0]) && isHeader (m[1]);
}

std::vector<ScoreMeter> scoreMeters (const Chart& chart)
{
    const int bars = juce::jmax (1, headerBars (chart.header));

    // The index of the last change written at each bar (bars before the first count as bar 0); the
    // meter of bar n is the change of the highest index among bars 0 to n.
    std::vector<int> at ((size_t) bars + 1, -1);

    for (int i = 0; i < chart.meters.size(); ++i)
    {
        const int bar = chart.meters.getReference (i).bar;

        // Changes written after the last bar are left out, and of two at the same bar the later in
        // the list wins.
        if (bar <= bars)
            at[(size_t) juce::jmax (0, bar)] = i;
    }

    std::vector<ScoreMeter> meters ((size_t) bars);
    int last = at[0];
    const bool pickup = opensWithPickup (chart);

    for (int n = 1; n <= bars; ++n)
    {
        last = juce::jmax (last, at[(size_t) n]);
        auto& meter = meters[(size_t) n - 1];

        if (last >= 0)
        {
            meter.num = chart.meters.getReference (last).num;
            meter.den = chart.meters.getReference (last).den;
        }
        else
        {
            meter.num = chart.header.num > 0 ? chart.header.num : 4;
            meter.den = chart.header.den > 0 ? chart.header.den : 4;
        }

        // Here 6/8 gives 3 as well, but the floor is a quarter of a beat, so a 1/8 bar keeps its
        // 0.5. A zero denominator also ends at the floor.
        meter.beats = juce::jmax (0.25, meter.den > 0 ? 4.0 * meter.num / meter.den : 0.25);

        // Bar 1 never carries a change, and neither does bar 2 after a pickup, where the meter
        // just returns to the header's. The pointer refers into the chart's own array, so the
        // result must not outlive the chart or a change to its meters.
        if (n > 1 && at[(size_t) n] >= 0 && ! (n == 2 && pickup))
            meter.change = &chart.meters.getReference (at[(size_t) n]);
    }

    return meters;
}

namespace
{

// How high a note's ink reaches above the top staff line, in staff spaces, leaving its stem aside.
float headReach (const Note& note)
{
    // Position 8 is the top line and two positions make a space: a head at 10 has its centre 1
    // space above, reaches 1.55, and with an accidental 2.75.
    const float centre = (float) (note.staffPos - 8) / 2.0f;
    float reach = centre + 0.55f;                          // the head, and its ledger line

    if (note.accidental.isNotEmpty())
        reach = juce::jmax (reach, centre + 1.75f);        // a flat's stem stands highest

    if (note.tieToNext || note.tiedFromPrev)
        reach = juce::jmax (reach, centre + 1.3f);         // a tie arcs over a head whose stem is down

    return reach;
}

bool hasStem (const Note& note)
{
    return ! note.rest && note.value >= 2;
}

constexpr float kClearance = 0.5f;

// How far the notes of a bar reach above the staff's top line, in staff spaces: heads, accidentals,
// ledger lines and ties, stems up and their beams and tuplet brackets.
float notesReach (const NoteBar& bar)
{
    constexpr float stem = 3.4f, tupletMark = 1.7f;
    std::map<int, std::vector<const Note*>> groups;   // beamed groups by id; an unbeamed note alone
    // Low enough that a bar of rests asks for no room once the callers have floored the result at
    // 0.
    float reach = -10.0f;
    int alone = -1;

    for (const auto& note : bar.notes)
    {
        if (note.rest)
            continue;

        reach = juce::jmax (reach, headReach (note));

        // Unbeamed notes count down from -2, which keeps them apart from each other and from beam
        // ids, which start at 0.
        if (hasStem (note))
            groups[note.beam >= 0 ? note.beam : --alone].push_back (&note);
    }

    // A group's stems go up when its heads lie below the middle line on average; its beam then runs
    // the stem length above its highest head.
    for (const auto& [id, members] : groups)
    {
        double sum = 0.0;
        int highest = -100;
        bool tuplet = false;

        for (const auto* n : members)
        {
            sum += n->staffPos;
            highest = juce::jmax (highest, n->staffPos);
            tuplet = tuplet || n->tuplet > 0;
        }

        // Heads at 1 and 3 average 2, so the stems go up and end at (3 - 8) / 2 + 3.4 = 0.9 spaces
        // above the staff, or 2.6 with a tuplet mark. An average of exactly 4 turns the stems down
        // and adds nothing.
        if (sum / (double) members.size() < 4.0)
            reach = juce::jmax (reach, (float) (highest - 8) / 2.0f + stem + (tuplet ? tupletMark : 0.0f));
    }

    return reach;
}
} // namespace

// What the symbols of this bar have to rise beyond their usual height, in staff spaces; 0 when the
// notes already stay clear of them.
float chordSymbolLift (const NoteBar& bar)
{
    constexpr float descent = 0.35f;
    return juce::jmax (0.0f, notesReach (bar) + kClearance + descent - kChordSymbolSpaces);
}

// roomSpaces is the room the caller has above the staff anyway, so the result is just the excess
// of the highest bar.
float notesRiseAbove (const juce::Array<NoteBar>& bars, float roomSpaces)
{
    float most = 0.0f;
    for (const auto& bar : bars)
        most = juce::jmax (most, notesReach (bar) + kClearance - roomSpaces);
    return most;
}

float chordSymbolsLift (const Chart& chart)
{
    float most = 0.0f;

    // A bar without a symbol needs room for its notes alone: what they reach beyond the room a system
    // keeps above its staff.
    for (const auto& bar : chart.noteBars)
        most = juce::jmax (most, ! bar.chords.isEmpty() ? chordSymbolLift (bar)
                                                          : notesReach (bar) + kClearance - kRoomAboveStaff / kStaffSpace);

    return most;
}

float systemHeight (const Chart& chart)
{
    switch (chart.type)
    {
        case roadMap:    return kRoadMapRow;
        case chordChart: return 92.0f;
        case nashville:  return 74.0f;
        case drumChart:  return 118.0f;
        case bassPart:
        // The most demanding bar of the chart sets the height for all its systems, which lets
        // linesPerPage work with a single number.
        case melodyPart: return 100.0f + chordSymbolsLift (chart) * kStaffSpace;

        case sampleChop: return tallestChopLine (chart);

        case mdScore:
        {
            if (chart.parts.isEmpty())
                return 68.0f;

            float spaces = 0.0f;

            // Each part adds its own height plus what its notes need beyond the room above its
            // staff: a drum and a bass part without high notes make 13.2 + 10.6 = 23.8 staff
            // spaces.
            for (const auto& part : chart.parts)
                spaces += (part.type == drumChart ? 13.2f : part.type == bassPart ? 10.6f : 9.0f)
                        + notesRiseAbove (part.noteBars, part.type == bassPart ? 4.4f : 3.8f);

            return kScoreStaffSpace * spaces + 8.4f;
        }

        default: return 92.0f;
    }
}

int linesPerPage (const Chart& chart, juce::Rectangle<float> page)
{
    const float h = usableHeight (page);

    // One row's height is held back on a road map: a height for 9 rows gives 8 lines, and even a
    // very low page gives 1.
    if (chart.type == roadMap)
        return juce::jmax (2, (int) std::floor (h / kRoadMapRow)) - 1;

    // The inner floor of 1 keeps the division defined, and the outer one keeps a line on the page
    // even when the system is taller than the page.
    return juce::jmax (1, (int) std::floor (h / juce::jmax (systemHeight (chart), 1.0f)));
}

int lineCount (const Chart& chart, juce::Rectangle<float> page)
{
    switch (chart.type)
    {
        case roadMap:    return chart.sections.size();
        case chordChart:
        // The division rounds up: with 4 bars to a line, 9 bars would make (9 + 3) / 4 = 3 lines.
        case nashville:  return (chart.bars.size() + kBarsPerTextLine - 1) / kBarsPerTextLine;
        case sampleChop: return (chopBarCount (chart) + kBarsPerTextLine - 1) / kBarsPerTextLine;
        case drumChart:
        case bassPart:
        case melodyPart:
        case mdScore:    return systemsFor (chart, page).size();
        default:         return 0;
    }
}

int pageCount (const Chart& chart, juce::Rectangle<float> page)
{
    if (chart.notice.isNotEmpty())
        return 1;

    if (chart.type == sampleChop)
        return (int) chopLayout (chart, page).pageStarts.size();

    const int lines = lineCount (chart, page);
    const int perPage = linesPerPage (chart, page);
    // 17 lines at 8 to a page make (17 + 7) / 8 = 3 pages. A chart without lines still has one
    // page.
    return juce::jmax (1, (lines + perPage - 1) / perPage);
}

juce::Array<System> systemsFor (const Chart& chart, juce::Rectangle<float> page)
{
    const double b0 = defaultBeats (chart.header);
    juce::Array<float> natural;

    switch (chart.type)
    {
        case bassPart:
        case melodyPart: natural = noteBarWidths (chart, b0); break;
        case drumChart:  natural = drumBarWidths (chart, b0); break;
        case mdScore:    natural = scoreBarWidths (chart); break;
        case roadMap:
        case chordChart:
        case nashville:
        case sampleChop:
        default:         return {};
    }

    return packBars (natural, staffLineWidth (chart.type, page));
}

// Fills each line with as many bars as fit, up to kMaxBarsPerSystem. The systems cover the bars in
// order without gaps, and their widths add up to lineWidth, apart from rounding.
juce::Array<System> packBars (const juce::Array<float>& naturalWidths, float lineWidth)
{
    juce::Array<System> lines;
    const int n = naturalWidths.size();

    for (int i = 0; i < n;)
    {
        System line;
        line.first = i;
        // The first bar is taken without a test, so a bar wider than the line gets a line of its
        // own and the loop always advances.
        line.count = 1;
        float sum = naturalWidths.getUnchecked (i);

        // On a line of 400, three bars of 150 break after the second, since 300 fits and 450 does
        // not.
        while (line.count < kMaxBarsPerSystem && i + line.count < n
               && sum + naturalWidths.getUnchecked (i + line.count) <= lineWidth)
            sum += naturalWidths.getUnchecked (i + line.count++);

        stretch (line, naturalWidths, lineWidth);
        i += line.count;
        lines.add (std::move (line));
    }

    // A lone last bar takes a partner from a line of three or more when the two fit together.
    if (lines.size() >= 2)
    {
        auto& last = lines.getReference (lines.size() - 1);
        auto& before = lines.getReference (lines.size() - 2);

        // Systems of 4 and 1 bars become 3 and 2. A line of two is left alone, because giving one
        // away would only move the lone bar up a line. Both systems are stretched again, as their
        // sums have changed.
        if (last.count == 1 && before.count >= 3
            && naturalWidths.getUnchecked (before.first + before.count - 1)
                   + naturalWidths.getUnchecked (last.first) <= lineWidth)
        {
            --before.count;
            --last.first;
            ++last.count;
            stretch (before, naturalWidths, lineWidth);
            stretch (last, naturalWidths, lineWidth);
        }
    }

    return lines;
}

int slotKey (double beat)
{
    // Onsets become whole 96ths of a beat, so rounding noise cannot split a chord: a third of a
    // beat is 32 whether it is stored as 0.3333 or 0.33334, and a sixteenth is 24.
    return juce::roundToInt (beat * 96.0);
}

namespace
{

// True when two heads of one voice at the onset lie a step apart: the voice drawing then moves one of
// them to the other side of the stem, which takes room from the next onset.
bool holdsASecond (const juce::Array<GlyphItem>& items, int key)
{
    std::set<std::pair<bool, int>> heads;

    // Heads are kept with their voice, so a step between a hand and a foot head does not count.
    // Equal heads merge in the set.
    for (const auto& item : items)
        if (! item.rest && ! item.grace && ! item.barRest && slotKey (item.beat) == key)
            heads.insert ({ item.feet, item.staffPos });

    for (const auto& [feet, pos] : heads)
        if (heads.count ({ feet, pos + 1 }) != 0)
            return true;

    return false;
}

} // namespace

// Gathers the items into one slot per onset and sets the slots side by side. The map sorts by
// onset, so the items may come in any order, and a whole-bar rest makes no slot.
SlotLayout slotLayout (const juce::Array<GlyphItem>& items, double beats, float staffSpace)
{
    std::map<int, Slot> byKey;

    for (const auto& item : items)
    {
        if (item.barRest)
            continue;

        const int key = slotKey (item.beat);
        auto& slot = byKey[key];
        slot.beat = key / 96.0;

        if (item.accidental.isNotEmpty() && ! item.rest)
            slot.lead = 1.1f * staffSpace;

        if (item.ghost)
            slot.lead = juce::jmax (slot.lead, 0.9f * staffSpace);

        // Each grace needs a place of its own before the main head, so two of them take 1.9 staff
        // spaces.
        if (item.grace)
            slot.lead += 0.95f * staffSpace;
    }

    // The first note is drawn clear of the barline (a down stem next to it would read as a double bar),
    // which takes a little of the room of the others.
    SlotLayout layout;
    layout.start = 0.6f * staffSpace;
    layout.clear = 1.2f * staffSpace;
    float cursor = layout.start;

    for (auto it = byKey.begin(); it != byKey.end(); ++it)
    {
        auto slot = it->second;
        const auto next = std::next (it);
        // A slot lasts until the next onset, and the last one until the end of the bar.
        const double d = (next != byKey.end() ? next->second.beat : beats) - slot.beat;
        // Width grows with the square root of the duration: a quarter of a beat gets 1.8 staff
        // spaces, 1 beat 2.55 and 4 beats 4.05. The floor of a 16th keeps the root real when an
        // onset lies at or past the end of the bar.
        const float root = std::sqrt ((float) (4.0 * juce::jmax (d, 1.0 / 16.0)));

        slot.width = (0.75f * root + 1.05f + (holdsASecond (items, it->first) ? 1.2f : 0.0f)) * staffSpace;
        // The lead comes before x, so the head stands to the right of its accidental or graces.
        slot.x = cursor + slot.lead;
        cursor += slot.lead + slot.width;
        layout.slots.add (slot);
    }

    // The starting offset is part of the total, so a bar without slots is still 0.6 staff spaces
    // wide.
    layout.total = cursor;
    return layout;
}

// Makes one item per note in the same order, so an index into the items is also one into the
// notes.
juce::Array<GlyphItem> itemsOf (const juce::Array<Note>& notes)
{
    juce::Array<GlyphItem> items;

    for (const auto& n : notes)
    {
        auto item = commonItem (n);
        item.tieToNext = n.tieToNext;
        item.tiedFromPrev = n.tiedFromPrev;
        item.accidental = n.accidental;
        items.add (item);
    }

    return items;
}

juce::Array<GlyphItem> itemsOf (const juce::Array<DrumHit>& hits)
{
    juce::Array<GlyphItem> items;

    for (const auto& h : hits)
    {
        auto item = commonItem (h);
        // A hit that fills the bar becomes a bar rest, which slotLayout passes over.
        item.barRest = h.wholeBar;
        item.xHead = h.xHead;
        item.accent = h.accent;
        item.ghost = h.ghost;
        item.feet = h.feet;
        item.grace = h.grace;
        items.add (item);
    }

    return items;
}

} // namespace ChartRenderer
