/*
 * Records the app's sound input through a ring with one writer and one reader: the device thread
 * fills it in the Tap callback and the message thread empties it with read(). Opening saves the
 * device setup, switches the input on, then attaches the tap; closing detaches the tap first and
 * then puts the input settings back. The device thread reports through atomics alone, and its
 * trouble flags stay set once raised, so a slow poll still sees them. The tap outlives close(), so
 * samples left in the ring can still be read.
 */
#include "BeatBoxMic.h"

#include "PlayInSynth.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int fallbackCapacity = 262144;

int capacityFor (double rate, double seconds)
{
    // The extra slot is the one the ring always leaves empty, since equal indices mean empty and
    // not full. At 48000 Hz and 6 seconds this gives 288001.
    return rate > 0.0 ? static_cast<int> (std::ceil (rate * seconds)) + 1 : fallbackCapacity;
}
} // namespace

BeatBoxMic::Tap::Tap (PlayInSynth& clickSynth, double deviceRate, double seconds)
    : synth (&clickSynth), capacity (capacityFor (deviceRate, seconds)), ring (static_cast<size_t> (capacity), 0.0f)
{
}

BeatBoxMic::Tap::~Tap() = default;

void BeatBoxMic::Tap::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                                        int numOutputs, int numSamples,
                                                        const juce::AudioIODeviceCallbackContext&)
{
    // The tap plays nothing, but the output buffers may hold leftovers on entry, so they have to
    // be cleared or that would be heard.
    for (int c = 0; c < numOutputs; ++c)
        if (outputs[c] != nullptr)
            std::fill (outputs[c], outputs[c] + numSamples, 0.0f);

    int live = 0;
    for (int c = 0; c < numInputs; ++c)
        live += inputs[c] != nullptr ? 1 : 0;
    // The mono mix is the mean of the channels that are present: 0.4 and 0.2 give 0.3. With none
    // present the gain is 0 and silence is written, which keeps the stream's timing.
    const float gain = live > 0 ? 1.0f / static_cast<float> (live) : 0.0f;

    const int r = readIndex.load (std::memory_order_acquire);
    const int w = writeIndex.load (std::memory_order_relaxed);
    // With capacity 8, read index 2 and write index 5, the difference of -3 becomes 5 and then 4
    // after the reserved slot. Equal indices give 7, an empty ring.
    int free = r - w;
    if (free <= 0)
        free += capacity;
    free -= 1;
    // When the ring is nearly full the end of the block is dropped, not older samples the reader
    // may be copying. The overrun flag then makes problem() report it, as the stream now has a
    // gap.
    const int toWrite = std::min (free, std::max (0, numSamples));
    if (toWrite < numSamples)
        overrun.store (true);

    bool any = false;
    for (int i = 0; i < toWrite; ++i)
    {
        float sum = 0.0f;
        for (int c = 0; c < numInputs; ++c)
            if (inputs[c] != nullptr)
                sum += inputs[c][i];
        const float v = gain * sum;
        any = any || v != 0.0f;
        ring[static_cast<size_t> ((w + i) % capacity)] = v;
    }
    // The release store comes after the samples are written, so a reader that sees the new index
    // also sees the data behind it.
    writeIndex.store ((w + toWrite) % capacity, std::memory_order_release);
    if (any)
        heard.store (true);

    if (! zeroKnown.load (std::memory_order_relaxed) && synth->clickOn.load (std::memory_order_acquire))
    {
        // The end of this block in the stream, less the samples the click has counted, is where
        // its 0 lies. With 96000 delivered, a block of 512 and a click count of 512, that is
        // 96000. This relies on the click having been rendered before the tap runs. The value is
        // stored before its flag, so clockZero() cannot read it too early.
        zero.store (static_cast<double> (delivered + numSamples) - synth->clickSampleCount.load());
        zeroKnown.store (true, std::memory_order_release);
    }
    // Counts whole blocks, dropped samples included, so it stays a position in the device's
    // stream.
    delivered += numSamples;
}

void BeatBoxMic::Tap::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    const double sr = device->getCurrentSampleRate();
    latencySamples.store (device->getInputLatencyInSamples() + device->getOutputLatencyInSamples());
    sampleRate.store (sr);
    // Adding the callback to a running device calls this once, so a count of 2 means the device
    // restarted during the take.
    starts.fetch_add (1);
}

void BeatBoxMic::Tap::audioDeviceStopped()
{
    stopped.store (true);
}

BeatBoxMic::BeatBoxMic (PlayInSynth& clickSynth) : synth (clickSynth)
{
}

BeatBoxMic::~BeatBoxMic()
{
    close();
}

juce::String BeatBoxMic::open (juce::AudioDeviceManager* deviceManager)
{
    if (deviceManager == nullptr)
        return notInApp;
    if (opened)
        return {};

    saved = deviceManager->getAudioDeviceSetup();
    auto* type = deviceManager->getCurrentDeviceTypeObject();
    if (type == nullptr)
        return noMicrophone;
    type->scanForDevices();
    const auto inputs = type->getDeviceNames (true);
    if (inputs.isEmpty())
        return noMicrophone;

    // The input of the device that runs the output keeps click and microphone on one clock.
    auto setup = saved;
    if (inputs.contains (saved.outputDeviceName))
        setup.inputDeviceName = saved.outputDeviceName;
    else
        setup.inputDeviceName = inputs[std::max (0, type->getDefaultDeviceIndex (true))];
    // While this is true the device manager picks the channels itself and ignores the two set
    // below.
    setup.useDefaultInputChannels = false;
    setup.inputChannels.clear();
    setup.inputChannels.setRange (0, 2, true);

    manager = deviceManager;
    // The false keeps this temporary setup from being recorded as the user's own choice of device.
    const auto error = deviceManager->setAudioDeviceSetup (setup, false);
    auto* device = deviceManager->getCurrentAudioDevice();
    if (error.isNotEmpty() || device == nullptr)
    {
        // A failed opening may have taken the output down with it: put the whole setup back.
        deviceManager->setAudioDeviceSetup (saved, false);
        manager = nullptr;
        return juce::String ("The microphone could not be opened: ")
               + (error.isNotEmpty() ? error : juce::String ("no device is running")) + ".";
    }
    // A device can open without an active input, for example when it only plays, so success alone
    // does not prove there is a microphone.
    if (device->getActiveInputChannels().isZero())
    {
        restore();
        manager = nullptr;
        return noMicrophone;
    }

    tap = std::make_unique<Tap> (synth, device->getCurrentSampleRate());
    deviceManager->addAudioCallback (tap.get());
    opened = true;
    return {};
}

void BeatBoxMic::restore()
{
    // Starts from the present setup and puts back only the input fields, so an output chosen
    // during the take is kept.
    auto now = manager->getAudioDeviceSetup();
    now.inputDeviceName = saved.inputDeviceName;
    now.inputChannels = saved.inputChannels;
    now.useDefaultInputChannels = saved.useDefaultInputChannels;
    manager->setAudioDeviceSetup (now, false);
}

double BeatBoxMic::rate() const
{
    return tap != nullptr ? tap->sampleRate.load() : 0.0;
}

int BeatBoxMic::read (float* dst, int max)
{
    if (tap == nullptr || max <= 0)
        return 0;
    const int r = tap->readIndex.load (std::memory_order_relaxed);
    const int w = tap->writeIndex.load (std::memory_order_acquire);
    int available = w - r;
    if (available < 0)
        available += tap->capacity;
    const int n = std::min (available, max);
    // Two copies handle the wrap: with capacity 8, read index 6 and 5 samples wanted, 2 come from
    // the end and 3 from the start. The second copies nothing when there is no wrap.
    const int first = std::min (n, tap->capacity - r);
    std::copy_n (tap->ring.data() + r, first, dst);
    std::copy_n (tap->ring.data(), n - first, dst + first);
    tap->readIndex.store ((r + n) % tap->capacity, std::memory_order_release);
    samplesRead += n;
    return n;
}

std::optional<double> BeatBoxMic::clockZero() const
{
    if (tap == nullptr || ! tap->zeroKnown.load (std::memory_order_acquire))
        return std::nullopt;
    return tap->zero.load();
}

double BeatBoxMic::roundTrip() const
{
    const double r = rate();
    return r > 0.0 ? tap->latencySamples.load() / r : 0.0;
}

juce::String BeatBoxMic::problem() const
{
    if (tap == nullptr)
        return {};
    if (tap->overrun.load())
        return fellBehind;
    if (tap->stopped.load() || tap->starts.load() >= 2)
        return deviceChanged;
    return {};
}

bool BeatBoxMic::heardSound() const
{
    return tap != nullptr && tap->heard.load();
}

double BeatBoxMic::streamSeconds() const
{
    // Measures what read() has handed out, not what the device has delivered.
    const double r = rate();
    return r > 0.0 ? static_cast<double> (samplesRead) / r : 0.0;
}

void BeatBoxMic::close()
{
    if (! opened)
        return;
    opened = false;
    if (manager == nullptr)
        return;
    // Detaching comes before the setup changes, so the device thread is out of the tap and the
    // restart is not counted as trouble.
    manager->removeAudioCallback (tap.get());
    restore();
}

BeatBoxMicAccess BeatBoxMicAccess::system()
{
    return { [] { return 0; }, [] (std::function<void (bool)> answer)
             {
                 // The answer comes through the message queue, after request has returned, so
                 // callers must not expect it inside the call.
                 juce::MessageManager::callAsync ([answer] { if (answer) answer (true); });
             } };
}
