/*
 * Replaces Xlib's process-wide error handler with one that ignores the error it is given.
 */
#include "XErrors.h"

#include <X11/Xlib.h>

void letXErrorsPass()
{
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
}
