// Loads the built VST3 bundle the way a host does, through the framework's VST3 hosting, headless:
// its identity and buses, MIDI and audio passing through unchanged, a take recorded against the
// host's beats, and the state moved from one instance to another.

#include "PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow")
#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/vst/ivstcomponent.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <gtest/gtest.h>

#include <malloc.h>

namespace
{
juce::File bundle()
{
    // The library sits in <name>.vst3/Contents/<architecture>-linux.
    return juce::File (QUORBEL_VST3_LIBRARY).getParentDirectory().getParentDirectory().getParentDirectory();
}

struct PlayHead : juce::AudioPlayHead
{
    PositionInfo info;
    juce::Optional<PositionInfo> getPosition() const override { return info; }

    void set (double ppq, double bpm, double rate, juce::int64 sample)
    {
        info.setPpqPosition (ppq);
        info.setBpm (bpm);
        info.setTimeSignature (TimeSignature { 4, 4 });
        info.setTimeInSamples (sample);
        info.setTimeInSeconds ((double) sample / rate);
        info.setIsPlaying (true);
    }
};

// The processor inside a loaded instance. The framework's VST3 component answers a private interface
// id with the object that owns its processor; that object keeps the processor right after its
// reference count, which an extra reference shows.
QuorbelProcessor* processorInside (juce::AudioPluginInstance& instance)
{
    struct Visitor : juce::ExtensionsVisitor
    {
        Steinberg::Vst::IComponent* component = nullptr;
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
    } visitor;
    instance.getExtensions (visitor);
    if (visitor.component == nullptr)
        return nullptr;

    // The framework's id for it: two fixed words, then the manufacturer and plug-in codes.
    const Steinberg::TUID iid = INLINE_UID (0x0101ABAB, 0xABCDEF01, 0x486c766e /* Hlvn */, 0x5172626c /* Qrbl */);
    void* holder = nullptr;
    if (visitor.component->queryInterface (iid, &holder) != Steinberg::kResultOk || holder == nullptr)
        return nullptr;

    auto* unknown = static_cast<Steinberg::FUnknown*> (holder);
    const size_t words = juce::jmin ((size_t) 128, malloc_usable_size (holder) / sizeof (juce::uint32));
    std::vector<juce::uint32> before (words), after (words);
    std::memcpy (before.data(), holder, words * sizeof (juce::uint32));
    unknown->addRef();
    std::memcpy (after.data(), holder, words * sizeof (juce::uint32));
    unknown->release();
    unknown->release();

    for (size_t i = 0; i < words; ++i)
    {
        if (after[i] == before[i] + 1)
        {
            const size_t offset = (i * sizeof (juce::uint32) + sizeof (juce::uint32) + 7) & ~(size_t) 7;
            auto* processor = *reinterpret_cast<juce::AudioProcessor**> (static_cast<char*> (holder) + offset);
            if (processor == nullptr || processor->getName() != "QUORBEL by OSTREL")
                return nullptr;
            return static_cast<QuorbelProcessor*> (processor);
        }
    }
    return nullptr;
}

// The plug-in's own state inside the host's: the framework's container around the component's bytes.
juce::ValueTree innerState (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock outer;
    instance.getStateInformation (outer);
    const auto wrapper = juce::AudioProcessor::getXmlFromBinary (outer.getData(), (int) outer.getSize());
    if (wrapper == nullptr || wrapper->getChildByName ("IComponent") == nullptr)
        return {};

    juce::MemoryBlock component;
    component.fromBase64Encoding (wrapper->getChildByName ("IComponent")->getAllSubText());
    const auto xml = juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize());
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}

struct Vst3Host : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::VST3PluginFormat format;
    juce::PluginDescription description;
    PlayHead head;

    void SetUp() override
    {
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, bundle().getFullPathName());
        ASSERT_EQ (types.size(), 1) << bundle().getFullPathName();
        description = *types[0];
    }

    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        juce::String error;
        auto instance = format.createInstanceFromDescription (description, 48000.0, 512, error);
        EXPECT_NE (instance, nullptr) << error;
        if (instance != nullptr)
        {
            instance->setPlayHead (&head);
            instance->prepareToPlay (48000.0, 512);
        }
        return instance;
    }
};
} // namespace

TEST_F (Vst3Host, IdentityAndBuses)
{
    EXPECT_EQ (description.name, "QUORBEL by OSTREL");
    EXPECT_EQ (description.manufacturerName, "Halvane Multimedia");
    EXPECT_EQ (description.version, "1.9.1");
    EXPECT_EQ (description.category, "Instrument|Tools");
    EXPECT_EQ (description.pluginFormatName, "VST3");

    const auto instance = load();
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getName(), "QUORBEL by OSTREL");
    EXPECT_TRUE (instance->acceptsMidi());
    EXPECT_TRUE (instance->producesMidi());

    ASSERT_EQ (instance->getBusCount (true), 1);
    ASSERT_EQ (instance->getBusCount (false), 1);
    EXPECT_EQ (instance->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (instance->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (instance->getBus (true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (instance->getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());

    // No parameters of its own: the framework adds its bypass (and carries MIDI controllers as parameters).
    int bypass = 0;
    for (const auto* parameter : instance->getParameters())
        bypass += parameter->getName (64) == "Bypass" ? 1 : 0;
    EXPECT_EQ (bypass, 1);
}

TEST_F (Vst3Host, MidiAndAudioPassThroughUnchanged)
{
    const auto instance = load();
    ASSERT_NE (instance, nullptr);

    for (int b = 0; b < 8; ++b)
    {
        head.set (b * 512.0 / 24000.0, 120.0, 48000.0, b * 512);

        juce::AudioBuffer<float> buffer (2, 512);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (c, i, 0.5f * std::sin (0.003f * (float) (b * 512 + i) * (float) (c + 1)));
        juce::AudioBuffer<float> sent;
        sent.makeCopyOf (buffer);

        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1 + b % 16, 40 + b, (juce::uint8) (60 + b)), 7 * b);
        midi.addEvent (juce::MidiMessage::noteOff (1 + b % 16, 40 + b, (juce::uint8) 64), 300 + b);
        midi.addEvent (juce::MidiMessage::noteOn (16, 100 - b, (juce::uint8) 127), 511);
        const juce::MidiBuffer sentMidi (midi);

        instance->processBlock (buffer, midi);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ (buffer.getSample (c, i), sent.getSample (c, i)) << b << " " << c << " " << i;

        ASSERT_EQ (midi.getNumEvents(), sentMidi.getNumEvents()) << b;
        for (auto got = midi.begin(), want = sentMidi.begin(); got != midi.end(); ++got, ++want)
        {
            EXPECT_EQ ((*got).samplePosition, (*want).samplePosition) << b;
            EXPECT_EQ ((*got).getMessage().getDescription(), (*want).getMessage().getDescription()) << b;
        }
    }
}

TEST_F (Vst3Host, RecordsATakeAndMovesTheState)
{
    auto first = load();
    ASSERT_NE (first, nullptr);
    auto* processor = processorInside (*first);
    ASSERT_NE (processor, nullptr);

    // Armed with the host at beat 8: 120 BPM at 48 kHz is 24000 samples a beat.
    processor->capture.arm (true);
    head.set (8.0, 120.0, 48000.0, 192000);
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    first->processBlock (buffer, midi);

    head.set (8.0 + 512.0 / 24000.0, 120.0, 48000.0, 192512);
    midi.clear();
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 1920 - 512);
    first->processBlock (buffer, midi);

    head.set (8.0 + 1024.0 / 24000.0, 120.0, 48000.0, 193024);
    midi.clear();
    midi.addEvent (juce::MidiMessage::noteOn (10, 36, (juce::uint8) 120), 0);
    first->processBlock (buffer, midi);
    processor->capture.arm (false);

    const auto state = innerState (*first);
    ASSERT_TRUE (state.hasType ("QUORBEL"));
    const auto capture = state.getChildWithName ("CAPTURE");
    EXPECT_EQ (capture["bpm"].toString(), "120.0");
    EXPECT_EQ (capture["sigNum"].toString(), "4");
    EXPECT_EQ (capture["sigDen"].toString(), "4");
    EXPECT_EQ (capture["notes"].toString(), "60,100,0,8.0000,0.0800;36,120,9,8.0427,0.2500;");

    // The whole state, through the host's own bytes, into a second instance.
    juce::MemoryBlock hostState;
    first->getStateInformation (hostState);
    auto second = load();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (hostState.getData(), (int) hostState.getSize());

    const auto moved = innerState (*second);
    EXPECT_TRUE (moved.isEquivalentTo (state)) << moved.toXmlString() << state.toXmlString();
}

namespace
{
// A host's state for the instance whose component part (the plug-in's bytes and the framework's
// private-data trailer) is replaced by the given bytes.
juce::MemoryBlock withComponentBytes (juce::AudioPluginInstance& instance, const juce::MemoryBlock& bytes)
{
    juce::MemoryBlock outer;
    instance.getStateInformation (outer);
    auto wrapper = juce::AudioProcessor::getXmlFromBinary (outer.getData(), (int) outer.getSize());
    juce::MemoryBlock forged;
    if (wrapper == nullptr || wrapper->getChildByName ("IComponent") == nullptr)
        return forged;

    auto* component = wrapper->getChildByName ("IComponent");
    component->deleteAllTextElements();
    component->addTextElement (bytes.toBase64Encoding());
    juce::AudioProcessor::copyXmlToBinary (*wrapper, forged);
    return forged;
}

// The plug-in's own state with the given title, followed by a trailer of the framework's layout:
// eight zero bytes, the private data, its stated size and the marker text.
juce::MemoryBlock stateWithTrailer (const juce::String& title, const juce::MemoryBlock& privateData, juce::uint64 statedSize)
{
    juce::ValueTree tree ("QUORBEL");
    tree.setProperty ("title", title, nullptr);
    juce::MemoryBlock bytes;
    juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), bytes);

    juce::MemoryOutputStream out;
    out.write (bytes.getData(), bytes.getSize());
    out.writeInt64 (0);
    out.write (privateData.getData(), privateData.getSize());
    out.writeInt64 ((juce::int64) statedSize);
    out << "JUCEPrivateData";
    return out.getMemoryBlock();
}
} // namespace

TEST_F (Vst3Host, SurvivesAStateWithAForgedTrailer)
{
    auto source = load();
    ASSERT_NE (source, nullptr);

    // Private data as the framework writes it, and forged: a binary tree that claims two billion
    // children, and one nested far deeper than any stack.
    juce::MemoryOutputStream genuine;
    juce::ValueTree bypass ("JUCEPrivateData");
    bypass.setProperty ("Bypass", false, nullptr);
    bypass.writeToStream (genuine);

    juce::MemoryOutputStream manyChildren;
    manyChildren << "JUCEPrivateData";
    manyChildren.writeByte (0);
    manyChildren.writeCompressedInt (0);
    manyChildren.writeCompressedInt (0x7fffffff);

    juce::MemoryOutputStream deep;
    for (int i = 0; i < 200000; ++i)
    {
        deep << "a";
        deep.writeByte (0);
        deep.writeCompressedInt (0);
        deep.writeCompressedInt (1);
    }

    struct Case { const char* name; juce::MemoryBlock privateData; juce::uint64 statedSize; };
    const juce::MemoryBlock none;
    const Case cases[] = {
        { "genuine", genuine.getMemoryBlock(), genuine.getDataSize() },
        { "size beyond the state", none, 0x7fffffffffffffffULL },
        { "size of all ones", none, ~0ULL },
        { "size one more than there is", genuine.getMemoryBlock(), genuine.getDataSize() + 200 },
        { "two billion children", manyChildren.getMemoryBlock(), manyChildren.getDataSize() },
        { "deep nesting", deep.getMemoryBlock(), deep.getDataSize() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto target = load();
        ASSERT_NE (target, nullptr);

        const auto state = withComponentBytes (*source, stateWithTrailer (c.name, c.privateData, c.statedSize));
        ASSERT_GT (state.getSize(), 0u);
        target->setStateInformation (state.getData(), (int) state.getSize());

        // The instance lives on and read the plug-in's own part of the state.
        EXPECT_EQ (innerState (*target)["title"].toString(), c.name);
    }
}
