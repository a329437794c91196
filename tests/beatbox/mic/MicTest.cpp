// The microphone tap on a real device manager with the real processor playing the click: the "test
// room" device hears its own output after a set latency, the player's mouth sounds and noise.

#include "BeatBoxMic.h"
#include "BeatBoxTake.h"
#include "TakeMaker.h"
#include "TestRoom.h"

#include <gtest/gtest.h>

#include <map>

namespace
{

using Setup = juce::AudioDeviceManager::AudioDeviceSetup;

// Output channels are left out of the comparison, so two setups that differ only there still count
// as equal.
bool sameInput (const Setup& a, const Setup& b)
{
    return a.inputDeviceName == b.inputDeviceName && a.inputChannels == b.inputChannels
           && a.useDefaultInputChannels == b.useDefaultInputChannels && a.outputDeviceName == b.outputDeviceName
           && a.sampleRate == b.sampleRate && a.bufferSize == b.bufferSize;
}

BeatBoxTake::Settings fourFour()
{
    // At 100 BPM a beat lasts 0.6 s, so the one bar of count-in takes 2.4 s, which is 105,840
    // samples at 44,100 Hz.
    BeatBoxTake::Settings s;
    s.bpm = 100.0;
    s.meter = "4/4";
    s.countInBars = 1;
    return s;
}

// Plays a take in the room through the tap into a take, as the run does every 30 ms.
void playTake (Studio& studio, BeatBoxMic& mic, BeatBoxTake& take, int64_t length)
{
    std::vector<float> buffer (4096);
    // At 44,100 Hz this is 1,323 samples, which the room rounds up to whole blocks: three of 512,
    // or 1,536 samples a pass.
    const auto chunk = static_cast<int64_t> (mic.rate() * 0.03);
    // The length is counted from the first click, and firstClick is -1 until one sounds, so the
    // loop has to wait for it before the size test means anything.
    while (studio.room.firstClick < 0 || static_cast<int64_t> (studio.room.out.size()) < studio.room.firstClick + length)
    {
        ASSERT_TRUE (studio.room.step (chunk));
        if (const auto zero = mic.clockZero())
            take.clickStarted (*zero);
        // One read stops at 4,096 samples, so reading goes on until it gives 0. The take then has
        // the whole stream before finish is called.
        for (int n = mic.read (buffer.data(), 4096); n > 0; n = mic.read (buffer.data(), 4096))
            take.push (buffer.data(), n);
    }
    take.finish();
}

} // namespace

TEST (Mic, OpensTheInputOfTheOutputDeviceAndGivesTheSetupBack)
{
    Studio studio;
    const auto before = studio.manager.getAudioDeviceSetup();
    BeatBoxMic mic (studio.processor->synth);
    // Rate and round trip are 0 until a device is open, so code that needs either has to open the
    // mic first.
    EXPECT_EQ (mic.rate(), 0.0);
    EXPECT_EQ (mic.roundTrip(), 0.0);
    ASSERT_EQ (mic.open (&studio.manager), juce::String());
    const auto during = studio.manager.getAudioDeviceSetup();
    EXPECT_EQ (during.inputDeviceName, "test room");
    EXPECT_EQ (studio.manager.getCurrentAudioDevice()->getActiveInputChannels().countNumberOfSetBits(), 2);
    EXPECT_EQ (mic.rate(), 44100.0);
    // The device reports half of its 2,048 samples of latency as output and half as input, and the
    // round trip is their sum, about 46 ms.
    EXPECT_DOUBLE_EQ (mic.roundTrip(), 2048.0 / 44100.0);
    EXPECT_EQ (mic.streamSeconds(), 0.0);
    mic.close();
    EXPECT_TRUE (sameInput (studio.manager.getAudioDeviceSetup(), before));
    mic.close();
    EXPECT_TRUE (sameInput (studio.manager.getAudioDeviceSetup(), before));
}

TEST (Mic, OpeningRefusalsLeaveTheSetupAsItWas)
{
    {
        Studio studio;
        BeatBoxMic mic (studio.processor->synth);
        EXPECT_EQ (mic.open (nullptr), "BEAT BOX listens in the QUORBEL app.");
    }
    {
        // A room without inputs lists no input device names, yet its output opens as usual.
        Studio studio (44100.0, 512, false);
        const auto before = studio.manager.getAudioDeviceSetup();
        BeatBoxMic mic (studio.processor->synth);
        EXPECT_EQ (mic.open (&studio.manager), "No microphone found. Choose one in Options, Audio/MIDI Settings.");
        EXPECT_TRUE (sameInput (studio.manager.getAudioDeviceSetup(), before));
    }
    {
        Studio studio;
        // The room refuses only an open that asks for input channels, so the output-only setup can
        // still be put back after the failure.
        studio.room.openError = "the card is busy";
        const auto before = studio.manager.getAudioDeviceSetup();
        BeatBoxMic mic (studio.processor->synth);
        EXPECT_EQ (mic.open (&studio.manager), "The microphone could not be opened: the card is busy.");
        EXPECT_TRUE (sameInput (studio.manager.getAudioDeviceSetup(), before));
        EXPECT_FALSE (mic.opened);
    }
}

TEST (Mic, ClockZeroIsTheFirstClickSampleAndStaysPut)
{
    for (const auto& [rate, block] : { std::pair { 44100.0, 256 }, std::pair { 48000.0, 1024 } })
    {
        SCOPED_TRACE (block);
        Studio studio (rate, block);
        BeatBoxMic mic (studio.processor->synth);
        ASSERT_EQ (mic.open (&studio.manager), juce::String());
        // Seven blocks pass before the click is started, so the expected zero is well above 0 and
        // cannot be mistaken for the start of the stream.
        studio.room.step (block * 7);
        EXPECT_FALSE (mic.clockZero().has_value());
        studio.startClick (fourFour());
        studio.room.step (block * 5);
        ASSERT_TRUE (mic.clockZero().has_value());
        EXPECT_EQ (*mic.clockZero(), static_cast<double> (studio.room.firstClick));
        // At 0.6 s a beat, another second holds at least one more click, which must not move the
        // zero.
        studio.room.step (static_cast<int64_t> (rate));
        EXPECT_EQ (*mic.clockZero(), static_cast<double> (studio.room.firstClick));
    }
}

TEST (Mic, ATakeThroughTheRoomLandsOnTheScoredSixteenths)
{
    struct Case
    {
        const char* name;
        float gain;        // 0: headphones, the click is not heard
        int latency;
    };
    for (const auto& c : { Case { "speakers", 0.3f, 2100 }, Case { "headphones", 0.0f, 1500 } })
    {
        SCOPED_TRACE (c.name);
        Studio studio;
        studio.room.gain = c.gain;
        studio.room.latency = c.latency;
        const auto settings = fourFour();
        takemaker::Plan plan;
        plan.bpm = settings.bpm;
        plan.bars = 2;
        // Zero and delay stay 0 because the room itself places the mouth sounds at the first click
        // plus its latency.
        plan.zero = 0.0;
        plan.delay = 0.0;
        plan.seed = 21;
        const auto score = takemaker::drawScore (plan);
        studio.room.mouth = takemaker::renderHits (plan, score);

        BeatBoxMic mic (studio.processor->synth);
        ASSERT_EQ (mic.open (&studio.manager), juce::String());
        // The take needs the rate of the open device, so it is made only after open has succeeded.
        BeatBoxTake take (settings, mic.rate());
        take.latency = mic.roundTrip();
        studio.startClick (settings);
        playTake (studio, mic, take, static_cast<int64_t> (studio.room.mouth.size()) + c.latency);

        if (c.gain > 0.0f)
        {
            ASSERT_TRUE (take.listener.clickOffset.has_value());
            // The ear times a sound by the analysis frame it rises in: within one frame of where it starts.
            EXPECT_NEAR (*take.listener.clickOffset, c.latency / 44100.0, beatbox::Listener::kFrameLength / 44100.0);
        }
        else
            EXPECT_FALSE (take.listener.clickOffset.has_value());

        std::map<double, int> scored, placed;
        // Sixteenths become beats, so sixteenth 6 is beat 1.5. Quarters of a beat are exact in a
        // double, which lets both maps be matched by key.
        for (const auto& h : score)
            scored[h.sixteenth * 0.25] = h.note;
        for (const auto& n : take.notes)
            placed[n.startBeat] = n.pitch;
        ASSERT_EQ (placed.size(), scored.size());
        int right = 0;
        for (const auto& [beat, note] : scored)
        {
            // This has to hold before placed[beat] is read, since a map adds a missing key when it
            // is indexed.
            ASSERT_EQ (placed.count (beat), 1u) << beat;
            right += placed[beat] == note ? 1 : 0;
        }
        // Each hit must land on its beat, but only 80% need the right sound: of 20 scored beats,
        // 16 are enough.
        EXPECT_GE (right * 10, static_cast<int> (scored.size()) * 8);
    }
}

TEST (Mic, TroubleGivesItsSentence)
{
    {
        SCOPED_TRACE ("device stops");
        Studio studio;
        BeatBoxMic mic (studio.processor->synth);
        ASSERT_EQ (mic.open (&studio.manager), juce::String());
        studio.room.step (4096);
        EXPECT_EQ (mic.problem(), juce::String());
        studio.manager.closeAudioDevice();
        EXPECT_EQ (mic.problem(), "The sound device changed in the middle of the take.");
    }
    {
        SCOPED_TRACE ("device restarts");
        Studio studio;
        BeatBoxMic mic (studio.processor->synth);
        ASSERT_EQ (mic.open (&studio.manager), juce::String());
        auto s = studio.manager.getAudioDeviceSetup();
        s.bufferSize = 1024;
        // A new buffer size makes the manager reopen the device. The stream goes on afterwards,
        // but it is no longer the one the take began with.
        studio.manager.setAudioDeviceSetup (s, false);
        EXPECT_EQ (mic.problem(), "The sound device changed in the middle of the take.");
    }
    for (const double rate : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE ("a consumer that stalls");
        Studio studio (rate, 512);
        BeatBoxMic mic (studio.processor->synth);
        ASSERT_EQ (mic.open (&studio.manager), juce::String());
        // Just under six seconds may wait unread. The read below empties that backlog, so the 6.1
        // seconds that follow overrun the buffer by themselves.
        studio.room.step (static_cast<int64_t> (rate * 5.9));
        EXPECT_EQ (mic.problem(), juce::String());
        std::vector<float> all (static_cast<size_t> (rate * 7));
        EXPECT_GE (mic.read (all.data(), static_cast<int> (all.size())), static_cast<int> (rate * 5.9));
        EXPECT_EQ (mic.read (all.data(), 4096), 0);
        studio.room.step (static_cast<int64_t> (rate * 6.1));
        EXPECT_EQ (mic.problem(), "The computer fell behind the microphone. Try again with fewer apps open.");
    }
    {
        SCOPED_TRACE ("silence");
        Studio studio;
        studio.room.gain = 0.0f;
        studio.room.noise = 0.0f;
        BeatBoxMic mic (studio.processor->synth);
        ASSERT_EQ (mic.open (&studio.manager), juce::String());
        studio.startClick (fourFour());
        studio.room.step (44100);
        EXPECT_FALSE (mic.heardSound());
        std::vector<float> got (4096);
        EXPECT_EQ (mic.read (got.data(), 4096), 4096);
        // Stream time counts the samples read, not those received: a full second came in, but
        // 4,096 samples are only about 93 ms.
        EXPECT_DOUBLE_EQ (mic.streamSeconds(), 4096.0 / 44100.0);
    }
}
