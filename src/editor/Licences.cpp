#include "Licences.h"

namespace Licences
{

juce::File noticesFor (const juce::File& program)
{
    return program.getParentDirectory().getSiblingFile ("Resources").getChildFile (kNoticesName);
}

juce::File notices()
{
    return noticesFor (juce::File::getSpecialLocation (juce::File::currentExecutableFile));
}

bool open (const juce::File& file)
{
    if (! file.existsAsFile())
        return false;

    juce::ChildProcess viewer;
    return viewer.start (juce::StringArray { "xdg-open", file.getFullPathName() }, 0);
}

} // namespace Licences
