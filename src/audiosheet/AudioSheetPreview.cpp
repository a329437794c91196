/*
 * Plays a row's file, checks the heard beats against it with clicks, and draws the wave on which
 * bar one is picked. playRow and check share one player, preview: loadPreview puts a file into it,
 * previewRow remembers which row it was, and checking tells the two uses apart. In the wave, paint
 * sets the visible stretch of time and nearestPulse reads a mouse position through that same
 * stretch. Letting go of the mouse stores the pulse as bar one and calls assemble.
 */
#include "AudioSheet.h"

#include "Skin.h"

#include <cmath>

namespace
{
// Minutes and seconds, the minutes never wrapped into hours.
juce::String clock (double seconds)
{
    // Rounds down and counts negative times as 0: 125.7 gives "2:05" and 3725 gives "62:05".
    const int s = (int) std::floor (std::max (0.0, seconds));
    const int minutes = s / 60;
    return juce::String (minutes) + ":" + juce::String (s - 60 * minutes).paddedLeft ('0', 2);
}

const char* const kNoOutput = "No audio out here: the host gives QUORBEL no audio output. %s works in the app.";

juce::String noOutput (const char* button)
{
    return juce::String (kNoOutput).replace ("%s", button);
}
} // namespace

double AudioSheet::playerPosition() const
{
    if (preview == nullptr || preview->stemCount.load() < 1)
        return 0.0;
    return preview->position.load();
}

// The row last played shows position and length, as in "0:07 / 3:20"; another row shows just its
// length, or nothing while that is unknown. During a check no row shows a position.
juce::String AudioSheet::clockText (int r) const
{
    if (r < 0 || r >= rows.size())
        return {};
    const auto& row = *rows[r];
    if (previewUsed && r == previewRow && ! checking && preview != nullptr)
        return clock (playerPosition()) + " / "
             + clock (row.durationSec > 0.0 ? row.durationSec : preview->recordingLength());
    return row.durationSec > 0.0 ? clock (row.durationSec) : juce::String();
}

void AudioSheet::syncPlayButtons()
{
    const bool playing = preview != nullptr && preview->playing.load();
    for (int r = 0; r < rows.size(); ++r)
    {
        auto& row = *rows[r];
        const bool on = playing && ! checking && r == previewRow;
        row.play.setButtonText (on ? "PAUSE" : "PLAY");
        row.play.setToggleState (on, juce::dontSendNotification);
        row.info.setText (clockText (r), juce::dontSendNotification);
    }
    checkButton.setButtonText (checking ? "STOP" : "CHECK");
    checkButton.setToggleState (checking, juce::dontSendNotification);
    if (wave != nullptr)
        wave->repaint();
}

// A file that is already loaded is kept, which lets playRow resume it. previewRow changes only
// after a successful open, so after a failure it still names the row loaded before.
bool AudioSheet::loadPreview (int r)
{
    if (preview == nullptr || r < 0 || r >= rows.size())
        return false;
    if (r == previewRow && preview->stemCount.load() > 0)
        return true;
    juce::String error;
    auto opened = SongPlayer::open ({ rows[r]->file }, error);
    if (opened == nullptr)
    {
        soundProblem (error);
        return false;
    }
    preview->install (opened.get());
    previewRow = r;
    return true;
}

// An unset whyNoSound or an empty answer means that nothing stands in the way. A reason is shown
// at once, so callers just return.
bool AudioSheet::soundMissing()
{
    const auto why = whyNoSound ? whyNoSound() : juce::String();
    if (why.isNotEmpty())
        soundProblem (why);
    return why.isNotEmpty();
}

void AudioSheet::soundProblem (const juce::String& text)
{
    soundLabel.setText (text, juce::dontSendNotification);
    message (text);
}

// The row that is sounding gets paused, and the row loaded before goes on from its position.
// Another row, or any row pressed during a check, starts at 0.
void AudioSheet::playRow (int r)
{
    if (preview == nullptr)
    {
        soundProblem (noOutput ("PLAY"));
        return;
    }
    if (soundMissing())
        return;
    if (r == previewRow && preview->playing.load() && ! checking)
        stopPreview();
    else
    {
        double start = 0.0;
        if (checking)
        {
            stopPreview();
            if (! loadPreview (r))
                return;
        }
        else
        {
            // Has to be asked before loadPreview, which sets previewRow to r and would make any
            // row look like the one loaded before.
            const bool same = r == previewRow && preview->stemCount.load() > 0;
            if (! loadPreview (r))
                return;
            if (same)
                start = playerPosition();
        }
        preview->playRecording (start, {}, -1.0);
        previewUsed = true;
        soundLabel.setText ({}, juce::dontSendNotification);
    }
    syncPlayButtons();
}

// Plays 20 seconds from one second before bar one, with clicks on the pulses from bar one on; a
// second press stops it. Bar one at 2.5 s gives 1.5 to 21.5 s, at 0.4 s it gives 0 to 20 s.
// checking is set only once playback was asked for, past the early returns.
void AudioSheet::check()
{
    if (checking)
    {
        stopPreview();
        syncPlayButtons();
        return;
    }
    if (preview == nullptr)
    {
        soundProblem (noOutput ("CHECK"));
        return;
    }
    if (soundMissing())
        return;
    if (! ready || result.beatTimes.size() < 2 || rows.isEmpty())
        return;
    int r = 0;
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i]->kind == quorbel::listen::Kind::Drums)
        {
            r = i;
            break;
        }
    stopPreview();
    if (! loadPreview (r))
        return;

    const double start = std::max (0.0, result.barOneSec - 1.0);
    const double end = start + 20.0;
    const int perBar = std::max (1, result.pulsesPerBar);
    std::vector<SongPlayer::Click> clicks;
    for (size_t i = (size_t) std::max (0, result.barOneIndex); i < result.beatTimes.size(); ++i)
    {
        const double t = result.beatTimes[i];
        // The flag marks the first pulse of a bar: with bar one at pulse 2 and four pulses per
        // bar, those are pulses 2, 6, 10 and so on.
        if (t >= start && t <= end)
            clicks.push_back ({ t, ((int) i - result.barOneIndex) % perBar == 0 });
    }
    preview->playRecording (start, std::move (clicks), end);
    previewUsed = true;
    checking = true;
    soundLabel.setText ({}, juce::dontSendNotification);
    syncPlayButtons();
}

AudioSheet::WaveView::WaveView (AudioSheet& owner) : sheet (owner)
{
}

// In a view of 0 to 24 s that is 960 pixels wide, x = 100 stands for 2.5 s. A tie goes to the
// earlier pulse. Without pulses the answer is 0, which is no valid index then, so callers test for
// an empty list first.
int AudioSheet::WaveView::nearestPulse (float x) const
{
    const auto& times = sheet.result.beatTimes;
    const double width = getWidth() < 2 ? 1.0 : (double) getWidth();
    const double t = viewStart + (viewEnd - viewStart) * (x / width);
    int best = 0;
    for (int k = 1; k < (int) times.size(); ++k)
        if (std::abs (times[(size_t) k] - t) < std::abs (times[(size_t) best] - t))
            best = k;
    return best;
}

void AudioSheet::WaveView::mouseDown (const juce::MouseEvent& e)
{
    if (sheet.job != nullptr || ! sheet.ready)
        return;
    // While this is set, paint keeps the view still, so a mouse position goes on meaning the same
    // time.
    dragging = true;
    if (! sheet.result.beatTimes.empty())
        dragIndex = nearestPulse (e.position.x);
    repaint();
}

void AudioSheet::WaveView::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging)
        return;
    if (! sheet.result.beatTimes.empty())
        dragIndex = nearestPulse (e.position.x);
    repaint();
}

void AudioSheet::WaveView::mouseUp (const juce::MouseEvent&)
{
    if (! dragging)
        return;
    dragging = false;
    if (sheet.job == nullptr && sheet.heard != nullptr && ! sheet.result.beatTimes.empty())
    {
        // The clamp keeps a picked bar one from being negative, the value with which setTempo and
        // chooseMeter drop the pick.
        sheet.barOneSec = std::max (0.0, sheet.result.beatTimes[(size_t) dragIndex]);
        sheet.assemble();
    }
}

void AudioSheet::WaveView::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    g.setColour (skin::ground);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 6.0f);
    g.setColour (skin::stroke);
    g.drawRoundedRectangle (0.5f, 0.5f, std::max (0.0f, w - 1.0f), std::max (0.0f, h - 1.0f), 6.0f, 1.0f);

    const FileRow* shown = nullptr;
    for (auto* row : sheet.rows)
        if (row->kind == quorbel::listen::Kind::Drums && ! row->peaks.empty())
        {
            shown = row;
            break;
        }
    for (auto* row : sheet.rows)
        if (shown == nullptr && ! row->peaks.empty())
            shown = row;
    if (shown == nullptr)
        return;

    const auto& heardResult = sheet.result;
    const bool marked = sheet.ready && heardResult.beatTimes.size() > 1;
    const double marker = ! marked ? 0.0 : dragging ? heardResult.beatTimes[(size_t) dragIndex] : heardResult.barOneSec;
    const bool playing = sheet.preview != nullptr && sheet.preview->playing.load() && sheet.playerPosition() >= 0.0;
    const double playhead = playing ? sheet.playerPosition() : 0.0;

    if (! dragging)
    {
        // During playback the view stays until the playhead is within a second of its end, then
        // jumps: in a view of 0 to 24 s, a playhead at 23.5 moves the start to 22.5. At rest the
        // view starts three seconds before the marker.
        const double start = playing && playhead >= viewStart && playhead <= viewEnd - 1.0 ? viewStart
                           : playing                                                     ? std::max (0.0, playhead - 1.0)
                                                                                         : std::max (0.0, marker - 3.0);
        viewStart = start;
        // The view covers 4 to 24 seconds, with 100 peaks to a second. The lower bound keeps span
        // above zero for the divisions below, even near the end of a file.
        viewEnd = std::max (start + 4.0, std::min (start + 24.0, (double) shown->peaks.size() / 100.0));
    }
    const double span = viewEnd - viewStart;

    const int n = std::max (1, (int) (w * 0.5f));
    std::vector<float> columns ((size_t) n, 0.0f);
    float top = 0.0f;
    const auto count = (int) shown->peaks.size();
    for (int i = 0; i < n; ++i)
    {
        // A column keeps the highest peak of its stretch: 960 pixels showing 24 s make 480 columns
        // of about 5 peaks each.
        const int from = std::max (0, (int) (100.0 * (viewStart + i * span / n)));
        const int to = std::min (count, std::max (0, (int) (100.0 * (viewStart + (i + 1) * span / n))));
        for (int k = from; k < to; ++k)
            columns[(size_t) i] = std::max (columns[(size_t) i], shown->peaks[(size_t) k]);
        top = std::max (top, columns[(size_t) i]);
    }
    g.setColour (skin::blue.withAlpha ((juce::uint8) 0xCC));
    for (int i = 0; i < n; ++i)
    {
        // Heights are relative to the loudest column in view, so a quiet passage still fills the
        // box, and silence leaves a line one pixel high.
        const float b = std::max (0.5f, columns[(size_t) i] / (top > 0.0f ? top : 1.0f) * (h * 0.5f - 6.0f));
        g.fillRect (2.0f * (float) i, h / 2.0f - b, 1.4f, 2.0f * b);
    }

    const auto xOf = [&] (double t) { return (float) juce::roundToInt ((t - viewStart) / span * w); };
    if (marked)
    {
        const int ref = dragging ? dragIndex : heardResult.barOneIndex;
        const int perBar = std::max (1, heardResult.pulsesPerBar);
        for (int k = 0; k < (int) heardResult.beatTimes.size(); ++k)
        {
            const double t = heardResult.beatTimes[(size_t) k];
            if (t < viewStart || t > viewEnd)
                continue;
            // In C++ the remainder keeps the sign, so pulses before ref need perBar added to land
            // in 0 to perBar - 1. With ref 5 and four pulses per bar, pulse 1 is a bar line and
            // pulse 2 is not.
            const bool bar = ((k - ref) % perBar + perBar) % perBar == 0;
            g.setColour (skin::text.withAlpha ((juce::uint8) (bar ? 0x57 : 0x1A)));
            g.fillRect (xOf (t), 0.0f, 1.0f, h);
        }
        const float x = xOf (marker);
        g.setColour (skin::gold);
        g.fillRect (x - 1.0f, 0.0f, 2.0f, h);
        g.setFont (skin::label (14.0f));
        g.drawText ("BAR 1", juce::Rectangle<float> (x + 5.0f, 3.0f, 80.0f, 16.0f),
                    juce::Justification::centredLeft, true);
    }
    if (playing && playhead >= viewStart && playhead <= viewEnd)
    {
        g.setColour (skin::text);
        g.fillRect (xOf (playhead) - 1.0f, 0.0f, 2.0f, h);
    }
}
