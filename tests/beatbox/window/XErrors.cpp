// JUCE logs X errors only inside an application; in these tests Xlib's default handler would end the
// process on the first refused window property, so every X error is ignored here from the start.

#include <X11/Xlib.h>

namespace
{
const auto previous = XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
} // namespace
