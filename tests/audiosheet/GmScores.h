#pragma once

// Short scores written by hand for hearing General MIDI renders: drum grooves (rock, pop, funk with
// ghost notes, shuffle, half time, 6/8, 3/4, four on the floor, a waltz with a hat on every beat, sixteenth
// hats, a side-stick ballad) played with bass and keys, by the kit alone, or as a bass or keys stem alone,
// pieces without drums (piano, strings, brass, organ, plucked strings, a fugue), stems of an upright bass,
// a slap bass and a bright piano, a soft kit with no cymbals under a band, a dark kit under an overdriven
// guitar, and a band in eighths whose kit is soft. A score is written out as a standard MIDI file for a
// soundfont synthesiser, and is the truth its render is checked against.

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace gm
{
// One note of a score: start and length in quarter notes, channel 1-16 (10 is the kit).
struct ScoreNote
{
    double beat;
    int channel, note;
    double length;
    int velocity;
};

struct Score
{
    std::string name;
    double bpm = 120.0;    // quarter notes a minute
    std::string meter;     // "4/4", "3/4" or "6/8"
    int pulsesPerBar = 4;  // as the meter counts them: dotted quarters in 6/8
    double quartersPerBar = 4.0;
    int bars = 4;
    bool drums = false;    // a kit plays
    bool pitched = false;  // some instrument with a pitch plays
    std::vector<std::pair<int, int>> programs; // channel, General MIDI program (0-based)
    std::vector<ScoreNote> notes;

    double secondsAt (double beat) const { return beat * 60.0 / bpm; }
    double seconds() const { return secondsAt (bars * quartersPerBar) + 1.5; } // the last sounds ring out
    double pulseBpm() const { return bpm * pulsesPerBar / quartersPerBar; }

    // Seconds of every kit note of the class: 36 kick (35, 36), 38 snare (37, 38, 40), 42 closed hat (42, 44).
    std::vector<double> hitsOf (int kitPiece) const
    {
        std::vector<double> out;
        for (const auto& n : notes)
            if (n.channel == 10 && classOf (n.note) == kitPiece)
                out.push_back (secondsAt (n.beat));
        std::sort (out.begin(), out.end());
        return out;
    }

    static int classOf (int drumNote)
    {
        return drumNote == 35 || drumNote == 36 ? 36 : drumNote == 37 || drumNote == 38 || drumNote == 40 ? 38
               : drumNote == 42 || drumNote == 44 ? 42 : 0;
    }

    // A standard MIDI file of the score: one track, 960 ticks a quarter, the tempo and meter at the start.
    juce::MidiFile toMidi() const
    {
        constexpr int ppq = 960;
        juce::MidiMessageSequence track;
        track.addEvent (juce::MidiMessage::tempoMetaEvent ((int) std::lround (60'000'000.0 / bpm)), 0);
        const int num = meter == "6/8" ? 6 : meter == "3/4" ? 3 : 4, den = meter == "6/8" ? 8 : 4;
        track.addEvent (juce::MidiMessage::timeSignatureMetaEvent (num, den), 0);
        for (const auto& [channel, program] : programs)
            track.addEvent (juce::MidiMessage::programChange (channel, program), 0);
        for (const auto& n : notes)
        {
            track.addEvent (juce::MidiMessage::noteOn (n.channel, n.note, (juce::uint8) n.velocity), n.beat * ppq);
            track.addEvent (juce::MidiMessage::noteOff (n.channel, n.note), (n.beat + n.length) * ppq - 1.0);
        }
        track.sort();
        track.updateMatchedPairs();
        juce::MidiFile file;
        file.setTicksPerQuarterNote (ppq);
        file.addTrack (track);
        return file;
    }
};

// A kit pattern of one bar on a grid of steps: a string per piece, one character a step, 'X' an
// accent, 'x' a hit, 'g' a ghost note, anything else a rest.
struct Pattern
{
    const char* kick;
    const char* snare;
    const char* hat;
};

enum class Band { kitOnly, full, bassOnly, keysOnly };

// The groove styles of the table.
enum class Style { rock, pop, funk, shuffle, halfTime, sixEight, threeFour, fourOnTheFloor, waltzHats, sixteenths, sideStick };

inline const char* styleName (Style s)
{
    switch (s)
    {
        case Style::rock: return "rock";
        case Style::pop: return "pop";
        case Style::funk: return "funk";
        case Style::shuffle: return "shuffle";
        case Style::halfTime: return "half time";
        case Style::sixEight: return "6/8";
        case Style::threeFour: return "3/4";
        case Style::fourOnTheFloor: return "four on the floor";
        case Style::waltzHats: return "waltz hats";
        case Style::sixteenths: return "sixteenths";
        case Style::sideStick: return "side-stick";
    }
    return "";
}

namespace detail
{
inline int velocityOf (char c)
{
    return c == 'X' ? 118 : c == 'x' ? 92 : c == 'g' ? 38 : 0;
}

// The kit notes of a pattern over bars, steps of stepQuarters; swung steps put every second step of a
// pair at two thirds of the pair.
inline void addPattern (Score& s, const Pattern& p, double stepQuarters, bool swing)
{
    const int steps = (int) std::strlen (p.hat);
    for (int bar = 0; bar < s.bars; ++bar)
        for (int i = 0; i < steps; ++i)
        {
            const double pair = std::floor (i / 2.0) * 2.0 * stepQuarters;
            const double at = bar * s.quartersPerBar + (swing && i % 2 == 1 ? pair + 2.0 * stepQuarters * 2.0 / 3.0 : i * stepQuarters);
            const std::pair<const char*, int> pieces[] { { p.kick, 36 }, { p.snare, 38 }, { p.hat, 42 } };
            for (const auto& [row, note] : pieces)
                if (const int v = velocityOf (row[i]); v > 0)
                    s.notes.push_back ({ at, 10, note, 0.1, v });
        }
}

// A bass line and keys chords over a progression of one chord a bar (roots as MIDI notes of the bass).
inline void addBand (Score& s, Style style)
{
    const int roots[] { 40, 45, 43, 38 }; // E2 A2 G2 D2
    const int chordProgram = style == Style::funk ? 7 : style == Style::pop ? 4 : style == Style::shuffle ? 16 : 0;
    s.programs.push_back ({ 2, 33 });
    s.programs.push_back ({ 1, chordProgram });
    const double beatsPerPulse = s.quartersPerBar / s.pulsesPerBar;
    for (int bar = 0; bar < s.bars; ++bar)
    {
        const double start = bar * s.quartersPerBar;
        const int root = roots[bar % 4];
        for (int p = 0; p < s.pulsesPerBar; ++p)
        {
            const double at = start + p * beatsPerPulse;
            const int note = p % 2 == 1 ? root + 7 : root;
            s.notes.push_back ({ at, 2, note, beatsPerPulse * 0.8, 96 });
            if (style == Style::funk)
                s.notes.push_back ({ at + 0.75, 2, root + 12, 0.2, 84 });
        }
        // A minor-seventh voicing an octave and more above the root, struck on every pulse or held.
        const int chord[] { root + 19, root + 22, root + 24, root + 27 };
        const bool held = style == Style::pop || style == Style::shuffle;
        for (int p = 0; p < (held ? 1 : s.pulsesPerBar); ++p)
            for (int n : chord)
                s.notes.push_back ({ start + p * beatsPerPulse + (style == Style::funk ? 0.5 : 0.0), 1, n,
                                     held ? s.quartersPerBar - 0.05 : beatsPerPulse * (style == Style::funk ? 0.2 : 0.7), 80 });
    }
}
} // namespace detail

inline Score groove (Style style, Band band, int bars = 4)
{
    Score s;
    s.name = std::string (styleName (style))
             + (band == Band::full ? " mix" : band == Band::kitOnly ? " kit" : band == Band::bassOnly ? " bass" : " keys");
    s.bars = bars;
    s.drums = band == Band::full || band == Band::kitOnly;
    s.pitched = band != Band::kitOnly;
    s.meter = "4/4";
    double step = 0.5;
    bool swing = false;
    Pattern p {};
    switch (style)
    {
        case Style::rock:
            s.bpm = 112.0;
            p = { "x...x.x.", "..x...x.", "XxxxXxxx" };
            break;
        case Style::pop:
            s.bpm = 96.0;
            p = { "x..x.x..", "..X...X.", "xxxxxxxx" };
            break;
        case Style::funk:
            s.bpm = 98.0;
            step = 0.25;
            p = { "x..x......x..x..", "....X..g.g..X..g", "XxxxXxxxXxxxXxxx" };
            break;
        case Style::shuffle:
            s.bpm = 116.0;
            swing = true;
            p = { "x...x...", "..x...x.", "xxxxxxxx" };
            break;
        case Style::halfTime:
            s.bpm = 144.0;
            p = { "x.....x.", "....X...", "xxxxxxxx" };
            break;
        case Style::sixEight:
            s.bpm = 126.0; // an eighth of 6/8 is half a quarter: dotted quarters at 84
            s.meter = "6/8";
            s.pulsesPerBar = 2;
            s.quartersPerBar = 3.0;
            p = { "x.....", "...X..", "Xxxxxx" };
            break;
        case Style::fourOnTheFloor:
            s.bpm = 122.0;
            p = { "x.x.x.x.", "..X...X.", "xXxXxXxX" };
            break;
        case Style::threeFour:
        case Style::waltzHats:
            s.meter = "3/4";
            s.pulsesPerBar = 3;
            s.quartersPerBar = 3.0;
            // In the waltz every hat sounds with the kick or a snare.
            s.bpm = style == Style::threeFour ? 132.0 : 108.0;
            p = style == Style::threeFour ? Pattern { "x.....", "..x.x.", "Xxxxxx" } : Pattern { "x.....", "..x.x.", "x.x.x." };
            break;
        case Style::sixteenths:
            s.bpm = 70.0;
            step = 0.25;
            p = { "x.......x.x.....", "....x.......x...", "xxxxxxxxxxxxxxxx" };
            break;
        case Style::sideStick:
            s.bpm = 76.0;
            p = { "x...x...", "..x...x.", "xxxxxxxx" };
            break;
    }
    detail::addPattern (s, p, step, swing);
    if (style == Style::sideStick)
        for (auto& n : s.notes)
            if (n.note == 38)
                n.note = 37;
    if (band != Band::kitOnly)
        detail::addBand (s, style);
    // A stem alone keeps its own channel: the bass on 2, the keys on 1. The bass stem is an upright bass,
    // whose plucks reach the top bands.
    if (band == Band::bassOnly)
        s.programs = { { 2, 32 } };
    if (band == Band::bassOnly || band == Band::keysOnly)
    {
        const int keep = band == Band::bassOnly ? 2 : 1;
        s.notes.erase (std::remove_if (s.notes.begin(), s.notes.end(), [keep] (const ScoreNote& n) { return n.channel != keep; }), s.notes.end());
    }
    return s;
}

// Pieces without drums.
enum class Piece { piano, strings, brass, organ, plucked, fugue };

inline const char* pieceName (Piece p)
{
    switch (p)
    {
        case Piece::piano: return "piano";
        case Piece::strings: return "strings";
        case Piece::brass: return "brass";
        case Piece::organ: return "organ";
        case Piece::plucked: return "plucked";
        case Piece::fugue: return "fugue";
    }
    return "";
}

inline Score piece (Piece which, int bars = 4)
{
    Score s;
    s.name = pieceName (which);
    s.bars = bars;
    s.pitched = true;
    s.meter = "4/4";
    const int program = which == Piece::strings ? 48 : which == Piece::brass ? 61 : which == Piece::organ ? 19
                        : which == Piece::plucked ? 24 : 0;
    s.programs.push_back ({ 1, program });
    s.bpm = which == Piece::strings || which == Piece::organ ? 80.0 : 104.0;
    // I - vi - IV - V in C, bass roots from C2.
    const int roots[] { 36, 45, 41, 43 };
    const int thirds[] { 4, 3, 4, 4 };
    for (int bar = 0; bar < bars; ++bar)
    {
        const double start = bar * 4.0;
        const int r = roots[bar % 4], third = thirds[bar % 4];
        const int tones[] { r + 12, r + 12 + third, r + 19, r + 24 };
        switch (which)
        {
            case Piece::piano:
                // Left hand root and fifth on the beats, right hand a broken chord in eighths.
                for (int b = 0; b < 4; ++b)
                    s.notes.push_back ({ start + b, 1, b % 2 == 0 ? r : r + 7, 0.9, 84 });
                for (int e = 0; e < 8; ++e)
                    s.notes.push_back ({ start + e * 0.5, 1, tones[e % 4] + 12, 0.45, 76 + (e % 2 == 0 ? 12 : 0) });
                break;
            case Piece::strings:
            case Piece::organ:
                // Held chords with a moving top line in quarters.
                s.notes.push_back ({ start, 1, r, 3.95, 90 });
                for (int n : { tones[0], tones[1], tones[2] })
                    s.notes.push_back ({ start, 1, n, 3.95, 80 });
                for (int b = 0; b < 4; ++b)
                    s.notes.push_back ({ start + b, 1, tones[(b + 1) % 4] + 12, 0.95, 90 });
                break;
            case Piece::brass:
                // Stabs and a fanfare line: chords on one and the "and" of two, a rising line after.
                for (double at : { 0.0, 1.5 })
                    for (int n : { tones[0], tones[1], tones[2] })
                        s.notes.push_back ({ start + at, 1, n, 0.4, 100 });
                for (int b = 0; b < 3; ++b)
                    s.notes.push_back ({ start + 2.5 + b * 0.5, 1, tones[b + 1], 0.45, 96 });
                break;
            case Piece::plucked:
                // A finger-picked pattern: bass on the beats, chord tones on the eighths between.
                for (int e = 0; e < 8; ++e)
                    s.notes.push_back ({ start + e * 0.5, 1, e % 2 == 0 ? (e % 4 == 0 ? r : r + 7) : tones[1 + e % 3], 0.9, 96 });
                break;
            case Piece::fugue:
            {
                // Three voices in running eighths and quarters: a subject above, answers below.
                const int subject[] { 0, 2, 4, 5, 7, 5, 4, 2 }, answer[] { 7, 5, 4, 2 };
                for (int e = 0; e < 8; ++e)
                    s.notes.push_back ({ start + e * 0.5, 1, 72 + subject[(e + bar) % 8], 0.48, 80 });
                for (int q = 0; q < 4; ++q)
                    s.notes.push_back ({ start + q, 1, 60 + answer[(q + bar) % 4], 0.95, 72 });
                for (int h = 0; h < 2; ++h)
                    s.notes.push_back ({ start + h * 2.0, 1, r, 1.95, 76 });
                break;
            }
        }
    }
    return s;
}

// One instrument alone in 4/4 at 120, on the channel given.
inline Score stem (const char* name, int bars, int channel, int program)
{
    Score s;
    s.name = name;
    s.bars = bars;
    s.pitched = true;
    s.meter = "4/4";
    s.programs = { { channel, program } };
    return s;
}

// An upright bass alone at 120, root, root, fifth and root in quarters over C, Am, F and G from C2, the
// beats struck harder than the off-beats.
inline Score uprightBassStem (int bars = 8)
{
    auto s = stem ("upright bass stem", bars, 2, 32);
    const int roots[] { 36, 45, 41, 43 };
    for (int bar = 0; bar < bars; ++bar)
    {
        const int root = roots[bar % 4];
        const int line[] { root, root, root + 7, root };
        for (int beat = 0; beat < 4; ++beat)
            s.notes.push_back ({ bar * 4.0 + beat, 2, line[beat], 0.83, beat % 2 == 0 ? 90 : 80 });
    }
    return s;
}

// A slap bass alone at 120, low over C | Am | F | G from C2 down to F1: the root held, the root and the
// fifth on the "and" of two, the fifth held, the octave and the seventh in eighths. Its thumb and pops
// crack at 1.5-5 kHz with every note and bring nothing above 8 kHz.
inline Score slapBassStem (int bars = 8)
{
    auto s = stem ("slap bass stem", bars, 2, 36);
    const int roots[] { 36, 33, 29, 31 };
    const struct { double beat, length; int step; } line[] { { 0.0, 0.9, 0 }, { 1.0, 0.4, 0 }, { 1.5, 0.4, 7 },
                                                             { 2.0, 0.9, 7 }, { 3.0, 0.4, 12 }, { 3.5, 0.4, 10 } };
    for (int bar = 0; bar < bars; ++bar)
        for (const auto& n : line)
            s.notes.push_back ({ bar * 4.0 + n.beat, 2, roots[bar % 4] + n.step, n.length, 100 });
    return s;
}

// A bright piano alone at 120, comping in eighths over C | Am | F | G7 in close voicings about middle C:
// the chord, its middle note, its top note and the chord again, twice a bar. The hammer's noise reaches
// the top bands with every note.
inline Score brightPianoStem (int bars = 8)
{
    auto s = stem ("bright piano stem", bars, 1, 1);
    const std::vector<int> chords[] { { 60, 64, 67 }, { 60, 64, 69 }, { 60, 65, 69 }, { 59, 62, 65, 67 } };
    for (int bar = 0; bar < bars; ++bar)
    {
        const auto& chord = chords[bar % 4];
        for (int eighth = 0; eighth < 8; ++eighth)
        {
            const int step = eighth % 4;
            const double at = bar * 4.0 + eighth * 0.5;
            if (step == 0 || step == 3)
                for (int note : chord)
                    s.notes.push_back ({ at, 1, note, 0.4, 90 });
            else
                s.notes.push_back ({ at, 1, chord[step == 1 ? 1 : 2], 0.4, 90 });
        }
    }
    return s;
}

// Hits of one kit piece in the bar from start, at the quarter notes given.
inline void addHits (Score& s, double start, std::initializer_list<double> at, int note, int velocity)
{
    for (double beat : at)
        s.notes.push_back ({ start + beat, 10, note, 0.1, velocity });
}

// A band with a kit in 4/4, its notes to be added.
inline Score bandWithKit (const char* name, double bpm, int bars)
{
    Score s;
    s.name = name;
    s.bpm = bpm;
    s.bars = bars;
    s.drums = true;
    s.pitched = true;
    s.meter = "4/4";
    return s;
}

// A kit with no cymbals and a soft snare under a band, at 100: kick on one and three; the snare on two
// and four and on the last sixteenth of each half bar, softer than the piano; piano chords on the
// charleston rhythm (one, the "and" of two, three), strings held, a fretless bass on one and three.
inline Score softKitMix (int bars = 4)
{
    auto s = bandWithKit ("soft kit mix", 100.0, bars);
    s.programs = { { 1, 0 }, { 2, 48 }, { 3, 35 } };
    const int roots[] { 48, 45, 41, 43 }; // C3 A2 F2 G2
    const std::vector<int> chords[] { { 60, 64, 67 }, { 57, 60, 64 }, { 57, 60, 65 }, { 55, 59, 62, 65 } };
    for (int bar = 0; bar < bars; ++bar)
    {
        const double start = bar * 4.0;
        const int root = roots[bar % 4];
        const auto& chord = chords[bar % 4];
        for (double at : { 0.0, 2.0 })
            s.notes.push_back ({ start + at, 10, 36, 0.1, 105 });
        for (double at : { 1.0, 1.75, 3.0, 3.75 })
            s.notes.push_back ({ start + at, 10, 38, 0.1, 75 });
        for (double at : { 0.0, 1.5, 2.0 })
            for (int n : chord)
                s.notes.push_back ({ start + at, 1, n, 0.45, 90 });
        for (int n : chord)
            s.notes.push_back ({ start, 2, n - 12, 3.9, 70 });
        s.notes.push_back ({ start, 3, root - 12, 1.8, 100 });
        s.notes.push_back ({ start + 2.0, 3, root - 5, 1.8, 100 });
    }
    return s;
}

// A rock band with a dark kit, at 126: kick on one, the "and" of two and three, snare on two and four, an
// open hat on every beat and a tambourine on every eighth, whose samples bring little above 8 kHz; under a
// clean guitar's triads in eighths, an overdriven guitar's held fifth and a finger bass in eighths.
inline Score darkKitMix (int bars = 4)
{
    auto s = bandWithKit ("dark kit mix", 126.0, bars);
    s.programs = { { 1, 27 }, { 2, 33 }, { 3, 30 } };
    const int roots[] { 40, 45, 43, 38 }; // E2 A2 G2 D2
    for (int bar = 0; bar < bars; ++bar)
    {
        const double start = bar * 4.0;
        const int root = roots[bar % 4];
        addHits (s, start, { 0.0, 1.5, 2.0 }, 36, 79);
        addHits (s, start, { 1.0, 3.0 }, 38, 72);
        for (int n : { root + 12, root + 19 })
            s.notes.push_back ({ start, 3, n, 3.9, 80 });
        for (int eighth = 0; eighth < 8; ++eighth)
        {
            const double at = start + eighth * 0.5;
            if (eighth % 2 == 0)
                s.notes.push_back ({ at, 10, 46, 0.1, 78 });
            s.notes.push_back ({ at, 10, 54, 0.1, 75 });
            for (int n : { root + 24, root + 28, root + 31 })
                s.notes.push_back ({ at, 1, n, 0.45, 90 });
            s.notes.push_back ({ at, 2, root, 0.45, 90 });
        }
    }
    return s;
}

// A band in eighths at 120 whose kit shows itself one hit at a time: kick on one and on the "and"s of three
// and four, snare on two and four, closed hats in eighths and an open hat on each off-beat, none of them
// loud; under a clean guitar's fifths, a honky-tonk piano's triads and a finger bass, each from C2, A2,
// F2 and G2.
inline Score eighthsBandMix (int bars = 4)
{
    auto s = bandWithKit ("eighths band mix", 120.0, bars);
    s.programs = { { 2, 27 }, { 3, 3 }, { 4, 33 } };
    const int roots[] { 36, 45, 41, 43 };
    for (int bar = 0; bar < bars; ++bar)
    {
        const double start = bar * 4.0;
        const int root = roots[bar % 4];
        addHits (s, start, { 0.0, 2.5, 3.5 }, 36, 78);
        addHits (s, start, { 1.0, 3.0 }, 38, 80);
        for (int eighth = 0; eighth < 8; ++eighth)
        {
            s.notes.push_back ({ start + eighth * 0.5, 10, 42, 0.1, 76 });
            if (eighth % 2 == 1)
                s.notes.push_back ({ start + eighth * 0.5, 10, 46, 0.1, 74 });
        }
        for (double at : { 0.0, 1.5, 2.0, 3.0 })
            for (int n : { root + 12, root + 19 })
                s.notes.push_back ({ start + at, 2, n, 0.4, 62 });
        for (double at : { 0.0, 2.5 })
            for (int n : { root + 24, root + 28, root + 31 })
                s.notes.push_back ({ start + at, 3, n, 1.2, 80 });
        for (double at : { 0.0, 1.0, 1.5, 2.0, 3.0, 3.5 })
            s.notes.push_back ({ start + at, 4, root, 0.4, 90 });
    }
    return s;
}
} // namespace gm
