#pragma once

// JUCE installs its X error handlers only in a standalone app. A test program's windows on a bare X
// server (no window manager has made the WM_* atoms) get BadAtom errors, and Xlib's default handler
// ends the process: this handler lets them pass, as the app's does.
void letXErrorsPass();
