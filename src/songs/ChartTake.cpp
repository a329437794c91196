#include "ChartTake.h"

#include <cmath>

double ChartTake::secondsAtBeat (double beat) const
{
    if (! hasGrid() || ! (quarters > 0.0))
        return 0.0;

    const auto n = times.size();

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
