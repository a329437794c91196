#include "ChartKinds.h"

namespace ChartKinds
{

juce::String playInInstrument (int instrument)
{
    static const char* const names[] = { "DRUMS", "BASS", "PIANO", "GUITAR" };
    return instrument >= 0 && instrument <= 3 ? names[instrument] : "PIANO";
}

juce::String kindText (int kind)
{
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

bool usesRhythmEditor (int kind)
{
    return kind == OstrelChart::drumChart || kind == OstrelChart::bassPart || kind == OstrelChart::melodyPart
        || kind == OstrelChart::mdScore;
}

juce::Array<PartItem> partItems (const OstrelChart::Song& song, int suggestion)
{
    const auto& parts = song.tracks;
    juce::Array<PartItem> items;
    items.add ({ 1, suggestion < 0 || suggestion >= parts.size() ? juce::String ("AUTO")
                                                                  : "AUTO - " + parts[suggestion].name });

    for (int i = 0; i < parts.size(); ++i)
        items.add ({ i + 2, parts[i].name + "  (" + juce::String (parts[i].notes.size()) + " notes"
                                + (OstrelChart::isDrumKit (song, i) ? ", kit)" : ")") });
    return items;
}

juce::String partHint (const OstrelChart::Song& song, int kind, int choice, int suggestion)
{
    if (kind == OstrelChart::mdScore)
        return "The MD page picks its own three parts - keys, bass and drums.";
    if (kind == OstrelChart::roadMap)
        return "The road map reads your host's markers, and takes its chords from the harmony part.";
    if (song.tracks.isEmpty())
        return "Nothing recorded yet. Press RECORD, then play.";

    const int part = choice >= 0 ? choice : juce::jmax (0, suggestion);
    return "Writing \"" + song.tracks[juce::jmin (part, song.tracks.size() - 1)].name + "\".";
}

bool partChoiceEnabled (const OstrelChart::Song& song, int kind)
{
    return ! song.tracks.isEmpty() && kind != OstrelChart::roadMap && kind != OstrelChart::mdScore;
}

juce::String tempoText (double bpm)
{
    if (! (bpm > 0.0))
        return {};

    auto text = juce::String (bpm, 2);
    if (text.containsChar ('.'))
        text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    return text;
}

double tempoOf (const juce::String& text)
{
    const double value = text.getDoubleValue();
    return value > 0.0 ? value : 0.0;
}

} // namespace ChartKinds
