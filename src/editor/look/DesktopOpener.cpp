/*
 * Finds a program in a PATH-style list, starts it directly with one argument and turns the way it
 * ends into an Outcome. The lookup and the start run on the caller's thread; the wait moves to a
 * detached thread. Early and late results alike are posted through tell, so done never runs inside
 * open.
 */
#include "DesktopOpener.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace DesktopOpener
{

juce::File onPath (const juce::String& program, const juce::String& path)
{
    for (const auto& folder : juce::StringArray::fromTokens (path, ":", ""))
    {
        // In "/usr/bin:bin:/bin" the middle entry is skipped: it would depend on the working
        // directory, and juce::File expects an absolute path.
        if (! juce::File::isAbsolutePath (folder))
            continue;

        const auto file = juce::File (folder).getChildFile (program);
        // A folder of that name, or a file this user may not execute, does not end the search.
        if (file.existsAsFile() && access (file.getFullPathName().toRawUTF8(), X_OK) == 0)
            return file;
    }
    return {};
}

void open (const juce::File& path, std::function<void (Outcome)> done)
{
    const auto tell = [done] (Outcome outcome)
    {
        juce::MessageManager::callAsync ([done, outcome] { done (outcome); });
    };

    const auto opener = onPath (kOpener, juce::SystemStats::getEnvironmentVariable ("PATH", {}));
    if (opener == juce::File())
        return tell (Outcome::noOpener);

    const std::string program = opener.getFullPathName().toStdString();
    const std::string argument = path.getFullPathName().toStdString();
    // argv borrows both strings, so they must stay alive until posix_spawn returns.
    char* const argv[] = { const_cast<char*> (program.c_str()), const_cast<char*> (argument.c_str()), nullptr };

    pid_t child = 0;
    if (posix_spawn (&child, program.c_str(), nullptr, nullptr, argv, environ) != 0)
        return tell (Outcome::notStarted);

    // A desktop without a session's file manager may run the viewer in the opener's place until it
    // is closed: the wait must not hold the message thread.
    std::thread ([child, tell]
    {
        int status = 0;
        pid_t waited = -1;
        do
            waited = waitpid (child, &status, 0);
        while (waited < 0 && errno == EINTR);

        // WEXITSTATUS means something only after WIFEXITED; a wait that failed leaves waited at -1
        // and reports failed.
        tell (waited == child && WIFEXITED (status) && WEXITSTATUS (status) == 0 ? Outcome::opened : Outcome::failed);
    }).detach();
}

} // namespace DesktopOpener
