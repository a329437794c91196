#pragma once

// The download's progress window: "DOWNLOADING UPDATE" over a progress bar. Its one title-bar button
// closes it, which ends the download; it lives exactly as long as its download.

#include "QuorbelUpdater.h"

#include "SkinLookAndFeel.h"

class QuorbelUpdater::ProgressWindow : public juce::DocumentWindow, private juce::Timer
{
public:
    class Content;

    static constexpr int kWidth = 340;
    static constexpr int kHeight = 64;

    // Builds, centres and shows the window.
    ProgressWindow();
    ~ProgressWindow() override;

    void closeButtonPressed() override;

    // 0 to 1; the bar reads it on every repaint.
    double progress = 0.0;

    // The close button or the window manager asked the window to close.
    std::function<void()> onClose;

private:
    void timerCallback() override;

    juce::SharedResourcePointer<skin::LookAndFeel> look;
};

class QuorbelUpdater::ProgressWindow::Content : public juce::Component
{
public:
    explicit Content (double& progress);

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::ProgressBar bar;
};
