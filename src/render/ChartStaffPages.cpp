// The bodies of the chart kinds in real notation: the drum chart, the bass and melody parts and the
// music director's score. Each system gets its staves, clef, bar number, section labels, chord
// symbols, time signatures and barlines; each bar's notes go through the voice drawing.

#include "ChartNotation.h"
#include "ChartPages.h"

#include <algorithm>
#include <vector>

namespace ChartRenderer
{

using namespace OstrelChart;

namespace
{

// Draws the systems a page shows with a function of (system, its index, its top).
template <typename DrawSystem>
void forEachSystemOnPage (PageFrame& f, const juce::Array<System>& systems, DrawSystem&& drawSystem)
{
    const float step = systemHeight (f.chart);
    const auto shown = f.linesOnPage (systems.size());

    for (int line = shown.getStart(); line < shown.getEnd(); ++line)
        drawSystem (systems.getReference (line), line, f.contentTop + (float) (line - shown.getStart()) * step);
}

void drawVoiceOf (const Staff& staff, const juce::Array<GlyphItem>& items, const SlotMap& slots, VoiceOpts opts)
{
    auto events = noteEvents (items, slots);
    drawVoice (staff, events, opts);
}

// A bar of a drum or note staff: its box (tinted when selected), section label (as wide as labelRoom at
// most) and time signature. The result is where its notes go: after any time signature, 0.4 spaces in
// from each side.
template <typename BarType>
juce::Range<float> openBar (PageFrame& f, const Staff& staff, const BarType& bar, juce::Rectangle<float> box,
                            float raise, float labelRoom, float x, float width, float meterLead)
{
    f.addBarBox (bar.bar, box, true);

    if (bar.sectionStart)
        sectionLabel (staff, box.getX(), bar.sectionName, {}, raise, labelRoom);

    const float lead = bar.meterChange ? meterLead : 0.0f;

    if (bar.meterChange)
        timeSignature (staff, x + lead / 2.0f + 2.0f, bar.num, bar.den);

    return { x + lead + 0.4f * staff.sp, x + width - 0.4f * staff.sp };
}

// The chord symbols over a bar of notes join the system's row, each over the note its beat starts (a
// chord on the bar's first beat at the bar's start); the row keeps them apart.
void chordSymbols (const NoteBar& bar, float start, juce::Range<float> area, double beats, float y, std::vector<RowChord>& row)
{
    if (bar.chords.isEmpty())
        return;

    const auto slots = slotXs (slotLayout (itemsOf (bar.notes), beats, kStaffSpace), area.getStart(), area.getLength());

    for (const auto& hit : bar.chords)
    {
        float x = start;

        if (hit.beat > 0.0)
        {
            const auto found = slots.find (slotKey (hit.beat));
            x = (found != slots.end() ? found->second : area.getStart() + (float) (hit.beat / beats) * area.getLength())
              - 0.6f * kStaffSpace;
        }

        row.push_back ({ x, y, hit.root, hit.quality, hit.push });
    }
}

// How wide the section label of each bar of a system may be: up to the next label of the system, or
// to its end. A label stands at its bar's box, which for the first bar starts at the line's left edge.
template <typename BarType>
std::vector<float> labelRooms (const juce::Array<BarType>& bars, const System& system, const std::vector<float>& barX,
                               float lineLeft, float end)
{
    std::vector<float> rooms ((size_t) system.count);
    float nextLabel = end;

    for (int j = system.count; j-- > 0;)
    {
        const float x = j == 0 ? lineLeft : barX[(size_t) j];
        rooms[(size_t) j] = nextLabel - kLabelGap - x;

        if (labelled (bars.getReference (system.first + j)))
            nextLabel = x;
    }

    return rooms;
}

// The left edges of the bars of a system whose first bar starts at x, at a scale of their drawn widths.
std::vector<float> barStarts (const System& system, float x, float scale)
{
    std::vector<float> starts;

    for (const float w : system.widths)
    {
        starts.push_back (x);
        x += w * scale;
    }

    return starts;
}

// A tie carried into a system starts just past the clef: the bass part's clef ends 26.4 points into
// the line (its dots), the treble clef sooner; the score's bass clef ends 12.3 points past where it stands.
constexpr float kClefRoom = 28.0f;
constexpr float kScoreClefRoom = 13.3f;
constexpr float kScoreTieRoom = 1.6f;   // staff spaces the score's first notes of a system move for such a tie

// True when the bar's first note continues a tie from the bar before.
bool startsTied (const juce::Array<Note>& notes)
{
    for (const auto& n : notes)
        if (! n.rest)
            return n.tiedFromPrev;

    return false;
}

float partSpacesAbove (Type t)
{
    return t == drumChart ? 6.2f : t == bassPart ? 4.4f : 3.8f;
}

float partSpacesBelow (Type t)
{
    return t == drumChart ? 7.0f : t == bassPart ? 6.2f : 5.2f;
}

} // namespace

void drawDrumBar (const Staff& staff, const DrumBar& bar, float x, float width, double beats, float stemLength)
{
    if (bar.simile)
    {
        repeatSign (staff, x, width);
        return;
    }

    if (bar.hits.size() == 1 && bar.hits.getReference (0).wholeBar)
    {
        wholeBarRest (staff, x, width);
        return;
    }

    auto items = itemsOf (bar.hits);
    const auto slots = slotXs (slotLayout (items, beats, staff.sp), x, width);

    // Hits written without values are shown as eighths beamed by half bars over quarters in the feet.
    const bool unvalued = std::any_of (items.begin(), items.end(), [] (const GlyphItem& i) { return ! i.grace && i.value <= 0; });

    if (unvalued)
    {
        for (auto& item : items)
        {
            item.value = item.feet ? 4 : 8;
            item.beam = item.feet ? -1 : item.beat < beats / 2.0 ? 0 : 1;
        }
    }

    juce::Array<GlyphItem> hands, feet;

    for (const auto& item : items)
        (item.feet ? feet : hands).add (item);

    if (! hands.isEmpty())
        drawVoiceOf (staff, hands, slots, { bar.joined ? 0 : 1, stemLength, x, x + width, 1 });

    if (! feet.isEmpty())
        drawVoiceOf (staff, feet, slots, { 2, stemLength, x, x + width, 0 });
}

void drawNoteBar (const Staff& staff, const juce::Array<Note>& notes, float x, float width, double beats, float stemLength,
                  float entry, OpenTies& carry)
{
    if (notes.isEmpty() || (notes.size() == 1 && notes.getReference (0).rest && notes.getReference (0).value <= 1))
    {
        closeTies (staff, carry, x);
        wholeBarRest (staff, x, width);
        return;
    }

    const auto items = itemsOf (notes);
    const auto slots = slotXs (slotLayout (items, beats, staff.sp), x, width);
    drawVoiceOf (staff, items, slots, { 0, stemLength, entry, x + width, -1, &carry });
}

void drawDrumChart (PageFrame& f)
{
    auto& g = f.g;
    const auto& chart = f.chart;
    const auto systems = systemsFor (chart, f.page);
    const double b0 = defaultBeats (chart.header);
    const float L = f.lineLeft, R = f.right;

    forEachSystemOnPage (f, systems, [&] (const System& system, int index, float top)
    {
        const Staff staff { g, L, top + 7.2f * kStaffSpace, R - L, kStaffSpace };

        openSystem (staff, chart.drumBars.getReference (system.first).bar);
        percussionClef (staff, L + 6.0f);

        float x = L + 22.0f;
        const auto rooms = labelRooms (chart.drumBars, system, barStarts (system, x, 1.0f), L, R);

        for (int j = 0; j < system.count; ++j)
        {
            const auto& bar = chart.drumBars.getReference (system.first + j);
            const float w = system.widths[j];
            const auto box = j == 0 ? juce::Rectangle<float> (L, staff.top - 49.4f, w + 22.0f, 102.6f)
                                    : juce::Rectangle<float> (x, staff.top - 49.4f, w, 102.6f);
            const auto area = openBar (f, staff, bar, box, 6.2f, rooms[(size_t) j], x, w, kMeterLead);
            drawDrumBar (staff, bar, area.getStart(), area.getLength(), barBeats (bar.beats, b0), 3.2f);

            x += w;

            if (j < system.count - 1)
                barline (staff, x, 1.0f);
        }

        systemEnd (staff, index == systems.size() - 1);
    });
}

void drawNotePart (PageFrame& f)
{
    auto& g = f.g;
    const auto& chart = f.chart;
    const auto systems = systemsFor (chart, f.page);
    const double b0 = defaultBeats (chart.header);
    const float L = f.lineLeft, R = f.right, W = R - L;
    const float lift = chordSymbolsLift (chart) * kStaffSpace;   // the room raised chord symbols and high notes take

    forEachSystemOnPage (f, systems, [&] (const System& system, int index, float top)
    {
        const Staff staff { g, L, top + kRoomAboveStaff + lift, W, kStaffSpace };

        openSystem (staff, chart.noteBars.getReference (system.first).bar);

        if (chart.type == melodyPart)
            trebleClef (staff, L + 15.0f);
        else
            bassClef (staff, L + 13.0f);

        const float opening = index == 0 ? kMeterLead : 0.0f;

        if (index == 0)
            timeSignature (staff, L + 42.0f, chart.header.num, chart.header.den);

        // The time signature of the first system takes room; the bars are squeezed to still end at R.
        const float scale = (R - (L + 34.0f + opening)) / (W - 34.0f);
        const float firstX = L + 34.0f + opening;
        float x = firstX;
        OpenTies ties;
        std::vector<RowChord> row;
        std::vector<std::pair<juce::Range<float>, float>> symbolHeights;   // each bar's span and its symbols' y
        const auto rooms = labelRooms (chart.noteBars, system, barStarts (system, firstX, scale), L, R);

        for (int j = 0; j < system.count; ++j)
        {
            const auto& bar = chart.noteBars.getReference (system.first + j);
            const float w = system.widths[j] * scale;
            const auto box = j == 0 ? juce::Rectangle<float> (L, staff.top - 25.84f - lift, (firstX - L) + w, 72.96f + lift)
                                    : juce::Rectangle<float> (x, staff.top - 25.84f - lift, w, 72.96f + lift);
            // Over a push mark the section label rises to stay clear of it, as on the chord chart.
            const bool pushed = std::any_of (bar.chords.begin(), bar.chords.end(), [] (const ChordHit& hit) { return hit.push; });
            const auto area = openBar (f, staff, bar, box, (pushed ? 4.55f : 3.7f) + lift / kStaffSpace, rooms[(size_t) j], x, w,
                                       kMeterLead * scale);

            const float symbolY = staff.top - (kChordSymbolSpaces + chordSymbolLift (bar)) * kStaffSpace;
            chordSymbols (bar, x + 2.0f, area, barBeats (bar.beats, b0), symbolY, row);
            symbolHeights.emplace_back (juce::Range<float> (x, x + w), symbolY);

            drawNoteBar (staff, bar.notes, area.getStart(), area.getLength(), barBeats (bar.beats, b0), 3.4f,
                         j == 0 ? L + kClefRoom : area.getStart(), ties);

            x += w;

            if (j < system.count - 1)
                barline (staff, x, 1.0f);
        }

        closeTies (staff, ties, R - 0.3f * kStaffSpace);

        // A symbol moved or reaching into a later bar stands as high as that bar's notes need.
        auto fits = fitChordRow (row, kStaffSpace, firstX, R, false);

        for (size_t i = 0; i < row.size(); ++i)
            for (const auto& [span, y] : symbolHeights)
                if (span.intersects ({ fits[i].x, fits[i].x + fits[i].width }))
                    row[i].y = juce::jmin (row[i].y, y);

        drawChordRow (g, row, fits, kStaffSpace, false);

        systemEnd (staff, index == systems.size() - 1);
    });
}

void drawScore (PageFrame& f)
{
    auto& g = f.g;
    const auto& chart = f.chart;
    const auto systems = systemsFor (chart, f.page);
    const float L = f.lineLeft, R = f.right;
    const float sp = kScoreStaffSpace;
    const float height = systemHeight (chart);

    const auto meters = scoreMeters (chart);
    std::vector<std::map<int, int>> chordIndex, noteIndex, drumIndex;

    for (const auto& part : chart.parts)
    {
        chordIndex.push_back (firstIndexByBar (part.bars));
        noteIndex.push_back (firstIndexByBar (part.noteBars));
        drumIndex.push_back (firstIndexByBar (part.drumBars));
    }

    forEachSystemOnPage (f, systems, [&] (const System& system, int index, float top)
    {
        juce::Array<float> barX;
        float x = L + 74.0f;

        for (const float w : system.widths)
        {
            barX.add (x);
            x += w;
        }

        float block = top + 36.0f;
        float firstTop = 0.0f, lastBottom = 0.0f;

        for (int p = 0; p < chart.parts.size(); ++p)
        {
            const auto& part = chart.parts.getReference (p);
            const float above = partSpacesAbove (part.type) + notesRiseAbove (part.noteBars, partSpacesAbove (part.type));
            const Staff staff { g, L + 52.0f, block + sp * above, R - (L + 52.0f), sp };
            block = staff.top + sp * partSpacesBelow (part.type);

            if (p == 0)
                firstTop = staff.top;

            lastBottom = staff.bottom();

            g.setColour (ink::black);
            staffLines (staff);
            g.setFont (fonts::label (10.0f));
            g.drawText (part.name, juce::Rectangle<float> (L - 4.0f, staff.top + 4.2f, 46.0f, 21.0f),
                        juce::Justification::centredLeft, true);

            OpenTies ties;
            std::vector<RowChord> row;

            if (part.type == bassPart)
                bassClef (staff, L + 62.0f);
            else if (part.type == drumChart)
                percussionClef (staff, L + 56.0f);

            for (int j = 0; j < system.count; ++j)
            {
                const int n = system.first + j + 1;
                const float bx = barX[j], bw = system.widths[j];
                const auto& meter = meters[(size_t) n - 1];
                const double beats = meter.beats;
                float cx = bx, cw = bw;

                if (p == 0)
                    f.addBarBox (n, j == 0 ? juce::Rectangle<float> (L + 52.0f, top + 15.0f, bw + 22.0f, height)
                                           : juce::Rectangle<float> (bx, top + 15.0f, bw, height), false);

                if (const auto* change = meter.change)
                {
                    timeSignature (staff, bx + 13.0f, change->num, change->den);
                    cx += kMeterLead;
                    cw -= kMeterLead;
                }

                if (part.type == bassPart)
                {
                    const auto found = noteIndex[(size_t) p].find (n);

                    if (found != noteIndex[(size_t) p].end())
                    {
                        // The clef leaves a tie carried into the system no room: the notes make some.
                        const auto& notes = part.noteBars.getReference (found->second).notes;
                        const float tieRoom = j == 0 && startsTied (notes) ? kScoreTieRoom * sp : 0.0f;
                        drawNoteBar (staff, notes, cx + 0.4f * sp + tieRoom, cw - 0.8f * sp - tieRoom, beats, 3.0f,
                                     j == 0 ? L + 62.0f + kScoreClefRoom : cx + 0.4f * sp, ties);
                    }
                }
                else if (part.type == drumChart)
                {
                    const auto found = drumIndex[(size_t) p].find (n);

                    if (found != drumIndex[(size_t) p].end())
                        drawDrumBar (staff, part.drumBars.getReference (found->second),
                                     cx + 0.4f * sp, cw - 0.8f * sp, beats, 2.8f);
                }
                else if (part.type == chordChart)
                {
                    const auto found = chordIndex[(size_t) p].find (n);

                    if (found == chordIndex[(size_t) p].end())
                        continue;

                    const auto& bar = part.bars.getReference (found->second);

                    if (! bar.chords.isEmpty() && bar.chords.getReference (0).hold)
                    {
                        notehead (staff, cx + cw / 2.0f, 4.0f, Head::diamond);
                    }
                    else
                    {
                        const int slashes = juce::jlimit (0, kMaxSlashes, meter.num);

                        for (int i = 0; i < slashes; ++i)
                            rhythmSlash (g, cx + ((float) i + 0.5f) * cw / (float) slashes, staff.y (2.0f), staff.y (6.0f), sp);
                    }

                    for (const auto& hit : bar.chords)
                        row.push_back ({ cx + (float) (hit.beat / beats) * cw + 1.0f, staff.top - 0.9f * sp, hit.root, hit.quality, hit.push });
                }
            }

            closeTies (staff, ties, R - 0.3f * sp);

            // A push mark follows its chord: over it, it would run into the section names above.
            drawChordRow (g, row, fitChordRow (row, sp, barX[0], R, true), sp, true);
        }

        g.setColour (ink::black);

        if (! chart.parts.isEmpty())
        {
            g.fillRect (juce::Rectangle<float> (L + 45.0f, firstTop, 2.6f, lastBottom - firstTop));
            g.fillRect (juce::Rectangle<float> (L + 45.0f, firstTop, 8.0f, 2.0f));
            g.fillRect (juce::Rectangle<float> (L + 45.0f, lastBottom - 2.0f, 8.0f, 2.0f));
            g.drawLine (L + 52.0f, firstTop, L + 52.0f, lastBottom, 1.5f);

            for (int j = 0; j < system.count; ++j)
            {
                const float end = barX[j] + system.widths[j];
                g.drawLine (end, firstTop, end, lastBottom, j == system.count - 1 ? 1.5f : 0.9f);
            }

            if (index == systems.size() - 1)
                g.fillRect (juce::Rectangle<float> (R - 2.6f, firstTop, 3.2f, lastBottom - firstTop));
        }

        g.setColour (ink::soft);
        g.setFont (chartFont (kNumberFamilies, 9.0f, juce::Font::plain));
        g.drawText (juce::String (system.first + 1), juce::Rectangle<float> (L - 4.0f, top + 34.0f, 40.0f, 12.0f),
                    juce::Justification::centredLeft, true);

        // Section names stand 3 points clear of the chord symbols over a first staff of chords.
        g.setColour (ink::black);
        g.setFont (fonts::label (10.0f));

        for (const auto& section : chart.sections)
        {
            const int j = section.bar - (system.first + 1);

            if (juce::isPositiveAndBelow (j, system.count))
                g.drawText (section.name, juce::Rectangle<float> (barX[j] + 2.0f, top + 31.0f, system.widths[j], 14.0f),
                            juce::Justification::centredLeft, true);
        }
    });
}

} // namespace ChartRenderer
