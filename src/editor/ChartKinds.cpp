/*
 * Supplies the wording and the small rules for the chart pages: descriptions, the part list and
 * its remark, the guide and the tempo text. The functions keep no state and work from the song,
 * kind and app flag they are given. A part choice below 0 stands for AUTO, where the suggestion
 * decides. partHint and partChoiceEnabled both treat the road map and the MD page as having no
 * part to choose, so a change to one belongs in the other too.
 */
#include "ChartKinds.h"

namespace ChartKinds
{

juce::String playInInstrument (int instrument)
{
    // A number outside 0 to 3 falls back to PIANO instead of reading past the array.
    static const char* const names[] = { "DRUMS", "BASS", "PIANO", "GUITAR" };
    return instrument >= 0 && instrument <= 3 ? names[instrument] : "PIANO";
}

juce::String kindText (int kind)
{
    // One text per kind, in the order of the kind numbers. kKinds guards the index, so a new kind
    // needs its text here as well.
    static const char* const texts[] = {
        "Form and cues only. No notation - the page you hand someone who just needs to know what happens when.",
        "Chord symbols over rhythm slashes. The standard session page for keys and guitar.",
        "The same chart in numbers, so it transposes to any key on the spot.",
        "The groove written once, then simile, plus the band hits the drummer has to catch.",
        "Real notation on a bass clef - the one part that is genuinely composed.",
        "The tune on a treble clef, written for the horn that reads it: concert, B flat, E flat or F.",
        "One key triggers a whole phrase. The notehead is the KEY; the sample name sits where a chord would.",
        "Every part braced on one system with the barlines lined up. The music director's page."
    };
    return kind >= 0 && kind < kKinds ? texts[kind] : "";
}

// A kind named neither here nor in editsChords, such as roadMap, gets false from both.
bool usesRhythmEditor (int kind)
{
    return kind == OstrelChart::drumChart || kind == OstrelChart::bassPart || kind == OstrelChart::melodyPart
        || kind == OstrelChart::mdScore;
}

bool editsChords (int kind)
{
    return kind == OstrelChart::chordChart || kind == OstrelChart::nashville;
}

juce::Array<PartItem> partItems (const OstrelChart::Song& song, int suggestion)
{
    const auto& parts = song.tracks;
    juce::Array<PartItem> items;
    // Id 1 is AUTO and part i has id i + 2, so the third part has id 4. Subtracting 2 leads back
    // to the part and turns AUTO into -1, which partHint reads as no choice. A suggestion outside
    // the list shows AUTO without a name.
    items.add ({ 1, suggestion < 0 || suggestion >= parts.size() ? juce::String ("AUTO")
                                                                  : "AUTO - " + parts[suggestion].name });

    for (int i = 0; i < parts.size(); ++i)
        items.add ({ i + 2, parts[i].name + "  (" + OstrelChart::counted (parts[i].notes.size(), "note", "notes")
                                + (OstrelChart::isDrumKit (song, i) ? ", kit)" : ")") });
    return items;
}

juce::String partHint (const OstrelChart::Song& song, int kind, int choice, int suggestion, bool app)
{
    // These two kinds are answered before the song is looked at, so they get their text even when
    // it has no parts.
    if (kind == OstrelChart::mdScore)
        return "The MD page picks its own three parts - keys, bass and drums.";
    if (kind == OstrelChart::roadMap)
        return app ? "The road map reads a MIDI file's markers, and takes its chords from the harmony part."
                   : "The road map reads your host's markers, and takes its chords from the harmony part.";
    if (song.tracks.isEmpty())
        return app ? "Nothing played in yet. Press PLAY IN, or OPEN MIDI for a file."
                   : "Nothing recorded yet. Press RECORD, then play.";

    // AUTO without a suggestion writes no part: the page says so and the remark does not claim one.
    if (choice < 0 && suggestion < 0)
        return kind == OstrelChart::melodyPart ? "No melody line found. Pick the part to write above."
                                               : "No part suits this page. Pick the part to write above.";

    // One of the two is 0 or more by now, and a choice wins over the suggestion. A number past the
    // last part is cut to the last one, which keeps the index in range because an empty song has
    // already returned.
    const int part = choice >= 0 ? choice : suggestion;
    return "Writing \"" + song.tracks[juce::jmin (part, song.tracks.size() - 1)].name + "\".";
}

juce::String guide (bool app)
{
    // Steps 1 and 7 and the closing remark depend on app; the other lines are shared. Each string
    // is one line of the result, wrapped by hand with three spaces before a continuation. The step
    // numbers are part of the text, so a step put in between means renumbering those after it.
    const juce::StringArray getIn = app ? juce::StringArray {
        "1. GET THE MUSIC IN.  Press PLAY IN, pick a tempo and a sound, and play your",
        "   MIDI keyboard after the count-in - every note is written down against its",
        "   bar. Or press OPEN MIDI for a file exported from anywhere, or AUDIO -> MIDI",
        "   to have a recording heard: a mix, or a mix and its stems. Check BAR 1 and",
        "   the meter on its waveform, then BUILD CHARTS. Dropping a file works too.",
        "   BEAT BOX writes a drum part as you beat box or tap a table top to its",
        "   click."
    } : juce::StringArray {
        "1. GET THE MUSIC IN.  Press RECORD here, then play in your host - every note",
        "   that goes past the plugin is written down against its real bar. Or press",
        "   OPEN MIDI for a file exported from anywhere, or AUDIO -> MIDI to have a",
        "   recording heard: a mix, or a mix and its stems. Check BAR 1 and the",
        "   meter on its waveform, then BUILD CHARTS. Dropping a file works too.",
        "   In the QUORBEL app, BEAT BOX writes a drum part as you beat box or",
        "   tap a table top to its click."
    };
    const juce::StringArray play = app ? juce::StringArray {
        "7. PLAY AND FOLLOW.  PLAY, or the space bar, plays the song: the bar being",
        "   played lights up and the page turns with it; click a bar to go there. A",
        "   heard song plays its own recording."
    } : juce::StringArray {
        "7. PLAY AND FOLLOW.  The bar being played lights up and the page turns with",
        "   it; click a bar to go there. A heard song plays its own recording. In a",
        "   host, play the host: FOLLOW follows its playhead."
    };

    juce::StringArray lines { "Eight documents off one song, each written for a different person in the room.", "" };
    lines.addArray (getIn);
    lines.addArray ({
        "",
        "2. PICK THE PAGE.  The tabs across the top are the eight charts. Each one",
        "   picks the part that suits it; override that with PART.",
        "",
        "3. FILL THE HEADER IN.  Title, who it is for, credits, the feel and the",
        "   tempo. Those print on every page.",
        "",
        "4. CORRECT ANYTHING WRONG.  Click a bar on a chord page, then use the",
        "   symbols. On the DRUMS, BASS and MELODY pages a step grid opens under the",
        "   page: click cells to add or remove notes, pick the grid, RESET BAR to go",
        "   back. Corrections outrank the analysis and are saved with your project.",
        "",
        "5. KEY AND METER.  TRANSPOSE moves every chart at once. METER gives a bar",
        "   its own time signature, for that bar only or from there on. MELODY is",
        "   written for the horn you pick under WRITTEN FOR.",
        "",
        "6. TAKE IT AWAY.  EXPORT PDF for the page you are looking at, EXPORT THE",
        "   PACK for every chart in one file (PDF and THE PACK in a narrow window),",
        "   PICTURE for the page on screen as a picture, for a text.",
        ""
    });
    lines.addArray (play);
    lines.addArray ({
        "",
        "8. SONGS.  Every song is kept as you go, in one list for the app and the",
        "   plugin. Open one, step with < SONG and SONG >, SHARE it as a .quorbel",
        "   for the web app and the phone.",
        "",
        app ? "Markers in a MIDI file become the road map. Channel 10 is read as the kit."
            : "Markers in your host become the road map. Channel 10 is read as the kit."
    });
    return lines.joinIntoString ("\n");
}

bool partChoiceEnabled (const OstrelChart::Song& song, int kind)
{
    return ! song.tracks.isEmpty() && kind != OstrelChart::roadMap && kind != OstrelChart::mdScore;
}

juce::String tempoText (double bpm)
{
    // The negated comparison also catches NaN, for which bpm > 0.0 is false, so it gives an empty
    // text just as zero and negative tempos do.
    if (! (bpm > 0.0))
        return {};

    auto text = juce::String (bpm, 2);
    // Zeros go first and then the point: 92.50 becomes 92.5, and 120.00 becomes "120." and then
    // 120. Testing for a point keeps a text such as "100" from losing its own zeros.
    if (text.containsChar ('.'))
        text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    return text;
}

double tempoOf (const juce::String& text)
{
    // JUCE reads the number at the start of the text and gives 0 when there is none, so "92.5 bpm"
    // is 92.5 and a word is 0. Negative numbers become 0 as well, and tempoText turns 0 back into
    // an empty text.
    const double value = text.getDoubleValue();
    return value > 0.0 ? value : 0.0;
}

} // namespace ChartKinds
