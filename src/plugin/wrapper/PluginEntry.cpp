// What only the plug-in and app targets need: the framework's entry point and the window it opens.

#include "EditorLibrary.h"
#include "PluginProcessor.h"
#include "QuorbelEditor.h"

juce::AudioProcessorEditor* QuorbelProcessor::createEditor()
{
    auto* editor = new QuorbelEditor (*this);
    editor->setSongs (std::make_unique<EditorLibrary> (*editor));
    return editor;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new QuorbelProcessor();
}
