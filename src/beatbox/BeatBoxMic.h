#pragma once

// The app's audio input as a beat-box source. A tap added to the app's device manager after the
// processor's player mixes the input to mono into a lock-free ring on the device thread, notes trouble
// (overflow, a device stop or restart) and, at the first block with the click running, where the click
// clock's 0 falls in the microphone stream. Every other operation runs on the message thread.

#include "BeatBoxSource.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class PlayInSynth;

class BeatBoxMic : public BeatBoxSource
{
public:
    class Tap : public juce::AudioIODeviceCallback
    {
    public:
        // The ring holds `seconds` at the given rate (a fixed size when the rate is unknown).
        Tap (PlayInSynth& clickSynth, double deviceRate, double seconds = 6.0);
        ~Tap() override;

        void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                               int numOutputs, int numSamples,
                                               const juce::AudioIODeviceCallbackContext& context) override;
        void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
        void audioDeviceStopped() override;

        PlayInSynth* synth;
        const int capacity;
        std::atomic<int> readIndex { 0 }, writeIndex { 0 };
        std::vector<float> ring;
        std::atomic<double> sampleRate { 0.0 };
        std::atomic<int> latencySamples { 0 };
        std::atomic<int> starts { 0 };
        std::atomic<bool> stopped { false }, overrun { false }, heard { false }, zeroKnown { false };
        std::atomic<double> zero { 0.0 };
        int64_t delivered = 0;
    };

    explicit BeatBoxMic (PlayInSynth& clickSynth);
    ~BeatBoxMic() override;

    // Opens the input of the device that runs the app's output on that manager; null means the plug-in,
    // which has none. Empty on success, else a sentence for the user; a failed opening leaves the setup
    // as it found it.
    juce::String open (juce::AudioDeviceManager* deviceManager);

    double rate() const override;
    int read (float* dst, int max) override;
    std::optional<double> clockZero() const override;
    double roundTrip() const override;
    juce::String problem() const override;
    bool heardSound() const override;
    double streamSeconds() const override;
    void close() override;

    static constexpr const char* notInApp = "BEAT BOX listens in the QUORBEL app.";
    static constexpr const char* noMicrophone = "No microphone found. Choose one in Options, Audio/MIDI Settings.";
    static constexpr const char* fellBehind = "The computer fell behind the microphone. Try again with fewer apps open.";
    static constexpr const char* deviceChanged = "The sound device changed in the middle of the take.";

    juce::AudioDeviceManager* manager = nullptr;
    std::unique_ptr<Tap> tap;
    juce::AudioDeviceManager::AudioDeviceSetup saved;
    bool opened = false;
    int64_t samplesRead = 0;

private:
    void restore();
    PlayInSynth& synth;
};

// Whether the app may use the microphone: 0 granted, 1 refused or restricted, 2 not asked yet. Linux
// asks no permission for its sound devices, so the system's answer is always granted; tests give their
// own state and request.
struct BeatBoxMicAccess
{
    std::function<int()> state;
    // Asks and calls the answer on the message thread, or never.
    std::function<void (std::function<void (bool)>)> request;

    static BeatBoxMicAccess system();
};
