/*
 * Chooses the chart fonts from the families installed on the machine, and measures, wraps and
 * draws text with them. Fonts are made by chartFont, which walks a family list against names read
 * once. The measuring functions take a finished font, and labelText combines capHeight and
 * baselineIn to seat drawn flats between runs of text. loadChartGlyphs keeps its per-face flags in
 * plain statics without a lock, so its calls have to stay on one thread.
 */
#include "ChartFonts.h"

#include "ChartGlyphs.h"
#include "ChartTheory.h"

namespace ChartRenderer
{

namespace
{

const juce::StringArray& installedFamilies()
{
    // Filled on the first call and kept, so a font installed while the process runs is not seen.
    static const juce::StringArray names = juce::Font::findAllTypefaceNames();
    return names;
}

} // namespace

float capHeight (const juce::Font& font)
{
    juce::GlyphArrangement arrangement;
    arrangement.addLineOfText (font, "B", 0.0f, 0.0f);

    juce::Path outline;
    arrangement.createPath (outline);
    // The letter stands on y = 0 and y grows downward, so its top is negative and the sign is
    // turned. A font without an outline for "B" gives 0, which a caller has to replace before
    // sizing anything from it.
    return outline.isEmpty() ? 0.0f : -outline.getBounds().getY();
}

float baselineIn (const juce::Font& font, float centreY)
{
    // This centres the ascent and descent together, not the capitals: with an ascent of 9 and a
    // descent of 3 the baseline lies 3 below centreY.
    return centreY + (font.getAscent() - font.getDescent()) / 2.0f;
}

juce::Font chartFont (const juce::StringArray& families, float size, int style)
{
    const auto& installed = installedFamilies();

    for (const auto& family : families)
        if (installed.contains (family, false))
            return juce::Font (family, size, style);

    return juce::Font (size, style);
}

juce::Font fonts::label (float size)
{
    return chartFont (kLabelFamilies, size, juce::Font::bold).withExtraKerningFactor (0.06f);
}

void loadChartGlyphs (int face, const juce::String& also)
{
    struct Face
    {
        const juce::StringArray* families;
        int style;
    };
    static const Face faces[kChartFaces] = {
        { &kSerifFamilies, juce::Font::plain }, { &kSerifFamilies, juce::Font::bold },
        { &kSerifFamilies, juce::Font::italic }, { &kSansFamilies, juce::Font::plain },
        { &kSansFamilies, juce::Font::bold },  { &kLabelFamilies, juce::Font::bold },
        { &kNumberFamilies, juce::Font::plain },
    };
    static bool loaded[kChartFaces] {};

    if (face < 0 || face >= kChartFaces)
        return;

    // Done ahead of the once-only return below, because these texts differ from song to song.
    if (also.isNotEmpty())
        textWidth (chartFont (*faces[face].families, 12.0f, faces[face].style), also);

    if (loaded[face])
        return;

    // The framework's typeface cache keeps ten typefaces and makes a new one, with no glyphs loaded, for
    // a font it has dropped: it is made large enough to keep every one in use.
    static const bool cacheSized = [] { juce::Typeface::setTypefaceCacheSize (64); return true; }();
    juce::ignoreUnused (cacheSized);

    juce::String text = juce::String::fromUTF8 ("\xe2\x99\xad\xe2\x99\xaf\xe2\x80\xa6\xc2\xb7");
    for (juce::juce_wchar c = 32; c < 127; ++c)
        text += juce::String::charToString (c);

    textWidth (chartFont (*faces[face].families, 12.0f, faces[face].style), text);
    loaded[face] = true;
}

float textWidth (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement arrangement;
    arrangement.addLineOfText (font, text, 0.0f, 0.0f);
    return arrangement.getBoundingBox (0, -1, true).getWidth();
}

juce::StringArray wrapLines (const juce::Font& font, const juce::String& text, float width, int maxLines)
{
    auto words = juce::StringArray::fromTokens (text, false);
    words.removeEmptyStrings();
    juce::StringArray lines;
    juce::String line;

    for (const auto& word : words)
    {
        const auto longer = line.isEmpty() ? word : line + " " + word;

        // A break needs a word already on the line, so an overlong word is never split, and a line
        // still to spare. With maxLines 2, the first break passes (0 + 1 < 2) and the next does
        // not (1 + 1 < 2), so the remaining words all join line two.
        if (line.isNotEmpty() && lines.size() + 1 < maxLines && textWidth (font, longer) > width)
        {
            lines.add (line);
            line = word;
        }
        else
        {
            line = longer;
        }
    }

    if (line.isNotEmpty())
        lines.add (line);

    return lines;
}

void labelText (juce::Graphics& g, const juce::Font& font, const juce::String& text,
                juce::Rectangle<float> area)
{
    g.setFont (font);
    const auto flat = OstrelChart::flatSign();

    if (! text.contains (flat))
    {
        g.drawText (text, area, juce::Justification::centredLeft, true);
        return;
    }

    juce::StringArray pieces;

    // Empty pieces are kept, so there is one flat fewer than there are pieces: a text of "A",
    // flat, "/E", flat gives "A", "/E" and "", and a flat is drawn after the first two.
    for (int from = 0;;)
    {
        const int at = text.indexOf (from, flat);
        pieces.add (text.substring (from, at < 0 ? text.length() : at));

        if (at < 0)
            break;

        from = at + flat.length();
    }

    // Capitals 15.5 high give size 10: the flat is centred 5.4 above the baseline, its bowl ends
    // 0.2 below it and its stem rises 18.9. The floor of 1 keeps a size when capHeight finds no
    // outline.
    const float size = juce::jmax (capHeight (font), 1.0f) / 1.55f;
    const float baseline = baselineIn (font, area.getCentreY());
    float x = area.getX();

    for (int i = 0; i < pieces.size(); ++i)
    {
        if (pieces[i].isNotEmpty())
        {
            juce::GlyphArrangement arrangement;
            arrangement.addLineOfText (font, pieces[i], x, baseline);
            arrangement.draw (g);
            x += arrangement.getBoundingBox (0, -1, true).getWidth();
        }

        if (i < pieces.size() - 1)
        {
            accidental_ (g, x + 0.34f * size, baseline - 0.54f * size, size, false);
            x += size;
        }
    }
}

} // namespace ChartRenderer
