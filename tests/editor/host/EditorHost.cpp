// A test host for the window: the processor and its editor in a real window, processBlock on a thread of
// its own at real-time pace (Xvfb has no sound card), a scriptable play head and MIDI input, driven by
// one command a line on stdin. Every command answers one line on stdout; "state" answers JSON with the
// window's state and the screen bounds of its controls, for xdotool to click, once the window has
// painted what changed.
//
// Commands: state | load PATH | writemidi PATH BARS | noteon CH PITCH VEL | noteoff CH PITCH |
// play BPM | stop | arm | disarm | kind INDEX | size W H | writegroove PATH | drop PATH | answer PATH | sheet |
// bar N | button CAPTION | cell ROW STEP | busy MS | quit. Start with --plugin for the VST3 wrapper. The
// app's devices are those of a real device manager asked to open an output, as the app's holder asks:
// with --nodevice the host runs no audio thread and the window meets whatever that manager opened (on a
// machine without a sound card, nothing); with --nomidi the audio thread stands for the output and the
// manager's MIDI inputs (none turned on) are the window's.
// "answer" makes every file dialog answer with that file; "sheet" answers JSON with the audio sheet's
// status and the screen bounds of its buttons; bar, button and cell answer the screen point to click (the
// centre of a bar on the page, of the first showing button with that caption, of a rhythm grid cell), or
// "none". "busy" holds the message thread as a long rebuild does, then asks the server where the pointer
// is, as painting and focus changes do: input that came meanwhile is read off the socket into Xlib's queue.

#include "AudioFixtures.h"
#include "ChartMidiFile.h"
#include "ChartRhythmEditor.h"
#include "ChartPack.h"
#include "PageView.h"
#include "PluginProcessor.h"
#include "QuorbelEditor.h"

#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>

#include <iostream>

namespace
{

constexpr double kRate = 44100.0;
constexpr int kBlock = 512;

// The host's transport: plays from beat 0 at a tempo until stopped.
class HostPlayHead final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        const double bpm = tempo.load();
        info.setBpm (bpm);
        info.setTimeSignature (TimeSignature { 4, 4 });
        info.setPpqPosition (beat.load());
        info.setTimeInSeconds (beat.load() * 60.0 / bpm);
        info.setIsPlaying (playing.load());
        return info;
    }

    void advance (int samples)
    {
        if (playing.load())
            beat.store (beat.load() + samples / kRate * tempo.load() / 60.0);
    }

    std::atomic<bool> playing { false };
    std::atomic<double> tempo { 120.0 };
    std::atomic<double> beat { 0.0 };
};

// processBlock every block's worth of time, with what was injected since the last block.
class AudioThread final : public juce::Thread
{
public:
    AudioThread (QuorbelProcessor& p, HostPlayHead& head) : juce::Thread ("host audio"), processor (p), playHead (head) {}

    void inject (const juce::MidiMessage& message)
    {
        const juce::ScopedLock sl (pendingLock);
        pending.addEvent (message, 0);
    }

    void run() override
    {
        juce::AudioBuffer<float> buffer (juce::jmax (2, processor.getTotalNumOutputChannels()), kBlock);
        juce::MidiBuffer midi;
        auto next = juce::Time::getMillisecondCounterHiRes();

        while (! threadShouldExit())
        {
            midi.clear();
            {
                const juce::ScopedLock sl (pendingLock);
                midi.swapWith (pending);
            }
            buffer.clear();
            processor.processBlock (buffer, midi);
            playHead.advance (kBlock);

            next += kBlock * 1000.0 / kRate;
            const auto wait = next - juce::Time::getMillisecondCounterHiRes();
            if (wait > 0)
                juce::Thread::sleep ((int) wait);
        }
    }

private:
    QuorbelProcessor& processor;
    HostPlayHead& playHead;
    juce::CriticalSection pendingLock;
    juce::MidiBuffer pending;
};

juce::String pointText (juce::Point<int> p)
{
    return juce::String (p.x) + " " + juce::String (p.y);
}

// The first showing text button with the caption under a component.
juce::TextButton* buttonCaptioned (juce::Component& parent, const juce::String& caption)
{
    for (auto* child : parent.getChildren())
    {
        if (! child->isShowing())
            continue;
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == caption)
            return button;
        if (auto* found = buttonCaptioned (*child, caption))
            return found;
    }
    return nullptr;
}

juce::var boundsOf (const juce::Component& c)
{
    const auto r = c.getScreenBounds();
    juce::Array<juce::var> xywh { r.getX(), r.getY(), r.getWidth(), r.getHeight() };
    return xywh;
}

// File dialogs that answer at once with one file.
class AnsweringChooser final : public FileChoosing
{
public:
    explicit AnsweringChooser (juce::File f) : file (std::move (f)) {}
    void openOne (const juce::String&, const juce::String&, const juce::File&, Chosen done) override { done ({ file }); }
    void openSeveral (const juce::String&, const juce::String&, const juce::File&, Chosen done) override { done ({ file }); }
    void save (const juce::String&, const juce::String&, const juce::File&, Chosen done) override { done ({ file }); }
    bool busy() const override { return false; }

private:
    juce::File file;
};

class HostWindow final : public juce::DocumentWindow
{
public:
    explicit HostWindow (QuorbelEditor& editor)
        : juce::DocumentWindow ("QUORBEL test host", juce::Colours::black, 0)
    {
        setUsingNativeTitleBar (false);
        setTitleBarHeight (0);
        setContentNonOwned (&editor, true);
        setTopLeftPosition (0, 0);
        setVisible (true);
    }
};

class Host final : private juce::Timer
{
public:
    enum class Devices
    {
        host,       // the audio thread runs and the window asks no device manager
        none,       // no audio thread; the device manager's own output and MIDI inputs
        noMidi      // the audio thread is the output; the device manager's MIDI inputs
    };

    Host (bool plugIn, Devices devicesToUse)
        : processor (static_cast<QuorbelProcessor*> (juce::createPluginFilterOfType (
              plugIn ? juce::AudioProcessor::wrapperType_VST3 : juce::AudioProcessor::wrapperType_Standalone).release())),
          audio (*processor, playHead)
    {
        processor->setPlayHead (&playHead);
        processor->prepareToPlay (kRate, kBlock);
        editor.reset (static_cast<QuorbelEditor*> (processor->createEditor()));
        if (devicesToUse != Devices::host)
        {
            const auto error = manager.initialise (0, 2, nullptr, true);
            auto* device = manager.getCurrentAudioDevice();
            std::cerr << "device manager: " << (device != nullptr ? device->getTypeName() + " " + device->getName() : error)
                      << std::endl;
            editor->devices = [this, devicesToUse]
            {
                auto open = EditorDevices::of (manager);
                open.output = open.output || devicesToUse == Devices::noMidi;
                return open;
            };
        }
        window = std::make_unique<HostWindow> (*editor);
        if (devicesToUse != Devices::none)
            audio.startThread();
        startTimer (2);
    }

    ~Host() override
    {
        stopTimer();
        audio.stopThread (2000);
        window.reset();
        editor.reset();
        processor->releaseResources();
    }

    // Runs one command on the message thread; false to quit.
    bool run (const juce::String& line)
    {
        const auto words = juce::StringArray::fromTokens (line, " ", "\"");
        const auto command = words[0];

        if (command == "quit")
            return false;
        if (command == "state")
        {
            // What the state describes is on screen before it is told, so the next click meets an idle window.
            if (auto* peer = window->getPeer())
                peer->performAnyPendingRepaintsNow();
            return reply (juce::JSON::toString (state(), true));
        }
        if (command == "load")
            return reply (load (juce::File (line.fromFirstOccurrenceOf (" ", false, false).trim())));
        if (command == "writemidi")
        {
            const auto data = ChartPack::midiFileOf (ChartPack::demoSong (words[2].getIntValue()));
            return reply (juce::File (words[1]).replaceWithData (data.getData(), data.getSize()) ? "ok" : "failed");
        }
        if (command == "noteon")
            return inject (juce::MidiMessage::noteOn (words[1].getIntValue(), words[2].getIntValue(),
                                                      (juce::uint8) words[3].getIntValue()));
        if (command == "noteoff")
            return inject (juce::MidiMessage::noteOff (words[1].getIntValue(), words[2].getIntValue()));
        if (command == "play")
        {
            playHead.tempo.store (juce::jlimit (20.0, 400.0, words[1].getDoubleValue()));
            playHead.playing.store (true);
            return reply ("ok");
        }
        if (command == "stop")
        {
            playHead.playing.store (false);
            return reply ("ok");
        }
        if (command == "arm" || command == "disarm")
        {
            processor->capture.arm (command == "arm");
            return reply ("ok");
        }
        if (command == "kind")
        {
            editor->selectType (words[1].getIntValue());
            return reply ("ok");
        }
        if (command == "writegroove")
        {
            const juce::File file (line.fromFirstOccurrenceOf (" ", false, false).trim());
            return reply (fixtures::write (file, { fixtures::groove (120.0, 8, 1.0) }, kRate, "wav") ? "ok" : "failed");
        }
        if (command == "drop")
        {
            statuses.clear();
            editor->filesDropped ({ line.fromFirstOccurrenceOf (" ", false, false).trim() }, 10, 10);
            return reply ("ok");
        }
        if (command == "answer")
        {
            editor->setChooser (std::make_unique<AnsweringChooser> (
                juce::File (line.fromFirstOccurrenceOf (" ", false, false).trim())));
            return reply ("ok");
        }
        if (command == "sheet")
        {
            timerCallback();
            if (auto* peer = window->getPeer())
                peer->performAnyPendingRepaintsNow();
            auto* object = new juce::DynamicObject();
            object->setProperty ("editorStatus", editor->statusLabel.getText());
            if (auto* sheet = editor->audioSheet.get())
            {
                object->setProperty ("status", sheet->statusLabel.getText());
                juce::Array<juce::var> shown;
                for (const auto& status : statuses)
                    shown.add (status);
                object->setProperty ("statuses", shown);
                object->setProperty ("ready", sheet->ready);
                object->setProperty ("build", boundsOf (sheet->buildButton));
                object->setProperty ("save", boundsOf (sheet->saveButton));
                object->setProperty ("wave", boundsOf (*sheet->wave));
                object->setProperty ("play", boundsOf (sheet->rows[0]->play));
                object->setProperty ("previewPlaying", sheet->preview != nullptr && sheet->preview->playing.load());
                object->setProperty ("soundNotice", sheet->soundLabel.getText());
            }
            return reply (juce::JSON::toString (juce::var (object), true));
        }
        if (command == "bar")
        {
            auto& page = *editor->pageView;
            for (const auto& box : page.barBoxes)
                if (box.bar == words[1].getIntValue())
                {
                    const auto centre = page.paintOrigin + juce::Point<float> (box.x + box.w / 2, box.y + box.h / 2) * page.paintScale;
                    return reply (pointText (page.localPointToGlobal (centre.roundToInt())));
                }
            return reply ("none");
        }
        if (command == "button")
        {
            auto* button = buttonCaptioned (*editor, line.fromFirstOccurrenceOf (" ", false, false).trim());
            return reply (button != nullptr ? pointText (button->getScreenBounds().getCentre()) : juce::String ("none"));
        }
        if (command == "cell")
        {
            auto& canvas = editor->rhythmEditor->canvas;
            const int c = canvas.cellSize;
            const juce::Point<int> centre (canvas.labelWidth + words[2].getIntValue() * c + c / 2, words[1].getIntValue() * c + c / 2);
            return reply (canvas.isShowing() ? pointText (canvas.localPointToGlobal (centre)) : juce::String ("none"));
        }
        if (command == "busy")
        {
            juce::Thread::sleep (words[1].getIntValue());
            juce::ignoreUnused (juce::Desktop::getMousePosition());
            return reply ("ok");
        }
        if (command == "size")
        {
            editor->setSize (words[1].getIntValue(), words[2].getIntValue());
            return reply ("ok");
        }
        return reply ("unknown command");
    }

private:
    bool reply (const juce::String& text)
    {
        std::cout << text.replace ("\n", " ") << std::endl;
        return true;
    }

    bool inject (const juce::MidiMessage& message)
    {
        audio.inject (message);
        return reply ("ok");
    }

    juce::String load (const juce::File& file)
    {
        OstrelChart::Song song;
        juce::String error;
        if (! ChartMidiFile::load (file, song, error))
            return error;

        processor->setLoadedSong (song, {});
        editor->loadFields();
        editor->songChanged();
        editor->rebuild();
        return "ok";
    }

    juce::var state()
    {
        auto* object = new juce::DynamicObject();
        auto& page = *editor->pageView;
        object->setProperty ("kind", editor->shownKind);
        object->setProperty ("notice", editor->shownChart.notice);
        object->setProperty ("headerTitle", editor->shownChart.header.title);
        object->setProperty ("bars", editor->shownChart.header.bars);
        object->setProperty ("status", editor->statusLabel.getText());
        object->setProperty ("partText", editor->partCombo.getText());
        object->setProperty ("partHint", editor->partHint.getText());
        object->setProperty ("page", page.page);
        object->setProperty ("pageCount", page.pageCount);
        object->setProperty ("zoom", page.zoom);
        object->setProperty ("scrollX", page.scroll.x);
        object->setProperty ("scrollY", page.scroll.y);
        object->setProperty ("selectedBar", editor->selectedBar);
        object->setProperty ("recordCaption", editor->recordButton.getButtonText());
        object->setProperty ("notes", processor->capture.noteCount.load());
        object->setProperty ("barLabel", editor->barLabel.getText());
        object->setProperty ("playBar", page.playBar);
        object->setProperty ("playCaption", editor->playButton->getButtonText());
        object->setProperty ("playing", processor->player.playing.load());
        object->setProperty ("beat", processor->synth.beatNow.load());
        object->setProperty ("tempoText", editor->tempoEditor.getText());
        object->setProperty ("tempoFocused", editor->tempoEditor.hasKeyboardFocus (false));
        object->setProperty ("width", editor->getWidth());
        object->setProperty ("deviceOpen", manager.getCurrentAudioDevice() != nullptr);
        object->setProperty ("height", editor->getHeight());

        auto* bounds = new juce::DynamicObject();
        for (int i = 0; i < editor->kindButtons.size(); ++i)
            bounds->setProperty ("tab" + juce::String (i), boundsOf (*editor->kindButtons[i]));
        for (int i = 0; i < editor->fieldEditors.size(); ++i)
            bounds->setProperty ("field" + juce::String (i), boundsOf (*editor->fieldEditors[i]));
        const std::pair<const char*, juce::Component*> named[] = {
            { "tempo", &editor->tempoEditor },     { "part", &editor->partCombo },
            { "page", &page },                     { "prevPage", &editor->prevPageButton },
            { "nextPage", &editor->nextPageButton }, { "zoomIn", &editor->zoomInButton },
            { "zoomOut", &editor->zoomOutButton }, { "fit", &editor->fitButton },
            { "play", editor->playButton.get() },  { "record", &editor->recordButton },
            { "guide", &editor->guideButton },     { "tools", &editor->toolsButton },
            { "follow", &editor->followButton },
        };
        for (const auto& [name, component] : named)
            bounds->setProperty (name, boundsOf (*component));
        // The PLAY IN sheet's tempo field while the sheet is open.
        if (auto* sheet = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent()))
            if (auto* tempo = sheet->getTextEditor ("bpm"))
                bounds->setProperty ("sheetTempo", boundsOf (*tempo));
        object->setProperty ("bounds", juce::var (bounds));
        return juce::var (object);
    }

    // Every status the audio sheet has shown since the last drop, read between the sheet's own ticks so
    // that a short phase is not missed by a client polling a loaded machine.
    void timerCallback() override
    {
        if (auto* sheet = editor->audioSheet.get())
            if (const auto text = sheet->statusLabel.getText(); statuses.isEmpty() || statuses[statuses.size() - 1] != text)
                statuses.add (text);
    }

    juce::StringArray statuses;
    HostPlayHead playHead;
    juce::AudioDeviceManager manager;
    std::unique_ptr<QuorbelProcessor> processor;
    AudioThread audio;
    std::unique_ptr<QuorbelEditor> editor;
    std::unique_ptr<HostWindow> window;
};

// Reads stdin on its own thread and runs each line on the message thread, in order.
class Commands final : public juce::Thread
{
public:
    explicit Commands (Host& h) : juce::Thread ("host commands"), host (h) {}

    void run() override
    {
        std::string line;
        while (! threadShouldExit() && std::getline (std::cin, line))
        {
            juce::WaitableEvent done;
            bool more = true;
            juce::MessageManager::callAsync ([&] { more = host.run (juce::String (line).trim()); done.signal(); });
            done.wait();
            if (! more)
                break;
        }
        juce::MessageManager::callAsync ([] { juce::JUCEApplicationBase::quit(); });
    }

private:
    Host& host;
};

class HostApp final : public juce::JUCEApplicationBase
{
public:
    const juce::String getApplicationName() override { return "QUORBEL test host"; }
    const juce::String getApplicationVersion() override { return "1"; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}
    void suspended() override {}
    void resumed() override {}
    void systemRequestedQuit() override { quit(); }
    void unhandledException (const std::exception*, const juce::String&, int) override {}

    void initialise (const juce::String& arguments) override
    {
        host = std::make_unique<Host> (arguments.contains ("--plugin"),
                                       arguments.contains ("--nodevice") ? Host::Devices::none
                                       : arguments.contains ("--nomidi") ? Host::Devices::noMidi
                                                                         : Host::Devices::host);
        commands = std::make_unique<Commands> (*host);
        commands->startThread();
        std::cout << "ready" << std::endl;
    }

    void shutdown() override
    {
        commands->stopThread (100);
        host.reset();
    }

private:
    std::unique_ptr<Host> host;
    std::unique_ptr<Commands> commands;
};

} // namespace

START_JUCE_APPLICATION (HostApp)
