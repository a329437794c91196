#pragma once

// "test room": an audio device type whose one device is stepped by the test. What comes in is what
// went out a set number of samples earlier at a set gain (the speakers heard by the microphone), plus
// the player's mouth sounds placed against the first click the room put out, plus noise.

#include "BeatBoxTake.h"
#include "PluginProcessor.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <random>
#include <vector>

struct Room
{
    int latency = 2048;              // samples from the output to the input
    float gain = 0.25f;              // level of the output in the input; 0 for headphones
    float noise = 0.0005f;           // RMS of the noise in the input
    bool hasInput = true;
    juce::String openError;          // refuses to open with inputs when set
    std::vector<float> mouth;        // stream 0 is where the player hears the first click
    int64_t firstClick = -1;         // first sounding output sample
    std::vector<float> out;          // everything the room put out, channel 1
    juce::AudioIODeviceCallback* callback = nullptr;
    juce::AudioIODevice* device = nullptr;
    int blockSize = 512;
    std::mt19937 rng { 7 };

    // Runs the device for about that many samples in whole blocks; false when it is not running.
    bool step (int64_t samples)
    {
        if (callback == nullptr)
            return false;
        const int n = blockSize;
        juce::AudioBuffer<float> in (2, n), o (2, n);
        std::normal_distribution<float> hiss (0.0f, noise);
        for (int64_t done = 0; done < samples; done += n)
        {
            const auto at = static_cast<int64_t> (out.size());
            for (int i = 0; i < n; ++i)
            {
                const auto t = at + i;
                float v = noise > 0.0f ? hiss (rng) : 0.0f;
                if (t - latency >= 0 && t - latency < at)
                    v += gain * out[static_cast<size_t> (t - latency)];
                if (firstClick >= 0)
                {
                    const auto m = t - firstClick - latency;
                    if (m >= 0 && m < static_cast<int64_t> (mouth.size()))
                        v += mouth[static_cast<size_t> (m)];
                }
                in.setSample (0, i, v);
                in.setSample (1, i, v);
            }
            o.clear();
            const auto inputs = device->getActiveInputChannels();
            const float* ins[2] {};
            int numIns = 0;
            for (int c = 0; c < 2; ++c)
                if (inputs[c])
                    ins[numIns++] = in.getReadPointer (c);
            float* outs[2] { o.getWritePointer (0), o.getWritePointer (1) };
            callback->audioDeviceIOCallbackWithContext (ins, numIns, outs, 2, n, {});
            for (int i = 0; i < n; ++i)
            {
                const float s = o.getSample (0, i);
                if (firstClick < 0 && s != 0.0f)
                    firstClick = at + i;
                out.push_back (s);
            }
        }
        return true;
    }
};

class TestRoomDevice : public juce::AudioIODevice
{
public:
    explicit TestRoomDevice (Room& r) : juce::AudioIODevice ("test room", "test room"), room (r) {}
    ~TestRoomDevice() override { close(); }

    juce::StringArray getOutputChannelNames() override { return { "out 1", "out 2" }; }
    juce::StringArray getInputChannelNames() override
    {
        return room.hasInput ? juce::StringArray { "in 1", "in 2" } : juce::StringArray();
    }
    juce::Array<double> getAvailableSampleRates() override { return { 44100.0, 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 256, 512, 1024 }; }
    int getDefaultBufferSize() override { return 512; }

    juce::String open (const juce::BigInteger& ins, const juce::BigInteger& outs, double sampleRate, int bufferSize) override
    {
        if (ins.countNumberOfSetBits() > 0 && room.openError.isNotEmpty())
            return room.openError;
        inputs = ins;
        inputs.setRange (getInputChannelNames().size(), 64, false);
        outputs = outs;
        outputs.setRange (2, 64, false);
        rate = sampleRate > 0 ? sampleRate : 44100.0;
        block = bufferSize > 0 ? bufferSize : 512;
        room.blockSize = block;
        room.device = this;
        opened = true;
        return {};
    }
    void close() override
    {
        stop();
        opened = false;
    }
    bool isOpen() override { return opened; }
    void start (juce::AudioIODeviceCallback* cb) override
    {
        if (cb == nullptr || room.callback != nullptr)
            return;
        cb->audioDeviceAboutToStart (this);
        room.callback = cb;
    }
    void stop() override
    {
        if (auto* cb = room.callback)
        {
            room.callback = nullptr;
            cb->audioDeviceStopped();
        }
    }
    bool isPlaying() override { return room.callback != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return block; }
    double getCurrentSampleRate() override { return rate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return outputs; }
    juce::BigInteger getActiveInputChannels() const override { return inputs; }
    int getOutputLatencyInSamples() override { return room.latency / 2; }
    int getInputLatencyInSamples() override { return room.latency - room.latency / 2; }

private:
    Room& room;
    juce::BigInteger inputs, outputs;
    double rate = 44100.0;
    int block = 512;
    bool opened = false;
};

class TestRoomType : public juce::AudioIODeviceType
{
public:
    explicit TestRoomType (Room& r) : juce::AudioIODeviceType ("test room"), room (r) {}

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool wantInputNames) const override
    {
        return ! wantInputNames || room.hasInput ? juce::StringArray { "test room" } : juce::StringArray();
    }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* d, bool asInput) const override
    {
        return d != nullptr && getDeviceNames (asInput).contains (d->getName()) ? 0 : -1;
    }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String& inputName) override
    {
        return outputName == "test room" || inputName == "test room" ? new TestRoomDevice (room) : nullptr;
    }

private:
    Room& room;
};

// The app's side of the room: the real processor, made as the app's wrapper makes it, played by a
// processor player that is the device manager's first callback, as in the app.
struct Studio
{
    explicit Studio (double rate = 44100.0, int block = 512, bool input = true)
    {
        room.hasInput = input;
        manager.addAudioDeviceType (std::make_unique<TestRoomType> (room));
        manager.setCurrentAudioDeviceType ("test room", true);
        juce::AudioDeviceManager::AudioDeviceSetup s;
        s.outputDeviceName = "test room";
        s.sampleRate = rate;
        s.bufferSize = block;
        s.useDefaultInputChannels = false;
        manager.setAudioDeviceSetup (s, true);
        processor.reset (static_cast<QuorbelProcessor*> (juce::createPluginFilterOfType (juce::AudioProcessor::wrapperType_Standalone).release()));
        player.setProcessor (processor.get());
        manager.addAudioCallback (&player);
    }

    ~Studio()
    {
        manager.removeAudioCallback (&player);
        player.setProcessor (nullptr);
        manager.closeAudioDevice();
    }

    void startClick (const BeatBoxTake::Settings& s)
    {
        processor->beatBoxActive = true;
        processor->synth.startClick (s.bpm, ChartListen::meter (s.meter).pulses, s.countInBars);
    }

    const juce::ScopedJuceInitialiser_GUI gui;
    Room room;
    juce::AudioDeviceManager manager;
    std::unique_ptr<QuorbelProcessor> processor;
    juce::AudioProcessorPlayer player;
};

