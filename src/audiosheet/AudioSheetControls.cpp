/*
 * Sets up, lays out and updates the controls of a sheet that turns audio files into MIDI, and
 * turns their clicks into changed settings. buildControls wires them up; from then on refresh
 * copies job, ready, result and the rows into the controls and ends by calling resized. The
 * handlers leave result alone: they store a choice in meterName, tempo, barOneSec or a row's kind,
 * then call assemble, or startHearing when a file must be heard again. No setting may change while
 * a job runs, so refresh disables the controls and the handlers test job as well.
 */
#include "AudioSheet.h"

#include "ChartListen.h"
#include "Skin.h"

#include <algorithm>
#include <cmath>

namespace
{
// Literals with characters such as "½" or "→" go through here, because a juce::String built
// straight from a char pointer expects plain ASCII.
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

void styleLabel (juce::Label& label, const juce::Font& font, juce::Colour colour,
                 juce::Justification justification = juce::Justification::centredLeft)
{
    label.setFont (font);
    label.setColour (juce::Label::textColourId, colour);
    label.setJustificationType (justification);
}

void styleButton (juce::TextButton& button, juce::Colour accent)
{
    button.setColour (juce::TextButton::buttonColourId, skin::raised);
    button.setColour (juce::TextButton::buttonOnColourId, accent.withAlpha ((juce::uint8) 0x47));
    button.setColour (juce::TextButton::textColourOffId, accent);
    button.setColour (juce::TextButton::textColourOnId, skin::text);
}

// Cuts a piece of the given height from the top or the bottom of an area, never more than is left.
juce::Rectangle<int> cutTop (juce::Rectangle<int>& area, int height)
{
    return area.removeFromTop (std::min (height, area.getHeight()));
}

// Successive cuts stack upwards, so resized names the lowest strip first. With 15 pixels left, a
// cut of 40 gives 15 and leaves the area empty, and later cuts then get height 0.
juce::Rectangle<int> cutBottom (juce::Rectangle<int>& area, int height)
{
    return area.removeFromBottom (std::min (height, area.getHeight()));
}

juce::Rectangle<int> slotFromRight (juce::Rectangle<int>& strip, int width)
{
    return strip.removeFromRight (std::min (width, strip.getWidth()));
}
} // namespace

// The limit counts pulses of the meter, so a meter that pulses in eighths may go up to 480 where
// the others stop at 300.
double AudioSheet::tempoLimit (const juce::String& name)
{
    return ChartListen::meter (name).quartersPerPulse == 0.5 ? 480.0 : 300.0;
}

// The meter used for display and for counting the tempo: the chosen one, or under "auto" the heard
// one. Until a result is ready "auto" reads as 4/4, so callers can look up a pulse length at any
// time.
juce::String AudioSheet::shownMeter() const
{
    if (meterName != "auto")
        return meterName;
    return ready ? juce::String (result.meter) : juce::String ("4/4");
}

// Must run once, after rows and wave exist: a second call would add the meter and kind buttons
// again. The row handlers capture an index, so rows must keep their order afterwards. Captions
// that depend on state, such as PLAY, CHECK and the tempo unit, are left to syncPlayButtons and
// refresh.
void AudioSheet::buildControls()
{
    titleLabel.setText (utf8 ("AUDIO → MIDI"), juce::dontSendNotification);
    styleLabel (titleLabel, skin::label (24.0f), skin::gold);
    filesLabel.setText (rows.size() > 1 ? "THE FILES" : "THE FILE", juce::dontSendNotification);
    meterLabel.setText ("METER", juce::dontSendNotification);
    tempoLabel.setText ("TEMPO", juce::dontSendNotification);
    for (auto* label : { &filesLabel, &meterLabel, &tempoLabel })
        styleLabel (*label, skin::label (14.0f), skin::gold);
    styleLabel (tempoUnitLabel, skin::label (14.0f), skin::text2);
    barOneLabel.setText ("BAR 1: CLICK THE WAVE AT THE FIRST DOWNBEAT, OR MOVE IT A BEAT AT A TIME",
                         juce::dontSendNotification);
    styleLabel (barOneLabel, skin::label (13.0f), skin::text3, juce::Justification::centred);
    barOneLabel.setMinimumHorizontalScale (0.75f);
    styleLabel (statusLabel, skin::label (16.0f), skin::text);
    privacyLabel.setText ("Heard on this computer. Nothing is uploaded.", juce::dontSendNotification);
    styleLabel (privacyLabel, skin::body (13.0f), skin::text3);
    styleLabel (soundLabel, skin::label (13.0f), skin::gold);
    soundLabel.setMinimumHorizontalScale (0.85f);
    for (auto* label : { &titleLabel, &filesLabel, &meterLabel, &tempoLabel, &tempoUnitLabel, &barOneLabel,
                         &statusLabel, &privacyLabel, &soundLabel })
        addAndMakeVisible (label);

    tempoField.setFont (skin::body (18.0f));
    tempoField.setColour (juce::TextEditor::backgroundColourId, skin::ground);
    tempoField.setColour (juce::TextEditor::outlineColourId, skin::stroke);
    tempoField.setColour (juce::TextEditor::textColourId, skin::text);
    tempoField.setJustification (juce::Justification::centred);
    tempoField.setInputRestrictions (6, "0123456789.");
    // Return applies the number even if the text is unchanged, whereas losing focus goes through
    // tempoTyped, which ignores an unchanged text. An empty field reads as 0, which setTempo
    // refuses.
    tempoField.onReturnKey = [this]
    {
        if (job == nullptr)
            setTempo (tempoField.getText().getDoubleValue());
    };
    tempoField.onFocusLost = [this] { tempoTyped(); };
    addAndMakeVisible (tempoField);

    for (const auto& m : ChartListen::meters())
    {
        auto* button = meterButtons.add (new juce::TextButton (m.name));
        styleButton (*button, skin::blue);
        const juce::String name (m.name);
        button->onClick = [this, name] { chooseMeter (name); };
        addAndMakeVisible (button);
    }

    const std::pair<juce::TextButton*, juce::Colour> buttons[] = {
        { &halfButton, skin::blue },   { &doubleButton, skin::blue }, { &tapButton, skin::blue },
        { &earlierButton, skin::gold }, { &laterButton, skin::gold },  { &checkButton, skin::mint },
        { &buildButton, skin::mint },  { &saveButton, skin::blue },   { &cancelButton, skin::text3 }
    };
    halfButton.setButtonText (utf8 ("½"));
    doubleButton.setButtonText (utf8 ("×2"));
    tapButton.setButtonText ("TAP");
    earlierButton.setButtonText (utf8 ("‹ BEAT"));
    laterButton.setButtonText (utf8 ("BEAT ›"));
    buildButton.setButtonText ("BUILD CHARTS");
    saveButton.setButtonText ("SAVE .MID");
    cancelButton.setButtonText ("CANCEL");
    for (const auto& [button, accent] : buttons)
    {
        styleButton (*button, accent);
        addAndMakeVisible (button);
    }
    // Halving and doubling start from the tempo of the result, not from text still being typed.
    // 120 gives 60; 50 would give 25, which setTempo refuses because it is under 30.
    halfButton.onClick = [this] { if (ready && job == nullptr) setTempo (result.pulseBpm * 0.5); };
    doubleButton.onClick = [this] { if (ready && job == nullptr) setTempo (result.pulseBpm * 2.0); };
    tapButton.onClick = [this] { tap(); };
    earlierButton.onClick = [this] { moveBarOne (-1); };
    laterButton.onClick = [this] { moveBarOne (1); };
    checkButton.onClick = [this] { check(); };
    buildButton.onClick = [this] { buildCharts(); };
    saveButton.onClick = [this] { saveMidi(); };
    cancelButton.onClick = [this] { close(); };

    for (int r = 0; r < rows.size(); ++r)
    {
        auto& row = *rows[r];
        styleButton (row.play, skin::mint);
        row.play.onClick = [this, r] { playRow (r); };
        row.name.setText (row.file.getFileName(), juce::dontSendNotification);
        styleLabel (row.name, skin::body (16.0f), skin::text);
        row.name.setMinimumHorizontalScale (0.8f);
        styleLabel (row.info, skin::label (14.0f), skin::text3, juce::Justification::centredRight);
        for (auto kind : ChartListen::kinds())
        {
            auto* button = row.kindButtons.add (new juce::TextButton (ChartListen::kindCaption (kind)));
            styleButton (*button, skin::violet);
            button->onClick = [this, r, kind] { chooseKind (r, kind); };
            rowHolder.addAndMakeVisible (button);
        }
        for (auto* part : { static_cast<juce::Component*> (&row.play), static_cast<juce::Component*> (&row.name),
                            static_cast<juce::Component*> (&row.info) })
            rowHolder.addAndMakeVisible (part);
    }
    viewport.setViewedComponent (&rowHolder, false);
    viewport.setScrollBarsShown (true, false);
    addAndMakeVisible (viewport);
    addAndMakeVisible (*wave);
}

void AudioSheet::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0x9E));
    g.setColour (skin::panel);
    g.fillRoundedRectangle (card.toFloat(), 10.0f);
    g.setColour (skin::stroke);
    g.drawRoundedRectangle ((float) card.getX() + 0.5f, (float) card.getY() + 0.5f,
                            std::max (0.0f, (float) card.getWidth() - 1.0f),
                            std::max (0.0f, (float) card.getHeight() - 1.0f), 10.0f, 1.0f);

    // resized gives progressBounds an area only while a job runs, so an empty rectangle is what
    // hides the bar.
    if (progressBounds.getWidth() > 0 && progressBounds.getHeight() > 0)
    {
        const auto track = juce::Rectangle<float> ((float) progressBounds.getX(),
                                                   (float) progressBounds.getY()
                                                       + (float) (progressBounds.getHeight() - 6) / 2.0f,
                                                   (float) progressBounds.getWidth(), 6.0f);
        g.setColour (skin::raised);
        g.fillRoundedRectangle (track, 3.0f);
        // A negative progress draws the bare track. From 0 up the fill is at least 6 pixels wide,
        // twice the corner radius, so that its round ends keep their shape.
        if (progress >= 0.0f)
        {
            g.setColour (skin::gold);
            g.fillRoundedRectangle (track.withWidth (std::max (6.0f, juce::jlimit (0.0f, 1.0f, progress)
                                                                         * track.getWidth())),
                                    3.0f);
        }
    }
}

// Strips of fixed height are cut from the bottom of the card upwards and the file list gets what
// remains, so a low window shortens the list first. The order of the cuts is the order on screen:
// changing one moves everything cut after it.
void AudioSheet::resized()
{
    const int shownRows = juce::jlimit (1, 3, rows.size());
    const int lines = juce::jlimit (1, 6, chips.size());
    const int cardW = std::min (getWidth(), 960) - 60;
    // Two rows and three chips ask for 470 + 160 + 66 = 696 pixels; a window 600 high caps that at
    // 560. Beyond three rows the card stops growing and the list scrolls.
    const int cardH = std::min (getHeight() - 40, 470 + 80 * shownRows + 22 * lines);
    card = { (getWidth() - cardW) / 2, (getHeight() - cardH) / 2, cardW, cardH };

    auto area = juce::Rectangle<int> (card.getX() + 24, card.getY() + 18, std::max (0, cardW - 48),
                                      std::max (0, cardH - 36));
    const int w = area.getWidth();
    titleLabel.setBounds (cutTop (area, 38));
    cutTop (area, 4);

    auto strip = cutBottom (area, 44);
    cancelButton.setBounds (slotFromRight (strip, 130).reduced (3));
    saveButton.setBounds (slotFromRight (strip, 150).reduced (3));
    buildButton.setBounds (slotFromRight (strip, 190).reduced (3));
    privacyLabel.setBounds (strip);
    cutBottom (area, 6);

    auto lineArea = cutBottom (area, 22 * lines);
    // At most six lines are reserved. A seventh chip and later ones get empty bounds and stay
    // invisible, although they are still in chips.
    for (int i = 0; i < chips.size(); ++i)
        chips[i]->setBounds (i < 6 ? juce::Rectangle<int> (lineArea.getX(), lineArea.getY() + 22 * i, w, 22)
                                   : juce::Rectangle<int>());
    cutBottom (area, 4);

    auto statusRow = cutBottom (area, 30);
    const int statusW = std::min (w, 360);
    statusLabel.setBounds (statusRow.withWidth (statusW));
    const int barW = w - statusW - 16;
    const juce::Rectangle<int> besideStatus (statusRow.getX() + statusW + 8, statusRow.getY(), std::max (0, barW),
                                             statusRow.getHeight());
    progressBounds = job != nullptr && barW > 0 ? besideStatus : juce::Rectangle<int>();
    // Nothing sounds while the files are heard: the progress bar has the place then.
    soundLabel.setBounds (job != nullptr ? juce::Rectangle<int>() : besideStatus);
    cutBottom (area, 8);

    auto tempoRow = cutBottom (area, 40);
    tempoField.setBounds (tempoRow.getX(), tempoRow.getY() + 2, std::min (w, 110), std::min (36, tempoRow.getHeight()));
    auto tempoRest = tempoRow.withTrimmedLeft (std::min (w, 110));
    checkButton.setBounds (slotFromRight (tempoRest, 120).reduced (3));
    tapButton.setBounds (slotFromRight (tempoRest, 90).reduced (3));
    doubleButton.setBounds (slotFromRight (tempoRest, 70).reduced (3));
    halfButton.setBounds (slotFromRight (tempoRest, 70).reduced (3));
    tempoUnitLabel.setBounds (tempoRest.withTrimmedLeft (std::min (10, tempoRest.getWidth())));
    tempoLabel.setBounds (cutBottom (area, 22));
    cutBottom (area, 8);

    auto meterRow = cutBottom (area, 40);
    const int slot = meterButtons.isEmpty() ? 0 : w / meterButtons.size();
    for (int i = 0; i < meterButtons.size(); ++i)
        meterButtons[i]->setBounds (juce::Rectangle<int> (meterRow.getX() + slot * i, meterRow.getY(), slot,
                                                          meterRow.getHeight())
                                        .reduced (2));
    meterLabel.setBounds (cutBottom (area, 22));
    cutBottom (area, 8);

    auto barRow = cutBottom (area, 36);
    earlierButton.setBounds (barRow.removeFromLeft (std::min (w, 110)).reduced (2));
    laterButton.setBounds (slotFromRight (barRow, 110).reduced (2));
    barOneLabel.setBounds (barRow);

    wave->setBounds (cutBottom (area, 84));
    cutBottom (area, 10);

    filesLabel.setBounds (cutTop (area, 22));
    viewport.setBounds (area);

    const int holderH = 80 * rows.size();
    // The holder gives up the scroll bar's width only when the rows are higher than the visible
    // list, so that the bar does not cover the info text at the right edge.
    const int holderW = std::max (0, w - (holderH > area.getHeight() ? viewport.getScrollBarThickness() : 0));
    rowHolder.setSize (holderW, holderH);
    for (int i = 0; i < rows.size(); ++i)
    {
        auto& row = *rows[i];
        const int y = 80 * i;
        row.play.setBounds (0, y + 4, std::min (holderW, 112), 28);
        const int infoW = std::max (0, std::min (holderW - 122, 110));
        row.info.setBounds (holderW - infoW, y + 3, infoW, 30);
        row.name.setBounds (122, y + 3, std::max (0, holderW - infoW - 122), 30);
        const int kindW = holderW / 5;
        for (int k = 0; k < row.kindButtons.size(); ++k)
            row.kindButtons[k]->setBounds (juce::Rectangle<int> (kindW * k, y + 35, kindW, 36).reduced (2));
    }
}

// The tempo as the field shows it: one decimal, dropped when it is zero. 119.96 becomes "120" and
// 92.54 becomes "92.5". tempoTyped compares the field with this text, so a change of format here
// affects that test too.
juce::String AudioSheet::fieldText() const
{
    if (! ready)
        return {};
    const double rounded = std::round (result.pulseBpm * 10.0) / 10.0;
    return std::abs (rounded - std::round (rounded)) < 1e-9 ? juce::String ((int) std::round (rounded))
                                                             : juce::String (rounded, 1);
}

// Has to follow any change to job, ready, result or a row's kind. Texts and toggles are set
// without notification, so that no handler runs and leads back into assemble.
void AudioSheet::refresh()
{
    const bool working = job != nullptr;
    for (int r = 0; r < rows.size(); ++r)
    {
        auto& row = *rows[r];
        row.info.setText (clockText (r), juce::dontSendNotification);
        for (int k = 0; k < row.kindButtons.size(); ++k)
        {
            row.kindButtons[k]->setToggleState (ChartListen::kinds()[k] == row.kind, juce::dontSendNotification);
            row.kindButtons[k]->setEnabled (! working);
        }
    }
    for (auto* button : meterButtons)
    {
        // Matched by caption with the meter shown, so under "auto" the button of the heard meter
        // lights up.
        button->setToggleState (button->getButtonText() == shownMeter(), juce::dontSendNotification);
        button->setEnabled (! working);
    }

    const double qpp = ChartListen::meter (shownMeter()).quartersPerPulse;
    tempoUnitLabel.setText (qpp == 1.5   ? utf8 ("BPM · DOTTED QUARTERS")
                            : qpp == 0.5 ? utf8 ("BPM · EIGHTHS")
                                         : juce::String ("BPM"),
                            juce::dontSendNotification);
    tempoLabel.setText (! ready                  ? juce::String ("TEMPO")
                        : result.tempoFromName   ? utf8 ("TEMPO · FROM THE FILE NAME")
                        : result.tempoSet        ? utf8 ("TEMPO · SET")
                        : result.steady          ? utf8 ("TEMPO · HEARD")
                                                 : utf8 ("TEMPO · HEARD, MOVING"),
                        juce::dontSendNotification);
    // Text being typed is left alone while a result is shown; otherwise a refresh in the middle of
    // typing would overwrite it.
    if (! (tempoField.hasKeyboardFocus (true) && ready))
        tempoField.setText (fieldText(), false);

    for (auto* control : { static_cast<juce::Component*> (&tempoField), static_cast<juce::Component*> (&halfButton),
                           static_cast<juce::Component*> (&doubleButton), static_cast<juce::Component*> (&tapButton),
                           static_cast<juce::Component*> (&earlierButton),
                           static_cast<juce::Component*> (&laterButton) })
        control->setEnabled (! working && ready);
    // CHECK stays enabled while a check sounds, even during a job, because the same button stops
    // it.
    checkButton.setEnabled (checking || (! working && ready));
    const bool haveParts = ! working && ready && ! result.tracks.empty();
    buildButton.setEnabled (haveParts);
    saveButton.setEnabled (haveParts);

    chips.clear();
    if (ready)
    {
        const auto addChip = [this] (const juce::String& text, juce::Colour colour)
        {
            auto* chip = chips.add (new juce::Label ({}, text));
            styleLabel (*chip, skin::label (15.0f), colour);
            addAndMakeVisible (chip);
        };
        for (const auto& part : result.tracks)
            addChip (juce::String::fromUTF8 (part.name.c_str()) + "   "
                         + (part.isDrums ? OstrelChart::counted ((int) part.notes.size(), "HIT", "HITS")
                                         : OstrelChart::counted ((int) part.notes.size(), "NOTE", "NOTES")),
                     skin::text2);
        if (result.tracks.empty())
            addChip ("NOTHING HEARD YET IN THIS FILE AS THAT KIND OF PART.", skin::text3);
        const int cents = result.tuningCents;
        // Deviations of up to 9 cents are not mentioned. At 20 cents the pitch is 440 *
        // 2^(20/1200) = 445.1, shown as A = 445. The plus sign is added by hand because
        // juce::String writes only the minus.
        if (std::abs (cents) > 9)
            addChip ("TUNING   A = " + juce::String (juce::roundToInt (440.0 * std::pow (2.0, cents / 1200.0)))
                         + utf8 (" · ") + (cents >= 1 ? "+" : "") + juce::String (cents) + " CENTS",
                     skin::gold);
    }
    // Needed even when the window keeps its size: the card's height depends on the number of
    // chips, and the place beside the status text depends on job.
    resized();
    repaint();
    wave->repaint();
}

// Typing, tapping, halving and doubling all end here. A value outside 30 to the meter's limit
// stores nothing and leads only to a refresh. Written as a negated range test, it refuses NaN too.
// It does not look at job; the callers do that first.
void AudioSheet::setTempo (double pulseBpm)
{
    if (! (pulseBpm >= 30.0 && pulseBpm <= tempoLimit (shownMeter())))
    {
        refresh();
        return;
    }
    // A tempo is counted in the pulses of the meter shown: that meter stays.
    meterName = shownMeter();
    tempo = pulseBpm;
    // A bar one picked under the old tempo is dropped. The negative value stands for no pick,
    // while moveBarOne and a click in the wave store the time of a pulse.
    barOneSec = -1.0;
    assemble();
}

// The field also loses focus when nothing was typed. Comparing with fieldText keeps such a visit
// from fixing the tempo: a heard 119.96, shown as "120", would otherwise become a set 120.
void AudioSheet::tempoTyped()
{
    if (! ready || tempoField.getText() == fieldText() || job != nullptr)
        return;
    setTempo (tempoField.getText().getDoubleValue());
}

// A new kind normally just assembles again from what was heard. A file last heard as drums that
// becomes something else has to be heard again, and ready goes false first so that the old result
// is not used meanwhile. If nothing was heard yet, refresh only moves the lit button.
void AudioSheet::chooseKind (int r, quorbel::listen::Kind kind)
{
    if (job != nullptr || r < 0 || r >= rows.size() || rows[r]->kind == kind)
        return;
    rows[r]->kind = kind;
    if ((size_t) r < heardKinds.size() && heardKinds[(size_t) r] == quorbel::listen::Kind::Drums
        && kind != quorbel::listen::Kind::Drums)
    {
        ready = false;
        startHearing();
    }
    else if (heard != nullptr)
        assemble();
    else
        refresh();
}

void AudioSheet::chooseMeter (const juce::String& name)
{
    // Comparing with meterName rather than shownMeter lets a click on the lit button under "auto"
    // fix the heard meter.
    if (name == meterName || job != nullptr)
        return;
    // Read before meterName changes below, since shownMeter depends on it.
    const bool oldEighth = ChartListen::meter (shownMeter()).quartersPerPulse == 0.5;
    const bool newEighth = ChartListen::meter (name).quartersPerPulse == 0.5;
    // The tempo counts pulses, so going from quarters to eighths must double it to keep the speed:
    // 120 becomes 240, and 120 again on the way back. A tempo of 0 means that none is set, and
    // there is nothing to convert.
    if (tempo > 0.0 && oldEighth != newEighth)
        tempo = newEighth ? tempo * 2.0 : tempo * 0.5;
    meterName = name;
    barOneSec = -1.0;
    if (heard != nullptr)
        assemble();
    else
        refresh();
}

// Collects four taps, sets the tempo and starts over. Taps 500 ms apart give 600000 / 500 = 1200,
// and a tenth of that is 120.0; rounding before the division by ten keeps the one decimal that the
// field shows.
void AudioSheet::tap()
{
    if (job != nullptr)
        return;
    const double t = now();
    juce::Array<double> kept;
    // Taps three seconds or more before the newest are forgotten, so after a pause the caption
    // starts again at TAP 1.
    for (auto old : taps)
        if (t - old < 3000.0)
            kept.add (old);
    kept.add (t);
    taps = kept;
    if (taps.size() < 4)
    {
        tapButton.setButtonText ("TAP " + juce::String (taps.size()));
        return;
    }
    std::vector<double> gaps;
    for (int i = 1; i < taps.size(); ++i)
        gaps.push_back (taps[i] - taps[i - 1]);
    std::sort (gaps.begin(), gaps.end());
    // Four taps leave three gaps, and the middle one after sorting ignores a single slip: 490, 500
    // and 900 give 500.
    const double median = gaps[gaps.size() / 2];
    taps.clear();
    tapButton.setButtonText ("TAP");
    if (median > 0.0)
        setTempo (std::round (600000.0 / median) / 10.0);
}

// Only the sign of beats counts: bar one moves by one pulse of the result, and its time is stored,
// not its index. At either end it stays put, so a step back from pulse 0 gives pulse 0 again.
void AudioSheet::moveBarOne (int beats)
{
    if (job != nullptr || ! ready || result.beatTimes.empty())
        return;
    const int last = (int) result.beatTimes.size() - 1;
    const int index = beats < 0 ? (result.barOneIndex < 1 ? 0 : result.barOneIndex - 1)
                                : std::min (last, result.barOneIndex + 1);
    barOneSec = result.beatTimes[(size_t) juce::jlimit (0, last, index)];
    assemble();
}
