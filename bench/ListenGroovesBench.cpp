// The listening engine over General MIDI renders of scores written by hand (tests/audiosheet/GmScores.h):
// drum grooves with bass and keys and by the kit alone, bass and keys stems alone, and pieces without drums, each played through
// every soundfont given by the fluidsynth program and heard as one dropped file. Prints per render the
// onset F-measure (50 ms) of kick, snare and closed hat against the score, the pitched notes of a kit
// alone and the drum hits of a piece without drums, the meter, tempo and bar one, then the means per
// class; then the cost of hearing one render.
//
//   listen_grooves_bench [--soundfont FILE.sf2]... [--only SUBSTRING] [--confusions] [--rate HZ] [--fixtures DIR]
//                        [benchmark options]
//
// Without --soundfont it uses those of /usr/share/sounds/sf2. --rate plays the scores at that rate (22050 Hz
// by default) and brings them down to 22050 Hz as a dropped recording is: at 44100 the cymbals keep the
// darker top a recording has. --confusions adds under each groove, per
// class, the hits missed (and what they were heard as, ghost notes counted apart) and the hits invented
// (and what played there: another drum, a bass note, the keys or nothing). --fixtures DIR writes the renders of the
// tests' fixtures (mono FLAC at 22050 Hz) into DIR instead of measuring.

#include "GmScores.h"
#include "ListenTestSupport.h"

#include "Listen.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <unistd.h>

namespace
{
constexpr double kTolerance = 0.05;

struct Render
{
    gm::Score score;
    std::string soundfont;
    std::vector<float> samples; // mono, 22050 Hz
};

// The score played by fluidsynth through a soundfont, read back as one mono channel at 22050 Hz. Played
// at 44100 Hz, it is brought down to 22050 Hz as a dropped recording is: fluidsynth playing at 22050 Hz
// folds the top of its cymbals back below 11 kHz and brightens them.
std::optional<std::vector<float>> play (const gm::Score& score, const juce::File& soundfont, double rate = 22050.0)
{
    // One folder per run, so that runs side by side do not play each other's scores.
    const auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getChildFile ("listen-grooves-" + juce::String (static_cast<int> (::getpid())));
    dir.createDirectory();
    const struct Removal
    {
        juce::File dir;
        ~Removal() { dir.deleteRecursively(); }
    } removal { dir };
    const auto midi = dir.getChildFile ("score.mid"), wav = dir.getChildFile ("score.wav");
    midi.deleteFile();
    wav.deleteFile();
    {
        juce::FileOutputStream out (midi);
        if (! out.openedOk() || ! score.toMidi().writeTo (out))
            return std::nullopt;
    }
    juce::ChildProcess synth;
    const juce::StringArray args { "fluidsynth", "-ni", "-q", "-g", "0.5", "-r", juce::String (rate, 0), "-F", wav.getFullPathName(),
                                   soundfont.getFullPathName(), midi.getFullPathName() };
    if (! synth.start (args, 0) || ! synth.waitForProcessToFinish (120000) || synth.getExitCode() != 0)
        return std::nullopt;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (wav));
    if (reader == nullptr || reader->sampleRate != rate)
        return std::nullopt;
    const auto length = std::min<juce::int64> (reader->lengthInSamples, (juce::int64) (score.seconds() * rate));
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) length);
    reader->read (&buffer, 0, (int) length, 0, true, true);
    std::vector<float> mono ((size_t) length, 0.0f);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < (int) length; ++i)
            mono[(size_t) i] += buffer.getSample (c, i) / (float) buffer.getNumChannels();
    if (rate != 22050.0)
        return quorbel::listen::monoToModelRate (std::move (mono), rate);
    return mono;
}

std::vector<gm::Score> scores()
{
    std::vector<gm::Score> out;
    for (auto style : { gm::Style::rock, gm::Style::pop, gm::Style::funk, gm::Style::shuffle, gm::Style::halfTime,
                        gm::Style::sixEight, gm::Style::threeFour, gm::Style::fourOnTheFloor, gm::Style::waltzHats,
                        gm::Style::sixteenths, gm::Style::sideStick })
    {
        out.push_back (gm::groove (style, gm::Band::full, 8));
        out.push_back (gm::groove (style, gm::Band::kitOnly, 8));
    }
    // Stems heard alone: a bass line and keys, each without a kit.
    for (auto style : { gm::Style::waltzHats, gm::Style::fourOnTheFloor, gm::Style::funk })
        for (auto band : { gm::Band::bassOnly, gm::Band::keysOnly })
            out.push_back (gm::groove (style, band, 8));
    for (auto p : { gm::Piece::piano, gm::Piece::strings, gm::Piece::brass, gm::Piece::organ, gm::Piece::plucked, gm::Piece::fugue })
        out.push_back (gm::piece (p, 8));
    out.push_back (gm::uprightBassStem());
    out.push_back (gm::slapBassStem());
    out.push_back (gm::brightPianoStem());
    return out;
}

quorbel::listen::ListenResult hearOne (const std::vector<float>& samples)
{
    quorbel::listen::Input input;
    input.samples = samples;
    input.name = "Render.wav";
    return quorbel::listen::listen ({ input }, {}, {}, {}, {});
}

std::vector<double> foundTimes (const quorbel::listen::ListenResult& r, quorbel::listen::KitPiece piece)
{
    std::vector<double> out;
    for (const auto& n : quorbel::listen::hitsOf (r, piece))
        out.push_back (n.startSec);
    return out;
}

// Pitched notes as points on one line, a pitch to every 1000 s, so that a match needs the same pitch.
constexpr double kPitchSpan = 1000.0;

double pitchedF1 (const gm::Score& score, const quorbel::listen::ListenResult& r)
{
    std::vector<double> truth, found;
    for (const auto& n : score.notes)
        if (n.channel != 10)
            truth.push_back (n.note * kPitchSpan + score.secondsAt (n.beat));
    for (const auto& t : r.tracks)
        if (! t.isDrums)
            for (const auto& n : t.notes)
                found.push_back (n.pitch * kPitchSpan + n.startSec);
    return listentest::fMeasure (truth, found, kTolerance);
}

// Onsets of a score's notes on a channel, or of its kit notes of one class.
std::vector<double> onsetsOf (const gm::Score& score, int channel, int kitPiece = 0, bool ghostsOnly = false)
{
    std::vector<double> out;
    for (const auto& n : score.notes)
        if (n.channel == channel && (kitPiece == 0 || gm::Score::classOf (n.note) == kitPiece) && (! ghostsOnly || n.velocity < 50))
            out.push_back (score.secondsAt (n.beat));
    return out;
}

bool anyNear (const std::vector<double>& times, double t)
{
    return std::any_of (times.begin(), times.end(), [t] (double x) { return std::abs (x - t) <= kTolerance; });
}

const char* className (int piece)
{
    return piece == 36 ? "kick" : piece == 38 ? "snare" : "hat";
}

// Per class: hits missed (with what was heard there instead) and hits invented (with what played there).
void printConfusions (const gm::Score& score, const quorbel::listen::ListenResult& r)
{
    const int pieces[] { 36, 38, 42 };
    std::map<int, std::vector<double>> found, truth;
    for (int p : pieces)
    {
        found[p] = foundTimes (r, (quorbel::listen::KitPiece) p);
        truth[p] = score.hitsOf (p);
    }
    const auto bass = onsetsOf (score, 2), keys = onsetsOf (score, 1);
    for (int p : pieces)
    {
        const auto ghosts = onsetsOf (score, 10, p, true);
        std::map<std::string, int> missed, invented;
        for (double t : truth[p])
            if (! anyNear (found[p], t))
            {
                std::string as = anyNear (ghosts, t) ? "ghost" : "hit";
                for (int q : pieces)
                    if (q != p && anyNear (found[q], t))
                        as += std::string (" as ") + className (q);
                ++missed[as];
            }
        for (double t : found[p])
            if (! anyNear (truth[p], t))
            {
                std::string from;
                for (int q : pieces)
                    if (q != p && anyNear (truth[q], t))
                        from += std::string (from.empty() ? "" : "+") + className (q);
                if (from.empty())
                    from = anyNear (bass, t) ? "bass" : anyNear (keys, t) ? "keys" : "nothing";
                ++invented[from];
            }
        std::printf ("    %-5s truth %3zu found %3zu  missed:", className (p), truth[p].size(), found[p].size());
        for (const auto& [what, count] : missed)
            std::printf (" %d %s,", count, what.c_str());
        std::printf ("  invented:");
        for (const auto& [what, count] : invented)
            std::printf (" %d on %s,", count, what.c_str());
        std::printf ("\n");
    }
}

std::vector<juce::File> soundfonts (const std::vector<std::string>& given)
{
    std::vector<juce::File> out;
    for (const auto& g : given)
        out.emplace_back (juce::File::getCurrentWorkingDirectory().getChildFile (g));
    if (out.empty())
        for (const char* name : { "FluidR3_GM.sf2", "TimGM6mb.sf2" })
            if (const juce::File f ("/usr/share/sounds/sf2/" + juce::String (name)); f.existsAsFile())
                out.push_back (f);
    return out;
}

void report (const std::vector<juce::File>& fonts, const std::string& only, bool confusions, double rate)
{
    std::map<int, std::pair<double, int>> f1; // class (0 the pitched notes): sum, count
    int tempoRight = 0, barOneRight = 0, meterRight = 0, falseKits = 0, drumless = 0,
        pitchedKits = 0, kits = 0;
    std::printf ("%-16s %-14s %6s %6s %6s %6s  %5s %6s  %-4s %7s %7s %7s\n", "render", "soundfont", "kick", "snare", "hat",
                 "pitch", "drums", "notes", "mtr", "tempo", "pulse", "bar 1");
    for (const auto& font : fonts)
        for (const auto& score : scores())
        {
            if (! only.empty() && score.name.find (only) == std::string::npos)
                continue;
            const auto samples = play (score, font, rate);
            if (! samples)
            {
                std::printf ("%-16s %-14s could not be rendered (is fluidsynth installed?)\n", score.name.c_str(),
                             font.getFileNameWithoutExtension().toRawUTF8());
                continue;
            }
            const auto r = hearOne (*samples);
            int drumHits = 0, pitchedNotes = 0;
            for (const auto& t : r.tracks)
                (t.isDrums ? drumHits : pitchedNotes) += (int) t.notes.size();
            double f[3] { -1.0, -1.0, -1.0 };
            if (score.drums)
            {
                const quorbel::listen::KitPiece pieces[] { quorbel::listen::KitPiece::Kick, quorbel::listen::KitPiece::Snare,
                                                           quorbel::listen::KitPiece::Hat };
                for (int c = 0; c < 3; ++c)
                {
                    f[c] = listentest::fMeasure (score.hitsOf ((int) pieces[c]), foundTimes (r, pieces[c]), kTolerance);
                    f1[(int) pieces[c]].first += f[c];
                    ++f1[(int) pieces[c]].second;
                }
            }
            const double pitched = score.pitched ? pitchedF1 (score, r) : -1.0;
            if (score.pitched)
            {
                f1[0].first += pitched;
                ++f1[0].second;
            }
            const bool tempo = std::abs (r.bpm / score.bpm - 1.0) <= 0.02 || std::abs (r.pulseBpm / score.pulseBpm() - 1.0) <= 0.02;
            const bool barOne = tempo && std::abs (r.barOneSec) <= 0.05;
            const bool meter = r.meter == score.meter;
            tempoRight += tempo;
            barOneRight += barOne;
            meterRight += meter;
            falseKits += ! score.drums && drumHits > 0;
            drumless += ! score.drums;
            pitchedKits += score.drums && ! score.pitched && pitchedNotes > 0;
            kits += score.drums && ! score.pitched;
            const auto cell = [] (double v) { return v < 0.0 ? std::string ("     -") : juce::String (v, 2).paddedLeft (' ', 6).toStdString(); };
            std::printf ("%-16s %-14s %s %s %s %s  %5d %6d  %-4s %7.2f %7.2f %7.3f%s\n", score.name.c_str(),
                         font.getFileNameWithoutExtension().toRawUTF8(), cell (f[0]).c_str(), cell (f[1]).c_str(),
                         cell (f[2]).c_str(), cell (pitched).c_str(), drumHits, pitchedNotes, r.meter.c_str(), r.bpm, r.pulseBpm, r.barOneSec,
                         (! tempo ? "  tempo" : ! barOne ? "  bar one" : ""));
            if (confusions && score.drums)
                printConfusions (score, r);
            std::fflush (stdout);
        }
    for (const auto& [piece, sum] : f1)
        std::printf ("mean F1 %-6s %.3f over %d renders\n", piece == 36 ? "kick" : piece == 38 ? "snare" : piece == 42 ? "hat" : "pitched",
                     sum.second > 0 ? sum.first / sum.second : 0.0, sum.second);
    std::printf ("pieces and stems without drums given a DRUMS part: %d of %d\n", falseKits, drumless);
    std::printf ("kits alone given pitched notes: %d of %d\n", pitchedKits, kits);
    std::printf ("tempo right %d, bar one right %d, meter right %d (meter chosen by the engine)\n", tempoRight, barOneRight, meterRight);
}

// The tests' fixtures: short renders written as mono 16-bit FLAC.
int writeFixtures (const std::vector<juce::File>& fonts, const juce::File& dir)
{
    struct Fixture
    {
        gm::Score score;
        size_t font;
        const char* file;
        double rate = 22050.0; // fluidsynth's rate
    };
    const Fixture fixtures[] {
        { gm::groove (gm::Style::rock, gm::Band::full, 3), 1, "gm-rock-mix.flac" },
        { gm::groove (gm::Style::sixEight, gm::Band::full, 3), 1, "gm-six-eight-mix.flac" },
        { gm::groove (gm::Style::shuffle, gm::Band::kitOnly, 3), 0, "gm-shuffle-kit.flac" },
        { gm::groove (gm::Style::pop, gm::Band::full, 3), 0, "gm-pop-mix.flac" },
        { gm::groove (gm::Style::shuffle, gm::Band::full, 3), 0, "gm-shuffle-mix.flac" },
        { gm::groove (gm::Style::halfTime, gm::Band::full, 3), 1, "gm-half-time-mix.flac" },
        { gm::groove (gm::Style::fourOnTheFloor, gm::Band::full, 3), 0, "gm-four-on-the-floor-mix.flac" },
        { gm::piece (gm::Piece::piano, 2), 0, "gm-piano.flac" },
        { gm::piece (gm::Piece::strings, 2), 1, "gm-strings.flac" },
        { gm::piece (gm::Piece::brass, 2), 0, "gm-brass.flac" },
        { gm::piece (gm::Piece::organ, 2), 1, "gm-organ.flac" },
        { gm::softKitMix(), 0, "soft-kit-mix-fluidr3.flac" },
        { gm::softKitMix(), 1, "soft-kit-mix-timgm.flac" },
        { gm::groove (gm::Style::waltzHats, gm::Band::full, 5), 1, "gm-waltz-hats-mix.flac" },
        { gm::groove (gm::Style::sideStick, gm::Band::kitOnly, 2), 0, "gm-side-stick-kit.flac" },
        { gm::groove (gm::Style::waltzHats, gm::Band::bassOnly, 6), 1, "gm-waltz-bass-timgm.flac" },
        { gm::uprightBassStem(), 0, "gm-upright-bass-fluidr3.flac" },
        { gm::slapBassStem (4), 0, "gm-slap-bass-fluidr3.flac" },
        { gm::brightPianoStem (4), 0, "gm-bright-piano-fluidr3.flac" },
        { gm::darkKitMix (3), 0, "dark-kit-mix-fluidr3.flac", 44100.0 },
        { gm::eighthsBandMix(), 0, "eighths-band-mix-fluidr3.flac", 44100.0 },
    };
    dir.createDirectory();
    for (const auto& f : fixtures)
    {
        const auto samples = play (f.score, fonts[std::min (f.font, fonts.size() - 1)], f.rate);
        if (! samples)
            return 1;
        const auto file = dir.getChildFile (f.file);
        file.deleteFile();
        juce::FlacAudioFormat flac;
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        std::unique_ptr<juce::AudioFormatWriter> writer (flac.createWriterFor (stream.get(), 22050.0, 1, 16, {}, 8));
        if (writer == nullptr)
            return 1;
        stream.release();
        const float* channels[] { samples->data() };
        if (! writer->writeFromFloatArrays (channels, 1, (int) samples->size()))
            return 1;
        std::printf ("%s: %s, %.1f s\n", f.file, fonts[std::min (f.font, fonts.size() - 1)].getFileName().toRawUTF8(),
                     (double) samples->size() / 22050.0);
    }
    return 0;
}

// Hearing one 8-bar mix, the slow half that the audio sheet runs once per file.
void hearOneRender (benchmark::State& state)
{
    const auto fonts = soundfonts ({});
    const auto samples = fonts.empty() ? std::nullopt : play (gm::groove (gm::Style::rock, gm::Band::full, 8), fonts.front());
    if (! samples)
    {
        state.SkipWithError ("no soundfont or no fluidsynth");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize (hearOne (*samples));
}
} // namespace

BENCHMARK (hearOneRender)->Unit (benchmark::kMillisecond)->Iterations (3);

int main (int argc, char** argv)
{
    std::vector<char*> args;
    std::vector<std::string> given;
    std::string only, fixtureDir;
    bool confusions = false;
    double rate = 22050.0;
    for (int i = 0; i < argc; ++i)
    {
        const std::string a (argv[i]);
        if (a == "--soundfont" && i + 1 < argc)
            given.push_back (argv[++i]);
        else if (a == "--rate" && i + 1 < argc)
            rate = std::clamp (std::atof (argv[++i]), 8000.0, 192000.0);
        else if (a == "--only" && i + 1 < argc)
            only = argv[++i];
        else if (a == "--confusions")
            confusions = true;
        else if (a == "--fixtures" && i + 1 < argc)
            fixtureDir = argv[++i];
        else
            args.push_back (argv[i]);
    }
    const auto fonts = soundfonts (given);
    if (fonts.empty())
    {
        std::printf ("No soundfont: give --soundfont FILE.sf2 or install fluid-soundfont-gm.\n");
        return 1;
    }
    if (! fixtureDir.empty())
        return writeFixtures (fonts, juce::File::getCurrentWorkingDirectory().getChildFile (fixtureDir));
    report (fonts, only, confusions, rate);
    int count = static_cast<int> (args.size());
    benchmark::Initialize (&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
