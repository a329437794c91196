// libFuzzer target: the state chunk as a host hands it back, read by the processor. Whatever it
// restored must write a chunk that restores to the same chunk.

#include "PluginProcessor.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

// The window is not part of what is read.
juce::AudioProcessorEditor* QuorbelProcessor::createEditor() { return nullptr; }

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static juce::ScopedJuceInitialiser_GUI juce;
    static QuorbelProcessor processor;

    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;
    processor.setStateInformation (data, (int) size);

    juce::MemoryBlock first;
    processor.getStateInformation (first);
    processor.setStateInformation (first.getData(), (int) first.getSize());

    juce::MemoryBlock again;
    processor.getStateInformation (again);
    if (again != first)
        __builtin_trap();
    return 0;
}
