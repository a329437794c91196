/*
 * Drives the chart's page view at chosen sizes and checks where the page lands, how zoom, scroll
 * and paging are limited, and which bar a click reports. Most tests build a View, which loads a
 * chart, paints once and records the callbacks; mouse events are made by hand and passed straight
 * to the handlers. Painting comes before reading playRect, because tests set playBar directly and
 * the rectangle follows at the next paint. Time comes from a test clock, so the rule about
 * following the playhead can be tried without waiting.
 */
#include "EditorFixtures.h"

#include <gtest/gtest.h>

namespace
{

using PageView = QuorbelEditor::PageView;

// A page view over the chord chart of a song, at a size, painted once.
struct View
{
    TestClock time;
    // Built from the clock of the member above, so time must stay declared before view.
    PageView view { time.clock() };
    juce::Array<int> picked;
    int zooms = 0;

    View (int width, int height, int bars = 8)
    {
        view.onBar = [this] (int bar) { picked.add (bar); };
        view.onZoom = [this] { ++zooms; };
        view.setSize (width, height);
        view.setChart (OstrelChart::buildChart (fourPartSong (bars), OstrelChart::chordChart, -1, {}, 0));
        paint();
    }

    // Rendering into an image runs the paint code without a window. The image is thrown away: what
    // the tests want is the state that painting leaves in the view.
    void paint() { view.createComponentSnapshot (view.getLocalBounds(), true, 1.0f); }

    // Position and press point are given separately, so a drag is the difference between the two.
    // The dragged flag is what tells a still release from one that ends a pan.
    juce::MouseEvent mouse (juce::Point<float> at, juce::Point<float> downAt, bool dragged,
                            juce::ModifierKeys mods = {})
    {
        return { juce::Desktop::getInstance().getMainMouseSource(), at, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                 &view, &view, juce::Time::getCurrentTime(), downAt, juce::Time::getCurrentTime(), 1, dragged };
    }

    // The centre of the first box of a bar, in view pixels.
    juce::Point<float> centreOf (int bar)
    {
        // Boxes are in page units, so the centre is scaled and then moved by the page's origin to
        // become a view position.
        for (const auto& box : view.barBoxes)
            if (box.bar == bar)
                return view.paintOrigin + juce::Point<float> (box.x + box.w / 2, box.y + box.h / 2) * view.paintScale;
        ADD_FAILURE() << "no box for bar " << bar;
        return {};
    }
};

TEST (PageView, GeometryFitsThePageAndCentresItAcross)
{
    struct Case { int w, h; float zoom, base; bool across, down; float x, y; };
    // The page is 612 by 792 with a margin of 10 on every side, so 632 by 812 fits it at scale 1.
    // At 1000 by 600 the height decides: 580 / 792 is 0.732, the page is 448 wide and starts at
    // 500 - 224 = 276. At 700 by 2000 the width decides, and y stays 10 because the page is not
    // centred down. A width of 20 leaves nothing between the margins, so the base scale is 0.
    const Case cases[] = {
        { 632, 812, 1.0f, 1.0f, true, true, 10.0f, 10.0f },
        { 1000, 600, 1.0f, 580.0f / 792.0f, true, true, 500.0f - 306.0f * 580.0f / 792.0f, 10.0f },
        { 700, 2000, 1.0f, 680.0f / 612.0f, true, true, 10.0f, 10.0f },
        { 632, 812, 2.0f, 1.0f, false, false, 10.0f, 10.0f },
        { 20, 500, 1.0f, 0.0f, true, true, 10.0f, 10.0f },
    };

    for (const auto& c : cases)
    {
        TestClock time;
        PageView view (time.clock());
        view.setSize (c.w, c.h);
        view.zoom = c.zoom;
        const auto g = view.geometry();
        EXPECT_NEAR (g.base, c.base, 1e-4) << c.w << "x" << c.h;
        EXPECT_NEAR (g.scale, c.base * c.zoom, 1e-4);
        EXPECT_EQ (g.fitsAcross, c.across);
        EXPECT_EQ (g.fitsDown, c.down);
        EXPECT_NEAR (g.origin.x, c.x, 1e-3);
        EXPECT_NEAR (g.origin.y, c.y, 1e-3);
    }
}

TEST (PageView, ZoomKeepsThePagePointUnderThePointer)
{
    View v (632, 812);
    // At scale 1 with the origin at 10, the pointer at (316, 406) lies on page point (306, 396).
    // At scale 2 the origin has to move to (-296, -386) to keep it there.
    v.view.zoomAbout (2.0f, { 316.0f, 406.0f });
    EXPECT_EQ (v.zooms, 1);
    EXPECT_FLOAT_EQ (v.view.zoom, 2.0f);
    EXPECT_NEAR ((316.0f - v.view.origin.x) / v.view.scale, 306.0f, 1e-3);
    EXPECT_NEAR ((406.0f - v.view.origin.y) / v.view.scale, 396.0f, 1e-3);

    // A change this small is not a zoom, so the callback count stays at 1. The next two calls show
    // the limits: 9 ends at 4 and 0.2 ends at 1.
    v.view.zoomAbout (2.00005f, { 0.0f, 0.0f });
    EXPECT_EQ (v.zooms, 1);
    v.view.zoomAbout (9.0f, { 0.0f, 0.0f });
    EXPECT_FLOAT_EQ (v.view.zoom, 4.0f);
    v.view.zoomAbout (0.2f, { 0.0f, 0.0f });
    EXPECT_FLOAT_EQ (v.view.zoom, 1.0f);
}

TEST (PageView, ATinyViewShowsNoPageAndIgnoresClicksAndZoom)
{
    View v (20, 400);
    EXPECT_FLOAT_EQ (v.view.paintScale, 0.0f);
    v.view.zoomAbout (2.0f, {});
    EXPECT_FLOAT_EQ (v.view.zoom, 1.0f);
    // With a scale of 0 there is no page position to look up, so not even the -1 of a cleared pick
    // is reported.
    v.view.mouseDown (v.mouse ({ 10.0f, 10.0f }, { 10.0f, 10.0f }, false));
    EXPECT_TRUE (v.picked.isEmpty());
}

TEST (PageView, ZoomButtonsStepAndTheWindowEnablesThem)
{
    struct Case { float from; bool in; float to; };
    // A zoom between two steps goes to the nearest step in the direction asked for, as 1.3 goes
    // out to 1.25. At the limits 1 and 4 it stays.
    const Case cases[] = { { 1.0f, true, 1.25f }, { 3.9f, true, 4.0f }, { 4.0f, true, 4.0f }, { 1.3f, false, 1.25f },
                           { 1.0f, false, 1.0f }, { 2.0f, false, 1.5f }, { 2.0f, true, 2.5f } };
    for (const auto& c : cases)
    {
        View v (632, 812);
        v.view.zoom = c.from;
        c.in ? v.view.zoomIn() : v.view.zoomOut();
        EXPECT_FLOAT_EQ (v.view.zoom, c.to) << c.from << (c.in ? " +" : " -");
    }

    Window w (true);
    auto& page = w.page();
    // triggerClick posts its click as a message, so the label is right only after pumping. The
    // direct zoomAbout call below needs no pumping.
    w->zoomInButton.triggerClick();
    pumpMessages();
    EXPECT_EQ (w->zoomLabel.getText(), "125%");
    EXPECT_TRUE (w->zoomOutButton.isEnabled());
    EXPECT_TRUE (w->fitButton.isEnabled());

    page.zoomAbout (4.0f, {});
    EXPECT_EQ (w->zoomLabel.getText(), "400%");
    EXPECT_FALSE (w->zoomInButton.isEnabled());

    w->fitButton.triggerClick();
    pumpMessages();
    EXPECT_EQ (w->zoomLabel.getText(), "100%");
    EXPECT_FALSE (w->zoomOutButton.isEnabled());
    EXPECT_FALSE (w->fitButton.isEnabled());
    EXPECT_TRUE (w->zoomInButton.isEnabled());
}

TEST (PageView, AClickPicksTheBarUnderItOrClearsThePick)
{
    View v (632, 812);
    const auto bar3 = v.centreOf (3);
    v.view.mouseDown (v.mouse (bar3, bar3, false));
    // A press on the page but on no bar reports -1, which clears the pick.
    v.view.mouseDown (v.mouse ({ 20.0f, 800.0f }, { 20.0f, 800.0f }, false));
    EXPECT_EQ (v.picked, juce::Array<int> ({ 3, -1 }));
    EXPECT_FALSE (v.view.dragging);
}

TEST (PageView, BesideTheBarsOfALargePageAPressPansAndOnlyAStillReleaseClears)
{
    View v (632, 812);
    v.view.zoomAbout (2.0f, {});
    v.paint();
    const juce::Point<float> beside (600.0f, 800.0f);

    // On a page larger than the view the press may be the start of a pan, so the -1 waits for a
    // release without movement.
    v.view.mouseDown (v.mouse (beside, beside, false));
    EXPECT_TRUE (v.view.dragging);
    v.view.mouseUp (v.mouse (beside, beside, false));
    EXPECT_EQ (v.picked, juce::Array<int> ({ -1 }));

    v.picked.clear();
    v.view.scroll = { 100.0f, 100.0f };
    v.view.settle();
    *v.time.now = 500000u;
    v.view.mouseDown (v.mouse (beside, beside, false));
    v.view.mouseDrag (v.mouse (beside - juce::Point<float> (30.4f, 50.6f), beside, true));
    // Dragging left and up by (30.4, 50.6) from scroll (100, 100) gives (130.4, 150.6), rounded to
    // whole pixels.
    EXPECT_EQ (v.view.scroll, juce::Point<float> (130.0f, 151.0f));
    EXPECT_EQ (v.view.touchedAtMs, 500000u);
    v.view.mouseUp (v.mouse (beside - juce::Point<float> (30.0f, 50.0f), beside, true));
    EXPECT_TRUE (v.picked.isEmpty());
}

TEST (PageView, WheelPansALargePageAndCtrlWheelZooms)
{
    View v (632, 812);
    juce::MouseWheelDetails wheel { 0.0f, -0.1f, false, false, false };

    // The whole page fits at zoom 1, so there is nowhere to scroll.
    v.view.mouseWheelMove (v.mouse ({ 300.0f, 300.0f }, {}, false), wheel);
    EXPECT_EQ (v.view.scroll, juce::Point<float> ());

    v.view.zoomAbout (2.0f, {});
    v.view.mouseWheelMove (v.mouse ({ 300.0f, 300.0f }, {}, false), wheel);
    EXPECT_NEAR (v.view.scroll.y, 102.4f, 1e-3);

    wheel.isSmooth = true;
    v.view.mouseWheelMove (v.mouse ({ 300.0f, 300.0f }, {}, false, juce::ModifierKeys::shiftModifier), wheel);
    EXPECT_NEAR (v.view.scroll.x, 51.2f, 1e-3);

    View z (632, 812);
    juce::MouseWheelDetails up { 0.0f, 0.25f, false, false, false };
    // A wheel delta of 0.25 doubles the zoom about the pointer; with isReversed set the same delta
    // halves it again.
    z.view.mouseWheelMove (z.mouse ({ 316.0f, 406.0f }, {}, false, juce::ModifierKeys::ctrlModifier), up);
    EXPECT_FLOAT_EQ (z.view.zoom, 2.0f);
    EXPECT_NEAR ((316.0f - z.view.origin.x) / z.view.scale, 306.0f, 1e-3);

    up.isReversed = true;
    z.view.mouseWheelMove (z.mouse ({ 316.0f, 406.0f }, {}, false, juce::ModifierKeys::ctrlModifier), up);
    EXPECT_FLOAT_EQ (z.view.zoom, 1.0f);
}

TEST (PageView, PagingClampsToTheChartsPages)
{
    View v (632, 812, 120);
    ASSERT_GT (v.view.pageCount, 2);
    const int last = v.view.pageCount - 1;

    v.view.previousPage();
    EXPECT_EQ (v.view.page, 0);
    for (int i = 0; i < last + 3; ++i)
        v.view.nextPage();
    EXPECT_EQ (v.view.page, last);

    // A new chart starts on its first page, even though the view stood on the last page of the
    // longer one.
    v.view.setChart (OstrelChart::buildChart (fourPartSong (4), OstrelChart::chordChart, -1, {}, 0));
    EXPECT_EQ (v.view.page, 0);
    EXPECT_EQ (v.view.pageCount, 1);
}

TEST (PageView, PlayheadFallsBackToTheLastEarlierBarOnThePage)
{
    View v (632, 812);
    v.view.playBar = 3;
    v.view.playFraction = 0.5;
    v.paint();
    const auto box3 = v.view.playRect;
    EXPECT_FALSE (box3.isEmpty());

    v.view.playBar = 40;
    v.paint();
    bool lastBarBox = false;
    // Bar 40 is not in this chart of eight bars, so the playhead has to take exactly the box of
    // bar 8.
    for (const auto& box : v.view.barBoxes)
        lastBarBox = lastBarBox || (box.bar == 8 && juce::Rectangle<float> (box.x, box.y, box.w, box.h) == v.view.playRect);
    EXPECT_TRUE (lastBarBox);

    v.view.barBoxes.clear();
    v.view.playBar = 0;
    // No bar comes before bar 0, so the rectangle must be emptied and not kept from the paint
    // before.
    v.paint();
    EXPECT_TRUE (v.view.playRect.isEmpty());
}

TEST (PageView, ThePlayheadIsFollowedOnlyWhenTheUserLeftTheViewAlone)
{
    View v (632, 812, 24);
    v.view.zoomAbout (3.0f, {});
    *v.time.now = 200000u;
    // The last touch is 1000 ms old at the first paint, which is too recent to scroll, and 3000 ms
    // old at the second, which lets the view follow.
    v.view.touchedAtMs = 199000u;

    v.view.playBar = 20;
    v.paint();
    pumpMessages();
    EXPECT_EQ (v.view.scroll, juce::Point<float>());

    *v.time.now = 202000u;
    v.view.playBar = 21;
    v.paint();
    pumpMessages();
    EXPECT_GT (v.view.scroll.y, 0.0f);
}

} // namespace
