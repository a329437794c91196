/*
 * Parses the command line, checks each setting, then plays a recording through a BeatBoxTake in
 * blocks of 4096 frames mixed to mono. Hits are printed as the blocks go by, the placed notes once
 * the take is finished. The order of calls matters: the latency is set before the first push, the
 * click's zero is given before the block that contains it is pushed, and finish() comes before the
 * notes are asked for.
 */
#include "BeatBoxCommand.h"
#include "ToolExit.h"

#include "BeatBoxTake.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <iostream>

namespace
{
constexpr double kLongestTake = 20.0 * 60.0;   // seconds

int beatBoxUsage()
{
    std::cerr << "usage: quorbel-tool beatbox TAKE.wav --bpm BPM --meter METER --count-in BARS --zero SAMPLE [--table]"
                 " [--round-trip SECONDS]\n";
    return 2;
}

// A number that is all of its text; NaN otherwise.
double number (const juce::String& text)
{
    const auto t = text.trim();
    // strtod alone would also take "inf", "nan" and hexadecimal, so only the characters of plain
    // decimal numbers get through to it.
    if (t.isEmpty() || ! t.containsOnly ("0123456789.-+eE"))
        return std::nan ("");
    char* end = nullptr;
    const std::string s = t.toStdString();
    const double v = std::strtod (s.c_str(), &end);
    // Text such as "1-2" or "3e" passes the filter but leaves characters unread, and so counts as
    // no number.
    return end != nullptr && *end == '\0' ? v : std::nan ("");
}

juce::String fixed (double v, int decimals)
{
    return juce::String (v, decimals);
}

void printHit (const beatbox::Hit& h, double rate)
{
    juce::String line;
    // The time is a count of samples: 66150 at 44100 Hz prints as 1.500 s.
    line << fixed (static_cast<double> (h.time) / rate, 3) << " s  sample " << juce::String (h.time) << "  "
         << juce::String (beatbox::kSoundLabels[static_cast<size_t> (h.sound)]).paddedRight (' ', 8) << " note "
         << h.note << "  shares";
    for (const double s : h.shares)
        line << " " << fixed (s, 2);
    line << "  centroid " << h.centroid << " Hz  clarity " << fixed (h.clarity, 2) << "  pitch " << h.pitch
         << " Hz  loudness " << fixed (h.loudness, 2) << " dB  duration " << fixed (h.duration, 2) << " s";
    std::cout << line.toRawUTF8() << "\n";
}
} // namespace

int beatBoxCommand (const juce::StringArray& args)
{
    if (args.isEmpty())
        return beatBoxUsage();

    BeatBoxTake::Settings settings;
    double zero = std::nan (""), roundTrip = 0.0;
    bool haveBpm = false, haveMeter = false, haveCountIn = false;
    // The first argument is the take itself, so flags start at 1.
    for (int i = 1; i < args.size(); ++i)
    {
        const auto& flag = args[i];
        // The one flag without a value has to be handled before the test for a missing value, or
        // it could not stand last.
        if (flag == "--table")
        {
            settings.mode = BeatBoxTake::Settings::table;
            continue;
        }
        if (i + 1 >= args.size())
            return beatBoxUsage();
        // The next argument is taken whatever it looks like: in "--bpm --table" the tempo becomes
        // NaN and fails the range check below.
        const auto value = args[++i];
        if (flag == "--bpm")
        {
            settings.bpm = number (value);
            haveBpm = true;
        }
        else if (flag == "--meter")
        {
            settings.meter = value;
            haveMeter = true;
        }
        else if (flag == "--count-in")
        {
            const double bars = number (value);
            // NaN differs from both numbers, so text that is no number is turned away here too.
            if (bars != 1.0 && bars != 2.0)
                return tool::fail ("The count-in must be 1 or 2 bars.");
            settings.countInBars = static_cast<int> (bars);
            haveCountIn = true;
        }
        else if (flag == "--zero")
            zero = number (value);
        else if (flag == "--round-trip")
            roundTrip = number (value);
        else
            return beatBoxUsage();
    }
    // NaN also stands for a zero that was not given, so an unreadable one ends as a usage error,
    // while an unreadable tempo goes on to its own sentence.
    if (! haveBpm || ! haveMeter || ! haveCountIn || std::isnan (zero))
        return beatBoxUsage();

    const auto& meter = ChartListen::meter (settings.meter);
    // Comparing the name is what detects an unknown meter, as the lookup itself reports no failure
    // here.
    if (settings.meter != meter.name)
        return tool::fail ("The meter " + settings.meter + " is not one of 2/4, 3/4, 4/4, 5/4, 7/4, 5/8, 6/8, 7/8, 9/8 and 12/8.");
    // The tempo counts pulses, so with eighth-note pulses the limit of 480 equals 240 quarters a
    // minute.
    const double fastest = meter.quartersPerPulse == 0.5 ? 480.0 : 300.0;
    // Written as a negated range so that NaN, which fails every comparison, is refused; the checks
    // below do the same.
    if (! (settings.bpm >= 20.0 && settings.bpm <= fastest))
        return tool::fail ("The tempo must lie between 20 and " + juce::String (fastest, 0) + " pulses a minute.");
    // Text like "1e999" is read as infinity, which the lower bound alone would let through.
    if (! (zero >= 0.0 && std::isfinite (zero)))
        return tool::fail ("The click's zero must be a sample position of 0 or more.");
    if (! (roundTrip >= 0.0 && roundTrip <= 2.0))
        return tool::fail ("The round trip must lie between 0 and 2 seconds.");

    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (args[0]);
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // Opened by content, not by extension; the header is checked before any buffer is sized.
    std::unique_ptr<juce::AudioFormatReader> reader (file.existsAsFile() ? formats.createReaderFor (file.createInputStream())
                                                                          : nullptr);
    if (reader == nullptr)
        return tool::fail ("Could not read " + file.getFileName() + " as audio.");
    const double rate = reader->sampleRate;
    const auto channels = static_cast<int> (reader->numChannels);
    // A recording of no samples is accepted: the loop below does not run and finish() is still
    // called.
    if (channels < 1 || channels > 64 || ! (rate >= 8000.0 && rate <= 384000.0) || reader->lengthInSamples < 0
        || static_cast<double> (reader->lengthInSamples) > kLongestTake * rate)
        return tool::fail (file.getFileName() + " is not a mono or multi-channel take of at most 20 minutes at 8 to 384 kHz.");

    BeatBoxTake take (settings, rate);
    take.latency = roundTrip;
    std::cout << "hits\n";
    const int chunk = 4096;
    juce::AudioBuffer<float> buffer (channels, chunk);
    std::vector<float> mono (static_cast<size_t> (chunk));
    // Prints all that take.hits holds and remembers no position, so it relies on each push() or
    // finish() leaving only its own new hits there.
    const auto showAndPlace = [&]
    {
        for (const auto& h : take.hits)
            printHit (h, rate);
    };
    for (juce::int64 at = 0; at < reader->lengthInSamples; at += chunk)
    {
        // The last block is cut to what is left: 10000 frames go as 4096, 4096 and 1808.
        const auto n = static_cast<int> (std::min<juce::int64> (chunk, reader->lengthInSamples - at));
        if (! reader->read (&buffer, 0, n, at, true, true))
            return tool::fail ("Could not read all of " + file.getFileName() + ".");
        for (int i = 0; i < n; ++i)
        {
            float sum = 0.0f;
            for (int c = 0; c < channels; ++c)
                sum += buffer.getSample (c, i);
            // The mean, not the sum, keeps the level independent of the number of channels.
            mono[static_cast<size_t> (i)] = sum / static_cast<float> (channels);
        }
        // True from the block that contains the zero onwards: for 5000 that is the second block,
        // which ends at 8192. Later blocks repeat the call with the same value, and a zero past
        // the end of the file is never passed on.
        if (static_cast<double> (at + n) > zero)
            take.clickStarted (zero);
        take.push (mono.data(), n);
        showAndPlace();
    }
    take.finish();
    // Hits that only come out when the take is finished are printed here.
    showAndPlace();

    std::cout << "click delay "
              << (take.listener.clickOffset.has_value() ? (fixed (*take.listener.clickOffset * 1000.0, 1) + " ms measured")
                                                         : (fixed (roundTrip * 1000.0, 1) + " ms from the round trip"))
                     .toRawUTF8()
              << "\nnotes (bar.sixteenth, GM note, sound)\n";
    // Sixteenths in a bar: four pulses of a quarter each give 16.
    const int perBar = static_cast<int> (std::lround (meter.pulses * meter.quartersPerPulse * 4.0));
    for (const auto& n : take.part ("take").notes)
    {
        // Beats are quarters here: a note at 5.25 has index 21 and, with 16 to the bar, prints as
        // 2.6.
        const auto index = static_cast<int> (std::lround (n.startBeat * 4.0));
        // The place of the pitch in kGmNotes serves as the index into kSoundLabels, so the two
        // tables must keep the same order and hold every pitch the take places.
        const auto sound = std::find (beatbox::kGmNotes.begin(), beatbox::kGmNotes.end(), n.pitch) - beatbox::kGmNotes.begin();
        std::cout << index / perBar + 1 << "." << index % perBar + 1 << "  " << n.pitch << "  "
                  << beatbox::kSoundLabels[static_cast<size_t> (sound)] << "\n";
    }
    return 0;
}
