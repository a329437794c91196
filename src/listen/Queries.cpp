/*
 * Converts between seconds and beats over the pulse times of a listen result, and collects one kit
 * piece's notes. Both conversions count beats in quarters from the pulse at barOneIndex, so beats
 * before it are negative.
 */
#include "Listen.h"

#include "Tempo.h"

#include <algorithm>
#include <cmath>

namespace quorbel::listen
{

double beatAtSeconds (const ListenResult& result, double seconds)
{
    return (detail::pulseAt (result.beatTimes, seconds) - result.barOneIndex) * result.quartersPerPulse;
}

// Inverts beatAtSeconds by interpolating between pulses; outside them the first or last interval
// carries on at its own tempo.
double secondsAtBeat (const ListenResult& result, double beat)
{
    const auto& t = result.beatTimes;
    const size_t n = t.size();
    // The slopes below need two pulses; the negated test also rejects NaN.
    if (n < 2 || ! (result.quartersPerPulse > 0.0))
        return 0.0;
    const double x = result.barOneIndex + beat / result.quartersPerPulse;
    if (x <= 0.0)
        return t[0] + x * (t[1] - t[0]);
    const auto last = static_cast<double> (n - 1);
    if (x >= last)
        return t[n - 1] + (x - last) * (t[n - 1] - t[n - 2]);
    const auto i = static_cast<size_t> (std::floor (x));
    return t[i] + (x - static_cast<double> (i)) * (t[i + 1] - t[i]);
}

std::vector<Note> hitsOf (const ListenResult& result, KitPiece piece)
{
    std::vector<Note> hits;
    for (const auto& track : result.tracks)
        if (track.isDrums)
            for (const auto& note : track.notes)
                if (note.pitch == static_cast<int> (piece))
                    hits.push_back (note);
    // Hits on the same beat keep their track order.
    std::stable_sort (hits.begin(), hits.end(), [] (const Note& a, const Note& b) { return a.startBeat < b.startBeat; });
    return hits;
}

} // namespace quorbel::listen
