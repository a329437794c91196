#pragma once

// The overlay where a beat-box take is set up: input mode, tempo, time signature and count-in, then GO.
// It checks the tempo and hands back the settings; it knows nothing of microphones or takes. Message
// thread.

#include "BeatBoxTake.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

class BeatBoxSheet : public juce::Component
{
public:
    BeatBoxSheet (const BeatBoxTake::Settings& settings, std::optional<juce::String> lockedMeter, const juce::String& songTitle);
    ~BeatBoxSheet() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    void go();
    void refresh();

    std::function<void (const BeatBoxTake::Settings&)> onGo;
    std::function<void()> onClose;

    BeatBoxTake::Settings settings;
    std::optional<juce::String> lockedMeter;
    juce::Rectangle<int> card;
    juce::Label title, intro, inputCaption, modeHelp, tempoCaption, meterCaption, intoSong, countInCaption, headphones, error;
    juce::TextButton beatBoxButton, tableButton, oneBar, twoBars, goButton, cancelButton;
    juce::OwnedArray<juce::TextButton> meterButtons;
    juce::TextEditor tempoField;
};

// The tempo's unit for a meter: "BPM", with " · DOTTED QUARTERS" or " · EIGHTHS" where the pulse is one.
juce::String beatBoxUnit (const juce::String& meter);

// The tempo with up to two decimals and no trailing zeros: 90, 92.5, 100.
juce::String tempoText (double bpm);

// Height of a label's text wrapped at that width (at least 40), plus 4.
int wrappedHeight (const juce::Label& label, int width);

// The dimmed cover and the card of the beat-box sheets.
void paintBeatBoxCard (juce::Graphics& g, juce::Rectangle<int> whole, juce::Rectangle<int> card);

// Stacks rows from the top of an area: each takes its wanted height or what is left.
struct RowStack
{
    juce::Rectangle<int> area;
    juce::Rectangle<int> take (int height) { return area.removeFromTop (std::min (std::max (0, height), area.getHeight())); }
};

// The text field look of the beat-box sheets.
void styleSheetField (juce::TextEditor& field);

// A row split in two halves, each holding its component 2 px inside.
void halves (juce::Rectangle<int> row, juce::Component& left, juce::Component& right);

// A cell less 2 px on every side, never below zero size.
juce::Rectangle<int> insetCell (juce::Rectangle<int> cell);
