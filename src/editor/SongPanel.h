#pragma once

// The right-hand column: the song's transposition, its meters by bar and the horn the melody is written
// for. It stores nothing: its buttons report through callbacks whose handlers in the window write the
// chart settings and write the chart again, and the window fills it from the song after every rebuild
// and bar pick. Message thread only.

#include "QuorbelEditor.h"

// A text button that draws the flat of "B♭" and "E♭" as a path, so its caption needs no font with the
// sign.
class HornButton : public juce::TextButton
{
public:
    using juce::TextButton::TextButton;
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
};

class QuorbelEditor::SongPanel : public juce::Component
{
public:
    struct State
    {
        bool hasSong = false;
        int transpose = 0;
        juce::String untransposedKey;
        juce::String currentKey;
        int bar = -1;
        juce::String meter;
        bool barMeters = false;
        bool showTranspose = true, showMeter = true, showHorn = false;
        juce::String horn;
    };

    SongPanel();

    void paint (juce::Graphics&) override;
    void resized() override;

    // Shows the state: texts, buttons and the sections it asks for.
    void show (const State& next);
    void refreshButtons();
    // Sends the typed meter (numerator over the chosen denominator) to onMeter.
    void setTyped();

    std::function<void (int)> onTranspose;
    std::function<void (const juce::String&, bool)> onMeter;
    std::function<void()> onFileMeter;
    std::function<void (const juce::String&)> onHorn;

    State state;
    bool thisBarOnly = true;
    juce::Array<int> separators;

    juce::Label transposeTitle, keyLabel, transposeText, transposeHelp;
    juce::TextButton downButton, upButton, keyResetButton { "ORIGINAL KEY" };
    juce::Label meterTitle, meterText, slashLabel, meterHelp;
    juce::OwnedArray<juce::TextButton> meterButtons;
    juce::TextEditor numerator;
    juce::ComboBox denominator;
    juce::TextButton setButton { "SET" }, thisBarButton { "THIS BAR ONLY" }, fromHereButton { "FROM HERE ON" };
    juce::TextButton fileMeterButton { "THE FILE'S METER" };
    juce::Label hornTitle, hornText;
    juce::OwnedArray<HornButton> hornButtons;
};

namespace songpanel
{

// "UP A TONE", "DOWN 5 HALF STEPS", "ORIGINAL KEY"; "OPEN A SONG FIRST" without a song.
juce::String transposeText (bool hasSong, int transpose);

// "—" without a song or key; "F major → F# major" when transposed from a known key; else the key.
juce::String keyLabel (bool hasSong, int transpose, const juce::String& untransposedKey, const juce::String& currentKey);

// The meter changes by bar once a bar (below 1: the whole song) takes num/den, for that bar only or from
// there on. bars is the song's bar map before the change; a bar that goes back to the old meter after a
// one-bar change keeps an entry it already has.
std::map<int, juce::String> meterChanges (std::map<int, juce::String> changes, const OstrelChart::Rhythm::BarMap& bars,
                                          int bar, bool thisBarOnly, int num, int den);

} // namespace songpanel
