#pragma once

// The editor's millisecond clock: JUCE's unsigned 32-bit millisecond counter, injected so tests can
// drive it. Deadlines are counter values compared by wrap-safe difference, so they hold across the
// counter's wrap after 49.7 days; the value 0 means "no deadline".

#include <juce_core/juce_core.h>

#include <functional>

namespace editorclock
{

using Clock = std::function<juce::uint32()>;

// The real counter.
Clock system();

// A deadline `delay` milliseconds after `now`, never 0 (0 is "none").
juce::uint32 after (juce::uint32 now, juce::uint32 delay);

// The counter has reached the deadline (wrap-safe).
bool reached (juce::uint32 now, juce::uint32 deadline);

} // namespace editorclock
