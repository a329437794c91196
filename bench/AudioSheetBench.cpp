// The audio sheet's decoder on 12-minute files, its longest: reading, mixing down and resampling a WAV
// at 48 kHz stereo and at 384 kHz mono, a FLAC at 384 kHz and an Ogg Vorbis file that claims 384 kHz,
// how long a stop request takes to end decoding and hearing, and the sheet's worker on a mix and four
// stems rendered by the play-in synth.
// The WAV files are sparse (zeros on disk cost nothing); decoding still reads and resamples every frame.
// Peak memory is the process's: run one benchmark per process (--benchmark_filter) to read it.

#include "AudioDecoding.h"
#include "BenchSupport.h"
#include "Listen.h"
#include "PlayInSynth.h"
#include "TestAudio.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

namespace
{
juce::File sparseWav (int channels, int rate)
{
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("audiosheet-bench-" + juce::String (channels) + "-" + juce::String (rate) + ".wav");
    const auto frames = (juce::uint32) (720 * rate);
    const auto dataBytes = frames * (juce::uint32) channels * 2;
    const auto header = testaudio::wavHeader (channels, rate, dataBytes);
    file.replaceWithData (header.getData(), header.getSize());
    std::filesystem::resize_file (file.getFullPathName().toStdString(), 44 + (std::uintmax_t) dataBytes);
    return file;
}

// The checksum of an Ogg page (its own checksum field zero while it is taken).
juce::uint32 oggChecksum (const juce::uint8* page, size_t size)
{
    juce::uint32 crc = 0;
    for (size_t i = 0; i < size; ++i)
    {
        crc ^= (juce::uint32) page[i] << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    return crc;
}

// 276,480,000 mono frames (twelve minutes at 384 kHz) of a quiet tone, written by the framework's
// writer of the format at rate. The Ogg Vorbis encoder goes no higher than 192 kHz: that file holds
// 24 minutes at 192 kHz, and then its header says 384 kHz (its first page's checksum made again).
juce::File encodedTwelveMinutesAt384k (const juce::String& extension, int rate)
{
    const auto file = BenchSupport::scratch ("twelve-minutes-384k." + extension);
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        std::unique_ptr<juce::AudioFormatWriter> writer (
            formats.findFormatForFileExtension (extension)->createWriterFor (stream.get(), rate, 1, 16, {}, 0));
        if (writer == nullptr)
            return {};
        stream.release();
        constexpr int block = 65536;
        juce::AudioBuffer<float> tone (1, block);
        constexpr juce::int64 frames = 720 * (juce::int64) 384000;
        for (juce::int64 at = 0; at < frames; at += block)
        {
            const int count = (int) std::min<juce::int64> (block, frames - at);
            for (int i = 0; i < count; ++i)
                tone.setSample (0, i, 0.001f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * (double) (at + i) / rate));
            if (! writer->writeFromAudioSampleBuffer (tone, 0, count))
                return {};
        }
    }
    if (rate == 384000)
        return file;

    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes) || bytes.getSize() < 64)
        return {};
    auto* b = static_cast<juce::uint8*> (bytes.getData());
    const size_t segments = b[26], packet = 27 + segments;
    size_t pageSize = packet;
    for (size_t k = 0; k < segments; ++k)
        pageSize += b[27 + k];
    const juce::uint32 claimed = 384000;
    std::memcpy (b + packet + 12, &claimed, 4);
    std::memset (b + 22, 0, 4);
    const auto crc = oggChecksum (b, pageSize);
    std::memcpy (b + 22, &crc, 4);
    return file.replaceWithData (bytes.getData(), bytes.getSize()) ? file : juce::File();
}

void decode (benchmark::State& state, const juce::File& file)
{
    if (file == juce::File())
    {
        state.SkipWithError ("could not write the file");
        return;
    }
    for (auto _ : state)
    {
        const auto decoded = decodeAudio (file, {});
        if (decoded.error.isNotEmpty())
            state.SkipWithError (decoded.error.toRawUTF8());
        benchmark::DoNotOptimize (decoded.samples.data());
    }
    state.counters["peakMB"] = BenchSupport::peakMegabytes();
    file.deleteFile();
}

void decodeTwelveMinutesStereo48k (benchmark::State& state) { decode (state, sparseWav (2, 48000)); }
void decodeTwelveMinutes384k (benchmark::State& state) { decode (state, sparseWav (1, 384000)); }
// Compressed files whose decoded length is known only from their header: decoding still reserves
// its buffer once.
void decodeTwelveMinutesFlac384k (benchmark::State& state) { decode (state, encodedTwelveMinutesAt384k ("flac", 384000)); }
void decodeTwelveMinutesOggClaiming384k (benchmark::State& state) { decode (state, encodedTwelveMinutesAt384k ("ogg", 192000)); }
BENCHMARK (decodeTwelveMinutesStereo48k)->Unit (benchmark::kMillisecond)->Iterations (1);
BENCHMARK (decodeTwelveMinutes384k)->Unit (benchmark::kMillisecond)->Iterations (1);
BENCHMARK (decodeTwelveMinutesFlac384k)->Unit (benchmark::kMillisecond)->Iterations (1);
BENCHMARK (decodeTwelveMinutesOggClaiming384k)->Unit (benchmark::kMillisecond)->Iterations (1);

// Milliseconds from a stop request to the end of the work. The request comes delayMs after ready()
// first holds, so that it falls at no particular point of the work's own steps.
template <typename Work>
double stopLatency (Work work, int delayMs, const std::function<bool()>& ready = [] { return true; })
{
    std::atomic<bool> stop { false }, ended { false };
    std::atomic<double> requested { 0.0 };
    std::thread stopper ([&]
                         {
                             while (! ready() && ! ended)
                                 std::this_thread::sleep_for (std::chrono::milliseconds (1));
                             std::this_thread::sleep_for (std::chrono::milliseconds (delayMs));
                             requested = juce::Time::getMillisecondCounterHiRes();
                             stop = true;
                         });
    work ([&] { return stop.load(); });
    const double endedAt = juce::Time::getMillisecondCounterHiRes();
    ended = true;
    stopper.join();
    return stop ? endedAt - requested.load() : -1.0;
}

// The stop comes the argument's milliseconds into decoding a 12-minute file at 48 kHz stereo or at
// 384 kHz mono (reading, mixing down, resampling).
void stopWhileDecoding (benchmark::State& state, int channels, int rate)
{
    const auto file = sparseWav (channels, rate);
    for (auto _ : state)
        state.counters["stopMs"] = stopLatency ([&] (auto shouldStop) { decodeAudio (file, shouldStop); },
                                                (int) state.range (0));
    file.deleteFile();
}
void stopWhileDecodingStereo48k (benchmark::State& state) { stopWhileDecoding (state, 2, 48000); }
void stopWhileDecoding384k (benchmark::State& state) { stopWhileDecoding (state, 1, 384000); }
BENCHMARK (stopWhileDecodingStereo48k)->Arg (100)->Arg (300)->Arg (600)->Arg (1000)->Arg (2000)->Arg (3500)
    ->Unit (benchmark::kMillisecond)->Iterations (1);
BENCHMARK (stopWhileDecoding384k)->Arg (1000)->Arg (2000)->Arg (3000)->Arg (10000)
    ->Unit (benchmark::kMillisecond)->Iterations (1);

// Hearing a 12-minute mix of clicks: the stop comes 300 ms into its analysis (stage 0) or 150 ms into
// its note model (stage 1), which runs on every core the process may use.
void stopWhileHearing (benchmark::State& state)
{
    std::vector<quorbel::listen::Input> inputs (1);
    inputs[0].samples.assign ((size_t) (720 * 22050), 0.0f);
    for (size_t i = 0; i < inputs[0].samples.size(); i += 11025)
        inputs[0].samples[i] = 0.9f;
    inputs[0].kind = quorbel::listen::Kind::Full;
    const bool inNotes = state.range (0) == 1;
    for (auto _ : state)
    {
        std::atomic<float> heard { 0.0f };
        state.counters["stopMs"] = stopLatency (
            [&] (auto shouldStop)
            {
                std::string error;
                quorbel::listen::hear (inputs, {}, [&] (float p) { heard = p; }, shouldStop, &error);
            },
            inNotes ? 150 : 300,
            [&] { return ! inNotes || heard > 0.12f; });  // analysis is 1/9 of the work
    }
}
BENCHMARK (stopWhileHearing)->DenseRange (0, 1)->Unit (benchmark::kMillisecond)->Iterations (1)->Repetitions (5);

// One song of 360 bars at 120 BPM (12 minutes), C G Am F a bar each: a kit, a bass on quarter-note
// roots, keys holding triads for two beats and a lead on chord tones in eighths.
struct Hit
{
    double at;
    int note;
    bool on;
};

std::vector<Hit> songPart (const juce::String& part)
{
    const int roots[] = { 48, 43, 45, 41 };
    const bool minor[] = { false, false, true, false };
    std::vector<Hit> hits;
    const auto play = [&hits] (double at, double length, int note)
    {
        hits.push_back ({ at, note, true });
        hits.push_back ({ at + length, note, false });
    };
    for (int bar = 0; bar < 360; ++bar)
    {
        const int root = roots[bar % 4], third = root + (minor[bar % 4] ? 3 : 4);
        for (int beat = 0; beat < 4; ++beat)
        {
            const double t = 2.0 * bar + 0.5 * beat;
            if (part == "drums")
            {
                play (t, 0.1, beat % 2 == 0 ? 36 : 38);
                play (t, 0.05, 42);
                play (t + 0.25, 0.05, 42);
            }
            else if (part == "bass")
                play (t, 0.4, root - 12);
            else if (part == "keys" && beat % 2 == 0)
                for (int note : { root + 12, third + 12, root + 19 })
                    play (t, 0.9, note);
            else if (part == "lead")
            {
                const int tones[] = { root + 24, third + 24, root + 31, third + 24 };
                play (t, 0.2, tones[(beat + bar) % 4]);
                play (t + 0.25, 0.2, tones[(beat + bar + 1) % 4]);
            }
        }
    }
    std::sort (hits.begin(), hits.end(), [] (const Hit& a, const Hit& b) { return a.at < b.at; });
    return hits;
}

// The four parts and their mix as 16-bit stereo WAVs at 48 kHz in the temporary folder, written block
// by block so that rendering holds no whole file; the mix first.
juce::Array<juce::File> songFiles()
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    const juce::StringArray parts { "drums", "bass", "keys", "lead" };
    const int channels[] = { 10, 2, 1, 3 };  // the synth's kit, bass, keys and guitar
    juce::WavAudioFormat wav;
    juce::Array<juce::File> files;
    std::vector<std::unique_ptr<juce::AudioFormatWriter>> writers;
    for (const auto& name : juce::StringArray { "mix", "drums", "bass", "keys", "lead" })
    {
        files.add (BenchSupport::scratch ("audiosheet-bench-song " + name + ".wav"));
        files.getLast().deleteFile();
        auto stream = std::make_unique<juce::FileOutputStream> (files.getLast());
        writers.emplace_back (wav.createWriterFor (stream.get(), rate, 2, 16, {}, 0));
        if (writers.back() == nullptr)
            return {};
        stream.release();
    }

    std::vector<PlayInSynth> synths (4);
    std::vector<std::vector<Hit>> hits;
    std::vector<size_t> next (4, 0);
    for (int p = 0; p < 4; ++p)
    {
        synths[(size_t) p].prepare (rate);
        hits.push_back (songPart (parts[p]));
    }
    juce::AudioBuffer<float> part (2, block), mix (2, block);
    for (juce::int64 at = 0; at < (juce::int64) (720 * rate); at += block)
    {
        mix.clear();
        for (size_t p = 0; p < 4; ++p)
        {
            juce::MidiBuffer midi;
            for (; next[p] < hits[p].size() && hits[p][next[p]].at * rate < (double) (at + block); ++next[p])
            {
                const auto& h = hits[p][next[p]];
                const int offset = juce::jlimit (0, block - 1, (int) (h.at * rate - (double) at));
                midi.addEvent (h.on ? juce::MidiMessage::noteOn (channels[p], h.note, (juce::uint8) 100)
                                    : juce::MidiMessage::noteOff (channels[p], h.note),
                               offset);
            }
            part.clear();
            synths[p].process (midi, part, true);
            part.applyGain (0.5f);
            for (int c = 0; c < 2; ++c)
                mix.addFrom (c, 0, part, c, 0, block, 0.5f);
            writers[p + 1]->writeFromAudioSampleBuffer (part, 0, block);
        }
        writers[0]->writeFromAudioSampleBuffer (mix, 0, block);
    }
    return files;
}

// The sheet's worker on a mix and its four stems, 12 minutes each at 48 kHz stereo: every file decoded
// in turn, then one hearing of all five (kinds from the names). Peak memory is the process's; the
// rendering before it streams to disk.
void hearMixAndFourStems (benchmark::State& state)
{
    const auto files = songFiles();
    if (files.isEmpty())
    {
        state.SkipWithError ("could not write the song's files");
        return;
    }
    for (auto _ : state)
    {
        const double started = juce::Time::getMillisecondCounterHiRes();
        std::vector<quorbel::listen::Input> inputs ((size_t) files.size());
        for (int i = 0; i < files.size(); ++i)
        {
            auto decoded = decodeAudio (files[i], {});
            if (decoded.error.isNotEmpty())
            {
                state.SkipWithError (decoded.error.toRawUTF8());
                return;
            }
            inputs[(size_t) i].samples = std::move (decoded.samples);
            inputs[(size_t) i].name = files[i].getFileName().toStdString();
        }
        const double decoded = juce::Time::getMillisecondCounterHiRes();
        quorbel::listen::HearOptions options;
        options.maxSeconds = kLongestAudioSeconds;
        std::string error;
        const auto heard = quorbel::listen::hear (inputs, options, {}, {}, &error);
        if (heard == nullptr)
            state.SkipWithError (error.c_str());
        state.counters["decodeS"] = (decoded - started) / 1000.0;
        state.counters["hearS"] = (juce::Time::getMillisecondCounterHiRes() - decoded) / 1000.0;
    }
    state.counters["peakMB"] = BenchSupport::peakMegabytes();
    for (const auto& file : files)
        file.deleteFile();
}
BENCHMARK (hearMixAndFourStems)->Unit (benchmark::kMillisecond)->Iterations (1);
} // namespace

BENCHMARK_MAIN();
