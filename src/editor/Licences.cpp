#include "Licences.h"

#include <unistd.h>

namespace Licences
{

juce::File onPath (const juce::String& program, const juce::String& path)
{
    for (const auto& folder : juce::StringArray::fromTokens (path, ":", ""))
    {
        if (! juce::File::isAbsolutePath (folder))
            continue;

        const auto file = juce::File (folder).getChildFile (program);
        if (file.existsAsFile() && access (file.getFullPathName().toRawUTF8(), X_OK) == 0)
            return file;
    }
    return {};
}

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
    const auto opener = onPath ("xdg-open", juce::SystemStats::getEnvironmentVariable ("PATH", {}));
    if (! file.existsAsFile() || opener == juce::File())
        return false;

    juce::ChildProcess viewer;
    return viewer.start (juce::StringArray { opener.getFullPathName(), file.getFullPathName() }, 0);
}

} // namespace Licences
