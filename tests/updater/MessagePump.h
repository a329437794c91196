#pragma once

// Pumping the message queue from a test or probe: the shared JUCE library has no modal loops.

#include <juce_events/juce_events.h>

namespace juce
{
// JUCE's own one-message dispatch of the message thread (Linux): false when nothing was waiting.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

// Delivers messages until the condition holds; false when it still does not after a minute (a hang
// guard, not a time limit on the code).
template <typename Condition>
bool pumpUntil (Condition condition)
{
    const auto end = juce::Time::getMillisecondCounter() + 60000;
    while (! condition())
    {
        if ((juce::int32) (juce::Time::getMillisecondCounter() - end) >= 0)
            return false;
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (2);
    }
    return true;
}

// Delivers every message waiting now.
inline void pumpWaiting()
{
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}
