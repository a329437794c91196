/*
 * Shows one chart page, fitted, zoomed or scrolled, and turns clicks into bar numbers. geometry
 * derives scale and origin from the size, zoom and scroll; code that changes one of these calls
 * settle, which clamps the scroll and updates the scroll bars. paint records the bar boxes, origin
 * and scale it drew with, and mouseDown tests clicks against them. Bringing a bar into view is
 * requested while painting but done in handleAsyncUpdate, so the scroll does not change in the
 * middle of a paint.
 */
#include "PageView.h"

#include "Skin.h"

#include <cmath>

namespace
{
constexpr float kAspect = 1.2941177f;   // 792 / 612
constexpr float kMargin = 10.0f;
constexpr float kMinZoom = 1.0f, kMaxZoom = 4.0f;
constexpr juce::uint32 kFollowPauseMs = 2500;
constexpr float kZoomSteps[] = { 1.0f, 1.25f, 1.5f, 2.0f, 2.5f, 3.0f, 4.0f };
} // namespace

QuorbelEditor::PageView::PageView (editorclock::Clock clockToUse) : clock (std::move (clockToUse))
{
    for (auto* bar : { &verticalBar, &horizontalBar })
    {
        bar->setAutoHide (true);
        bar->setColour (juce::ScrollBar::thumbColourId, skin::text3.withAlpha ((juce::uint8) 0xE6));
        bar->setColour (juce::ScrollBar::trackColourId, juce::Colours::transparentBlack);
        bar->addListener (this);
        addChildComponent (bar);
    }
}

QuorbelEditor::PageView::~PageView()
{
    // AsyncUpdater expects no update to be pending when it is destroyed.
    cancelPendingUpdate();
}

QuorbelEditor::PageView::Geometry QuorbelEditor::PageView::geometry() const
{
    const float W = (float) getWidth(), H = (float) getHeight();
    const float a = juce::jmax (0.0f, W - 2 * kMargin), b = juce::jmax (0.0f, H - 2 * kMargin);

    Geometry g;
    // The tighter side sets the base scale. A 1000 x 1000 view leaves 980 x 980 inside the
    // margins; 1.294 * 980 exceeds 980, so the height decides and the page is about 757 wide.
    g.base = kAspect * a > b ? (b / kAspect) / kPageWidth : a / kPageWidth;
    g.scale = g.base * zoom;
    // Half a pixel of slack keeps float rounding from making a fitted page count as too large.
    g.fitsAcross = W + 0.5f >= kPageWidth * g.scale + 2 * kMargin;
    g.fitsDown = H + 0.5f >= kPageHeight * g.scale + 2 * kMargin;
    // An axis that fits ignores its scroll: the page is centred across, or sits at the top margin.
    g.origin = { g.fitsAcross ? W / 2 - kPageWidth / 2 * g.scale : kMargin - scroll.x,
                 g.fitsDown ? kMargin : kMargin - scroll.y };
    return g;
}

void QuorbelEditor::PageView::setChart (const OstrelChart::Chart& newChart)
{
    chart = newChart;
    pageCount = ChartRenderer::pageCount (chart, { 0.0f, 0.0f, kPageWidth, kPageHeight });
    // When the new chart is shorter, the view moves to its last page; with no pages the index is
    // 0.
    page = juce::jlimit (0, juce::jmax (0, pageCount - 1), page);
    pageBars.clear();
    repaint();
}

void QuorbelEditor::PageView::settle()
{
    const float W = (float) getWidth(), H = (float) getHeight();
    const float s = geometry().scale;
    const float extentX = kPageWidth * s + 2 * kMargin, extentY = kPageHeight * s + 2 * kMargin;

    // The extent includes both margins: 1500 in a view of 1000 allows a scroll of 0 to 500. An
    // axis that fits is held at 0.
    scroll.x = juce::jlimit (0.0f, juce::jmax (0.0f, extentX - W), scroll.x);
    scroll.y = juce::jlimit (0.0f, juce::jmax (0.0f, extentY - H), scroll.y);

    // Set without notification, since scrollBarMoved calls settle and would lead back here.
    horizontalBar.setRangeLimits (0.0, juce::jmax (W, extentX), juce::dontSendNotification);
    horizontalBar.setCurrentRange (scroll.x, W, juce::dontSendNotification);
    verticalBar.setRangeLimits (0.0, juce::jmax (H, extentY), juce::dontSendNotification);
    verticalBar.setCurrentRange (scroll.y, H, juce::dontSendNotification);

    const int w = getWidth(), h = getHeight();
    verticalBar.setBounds (w - 8, 0, 8, horizontalBar.isVisible() ? h - 8 : h);
    horizontalBar.setBounds (0, h - 8, verticalBar.isVisible() ? w - 8 : w, 8);

    // Taken again because the scroll may just have been clamped. resized reads the stored pair as
    // the placement before the size changed.
    const auto g = geometry();
    origin = g.origin;
    scale = g.scale;
    repaint();
}

void QuorbelEditor::PageView::zoomAbout (float z, juce::Point<float> p)
{
    z = z < kMinZoom ? kMinZoom : juce::jmin (z, kMaxZoom);
    if (std::abs (z - zoom) < 0.0001f)
        return;

    const auto g = geometry();
    if (g.scale <= 0.0f)
        return;

    zoom = z;
    // Keeps the page point under p in place: its distance from the origin grows by the zoom ratio,
    // and margin minus the new origin is the scroll. With p at 200, origin 10 and the zoom going
    // from 1 to 2, the origin becomes 200 - 190 * 2 = -180 and the scroll 190.
    scroll = juce::Point<float> (kMargin, kMargin) - (p - (p - g.origin) * (g.base * z / g.scale));
    settle();

    if (onZoom)
        onZoom();
}

void QuorbelEditor::PageView::previousPage()
{
    page = page <= 0 ? 0 : juce::jmin (page - 1, juce::jmax (0, pageCount - 1));
    // Goes to the top even when there is no other page to turn to; the sideways scroll is kept.
    scroll.y = 0.0f;
    settle();
}

void QuorbelEditor::PageView::nextPage()
{
    page = juce::jlimit (0, juce::jmax (0, pageCount - 1), page + 1);
    scroll.y = 0.0f;
    settle();
}

void QuorbelEditor::PageView::zoomIn()
{
    // Takes the first step more than 0.01 above the zoom: 1.3 goes to 1.5, but 1.495 goes to 2. At
    // 4 nothing happens. The empty point anchors the zoom at the view's top left corner.
    for (const float step : kZoomSteps)
        if (step > zoom + 0.01f)
            return zoomAbout (step, {});
}

void QuorbelEditor::PageView::zoomOut()
{
    for (auto step = std::rbegin (kZoomSteps); step != std::rend (kZoomSteps); ++step)
        if (*step < zoom - 0.01f)
            return zoomAbout (*step, {});
}

void QuorbelEditor::PageView::fit()
{
    zoomAbout (1.0f, {});
}

void QuorbelEditor::PageView::mouseDown (const juce::MouseEvent& e)
{
    dragging = false;
    if (paintScale <= 0.0f)
        return;

    // Uses the last paint's origin and scale because the boxes come from that paint, while the
    // geometry may have changed since.
    const auto q = (e.position - paintOrigin) / paintScale;
    for (const auto& box : barBoxes)
        if (box.x <= q.x && q.x < box.x + box.w && box.y <= q.y && q.y < box.y + box.h)
        {
            if (onBar)
                onBar (box.bar);
            return;
        }

    const auto g = geometry();
    // Off the bars, a press on an oversized page may start a drag, so the -1 waits for mouseUp. A
    // page that fits cannot be dragged and reports it at once.
    if (! g.fitsAcross || ! g.fitsDown)
    {
        dragging = true;
        dragStart = scroll;
    }
    else if (onBar)
    {
        onBar (-1);
    }
}

void QuorbelEditor::PageView::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging || ! e.mouseWasDraggedSinceMouseDown())
        return;

    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    const auto moved = e.getOffsetFromDragStart().toFloat();
    // Measured from the scroll at the press, so dragging past an edge and back returns to the same
    // place despite the clamping.
    scroll = dragStart - moved;
    touchedAtMs = clock();
    settle();
}

void QuorbelEditor::PageView::mouseUp (const juce::MouseEvent& e)
{
    if (! dragging)
        return;

    dragging = false;
    setMouseCursor (juce::MouseCursor::NormalCursor);
    if (! e.mouseWasDraggedSinceMouseDown() && onBar)
        onBar (-1);
}

void QuorbelEditor::PageView::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (e.mods.isCtrlDown() || e.mods.isCommandDown())
    {
        // Exponential, so equal turns up and down cancel out: a delta of 0.25 doubles the zoom and
        // -0.25 halves it.
        if (wheel.deltaY != 0.0f)
            zoomAbout (zoom * std::pow (2.0f, 4.0f * (wheel.isReversed ? -wheel.deltaY : wheel.deltaY)), e.position);
        touchedAtMs = clock();
        return;
    }

    const auto g = geometry();
    if (g.fitsAcross && g.fitsDown)
    {
        // With nothing to scroll, the base class passes the wheel on to the parent.
        juce::Component::mouseWheelMove (e, wheel);
        return;
    }

    const float step = wheel.isSmooth ? 512.0f : 1024.0f;
    juce::Point<float> delta (wheel.deltaX * step, wheel.deltaY * step);
    // Shift turns a plain vertical wheel sideways; a wheel that already reports a sideways delta
    // is left as it is.
    if (delta.x == 0.0f && e.mods.isShiftDown())
        delta = { delta.y, delta.x };

    scroll -= delta;
    touchedAtMs = clock();
    settle();
}

void QuorbelEditor::PageView::mouseMagnify (const juce::MouseEvent& e, float factor)
{
    if (factor > 0.0f)
        zoomAbout (zoom * factor, e.position);
    touchedAtMs = clock();
}

// The union of the bar's boxes in page units, skipping those without a size; empty when the bar is
// not on the page last drawn.
juce::Rectangle<float> QuorbelEditor::PageView::boxesOf (int bar) const
{
    juce::Rectangle<float> area;
    for (const auto& box : barBoxes)
        if (box.bar == bar && box.w > 0.0f && box.h > 0.0f)
        {
            const juce::Rectangle<float> one (box.x, box.y, box.w, box.h);
            area = area.isEmpty() ? one : area.getUnion (one);
        }
    return area;
}

void QuorbelEditor::PageView::paint (juce::Graphics& g)
{
    const auto geo = geometry();
    const float s = geo.scale;

    if (s <= 0.0f)   // too small to show a page: nothing drawn, nothing to click
    {
        barBoxes.clear();
        paintScale = 0.0f;
        playRect = {};
        return;
    }

    const juce::Rectangle<float> paper (geo.origin.x, geo.origin.y, kPageWidth * s, kPageHeight * s);

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x8C));
    g.fillRoundedRectangle (paper.translated (0.0f, 6.0f).expanded (3.0f), 4.0f);

    const juce::Graphics::ScopedSaveState state (g);
    // Scaled first, then moved, so that everything drawn from here on is in page units.
    g.addTransform (juce::AffineTransform::scale (s).translated (geo.origin));

    const auto drawn = ChartRenderer::draw (g, chart, { 0.0f, 0.0f, kPageWidth, kPageHeight }, page, selectedBar);
    pageCount = drawn.pageCount;
    barBoxes = drawn.barBoxes;
    paintOrigin = geo.origin;
    paintScale = s;
    playRect = {};

    if (playBar >= 1)
        drawPlayhead (g, s);

    // Waits until the page is drawn because it needs fresh boxes. The request is used up even if
    // the bar is not on this page.
    if (revealPending)
    {
        revealPending = false;
        const auto area = boxesOf (selectedBar);
        if ((! geo.fitsAcross || ! geo.fitsDown) && ! area.isEmpty())
        {
            revealTarget = area;
            triggerAsyncUpdate();
        }
    }
}

void QuorbelEditor::PageView::drawPlayhead (juce::Graphics& g, float s)
{
    auto area = boxesOf (playBar);
    bool line = playFraction >= 0.0;

    // A bar without a box marks the nearest earlier one: with boxes for 1, 3 and 6, bar 5 marks 3.
    // The line is left out, as the fraction belongs to the bar that is not drawn.
    if (area.isEmpty())
    {
        int earlier = -1;
        for (const auto& box : barBoxes)
            if (box.bar <= playBar)
                earlier = juce::jmax (earlier, box.bar);

        if (earlier < 0)
            return;
        area = boxesOf (earlier);
        line = false;
    }

    if (area.isEmpty())
        return;

    playRect = area;
    // One screen pixel in page units, so the outlines keep their width when zoomed: 0.5 at scale
    // 2.
    const float u = 1.0f / juce::jmax (s, 0.05f);

    g.setColour (juce::Colour (0x21FFBE32u));
    g.fillRoundedRectangle (area, 4.0f * u);
    g.setColour (juce::Colour (0x29FFBE32u));
    g.drawRoundedRectangle (area.expanded (2.5f * u), 5.0f * u, 3.0f * u);
    g.setColour (juce::Colour (0xF2FFBE32u));
    g.drawRoundedRectangle (area, 4.0f * u, 2.0f * u);

    if (line)
    {
        g.setColour (juce::Colour (0xFFD99400u));
        g.fillRect (juce::Rectangle<float> (area.getX() + (float) juce::jmin (playFraction, 1.0) * area.getWidth() - u,
                                            area.getY() - 2.0f * u, 2.0f * u, area.getHeight() + 4.0f * u));
    }

    // Follows once per bar, and not within 2.5 seconds of a drag, wheel, pinch or scroll bar move.
    // The bar counts as followed even then, so the view stays put until the next one.
    if (playBar != followedBar)
    {
        followedBar = playBar;
        const auto geo = geometry();
        if ((! geo.fitsAcross || ! geo.fitsDown) && clock() - touchedAtMs > kFollowPauseMs)
        {
            revealTarget = area;
            triggerAsyncUpdate();
        }
    }
}

void QuorbelEditor::PageView::handleAsyncUpdate()
{
    const auto geo = geometry();
    // Checked again because the view may have been resized or zoomed out since the request.
    if (revealTarget.getWidth() <= 0.0f || revealTarget.getHeight() <= 0.0f || (geo.fitsAcross && geo.fitsDown))
        return;

    const float s = geo.scale;
    const float sx = revealTarget.getX() * s + geo.origin.x, sy = revealTarget.getY() * s + geo.origin.y;
    const float tw = revealTarget.getWidth() * s, th = revealTarget.getHeight() * s;
    const float Wv = juce::jmax (0.0f, (float) getWidth() - (verticalBar.isVisible() ? (float) verticalBar.getWidth() : 0.0f));
    const float Hv = juce::jmax (0.0f, (float) getHeight() - (horizontalBar.isVisible() ? (float) horizontalBar.getHeight() : 0.0f));

    // A bar partly out of view is centred, or put 12 pixels from the left when it is too wide for
    // that.
    if (sx < 0.0f || sx + tw > Wv)
        scroll.x += Wv - 24.0f < tw ? sx - 12.0f : (sx + tw / 2.0f) - Wv / 2.0f;

    // The distance from the top to aim for: half the free height, but at most a third of the view.
    // A height of 600 and a bar of 60 give min (270, 200) = 200; a bar that nearly fills the
    // height gets 12.
    const float m = Hv - th <= 24.0f ? 12.0f : juce::jmin ((Hv - th) / 2.0f, Hv / 3.0f);
    if (sy < 0.0f || sy + th > Hv)
        scroll.y += sy - m;

    settle();
}

void QuorbelEditor::PageView::scrollBarMoved (juce::ScrollBar* bar, double newRangeStart)
{
    if (bar == &horizontalBar)
        scroll.x = (float) newRangeStart;
    else
        scroll.y = (float) newRangeStart;
    touchedAtMs = clock();
    settle();
}

void QuorbelEditor::PageView::resized()
{
    if (scale > 0.0f)
    {
        // The page point that was at the view's top left corner, from the placement before the
        // resize. Scaled by the new base, it gives the scroll that puts the point back there,
        // unless settle clamps it.
        const auto q = -origin / scale;
        const float s = geometry().base * zoom;
        scroll = q * s + juce::Point<float> (kMargin, kMargin);
    }
    settle();
}
