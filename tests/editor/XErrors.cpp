// The X declarations stay in this unit: their macros clash with the tests' names.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "XErrors.h"

namespace editor_test
{

XErrorsPassedOver::XErrorsPassedOver()
{
    const auto old = juce::X11Symbols::getInstance()->xSetErrorHandler ([] (::Display*, XErrorEvent*) { return 0; });
    before = reinterpret_cast<void*> (old);
}

XErrorsPassedOver::~XErrorsPassedOver()
{
    juce::X11Symbols::getInstance()->xSetErrorHandler (reinterpret_cast<XErrorHandler> (before));
}

} // namespace editor_test
