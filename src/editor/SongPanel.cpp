/*
 * Builds a column of controls for key, meter and horn and reports clicks through callbacks. A
 * click on a transpose, meter or horn button leaves the state as it was; new values appear once
 * show is called with them. show writes the texts, then runs refreshButtons for enabled and lit
 * buttons, then resized, which places the visible sections and records the separator lines that
 * paint draws. The choice between one bar and from there on is the exception: the panel keeps it
 * itself and sends it along with each meter. The functions in songpanel work out texts and meter
 * maps from their arguments alone.
 */
#include "SongPanel.h"

#include "EditorStyle.h"

using namespace editorstyle;

namespace
{

// Each text is a button's caption, the value that button sends to onMeter and what refreshButtons
// compares with the state's meter, so its spelling has to match the state's.
const char* const kMeters[] = { "2/4", "3/4", "4/4", "5/4", "6/8", "7/8", "9/8", "12/8" };

void styleHelp (juce::Label& label, const juce::String& text)
{
    styleLabel (label, skin::body (12.0f), skin::text3, juce::Justification::topLeft);
    label.setMinimumHorizontalScale (1.0f);
    label.setText (text, juce::dontSendNotification);
}

// A help text's height at a width: its text wrapped in its font, plus 8.
int helpHeight (const juce::Label& label, int width)
{
    juce::AttributedString text;
    text.append (label.getText(), label.getFont());
    text.setJustification (juce::Justification::topLeft);
    juce::TextLayout layout;
    // The width is below 1 when show runs in the constructor, as the panel still has width 0 and
    // resized asks for 0 - 8, hence the floor of 1.
    layout.createLayout (text, (float) juce::jmax (1, width));
    return juce::roundToInt (layout.getHeight() + 8.0f);
}

} // namespace

namespace songpanel
{

juce::String transposeText (bool hasSong, int transpose)
{
    if (! hasSong)
        return "OPEN A SONG FIRST";
    if (transpose == 0)
        return "ORIGINAL KEY";

    // The sign gives only the direction, so the size is worded from the absolute value: -2 gives
    // "DOWN A TONE", 3 gives "UP 3 HALF STEPS".
    const int steps = std::abs (transpose);
    const juce::String size = steps == 1 ? juce::String ("A HALF STEP")
                            : steps == 2 ? juce::String ("A TONE")
                                         : juce::String (steps) + " HALF STEPS";
    return (transpose > 0 ? "UP " : "DOWN ") + size;
}

juce::String keyLabel (bool hasSong, int transpose, const juce::String& untransposedKey, const juce::String& currentKey)
{
    const auto none = juce::String::fromUTF8 ("—");
    if (! hasSong)
        return none;
    // A transposed song whose original key is unknown falls through to the current key alone,
    // without an arrow.
    if (transpose != 0 && untransposedKey.isNotEmpty())
        return untransposedKey + juce::String::fromUTF8 (" → ") + currentKey;
    return currentKey.isNotEmpty() ? currentKey : none;
}

// The map comes in by value, so the caller's own changes stay untouched and the result is the
// returned copy. Entries at later bars are kept unless the whole song is set.
std::map<int, juce::String> meterChanges (std::map<int, juce::String> changes, const OstrelChart::Rhythm::BarMap& bars,
                                          int bar, bool thisBarOnly, int num, int den)
{
    const auto text = [] (int n, int d) { return juce::String (n) + "/" + juce::String (d); };

    // A whole-song meter drops every earlier change and becomes a single entry at bar 1;
    // thisBarOnly has no effect here.
    if (bar < 1)
    {
        changes.clear();
        bar = 1;
    }
    else if (thisBarOnly && changes.find (bar + 1) == changes.end())
    {
        // The next bar is pinned to the meter it had before the change, or the new one would run
        // on into it. In a 4/4 song, giving bar 5 alone 3/4 adds 6 = "4/4" and 5 = "3/4". An entry
        // already at bar 6 does this job and is left alone.
        const auto& after = bars.segOf (bar + 1);
        changes[bar + 1] = text (after.num, after.den);
    }

    changes[bar] = text (num, den);
    return changes;
}

} // namespace songpanel

void HornButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    auto& look = getLookAndFeel();
    const auto background = findColour (getToggleState() ? buttonOnColourId : buttonColourId);
    // The look and feel still draws the background, so a horn button matches the other text
    // buttons; just the caption is handled here.
    look.drawButtonBackground (g, *this, background, highlighted, down);

    const auto caption = getButtonText();
    const auto flat = juce::String::fromUTF8 ("♭");
    if (! caption.contains (flat))
    {
        look.drawButtonText (g, *this, highlighted, down);
        return;
    }

    const auto font = look.getTextButtonFont (*this, getHeight());
    auto colour = findColour (getToggleState() ? textColourOnId : textColourOffId);
    // Drawing the caption by hand bypasses drawButtonText, so the dimming of a disabled button has
    // to be applied here.
    if (! isEnabled())
        colour = colour.withMultipliedAlpha (0.5f);

    const auto letter = caption.upToFirstOccurrenceOf (flat, false, false);
    // A comes to 0.72 of the font's ascent and is the unit for the letter's placing and the flat's
    // shape, so both scale with the font.
    const float A = font.getAscent() / font.getHeight() * font.getHeight() * 0.72f;
    const float letterWidth = font.getStringWidthFloat (letter);
    // Letter and flat are centred as one block, with 0.85 A counted for the flat. With a width of
    // 100, A = 10 and a letter 11.5 wide, x is (100 - 20) / 2 = 40.
    const float x = ((float) getWidth() - (0.85f * A + letterWidth)) / 2.0f;
    const float baseline = (float) getHeight() / 2.0f + A / 2.0f;

    g.setColour (colour);
    g.setFont (font);
    g.drawSingleLineText (letter, juce::roundToInt (x), juce::roundToInt (baseline));

    const float stem = x + letterWidth + 0.18f * A;
    g.drawLine (stem, baseline - 1.12f * A, stem, baseline + 0.02f * A, juce::jmax (1.4f, 0.15f * A));

    juce::Path bowl;
    // The bowl leaves the stem a little under halfway up, swings right and returns to the stem's
    // foot at the same 0.02 A below the baseline, so the two parts join without a gap.
    bowl.startNewSubPath (stem, baseline - 0.46f * A);
    bowl.cubicTo (stem + 0.8f * A, baseline - 0.82f * A, stem + 0.84f * A, baseline - 0.1f * A, stem, baseline + 0.02f * A);
    bowl.closeSubPath();
    g.fillPath (bowl);
}

QuorbelEditor::SongPanel::SongPanel()
{
    // Captions with signs outside ASCII have to be decoded as UTF-8 explicitly, since a
    // juce::String built from a plain char pointer expects ASCII.
    const auto utf8 = [] (const char* text) { return juce::String::fromUTF8 (text); };

    styleLabel (transposeTitle, skin::label (14.0f), skin::gold);
    transposeTitle.setText ("TRANSPOSE", juce::dontSendNotification);
    styleLabel (keyLabel, skin::body (16.0f), skin::text, juce::Justification::centred);
    keyLabel.setMinimumHorizontalScale (0.7f);
    styleLabel (transposeText, skin::label (12.0f), skin::text3, juce::Justification::centred);
    styleHelp (transposeHelp, "Moves every chart at once, so the whole band reads the new key. The drums stay as they are.");

    downButton.setButtonText (utf8 ("− ½"));
    upButton.setButtonText (utf8 ("+ ½"));
    downButton.setTooltip ("Down a half step");
    upButton.setTooltip ("Up a half step");
    styleToggle (downButton, skin::violet);
    styleToggle (upButton, skin::violet);
    styleToggle (keyResetButton, skin::gold);
    // The callback gets the resulting transposition, not a step: at 3 this sends 2. The state is
    // read at the moment of the click, so the value follows the latest show.
    downButton.onClick = [this] { if (onTranspose) onTranspose (state.transpose - 1); };
    upButton.onClick = [this] { if (onTranspose) onTranspose (state.transpose + 1); };
    keyResetButton.onClick = [this] { if (onTranspose) onTranspose (0); };

    styleLabel (meterTitle, skin::label (14.0f), skin::gold);
    meterTitle.setText ("METER", juce::dontSendNotification);
    styleLabel (meterText, skin::label (16.0f), skin::text);
    styleLabel (slashLabel, skin::body (18.0f), skin::text2, juce::Justification::centred);
    slashLabel.setText ("/", juce::dontSendNotification);
    styleHelp (meterHelp, "Click a bar on the page, then give it a meter: that bar only, or from there on. "
                          "With no bar picked it sets the whole song.");

    for (const auto* meter : kMeters)
    {
        auto* button = meterButtons.add (new juce::TextButton (meter));
        styleToggle (*button, skin::blue);
        // The pointer is captured by value, as the loop variable is gone by the time of a click;
        // meterButtons owns the button and keeps it alive.
        button->onClick = [this, button] { if (onMeter) onMeter (button->getButtonText(), thisBarOnly); };
    }

    numerator.setFont (skin::body (16.0f));
    numerator.setJustification (juce::Justification::centred);
    numerator.setInputRestrictions (2, "0123456789");
    // The 7 is just a hint shown in an empty box; getText does not return it, so it is not sent as
    // a numerator.
    numerator.setTextToShowWhenEmpty ("7", skin::text3);
    numerator.setColour (juce::TextEditor::backgroundColourId, skin::ground);
    numerator.setColour (juce::TextEditor::outlineColourId, skin::stroke);
    numerator.setColour (juce::TextEditor::textColourId, skin::text);
    numerator.onReturnKey = [this] { setTyped(); };

    denominator.addItemList ({ "2", "4", "8", "16" }, 1);
    // Item ids count from 1, so id 2 is the second entry, "4".
    denominator.setSelectedId (2, juce::dontSendNotification);
    denominator.setColour (juce::ComboBox::backgroundColourId, skin::ground);
    denominator.setColour (juce::ComboBox::outlineColourId, skin::stroke);

    styleToggle (setButton, skin::mint);
    styleToggle (thisBarButton, skin::violet);
    styleToggle (fromHereButton, skin::violet);
    styleToggle (fileMeterButton, skin::gold);
    setButton.onClick = [this] { setTyped(); };
    // The choice is not part of State, so it survives each show; the two buttons have to be
    // refreshed here to show it.
    thisBarButton.onClick = [this] { thisBarOnly = true; refreshButtons(); };
    fromHereButton.onClick = [this] { thisBarOnly = false; refreshButtons(); };
    fileMeterButton.onClick = [this] { if (onFileMeter) onFileMeter(); };

    styleLabel (hornTitle, skin::label (14.0f), skin::gold);
    hornTitle.setText ("WRITTEN FOR", juce::dontSendNotification);
    styleHelp (hornText, {});

    for (const auto& horn : OstrelChart::horns())
    {
        auto* button = hornButtons.add (new HornButton (horn.label));
        styleToggle (*button, skin::violet);
        // The id is copied into the handler, so the click does not depend on the loop's horn
        // reference.
        button->onClick = [this, id = horn.id] { if (onHorn) onHorn (id); };
    }

    for (auto* child : std::initializer_list<juce::Component*> { &transposeTitle, &keyLabel, &transposeText, &transposeHelp,
                                                                &downButton, &upButton, &keyResetButton, &meterTitle,
                                                                &meterText, &slashLabel, &meterHelp })
        addAndMakeVisible (child);
    for (auto* button : meterButtons)
        addAndMakeVisible (button);
    for (auto* child : std::initializer_list<juce::Component*> { &numerator, &denominator, &setButton, &thisBarButton,
                                                                &fromHereButton, &fileMeterButton, &hornTitle, &hornText })
        addAndMakeVisible (child);
    for (auto* button : hornButtons)
        addAndMakeVisible (button);

    // Runs last because it touches the buttons made above; it fills the texts from the default
    // state, so the panel is complete before the first real song.
    show (state);
}

void QuorbelEditor::SongPanel::setTyped()
{
    // Shared by the SET button and the Return key. The text is passed on unparsed, so judging the
    // numbers is left to the receiver of onMeter.
    if (onMeter)
        onMeter (numerator.getText().trim() + "/" + denominator.getText(), thisBarOnly);
}

void QuorbelEditor::SongPanel::show (const State& next)
{
    state = next;
    keyLabel.setText (songpanel::keyLabel (state.hasSong, state.transpose, state.untransposedKey, state.currentKey),
                      juce::dontSendNotification);
    transposeText.setText (songpanel::transposeText (state.hasSong, state.transpose), juce::dontSendNotification);

    const auto dot = juce::String::fromUTF8 ("  ·  ");
    // Any bar below 1 means no bar is picked, so the meter is labelled as the whole song's. Bar 5
    // in 3/4 reads "BAR 5  ·  3/4".
    meterText.setText (! state.hasSong ? juce::String ("OPEN A SONG FIRST")
                       : state.bar >= 1 ? "BAR " + juce::String (state.bar) + dot + state.meter
                                        : "WHOLE SONG" + dot + state.meter,
                       juce::dontSendNotification);
    hornText.setText (OstrelChart::hornFor (state.horn).instruments + ".", juce::dontSendNotification);

    refreshButtons();
    // Called directly because the sections, the picked bar and the horn text can change the layout
    // while the panel's size stays the same. It has to follow the texts, whose wrapped heights it
    // measures.
    resized();
    repaint();
}

void QuorbelEditor::SongPanel::refreshButtons()
{
    const bool song = state.hasSong;
    // The limits are tested before the step is taken, so the buttons reach -11 and 11 and stop
    // there.
    downButton.setEnabled (song && state.transpose >= -10);
    upButton.setEnabled (song && state.transpose <= 10);
    keyResetButton.setEnabled (song && state.transpose != 0);

    for (auto* button : meterButtons)
    {
        button->setEnabled (song);
        // A meter that is not among the captions, such as 3/8, lights no button. No notification
        // is sent, so updating the lights cannot be taken for a click.
        button->setToggleState (button->getButtonText() == state.meter, juce::dontSendNotification);
    }
    setButton.setEnabled (song);
    fileMeterButton.setEnabled (state.barMeters);
    thisBarButton.setToggleState (thisBarOnly, juce::dontSendNotification);
    fromHereButton.setToggleState (! thisBarOnly, juce::dontSendNotification);

    // The buttons were made in the order of this list, so one index serves both.
    const auto& horns = OstrelChart::horns();
    for (int i = 0; i < hornButtons.size(); ++i)
        hornButtons[i]->setToggleState (horns[i].id == state.horn, juce::dontSendNotification);
}

void QuorbelEditor::SongPanel::resized()
{
    // resized runs many times over, and paint would draw old lines along with the new ones if they
    // were kept.
    separators.clear();
    const int W = getWidth();
    const bool picked = state.bar >= 1;

    const int transposeHelpHeight = helpHeight (transposeHelp, W - 8);
    const int meterHelpHeight = helpHeight (meterHelp, W - 8);
    const int hornHelpHeight = helpHeight (hornText, W - 8);
    // Adds up the visible sections with their help texts; a picked bar adds 36 for its extra row
    // of buttons. Transpose and meter without a picked bar, with help heights of 40 each, need 136
    // + 40 + 216 + 40 = 432.
    const int needed = (state.showTranspose ? 136 + transposeHelpHeight : 0)
                     + (state.showMeter ? (picked ? 252 : 216) + meterHelpHeight : 0)
                     + (state.showHorn ? 120 + hornHelpHeight : 0);
    // The help texts are shown or hidden together: in a column that is too short they all give
    // way, so that the controls close up.
    const bool helps = getHeight() >= needed;

    for (auto* part : std::initializer_list<juce::Component*> { &transposeTitle, &keyLabel, &transposeText, &downButton,
                                                               &upButton, &keyResetButton })
        part->setVisible (state.showTranspose);
    transposeHelp.setVisible (state.showTranspose && helps);

    int y = 0;
    if (state.showTranspose)
    {
        transposeTitle.setBounds (0, 0, W, 20);
        downButton.setBounds (0, 22, 56, 32);
        keyLabel.setBounds (60, 22, W - 120, 32);
        upButton.setBounds (W - 56, 22, 56, 32);
        transposeText.setBounds (0, 54, W, 18);
        keyResetButton.setBounds (0, 78, W, 32);
        // The line sits 10 below the last item, either the reset button ending at 110 or the help
        // text, and the next section starts 16 below the line.
        y = 120;
        if (helps)
        {
            transposeHelp.setBounds (0, 114, W, transposeHelpHeight);
            y = transposeHelpHeight + 124;
        }
        separators.add (y);
        y += 16;
    }

    for (auto* part : std::initializer_list<juce::Component*> { &meterTitle, &meterText, &slashLabel, &numerator,
                                                               &denominator, &setButton, &fileMeterButton })
        part->setVisible (state.showMeter);
    for (auto* button : meterButtons)
        button->setVisible (state.showMeter);
    thisBarButton.setVisible (state.showMeter && picked);
    fromHereButton.setVisible (state.showMeter && picked);
    meterHelp.setVisible (state.showMeter && helps);

    if (state.showMeter)
    {
        meterTitle.setBounds (0, y, W, 20);
        meterText.setBounds (0, y + 22, W, 22);
        int rowTop = y + 46;
        for (int i = 0; i < meterButtons.size(); ++i)
        {
            // Four buttons to a row: button 5 lands in column 1 of the second row, at y + 82.
            // rowTop keeps the last row's position for what follows.
            rowTop = y + 46 + (i / 4) * 36;
            meterButtons[i]->setBounds ((W / 4) * (i % 4), rowTop, W / 4 - 4, 32);
        }

        int row = rowTop + 40;
        numerator.setBounds (0, row, 64, 32);
        slashLabel.setBounds (64, row, 22, 32);
        denominator.setBounds (86, row, 72, 32);
        setButton.setBounds (166, row, W - 166, 32);
        // The two range buttons take up a row only when a bar is picked; otherwise the file's
        // meter button moves up into their place.
        if (picked)
        {
            row += 36;
            thisBarButton.setBounds (0, row, W / 2 - 2, 32);
            fromHereButton.setBounds (W / 2 + 2, row, W - (W / 2 + 2), 32);
        }
        row += 36;
        fileMeterButton.setBounds (0, row, W, 32);
        int end = row + 32;
        if (helps)
        {
            meterHelp.setBounds (0, end + 4, W, meterHelpHeight);
            end += 4 + meterHelpHeight;
        }
        separators.add (end + 10);
        y = end + 26;
    }

    hornTitle.setVisible (state.showHorn);
    for (auto* button : hornButtons)
        button->setVisible (state.showHorn);
    hornText.setVisible (state.showHorn && helps);

    if (state.showHorn)
    {
        hornTitle.setBounds (0, y, W, 20);
        int rowTop = y + 22;
        for (int i = 0; i < hornButtons.size(); ++i)
        {
            rowTop = y + 22 + (i / 2) * 36;
            hornButtons[i]->setBounds ((i % 2) * (W / 2), rowTop, W / 2 - 4, 32);
        }
        // Placed from the last button row, so the text stays below the buttons whatever the number
        // of horns.
        hornText.setBounds (0, rowTop + 36, W, hornHelpHeight);
    }
    repaint();
}

void QuorbelEditor::SongPanel::paint (juce::Graphics& g)
{
    g.setColour (skin::stroke);
    for (const int y : separators)
        g.fillRect (0, y, getWidth(), 1);
}
