#pragma once

#include <juce_core/juce_core.h>

#include <iostream>

namespace tool
{
// A file or value that cannot be used: its sentence on standard error, and exit code 1.
inline int fail (const juce::String& sentence)
{
    std::cerr << sentence.toRawUTF8() << "\n";
    return 1;
}
} // namespace tool
