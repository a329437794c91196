/*
 * Feeds each block's MIDI to the take recorder and runs the two players, and in the app plays and
 * records live input against a click. processBlock reads the playhead, publishes the position in
 * atomics and then takes one of two ways: with the app's click running, playIn sounds the notes
 * through synth and hands them to capture; otherwise capture gets the host's MIDI and the players
 * follow. The song functions share the loaded song under songLock and its settings under
 * settingsLock. prepareToPlay has to come before the first block, as it reserves the room that
 * playIn writes into.
 */
#include "PluginProcessor.h"

#include "MidiRoom.h"

#include <cmath>

namespace
{
const char* const kName = "QUORBEL by OSTREL";
const char* const kProgramName = "QUORBEL";

// Room for the MIDI of one PLAY IN block, some thousand short events.
constexpr int kPlayInBytes = 16384;

// Every processor alive in this process, so that two instances never keep one library entry.
juce::Array<QuorbelProcessor*>& live()
{
    static juce::Array<QuorbelProcessor*> processors;
    return processors;
}

// Hold this lock around every use of live(): instances may come and go on different threads while
// claimSongId walks the list. Where a settingsLock is needed too, this one is taken first.
juce::CriticalSection& liveLock()
{
    static juce::CriticalSection lock;
    return lock;
}
} // namespace

// The buses are chosen before the base class exists, from the wrapper that is creating the instance.
juce::AudioProcessor::BusesProperties QuorbelProcessor::busesForWrapper()
{
    const auto wrapper = juce::PluginHostType::getPluginLoadedAs();
    const auto stereo = juce::AudioChannelSet::stereo();

    if (wrapper == wrapperType_Standalone)
        return BusesProperties().withOutput ("Output", stereo, true);
    if (wrapper == wrapperType_AudioUnit)
        return BusesProperties();
    return BusesProperties().withInput ("Input", stereo, true).withOutput ("Output", stereo, true);
}

QuorbelProcessor::QuorbelProcessor()
    : juce::AudioProcessor (busesForWrapper())
{
    const juce::ScopedLock sl (liveLock());
    live().add (this);
}

QuorbelProcessor::~QuorbelProcessor()
{
    // Removal happens in the destructor's body, before the members go, so claimSongId in another
    // instance cannot lock a settingsLock that no longer exists.
    const juce::ScopedLock sl (liveLock());
    live().removeFirstMatchingValue (this);
}

bool QuorbelProcessor::isApp() const noexcept
{
    return wrapperType == wrapperType_Standalone;
}

//==============================================================================
const juce::String QuorbelProcessor::getName() const       { return kName; }
double QuorbelProcessor::getTailLengthSeconds() const       { return 0.0; }
bool QuorbelProcessor::acceptsMidi() const                  { return true; }
bool QuorbelProcessor::producesMidi() const                 { return true; }
bool QuorbelProcessor::isMidiEffect() const                 { return ! isApp(); }
bool QuorbelProcessor::hasEditor() const                    { return true; }
int QuorbelProcessor::getNumPrograms()                      { return 1; }
int QuorbelProcessor::getCurrentProgram()                   { return 0; }
void QuorbelProcessor::setCurrentProgram (int)              {}
const juce::String QuorbelProcessor::getProgramName (int)   { return kProgramName; }
void QuorbelProcessor::changeProgramName (int, const juce::String&) {}
void QuorbelProcessor::releaseResources()                   {}

void QuorbelProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    const double rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    capture.sampleRate = rate;
    synth.prepare (rate);
    player.prepare (sampleRate, maximumExpectedSamplesPerBlock);
    preview.prepare (sampleRate, maximumExpectedSamplesPerBlock);

    playedIn.ensureSize (kPlayInBytes);
    afterCountIn.ensureSize (kPlayInBytes);
}

bool QuorbelProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    const auto in = layouts.getMainInputChannelSet();

    // Without an output there may be no input either. Otherwise the input is absent or equal to
    // the output: stereo to stereo passes, stereo to mono is refused.
    if (out.size() == 0)
        return in.size() == 0;
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;
    return in.size() == 0 || in == out;
}

//==============================================================================
void QuorbelProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;
    const int numSamples = buffer.getNumSamples();
    blocks.fetch_add (1, std::memory_order_relaxed);

    const int firstSilent = getTotalNumInputChannels();
    const int end = juce::jmin (buffer.getNumChannels(), getTotalNumOutputChannels());
    // Output channels with no matching input may arrive with leftover contents, so they are
    // silenced; with one input and two outputs only channel 1 is cleared.
    for (int channel = firstSilent; channel < end; ++channel)
        buffer.clear (channel, 0, numSamples);

    constexpr double none = std::numeric_limits<double>::quiet_NaN();
    bool playing = false;
    double recorderPosition = -1.0, ppq = none, seconds = none, tempo = 0.0;
    int num = 0, den = 0;

    if (auto* head = getPlayHead())
    {
        if (const auto position = head->getPosition())
        {
            hostSeen.store (true);
            playing = position->getIsPlaying();
            if (const auto quarters = position->getPpqPosition())
                recorderPosition = ppq = *quarters;
            seconds = position->getTimeInSeconds().orFallback (none);
            tempo = position->getBpm().orFallback (0.0);
            if (const auto signature = position->getTimeSignature())
            {
                num = signature->numerator;
                den = signature->denominator;
            }
        }
    }

    hostPlaying.store (playing);
    hostPpq.store (ppq);
    hostSeconds.store (seconds);

    if (isApp() && synth.clickOn.load())
    {
        buffer.clear();
        if (beatBoxActive.load())
            synth.process ({}, buffer, false);   // a beat-box take hears only the click
        else
            playIn (buffer, midi);
        return;
    }

    capture.process (midi, numSamples, recorderPosition, tempo, num, den);

    if (isApp())
    {
        // The app starts from silence, while in a host the passing audio is still in the buffer
        // when the players run. Only the app hands the player its synth.
        buffer.clear();
        player.process (buffer, &synth);
        preview.process (buffer, nullptr);
    }
    else if (getTotalNumOutputChannels() > 0)
    {
        player.process (buffer, nullptr);
        preview.process (buffer, nullptr);
    }
}

void QuorbelProcessor::playIn (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi)
{
    // The drum kit sounds and records everything played on channel 10.
    const bool drums = synth.instrument.load() == PlayInSynth::drumKit;
    const int drumChannel = PlayInSynth::channelOfKind (PlayInSynth::drumKit);
    playedIn.clear();
    for (const auto event : midi)
    {
        const int type = event.data[0] & 0xf0;
        // The range takes in note-off, note-on, key pressure and controllers, whose low four bits
        // hold the channel counted from 0. Channel 10 is written as 9, so a note-on 0x90 goes out
        // as 0x99; program changes and pitch bends keep their channel.
        if (drums && type >= 0x80 && type <= 0xb0)
        {
            juce::uint8 moved[3] = { (juce::uint8) (type | (drumChannel - 1)), 0, 0 };
            const int size = juce::jmin (event.numBytes, 3);
            for (int i = 1; i < size; ++i)
                moved[i] = event.data[i];
            MidiRoom::add (playedIn, kPlayInBytes, moved, size, event.samplePosition);
        }
        else
        {
            // What does not fit in the room reserved by prepareToPlay is neither heard nor recorded.
            MidiRoom::add (playedIn, kPlayInBytes, event.data, event.numBytes, event.samplePosition);
        }
    }

    // Notes are stamped from the beat at the block's first sample, which the click published last.
    const double start = synth.beatNow.load();
    // This call advances beatNow, so start must be read before it and end after it; the pair gives
    // the beats this block spans.
    synth.process (playedIn, buffer, false);
    const double end = synth.beatNow.load();

    const int numSamples = buffer.getNumSamples();
    const double bpm = synth.clickBpm.load();
    const int bar = synth.beatsPerBar.load();
    // Written as a negated test so that a NaN end returns too. A negative end means the count-in
    // fills the whole block: its notes have sounded but are not recorded.
    if (! (end >= 0.0) || ! std::isfinite (start))
        return;

    if (start >= 0.0)
    {
        capture.process (playedIn, numSamples, start, bpm, bar, 4);
        return;
    }

    // The count-in ends inside this block: what was played from beat 0 on is recorded.
    const double samplesPerBeat = numSamples / (end - start);
    // Rounding up keeps the first recorded sample at or after beat 0. With 512 samples from beat
    // -0.015625 to 0.015625 a beat is 16384 samples and first is 256; an event at sample 300 moves
    // to 44 and the recorder starts at beat 0.
    const int first = juce::jlimit (0, numSamples, (int) std::ceil (-start * samplesPerBeat));
    afterCountIn.clear();
    afterCountIn.addEvents (playedIn, first, numSamples - first, -first);
    capture.process (afterCountIn, numSamples - first, juce::jmax (0.0, start + first / samplesPerBeat), bpm, bar, 4);
}

//==============================================================================
OstrelChart::Song QuorbelProcessor::currentSong() const
{
    {
        const juce::ScopedLock sl (songLock);
        if (hasLoadedSong)
            return loadedSong;
    }
    return capture.takeSong();
}

ChartTake QuorbelProcessor::getTake() const
{
    const juce::ScopedLock sl (songLock);
    return hasLoadedSong ? loadedTake : ChartTake();
}

void QuorbelProcessor::setLoadedSong (const OstrelChart::Song& song, const ChartTake& take)
{
    const juce::ScopedLock sl (songLock);
    loadedSong = song;
    loadedTake = take;
    // A song without parts is stored but not shown, so currentSong keeps answering with the
    // recorder's song.
    hasLoadedSong = ! song.tracks.isEmpty();
}

void QuorbelProcessor::clearLoadedSong()
{
    {
        const juce::ScopedLock sl (songLock);
        loadedSong = {};
        loadedTake = {};
        hasLoadedSong = false;
    }

    const juce::ScopedLock sl (settingsLock);
    file.clear();
    midiPath.clear();
}

void QuorbelProcessor::dropSongSettings()
{
    const juce::ScopedLock sl (settingsLock);
    overrides = juce::ValueTree ("OVERRIDES");
    meta.edits.clear();
    meta.grid.clear();
    meta.meters.clear();
    meta.transpose = 0;
    meta.bpm = 0.0;
    webOnly = juce::var();
}

void QuorbelProcessor::endTake()
{
    synth.stopClick();
    capture.arm (false);
}

void QuorbelProcessor::claimSongId (const juce::String& id)
{
    // Held until songId is set, so two instances cannot both find an id free and take it. The
    // caller must not hold its own settingsLock: another instance could be in here, holding this
    // lock and waiting for that one.
    const juce::ScopedLock sl (liveLock());

    bool held = false;
    for (auto* other : live())
    {
        if (other != this)
        {
            const juce::ScopedLock otherSettings (other->settingsLock);
            held = held || (id.isNotEmpty() && other->songId == id);
        }
    }

    const juce::ScopedLock settings (settingsLock);
    songId = held ? juce::String() : id;
}
