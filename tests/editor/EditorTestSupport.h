#pragma once

// What the editor's tests share: pumping the message queue (asynchronous calls and timers) for a while,
// and pixel probes on a component's snapshot.

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{
// JUCE's own one-message dispatch of the message thread (Linux): false when nothing was waiting.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

// Delivers every waiting message, then keeps delivering until `milliseconds` have passed (timers post
// their callbacks as messages).
inline void pumpMessages (int milliseconds = 0)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

    for (;;)
    {
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }

        if ((juce::int32) (juce::Time::getMillisecondCounter() - end) >= 0)
            return;

        juce::Thread::sleep (1);
    }
}

// The colour at a point of what the component draws.
inline juce::Colour pixelAt (juce::Component& component, int x, int y)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f).getPixelAt (x, y);
}

// Two colours differ by at most `tolerance` in each of red, green and blue.
inline bool near (juce::Colour a, juce::Colour b, int tolerance = 24)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

// The pixels of an area of an image that stand out from its background: the ink of a caption.
inline int inkIn (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background, int tolerance = 40)
{
    int ink = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            ink += near (image.getPixelAt (x, y), background, tolerance) ? 0 : 1;
    return ink;
}
