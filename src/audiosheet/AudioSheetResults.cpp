/*
 * Turns a finished result into what leaves the sheet: a song and a take handed to onUse, or a MIDI
 * file. songOf and takeOf have to agree that beat 0 is the first beat of the pickup, and both take
 * its length from pickupBeatsOf. saveMidi only asks for a target; the writing happens later, in a
 * callback that may run when the sheet is already gone.
 */
#include "AudioSheet.h"

#include "ChartBookmark.h"
#include "SongStore.h"

namespace
{
// The pickup before bar one in beats of the meter (quarters in x/4, eighths in x/8); 0 for none.
int pickupBeatsOf (const quorbel::listen::ListenResult& r)
{
    // The result's pickupBeats counts quarters: 1.5 in 6/8 gives 1.5 * 8 / 4 = 3 eighths. A
    // denominator of 0 counts as no pickup.
    return r.timeSigDen > 0 && r.pickupBeats > 0.0 ? (int) std::lround (r.pickupBeats * r.timeSigDen / 4.0) : 0;
}
} // namespace

OstrelChart::Song AudioSheet::songOf (const quorbel::listen::ListenResult& r)
{
    OstrelChart::Song song;
    song.title = r.title.empty() ? juce::String ("From audio") : juce::String::fromUTF8 (r.title.c_str());
    song.bpm = r.bpm;
    song.timeSigNum = r.timeSigNum;
    song.timeSigDen = r.timeSigDen;
    song.heard = true;
    // A pickup is a first bar of its own beats of the meter, the song's meter starting on bar one.
    const double pickup = pickupBeatsOf (r) > 0 ? r.pickupBeats : 0.0;
    if (pickup > 0.0)
    {
        song.meters.add ({ 0.0, pickupBeatsOf (r), r.timeSigDen });
        song.meters.add ({ pickup, r.timeSigNum, r.timeSigDen });
    }
    for (const auto& part : r.tracks)
    {
        if (part.notes.empty())
            continue;
        OstrelChart::SongPart track;
        track.name = juce::String::fromUTF8 (part.name.c_str());
        track.channel = part.channel;
        track.isDrums = part.isDrums;
        track.kit = -1;
        // Notes move later by the pickup: with 1.5 quarters of it, a note at start beat 0 lands on
        // 1.5, where the second meter entry begins.
        for (const auto& note : part.notes)
            track.notes.add ({ note.pitch, note.velocity, note.startBeat + pickup, note.lengthBeats });
        song.tracks.add (track);
    }
    return song;
}

ChartTake AudioSheet::takeOf (const quorbel::listen::ListenResult& r, const juce::Array<juce::File>& files,
                              const std::vector<quorbel::listen::Kind>& kinds)
{
    // The song's beat 0 is the pickup's first beat: the take's grid counts it. A pickup of eighths in a
    // meter of dotted quarters starts between two pulses; the grid then counts the eighths of each pulse.
    ChartTake take;
    take.times = r.beatTimes;
    take.barOne = r.barOneIndex;
    take.quarters = r.quartersPerPulse;
    if (const int pickup = pickupBeatsOf (r); pickup > 0 && r.quartersPerPulse > 0.0 && ! r.beatTimes.empty())
    {
        const double beat = 4.0 / r.timeSigDen;
        const int split = std::max (1, (int) std::lround (r.quartersPerPulse / beat));
        // In 6/8 with pulses of 1.5 quarters, a pickup of one eighth is no whole pulse, so each
        // pulse is split in three: bar one at pulse 1 becomes grid point 3, and the subtraction
        // after this block moves it to 2. A pickup of three eighths is one whole pulse and needs
        // no split.
        if (split > 1 && pickup % split != 0)
        {
            take.times.clear();
            for (size_t k = 0; k + 1 < r.beatTimes.size(); ++k)
                for (int j = 0; j < split; ++j)
                    take.times.push_back (r.beatTimes[k] + (r.beatTimes[k + 1] - r.beatTimes[k]) * j / split);
            // The loop fills the gap after each pulse but the last, which is added here: three
            // pulses split in three give 7 times.
            take.times.push_back (r.beatTimes.back());
            take.quarters = r.quartersPerPulse / split;
            take.barOne = r.barOneIndex * split;
        }
        // From here on barOne marks where the song's beat 0 lies, not the first full bar. It stops
        // at 0 when the pickup would begin before the grid.
        take.barOne = std::max (0, take.barOne - (int) std::lround (pickup * beat / take.quarters));
    }

    // A full mix stands for all its stems; without one every stem goes into the take.
    int full = -1;
    // kinds may be shorter than files, so both lengths are tested. With several full mixes the
    // first one counts.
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
    // onUse has to leave the sheet alive, since onClose is read after it. No member is used after
    // onClose.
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
    // The choice can come back after this method has returned, when the sheet may have been
    // deleted; the safe pointer then reads as null.
    juce::Component::SafePointer<AudioSheet> self (this);
    Chosen done = [self] (const juce::Array<juce::File>& picked)
    {
        if (self == nullptr || picked.isEmpty() || picked[0] == juce::File() || ! self->ready)
            return;
        const auto target = picked[0].withFileExtension ("mid");
        auto write = [self, target]
        {
            // Tested again, since the question about replacing can outlast the sheet too. What
            // gets written is the result at this moment, not the one from when the dialog opened.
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
    // Held in a member because the dialog runs on after this method returns; a local chooser would
    // be destroyed at once.
    chooser = std::make_unique<juce::FileChooser> ("Save the MIDI file", proposed, "*.mid");
    chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::warnAboutOverwriting,
                          [done] (const juce::FileChooser& fc) { done (fc.getResults()); });
}
