// What only the plug-in and app targets need: the framework's entry point and the window it opens.

#include "EditorLibrary.h"
#include "PluginProcessor.h"
#include "QuorbelEditor.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

juce::AudioProcessorEditor* QuorbelProcessor::createEditor()
{
    auto* editor = new QuorbelEditor (*this);
    editor->setSongs (std::make_unique<EditorLibrary> (*editor));
    // Only the app's window holder owns a device manager; its player is the manager's first callback,
    // so the beat box's microphone tap runs after the processor in every device cycle.
    if (isApp())
    {
        editor->beatBoxDevices = []() -> juce::AudioDeviceManager*
        {
            auto* holder = juce::StandalonePluginHolder::getInstance();
            return holder != nullptr ? &holder->deviceManager : nullptr;
        };
        editor->devices = [devices = editor->beatBoxDevices]
        {
            auto* manager = devices();
            return manager != nullptr ? EditorDevices::of (*manager) : EditorDevices::Open {};
        };
    }
    return editor;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new QuorbelProcessor();
}
