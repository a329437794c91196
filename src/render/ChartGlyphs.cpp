/*
 * Draws the staff, the music signs and the chord symbols of a chart page. Staff glyphs take their
 * height from Staff::y and most of their measures from the staff space, while chord symbols move a
 * pen from left to right and return where it stops. Measuring a chord symbol runs the same drawing
 * code on a scratch image, so the measured and the drawn width cannot drift apart. Colour is
 * shared state on the graphics context: openSystem sets black, and the functions that switch to
 * another colour put black back before they return.
 */
#include "ChartGlyphs.h"

#include "ChartFonts.h"
#include "ChartRenderer.h"

namespace ChartRenderer
{

namespace
{

// Ledger lines further than this from the staff lie off any page.
constexpr int kLedgerLimit = 200;

// The corners have to follow each other round the shape; in any crossing order the filled sides
// would form a bow tie.
juce::Path quad (juce::Point<float> a, juce::Point<float> b, juce::Point<float> c, juce::Point<float> d)
{
    juce::Path p;
    p.startNewSubPath (a);
    p.lineTo (b);
    p.lineTo (c);
    p.lineTo (d);
    p.closeSubPath();
    return p;
}

} // namespace

void staffLines (const Staff& staff)
{
    for (int k = 0; k < 5; ++k)
    {
        const float ly = staff.top + (float) k * staff.sp;
        staff.g.drawLine (staff.x, ly, staff.right(), ly, 0.9f);
    }
}

void barline (const Staff& staff, float x, float thickness)
{
    staff.g.drawLine (x, staff.top, x, staff.bottom(), thickness);
}

void finalBarline (const Staff& staff, float right)
{
    // These measures are page units and do not scale with the staff. The thin line ends 4.5 left
    // of the given edge and the thick one runs from 2.6 left of it to 0.6 beyond, which leaves a
    // gap of 1.9 between them.
    staff.g.drawLine (right - 5.0f, staff.top, right - 5.0f, staff.bottom(), 1.0f);
    staff.g.fillRect (juce::Rectangle<float> (right - 2.6f, staff.top, 3.2f, staff.bottom() - staff.top));
}

void openSystem (const Staff& staff, int firstBar)
{
    staff.g.setColour (ink::black);
    staffLines (staff);
    // The number is drawn in a softer colour and then sets black again, so the barline after it is
    // black too.
    barNumber (staff, firstBar);
    barline (staff, staff.x, 1.5f);
}

void systemEnd (const Staff& staff, bool last)
{
    if (last)
        finalBarline (staff, staff.right());
    else
        barline (staff, staff.right(), 1.5f);
}

void rhythmSlash (juce::Graphics& g, float x, float low, float high, float s)
{
    // y grows downward, so low is the larger value. The foot spans 0.6 to 0.16 sizes left of x and
    // the top 0.16 to 0.6 right of it, which makes the slash lean right at an even width of 0.44.
    g.fillPath (quad ({ x - 0.6f * s, low }, { x - 0.16f * s, low }, { x + 0.6f * s, high }, { x + 0.16f * s, high }));
}

void ledgerLines (const Staff& staff, float x, int pos, float halfWidth)
{
    const float half = halfWidth * staff.sp;

    // The top line is position 8, so the first ledger line is 10, and steps of 2 skip the spaces:
    // a head at 13 gets lines at 10 and 12, a head at 9 gets none. The limit bounds the loop for
    // an extreme position.
    for (int k = 10; k <= juce::jmin (pos, kLedgerLimit); k += 2)
        staff.g.drawLine (x - half, staff.y ((float) k), x + half, staff.y ((float) k), 0.9f);

    // The same below the bottom line at 0: a head at -5 gets lines at -2 and -4, a head at -1
    // none.
    for (int k = -2; k >= juce::jmax (pos, -kLedgerLimit); k -= 2)
        staff.g.drawLine (x - half, staff.y ((float) k), x + half, staff.y ((float) k), 0.9f);
}

void barNumber (const Staff& staff, int n)
{
    const float s = staff.sp;
    staff.g.setColour (ink::soft);
    staff.g.setFont (chartFont (kNumberFamilies, 1.25f * s, juce::Font::plain));
    // The box ends 0.9 staff spaces left of the staff and the text is right-aligned, so longer
    // numbers grow away from the lines.
    staff.g.drawText (juce::String (n), juce::Rectangle<float> (staff.x - 5.0f * s, staff.top + 1.5f * s, 4.1f * s, 2.0f * s),
                      juce::Justification::centredRight, true);
    staff.g.setColour (ink::black);
}

void sectionLabel (const Staff& staff, float x, const juce::String& name, const juce::String& cue, float raise, float room)
{
    // Without a name there is no box to place the cue after, so the cue is dropped as well.
    if (name.isEmpty())
        return;

    const float s = staff.sp;
    const auto font = fonts::label (1.32f * s);
    const float natural = font.getStringWidthFloat (name) + 1.1f * s;
    // With a raise of 3 the box runs from 4.24 to 2.49 staff spaces above the top line. The
    // natural width holds 0.55 spaces of padding on each side; a box cut to room takes the same
    // padding off its text area below, so the ellipsis does not touch the frame.
    const juce::Rectangle<float> box (x, staff.top - raise * s - 1.24f * s, juce::jmin (natural, room), 1.75f * s);

    staff.g.drawRect (box, 1.0f);
    staff.g.setFont (font);
    staff.g.drawText (name, natural > room ? box.reduced (0.55f * s, 0.0f) : box, juce::Justification::centred, true);

    if (cue.isNotEmpty())
    {
        staff.g.setColour (ink::soft);
        staff.g.setFont (chartFont (kNumberFamilies, 1.02f * s, juce::Font::plain));
        staff.g.drawText (cue, juce::Rectangle<float> (box.getRight() + 0.7f * s, box.getY(), 26.0f * s, box.getHeight()),
                          juce::Justification::centredLeft, true);
        staff.g.setColour (ink::black);
    }
}

void timeSignature (const Staff& staff, float x, int num, int den)
{
    const float s = staff.sp;
    staff.g.setFont (chartFont (kSerifFamilies, 2.1f * s, juce::Font::bold));
    // The numerator fills the two upper spaces, from position 8 down to 4, and the denominator the
    // two lower ones, from 4 to 0. The box is 28 page units wide and centred on x, so numbers of
    // one and two digits share an axis.
    staff.g.drawText (juce::String (num), juce::Rectangle<float> (x - 14.0f, staff.y (8.0f), 28.0f, 2.0f * s),
                      juce::Justification::centred, false);
    staff.g.drawText (juce::String (den), juce::Rectangle<float> (x - 14.0f, staff.y (4.0f), 28.0f, 2.0f * s),
                      juce::Justification::centred, false);
}

void notehead (const Staff& staff, float x, float pos, Head kind)
{
    const float s = staff.sp;
    const float cy = staff.y (pos);
    auto& g = staff.g;

    switch (kind)
    {
        case Head::filled:
        case Head::open:
        {
            juce::Path head;
            head.addEllipse (-0.63f * s, -0.44f * s, 1.26f * s, 0.88f * s);
            // The ellipse is built around the origin and turned before it is moved: turned after
            // the move, it would swing around the page's corner. The negative angle lifts its
            // right end.
            head.applyTransform (juce::AffineTransform::rotation (-0.37f).translated (x, cy));

            if (kind == Head::filled)
                g.fillPath (head);
            else
                g.strokePath (head, juce::PathStrokeType (0.17f * s, juce::PathStrokeType::mitered,
                                                          juce::PathStrokeType::butt));
            break;
        }

        case Head::cross:
        {
            const float d = 0.46f * s;
            g.drawLine (x - d, cy - d, x + d, cy + d, 0.17f * s);
            g.drawLine (x - d, cy + d, x + d, cy - d, 0.17f * s);
            break;
        }

        case Head::diamond:
        {
            const auto outline = quad ({ x, cy - 0.48f * s }, { x + 0.62f * s, cy },
                                       { x, cy + 0.48f * s }, { x - 0.62f * s, cy });
            g.strokePath (outline, juce::PathStrokeType (0.16f * s, juce::PathStrokeType::mitered,
                                                         juce::PathStrokeType::butt));
            break;
        }
    }
}

// A sharp reaches 0.92 s to both sides of y, but a flat runs from 1.35 s above y to 0.56 s below,
// since y lies in its bowl. A caller that stands a flat on a baseline therefore has to raise y by
// about 0.55 s.
void accidental_ (juce::Graphics& g, float x, float y, float s, bool sharp)
{
    if (sharp)
    {
        g.drawLine (x - 0.19f * s, y - 0.92f * s, x - 0.19f * s, y + 0.7176f * s, 0.13f * s);
        g.drawLine (x + 0.19f * s, y - 0.7176f * s, x + 0.19f * s, y + 0.92f * s, 0.13f * s);

        for (const float dy : { 0.0f, 0.56f * s })
            g.fillPath (quad ({ x - 0.44f * s, y - 0.2f * s + dy }, { x + 0.44f * s, y - 0.4f * s + dy },
                              { x + 0.44f * s, y - 0.18f * s + dy }, { x - 0.44f * s, y + 0.02f * s + dy }));
        return;
    }

    g.drawLine (x - 0.12f * s, y - 1.35f * s, x - 0.12f * s, y + 0.52f * s, 0.12f * s);

    juce::Path bowl;
    bowl.startNewSubPath (x - 0.12f * s, y - 0.02f * s);
    bowl.cubicTo (x + 0.52f * s, y - 0.38f * s, x + 0.6f * s, y + 0.3f * s, x - 0.12f * s, y + 0.56f * s);
    bowl.closeSubPath();
    g.fillPath (bowl);
}

void naturalSign (juce::Graphics& g, float x, float y, float s)
{
    // The left stem ends at the foot of the lower crossbar (0.52) and the right one starts at the
    // top of the upper crossbar (-0.52), which leaves the two open corners of the sign.
    g.drawLine (x - 0.2f * s, y - 1.0f * s, x - 0.2f * s, y + 0.52f * s, 0.12f * s);
    g.drawLine (x + 0.2f * s, y - 0.52f * s, x + 0.2f * s, y + 1.0f * s, 0.12f * s);

    for (const float dy : { 0.0f, 0.6f * s })
        g.fillPath (quad ({ x - 0.2f * s, y - 0.3f * s + dy }, { x + 0.2f * s, y - 0.52f * s + dy },
                          { x + 0.2f * s, y - 0.3f * s + dy }, { x - 0.2f * s, y - 0.08f * s + dy }));
}

// The pen x passes over the accidental in front, the letter or digit, the accidental behind, a
// minus and the quality, in that order. The lambdas below capture x by reference and move it, so
// the order of the calls is the layout itself.
float chordSymbol (juce::Graphics& g, float x, float y, float size,
                   const juce::String& root, const juce::String& quality)
{
    // A Nashville number such as b7 or #4 carries its accidental in front.
    juce::String prefix, letter, rest;
    int at = 0;

    // The digit test separates the two uses of a leading sign: "b7" becomes prefix "b" and letter
    // "7", while "Bb" has no prefix, letter "B" and rest "b".
    if (root.length() >= 2 && (root[0] == 'b' || root[0] == '#') && juce::CharacterFunctions::isDigit (root[1]))
        prefix = root.substring (0, ++at);

    letter = root.substring (at, at + 1);
    rest = root.substring (at + 1);

    // Flats and sharps stand on the letter's baseline, a little taller than its capitals and apart from it.
    const auto letterFont = chartFont (kSansFamilies, 1.55f * size, juce::Font::bold);
    // The letter is drawn in a box from 1.5 sizes above y to 0.4 below it, whose centre lies 0.55
    // above y. This offset and that box have to change together, or the accidentals leave the
    // letter's baseline.
    const float baseline = baselineIn (letterFont, y - 0.55f * size);
    const float cap = capHeight (letterFont) > 0.0f ? capHeight (letterFont) : 1.1f * size;
    const float gap = 0.1f * size;

    // A sign sized to the capitals beside it and standing on their baseline.
    const auto signBeside = [&] (bool sharp, float capitals, float base)
    {
        if (sharp)
        {
            // Capitals 15 high give s = 10: the sharp stands with its foot on the baseline, is
            // 18.4 high and moves x by 9.8.
            const float s = capitals / 1.5f;
            accidental_ (g, x + 0.46f * s, base - 0.92f * s, s, true);
            x += 0.98f * s;
        }
        else
        {
            // Capitals 14.5 high give s = 10: the bowl's lowest control point lies on the
            // baseline, the stem rises 19.1 above it and x moves by 6.6.
            const float s = capitals / 1.45f;
            accidental_ (g, x + 0.18f * s, base - 0.56f * s, s, false);
            x += 0.66f * s;
        }
    };
    const auto sign = [&] (bool sharp) { signBeside (sharp, cap, baseline); };

    if (prefix.isNotEmpty())
    {
        sign (prefix == "#");
        x += gap;
    }

    g.setFont (letterFont);
    g.drawText (letter, juce::Rectangle<float> (x, y - 1.5f * size, 2.2f * size, 1.9f * size),
                juce::Justification::centredLeft, false);
    x += letterFont.getStringWidthFloat (letter);

    // Whatever follows the letter becomes a single sign: a sharp when it starts with "#",
    // otherwise a flat.
    if (rest.isNotEmpty())
    {
        x += gap;
        sign (rest.startsWith ("#"));
        x += 0.5f * gap;
    }

    // The minus of a minor number is written at the number's own weight.
    auto tail = quality;

    // A "6" with quality "-7" gets its minus here and leaves "7" as the tail, while an "A" with
    // "-7" keeps the whole tail in the quality font. The letter font has to be still set on the
    // context at this point.
    if (juce::CharacterFunctions::isDigit (letter[0]) && tail.startsWith ("-"))
    {
        g.drawText ("-", juce::Rectangle<float> (x, y - 1.5f * size, 2.2f * size, 1.9f * size),
                    juce::Justification::centredLeft, false);
        x += letterFont.getStringWidthFloat ("-");
        tail = tail.substring (1);
    }

    if (tail.isEmpty())
        return x;

    const auto qualityFont = chartFont (kSansFamilies, 1.02f * size, juce::Font::bold);
    const juce::Rectangle<float> line (x, y - 1.95f * size, 5.5f * size, 1.7f * size);
    g.setFont (qualityFont);

    const auto write = [&] (const juce::String& text)
    {
        // A sign drawn in between can carry x past the edge, so it is tested before each piece of
        // text.
        if (text.isEmpty() || x >= line.getRight())
            return;
        g.drawText (text, line.withLeft (x), juce::Justification::centredLeft, false);
        // The pen stops at the right edge, so a quality too long for its box counts with no more
        // than the room it was given.
        x += juce::jmin (qualityFont.getStringWidthFloat (text), line.getRight() - x);
    };

    // A slash bass carries its sharp or flat as the root does, at the quality's size: the letter and
    // then the sign (C/B♭), or for a number the sign and then the digit (7/♭6).
    const int slash = tail.lastIndexOfChar ('/');
    const auto bass = tail.substring (slash + 1);
    const auto isSign = [] (juce::juce_wchar c) { return c == '#' || c == 'b' || c == 0x266d; };
    const bool letterSign = slash >= 0 && bass.length() == 2 && bass[0] >= 'A' && bass[0] <= 'G' && isSign (bass[1]);
    const bool numberSign = slash >= 0 && bass.length() >= 2 && isSign (bass[0])
                            && bass.substring (1).containsOnly ("0123456789");

    if (! letterSign && ! numberSign)
    {
        write (tail);
        return x;
    }

    const float capitals = capHeight (qualityFont) > 0.0f ? capHeight (qualityFont) : 0.72f * size;
    const float base = baselineIn (qualityFont, line.getCentreY());

    // The slash goes with the text before it, so that only the bass itself is split into letter or
    // digits and sign.
    write (tail.substring (0, slash + 1));
    if (letterSign)
    {
        write (bass.substring (0, 1));
        x += 0.7f * gap;
        signBeside (bass[1] == '#', capitals, base);
    }
    else
    {
        signBeside (bass[0] == '#', capitals, base);
        x += 0.7f * gap;
        write (bass.substring (1));
    }

    return x;
}

float chordSymbol (juce::Graphics& g, float x, float y, float size, float scale,
                   const juce::String& root, const juce::String& quality)
{
    // The baseline lies a fixed fraction of the size below y: move y by the part of it the scale takes.
    const float below = baselineIn (chartFont (kSansFamilies, 1.55f * size, juce::Font::bold), y - 0.55f * size) - y;
    // With a drop of 2 from y to the baseline and a scale of 0.75, y moves down 0.5 and the
    // smaller symbol drops 1.5 from there, which again makes 2. This holds because font metrics
    // grow in proportion to the size.
    return chordSymbol (g, x, y + below * (1.0f - scale), size * scale, root, quality);
}

float chordSymbolWidth (float size, const juce::String& root, const juce::String& quality)
{
    // Drawing needs a context, but the pixels are never read, so one uncleared pixel is enough.
    // The pen starts at 0, so where it stops is the width.
    juce::Image scratch (juce::Image::ARGB, 1, 1, false);
    juce::Graphics measure (scratch);
    return chordSymbol (measure, 0.0f, 0.0f, size, root, quality);
}

namespace
{
// Shared by the measuring and the drawing of the mark, which have to use the same font for the
// fitted row to match.
juce::Font pushFont (float s)
{
    return chartFont (kSansFamilies, 1.5f * s, juce::Font::bold);
}
} // namespace

float pushMarkWidth (float s)
{
    return textWidth (pushFont (s), ">");
}

void pushMark (juce::Graphics& g, float x, float y, float s)
{
    g.setColour (ink::mark);
    g.setFont (pushFont (s));
    g.drawText (">", juce::Rectangle<float> (x, y - 2.57f * s, 2.0f * s, 1.8f * s), juce::Justification::centredLeft, true);
    g.setColour (ink::black);
}

void bassClef (const Staff& staff, float x)
{
    const float u = 0.78f * staff.sp;
    // A bass clef marks the F line, position 6. The body hangs from it, and the two dots further
    // down sit in the spaces on either side, at 7 and 5.
    const float Y = staff.y (6.0f);

    juce::Path body;
    body.startNewSubPath (x - 0.15f * u, Y - 0.52f * u);
    body.cubicTo (x + 0.9f * u, Y - 1.15f * u, x + 2.0f * u, Y - 0.6f * u, x + 2.0f * u, Y + 0.5f * u);
    body.cubicTo (x + 2.0f * u, Y + 1.75f * u, x + 0.75f * u, Y + 2.85f * u, x - 0.85f * u, Y + 3.45f * u);
    body.lineTo (x - 1.05f * u, Y + 3.05f * u);
    // The path has run down the outer edge to the tail and now returns along the inner edge; the
    // distance between the two is the swelling of the stroke.
    body.cubicTo (x + 0.35f * u, Y + 2.4f * u, x + 1.15f * u, Y + 1.4f * u, x + 1.15f * u, Y + 0.5f * u);
    body.cubicTo (x + 1.15f * u, Y - 0.25f * u, x + 0.6f * u, Y - 0.5f * u, x + 0.05f * u, Y - 0.15f * u);
    body.closeSubPath();
    staff.g.fillPath (body);

    staff.g.fillEllipse (x - 0.2f * u - 0.55f * u, Y - 0.2f * u - 0.55f * u, 1.1f * u, 1.1f * u);

    const float r = 0.16f * staff.sp;

    for (const float pos : { 7.0f, 5.0f })
        staff.g.fillEllipse (x + 2.05f * u - r, staff.y (pos) - r, 2.0f * r, 2.0f * r);
}

void trebleClef (const Staff& staff, float x)
{
    const float s = staff.sp;
    const float b = staff.y (0.0f);
    // Offsets are in staff spaces from the bottom line, negative upward, so the curl's start at -1
    // lies on the G line that a treble clef marks.
    const auto at = [&] (float dx, float dy) { return juce::Point<float> (x + dx * s, b + dy * s); };

    juce::Path curl;
    curl.startNewSubPath (at (0.1f, -1.0f));
    curl.cubicTo (at (0.75f, -1.1f), at (0.7f, -1.8f), at (0.0f, -1.8f));
    curl.cubicTo (at (-0.8f, -1.8f), at (-0.95f, -1.1f), at (-0.55f, -0.6f));
    curl.cubicTo (at (-0.15f, -0.1f), at (1.1f, -0.1f), at (1.25f, -0.8f));
    curl.cubicTo (at (1.4f, -1.6f), at (0.4f, -2.3f), at (-0.2f, -2.8f));
    curl.cubicTo (at (-0.8f, -3.3f), at (-1.0f, -4.1f), at (-0.55f, -5.0f));
    curl.cubicTo (at (-0.25f, -5.65f), at (0.45f, -5.95f), at (0.55f, -5.4f));
    curl.cubicTo (at (0.7f, -4.8f), at (0.05f, -4.3f), at (-0.25f, -3.8f));
    curl.lineTo (at (0.45f, 1.1f));
    curl.cubicTo (at (0.6f, 1.7f), at (-0.25f, 1.95f), at (-0.6f, 1.5f));
    staff.g.strokePath (curl, juce::PathStrokeType (0.2f * s, juce::PathStrokeType::curved,
                                                    juce::PathStrokeType::rounded));

    // The dot is placed over the end of the tail at (-0.6, 1.5) and hides the stroke's cap.
    const auto dot = at (-0.45f, 1.4f);
    staff.g.fillEllipse (dot.x - 0.34f * s, dot.y - 0.34f * s, 0.68f * s, 0.68f * s);
}

void percussionClef (const Staff& staff, float x)
{
    const float s = staff.sp;

    // Both bars run from 0.8 to 3.2 spaces below the top line, which centres them on the middle
    // line at 2.
    for (const float left : { x, x + 0.65f * s })
        staff.g.fillRect (juce::Rectangle<float> (left, staff.top + 0.8f * s, 0.34f * s, 2.4f * s));
}

void wholeBarRest (const Staff& staff, float barX, float barWidth)
{
    const float s = staff.sp;
    // A whole-bar rest hangs below the second line from the top, position 6, and is half a space
    // deep; standing on a line it would read as a half rest.
    staff.g.fillRect (juce::Rectangle<float> (barX + barWidth / 2.0f - 0.7f * s, staff.y (6.0f), 1.4f * s, 0.5f * s));
}

void repeatSign (const Staff& staff, float barX, float barWidth)
{
    const float s = staff.sp;
    const float cx = barX + barWidth / 2.0f;
    const float cy = staff.y (4.0f);
    const float r = 0.18f * s;

    staff.g.drawLine (cx - 0.85f * s, cy + 0.85f * s, cx + 0.85f * s, cy - 0.85f * s, 0.3f * s);
    staff.g.fillEllipse (cx - 0.72f * s - r, cy - 0.62f * s - r, 2.0f * r, 2.0f * r);
    staff.g.fillEllipse (cx + 0.72f * s - r, cy + 0.62f * s - r, 2.0f * r, 2.0f * r);
}

} // namespace ChartRenderer
