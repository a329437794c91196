#pragma once

// Where every control of the window goes at a given size: the top bar with its squeezed buttons and
// shortened export captions, the chart-kind tabs, the status bar scaled to its width, the left column,
// the page in the centre and the right panel. A pure function of the size and a few
// facts, so the window and its tests share it.

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <functional>

namespace EditorLayout
{

// The top bar's buttons: the left group, then the right group (PICTURE is outermost on the right).
enum TopButton
{
    record, beatBox, openMidi, audio, clear, songs, guide, tools, exportPdf, exportPack, picture, kTopButtons
};

inline constexpr int kPreferred[kTopButtons] = { 118, 118, 128, 150, 92, 100, 90, 84, 150, 196, 108 };
inline constexpr int kFirstRight = songs;

inline const char* const kLongPdf = "EXPORT PDF";
inline const char* const kLongPack = "EXPORT THE PACK";
inline const char* const kShortPdf = "PDF";
inline const char* const kShortPack = "THE PACK";

// The brand block's widths, wide and compact.
inline constexpr int kBrandWide = 304, kBrandCompact = 246;

struct Input
{
    int width = 1320, height = 880;
    std::array<juce::String, kTopButtons> captions;     // the export captions are the layout's own
    std::array<bool, kTopButtons> visible { true, true, true, true, true, true, true, true, true, true, true };
    std::function<float (const juce::String& caption, int buttonHeight)> captionWidth;
    bool playVisible = true;
    bool followVisible = false;
    int kind = 1;
    bool rhythmEditorVisible = false;
    int rhythmEditorHeight = 0;
};

struct Result
{
    std::array<juce::Rectangle<int>, kTopButtons> top;
    bool shortExports = false;
    bool compactBrand = false;

    std::array<juce::Rectangle<int>, 8> tabs;

    juce::Rectangle<int> prevSong, nextSong, save, status, updates, barLabel, follow, play;
    juce::Rectangle<int> zoomOut, zoomLabel, zoomIn, fit, prevPage, pageLabel, nextPage;

    juce::Rectangle<int> kindTitle, kindText, partLabel, partCombo, partHint;
    std::array<juce::Rectangle<int>, 6> fieldLabels, fieldEditors;
    juce::Rectangle<int> tempoLabel, tempoEditor;
    bool paletteVisible = false;
    juce::Rectangle<int> palette;
    int hintY = -1;
    // The left panel shows its column through a view; the column is taller than the panel (and
    // scrolls) when the window is too short for the palette under the fields. The column's controls
    // and hintY are placed as at the view's top.
    juce::Rectangle<int> leftPanel;
    int leftColumnHeight = 0;

    juce::Rectangle<int> songPanel, pageView, rhythmEditor;
};

// A scaled width as the layout rounds it: to the nearest whole pixel, ties to even.
int roundWidth (double width);

Result layOut (const Input& in);

} // namespace EditorLayout
