/*
 * Converts between song beats and seconds in a recording by way of a fractional index into times,
 * interpolating linearly inside the grid and extending the end intervals outside it.
 */
#include "ChartTake.h"

#include <algorithm>
#include <cmath>

double ChartTake::secondsAtBeat (double beat) const
{
    if (! hasGrid() || ! (quarters > 0.0))
        return 0.0;

    const auto n = times.size();

    // With barOne 4 and quarters 2, beat 7 gives 7.5, halfway between times[7] and times[8].
    const double x = barOne + beat / quarters;
    if (! std::isfinite (x))
        return 0.0;

    if (x <= 0.0)
        return times[0] + x * (times[1] - times[0]);

    if (x >= (double) (n - 1))
        return times[n - 1] + (x - (double) (n - 1)) * (times[n - 1] - times[n - 2]);

    const auto i = (size_t) std::floor (x);
    return times[i] + (x - (double) i) * (times[i + 1] - times[i]);
}

double ChartTake::beatAtSeconds (double seconds) const
{
    if (! hasGrid() || ! (quarters > 0.0) || ! std::isfinite (seconds))
        return 0.0;

    const auto n = times.size();
    double position = 0.0;

    if (seconds <= times[0])
        position = (seconds - times[0]) / (times[1] - times[0]);
    else if (seconds >= times[n - 1])
        position = (double) (n - 1) + (seconds - times[n - 1]) / (times[n - 1] - times[n - 2]);
    else
    {
        // The branches above leave seconds strictly between the first and last time, so in a
        // rising grid both i and i + 1 are valid indices.
        const auto i = (size_t) std::distance (times.begin(), std::upper_bound (times.begin(), times.end(), seconds)) - 1;
        position = (double) i + (seconds - times[i]) / (times[i + 1] - times[i]);
    }

    return (position - barOne) * quarters;
}

bool ChartTake::isRising (const std::vector<double>& times)
{
    // An empty or one-entry list passes; hasGrid tests the length separately.
    for (size_t i = 0; i < times.size(); ++i)
        if (! std::isfinite (times[i]) || (i > 0 && ! (times[i] > times[i - 1])))
            return false;
    return true;
}
