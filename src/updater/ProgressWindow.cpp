/*
 * Shows a fraction set from outside as a bar: the content holds a reference to the window's own
 * number, a timer repaints ten times a second, and the close button is handed to a callback.
 */
#include "ProgressWindow.h"

#include "Skin.h"

QuorbelUpdater::ProgressWindow::ProgressWindow()
    : juce::DocumentWindow ("QUORBEL  /  UPDATE", skin::ground, juce::DocumentWindow::closeButton)
{
    setLookAndFeel (&look.get());
    setUsingNativeTitleBar (true);
    setContentOwned (new Content (progress), true);
    setAlwaysOnTop (true);
    centreWithSize (kWidth, kHeight);
    setVisible (true);
    startTimer (100);
}

QuorbelUpdater::ProgressWindow::~ProgressWindow()
{
    stopTimer();
    // The bar refers to progress, a member of this window, so the content goes while that member
    // still exists.
    clearContentComponent();
    setLookAndFeel (nullptr);
}

void QuorbelUpdater::ProgressWindow::closeButtonPressed()
{
    if (onClose != nullptr)
        onClose();
}

void QuorbelUpdater::ProgressWindow::timerCallback()
{
    repaint();
}

QuorbelUpdater::ProgressWindow::Content::Content (double& progress) : bar (progress)
{
    addAndMakeVisible (bar);
    setSize (kWidth, kHeight);
}

void QuorbelUpdater::ProgressWindow::Content::paint (juce::Graphics& g)
{
    g.fillAll (skin::panel);
    g.setFont (skin::label (11.0f));
    g.setColour (skin::text);
    g.drawText ("DOWNLOADING UPDATE", juce::Rectangle<int> (12, 0, getWidth() - 24, juce::jmin (getHeight(), 30)),
                juce::Justification::bottomLeft, true);
}

void QuorbelUpdater::ProgressWindow::Content::resized()
{
    // At 340 by 64 the text gets the top 30 pixels and the bar is 316 by 20 at y 39.
    const int b = juce::jmin (getHeight(), 30);
    bar.setBounds (12, getHeight() - b + 5, juce::jmax (0, getWidth() - 24), juce::jmax (0, b - 10));
}
