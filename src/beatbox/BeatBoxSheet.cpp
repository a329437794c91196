/*
 * Builds the setup card and keeps it in step with one settings object. The mode, meter and
 * count-in buttons write straight into settings and then call refresh(), which copies settings
 * back to the toggles and texts and lays the card out again. The typed tempo stays in its field
 * until go() reads it, checks its range and passes the settings out through onGo. Card height
 * depends on the wrapped texts, so a changed text needs a resized() after it. The free functions
 * hold layout and styling helpers.
 */
#include "BeatBoxSheet.h"

#include "ChartListen.h"
#include "Skin.h"

#include <algorithm>
#include <cmath>

namespace
{
// Text width of a card at full size: the 540 px column less 88, the same sum resized() uses for
// its rows.
constexpr int textWidth = 452;

// A wrapped label keeps a horizontal scale of 1, so long text breaks into lines instead of being
// squeezed, which is what wrappedHeight() measures.
void setLabel (juce::Label& l, const juce::String& text, juce::Font font, juce::Colour colour, bool wrapped)
{
    l.setText (text, juce::dontSendNotification);
    l.setFont (font);
    l.setColour (juce::Label::textColourId, colour);
    if (wrapped)
    {
        l.setJustificationType (juce::Justification::topLeft);
        l.setMinimumHorizontalScale (1.0f);
    }
}

void styleToggle (juce::TextButton& b, const juce::String& caption)
{
    b.setButtonText (caption);
    b.setColour (juce::TextButton::buttonColourId, skin::raised);
    b.setColour (juce::TextButton::buttonOnColourId, skin::violet);
    b.setColour (juce::TextButton::textColourOffId, skin::text2);
    b.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
}
} // namespace

juce::String tempoText (double bpm)
{
    // The string has two decimals at this point, so stripping zeros stops at the decimal point at
    // the latest: 100.00 becomes "100." and then "100", while 92.50 becomes "92.5".
    auto t = juce::String (bpm, 2);
    while (t.endsWithChar ('0'))
        t = t.dropLastCharacters (1);
    return t.trimCharactersAtEnd (".");
}

juce::String beatBoxUnit (const juce::String& meter)
{
    // Pulse length in quarter notes. 1.5 and 0.5 are exact in binary, so comparing with == is
    // reliable here.
    const double q = ChartListen::meter (meter).quartersPerPulse;
    if (q == 1.5)
        return juce::String ("BPM") + juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 ")) + "DOTTED QUARTERS";
    if (q == 0.5)
        return juce::String ("BPM") + juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 ")) + "EIGHTHS";
    return "BPM";
}

// Measures with the label's own text and font, so both have to be set before this is called. The
// height is rounded up so that a fraction of a pixel does not cut the last line.
int wrappedHeight (const juce::Label& label, int width)
{
    juce::AttributedString s;
    s.setWordWrap (juce::AttributedString::byWord);
    s.setJustification (juce::Justification::topLeft);
    s.append (label.getText(), label.getFont());
    juce::TextLayout layout;
    layout.createLayout (s, static_cast<float> (width >= 41 ? width : 40));
    return static_cast<int> (std::ceil (layout.getHeight())) + 4;
}

void paintBeatBoxCard (juce::Graphics& g, juce::Rectangle<int> whole, juce::Rectangle<int> card)
{
    g.setColour (juce::Colours::black.withAlpha (static_cast<juce::uint8> (0x9E)));
    g.fillRect (whole);
    g.setColour (skin::panel);
    g.fillRoundedRectangle (card.toFloat(), 10.0f);
    g.setColour (skin::stroke);
    // Half a pixel inwards puts the 1 px stroke wholly inside the card, on whole pixels.
    g.drawRoundedRectangle (card.toFloat().reduced (0.5f), 10.0f, 1.0f);
}

void styleSheetField (juce::TextEditor& field)
{
    field.setFont (skin::body (18));
    field.setColour (juce::TextEditor::backgroundColourId, skin::ground);
    field.setColour (juce::TextEditor::outlineColourId, skin::stroke);
    field.setColour (juce::TextEditor::focusedOutlineColourId, skin::violet);
    field.setColour (juce::TextEditor::textColourId, skin::text);
}

void halves (juce::Rectangle<int> row, juce::Component& left, juce::Component& right)
{
    // The row is a copy, so cutting the left half leaves the rest for the right one, which also
    // gets an odd pixel: 75 splits into 37 and 38.
    left.setBounds (insetCell (row.removeFromLeft (row.getWidth() / 2)));
    right.setBounds (insetCell (row));
}

juce::Rectangle<int> insetCell (juce::Rectangle<int> cell)
{
    // The inset shrinks with the cell: one 3 px wide loses 1 px a side and keeps 1.
    const int x = std::min (2, cell.getWidth() / 2), y = std::min (2, cell.getHeight() / 2);
    return cell.reduced (x, y);
}

BeatBoxSheet::BeatBoxSheet (const BeatBoxTake::Settings& s, std::optional<juce::String> locked, const juce::String& songTitle)
    : settings (s), lockedMeter (std::move (locked))
{
    // A locked meter overrides the one in the settings passed in. It is read from the member
    // because the parameter has been moved from.
    if (lockedMeter.has_value())
        settings.meter = *lockedMeter;
    // Lets Escape and Return reach keyPressed() when the tempo field does not have the focus.
    setWantsKeyboardFocus (true);

    setLabel (title, "BEAT BOX", skin::label (24), skin::text, false);
    setLabel (intro, "Beatbox, or tap a table, to the click. Every hit goes on the drum chart as you play.", skin::body (15), skin::text2, true);
    setLabel (inputCaption, "INPUT", skin::label (13), skin::text3, false);
    setLabel (modeHelp, {}, skin::body (14), skin::text2, true);
    setLabel (tempoCaption, "TEMPO", skin::label (13), skin::text3, false);
    setLabel (meterCaption, "TIME SIGNATURE", skin::label (13), skin::text3, false);
    setLabel (intoSong, "Goes into " + (songTitle.isEmpty() ? juce::String ("this song") : songTitle)
                            + " as a new drum track, in its time. Its own DRUMS stay as they are.",
              skin::body (14), skin::gold, true);
    setLabel (countInCaption, "COUNT-IN", skin::label (13), skin::text3, false);
    setLabel (headphones, "Headphones keep the click out of the mic. On the speakers, sit an arm's length from the computer.", skin::body (14), skin::text3, true);
    setLabel (error, {}, skin::body (14), skin::red, true);
    for (auto* l : { &title, &intro, &inputCaption, &modeHelp, &tempoCaption, &meterCaption, &intoSong, &countInCaption, &headphones, &error })
        addAndMakeVisible (*l);
    intoSong.setVisible (lockedMeter.has_value());

    styleToggle (beatBoxButton, "BEAT BOX");
    styleToggle (tableButton, "TABLE");
    styleToggle (oneBar, "1 BAR");
    styleToggle (twoBars, "2 BARS");
    beatBoxButton.onClick = [this] { settings.mode = BeatBoxTake::Settings::beatBox; refresh(); };
    tableButton.onClick = [this] { settings.mode = BeatBoxTake::Settings::table; refresh(); };
    oneBar.onClick = [this] { settings.countInBars = 1; refresh(); };
    twoBars.onClick = [this] { settings.countInBars = 2; refresh(); };
    for (const auto& row : ChartListen::meters())
    {
        const juce::String name (row.name);
        // With a locked meter only its own button is made, and none at all if the list does not
        // hold that name.
        if (lockedMeter.has_value() && name != *lockedMeter)
            continue;
        auto* b = meterButtons.add (new juce::TextButton());
        styleToggle (*b, name);
        b->onClick = [this, name]
        {
            // The lone button of a locked meter shows the meter but cannot change it.
            if (lockedMeter.has_value())
                return;
            settings.meter = name;
            refresh();
        };
        addAndMakeVisible (b);
    }
    goButton.setButtonText ("GO");
    goButton.setColour (juce::TextButton::buttonColourId, skin::mint);
    goButton.setColour (juce::TextButton::textColourOffId, juce::Colours::black);
    goButton.onClick = [this] { go(); };
    cancelButton.setButtonText ("CANCEL");
    cancelButton.setColour (juce::TextButton::buttonColourId, skin::raised);
    cancelButton.setColour (juce::TextButton::textColourOffId, skin::text);
    cancelButton.onClick = [this] { if (onClose) onClose(); };
    for (auto* b : { &beatBoxButton, &tableButton, &oneBar, &twoBars, &goButton, &cancelButton })
        addAndMakeVisible (*b);

    styleSheetField (tempoField);
    // Digits and a point only, so no sign can be typed. An empty field reads as 0, which go()
    // refuses.
    tempoField.setInputRestrictions (6, "0123456789.");
    tempoField.setText (tempoText (settings.bpm), false);
    // While the field has the focus it handles Return and Escape itself, so both are wired here as
    // well as in keyPressed().
    tempoField.onReturnKey = [this] { go(); };
    tempoField.onEscapeKey = [this] { if (onClose) onClose(); };
    addAndMakeVisible (tempoField);

    // Comes last because it sets the toggles of the buttons made above and lays out all the
    // components.
    refresh();
}

BeatBoxSheet::~BeatBoxSheet() = default;

void BeatBoxSheet::go()
{
    const double bpm = tempoField.getText().getDoubleValue();
    // The limit counts pulses, not quarters: 480 eighths a minute are 240 quarters, while longer
    // pulses stop at 300.
    const int bound = ChartListen::meter (settings.meter).quartersPerPulse == 0.5 ? 480 : 300;
    // Both ends are allowed. settings.bpm changes only when the test passes, so a refused entry
    // leaves the last good tempo in place.
    if (bpm >= 20.0 && bpm <= bound)
    {
        settings.bpm = bpm;
        if (onGo)
            onGo (settings);
        return;
    }
    error.setText ("Tempo has to be between 20 and " + juce::String (bound) + ".", juce::dontSendNotification);
    // The error takes a row only when it has text, so the card has to be measured again.
    resized();
    // A component can take the keyboard focus only while it is on screen.
    if (isShowing())
        tempoField.grabKeyboardFocus();
}

// The one place where settings flow back to the controls. It sends no notifications, so setting a
// toggle does not set off a click handler, and it leaves the tempo field alone, so a half-typed
// tempo survives a change of mode or meter.
void BeatBoxSheet::refresh()
{
    const bool table = settings.mode == BeatBoxTake::Settings::table;
    beatBoxButton.setToggleState (! table, juce::dontSendNotification);
    tableButton.setToggleState (table, juce::dontSendNotification);
    modeHelp.setText (table ? "TABLE: a low knock is the kick, a high one the snare."
                            : "BEAT BOX: kick, snare, closed and open hat, crash, and three toms. Hum the toms: high, mid or low.",
                      juce::dontSendNotification);
    tempoCaption.setText ("TEMPO (" + beatBoxUnit (settings.meter) + ")", juce::dontSendNotification);
    // A meter button's caption doubles as its key and has to equal the meter name exactly.
    for (auto* b : meterButtons)
        b->setToggleState (b->getButtonText() == settings.meter, juce::dontSendNotification);
    oneBar.setToggleState (settings.countInBars == 1, juce::dontSendNotification);
    twoBars.setToggleState (settings.countInBars == 2, juce::dontSendNotification);
    resized();
    repaint();
}

void BeatBoxSheet::mouseDown (const juce::MouseEvent& e)
{
    // A press on the dimmed area outside the card counts as CANCEL.
    if (! card.contains (e.getPosition()) && onClose)
        onClose();
}

void BeatBoxSheet::paint (juce::Graphics& g)
{
    paintBeatBoxCard (g, getLocalBounds(), card);
}

// Returns true for every key, used or not, so that none travels on to the components behind the
// overlay. Keys with a modifier held are swallowed without effect.
bool BeatBoxSheet::keyPressed (const juce::KeyPress& key)
{
    if (key.getModifiers().isAnyModifierKeyDown())
        return true;
    if (key.getKeyCode() == juce::KeyPress::escapeKey && onClose)
        onClose();
    else if (key.getKeyCode() == juce::KeyPress::returnKey)
        go();
    return true;
}

void BeatBoxSheet::resized()
{
    const int w = getWidth(), h = getHeight();
    const int column = std::min (w, 540);
    const bool locked = lockedMeter.has_value();
    // 422 is the sum of the fixed parts laid out below: 36 of margins, the captions, button rows
    // and gaps, one meter row and the 44 px button row, with 8 to spare. A free meter adds a
    // second row of 38, a locked one the song text and its gap. Changing a row below means
    // changing this sum too.
    int wanted = wrappedHeight (intro, textWidth) + wrappedHeight (modeHelp, textWidth) + wrappedHeight (headphones, textWidth) + 422
                 + (locked ? wrappedHeight (intoSong, textWidth) + 6 : 38);
    if (error.getText().isNotEmpty())
        wanted += wrappedHeight (error, textWidth) + 2;
    // Leaves at least 15 px above and below. On a lower window the rows run short from the bottom,
    // since RowStack hands out only what is left.
    const int height = std::min (h - 30, wanted);
    // Centred, 40 px narrower than the column: a width of 800 gives x 150 and width 500, which
    // after 24 px of padding a side leaves 452 for text.
    card = { (w - column + 40) / 2, (h - height) / 2, column - 40, height };

    const int cw = std::max (0, column - 88);
    RowStack rows { { card.getX() + 24, card.getY() + 18, cw, std::max (0, card.getHeight() - 36) } };
    title.setBounds (rows.take (36));
    rows.take (4);
    intro.setBounds (rows.take (wrappedHeight (intro, cw)));
    rows.take (10);
    inputCaption.setBounds (rows.take (20));
    halves (rows.take (38), beatBoxButton, tableButton);
    rows.take (6);
    modeHelp.setBounds (rows.take (wrappedHeight (modeHelp, cw)));
    rows.take (8);
    tempoCaption.setBounds (rows.take (20));
    tempoField.setBounds (insetCell (rows.take (42)));
    rows.take (10);
    meterCaption.setBounds (rows.take (20));
    const int n = meterButtons.size();
    if (locked)
    {
        auto row = rows.take (38);
        for (auto* b : meterButtons)
            b->setBounds (insetCell (row.removeFromLeft (cw / 4)));
    }
    else
    {
        // The first eight meters fill the upper row and the others the lower, each row dividing
        // its width by its own count: with 11 meters the cells are 452 / 8 = 56 and 452 / 3 = 150
        // px wide.
        auto first = rows.take (38), second = rows.take (38);
        const int top = std::min (n, 8);
        for (int i = 0; i < n; ++i)
        {
            auto& row = i < 8 ? first : second;
            const int cell = i < 8 ? cw / std::max (1, top) : cw / std::max (1, n - 8);
            meterButtons[i]->setBounds (insetCell (row.removeFromLeft (std::min (cell, row.getWidth()))));
        }
    }
    rows.take (10);
    if (locked)
    {
        intoSong.setBounds (rows.take (wrappedHeight (intoSong, cw)));
        rows.take (6);
    }
    countInCaption.setBounds (rows.take (20));
    halves (rows.take (38), oneBar, twoBars);
    rows.take (10);
    headphones.setBounds (rows.take (wrappedHeight (headphones, cw)));
    rows.take (4);
    error.setBounds (error.getText().isNotEmpty() ? rows.take (wrappedHeight (error, cw)) : juce::Rectangle<int>());
    // Cut from the bottom of what the rows left over, so GO and CANCEL stay at the card's foot and
    // do not overlap the rows above.
    auto buttons = rows.area.removeFromBottom (std::min (44, rows.area.getHeight()));
    goButton.setBounds (insetCell (buttons.removeFromLeft (std::min (110, cw))));
    buttons.removeFromLeft (std::min (8, buttons.getWidth()));
    cancelButton.setBounds (insetCell (buttons.removeFromLeft (std::min (130, buttons.getWidth()))));
}
