// What only the plug-in and app targets need: the framework's entry point and the editor it opens.

#include "PluginEditor.h"
#include "PluginProcessor.h"

juce::AudioProcessorEditor* QuorbelProcessor::createEditor()
{
    return new QuorbelEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new QuorbelProcessor();
}
