#pragma once

// The pulse of a song from its onset envelope: a tempo guess by autocorrelation, a beat tracker by
// dynamic programming that follows tempo changes, a straight grid in place of a wandering beat list
// when the music is steady, the meters offered, the recount of eighth-note meters, a tempo written in
// a file name, and seconds to fractional pulses. Tempi are pulses per minute.

#include "ListenTypes.h"

#include <string>
#include <vector>

namespace quorbel::listen::detail
{

// 60 x frames per second: a tempo and its period in frames are this over each other.
constexpr double kTempoFrames = 5167.96875;

struct Grid
{
    std::vector<double> pulses; // seconds, ascending, from before 0 to past the end of the audio
    double bpm = 120.0;
    bool steady = true;
};

struct Meter
{
    const char* name;
    int num;
    int den;
    int pulsesPerBar;
    double quartersPerPulse;
};

// The ten meters, in the order they are offered.
const std::vector<Meter>& meters();
const Meter* meterNamed (const std::string& name);

double guessTempo (const std::vector<float>& envelope);
Grid beatGrid (const std::vector<float>& envelope, double durationSec, double bpm);
Grid meterGrid (const std::vector<float>& envelope, double durationSec, const Meter& meter, double bpm);
// A wandering grid whose pulses lie on a line but for up to looseEnds of them at its ends (a groove that
// settled after its first bars) as the straight grid along that line; else the grid as it is.
Grid straightened (const Grid& grid, double durationSec, int looseEnds);
double recount (const std::vector<float>& envelope, double bpm, const Meter& meter, bool doubled);
// Twice the tempo when the envelope, or the low attacks (bass and kick, which may be empty), repeat after
// a pulse and a half clearly better than after one, two or four pulses (a bar of three beats read two to
// the pulse: a waltz at half its tempo); else bpm.
double halfBarTempo (const std::vector<float>& envelope, const std::vector<float>& low, double bpm);
// One and a half times the tempo when the low attacks and the envelope repeat after four thirds of a
// pulse about as well as after one (a groove in four read a dotted quarter to the pulse); else bpm.
double dottedTempo (const std::vector<float>& envelope, const std::vector<float>& low, double bpm);
// Twice the tempo when the low attacks (bass and kick) strike nearly every pulse of the grid and every
// point halfway between, and seldom between those (a walking bass, or a kick on every beat, read at half
// its tempo), up to 170, unless the snares play a backbeat on the pulses; else the grid's tempo.
double evenLowTempo (const std::vector<float>& low, const std::vector<DrumHit>& hits, const Grid& grid);
// Twice the tempo of a grid of at most 65 when the onsets strike nearly every pulse and most points
// halfway between, and the pulse is not divided in three, unless the snares play a backbeat on the pulses:
// a beat that slow whose halves sound as steadily is a two-beat feel (bass and kick on one and three,
// a hat, a snare or the chords on two and four) read at half its tempo. A ballad that slow keeps its
// backbeat on the pulses, a slow 12/8 strikes both thirds of its pulse and not its sixths; swung eighths
// of the tempo doubled strike a third and five sixths, its triplets every sixth. A reading up to 85 is
// doubled so only when the pulse is divided in the eighths of the beat doubled as well: straight on a
// quarter of the pulse, or swung on a third or five sixths of it (a ride's skip note), none on its two
// thirds. Else the grid's tempo.
double twoFeelTempo (const std::vector<float>& envelope, const std::vector<DrumHit>& hits, const Grid& grid);
// The pulse tempo whose bar of the meter repeats: a grid read at another ratio of the beat than the
// meter counts (a compound meter's eighths, or a syncopated groove's dotted eighths or dotted quarters)
// has a bar that repeats clearly worse than the bar at the tempo played, or worse where the snares fall
// between its pulses and on those of the tempo played. The ratios are taken of the grid's tempo and of
// another reading when one is given (above 0). Of two that repeat, one on whose pulses the snares fall
// is taken before one on whose they do not (a clave's phrase of two bars repeats better than its bar).
double barTempo (const std::vector<float>& envelope, const std::vector<DrumHit>& hits, double bpm, const Meter& meter,
                 double otherReading = 0.0);
// The upper middle of values (not empty).
double median (std::vector<double> values);
double repeatsAfter (const std::vector<float>& envelope, double seconds);
double pulseAt (const std::vector<double>& pulses, double seconds);
double tempoFromName (const std::vector<std::string>& names, double detectedBpm);
// The beat tempo the drums say for a grid: twice its tempo when the hats play on its sixteenths and the
// snare mostly between its pulses, or on every pulse with the kicks halfway between (a backbeat with
// eighth-note hats read at half its tempo); half its tempo when the hats play on its every pulse with the
// snare on every fourth or eighth, or, at 160 and more in a meter of quarters, with the snares on pulses
// (eighth-note hats read as beats); three halves its tempo when the snares fall a third of a pulse off it
// and line up on the beats of the faster one (a syncopated groove read at two thirds of its tempo); else
// the grid's tempo. quarterPulses: the meter's pulse is a quarter note (not 6/8 or 7/8).
double drumTempo (const std::vector<DrumHit>& hits, const Grid& grid, bool quarterPulses = true);

} // namespace quorbel::listen::detail
