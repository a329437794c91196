/*
 * Takes recordings from the file chooser to a chart. openAudioFiles() passes the chosen files to
 * showAudioSheet(), and the sheet hands its result to useHeard(). One sheet exists at a time, held
 * in audioSheet, and its later callbacks check that the editor is still there.
 */
#include "QuorbelEditor.h"

#include "ChartListen.h"

void QuorbelEditor::openAudioFiles()
{
    // A non-empty reason means recordings can't be heard here, so it is shown instead of the
    // chooser.
    if (hearingReason.isNotEmpty())
    {
        notify (hearingReason.toUpperCase());
        return;
    }
    if (chooser == nullptr || chooser->busy())
        return;
    juce::Component::SafePointer<QuorbelEditor> self (this);
    chooser->openSeveral ("Hear a recording: a mix, or a mix and its stems", ChartListen::kAudioPatterns,
                          startFolder (juce::File::userMusicDirectory),
                          [self] (const juce::Array<juce::File>& chosen)
                          {
                              if (self == nullptr)
                                  return;
                              // Only existing files are passed on, so folders drop out; if none
                              // are left, showAudioSheet() opens nothing.
                              juce::Array<juce::File> files;
                              for (const auto& file : chosen)
                                  if (file.existsAsFile())
                                      files.add (file);
                              self->showAudioSheet (files);
                          });
}

void QuorbelEditor::showAudioSheet (const juce::Array<juce::File>& files)
{
    if (audioSheet != nullptr || files.isEmpty())
        return;
    if (processorRef.player.playing.load())
        togglePlay();

    // Without an output channel the sheet gets a null preview.
    auto* preview = processorRef.getTotalNumOutputChannels() >= 1 ? &processorRef.preview : nullptr;
    audioSheet = std::make_unique<AudioSheet> (files, preview);
    audioSheet->onMessage = [this] (const juce::String& text) { notify (text.toUpperCase()); };
    audioSheet->whyNoSound = [this] { return EditorDevices::whyNoSound (devicesNow()); };
    audioSheet->onUse = [this] (const OstrelChart::Song& song, const ChartTake& take) { useHeard (song, take); };
    juce::Component::SafePointer<QuorbelEditor> self (this);
    audioSheet->onClose = [self]
    {
        // The sheet itself calls onClose, so deleting it here would destroy the callback while it
        // runs. The reset waits for a later message, by which time the editor may be gone too.
        juce::MessageManager::callAsync ([self]
                                         {
                                             if (self == nullptr)
                                                 return;
                                             self->audioSheet.reset();
                                             if (self->isShowing())
                                                 self->grabKeyboardFocus();
                                         });
    };
    audioSheet->askSave = [self] (const juce::String& title, const juce::String& patterns, const juce::File& suggested,
                                  AudioSheet::Chosen done)
    {
        // A dialog starts in a folder that is there.
        const auto offered = suggested.getParentDirectory().isDirectory()
                                 ? suggested
                                 : startFolder (juce::File::userDocumentsDirectory).getChildFile (suggested.getFileName());
        if (self != nullptr && self->chooser != nullptr && ! self->chooser->busy())
            self->chooser->save (title, patterns, offered, std::move (done));
    };
    addAndMakeVisible (*audioSheet);
    audioSheet->setBounds (getLocalBounds());
    audioSheet->toFront (true);
    if (audioSheet->isShowing())
        audioSheet->grabKeyboardFocus();
}

void QuorbelEditor::useHeard (const OstrelChart::Song& song, const ChartTake& take)
{
    // With a song library, the library takes the heard song and can refuse it, and then no success
    // message appears. Without one, the editor ends the current take, loads the song into the
    // processor and rebuilds itself.
    if (songs != nullptr)
    {
        if (! songs->useHeard (song, take))
            return;
    }
    else
    {
        processorRef.endTake();
        processorRef.setLoadedSong (song, take);
        rebuild();
    }
    const int parts = song.tracks.size();
    notify (juce::String (parts) + (parts == 1 ? " PART" : " PARTS") + " HEARD - CHARTED.");
}
