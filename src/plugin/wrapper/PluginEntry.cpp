// What only the plug-in and app targets need: the framework's entry point and the window it opens.

#include "PluginProcessor.h"
#include "QuorbelEditor.h"

juce::AudioProcessorEditor* QuorbelProcessor::createEditor()
{
    return new QuorbelEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new QuorbelProcessor();
}
