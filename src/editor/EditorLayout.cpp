/*
 * Turns the window's size and a few facts into rectangles. layOut cuts the height into top bar,
 * tabs, middle and status bar, then splits the middle into left column, page with the rhythm
 * editor under it, and song panel. Within a bar or column each slot asks editorstyle::take for its
 * share of a running remainder, so the order of the calls decides both the place and who is served
 * first when room is short.
 */
#include "EditorLayout.h"

#include "ChartKinds.h"
#include "EditorStyle.h"

#include <cmath>

namespace EditorLayout
{

namespace
{

// The left column's fixed rows (kind, part choice and the six song fields), and what the palette needs
// left under them.
constexpr int kFixedRows = 496, kPaletteRoom = 180;

struct Measured
{
    std::array<int, kTopButtons> natural {};
    int preferredSum = 0, naturalSum = 0;
};

// Finds each visible button's natural width, its caption plus 28 pixels but no more than the
// preferred width. A caption of 70.2 gives 71 + 28 = 99. Hidden buttons stay at 0 and add to
// neither sum.
Measured measure (const Input& in, const std::array<juce::String, kTopButtons>& captions, int buttonHeight)
{
    Measured m;
    for (int i = 0; i < kTopButtons; ++i)
    {
        if (! in.visible[(size_t) i])
            continue;

        const int text = (int) std::ceil (in.captionWidth (captions[(size_t) i], buttonHeight));
        // This cap keeps naturalSum from exceeding preferredSum, which widthOf relies on.
        m.natural[(size_t) i] = juce::jmin (text + 28, kPreferred[i]);
        m.preferredSum += kPreferred[i];
        m.naturalSum += m.natural[(size_t) i];
    }
    return m;
}

void layOutTopBar (const Input& in, Result& out)
{
    const int w = in.width, h = in.height;
    const int T = juce::jmin (h, 58);
    const int W0 = w - 16, H0 = T - 18;

    auto captions = in.captions;
    captions[exportPdf] = kLongPdf;
    captions[exportPack] = kLongPack;
    auto m = measure (in, captions, H0 - 4);

    const int A = W0 - kBrandWide >= m.naturalSum ? W0 - kBrandWide : W0 - kBrandCompact;
    // The export captions are shortened only when the buttons would shrink below 81 percent. With
    // a natural sum of 1000, room for 850 keeps the long captions and room for 800 does not.
    if (m.naturalSum > A && A < 0.81 * m.naturalSum)
    {
        out.shortExports = true;
        captions[exportPdf] = kShortPdf;
        captions[exportPack] = kShortPack;
        m = measure (in, captions, H0 - 4);
    }

    // Decided from the latest measure, since shorter captions change the sum.
    out.compactBrand = W0 - kBrandWide < m.naturalSum;
    const int B = juce::jmax (0, juce::jmin (W0, out.compactBrand ? kBrandCompact : kBrandWide));
    const int W = W0 - B;

    // Gives preferred widths when they fit, a blend between natural and preferred when only the
    // natural ones do, and shrunken natural widths below that. With sums of 900 and 1300 and W at
    // 1100, a button of 100 to 150 gets 125; at 450 it gets 50.
    auto widthOf = [&] (int i)
    {
        const int preferred = kPreferred[i], natural = m.natural[(size_t) i];
        if (m.preferredSum <= W)
            return preferred;
        // Here W is at least naturalSum and below preferredSum, so the divisor cannot be zero.
        if (W >= m.naturalSum)
            return natural + roundWidth ((double) (preferred - natural) * (W - m.naturalSum)
                                         / (m.preferredSum - m.naturalSum));
        return m.naturalSum > 0 ? roundWidth ((double) natural * W / m.naturalSum) : 0;
    };

    int left = juce::jmax (0, W);
    int x = 8 + B, right = 8 + B + left;

    for (int i = 0; i < kFirstRight; ++i)
        if (in.visible[(size_t) i])
        {
            const int got = editorstyle::take (left, widthOf (i));
            out.top[(size_t) i] = juce::Rectangle<int> (x, 9, got, juce::jmax (0, H0)).reduced (2);
            x += got;
        }

    // Placed from the outer edge inwards, so spare width falls between the two groups.
    for (int i = kTopButtons - 1; i >= kFirstRight; --i)
        if (in.visible[(size_t) i])
        {
            const int got = editorstyle::take (left, widthOf (i));
            right -= got;
            out.top[(size_t) i] = juce::Rectangle<int> (right, 9, got, juce::jmax (0, H0)).reduced (2);
        }
}

void layOutStatusBar (const Input& in, int Ys, int S, Result& out)
{
    const int Ws = in.width - 24;
    // 312 is the sum of the paging and zoom slots with their gaps. The remaining slots add 510,
    // and 100 more is kept for the status text.
    const int base = 312 + (in.playVisible ? 122 : 0) + (in.followVisible ? 104 : 0);
    // At a width of 800 with PLAY showing, base is 434 and the scale is 676 / 944, about 0.72, so
    // a 30 pixel button becomes 21. It never drops below half.
    const double s = Ws >= base + 610 ? 1.0 : juce::jmax (0.5, (double) (Ws - 100) / (base + 510));
    const int y = Ys + 5, height = juce::jmax (0, S - 10);

    int left = juce::jmax (0, Ws);
    int right = 12 + left;
    // A null slot takes its width as a gap without placing anything.
    auto fromRight = [&] (juce::Rectangle<int>* slot, int nominal, bool button)
    {
        const int got = editorstyle::take (left, roundWidth (nominal * s));
        right -= got;
        if (slot != nullptr)
            *slot = juce::Rectangle<int> (right, y, got, height).reduced (button ? 1 : 0);
    };

    fromRight (&out.nextPage, 36, true);
    fromRight (&out.pageLabel, 70, false);
    fromRight (&out.prevPage, 36, true);
    fromRight (nullptr, 10, false);
    fromRight (&out.fit, 44, true);
    fromRight (&out.zoomIn, 30, true);
    fromRight (&out.zoomLabel, 46, false);
    fromRight (&out.zoomOut, 30, true);
    fromRight (nullptr, 10, false);
    if (in.playVisible)
        fromRight (&out.play, 122, true);
    if (in.followVisible)
        fromRight (&out.follow, 104, true);
    fromRight (&out.barLabel, 86, false);
    fromRight (nullptr, 10, false);
    fromRight (&out.updates, 150, true);

    int x = 12;
    auto fromLeft = [&] (juce::Rectangle<int>* slot, int nominal)
    {
        const int got = editorstyle::take (left, roundWidth (nominal * s));
        if (slot != nullptr)
            *slot = juce::Rectangle<int> (x, y, got, height).reduced (1);
        x += got;
    };

    fromLeft (&out.prevSong, 92);
    fromLeft (&out.nextSong, 92);
    fromLeft (&out.save, 70);
    fromLeft (nullptr, 10);
    out.status = { x, y, juce::jmax (0, left), height };
}

void layOutLeftColumn (const Input& in, int Y0, int R, Result& out)
{
    const int L = juce::jmin (in.width, 320);
    const int x = 16, width = juce::jmax (0, L - 32);

    // A page with a palette keeps it reachable: the column grows to hold it and the panel scrolls.
    const int palettePages = ChartKinds::usesRhythmEditor (in.kind) ? 0 : kPaletteRoom;
    // A palette page needs 496 + 180 = 676. With R at 500 the column becomes 704 high and scrolls
    // in a panel of 500.
    int left = juce::jmax (juce::jmax (0, R - 28), kFixedRows + palettePages);
    out.leftPanel = { 0, Y0, L, R };
    out.leftColumnHeight = juce::jmax (R, left + 28);
    int y = Y0 + 14;

    auto next = [&] (int nominal)
    {
        const int got = editorstyle::take (left, nominal);
        const juce::Rectangle<int> slot (x, y, width, got);
        y += got;
        return slot;
    };

    out.kindTitle = next (26);
    out.kindText = next (60);
    next (4);
    out.partLabel = next (16);
    out.partCombo = next (34);
    out.partHint = next (36);
    next (8);

    for (int i = 0; i < ChartKinds::kFields; ++i)
    {
        out.fieldLabels[(size_t) i] = next (16);
        out.fieldEditors[(size_t) i] = next (31);
        next (5);
    }

    auto& caption = out.fieldLabels[ChartKinds::kFields - 1];
    auto& field = out.fieldEditors[ChartKinds::kFields - 1];
    const int tempoWidth = juce::jmin (112, width);
    // Tempo shares the last field's row and must be placed before that field is narrowed, because
    // its position comes from the old right edge. A width of 288 splits into 168, a gap of 8, and
    // 112.
    out.tempoLabel = caption.withLeft (caption.getRight() - tempoWidth);
    out.tempoEditor = field.withLeft (field.getRight() - tempoWidth);
    caption.setWidth (juce::jmax (0, width - tempoWidth - 8));
    field.setWidth (juce::jmax (0, width - tempoWidth - 8));

    out.paletteVisible = ! ChartKinds::usesRhythmEditor (in.kind) && left >= kPaletteRoom;
    if (out.paletteVisible)
    {
        const int got = editorstyle::take (left, 150);
        // After the take, left is the space above the palette, so the palette sits at the column's
        // bottom.
        out.palette = { x, y + left, width, got };
    }

    out.hintY = left >= 24 ? y + left - 24 : -1;
}

} // namespace

int roundWidth (double width)
{
    return (int) std::nearbyint (width);
}

Result layOut (const Input& in)
{
    Result out;
    const int w = in.width, h = in.height;
    layOutTopBar (in, out);

    const int T = juce::jmin (h, 58);
    const int K = juce::jmax (0, juce::jmin (44, h - T));
    {
        int left = juce::jmax (0, w - 20);
        int x = 10;
        for (auto& tab : out.tabs)
        {
            // Whole-number division can leave a few pixels over: at a width of 1320 the tabs get
            // 162 each and 4 remain.
            const int got = editorstyle::take (left, (w - 20) / 8);
            tab = juce::Rectangle<int> (x, T + 4, got, juce::jmax (0, K - 8)).reduced (1);
            x += got;
        }
    }

    // The bars are served before the middle. At a height of 120 they take 58, 44 and 18, and the
    // middle gets 0.
    const int S = juce::jmax (0, juce::jmin (38, h - T - K));
    const int R = juce::jmax (0, h - T - K - S);
    const int Y0 = T + K, Ys = Y0 + R;
    layOutStatusBar (in, Ys, S, out);
    layOutLeftColumn (in, Y0, R, out);

    const int L = juce::jmin (w, 320);
    const int Wr = juce::jmax (0, juce::jmin (300, w - L));
    out.songPanel = { w - Wr + 16, Y0 + 14, juce::jmax (0, Wr - 32), juce::jmax (0, R - 28) };

    const int centre = juce::jmax (0, w - L - Wr);
    // The rhythm editor gets no more than half of the middle, so the page keeps the rest.
    const int r = in.rhythmEditorVisible ? juce::jmax (0, juce::jmin (in.rhythmEditorHeight, R / 2, R)) : 0;
    out.rhythmEditor = { L, Y0 + R - r, centre, r };
    out.pageView = { L, Y0, centre, R - r };
    return out;
}

} // namespace EditorLayout
