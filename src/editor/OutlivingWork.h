#pragma once

// Work on threads of its own that may outlive the window that started it: a host may close the window,
// or the user change the song, while a disk stalls under a copy or an opening, and neither waits for it.
// Ended threads are joined by the next start; when the code itself goes (the plug-in unloaded, the app
// ending) the work still running is asked to stop and joined first.

#include <atomic>
#include <functional>

namespace outliving
{
// Any thread. The work gets the flag that asks it to stop.
void start (std::function<void (const std::atomic<bool>& stop)> work);

// Waits for every work started so far to end.
void waitAll();

// Asks every work to stop and waits for it.
void stopAll();
} // namespace outliving
