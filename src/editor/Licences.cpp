/*
 * Locates the notices relative to the program file and asks the desktop to show them. A missing
 * file is answered through done at once; otherwise the opener's outcome becomes an empty text or a
 * sentence that ends in the file's path.
 */
#include "Licences.h"

namespace Licences
{

juce::File noticesFor (const juce::File& program)
{
    // The sibling is taken of the program's folder, not of the program: /x/bin/app leads to
    // /x/Resources.
    return program.getParentDirectory().getSiblingFile ("Resources").getChildFile (kNoticesName);
}

juce::File notices()
{
    return noticesFor (juce::File::getSpecialLocation (juce::File::currentExecutableFile));
}

void open (const juce::File& file, std::function<void (const juce::String& failure)> done)
{
    if (! file.existsAsFile())
        return done ("THE LICENCE NOTICE IS NOT IN THIS COPY - REINSTALL QUORBEL.");

    // Both are captured by copy, so they stay valid if the callback runs after open has returned.
    DesktopOpener::open (file, [done, file] (DesktopOpener::Outcome outcome)
    {
        const auto where = " - IT IS " + file.getFullPathName();
        switch (outcome)
        {
            case DesktopOpener::Outcome::opened:     return done ({});
            case DesktopOpener::Outcome::noOpener:   return done ("NO XDG-OPEN TO SHOW THE LICENCE NOTICE" + where);
            case DesktopOpener::Outcome::notStarted: return done ("XDG-OPEN COULD NOT START" + where);
            case DesktopOpener::Outcome::failed:     return done ("XDG-OPEN COULD NOT SHOW THE LICENCE NOTICE" + where);
        }
    });
}

} // namespace Licences
