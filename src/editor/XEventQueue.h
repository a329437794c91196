#pragma once

// The framework's Linux message loop handles X events only when the X connection's socket turns
// readable. Any Xlib call that waits for the server on the message thread (painting, focus, window
// queries) reads whatever input has arrived into Xlib's own queue, and those events then wait there,
// unhandled, until something new comes down the socket: keys typed while a rebuild and its repaint ran
// showed up seconds later, or only with the next mouse move.

namespace xqueue
{

// True when X events wait in Xlib's queue. Does nothing elsewhere than on X. Any thread.
bool eventsWaiting();

// Hands the waiting events to the framework's own X handler, in their order, as if the socket had
// turned readable. Message thread only, outside any component's callback (it runs their handlers).
void handleWaitingEvents();

} // namespace xqueue
