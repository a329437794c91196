#include "ChartChopLayout.h"

#include <cmath>

namespace ChartRenderer
{

using namespace OstrelChart;

namespace
{

constexpr float kChopBaseSpaces = 2.0f + 4.0f + 6.2f;   // over the labels, the staff, names and one bracket row

// What the chops of a line or a system reach: the highest key, the lowest key's drop, the most rows.
struct Reach
{
    int highest = 8;
    float drop = 0.0f;
    int rows = 1;

    void add (const Chop& c, int row)
    {
        highest = juce::jmax (highest, c.staffPos);
        drop = juce::jmax (drop, chopDrop (c.staffPos));
        rows = juce::jmax (rows, row + 1);
    }

    float height() const { return chopSystemHeight (chopLabelSpaces (highest), rows, drop); }
};

int lineOfBar (int bar)
{
    return (bar - 1) / kBarsPerTextLine;
}

// Each chop's place among the chops of its bar, in chart order; -1 for a chop outside bars 1 to bars.
std::vector<int> rowsInBars (const Chart& chart, int bars)
{
    std::vector<int> perBar ((size_t) bars + 1, 0), rows;
    rows.reserve ((size_t) chart.chops.size());

    for (const auto& c : chart.chops)
        rows.push_back (c.bar >= 1 && c.bar <= bars ? perBar[(size_t) c.bar]++ : -1);

    return rows;
}

std::vector<Reach> lineReaches (const Chart& chart, int bars, const std::vector<int>& rows)
{
    std::vector<Reach> lines ((size_t) lineOfBar (bars) + 1);

    for (int i = 0; i < chart.chops.size(); ++i)
        if (const int row = rows[(size_t) i]; row >= 0)
            lines[(size_t) lineOfBar (chart.chops.getReference (i).bar)].add (chart.chops.getReference (i), row);

    return lines;
}

// The most rows a system of a line with this reach may stack and still fit the usable height.
int rowsThatFit (const Reach& line, float usable)
{
    const float spare = usable / kStaffSpace - chopLabelSpaces (line.highest) - kChopBaseSpaces - line.drop;
    return juce::jmax (1, 1 + (int) std::floor (spare / kChopStack + 1.0e-4f));
}

bool ledgered (int staffPos)
{
    return staffPos <= -2 || staffPos >= 10;
}

// Spaces from a note to the left edge of its accidental (a sharp's bars reach 0.44 spaces and their
// strokes a little more), 0 without one.
float accidentalReach (const Chop& c)
{
    return c.accidental.isEmpty() ? 0.0f : chopAccidentalOffset (c.staffPos) + 0.5f;
}

// The least distance, in spaces, from one note of a bar to the next: their heads, ledger lines and
// names keep clear at 2.4, and a sharp keeps a quarter space from the head (0.7 spaces wide each
// side) or the ledger lines (0.95) of the note before.
float leastGap (const Chop& before, const Chop& after)
{
    const float reach = after.accidental.isEmpty() ? 0.0f : accidentalReach (after) + (ledgered (before.staffPos) ? 0.95f : 0.7f) + 0.25f;
    return juce::jmax (2.4f, reach);
}

constexpr float kLastPlace = 0.92f;   // of the bar's width: the last note's place at the most

// Where the first note may stand, from the bar's left edge: its sharp a little clear of the barline.
float firstPlace (const Chop& first, float barWidth)
{
    return juce::jmax (0.08f * barWidth, (accidentalReach (first) + 0.3f) * kStaffSpace);
}

// The share of a bar's chops that the system being filled takes.
struct Share
{
    int index = 0;              // the share's system among its line's
    std::vector<int> chops;     // in chart order
    float width = 0.0f;         // from the first note to the last at their least gaps, in points
};

// Places the notes of one share: 2.6 spaces apart where the bar has room (at most 0.6 of it in all),
// never closer than their least gaps, starting at 0.3 of the bar or as far left as they need.
void place (const Chart& chart, const std::vector<int>& chops, float barWidth, std::vector<float>& places)
{
    const auto at = [&chart] (int i) -> const Chop& { return chart.chops.getReference (i); };
    const int m = (int) chops.size();
    std::vector<float> gaps;
    float least = 0.0f, wanted = 0.0f;
    const float preferred = m > 1 ? juce::jmin (2.6f * kStaffSpace, 0.6f * barWidth / (float) (m - 1)) : 0.0f;

    for (int k = 1; k < m; ++k)
    {
        gaps.push_back (leastGap (at (chops[(size_t) k - 1]), at (chops[(size_t) k])) * kStaffSpace);
        least += gaps.back();
        wanted += juce::jmax (0.0f, preferred - gaps.back());
    }

    const float lead = firstPlace (at (chops.front()), barWidth);
    const float slack = juce::jmax (0.0f, kLastPlace * barWidth - lead - least);
    const float share = wanted > slack ? slack / wanted : 1.0f;
    float total = 0.0f;

    for (auto& gap : gaps)
    {
        gap += juce::jmax (0.0f, preferred - gap) * share;
        total += gap;
    }

    float x = juce::jmax (lead, juce::jmin (0.3f * barWidth, kLastPlace * barWidth - total));
    places[(size_t) chops.front()] = x;

    for (int k = 1; k < m; ++k)
        places[(size_t) chops[(size_t) k]] = x += gaps[(size_t) k - 1];
}

// The chops dealt to the shares of their bars: each chop's row in its share and its share's index
// among its line's systems (-1 for a chop not shown), and the systems each line takes.
struct Dealt
{
    std::vector<int> rows, shareOf, systemsOfLine;
};

// Deals each shown chop (inBars, its place among the chops of its bar, not -1) to a share of its bar,
// in chart order: a share takes chops while they number fewer than the line's cap and stand far
// enough apart in the bar. Places the notes of each share when asked.
Dealt deal (const Chart& chart, const std::vector<int>& inBars, const std::vector<int>& caps, float barWidth,
            std::vector<float>* places)
{
    Dealt dealt { inBars, std::vector<int> (inBars.size(), -1), std::vector<int> (caps.size(), 1) };
    std::vector<Share> shares (caps.size() * (size_t) kBarsPerTextLine + 1);

    const auto close = [&] (Share& share) {
        if (places != nullptr && ! share.chops.empty())
            place (chart, share.chops, barWidth, *places);

        share.chops.clear();
        share.width = 0.0f;
    };

    for (int i = 0; i < chart.chops.size(); ++i)
    {
        if (inBars[(size_t) i] < 0)
            continue;

        const auto& c = chart.chops.getReference (i);
        const auto l = (size_t) lineOfBar (c.bar);
        auto& share = shares[(size_t) c.bar];

        if (! share.chops.empty())
        {
            const auto& first = chart.chops.getReference (share.chops.front());
            const float width = share.width + leastGap (chart.chops.getReference (share.chops.back()), c) * kStaffSpace;

            if ((int) share.chops.size() >= caps[l] || firstPlace (first, barWidth) + width > kLastPlace * barWidth + 1.0e-3f)
            {
                close (share);
                ++share.index;
            }
            else
            {
                share.width = width;
            }
        }

        dealt.shareOf[(size_t) i] = share.index;
        dealt.rows[(size_t) i] = (int) share.chops.size();
        share.chops.push_back (i);
        dealt.systemsOfLine[l] = juce::jmax (dealt.systemsOfLine[l], share.index + 1);
    }

    for (auto& share : shares)
        close (share);

    return dealt;
}

// What the chops of each system of each line reach.
std::vector<std::vector<Reach>> reachesByLine (const Chart& chart, const Dealt& dealt)
{
    std::vector<std::vector<Reach>> lines;

    for (const int systems : dealt.systemsOfLine)
        lines.emplace_back ((size_t) systems);

    for (size_t i = 0; i < dealt.shareOf.size(); ++i)
        if (const int share = dealt.shareOf[i]; share >= 0)
        {
            const auto& c = chart.chops.getReference ((int) i);
            lines[(size_t) lineOfBar (c.bar)][(size_t) share].add (c, dealt.rows[i]);
        }

    return lines;
}

std::vector<std::vector<float>> heightsByLine (const Chart& chart, const Dealt& dealt)
{
    std::vector<std::vector<float>> heights;

    for (const auto& line : reachesByLine (chart, dealt))
    {
        heights.emplace_back();

        for (const auto& system : line)
            heights.back().push_back (system.height());
    }

    return heights;
}

// Pages that systems of these heights fill on their own: the full ones, and the part of the last.
float pagesFilled (const std::vector<float>& heights, float usable)
{
    float pages = 0.0f, used = 0.0f;

    for (const float h : heights)
    {
        if (used > 0.0f && used + h > usable + 1.0e-3f)
        {
            pages += 1.0f;
            used = 0.0f;
        }

        used += h;
    }

    return pages + used / usable;
}

} // namespace

float chopBarWidth (float lineWidth)
{
    return 0.25f * (lineWidth - kChopLead);
}

float chopAccidentalOffset (int staffPos)
{
    return ledgered (staffPos) ? 1.6f : 1.35f;
}

float chopDrop (int staffPos)
{
    // The name's letters start 1.5 spaces under the staff and a notehead reaches 0.56 spaces past its
    // step: every lower key keeps the gap that a key one step below the staff leaves.
    return juce::jmax (0.0f, -0.5f * (float) staffPos - 0.5f);
}

float chopLabelSpaces (int highestStaffPos)
{
    return juce::jmax (3.2f + 0.5f * (float) (juce::jmax (8, highestStaffPos) - 8), 2.6f);
}

int chopBarCount (const Chart& chart)
{
    int bars = headerBars (chart.header), reached = 0;

    for (const auto& c : chart.chops)
    {
        if (c.bar < 1)
            continue;

        bars = juce::jmax (bars, juce::jmin (c.bar, kMaxBars));
        reached = (int) juce::jmax ((juce::int64) reached,
                                    juce::jmin ((juce::int64) kMaxBars, (juce::int64) c.bar + juce::jmax (1, c.bars) - 1));
    }

    // Lines after the last phrase would be staves with nothing to play: the chart ends with the line
    // that holds the end of its last phrase.
    if (reached > 0)
        bars = juce::jmin (bars, (reached + kBarsPerTextLine - 1) / kBarsPerTextLine * kBarsPerTextLine);

    return juce::jmax (1, bars);
}

float chopSystemHeight (float labelSpaces, int rows, float drop)
{
    return (labelSpaces + kChopBaseSpaces + (float) (juce::jmax (1, rows) - 1) * kChopStack + drop) * kStaffSpace;
}

float tallestChopLine (const Chart& chart)
{
    const int bars = chopBarCount (chart);
    float tallest = 0.0f;

    for (const auto& line : lineReaches (chart, bars, rowsInBars (chart, bars)))
        tallest = juce::jmax (tallest, line.height());

    return tallest;
}

ChopLayout chopLayout (const Chart& chart, juce::Rectangle<float> page)
{
    ChopLayout layout;
    const int bars = chopBarCount (chart);
    const float usable = usableHeight (page);
    const float rb = chopBarWidth (page.getWidth() - 2.0f * kMargin - kLineIndent);
    const auto inBars = rowsInBars (chart, bars);
    const auto lines = lineReaches (chart, bars, inBars);

    // A bar's chops go to one system while they stand far enough apart and stack low enough for a
    // page; the rest go on in the line's next system. A line split anyway may instead be split into
    // systems of at most half a page: taken where they leave less of their last page used.
    std::vector<int> caps, halves;

    for (const auto& line : lines)
    {
        caps.push_back (rowsThatFit (line, usable));
        halves.push_back (juce::jmin (caps.back(), rowsThatFit (line, 0.5f * usable)));
    }

    const auto whole = deal (chart, inBars, caps, rb, nullptr);
    const auto halved = deal (chart, inBars, halves, rb, nullptr);
    const auto wholeHeights = heightsByLine (chart, whole);
    const auto halvedHeights = heightsByLine (chart, halved);

    for (size_t l = 0; l < lines.size(); ++l)
        if (whole.systemsOfLine[l] > 1 && halves[l] >= 2
            && pagesFilled (halvedHeights[l], usable) < pagesFilled (wholeHeights[l], usable) - 1.0e-4f)
            caps[l] = halves[l];

    layout.placeOfChop.assign (inBars.size(), 0.0f);
    const auto dealt = deal (chart, inBars, caps, rb, &layout.placeOfChop);
    const auto reaches = reachesByLine (chart, dealt);
    layout.rowOfChop = dealt.rows;
    layout.systemOfChop.assign (inBars.size(), -1);

    // Each system takes the height of the chops it draws.
    std::vector<int> firstSystem;

    for (size_t l = 0; l < reaches.size(); ++l)
    {
        firstSystem.push_back ((int) layout.systems.size());

        for (const auto& reach : reaches[l])
        {
            ChopSystem system;
            system.line = (int) l;
            system.rows = reach.rows;
            system.labelSpaces = chopLabelSpaces (reach.highest);
            system.drop = reach.drop;
            system.height = reach.height();
            layout.systems.push_back (system);
        }
    }

    for (size_t i = 0; i < inBars.size(); ++i)
        if (dealt.shareOf[i] >= 0)
            layout.systemOfChop[i] = firstSystem[(size_t) lineOfBar (chart.chops.getReference ((int) i).bar)] + dealt.shareOf[i];

    // Pages fill with whole systems; every system fits a page, so no page is left empty.
    layout.pageStarts.push_back (0);
    float used = 0.0f;

    for (size_t s = 0; s < layout.systems.size(); ++s)
    {
        const float h = layout.systems[s].height;

        if (used > 0.0f && used + h > usable + 1.0e-3f)
        {
            layout.pageStarts.push_back ((int) s);
            used = 0.0f;
        }

        used += h;
    }

    return layout;
}

juce::Range<int> chopSystemsOnPage (const ChopLayout& layout, int pageIndex)
{
    const int systems = (int) layout.systems.size();
    const int pages = (int) layout.pageStarts.size();

    if (pageIndex < 0 || pageIndex >= pages)
        return { systems, systems };

    return { layout.pageStarts[(size_t) pageIndex], pageIndex + 1 < pages ? layout.pageStarts[(size_t) pageIndex + 1] : systems };
}

} // namespace ChartRenderer
