/*
 * Makes and tests millisecond deadlines, moving one that would land on the reserved 0 to 1.
 */
#include "EditorClock.h"

namespace editorclock
{

Clock system()
{
    return [] { return juce::Time::getMillisecondCounter(); };
}

juce::uint32 after (juce::uint32 now, juce::uint32 delay)
{
    const auto deadline = now + delay;
    return deadline == 0 ? 1u : deadline;
}

bool reached (juce::uint32 now, juce::uint32 deadline)
{
    // Just past the wrap, 5 minus 0xFFFFFFFB is 10, so that deadline counts as reached.
    return (juce::int32) (now - deadline) >= 0;
}

} // namespace editorclock
