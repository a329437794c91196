// The X declarations come with the framework's own X layer, which loads Xlib at run time; this unit
// is the only one of the editor that sees them.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX
 #include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

#include "XEventQueue.h"

namespace xqueue
{

#if JUCE_LINUX
namespace
{
// The framework's connection, or null before it has one.
::Display* display()
{
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    return system != nullptr ? system->getDisplay() : nullptr;
}
} // namespace

bool eventsWaiting()
{
    auto* d = display();
    if (d == nullptr)
        return false;

    const juce::XWindowSystemUtilities::ScopedXLock lock;
    return juce::X11Symbols::getInstance()->xEventsQueued (d, QueuedAlready) > 0;
}

void handleWaitingEvents()
{
    auto* d = display();
    if (d == nullptr || ! eventsWaiting())
        return;

    int socket = -1;
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        socket = juce::X11Symbols::getInstance()->xConnectionNumber (d);
    }
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (socket);
}
#else
bool eventsWaiting()
{
    return false;
}

void handleWaitingEvents()
{
}
#endif

} // namespace xqueue
