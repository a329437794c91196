/*
 * Turns a finished take into a summary and a usable name, and shows the card where the user edits
 * that name. The return key, in the field or on the sheet, and the SAVE button all lead to save(),
 * which tidies the text and passes it to onSave. The sheet neither stores the take nor closes
 * itself; that is left to the owner of the callback.
 */
#include "BeatBoxNameSheet.h"

#include "BeatBoxSheet.h"
#include "Skin.h"

#include <algorithm>
#include <cmath>

namespace
{
// Equals the 540 column less 88 in resized(), the text width of a full-size card. Change them
// together, or the card height is worked out for other line breaks than the labels get.
constexpr int nameTextWidth = 452;

bool partNamed (const OstrelChart::Song& song, const juce::String& name)
{
    for (const auto& p : song.tracks)
        if (p.name == name)
            return true;
    return false;
}
} // namespace

juce::String beatBoxSummary (const BeatBoxTake& take)
{
    double last = 0.0;
    for (const auto& n : take.notes)
        last = std::max (last, n.startBeat);
    // Note starts are in quarters. In 6/8 a bar is 2 pulses of 1.5, so 3 quarters, and a last note
    // at 9.0 falls in bar 4. A take without notes counts as one bar.
    const double quartersPerBar = take.meter->pulses * take.meter->quartersPerPulse;
    const int bars = static_cast<int> (std::floor (last / quartersPerBar)) + 1;
    return "Take done: " + juce::String (bars) + (bars == 1 ? " bar, " : " bars, ") + take.meter->name + ", "
           + tempoText (take.settings.bpm) + " " + beatBoxUnit (take.meter->name) + ".";
}

juce::String beatBoxDefaultName (const juce::StringArray& existing)
{
    juce::StringArray lower;
    for (const auto& e : existing)
        lower.add (e.toLowerCase());
    // The lowest free number wins, so gaps are filled: with "Beat box 1" and "BEAT BOX 3" present
    // the result is "Beat box 2".
    int n = 1;
    while (lower.contains ("beat box " + juce::String (n)))
        ++n;
    return "Beat box " + juce::String (n);
}

juce::String tidyBeatBoxName (const juce::String& typed)
{
    // The replacement has three spaces because characters are swapped one for one by position.
    auto t = typed.replaceCharacters ("\t\r\n", "   ").trim();
    // One pass only halves a run, four spaces becoming two, so it repeats until no pair is left.
    while (t.contains ("  "))
        t = t.replace ("  ", " ");
    return t;
}

juce::String uniquePartName (const juce::String& name, const OstrelChart::Song& song)
{
    if (! partNamed (song, name))
        return name;
    // With "Groove" and "Groove (2)" in the song this gives "Groove (3)". It ends because a song
    // has finitely many parts.
    for (int k = 2;; ++k)
        if (const auto candidate = name + " (" + juce::String (k) + ")"; ! partNamed (song, candidate))
            return candidate;
}

BeatBoxNameSheet::BeatBoxNameSheet (const juce::String& name, const juce::String& songTitle, const juce::String& summaryText)
    : defaultName (name)
{
    setWantsKeyboardFocus (true);
    title.setText ("NAME THIS BEAT", juce::dontSendNotification);
    title.setFont (skin::label (24));
    title.setColour (juce::Label::textColourId, skin::text);
    summary.setText (summaryText, juce::dontSendNotification);
    summary.setFont (skin::body (15));
    summary.setColour (juce::Label::textColourId, skin::text2);
    nameCaption.setText ("NAME", juce::dontSendNotification);
    nameCaption.setFont (skin::label (13));
    nameCaption.setColour (juce::Label::textColourId, skin::text3);
    hint.setText (songTitle.isNotEmpty()
                      ? "Goes into " + songTitle + " as a new drum track called this. The song's own DRUMS stay as they are."
                      : juce::String ("Starts a new song with this name."),
                  juce::dontSendNotification);
    hint.setFont (skin::body (14));
    hint.setColour (juce::Label::textColourId, skin::text3);
    for (auto* l : { &summary, &hint })
    {
        l->setJustificationType (juce::Justification::topLeft);
        // A scale of 1 stops the label from squeezing long text to fit, so the text keeps the
        // width its height was measured with.
        l->setMinimumHorizontalScale (1.0f);
    }
    for (auto* l : { &title, &summary, &nameCaption, &hint })
        addAndMakeVisible (*l);

    styleSheetField (nameField);
    nameField.setInputRestrictions (40);
    nameField.setSelectAllWhenFocused (true);
    nameField.setText (defaultName, false);
    // The editor handles the return key itself while it has the focus, so keyPressed() would not
    // see it.
    nameField.onReturnKey = [this] { save(); };
    addAndMakeVisible (nameField);

    saveButton.setColour (juce::TextButton::buttonColourId, skin::mint);
    saveButton.setColour (juce::TextButton::textColourOffId, juce::Colours::black);
    saveButton.onClick = [this] { save(); };
    addAndMakeVisible (saveButton);
}

BeatBoxNameSheet::~BeatBoxNameSheet() = default;

void BeatBoxNameSheet::save()
{
    const auto name = tidyBeatBoxName (nameField.getText());
    // Text that is blank after tidying falls back to the default name, so clearing the field still
    // saves.
    if (onSave)
        onSave (name.isEmpty() ? defaultName : name);
}

void BeatBoxNameSheet::visibilityChanged()
{
    if (! isShowing())
        return;
    // Focus can only be taken once the sheet is really on screen, so the grab waits for the next
    // message. By then the sheet may be deleted or hidden, hence the safe pointer and the second
    // check.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<BeatBoxNameSheet> (this)]
                                     {
                                         if (safe != nullptr && safe->isShowing())
                                             safe->nameField.grabKeyboardFocus();
                                     });
}

void BeatBoxNameSheet::paint (juce::Graphics& g)
{
    paintBeatBoxCard (g, getLocalBounds(), card);
}

bool BeatBoxNameSheet::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::returnKey && ! key.getModifiers().isAnyModifierKeyDown())
        save();
    // Every key is claimed, used or not, so none travels on to the components behind the overlay.
    return true;
}

void BeatBoxNameSheet::resized()
{
    const int w = getWidth(), h = getHeight();
    const int column = std::min (w, 540);
    // The 212 covers 36 of padding, 120 of fixed rows and gaps, the 44 save row and 12 to spare.
    // At least 30 of the window's height stays free around the card.
    const int height = std::min (h - 30, wrappedHeight (summary, nameTextWidth) + wrappedHeight (hint, nameTextWidth) + 212);
    // In a window 800 wide the column is 540, so the card starts at 150 and is 500 wide, centred.
    card = { (w - column + 40) / 2, (h - height) / 2, column - 40, height };

    const int cw = std::max (0, column - 88);
    RowStack rows { { card.getX() + 24, card.getY() + 18, cw, std::max (0, card.getHeight() - 36) } };
    // The save row is cut off before the other rows are handed out, so on a short card the button
    // keeps its place.
    auto saveRow = rows.area.removeFromBottom (std::min (44, rows.area.getHeight()));
    title.setBounds (rows.take (36));
    rows.take (4);
    summary.setBounds (rows.take (wrappedHeight (summary, cw)));
    rows.take (10);
    nameCaption.setBounds (rows.take (20));
    nameField.setBounds (insetCell (rows.take (42)));
    rows.take (8);
    hint.setBounds (rows.take (wrappedHeight (hint, cw)));
    saveButton.setBounds (insetCell (saveRow.removeFromLeft (std::min (120, cw))));
}
