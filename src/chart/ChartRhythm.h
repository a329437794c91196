#pragma once

// Rhythm notation: meters and beat groups, the bar map of a song, grid and swing, quantising and voice
// writing.
// Inside a bar time is counted in ticks, 24 to the quarter note (an eighth is 12, an eighth-note
// triplet 8, a whole note 96); outside it beats are quarter notes as doubles.

#include "ChartTheory.h"

#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace OstrelChart
{

// A meter from a bar on.
struct MeterChange
{
    int bar = 1;
    int num = 4;
    int den = 4;
};

// The longest song the engine writes, in bars: over five hours of 4/4 at 120 BPM. Anything beyond it
// (a stray note at beat 10^9, a meter change a million bars in) is ignored, so no loop over bars can
// run away.
constexpr int kMaxBars = 10000;

namespace Rhythm
{

constexpr int kTicksPerQuarter = 24;

struct BeatGroup
{
    int start = 0;
    int length = 0;
};

struct Meter
{
    double beats = 4.0;                // quarter notes per bar, always ticks / 24
    int ticks = 96;                    // ticks per bar, the sum of the group lengths
    juce::Array<BeatGroup> groups;
    bool compound = false;             // counts in dotted quarters (6/8, 9/8, 12/8 ...)
    int split = 48;                    // the half-bar point that notes and rests must show, 0 for none
    bool simple = true;                // not compound
};

// True for a time signature the system can write: numerator 1-32 over 1, 2, 4, 8, 16 or 32.
bool isUsableMeter (int num, int den) noexcept;

// The time signature of a bar that lasts the given quarter notes (1 gives 1/4, 1.5 gives 3/8, 0.75
// gives 3/16), or {0, 0} when no usable one does.
std::pair<int, int> shortBarMeter (double beats);

// The meter of a time signature. A num or den of 0 or less counts as 4; any other unusable time
// signature gives 4/4.
Meter meterFor (int num, int den);

// The meter with the one dotted group of an odd eighth-note meter moved to where the bar's notes
// start. Onsets are tick positions inside the bar.
Meter groupedBy (const Meter& meter, const juce::Array<int>& onsets);

// Reads "7/8" or " 7 / 8 "; leaves num and den untouched when the text is no usable meter.
bool parseMeter (const juce::String& text, int& num, int& den);

// A song's meter segments with each bar's number, start beat and meter.
struct BarMap
{
    struct Seg
    {
        int firstBar = 1;
        double startBeat = 0.0;
        int num = 4;
        int den = 4;
        Meter meter;
    };

    juce::Array<Seg> segs;

    BarMap();
    explicit BarMap (const juce::Array<MeterChange>& changes);

    // Starts a segment at bar, which lies after the last segment's first bar, unless the meter is the
    // one already in force. The meter must be usable.
    void append (int bar, int num, int den);

    const Seg& segOf (int bar) const;

    // True when bar 1 is cut short by the meter that starts bar 2: a pickup into the song's meter.
    bool opensWithPickup() const;
    double startOf (int bar) const;
    int barOf (double beat) const;

    // The bar of a song-wide tick (beat x 24) with no tolerance, and the tick inside that bar.
    int barOfTick (int tick, int* tickInBar = nullptr) const;
    static int startTickOf (const Seg&);
};

} // namespace Rhythm

// The bar map of a song: bar 1 in the song's time signature, the song's own meter changes moved onto
// bar lines, then the meters typed into the chart settings.
Rhythm::BarMap barsOf (const Song& song, const Meta& meta);

//==============================================================================
// Grid and swing: which grid a part is written on, and whether it swings or plays triplets.
namespace Rhythm
{

struct GridInfo
{
    int grid = 16;              // the straight grid to write on: 8, 16 or 32
    bool swing8 = false;        // eighths are swung
    bool swing16 = false;       // sixteenths are swung
    bool triplets = false;
    bool sextuplets = false;    // implies triplets
    bool fromSwing = false;     // a swing ratio is known, and ratio and swingGrid hold it
    double ratio = 0.5;         // where the swung off-beat falls inside its pair: 0.5 straight
    int swingGrid = 8;          // 8 when eighths swing, 16 when sixteenths swing
    double lean = 0.0;          // beats a played take sits behind its beats (ahead when negative)
};

// A measured swing, handed from the drum track to the other parts.
struct Swing
{
    double ratio = 0.5;
    int grid = 8;
};

struct GraceNote
{
    int pitch = 0;
    int velocity = 0;
};

// One note to notate. Beats are song beats; the pitch is the written pitch.
struct Played
{
    double start = 0.0;
    double length = 0.0;
    int pitch = 60;
    int velocity = 100;
    bool grace = false;                  // marked as a grace note in the bar rhythm editor
    juce::Array<GraceNote> graces;       // grace notes leading into this note, earliest first
};

// Ticks per step of a grid: 12 for 8, 3 for 32, and 6 for 16 or any other value.
constexpr int gridStep (int grid) noexcept { return grid == 8 || grid == 32 ? 96 / grid : 6; }

// Decides grid, swing and tuplets from the note starts alone. gridWanted (8, 16 or 32) overrides only
// the grid; swing, which may be null, is used for played notes whose own swing cannot be measured.
// Positions inside the beat are counted from the start of each note's bar in the map (from song beat 0
// without one), and a played take's lean is taken out first: a take played uniformly early or late is
// no swing.
GridInfo analyseGrid (const juce::Array<Played>& notes, int gridWanted, const Swing* swing,
                      const BarMap* map = nullptr);

// A song beat with the take's lean and its swing taken out: the off-beats of a swung part moved back
// onto the straight grid, counted from the start of the beat's bar as analyseGrid counted them.
double straighten (double beat, const GridInfo& info, const BarMap* map = nullptr);

} // namespace Rhythm

// The measured swing of the song's drum kit, read in the bar map (the song's own when null); false
// (and out untouched) when it has none.
bool songFeel (const Song& song, Rhythm::Swing& out, const Rhythm::BarMap* map = nullptr);

// The feel line printed on a chart: "Swung 8ths", "Swung 16ths" or empty, with the swing in percent
// when it was measured.
juce::String feelLine (const Rhythm::GridInfo& info);

//==============================================================================
// Quantising: played notes to grid events, filed by bar and voice.
namespace Rhythm
{

// One note on the grid. start is a song-wide tick (beat x 24); beat is where the note was played, which
// decides its bar (with the bar map's tolerance, as the hand edits do).
struct Quantised
{
    int start = 0;
    int length = 0;
    int pitch = 60;
    int velocity = 100;
    juce::Array<GraceNote> graces;
    double beat = 0.0;
};

struct GraceHead
{
    int pitch = 0;
    int staffPos = 0;
    bool xHead = false;
};

// One notehead as the part writer describes it.
struct Head
{
    int pitch = 60;
    int staffPos = 0;           // staff steps above the bottom line
    bool xHead = false;
    bool accent = false;
    bool ghost = false;
    juce::String accidental;    // "#", "b" or empty
    juce::Array<GraceHead> graces;
};

// One onset of one voice in one bar.
struct Event
{
    int start = 0;              // tick inside the bar
    int length = 0;             // ticks, the longest of its heads
    juce::Array<Head> heads;    // the chord, in filing order
    bool tiedIn = false;        // continues a note from the previous bar
    bool tieOut = false;        // the note goes on into the next bar

    // Adds a head to the chord unless one of the same pitch is there already.
    void addHead (const Head& head)
    {
        for (const auto& h : heads)
            if (h.pitch == head.pitch)
                return;
        heads.add (head);
    }
};

struct BarEvents
{
    std::map<int, juce::Array<Event>> voices;   // voice number -> events sorted by start
};

struct EventsByBar
{
    Meter meter;                                // the meter in force at bar 1
    std::map<int, BarEvents> bars;              // only bars with events
};

using VoiceFunction = std::function<int (int pitch)>;
using HeadFunction = std::function<Head (const Quantised&)>;

// Whether a played note of the first pitch may be the grace note of one of the second.
using GraceRule = std::function<bool (int gracePitch, int mainPitch)>;

// Folds flams and drags into grace notes of the note they lead into (window in beats). A played note
// leads only into a note that leadsInto allows (any note when it is empty); a note marked as grace
// leads into the next onset whatever it is.
juce::Array<Played> attachGraces (const juce::Array<Played>& notes, const GridInfo& info, double window,
                                  const GraceRule& leadsInto = {});

// Snaps starts and ends to the grid of the analysis, counted from the start of each note's bar in the
// map (from song beat 0 without one), sorted by start and pitch. With legato a note is held to the next
// onset unless it was played short.
juce::Array<Quantised> quantise (const juce::Array<Played>& notes, const GridInfo& info, bool legato,
                                 const BarMap* map = nullptr);

// Quantises the notes and files them by bar and voice; with tieAcross a note that crosses bar lines is
// split and tied, otherwise it is cut at the bar line. Bars above bars (and kMaxBars) are left out.
EventsByBar eventsByBar (const juce::Array<Played>& notes, int bars, const BarMap& map, const GridInfo& info,
                         const VoiceFunction& voiceOf, const HeadFunction& headOf, bool legato, bool tieAcross);

} // namespace Rhythm

// One Played per song note, in the same order.
juce::Array<Rhythm::Played> toPlayed (const juce::Array<SongNote>& notes);

// Stable sort by start, then by pitch: the lower pitch first, or the higher with higherFirst.
void sortByStartThenPitch (juce::Array<Rhythm::Played>& notes, bool higherFirst = false);

// The notes of one chart kind with its hand-edited bars in place of what was played there. Edits are
// stored at sounding pitch; pitchOffset moves them to the written pitch.
juce::Array<Rhythm::Played> withEdits (const juce::Array<Rhythm::Played>& played, const Meta& meta, Type type,
                                       const Rhythm::BarMap& map, int pitchOffset);

//==============================================================================
// Voice writing: one voice of one bar as written notes, rests, ties, tuplets and beams.
namespace Rhythm
{

struct WriteOpts
{
    bool noTies = false;        // a note keeps only its first piece (drums)
    int maxLength = 0;          // longest written length in ticks, 0 for no limit
    bool groupEnds = false;     // a note that starts inside a beat group stops at the group's end
    int grid = 16;              // grid that written lengths are counted in; 0 means 16
};

struct Glyph
{
    int start = 0;              // tick inside the bar
    int length = 0;             // ticks covered (real ticks inside a tuplet)
    int value = 4;              // 1, 2, 4, 8, 16 or 32
    int dots = 0;
    bool rest = false;
    bool wholeBar = false;      // the rest of an empty bar
    bool tieToNext = false;
    bool tiedFromPrev = false;
    juce::Array<Head> heads;    // empty for rests
    int beam = -1;              // beam group within the voice and bar
    int tuplet = 0;             // 0, 3 or 6
    int tupletIndex = -1;       // tuplet group within the bar
};

// A tuplet span of a bar.
struct Region
{
    int start = 0;
    int length = 0;
    int unit = 8;               // ticks per tuplet note: 16, 8 or 4
    int count = 3;              // 3 or 6
};

// Writes one voice of one bar; events sorted by start. No events give one whole-bar rest. The glyphs
// cover the bar exactly, in order.
juce::Array<Glyph> writeVoice (const juce::Array<Event>& events, const Meter& meter, const WriteOpts& opts);

// Rests covering ticks from to to, never across a barrier.
juce::Array<Glyph> tileRests (int from, int to, const Meter& meter, const juce::Array<int>& barriers);

// The triplet and sextuplet spans of a bar, by start. A beat that mixes tuplet and straight onsets has
// none and is written straight.
juce::Array<Region> tupletRegions (const juce::Array<Event>& events, const Meter& meter);

} // namespace Rhythm

} // namespace OstrelChart
