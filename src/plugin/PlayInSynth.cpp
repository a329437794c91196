/*
 * Renders MIDI notes and a metronome click into an audio buffer one sample at a time. Each block
 * first takes any pending release request and any new click start, then every sample handles the
 * events that are due, sums the active voices, adds the click and mixes the result into the
 * buffer. Preparing must come before processing, since it sizes the string loops and computes the
 * drum filter coefficients. The sound kinds share one set of voice fields but use them
 * differently: a phase may be in cycles or radians, and for the guitar it holds the loop length.
 */
#include "PlayInSynth.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;

// Works for a position of any size, because only the distance to the nearest whole cycle counts: 0
// gives -1, 0.25 gives 0 and 0.5 gives 1.
double triangle (double cycles)
{
    return std::abs (2.0 * (cycles - std::floor (cycles + 0.5))) * 2.0 - 1.0;
}

// Moves a position counted in cycles on by hz.
void advance (double& cycles, double hz, double rate)
{
    cycles += hz / rate;
    if (cycles >= 1.0)
        cycles -= 1.0;
}
} // namespace

// For the four kinds this is the inverse of kindOfChannel; an unknown kind goes to channel 1,
// which sounds keys.
int PlayInSynth::channelOfKind (int kind) noexcept
{
    switch (kind)
    {
        case drumKit: return 10;
        case bass:    return 2;
        case guitar:  return 3;
        default:      return 1;
    }
}

int PlayInSynth::kindOfChannel (int channel) noexcept
{
    switch (channel)
    {
        case 10: return drumKit;
        case 2:  return bass;
        case 3:  return guitar;
        default: return keys;
    }
}

void PlayInSynth::prepare (double newSampleRate)
{
    const double rate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    sr = rate;
    sampleRate.store (rate);

    // This bounds the lowest guitar pitch at roughly 30 Hz: at 48000 the loop holds 1604 samples,
    // and pluck shortens longer periods to fit.
    const auto loopLength = (size_t) std::floor (rate / 30.0) + 4;
    for (auto& v : voices)
    {
        v.active = false;
        v.released = false;
        v.delay.assign (loopLength, 0.0f);
        v.delayIndex = 0;
    }

    // The order follows the fields of DrumFilters, and sr must already hold the new rate because
    // coefficientFor reads it.
    drumFilters = { coefficientFor (2500.0), coefficientFor (7000.0), coefficientFor (9000.0),
                    coefficientFor (2500.0), coefficientFor (11000.0), coefficientFor (5000.0),
                    coefficientFor (1800.0) };
}

void PlayInSynth::seedNoise (juce::int64 seed) noexcept
{
    for (size_t i = 0; i < voices.size(); ++i)
        voices[i].random.setSeed (seed + (juce::int64) i);
}

void PlayInSynth::allNotesOff() noexcept
{
    notesOffRequested.store (true, std::memory_order_release);
}

void PlayInSynth::startClick (double bpm, int barLength, int countInBars) noexcept
{
    // At least 1, because clickSample divides by the bar length to find the accent.
    const int bar = std::max (1, barLength);
    const double countIn = (double) bar * std::max (0, countInBars);

    const bool runs = bpm > 0.0 && std::isfinite (bpm);
    const double tempo = runs ? juce::jlimit (kMinClickBpm, kMaxClickBpm, bpm) : bpm;

    clickBpm.store (tempo);
    beatsPerBar.store (bar);
    // At 44100 and 90 bpm a beat lasts 29400 samples; 0 tells clickSample to run no clock.
    samplesPerBeat.store (runs ? sampleRate.load() * 60.0 / tempo : 0.0);
    countInBeats.store (countIn);
    clickSampleCount.store (0.0);
    beatNow.store (-countIn);

    // The audio thread restarts its clock when it sees a new start; clickOn goes last.
    clickStarts.fetch_add (1, std::memory_order_release);
    // The release order makes the values stored above visible to an audio thread that sees the
    // click on. When it was on already, the start counter does the same.
    clickOn.store (true, std::memory_order_release);
}

void PlayInSynth::stopClick() noexcept
{
    // A click that is already sounding still plays out its last samples, because clickSample
    // finishes it with the clock off.
    clickOn.store (false, std::memory_order_release);
    allNotesOff();
}

void PlayInSynth::process (const juce::MidiBuffer& midi, juce::AudioBuffer<float>& buffer, bool byChannel)
{
    // The exchange clears the request, so it acts once. It comes before the block's events, so
    // notes that start in this block are not released by it.
    if (notesOffRequested.exchange (false, std::memory_order_acq_rel))
        releaseAll();

    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    if (numChannels <= 0 || numSamples <= 0)
        return;

    const juce::ScopedNoDenormals noDenormals;

    const bool on = clickOn.load (std::memory_order_acquire);
    const int barLength = std::max (1, beatsPerBar.load (std::memory_order_relaxed));
    const int chosenKind = instrument.load (std::memory_order_relaxed);
    double spb = 0.0, countIn = 0.0;
    if (on)
    {
        const auto starts = clickStarts.load (std::memory_order_acquire);
        if (starts != clickStartSeen)
        {
            clickStartSeen = starts;
            clock = 0.0;
            // No beat has number -1, so beat 0 counts as new and clicks on the first sample.
            lastClickBeat = -1;
        }
        spb = samplesPerBeat.load (std::memory_order_relaxed);
        countIn = countInBeats.load (std::memory_order_relaxed);
    }

    auto* const* out = buffer.getArrayOfWritePointers();
    auto event = midi.cbegin();
    const auto end = midi.cend();

    for (int i = 0; i < numSamples; ++i)
    {
        // An event sounds from its own sample on; one placed at or past the end of the block is
        // not handled.
        for (; event != end && (*event).samplePosition <= i; ++event)
        {
            const auto& e = *event;
            handle (e.data, e.numBytes, byChannel ? -1 : chosenKind);
        }

        double mix = 0.0;
        for (auto& v : voices)
            if (v.active)
                mix += (double) render (v);

        mix += clickSample (on, barLength, spb, countIn);

        // tanh keeps the synth's own part between -1 and 1, so a mix of 1 becomes about 0.72. It
        // is added to what the buffer already holds, so the total can be larger.
        const auto sample = (float) std::tanh (0.9 * mix);
        for (int c = 0; c < numChannels; ++c)
            out[c][i] += sample;
    }

    if (on)
    {
        if (clickStarts.load (std::memory_order_acquire) == clickStartSeen)
            clickSampleCount.store (clock);
        else
            beatNow.store (-countInBeats.load());   // restarted during this block: keep the start's values
    }
}

// chosenKind is the kind for every event, or -1 to take it from the event's channel.
void PlayInSynth::handle (const juce::uint8* data, int size, int chosenKind)
{
    if (size < 2)
        return;

    const int status = data[0];
    // Leaves only channel messages, whose low four bits are the channel from 0: 0x99 is a note-on
    // for channel 10, the drum kit.
    if (status < 0x80 || status >= 0xf0)
        return;

    const bool byChannel = chosenKind < 0;
    const int kind = byChannel ? kindOfChannel ((status & 0x0f) + 1) : chosenKind;
    const int type = status & 0xf0;

    // A note-on with velocity 0 counts as a note-off, as MIDI defines it. Controllers 120 and 123
    // release the voices of every channel, not just the event's own.
    if (type == 0x90 && size >= 3 && data[2] > 0)
        noteOn (data[1] & 0x7f, data[2], kind);
    else if ((type == 0x80 || type == 0x90) && size >= 3)
        noteOff (data[1] & 0x7f, kind, byChannel);
    else if (type == 0xb0 && (data[1] == 120 || data[1] == 123))
        releaseAll();
}

void PlayInSynth::noteOn (int note, int velocity, int kind)
{
    // Without prepared string loops a guitar note cannot sound.
    if (kind == guitar && voices[0].delay.size() < 3)
        return;

    // A repeated note restarts its own voice, except on drums, where hits overlap. Otherwise the
    // first idle voice is taken, and when none is idle nextVoice picks one to cut off in rotation.
    Voice* chosen = nullptr;
    if (kind != drumKit)
        for (auto& v : voices)
            if (v.active && v.note == note && v.kind == kind)
            {
                chosen = &v;
                break;
            }

    if (chosen == nullptr)
        for (auto& v : voices)
            if (! v.active)
            {
                chosen = &v;
                break;
            }

    if (chosen == nullptr)
    {
        chosen = &voices[(size_t) nextVoice];
        nextVoice = (nextVoice + 1) % numVoices;
    }

    auto& v = *chosen;
    v.active = true;
    v.note = note;
    v.kind = kind;
    v.age = 0.0;
    v.released = false;
    v.releaseAge = 0.0;
    // The floor keeps soft notes audible: velocity 1 would give 0.008 and gets 0.05, while 64
    // gives about 0.5.
    v.gain = juce::jlimit (0.05, 1.0, velocity / 127.0);
    v.freq = 440.0 * std::pow (2.0, (note - 69) / 12.0);
    v.cycleA = v.cycleB = v.cycleC = 0.0;
    v.lowA = v.lowB = v.lowC = 0.0;

    if (kind == guitar)
        pluck (v);
}

void PlayInSynth::pluck (Voice& v)
{
    const int size = (int) v.delay.size();
    // One pass of the loop is one period: 440 Hz at 48000 takes 109 samples. The lower limit of 2
    // needs a loop of at least 3, which noteOn checks first.
    const int length = juce::jlimit (2, size - 1, juce::roundToInt (sr / v.freq));

    for (int k = 0; k < length; ++k)
        v.delay[(size_t) k] = (float) (((double) v.random.nextFloat() * 2.0 - 1.0) * v.gain * 0.9);
    std::fill (v.delay.begin() + length, v.delay.end(), 0.0f);

    v.delayIndex = 0;
    v.damping = 0.996f;
    // For a guitar voice this is the loop length that renderGuitar reads, so it must be set after
    // noteOn has zeroed the phases.
    v.cycleA = length;
}

void PlayInSynth::noteOff (int note, int kind, bool byChannel)
{
    // Drums ignore note-offs and ring to their end. Without byChannel the kind is not compared, so
    // a note held while the instrument changes is still released.
    for (auto& v : voices)
        if (v.active && v.note == note && v.kind != drumKit && ! v.released && (! byChannel || v.kind == kind))
        {
            v.released = true;
            v.releaseAge = 0.0;
            // Applied once per pass, 0.92 takes about 83 passes to fall to a thousandth, some 0.19
            // seconds at 440 Hz. releaseAll's 0.85 needs about half as many.
            if (v.kind == guitar)
                v.damping = 0.92f;
        }
}

void PlayInSynth::releaseAll()
{
    // Voices already released are skipped, so a second request does not restart their fade.
    for (auto& v : voices)
        if (v.active && ! v.released)
        {
            v.released = true;
            v.releaseAge = 0.0;
            if (v.kind == guitar)
                v.damping = 0.85f;
        }
}

double PlayInSynth::coefficientFor (double hz) const
{
    // The cap at 0.45 of the rate keeps cutoffs below half the rate. At 44100, 2500 Hz gives about
    // 0.70, so lowPass moves 0.30 of the way to its input each sample.
    return std::exp (-twoPi * std::min (hz, 0.45 * sr) / sr);
}

double PlayInSynth::lowPass (double& state, double x, double coefficient)
{
    state += (x - state) * (1.0 - coefficient);
    return state;
}

double PlayInSynth::noise (Voice& v)
{
    // Reading the 32 bits as unsigned gives 0 up to just under 1, then -1 up to just under 1.
    return (double) (juce::uint32) v.random.nextInt() / 4294967296.0 * 2.0 - 1.0;
}

float PlayInSynth::render (Voice& v)
{
    float sample = 0.0f;
    switch (v.kind)
    {
        case drumKit: sample = renderDrum (v); break;
        case bass:    sample = renderBass (v); break;
        case keys:    sample = renderKeys (v); break;
        case guitar:  sample = renderGuitar (v); break;
        default:      v.active = false; break;   // no sound of its own: free the voice
    }

    // Age moves on after rendering, so the first sample sees 0 and the fade-ins start from
    // silence.
    v.age += 1.0 / sr;
    if (v.released)
        v.releaseAge += 1.0 / sr;
    return sample;
}

float PlayInSynth::renderBass (Voice& v)
{
    const double t = v.age, r = v.releaseAge, g = v.gain;
    // By then the release factor is exp(-5), under 0.7 percent, so freeing the voice is not heard.
    if (v.released && r > 0.25)
    {
        v.active = false;
        return 0.0f;
    }

    constexpr double detune = 1.0034717485095028;   // 2^(6/1200): six cents
    // The two sawtooths lie twelve cents apart; at 110 Hz they beat about 0.76 times a second.
    advance (v.cycleA, v.freq / detune, sr);
    advance (v.cycleB, v.freq * detune, sr);
    const double x = (2.0 * v.cycleA - 1.0) + (2.0 * v.cycleB - 1.0);

    // Harder notes start brighter: full gain opens at 3000 Hz, the lowest gain at 530, and both
    // fall towards 220.
    const double fc = 220.0 + (180.0 + 2600.0 * g) * std::exp (-t / 0.12);
    const double a = fc < 20.0 ? std::exp (-twoPi * 20.0 / sr) : coefficientFor (fc);
    lowPass (v.lowA, x, a);
    lowPass (v.lowB, v.lowA, a);

    double level = (0.22 * std::exp (-t / 0.18) + 0.28) * g;
    if (t < 0.006)
        level *= t / 0.006;
    if (v.released)
        level *= std::exp (-r / 0.05);

    return (float) (v.lowB * level * 0.5);
}

float PlayInSynth::renderKeys (Voice& v)
{
    const double t = v.age, r = v.releaseAge, g = v.gain;
    // Even a held note ends after 7 seconds, when its slow decay has left little to hear.
    if ((v.released && r > 0.5) || t > 7.0)
    {
        v.active = false;
        return 0.0f;
    }

    // The pitch swing scales with the note, so the timbre stays alike across the keyboard: at full
    // gain 440 Hz swings by 616 Hz at first, settling towards 22. Here cycleA and cycleB count
    // radians, cycleC whole cycles.
    const double deviation = (1.35 * g * std::exp (-t / 0.18) + 0.05) * v.freq;
    v.cycleB += twoPi * 14.0 * v.freq / sr;
    v.cycleA += twoPi * (v.freq + std::sin (v.cycleB) * deviation) / sr;
    advance (v.cycleC, v.freq, sr);

    double level = (0.3 * std::exp (-t / 0.45) + 0.12) * g * std::exp (-0.25 * t);
    if (t < 0.004)
        level *= t / 0.004;
    if (v.released)
        level *= std::exp (-r / 0.12);

    return (float) ((0.7 * std::sin (v.cycleA) + 0.3 * triangle (v.cycleC)) * level);
}

float PlayInSynth::renderGuitar (Voice& v)
{
    const int loop = (int) v.cycleA < 3 ? 2 : (int) v.cycleA;
    const auto here = (size_t) v.delayIndex;
    const auto next = (size_t) ((v.delayIndex + 1) % loop);

    // Averaging two neighbours dulls the tone and damping softens it. The result goes back into
    // the loop, so each pass is darker and quieter than the last.
    const float y = (v.delay[here] + v.delay[next]) * 0.5f * v.damping;
    v.delay[here] = y;
    v.delayIndex = (v.delayIndex + 1) % loop;

    // The string has died away when, on a random check about once in 64 quiet samples, no seventh
    // sample of the loop is still audible.
    if (v.age > 0.3 && std::abs (y) < 0.0004f)
    {
        // Moves the generator on so that each check sees a new seed. The seed has 48 bits, so the
        // shift leaves the top six, which are all zero about once in 64 times.
        v.random.nextInt();
        if ((v.random.getSeed() >> 42) == 0)
        {
            bool audible = false;
            for (int k = 0; k < loop && ! audible; k += 7)
                audible = std::abs (v.delay[(size_t) k]) > 0.0008f;
            if (! audible)
                v.active = false;
        }
    }

    return y * 0.8f;
}

float PlayInSynth::renderDrum (Voice& v)
{
    const double t = v.age;
    // Frees the voice once its time is over; the caller must then return at once.
    auto endsAfter = [&v, t] (double seconds)
    {
        if (t <= seconds)
            return false;
        v.active = false;
        return true;
    };
    auto sineAt = [this, &v] (double hz)
    {
        // Adding up the phase keeps the wave continuous while hz falls from sample to sample.
        v.cycleA += twoPi * hz / sr;
        return std::sin (v.cycleA);
    };
    auto tom = [&] (double from)
    {
        return sineAt (from * (0.55 + 0.45 * std::exp (-t / 0.09))) * 0.9 * std::exp (-t / 0.1);
    };
    auto hat = [&] (double level, double decay)
    {
        // Separate statements fix which draw comes first, so a seeded render repeats exactly;
        // within one expression the order would be open.
        const double first = noise (v);
        const double second = noise (v);
        return (first - lowPass (v.lowC, second, drumFilters.hat)) * level * std::exp (-t / decay);
    };
    auto cymbal = [&] (double high, double low, double level, double decay)
    {
        // Subtracting the darker noise from the brighter one thins out the low end.
        const double first = lowPass (v.lowA, noise (v), high);
        const double second = lowPass (v.lowB, noise (v), low);
        return (first - second) * level * std::exp (-t / decay);
    };

    double s = 0.0;
    // Notes not listed, such as 38 and 40, fall through to the snare.
    switch (v.note)
    {
        case 35: case 36:
            if (endsAfter (0.42)) return 0.0f;
            s = sineAt (42.0 + 108.0 * std::exp (-t / 0.045)) * 1.1 * std::exp (-t / 0.11);
            break;
        case 37:
        {
            if (endsAfter (0.1)) return 0.0f;
            const double stick = lowPass (v.lowC, noise (v), drumFilters.stick);
            s = (0.6 * stick + 0.4 * sineAt (900.0)) * std::exp (-t / 0.02);
            break;
        }
        case 41: case 43:
            if (endsAfter (0.42)) return 0.0f;
            s = tom (95.0);
            break;
        case 45: case 47:
            if (endsAfter (0.42)) return 0.0f;
            s = tom (135.0);
            break;
        case 48: case 50:
            if (endsAfter (0.42)) return 0.0f;
            s = tom (185.0);
            break;
        case 42:
            if (endsAfter (0.09)) return 0.0f;
            s = hat (0.35, 0.018);
            break;
        case 44:
            if (endsAfter (0.06)) return 0.0f;
            s = hat (0.25, 0.012);
            break;
        case 46:
            if (endsAfter (0.4)) return 0.0f;
            s = hat (0.4, 0.11);
            break;
        case 49: case 57:
            if (endsAfter (1.1)) return 0.0f;
            s = cymbal (drumFilters.crashHigh, drumFilters.crashLow, 0.6, 0.32);
            break;
        case 51: case 53: case 55:
            if (endsAfter (0.6)) return 0.0f;
            s = cymbal (drumFilters.rideHigh, drumFilters.rideLow, 0.45, 0.16);
            break;
        default:
        {
            // Snare: filtered noise over a falling triangle tone.
            if (endsAfter (0.3)) return 0.0f;
            const double rattle = 0.9 * lowPass (v.lowC, noise (v), drumFilters.snare) * std::exp (-t / 0.065);
            v.cycleA += twoPi * 190.0 * (0.7 + 0.3 * std::exp (-t / 0.03)) / sr;
            // cycleA is in radians here, while triangle expects cycles.
            s = rattle + 0.5 * triangle (v.cycleA / twoPi) * std::exp (-t / 0.03);
            break;
        }
    }

    return (float) (s * v.gain);
}

double PlayInSynth::clickSample (bool on, int barLength, double spb, double countIn)
{
    if (on && spb > 0.0)
    {
        const auto beat = (int) std::floor (clock / spb);
        if (beat != lastClickBeat)
        {
            lastClickBeat = beat;
            // The count-in is whole bars, so accents stay on first beats after it as well.
            const bool accent = beat % barLength == 0;
            clickFreq = accent ? 1700.0 : 1000.0;
            clickGain = accent ? 0.5 : 0.32;
            clickAngle = 0.0;
            clickLeft = (int) (sr * 0.05);
        }

        clock += 1.0;
        // With a count-in of 4 beats of 29400 samples, this rises from -4 and reaches 0 after
        // 117600 samples.
        beatNow.store (clock / spb - countIn, std::memory_order_relaxed);
    }

    if (clickLeft <= 0)
        return 0.0;

    // Falls from 1 to 0 over 50 milliseconds; squared, it is down to a quarter at the halfway
    // point.
    const double envelope = clickLeft / (sr * 0.05);
    clickAngle += twoPi * clickFreq / sr;
    --clickLeft;
    return std::sin (clickAngle) * clickGain * envelope * envelope;
}
