// Playing the shown song's notes through the processor's song player, with the playhead on the page.

#include "QuorbelEditor.h"

#include "PageView.h"

namespace
{

std::vector<SongPlayer::Note> notesOf (const OstrelChart::Song& song)
{
    std::vector<SongPlayer::Note> notes;
    for (int i = 0; i < song.tracks.size(); ++i)
    {
        const auto& part = song.tracks.getReference (i);
        const int kind = OstrelChart::isDrumKit (song, i) ? (int) PlayInSynth::drumKit
                                                          : PlayInSynth::kindOfChannel (part.channel + 1);
        for (const auto& note : part.notes)
            notes.push_back ({ note.startBeat, note.lengthBeats, note.pitch, note.velocity, kind });
    }
    return notes;
}

} // namespace

double QuorbelEditor::nowBeat() const
{
    const auto& player = processorRef.player;
    return player.playing.load() ? player.currentBeat.load() : pausedBeat.value_or (0.0);
}

void QuorbelEditor::showBeat (double beat)
{
    const int bar = bars.barOf (beat);
    const double length = bars.segOf (bar).meter.beats;
    const double fraction = length > 0.0 ? juce::jlimit (0.0, 1.0, (beat - bars.startOf (bar)) / length) : 0.0;

    if (bar != shownBar)
    {
        shownBar = bar;
        barLabel.setText ("BAR " + juce::String (bar), juce::dontSendNotification);
    }
    pageView->playBar = bar;
    pageView->playFraction = fraction;
    pageView->repaint();
}

void QuorbelEditor::syncPlayButton()
{
    const bool playing = processorRef.player.playing.load();
    const juce::String caption = playing ? "PAUSE" : "PLAY";
    if (playButton->getButtonText() != caption)
        playButton->setButtonText (caption);
    playButton->setToggleState (playing, juce::dontSendNotification);
}

void QuorbelEditor::togglePlay()
{
    auto& player = processorRef.player;
    if (player.playing.load())
    {
        pausedBeat = player.currentBeat.load();
        player.playing.store (false);
        player.reset.store (true);
        syncPlayButton();
        return;
    }
    startPlay();
}

void QuorbelEditor::startPlay()
{
    const auto song = processorRef.currentSong();
    const double tempo = shownChart.header.bpm > 0.0 ? shownChart.header.bpm : song.bpm;
    processorRef.player.playNotes (notesOf (song), tempo, pausedBeat.value_or (0.0));
    playStarted = true;
    pausedBeat.reset();
    syncPlayButton();
}

void QuorbelEditor::followTick()
{
    if (processorRef.player.playing.load())
        showBeat (nowBeat());
    syncPlayButton();
}
