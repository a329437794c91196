// The record button: RECORD arms the take recorder against the host's beats; in the app PLAY IN asks
// for a tempo, an instrument and a count-in, and GO starts the click and an empty take.

#include "QuorbelEditor.h"

#include "ChartKinds.h"
#include "PageView.h"

namespace
{
// GO waits this long for the audio device's first blocks before saying that none run.
constexpr juce::uint32 kAudioWaitMs = 1500;
} // namespace

void QuorbelEditor::recordClicked()
{
    auto& capture = processorRef.capture;

    if (processorRef.isApp())
    {
        if (! capture.armed.load())
        {
            showPlayInSheet();
            return;
        }
        processorRef.endTake();
        goBlocks.reset();
        rebuild();
        return;
    }

    if (! capture.armed.load())
    {
        bool loaded = false;
        {
            const juce::ScopedLock sl (processorRef.songLock);
            loaded = processorRef.hasLoadedSong;
        }
        // The loaded song is kept before the take replaces it; when that fails nothing is cleared.
        if (loaded)
        {
            if (songs != nullptr && ! songs->keepBeforeReplacing())
                return;
            const juce::ScopedLock sl (processorRef.settingsLock);
            processorRef.songId = {};
        }
        capture.arm (true);
        processorRef.clearLoadedSong();
        songChanged();
    }
    else
    {
        capture.arm (false);
    }
    syncSongButtons();
    rebuild();
}

void QuorbelEditor::showPlayInSheet()
{
    auto* sheet = new juce::AlertWindow ("PLAY IN",
                                         "Pick what you want to hear, and the click counts you in. Everything you play is charted.\n"
                                         "Drums follow the General MIDI map: C1 kick, D1 snare, F#1 hat, A#1 open hat, C#2 crash.",
                                         juce::MessageBoxIconType::NoIcon, nullptr);
    const auto& synth = processorRef.synth;
    sheet->addTextEditor ("bpm", juce::String (juce::roundToInt (synth.clickBpm.load())), "TEMPO");
    sheet->addComboBox ("inst", { "DRUMS", "BASS", "PIANO", "GUITAR" }, "INSTRUMENT");
    sheet->getComboBoxComponent ("inst")->setSelectedItemIndex (juce::jlimit (0, 3, synth.instrument.load()));
    sheet->addComboBox ("count", { "1 BAR", "2 BARS" }, "COUNT-IN");
    sheet->getComboBoxComponent ("count")->setSelectedItemIndex (0);
    sheet->addButton ("GO", 1, juce::KeyPress (juce::KeyPress::returnKey));
    sheet->addButton ("CANCEL", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    juce::Component::SafePointer<QuorbelEditor> safe (this);
    sheet->enterModalState (true, juce::ModalCallbackFunction::create ([safe, sheet] (int result)
    {
        if (auto* editor = safe.getComponent())
            editor->playInChosen (result, sheet->getTextEditorContents ("bpm"),
                                  sheet->getComboBoxComponent ("inst")->getSelectedItemIndex(),
                                  sheet->getComboBoxComponent ("count")->getSelectedItemIndex());
    }), true);
}

void QuorbelEditor::playInChosen (int result, const juce::String& tempoText, int instrument, int count)
{
    if (result != 1)
        return;

    const double tempo = tempoText.trim().getDoubleValue();
    if (tempo < 20.0 || tempo > 300.0)
    {
        notify ("TEMPO HAS TO BE BETWEEN 20 AND 300");
        return;
    }
    // Checked before the shown song is put away: a take that cannot sound or hear a note never starts.
    if (const auto why = EditorDevices::whyNoPlayIn (devicesNow()); why.isNotEmpty())
    {
        notify (why);
        return;
    }

    // The shown song is kept before the take replaces it; when that fails nothing is cleared.
    if (songs != nullptr && ! songs->keepBeforeReplacing())
        return;
    // The take is a new song: the shown song's chords and edits would land on its bars by number, and
    // its title would list the take under the shown song's name. The credits stay.
    processorRef.dropSongSettings();
    {
        const juce::ScopedLock sl (processorRef.settingsLock);
        processorRef.songId = {};
        processorRef.meta.title.clear();
    }
    partChoice.clear();
    selectedBar = -1;
    pageView->selectedBar = -1;
    loadFields();

    auto& player = processorRef.player;
    player.playing.store (false);
    player.reset.store (true);
    processorRef.clearLoadedSong();

    auto& capture = processorRef.capture;
    capture.arm (false);
    capture.clear();
    {
        const juce::ScopedLock sl (capture.lock);
        capture.names.set (instrument == PlayInSynth::drumKit ? 9 : 0, ChartKinds::playInInstrument (instrument));
    }

    auto& synth = processorRef.synth;
    synth.instrument.store (instrument >= 0 && instrument <= 3 ? instrument : (int) PlayInSynth::keys);
    synth.startClick (juce::jmin (480.0, tempo), 4, count + 1);
    if (! capture.armed.load())
        capture.armed.store (true);

    goBlocks = processorRef.blocks.load();
    goAt = editorclock::after (clock(), kAudioWaitMs);

    songChanged();
    syncSongButtons();
    rebuild();
}
