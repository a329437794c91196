/*
 * Turns a finished chart into lines of text. dumpChart gathers them in one StringArray, which the
 * dump helpers append to in turn, so the order of the calls is the order of the output. The small
 * formatters return pieces of a line: the optional ones bring their own leading space or come back
 * empty, so callers join them without separators. Nesting is shown by indentation alone, passed
 * down as a string of spaces.
 */
#include "ChartDump.h"

#include <cstdio>

namespace OstrelChart
{

namespace
{
juce::String text (const juce::String& s)
{
    // Backslashes are doubled first: done later, that step would also double the ones added for
    // quotes and newlines. A name a"b comes out as "a\"b". Other control characters, such as tabs,
    // pass through unchanged.
    return "\"" + s.replace ("\\", "\\\\").replace ("\"", "\\\"").replace ("\n", "\\n") + "\"";
}

juce::String number (double v)
{
    // Room for the largest double: a sign, 309 digits, the point, six decimals and the terminator
    // make 318 characters.
    char buffer[400];
    std::snprintf (buffer, sizeof (buffer), "%.6f", v);
    auto s = juce::String (buffer);
    // Zeros go first and the point after them, so 10.000000 becomes "10." and then "10", while
    // 2.500000 becomes "2.5". Text without a point, such as "inf", is left whole.
    if (s.containsChar ('.'))
        s = s.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    // A tiny negative such as -0.0000001 prints as -0.000000 and is trimmed to "-0"; it must read
    // the same as zero.
    return s == "-0" ? juce::String ("0") : s;
}

juce::String yesNo (bool b) { return b ? "yes" : "no"; }

// A value outside the known types is printed as its number, "type 99" for instance, and never
// reaches typeKey.
juce::String kindOf (Type t)
{
    return t >= 0 && t < kTypeCount ? typeKey (t) : "type " + juce::String ((int) t);
}

juce::String meter (int num, int den) { return juce::String (num) + "/" + juce::String (den); }

juce::String flag (bool on, const char* name) { return on ? " " + juce::String (name) : juce::String(); }

// A section start is written even when its name is empty, as section "". A name on a bar that
// starts no section gets the other word, so the two cases stay apart.
juce::String sectionMark (bool start, const juce::String& name)
{
    if (start)
        return " section " + text (name);
    return name.isNotEmpty() ? " sectionName " + text (name) : juce::String();
}

juce::String tuplet (int tuplet, int index)
{
    // Left out only when both values are at rest. If just one is set, both are printed: 0 and 2
    // give "tuplet 0/2".
    if (tuplet == 0 && index == -1)
        return {};
    return " tuplet " + juce::String (tuplet) + "/" + juce::String (index);
}

// Beam 0 is a real value and is printed; only -1 means none.
juce::String beam (int b) { return b != -1 ? " beam " + juce::String (b) : juce::String(); }

juce::String barHead (const juce::String& indent, int bar, int num, int den, double beats, bool meterChange)
{
    return indent + "  bar " + juce::String (bar) + " " + meter (num, den) + " beats " + number (beats)
         + flag (meterChange, "meterChange");
}

// The fields that notes, rests and drum hits share.
juce::String glyph (const juce::String& indent, const char* word, double start, double length, int pitch,
                    int staffPos, int value, int dots)
{
    // The line is left open at its end so that the callers can append their own marks.
    auto s = indent + "    " + word + " " + number (start) + " length " + number (length) + " pitch "
           + juce::String (pitch) + " pos " + juce::String (staffPos) + " value " + juce::String (value);
    if (dots != 0)
        s << " dots " << dots;
    return s;
}

// Chords get no heading of their own: they belong to the bar line written just before them.
void dumpChords (juce::StringArray& out, const juce::Array<ChordHit>& chords, const juce::String& indent)
{
    for (const auto& c : chords)
        out.add (indent + "    chord " + number (c.beat) + " " + text (c.root) + " " + text (c.quality)
                 + " number " + text (c.number) + " " + text (c.numberQuality)
                 + flag (c.hold, "hold") + flag (c.push, "push"));
}

void dumpBars (juce::StringArray& out, const juce::Array<Bar>& bars, const juce::String& indent)
{
    if (bars.isEmpty())
        return;

    out.add (indent + "bars");
    for (const auto& b : bars)
    {
        out.add (barHead (indent, b.bar, b.num, b.den, b.beats, b.meterChange)
                 + sectionMark (b.sectionStart, b.sectionName));

        dumpChords (out, b.chords, indent);
    }
}

void dumpNoteBars (juce::StringArray& out, const juce::Array<NoteBar>& bars, const juce::String& indent)
{
    if (bars.isEmpty())
        return;

    out.add (indent + "noteBars");
    for (const auto& b : bars)
    {
        out.add (barHead (indent, b.bar, b.num, b.den, b.beats, b.meterChange)
                 + sectionMark (b.sectionStart, b.sectionName));
        // All of a bar's chords come before its notes, whatever their beats, so the lines of a bar
        // are not in time order.
        dumpChords (out, b.chords, indent);

        for (const auto& n : b.notes)
        {
            // A rest keeps the pitch and position fields; only the first word differs.
            auto note = glyph (indent, n.rest ? "rest" : "note", n.start, n.length, n.pitch, n.staffPos, n.value, n.dots);
            if (n.accidental.isNotEmpty())
                note << " acc " << text (n.accidental);
            note << flag (n.open, "open") << beam (n.beam) << flag (n.tieToNext, "tieToNext")
                 << flag (n.tiedFromPrev, "tiedFromPrev") << tuplet (n.tuplet, n.tupletIndex);
            out.add (note);
        }
    }
}

void dumpDrumBars (juce::StringArray& out, const juce::Array<DrumBar>& bars, const juce::String& indent)
{
    if (bars.isEmpty())
        return;

    out.add (indent + "drumBars");
    for (const auto& b : bars)
    {
        out.add (barHead (indent, b.bar, b.num, b.den, b.beats, b.meterChange) + flag (b.simile, "simile")
                 + flag (b.joined, "joined") + sectionMark (b.sectionStart, b.sectionName));

        for (const auto& h : b.hits)
        {
            auto hit = glyph (indent, h.rest ? "rest" : "hit", h.start, h.length, h.pitch, h.staffPos, h.value, h.dots);
            hit << flag (h.xHead, "x") << flag (h.feet, "feet") << flag (h.accent, "accent")
                << flag (h.ghost, "ghost") << flag (h.grace, "grace") << flag (h.wholeBar, "wholeBar")
                << beam (h.beam) << tuplet (h.tuplet, h.tupletIndex);
            out.add (hit);
        }
    }
}
} // namespace

juce::String dumpChart (const Chart& chart)
{
    juce::StringArray out;
    const auto& h = chart.header;

    out.add ("chart " + kindOf (chart.type));
    out.add ("notice " + text (chart.notice));
    out.add ("header");
    out.add ("  title " + text (h.title));
    out.add ("  forWhom " + text (h.forWhom));
    out.add ("  composer " + text (h.composer));
    out.add ("  arranger " + text (h.arranger));
    out.add ("  producer " + text (h.producer));
    out.add ("  key " + text (h.key));
    out.add ("  numbersFrom " + text (h.numbersFrom));
    out.add ("  writtenFor " + text (h.writtenFor));
    out.add ("  soundingKey " + text (h.soundingKey));
    out.add ("  meter " + meter (h.num, h.den));
    out.add ("  bpm " + number (h.bpm));
    out.add ("  feel " + text (h.feel));
    out.add ("  bars " + juce::String (h.bars));
    out.add ("  subtitle " + text (h.subtitle));
    out.add ("  source " + text (h.source));

    juce::StringArray meters;
    for (const auto& m : chart.meters)
        meters.add (juce::String (m.bar) + ":" + meter (m.num, m.den));
    // With no meters the joined text is empty, and trimEnd drops the space left after the word.
    // Otherwise the line reads like "meters 1:4/4 9:3/4".
    out.add (("meters " + meters.joinIntoString (" ")).trimEnd());

    out.add ("grid " + juce::String (chart.grid) + " swung " + yesNo (chart.swung) + " triplets "
             + yesNo (chart.triplets) + " feelText " + text (chart.feelText));
    out.add ("shift " + juce::String (chart.shift));

    if (! chart.sections.isEmpty())
    {
        out.add ("sections");
        for (const auto& s : chart.sections)
            out.add ("  " + text (s.name) + " bar " + juce::String (s.bar) + " bars " + juce::String (s.bars)
                     + " chords " + text (s.chords) + " cue " + text (s.cue));
    }

    // The chart's own lists start at the left edge, with bars two spaces in and chords four.
    dumpBars (out, chart.bars, {});
    dumpNoteBars (out, chart.noteBars, {});
    dumpDrumBars (out, chart.drumBars, {});

    if (! chart.chops.isEmpty())
    {
        out.add ("chops");
        for (const auto& c : chart.chops)
            out.add ("  chop bar " + juce::String (c.bar) + " bars " + juce::String (c.bars) + " pitch "
                     + juce::String (c.pitch) + " pos " + juce::String (c.staffPos) + " acc " + text (c.accidental)
                     + " name " + text (c.noteName) + " label " + text (c.label) + " source " + text (c.source));
    }

    if (! chart.parts.isEmpty())
    {
        out.add ("parts");
        for (const auto& p : chart.parts)
        {
            // Written even for a part whose lists are all empty. The lists below it are indented
            // by four spaces, which sets them under this line and apart from the chart's own.
            out.add ("  part " + text (p.name) + " " + kindOf (p.type));
            dumpBars (out, p.bars, "    ");
            dumpNoteBars (out, p.noteBars, "    ");
            dumpDrumBars (out, p.drumBars, "    ");
        }
    }

    // Joining puts breaks only between lines, so the last one gets its own here.
    return out.joinIntoString ("\n") + "\n";
}

} // namespace OstrelChart
