#include "AudioSheet.h"

#include "ChartBookmark.h"
#include "SongStore.h"

OstrelChart::Song AudioSheet::songOf (const quorbel::listen::ListenResult& r)
{
    OstrelChart::Song song;
    song.title = r.title.empty() ? juce::String ("From audio") : juce::String::fromUTF8 (r.title.c_str());
    song.bpm = r.bpm;
    song.timeSigNum = r.timeSigNum;
    song.timeSigDen = r.timeSigDen;
    song.heard = true;
    for (const auto& part : r.tracks)
    {
        if (part.notes.empty())
            continue;
        OstrelChart::SongPart track;
        track.name = juce::String::fromUTF8 (part.name.c_str());
        track.channel = part.channel;
        track.isDrums = part.isDrums;
        track.kit = -1;
        for (const auto& note : part.notes)
            track.notes.add ({ note.pitch, note.velocity, note.startBeat, note.lengthBeats });
        song.tracks.add (track);
    }
    return song;
}

ChartTake AudioSheet::takeOf (const quorbel::listen::ListenResult& r, const juce::Array<juce::File>& files,
                              const std::vector<quorbel::listen::Kind>& kinds)
{
    ChartTake take;
    take.times = r.beatTimes;
    take.barOne = r.barOneIndex;
    take.quarters = r.quartersPerPulse;

    // A full mix stands for all its stems; without one every stem goes into the take.
    int full = -1;
    for (int i = 0; i < files.size() && (size_t) i < kinds.size() && full < 0; ++i)
        if (kinds[(size_t) i] == quorbel::listen::Kind::Full)
            full = i;
    for (int i = 0; i < files.size(); ++i)
        if (full < 0 || i == full)
            take.recordings.add ({ files[i].getFullPathName(), ChartBookmark::make (files[i]), files[i].getFileName() });
    return take;
}

juce::String AudioSheet::writeMidi (const quorbel::listen::ListenResult& r, const juce::File& target)
{
    const auto bytes = quorbel::listen::toMidiFile (r);
    return SongStore::writeBytes (target, bytes.data(), bytes.size()) ? "SAVED " + target.getFileName()
                                                                      : "Could not save " + target.getFileName() + ".";
}

void AudioSheet::buildCharts()
{
    if (! ready || result.tracks.empty())
        return;
    const auto song = songOf (result);
    const auto take = takeOf (result, rowFiles(), rowKinds());
    stopPreview();
    syncPlayButtons();
    if (onUse)
        onUse (song, take);
    if (onClose)
        onClose();
}

void AudioSheet::saveMidi()
{
    if (! ready)
        return;
    const auto title = result.title.empty() ? juce::String ("From audio") : juce::String::fromUTF8 (result.title.c_str());
    const auto proposed = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                              .getChildFile (juce::File::createLegalFileName (title + ".mid"));
    juce::Component::SafePointer<AudioSheet> self (this);
    Chosen done = [self] (const juce::Array<juce::File>& picked)
    {
        if (self == nullptr || picked.isEmpty() || picked[0] == juce::File() || ! self->ready)
            return;
        const auto target = picked[0].withFileExtension ("mid");
        auto write = [self, target]
        {
            if (self != nullptr && self->ready)
                self->message (writeMidi (self->result, target));
        };
        // The dialog warned about the name typed, not the one written.
        if (target == picked[0] || ! target.exists())
            return write();

        const auto question = "REPLACE " + target.getFileName().toUpperCase() + "?";
        const juce::String text ("A file of that name is already there. Writing replaces it.");
        if (self->askReplace)
            return self->askReplace (question, text, write);
        juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, question, text, "REPLACE", "CANCEL",
                                            self.getComponent(),
                                            juce::ModalCallbackFunction::create ([write] (int answer)
                                            {
                                                if (answer != 0)
                                                    write();
                                            }));
    };
    if (askSave)
    {
        askSave ("Save the MIDI file", "*.mid", proposed, std::move (done));
        return;
    }
    chooser = std::make_unique<juce::FileChooser> ("Save the MIDI file", proposed, "*.mid");
    chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::warnAboutOverwriting,
                          [done] (const juce::FileChooser& fc) { done (fc.getResults()); });
}
