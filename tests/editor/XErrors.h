#pragma once

namespace editor_test
{

// While alive, X errors are passed over as the app passes over them: bare Xvfb has no window manager,
// and some of the framework's window properties are refused when a test puts a window on the screen.
class XErrorsPassedOver
{
public:
    XErrorsPassedOver();
    ~XErrorsPassedOver();
    XErrorsPassedOver (const XErrorsPassedOver&) = delete;
    XErrorsPassedOver& operator= (const XErrorsPassedOver&) = delete;

private:
    void* before = nullptr;
};

} // namespace editor_test
