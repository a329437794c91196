#pragma once

// The page in the centre of the window: one US-Letter page of the shown chart scaled to fit, zoomed 1
// to 4 times on top of the fit, panned by drag, wheel and scroll bars, Ctrl+wheel zooming about the
// pointer (X11 never delivers a pinch). A click on a bar reports the bar; the selected bar and the
// playhead are drawn on the page. Message thread only.

#include "QuorbelEditor.h"

class QuorbelEditor::PageView : public juce::Component,
                                private juce::ScrollBar::Listener,
                                private juce::AsyncUpdater
{
public:
    explicit PageView (editorclock::Clock clockToUse);
    ~PageView() override;

    // Fit scale, scale, whether the page fits each way and where its origin is, for a view size and zoom.
    struct Geometry
    {
        float base = 0.0f, scale = 0.0f;
        bool fitsAcross = true, fitsDown = true;
        juce::Point<float> origin;
    };
    Geometry geometry() const;

    void setChart (const OstrelChart::Chart& newChart);
    void settle();
    void zoomAbout (float z, juce::Point<float> p);

    // The page and zoom buttons of the window.
    void previousPage();
    void nextPage();
    void zoomIn();
    void zoomOut();
    void fit();

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void mouseMagnify (const juce::MouseEvent&, float factor) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    static constexpr float kPageWidth = 612.0f, kPageHeight = 792.0f;

    std::function<void (int)> onBar;
    std::function<void()> onZoom;

    float zoom = 1.0f;
    juce::Point<float> scroll;
    juce::ScrollBar verticalBar { true };
    juce::ScrollBar horizontalBar { false };
    bool dragging = false;
    juce::Point<float> dragStart;
    juce::uint32 touchedAtMs = 0;
    int followedBar = -1;
    bool revealPending = false;
    juce::Rectangle<float> revealTarget;
    juce::Point<float> origin;
    float scale = 0.0f;
    OstrelChart::Chart chart;
    int page = 0;
    int pageCount = 1;
    int selectedBar = -1;
    int playBar = -1;
    double playFraction = -1.0;
    juce::Rectangle<float> playRect;
    juce::Array<juce::Array<int>> pageBars;
    juce::Array<ChartRenderer::BarBox> barBoxes;
    juce::Point<float> paintOrigin;
    float paintScale = 0.0f;

private:
    void scrollBarMoved (juce::ScrollBar*, double newRangeStart) override;
    void handleAsyncUpdate() override;

    // The union of a bar's boxes of positive size on the page painted last.
    juce::Rectangle<float> boxesOf (int bar) const;
    void drawPlayhead (juce::Graphics&, float s);

    editorclock::Clock clock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PageView)
};
