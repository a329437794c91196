/*
 * Turns a bar's laid-out onsets into music notation: heads, rests, stems, flags, beams, grace
 * notes, accents, tuplets and ties. slotXs gives each onset key an x position, noteEvents merges
 * the items that share a key into one event, and drawVoice draws those events through a
 * short-lived Voice. Stem ends, beam lines and rest positions are written back into the events
 * while drawing, and the tuplet step reads them, so stems and rests must come before tuplets. Ties
 * that leave a bar wait in the caller's carry list until the next bar's drawVoice or closeTies
 * draws them and empties it.
 */
#include "ChartNotation.h"

#include "ChartFonts.h"
#include "ChartRenderer.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace ChartRenderer
{

namespace
{

using Point = juce::Point<float>;

// Strokes with curved joins and rounded ends, as rests, accents and grace slurs are drawn.
juce::PathStrokeType roundStroke (float thickness)
{
    return { thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}

// The filled crescent of ties and slurs from (xs, y) to (xe, y), bulging toward d (+1 down, -1 up).
void crescent (juce::Graphics& g, float xs, float xe, float y, float outer, float inner)
{
    // A cubic whose two control points lie at the same offset reaches three quarters of it. With
    // outer 1.25 and inner 0.95 staff spaces the edges peak at about 0.94 and 0.71, so the middle
    // is some 0.23 thick and both ends taper to a point.
    const float l = xe - xs;
    juce::Path p;
    p.startNewSubPath (xs, y);
    p.cubicTo (xs + 0.28f * l, y + outer, xe - 0.28f * l, y + outer, xe, y);
    p.cubicTo (xe - 0.28f * l, y + inner, xs + 0.28f * l, y + inner, xs, y);
    p.closeSubPath();
    g.fillPath (p);
}

// A tie from xs to xe at a head's staff position, under the head when its stem goes up, else over it.
// A short tie (between close notes, or a half tie at a line break) is flatter than a long one, so that
// it still reads as a tie and not as an accent over the head.
void tieArc (const Staff& staff, float xs, float xe, int pos, bool up)
{
    const float sp = staff.sp;

    // This also drops spans that are negative, where the end would lie left of the start.
    if (xe - xs < 0.6f * sp)
        return;

    const float d = up ? 1.0f : -1.0f;
    // Height follows length: a span of 2 spaces gives 0.6, and one of 5 would give 1.5 but is held
    // at 1.25. The floor of 0.55 keeps the inner edge (rise less 0.3) bulging the same way as the
    // outer one.
    const float rise = juce::jlimit (0.55f, 1.25f, 0.3f * (xe - xs) / sp);
    crescent (staff.g, xs, xe, staff.y ((float) pos) + 0.62f * d * sp, rise * d * sp, (rise - 0.3f) * d * sp);
}

// The event's head of the pitch a tie comes from, or its first head.
const VoiceHead& headOfPitch (const VoiceEvent& e, int pitch)
{
    // When two heads share the pitch the first one wins. The event must have at least one head,
    // which the tie code ensures by leaving out events without any.
    for (const auto& h : e.heads)
        if (h.pitch == pitch)
            return h;

    return e.heads.getReference (0);
}

// The written value, beam and tuplet of an onset come from one of its notes.
void takeRhythm (VoiceEvent& e, const GlyphItem& item)
{
    e.value = item.value;
    e.dots = item.dots;
    e.beam = item.beam;
    e.tuplet = item.tuplet;
    e.tupletIndex = item.tupletIndex;
}

int flagCount (int value)
{
    // Serves flags, beam levels and the hooks of rests alike: 8 gives 1, 16 gives 2, 32 and beyond
    // give 3, and a quarter or longer gives 0.
    return value >= 32 ? 3 : value >= 16 ? 2 : value >= 8 ? 1 : 0;
}

int highestPos (const VoiceEvent& e)
{
    // Staff positions grow upward, one per line or space, while y grows downward. The event must
    // have a head to start from.
    int pos = e.heads.getReference (0).staffPos;

    for (const auto& h : e.heads)
        pos = juce::jmax (pos, h.staffPos);

    return pos;
}

int lowestPos (const VoiceEvent& e)
{
    int pos = e.heads.getReference (0).staffPos;

    for (const auto& h : e.heads)
        pos = juce::jmin (pos, h.staffPos);

    return pos;
}

// Up when the heads sit below the middle line on average; the option overrides.
bool stemsUp (const juce::Array<const VoiceEvent*>& events, int option)
{
    // 1 forces stems up, any other option from 0 on forces them down, and a negative one leaves
    // the choice to the heads.
    if (option >= 0)
        return option == 1;

    // The average is over heads, not events, so a chord of three weighs three times as much as a
    // single note. Heads at 2 and 5 average 3.5 and go up; an average of exactly 4, the middle
    // line, goes down; no heads at all goes up.
    double sum = 0.0;
    int count = 0;

    for (const auto* e : events)
        for (const auto& h : e->heads)
        {
            sum += h.staffPos;
            ++count;
        }

    return count == 0 || sum / count < 4.0;
}

bool stemsUp (const VoiceEvent& e, int option)
{
    return stemsUp (juce::Array<const VoiceEvent*> { &e }, option);
}

// A sounding onset whose value takes a stem (half or shorter).
bool stemmed (const VoiceEvent& e)
{
    return ! e.rest && ! e.heads.isEmpty() && e.value >= 2;
}

// The events grouped by an id (skipping those without one, id < 0), the groups in order of first use.
template <typename EventPtr, typename Events, typename IdOf>
std::vector<juce::Array<EventPtr>> groupsById (Events& events, IdOf&& idOf)
{
    // Maps an id to its group's place in the vector. emplace leaves an id that is already there
    // alone, and its second result tells whether a new group has to be opened.
    std::map<int, size_t> indexOf;
    std::vector<juce::Array<EventPtr>> groups;

    for (auto& e : events)
    {
        const int id = idOf (e);

        if (id < 0)
            continue;

        const auto found = indexOf.emplace (id, groups.size());

        if (found.second)
            groups.emplace_back();

        // The groups hold pointers into the caller's container, so it must not grow, shrink or be
        // reordered while they are in use.
        groups[found.first->second].add (&e);
    }

    return groups;
}

// Drawing state for one drawVoice call. It keeps references to the staff and the options, so both
// must outlive it, and lengths inside are multiples of sp.
struct Voice
{
    const Staff& staff;
    const VoiceOpts& opts;
    juce::Graphics& g;
    const float sp;
    // Accent positions gathered while stems and beams are placed, since an accent's height depends
    // on where its stem ends; drawAccents then draws them together.
    juce::Array<Point> accents;

    Voice (const Staff& s, const VoiceOpts& o) : staff (s), opts (o), g (s.g), sp (s.sp) {}

    float y (float pos) const { return staff.y (pos); }

    // The centre is in drawing coordinates, but the radius is a multiple of sp.
    void dot (float cx, float cy, float radius)
    {
        g.fillEllipse (cx - radius * sp, cy - radius * sp, 2.0f * radius * sp, 2.0f * radius * sp);
    }

    // Two passes: the first finds the height at which all grace stems end, the second draws heads
    // and stems up to it. Without graces nothing is drawn.
    void graces (const VoiceEvent& e)
    {
        const int n = e.graces.size();
        const float scale = 0.62f;
        float top = 0.0f;

        // A head of the event above a grace note, within the reach of the grace's stem and slash, moves
        // the graces further left.
        float clear = 0.0f;

        for (const auto& grace : e.graces)
            for (const auto& h : e.heads)
                if (h.staffPos > grace.staffPos && h.staffPos <= grace.staffPos + 6)
                    clear = 0.7f;
        float firstStem = 0.0f, lastStem = 0.0f, firstX = 0.0f;

        for (int i = 0; i < n; ++i)
        {
            const auto& grace = e.graces.getReference (i);
            const float gy = y ((float) grace.staffPos) - 2.3f * sp;
            // The smallest y is the highest point, so the stems share the end that lies 2.3 spaces
            // above the highest grace note.
            top = i == 0 ? gy : juce::jmin (top, gy);
        }

        for (int i = 0; i < n; ++i)
        {
            const auto& grace = e.graces.getReference (i);
            // Graces are laid out leftward from the main note, the last one nearest. Three of them
            // stand 2.9, 2.05 and 1.2 spaces before it, or 3.6, 2.75 and 1.9 when clear is 0.7.
            const float gx = e.x - (1.2f + clear + 0.85f * (float) (n - 1 - i)) * sp;
            const float gy = y ((float) grace.staffPos);

            ledgerLines (staff, gx, grace.staffPos);

            if (grace.cross)
            {
                const float d = 0.46f * scale * sp;
                g.drawLine (gx - d, gy - d, gx + d, gy + d, 0.15f * sp);
                g.drawLine (gx - d, gy + d, gx + d, gy - d, 0.15f * sp);
            }
            else
            {
                juce::Path head;
                head.addEllipse (-0.63f * scale * sp, -0.44f * scale * sp, 1.26f * scale * sp, 0.88f * scale * sp);
                head.applyTransform (juce::AffineTransform::rotation (-0.37f).translated (gx, gy));
                g.fillPath (head);
            }

            const float stemX = gx + scale * 0.58f * sp;
            g.drawLine (stemX, gy, stemX, top, 0.1f * sp);

            if (i == 0)
            {
                firstStem = stemX;
                firstX = gx;
            }

            lastStem = stemX;
        }

        // A lone grace note gets a slash through its stem; several are joined by two beams, as
        // sixteenths are.
        if (n == 1)
        {
            g.drawLine (firstStem - 0.5f * sp, top + 1.05f * sp, firstStem + 0.5f * sp, top + 0.45f * sp, 0.12f * sp);
        }
        else if (n > 1)
        {
            g.fillRect (juce::Rectangle<float> (firstStem, top, lastStem - firstStem, 0.32f * sp));
            g.fillRect (juce::Rectangle<float> (firstStem, top + 0.5f * sp, lastStem - firstStem, 0.32f * sp));
        }

        const float x1 = firstX + 0.35f * sp;
        const float x2 = e.x - 0.55f * sp;

        // The slur needs 0.6 spaces of room. A lone grace 1.2 spaces before the note leaves only
        // 0.3 and gets none; two graces leave 1.15 and get one. The n > 0 test matters because
        // firstX is still 0 when there were no graces.
        if (n > 0 && x2 - x1 >= 0.6f * sp)
            crescent (g, x1, x2, y ((float) e.graces.getReference (0).staffPos) + 0.62f * sp, 1.25f * sp, 0.95f * sp);
    }

    // The event's heads, a head a step from one on the stem's usual side going to the other side of
    // the stem (above it when the stem goes up, below it when down), as seconds are written.
    void heads (const VoiceEvent& e, bool up)
    {
        juce::Array<const VoiceHead*> order;

        for (const auto& h : e.heads)
            order.add (&h);

        // Sorted from the stem's far end toward its tip, so the first head keeps the usual side
        // and later ones are judged against their neighbour.
        std::stable_sort (order.begin(), order.end(), [up] (const VoiceHead* a, const VoiceHead* b) {
            return up ? a->staffPos < b->staffPos : a->staffPos > b->staffPos;
        });

        const VoiceHead* previous = nullptr;
        bool previousMoved = false;

        for (const auto* h : order)
        {
            // A head next to one that has moved stays put, so a cluster alternates: with the stem
            // up, positions 3, 4, 5 leave 3 and 5 in place and move 4.
            const bool moved = previous != nullptr && ! previousMoved && std::abs (h->staffPos - previous->staffPos) == 1;
            // 1.16 is twice the stem's offset of 0.58, so a moved head mirrors the usual one
            // across the stem.
            head (e, *h, moved ? (up ? 1.16f : -1.16f) * sp : 0.0f);
            previous = h;
            previousMoved = moved;
        }
    }

    void head (const VoiceEvent& e, const VoiceHead& h, float shift)
    {
        const float x = e.x + shift;
        const float cy = y ((float) h.staffPos);

        accidentalFor (g, h.accidental, x - 1.35f * sp, cy, sp);
        ledgerLines (staff, x, h.staffPos);
        notehead (staff, x, (float) h.staffPos, h.cross ? Head::cross : h.open ? Head::open : Head::filled);

        if (h.ghost)
        {
            for (const float side : { -1.0f, 1.0f })
            {
                juce::Path arc;
                arc.startNewSubPath (x + side * 0.83f * sp, cy - 0.75f * sp);
                arc.quadraticTo (x + side * 1.23f * sp, cy, x + side * 0.83f * sp, cy + 0.75f * sp);
                g.strokePath (arc, roundStroke (0.12f * sp));
            }
        }

        // Setting the lowest bit lifts a dot from a line (even position) into the space above, 4
        // to 5, and leaves one already in a space where it is.
        if (e.dots != 0)
            dot (x + 1.05f * sp, y ((float) (h.staffPos | 1)), 0.2f);
    }

    void rest (VoiceEvent& e)
    {
        static constexpr float wholeAt[] = { 6.0f, 8.0f, 2.0f };
        static constexpr float halfAt[] = { 4.0f, 8.0f, 2.0f };
        static constexpr float centreAt[] = { 4.0f, 7.0f, -1.0f };   // the feet's rests clear of the snare

        // Clamping keeps the index inside the three tables: 0 is the place for a voice alone, 1
        // sits higher and 2 lower, so that two voices' rests keep apart.
        const int mode = juce::jlimit (0, 2, opts.mode);
        const float x = e.x;
        const float c = y (centreAt[mode]);
        // Kept for the tuplet bracket, which has to clear the rest. It is the centre position even
        // for the whole and half rests, which take their height from the other tables.
        e.restPos = centreAt[mode];

        if (e.value <= 1)
        {
            // A whole rest hangs below its line, so the line is the top edge of the block; the
            // half rest further down stands on its line instead.
            const float top = y (wholeAt[mode]);
            g.fillRect (juce::Rectangle<float> (x - 0.7f * sp, top, 1.4f * sp, 0.5f * sp));

            if (e.dots != 0)
                dot (x + 1.05f * sp, top + 0.25f * sp, 0.2f);

            return;
        }

        if (e.value == 2)
        {
            const float line = y (halfAt[mode]);
            g.fillRect (juce::Rectangle<float> (x - 0.7f * sp, line - 0.5f * sp, 1.4f * sp, 0.5f * sp));

            if (e.dots != 0)
                dot (x + 1.05f * sp, line - 0.25f * sp, 0.2f);

            return;
        }

        if (e.value < 8)
        {
            juce::Path p;
            p.startNewSubPath (x - 0.3f * sp, c - 1.4f * sp);
            p.lineTo (x + 0.42f * sp, c - 0.5f * sp);
            p.lineTo (x - 0.28f * sp, c + 0.22f * sp);
            p.lineTo (x + 0.42f * sp, c + 1.0f * sp);
            p.quadraticTo (x - 0.55f * sp, c + 0.85f * sp, x - 0.05f * sp, c + 1.55f * sp);
            g.strokePath (p, roundStroke (0.34f * sp));
        }
        else
        {
            const int hooks = flagCount (e.value);
            const Point top (x + 0.45f * sp, c - 0.55f * sp);
            // Each hook beyond the first makes the stroke longer and shifts its foot left: one
            // hook ends 1.1 spaces below c, two end 1.8 below.
            const Point foot (x - (0.15f + 0.25f * (float) (hooks - 1)) * sp, c + (1.1f + 0.7f * (float) (hooks - 1)) * sp);
            g.drawLine ({ top, foot }, 0.16f * sp);

            for (int k = 0; k < hooks; ++k)
            {
                const float hy = top.y + 0.7f * (float) k * sp;
                // Fraction of the slanted stroke at this hook's height, which puts the hook's end
                // on the stroke. For a sixteenth the second hook is 0.7 of 2.35 spaces down, so t
                // is about 0.3. The foot is at least 1.65 spaces below the top, so the divisor is
                // not zero.
                const float t = (hy - top.y) / (foot.y - top.y);
                const Point p (top.x + t * (foot.x - top.x), hy);
                const Point centre (p.x - 0.75f * sp, p.y + 0.15f * sp);

                dot (centre.x, centre.y, 0.24f);
                juce::Path hook;
                hook.startNewSubPath (centre);
                hook.quadraticTo (centre.x + 0.45f * sp, centre.y + 0.42f * sp, p.x, p.y);
                g.strokePath (hook, roundStroke (0.13f * sp));
            }
        }

        if (e.dots != 0)
            dot (x + 1.05f * sp, c - 0.5f * sp, 0.2f);
    }

    // Where a stem of the given direction would end: the stem length beyond the outermost head.
    float naturalEnd (const VoiceEvent& e, bool up) const
    {
        return up ? y ((float) highestPos (e)) - opts.stemLength * sp
                  : y ((float) lowestPos (e)) + opts.stemLength * sp;
    }

    // Records the direction before asking stemX, which reads it from the event. The line starts at
    // the head farthest from the tip so that it passes every head of a chord.
    void stem (VoiceEvent& e, bool up, float end)
    {
        e.hasStem = true;
        e.stemUp = up;
        e.stemEnd = end;
        const float x = stemX (e);
        g.drawLine (x, y ((float) (up ? lowestPos (e) : highestPos (e))), x, end, 0.13f * sp);
    }

    float stemX (const VoiceEvent& e) const
    {
        // Valid only once stem has stored the event's direction; the stem is right of the head
        // when up and left of it when down.
        return e.x + (e.stemUp ? 0.58f : -0.58f) * sp;
    }

    void single (VoiceEvent& e)
    {
        const bool up = stemsUp (e, opts.stem);
        const float end = naturalEnd (e, up);
        stem (e, up, end);

        // Points from the stem's tip back toward the heads, the way flags hang, so one set of
        // curve numbers serves both directions.
        const float d = up ? 1.0f : -1.0f;
        const float sx = stemX (e);

        // Halves and quarters get no flag. Further flags start 0.75 spaces nearer the heads each
        // time.
        for (int k = 0; k < flagCount (e.value); ++k)
        {
            const float b = end + 0.75f * (float) k * d * sp;
            juce::Path flag;
            flag.startNewSubPath (sx, b);
            flag.cubicTo (sx + 0.1f * sp, b + 0.95f * d * sp, sx + 1.15f * sp, b + 1.3f * d * sp, sx + 0.95f * sp, b + 2.55f * d * sp);
            flag.cubicTo (sx + 1.05f * sp, b + 1.65f * d * sp, sx + 0.4f * sp, b + 1.35f * d * sp, sx, b + 0.85f * d * sp);
            flag.closeSubPath();
            g.fillPath (flag);
        }

        if (e.accent)
            accents.add ({ e.x, end + (up ? -1.0f : 1.0f) * sp });
    }

    void beamGroup (juce::Array<VoiceEvent*> group)
    {
        // Orders only this copy of the pointers; the events themselves are shared, so the stem
        // data set below reaches the caller.
        std::stable_sort (group.begin(), group.end(), [] (const VoiceEvent* a, const VoiceEvent* b) { return a->x < b->x; });

        juce::Array<const VoiceEvent*> members;

        for (auto* e : group)
            members.add (e);

        const bool up = stemsUp (members, opts.stem);
        float beamY = 0.0f;

        for (int i = 0; i < group.size(); ++i)
        {
            const float end = naturalEnd (*group.getUnchecked (i), up);
            // The beam is level and takes the end farthest from the heads, so no stem is shorter
            // than the option's length. With a length of 24 and top heads at y 50 and 60, stems up
            // would end at 26 and 36; the beam lies at 26 and the second stem grows to 34.
            beamY = i == 0 ? end : up ? juce::jmin (beamY, end) : juce::jmax (beamY, end);
        }

        // All stems are set before the beam is drawn, because its ends come from stemX.
        for (auto* e : group)
        {
            stem (*e, up, beamY);
            e->beamY = beamY;
        }

        const float thickness = 0.5f * sp;
        const float first = stemX (*group.getFirst());
        const float last = stemX (*group.getLast());
        // beamY is the beam's outer edge and the thickness goes toward the heads, so stem tips do
        // not stick out.
        g.fillRect (juce::Rectangle<float> (first, up ? beamY : beamY - thickness, last - first, thickness));

        for (int j = 0; j < group.size(); ++j)
        {
            const int f = flagCount (group.getUnchecked (j)->value);
            const float sx = stemX (*group.getUnchecked (j));

            // Level 0 is the beam across the whole group drawn above, so only the further levels
            // of sixteenths and shorter are left.
            for (int k = 1; k < f; ++k)
            {
                const float by = up ? beamY + 0.75f * (float) k * sp : beamY - 0.75f * (float) k * sp - thickness;

                // A level runs to the next note when that note has it too. If only the previous
                // note has it, its own pass has already drawn the piece. Otherwise a stub is
                // drawn, rightward on the first note and leftward on others: in a dotted eighth
                // and sixteenth, the sixteenth gets a stub to its left.
                if (j + 1 < group.size() && flagCount (group.getUnchecked (j + 1)->value) > k)
                    g.fillRect (juce::Rectangle<float> (sx, by, stemX (*group.getUnchecked (j + 1)) - sx, thickness));
                else if (j > 0 && flagCount (group.getUnchecked (j - 1)->value) > k)
                    continue;
                else if (j == 0)
                    g.fillRect (juce::Rectangle<float> (sx, by, 0.95f * sp, thickness));
                else
                    g.fillRect (juce::Rectangle<float> (sx - 0.95f * sp, by, 0.95f * sp, thickness));
            }
        }

        for (const auto* e : group)
            if (e->accent)
                accents.add ({ e->x, beamY + (up ? -1.0f : 1.0f) * sp });
    }

    void drawAccents()
    {
        g.setColour (ink::mark);

        for (const auto a : accents)
        {
            juce::Path wedge;
            wedge.startNewSubPath (a.x - 0.65f * sp, a.y - 0.45f * sp);
            wedge.lineTo (a.x + 0.55f * sp, a.y);
            wedge.lineTo (a.x - 0.65f * sp, a.y + 0.45f * sp);
            g.strokePath (wedge, roundStroke (0.2f * sp));
        }

        // Tuplets and ties are drawn after the accents and set no colour of their own, so black
        // must be restored here.
        g.setColour (ink::black);
    }

    void tuplet (juce::Array<const VoiceEvent*> group)
    {
        std::stable_sort (group.begin(), group.end(), [] (const VoiceEvent* a, const VoiceEvent* b) { return a->x < b->x; });

        // The number comes from the leftmost event of the group; 0 or less means that nothing is
        // drawn.
        const int number = group.getFirst()->tuplet;

        if (number <= 0)
            return;

        juce::Array<const VoiceEvent*> notes;
        bool onlyNotes = true, oneBeam = true;

        for (const auto* e : group)
        {
            if (e->rest)
                onlyNotes = false;
            else
                notes.add (e);

            // Stemmed events that share a beam id form one beamed group, so their beam line is known.
            oneBeam = oneBeam && e->hasStem && e->beam >= 0 && e->beam == group.getFirst()->beam;
        }

        // The number goes on the stems' side, above when they point up. A group of rests alone
        // counts as stems up unless the option says otherwise.
        const float d = stemsUp (notes, opts.stem) ? -1.0f : 1.0f;
        const float x0 = group.getFirst()->x - 0.5f * sp;
        const float x1 = group.getLast()->x + 0.7f * sp;
        const float mid = (x0 + x1) / 2.0f;
        // The bracket is left out only when a single beam already shows the group: two or more
        // notes, no rests, one beam id.
        const bool bracket = ! (onlyNotes && group.size() >= 2 && oneBeam);
        float ty = 0.0f;

        if (! bracket)
        {
            ty = group.getFirst()->beamY + 1.35f * d * sp;
        }
        else
        {
            for (int i = 0; i < group.size(); ++i)
            {
                const auto* e = group.getUnchecked (i);
                // The outer limit of each event on the bracket's side: 1.6 spaces from a rest's
                // centre, the tip of a stem, or 1.2 spaces from a stemless head. The farthest of
                // them sets the height, and one more space keeps the bracket clear.
                const float edge = e->rest ? y (e->restPos) + 1.6f * d * sp
                                 : e->hasStem ? e->stemEnd
                                 : ! e->heads.isEmpty() ? y ((float) e->heads.getReference (0).staffPos) + 1.2f * d * sp
                                                        : y (4.0f) + 1.2f * d * sp;
                ty = i == 0 ? edge : d < 0.0f ? juce::jmin (ty, edge) : juce::jmax (ty, edge);
            }

            ty += d * sp;
        }

        const auto font = chartFont (kSerifFamilies, 1.35f * sp, juce::Font::italic);
        const auto text = juce::String (number);
        const float w = textWidth (font, text);
        g.setFont (font);
        g.drawText (text, juce::Rectangle<float> (w + 2.0f, 1.8f * sp).withCentre ({ mid, ty }),
                    juce::Justification::centred, false);

        if (bracket)
        {
            // The line is broken around the number, 0.4 spaces to each side of its width, and the
            // end hooks turn back toward the notes.
            g.drawLine (x0, ty, mid - w / 2.0f - 0.4f * sp, ty, 0.11f * sp);
            g.drawLine (mid + w / 2.0f + 0.4f * sp, ty, x1, ty, 0.11f * sp);
            g.drawLine (x0, ty, x0, ty - 0.7f * d * sp, 0.11f * sp);
            g.drawLine (x1, ty, x1, ty - 0.7f * d * sp, 0.11f * sp);
        }
    }

    void tie (float xs, float xe, int pos, bool up)
    {
        tieArc (staff, xs, xe, pos, up);
    }

    // Where a tie leaving the event starts: beside its head, or past its dot.
    float tieStart (const VoiceEvent& e) const
    {
        // A dot reaches to 1.25 spaces right of the note (centre 1.05, radius 0.2), so a start at
        // 1.45 leaves a small gap.
        return e.x + (e.dots != 0 ? 1.45f : 0.55f) * sp;
    }

    // Where a tie ends at a head: beside it, or before the accidental it carries.
    float tieEnd (const VoiceEvent& e, const VoiceHead& h) const
    {
        // Accidentals are centred 1.35 spaces before the head, so the tie stops at 2.0 to stay
        // left of them.
        return e.x - (h.accidental.isNotEmpty() ? 2.0f : 0.55f) * sp;
    }

    void ties (const juce::Array<VoiceEvent>& events)
    {
        // Rests and events without heads are left out, so the next note in this list is the next
        // sounding one in time order.
        juce::Array<const VoiceEvent*> notes;

        for (const auto& e : events)
            if (! e.rest && ! e.heads.isEmpty())
                notes.add (&e);

        // Ties the bar before left open that no first note takes end at the barline.
        if (opts.carry != nullptr && (notes.isEmpty() || ! notes.getFirst()->tiedFromPrev))
            closeTies (staff, *opts.carry, opts.left);

        for (int i = 0; i < notes.size(); ++i)
        {
            const auto& e = *notes.getUnchecked (i);
            const bool up = stemsUp (e, opts.stem);

            // The arc into the first note is drawn before any tie leaves it, which may leave the bar too.
            if (i == 0 && e.tiedFromPrev)
                tieIn (e, up);

            if (e.tieToNext)
            {
                if (i + 1 < notes.size())
                {
                    const auto& next = *notes.getUnchecked (i + 1);

                    for (const auto& h : e.heads)
                    {
                        const auto& to = headOfPitch (next, h.pitch);
                        tie (tieStart (e), tieEnd (next, to), to.staffPos, up);
                    }
                }
                else if (opts.carry != nullptr)
                {
                    // The last note's ties have no target yet. Start, position, pitch and side are
                    // stored, and the next bar's call finishes them.
                    for (const auto& h : e.heads)
                        opts.carry->add ({ tieStart (e), h.staffPos, h.pitch, up });
                }
                else
                {
                    // With no carry list, a half tie runs 0.95 spaces past the voice's right edge
                    // to show that the note goes on.
                    for (const auto& h : e.heads)
                        tie (tieStart (e), opts.right + 0.95f * sp, h.staffPos, up);
                }
            }
        }
    }

    // One arc from the note before the barline, on the side that note's stem left free; with none
    // carried (at the start of a system) the tie starts again at the voice's left edge.
    void tieIn (const VoiceEvent& e, bool up)
    {
        if (opts.carry != nullptr && ! opts.carry->isEmpty())
        {
            for (const auto& t : *opts.carry)
            {
                const auto& to = headOfPitch (e, t.pitch);
                // The arc ends at the height of the head with the same pitch, which may be written
                // on another position. When the note has no such pitch, headOfPitch returned its
                // first head, and the arc keeps the height it started from.
                tie (t.x, tieEnd (e, to), to.pitch == t.pitch ? to.staffPos : t.staffPos, t.up);
            }

            // Emptied here so that afterwards the list holds only the ties this bar leaves open
            // itself.
            opts.carry->clearQuick();
            return;
        }

        for (const auto& h : e.heads)
            tie (opts.left, tieEnd (e, h), h.staffPos, up);
    }
};


} // namespace

void closeTies (const Staff& staff, OpenTies& open, float x)
{
    for (const auto& t : open)
        tieArc (staff, t.x, x, t.staffPos, t.up);

    open.clearQuick();
}

void accidentalFor (juce::Graphics& g, const juce::String& text, float x, float y, float size)
{
    if (text.isEmpty())
        return;

    if (text == "n")
        naturalSign (g, x, y, size);
    else
        accidental_ (g, x, y, size, text.startsWith ("#"));
}

SlotMap slotXs (const SlotLayout& layout, float barX, float barWidth)
{
    SlotMap map;
    // The fixed room before the first onset may take at most half of a narrow bar; the rest is
    // shared among the onsets.
    const float start = juce::jmin (layout.clear, 0.5f * barWidth);
    // Scales the layout after its start to the room left. With barX 100, width 90, start 20, clear
    // 10 and total 100 the step is 80 / 80 = 1, so a slot at 20 lands at 110 and one at 60 at 150.
    // The floor of 1 avoids a division by zero for an empty layout.
    const float step = (barWidth - start) / juce::jmax (layout.total - layout.start, 1.0f);

    for (const auto& slot : layout.slots)
        map[slotKey (slot.beat)] = barX + start + step * (slot.x - layout.start);

    return map;
}

// Builds one event for each onset key, in time order because the map is sorted by key. Beams,
// tuplets and ties all work on these events.
juce::Array<VoiceEvent> noteEvents (const juce::Array<GlyphItem>& items, const SlotMap& slots)
{
    std::map<int, VoiceEvent> byKey;

    for (const auto& item : items)
    {
        // Whole keys let onsets that differ by a rounding error meet: beats 0.3333 and 1/3 both
        // give 32.
        const int key = slotKey (item.beat);
        auto found = byKey.find (key);

        if (found == byKey.end())
        {
            VoiceEvent e;
            const auto x = slots.find (key);
            // The slots must come from the same bar's layout; an onset with no slot is placed at x
            // 0.
            e.x = x != slots.end() ? x->second : 0.0f;
            e.beat = key / 96.0;
            e.rest = item.rest;
            takeRhythm (e, item);
            found = byKey.emplace (key, std::move (e)).first;
        }

        auto& e = found->second;

        if (item.grace)
        {
            // A grace note joins the event it leads into without adding a head, flag or tie to it.
            e.graces.add ({ item.staffPos, item.xHead });
            continue;
        }

        if (item.rest)
            continue;

        // Replaces the values taken when the event was opened, which matters when a grace note
        // came first. A note with value 0 or less leaves them as they are.
        if (item.value > 0)
            takeRhythm (e, item);

        // Heads are open for values below 3, the whole and the half.
        e.heads.add ({ item.staffPos, item.xHead, item.value < 3, item.ghost, item.accidental, item.pitch });
        // One accented or tied note marks the whole onset.
        e.accent = e.accent || item.accent;
        e.tieToNext = e.tieToNext || item.tieToNext;
        e.tiedFromPrev = e.tiedFromPrev || item.tiedFromPrev;
    }

    juce::Array<VoiceEvent> events;

    for (auto& [key, e] : byKey)
        events.add (std::move (e));

    return events;
}

// Needs the events in time order, as noteEvents returns them, and fills in their stem, beam and
// rest fields. An empty bar draws no notes but still closes the ties carried into it.
void drawVoice (const Staff& staff, juce::Array<VoiceEvent>& events, const VoiceOpts& opts)
{
    Voice voice (staff, opts);

    // Stems of single notes and of beam groups that hold one note; groups in order of first use. The
    // stems' directions are known before the heads are drawn, which sit by them.
    const auto beams = groupsById<VoiceEvent*> (events, [] (const VoiceEvent& e) { return stemmed (e) ? e.beam : -1; });
    // Both maps are keyed by beam id and count only stemmed events, so a rest or whole note
    // carrying the id does not make a group larger.
    std::map<int, int> beamSize;
    std::map<int, bool> beamUp;

    for (const auto& group : beams)
    {
        beamSize[group.getFirst()->beam] = group.size();
        juce::Array<const VoiceEvent*> members;

        for (const auto* e : group)
            members.add (e);

        // Taken from all heads of the group, as beamGroup does later, so seconds are shifted to
        // suit the stem that the group will get.
        beamUp[group.getFirst()->beam] = stemsUp (members, opts.stem);
    }

    for (auto& e : events)
    {
        if (e.rest)
        {
            voice.rest (e);
        }
        else if (! e.heads.isEmpty())
        {
            voice.graces (e);
            const bool grouped = stemmed (e) && e.beam >= 0 && beamSize[e.beam] >= 2;
            voice.heads (e, grouped ? beamUp[e.beam] : stemsUp (e, opts.stem));
        }
    }

    // A note alone in its beam group has nothing to join, so it gets flags like an unbeamed one.
    for (auto& e : events)
        if (stemmed (e) && (e.beam < 0 || beamSize[e.beam] == 1))
            voice.single (e);

    for (const auto& group : beams)
        if (group.size() >= 2)
            voice.beamGroup (group);

    // Whole notes have no stem to place an accent by, so it goes 1.6 spaces above the highest
    // head. This must come before drawAccents, which draws what has been gathered so far.
    for (const auto& e : events)
        if (! e.rest && ! e.heads.isEmpty() && e.value < 2 && e.accent)
            voice.accents.add ({ e.x, staff.y ((float) highestPos (e)) - 1.6f * staff.sp });

    voice.drawAccents();

    // A const view makes the grouping below yield pointers to const, as tuplet takes them.
    const juce::Array<VoiceEvent>& drawn = events;

    // Rests count in a tuplet, so unlike the beams this groups by index alone. It must follow the
    // rests and stems, whose positions it reads.
    for (const auto& group : groupsById<const VoiceEvent*> (drawn, [] (const VoiceEvent& e) { return e.tupletIndex; }))
        voice.tuplet (group);

    voice.ties (events);
}

} // namespace ChartRenderer
