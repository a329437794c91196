/*
 * Builds charts in memory, draws them into pictures and measures the result in page points. A
 * chart from one of the builders goes to render(), which returns the picture, the draw result and
 * the scale together in a Rendered; sketch() does the same job for a bare drawing function. Pixel
 * readers multiply points by the scale, so they need the scale the picture was drawn at. Ink is
 * judged by summed red, green and blue: against the paper colour on pages, against a fixed grey in
 * inkBounds().
 */
#include "TestPages.h"

#include <climits>

namespace TestPages
{

using namespace OstrelChart;

namespace
{

// Ranges from 0 to 765. Alpha is not counted, so a transparent black pixel gives 0 and reads as
// ink, not as blank paper.
int brightness (juce::Colour c)
{
    return c.getRed() + c.getGreen() + c.getBlue();
}

juce::Rectangle<int> pixelsOf (const juce::Image& image, float scale, juce::Rectangle<float> area)
{
    // Rounds outwards, so partly covered pixels are included: 10.1 to 10.5 points at scale 3 is
    // 30.3 to 31.5, which takes pixels 30 and 31. The intersection keeps callers' loops inside the
    // image; an area off the page comes out empty.
    return (area * scale).getSmallestIntegerContainer().getIntersection (image.getBounds());
}


// Fills in only the kind and the header. The bar count is just a number there, so callers add the
// bars, sections or chops themselves.
Chart titled (Type kind, const juce::String& audience, int bars)
{
    Chart chart;
    chart.type = kind;
    chart.header.title = "Test Song";
    chart.header.subtitle = typeName (kind) + "  -  " + audience;
    chart.header.bars = bars;
    return chart;
}

} // namespace

Chart chordChart (int bars, Type kind)
{
    // The four tables run in parallel and must keep the same length: i = 5 takes entry 1 of each,
    // giving A, m, 6 and -.
    static const char* const roots[] = { "C", "A", "F", "G" };
    static const char* const qualities[] = { "", "m", "", "7" };
    static const char* const numbers[] = { "1", "6", "4", "5" };
    static const char* const numberQualities[] = { "", "-", "", "7" };

    auto chart = titled (kind, "RHYTHM SECTION", bars);
    chart.header.numbersFrom = "numbers from C";
    chart.meters.add ({ 1, 4, 4 });

    for (int i = 0; i < bars; ++i)
    {
        Bar bar;
        bar.bar = i + 1;
        ChordHit hit;
        hit.root = roots[i % 4];
        hit.quality = qualities[i % 4];
        hit.number = numbers[i % 4];
        hit.numberQuality = numberQualities[i % 4];
        bar.chords.add (hit);

        if (i % 8 == 0)
        {
            bar.sectionStart = true;
            bar.sectionName = i == 0 ? "INTRO" : "VERSE " + juce::String (i / 8);
            // The last section is cut to the bars that remain: 20 bars give sections at bars 1, 9
            // and 17 with lengths 8, 8 and 4.
            chart.sections.add ({ bar.sectionName, i + 1, juce::jmin (8, bars - i), {}, {} });
        }

        chart.bars.add (bar);
    }

    return chart;
}

Chart roadMap (int sections)
{
    // The qualifier is needed: inside this namespace a plain roadMap names this function, not the
    // chart kind.
    auto chart = titled (OstrelChart::roadMap, "EVERYONE", 4 * sections);

    for (int i = 0; i < sections; ++i)
        chart.sections.add ({ "SECTION " + juce::String (i + 1), 4 * i + 1, 4, "C   F   G", {} });

    return chart;
}

Chop chop (int bar, int bars, int pitch)
{
    // Maps each semitone above C to its letter step, with black keys spelled as sharps of the
    // letter below. The pitch must not be negative, since a negative remainder would index before
    // the table.
    static const int steps[12] = { 0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6 };
    static const bool black[12] = { false, true, false, true, false, false, true, false, true, false, true, false };

    Chop c;
    c.bar = bar;
    c.bars = bars;
    c.pitch = pitch;
    // Seven steps an octave, shifted so that pitch 43 lands on 0 (3 * 7 + 4 - 25). Pitches 60 and
    // 61 both give 10 and differ only in the sharp.
    c.staffPos = (pitch / 12) * 7 + steps[pitch % 12] - 25;
    c.accidental = black[pitch % 12] ? "#" : "";
    c.noteName = noteNameWithOctave (pitch, false);
    c.label = c.noteName.toUpperCase() + " TRIGGER";
    c.source = "Pads";
    return c;
}

Chart chopChart (int bars, const juce::Array<Chop>& chops)
{
    auto chart = titled (sampleChop, "KEYS", bars);
    chart.header.source = "Pads";
    chart.chops = chops;
    return chart;
}

ChordHit chordAt (double beat, const juce::String& root, const juce::String& quality)
{
    ChordHit hit;
    hit.beat = beat;
    hit.root = root;
    hit.quality = quality;
    return hit;
}

Note note (double start, int value, int staffPos, const juce::String& accidental)
{
    Note n;
    n.start = start;
    // Length in quarter-note beats: a value of 8 gives 0.5. The 4.0 keeps the division from being
    // cut to an integer.
    n.length = 4.0 / value;
    n.value = value;
    // The same for every note and not derived from staffPos, so pitch and staff position need not
    // agree in these charts.
    n.pitch = 48;
    n.staffPos = staffPos;
    n.accidental = accidental;
    return n;
}

// Sets the kind and bar count directly and leaves title, subtitle and meters at their defaults.
// Beats count from 0 while bar numbers count from 1.
Chart quarterNoteChart (Type kind, int bars)
{
    Chart chart;
    chart.type = kind;
    chart.header.bars = bars;

    for (int i = 0; i < bars; ++i)
    {
        NoteBar bar;
        bar.bar = i + 1;

        for (int beat = 0; beat < 4; ++beat)
            bar.notes.add (note (beat, 4));

        chart.noteBars.add (bar);
    }

    return chart;
}

juce::Colour Rendered::at (float x, float y) const
{
    // Pixel n covers n to n + 1, so half a pixel is taken off before rounding: 10.5 points at
    // scale 3 is 31.5, the centre of pixel 31. A point outside the picture gives transparent
    // black.
    return image.getPixelAt (juce::roundToInt (x * scale - 0.5f), juce::roundToInt (y * scale - 0.5f));
}

bool Rendered::inked (float x, float y) const
{
    // The margin of 30 is spread over three channels, about ten levels each, so a slight tint of
    // the paper does not count as ink.
    return brightness (at (x, y)) < brightness (ChartRenderer::ink::paper) - 30;
}

// The result is in pixels, not points: the same shape gives about nine times as many at scale 3 as
// at scale 1.
int Rendered::inkCount (juce::Rectangle<float> area) const
{
    const auto pixels = pixelsOf (image, scale, area);
    const int paper = brightness (ChartRenderer::ink::paper);
    int count = 0;

    for (int y = pixels.getY(); y < pixels.getBottom(); ++y)
        for (int x = pixels.getX(); x < pixels.getRight(); ++x)
            if (brightness (image.getPixelAt (x, y)) < paper - 30)
                ++count;

    return count;
}

int marksTouchingInk (const Rendered& with, const Rendered& without, float gap, int* marks)
{
    // Size and scale come from the first picture only, so both must have been rendered at the same
    // scale.
    const int w = with.image.getWidth(), h = with.image.getHeight();
    const int reach = juce::roundToInt (gap * with.scale);
    const int paper = brightness (ChartRenderer::ink::paper);
    const juce::Image::BitmapData a (with.image, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData b (without.image, juce::Image::BitmapData::readOnly);
    const auto inkedIn = [paper] (const juce::Image::BitmapData& d, int x, int y) {
        return brightness (d.getPixelColour (x, y)) < paper - 30;
    };

    int touching = 0, own = 0;

    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            // A pixel inked in both pictures counts as other ink, so the part of a mark lying
            // right on top of it adds to neither count.
            if (! inkedIn (a, x, y) || inkedIn (b, x, y))
                continue;

            ++own;
            bool near = false;

            // Searches a square, not a circle: a gap of 2 points at scale 3 looks 6 pixels each
            // way, corners included. The bounds test has to come before the pixel read, which does
            // not check its coordinates.
            for (int dy = -reach; dy <= reach && ! near; ++dy)
                for (int dx = -reach; dx <= reach && ! near; ++dx)
                    near = juce::isPositiveAndBelow (x + dx, w) && juce::isPositiveAndBelow (y + dy, h) && inkedIn (b, x + dx, y + dy);

            touching += near ? 1 : 0;
        }

    // Lets a test tell marks that keep clear from marks that were never drawn, since both return
    // 0.
    if (marks != nullptr)
        *marks = own;

    return touching;
}

Rendered render (const Chart& chart, int pageIndex, int highlightBar, float scale)
{
    Rendered r;
    r.scale = scale;
    r.image = juce::Image (juce::Image::ARGB, juce::roundToInt (612.0f * scale), juce::roundToInt (792.0f * scale), true);

    juce::Graphics g (r.image);
    // Lets the renderer work in points while the picture has scale times as many pixels each way,
    // 1836 x 2376 at scale 3.
    g.addTransform (juce::AffineTransform::scale (scale));
    r.result = ChartRenderer::draw (g, chart, kLetter, pageIndex, highlightBar);
    return r;
}

juce::Image sketch (float w, float h, float scale, const std::function<void (juce::Graphics&)>& drawing)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt (w * scale), juce::roundToInt (h * scale), true);
    juce::Graphics g (image);
    // The new image is transparent, which brightness() would read as black, so it has to be
    // painted before anything is measured.
    g.fillAll (juce::Colours::white);
    g.addTransform (juce::AffineTransform::scale (scale));
    g.setColour (juce::Colours::black);
    drawing (g);
    return image;
}

juce::Rectangle<float> inkBounds (const juce::Image& image, float scale, juce::Rectangle<float> area)
{
    const auto pixels = pixelsOf (image, scale, area);
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;

    for (int y = pixels.getY(); y < pixels.getBottom(); ++y)
        for (int x = pixels.getX(); x < pixels.getRight(); ++x)
            if (brightness (image.getPixelAt (x, y)) < 3 * 200)
            {
                left = juce::jmin (left, x);
                top = juce::jmin (top, y);
                // Right and bottom are exclusive edges, so a single inked pixel at scale 3 gives a
                // box a third of a point wide, not an empty one.
                right = juce::jmax (right, x + 1);
                bottom = juce::jmax (bottom, y + 1);
            }

    // No pixel was dark enough. Without this return the subtraction below would overflow on the
    // starting values.
    if (left == INT_MAX)
        return {};

    return juce::Rectangle<float> ((float) left, (float) top, (float) (right - left), (float) (bottom - top)) / scale;
}

bool close (juce::Colour a, juce::Colour b, int tolerance)
{
    // Each channel has to be within the tolerance by itself, so a large shift in one is not
    // averaged away. Alpha is not compared.
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

} // namespace TestPages
