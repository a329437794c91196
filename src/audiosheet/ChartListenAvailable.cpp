// Kept apart from the rest of the adapter: only callers that ask for the note model link the engine's
// model code.

#include "ChartListen.h"

#include "Listen.h"

bool ChartListen::available (juce::String* reason)
{
    std::string why;
    if (quorbel::listen::noteModelAvailable (&why))
    {
        if (reason != nullptr)
            *reason = {};
        return true;
    }
    if (reason != nullptr)
        *reason = why.empty() ? juce::String ("Hearing notes is not available in this build.") : juce::String::fromUTF8 (why.c_str());
    return false;
}
