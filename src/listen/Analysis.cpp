#include "Analysis.h"

#include "FFT.h"

#include <algorithm>
#include <array>

namespace quorbel::listen::detail
{

namespace
{

constexpr int kWindow = 1024;
constexpr int kBins = kWindow / 2 + 1;
constexpr double kBinHz = 22050.0 / kWindow;
constexpr int kMedianFrames = 17;
constexpr int kMedianBands = 7;
constexpr size_t kStopFrames = 512;
// Frames of silence analysed before a signal's start.
constexpr size_t kLeadFrames = 4;
// Spectral flatness (per bin, 100 Hz up) that a quarter of the frames of music stay below: white and
// pink noise stay above it in all but a few frames, music of any kind far below.
constexpr double kNoiseFlatness = 0.25;
// The opening frames (70 ms) that say whether a signal opens with silence or a noise floor, the spread of a
// noise floor's loudness from frame to frame, how far above it music rises, and how long before that rise
// the onset of a hit or a note may be heard.
constexpr size_t kOpeningFrames = 6;
constexpr double kNoiseSpread = 4.0;
constexpr double kNoiseGate = 10.0;
constexpr double kRiseAllowance = 0.05;
// Noise bursts that make a kit: two bars of a backbeat.
constexpr size_t kMinKitBursts = 8;
// A dark burst (see kitHeard): its top rises at least this share of its middle's rise, and above 8 kHz
// it keeps at least this share of what it has at 5-7 kHz.
constexpr double kDarkBurstTopShare = 0.4;
constexpr double kDarkBurstAir = 0.1;
// A hit brings noise up to 11 kHz when what it adds from 8 to 11 kHz over the frame kBeforeAHitFrames
// before it (its onset out of that frame's window) is at least kAirOverCrack of what it adds at 1.5-5 kHz.
constexpr double kAirOverCrack = 0.1;
constexpr int kBeforeAHitFrames = 4;
// A drum's sound does not ring on as a pitched note's partials do: over the kUnringingFrames from a hit,
// the percussive part holds at least these shares of 1.5-5 kHz and of 150-1500 Hz.
constexpr double kUnringingCrackShare = 0.65;
constexpr double kUnringingMidShare = 0.5;
// A snare or a hat heard by not ringing on is loud at 1.5-5 kHz: at its peak at least this share of the
// song's loud level (the 90th percentile of the whole sound over all bands). A kit's reach a hundredth
// of it and more even under a band; the plucks of a bass line alone, which keep to the percussive part
// as well, mostly a thousandth and less.
constexpr double kUnringingCrackLevel = 0.002;
// A soft burst (see kitHeard): above 8 kHz it adds at least this share of the song's loud level (as for
// kUnringingCrackLevel) and keeps a third of what it has at 5-7 kHz, its top rises by at least
// kSoftTopShare of its middle's rise, and over the kUnringingFrames from it at least kSoftUnringingShare
// of its 1.5-5 kHz and of its 150-1500 Hz sound stays in the percussive part.
constexpr double kSoftAirLevel = 0.0002;
constexpr double kSoftTopShare = 0.002;
constexpr double kSoftUnringingShare = 0.4;

bool stopAt (size_t frame, const std::function<bool()>& shouldStop)
{
    return frame % kStopFrames == 0 && shouldStop && shouldStop();
}

float medianOf (float* values, size_t count)
{
    std::nth_element (values, values + count / 2, values + count);
    return values[count / 2];
}

// The analysis window over the signal from sample first, read as silence outside the signal (and
// throughout when the frame does not exist).
void windowFrom (const std::vector<float>& samples, int64_t first, std::array<double, kWindow>& part, bool exists)
{
    const auto& window = hann1024();
    const auto n = static_cast<int64_t> (samples.size());
    for (int i = 0; i < kWindow; ++i)
    {
        const auto index = first + i;
        part[static_cast<size_t> (i)] = exists && index >= 0 && index < n
            ? cleanSample (samples[static_cast<size_t> (index)]) * window[static_cast<size_t> (i)]
            : 0.0;
    }
}

// Energies of the 40 bands for every frame: frames rows of bands values, the first leadFrames of them
// before the signal's start. Two real frames share one
// complex transform (frame m as the real part, m + 1 as the imaginary part). Empty when stopped.
std::vector<float> bandEnergies (const std::vector<float>& samples, size_t frames, size_t leadFrames,
                                 const std::function<bool()>& shouldStop)
{
    const auto& table = bands();
    const auto bandCount = table.size();
    const auto& fft = fft1024();
    std::vector<float> energies (frames * bandCount, 0.0f);
    std::array<double, kWindow> re {}, im {};
    std::array<double, kBins> powerX {}, powerY {};

    const auto fill = [&] (std::array<double, kWindow>& part, size_t frame, bool exists)
    {
        windowFrom (samples, (static_cast<int64_t> (frame) - static_cast<int64_t> (leadFrames)) * kHop - kWindow / 2, part, exists);
    };

    for (size_t m = 0; m < frames; m += 2)
    {
        if (stopAt (m, shouldStop))
            return {};
        const bool second = m + 1 < frames;
        fill (re, m, true);
        fill (im, m + 1, second);
        fft.run (re.data(), im.data());
        for (int k = 0; k < kBins; ++k)
        {
            const auto nk = static_cast<size_t> ((kWindow - k) % kWindow);
            const auto kk = static_cast<size_t> (k);
            const double sumRe = re[kk] + re[nk], diffRe = re[kk] - re[nk];
            const double sumIm = im[kk] + im[nk], diffIm = im[kk] - im[nk];
            powerX[kk] = 0.25 * (sumRe * sumRe + diffIm * diffIm);
            powerY[kk] = 0.25 * (sumIm * sumIm + diffRe * diffRe);
        }
        for (size_t b = 0; b < bandCount; ++b)
        {
            double ex = 0.0, ey = 0.0;
            for (int k = table[b].loBin; k < table[b].hiBin; ++k)
            {
                ex += powerX[static_cast<size_t> (k)];
                ey += powerY[static_cast<size_t> (k)];
            }
            energies[m * bandCount + b] = static_cast<float> (ex);
            if (second)
                energies[(m + 1) * bandCount + b] = static_cast<float> (ey);
        }
    }
    return energies;
}

// Median filtering of the energies: along time for the harmonic part, along frequency for the
// percussive part; each cell's energy is shared between the two in proportion. False when stopped.
bool splitHarmonicPercussive (const std::vector<float>& energies, size_t frames, size_t bandCount,
                              std::vector<float>& percussive, std::vector<float>& harmonic,
                              const std::function<bool()>& shouldStop)
{
    percussive.assign (energies.size(), 0.0f);
    harmonic.assign (energies.size(), 0.0f);
    std::array<float, kMedianFrames> alongTime {};
    std::array<float, kMedianBands> alongBands {};
    constexpr size_t timeReach = kMedianFrames / 2, bandReach = kMedianBands / 2;

    for (size_t m = 0; m < frames; ++m)
    {
        if (stopAt (m, shouldStop))
            return false;
        const size_t m0 = m >= timeReach ? m - timeReach : 0;
        const size_t m1 = std::min (frames - 1, m + timeReach);
        for (size_t b = 0; b < bandCount; ++b)
        {
            size_t count = 0;
            for (size_t j = m0; j <= m1; ++j)
                alongTime[count++] = energies[j * bandCount + b];
            const float h = medianOf (alongTime.data(), count);

            const size_t b0 = b >= bandReach ? b - bandReach : 0;
            const size_t b1 = std::min (bandCount - 1, b + bandReach);
            count = 0;
            for (size_t j = b0; j <= b1; ++j)
                alongBands[count++] = energies[m * bandCount + j];
            const float p = medianOf (alongBands.data(), count);

            const auto cell = m * bandCount + b;
            const float e = energies[cell];
            percussive[cell] = h + p > 0.0f ? e * p / (h + p) : 0.0f;
            harmonic[cell] = std::max (0.0f, e - percussive[cell]); // rounding may leave a hair below 0
        }
    }
    return true;
}

// Empty when stopped.
std::vector<float> onsetEnvelope (const std::vector<float>& energies, size_t frames, size_t bandCount,
                                  const std::function<bool()>& shouldStop)
{
    std::vector<float> onset (frames, 0.0f);
    if (frames == 0)
        return onset;
    float largest = 0.0f;
    for (auto e : energies)
        largest = std::max (largest, e);
    const double eps = 1.0e-8 * largest + 1.0e-20;
    std::vector<double> previous (bandCount), current (bandCount);
    for (size_t b = 0; b < bandCount; ++b)
        previous[b] = std::log (energies[b] + eps);
    for (size_t m = 1; m < frames; ++m)
    {
        if (stopAt (m, shouldStop))
            return {};
        double sum = 0.0;
        for (size_t b = 0; b < bandCount; ++b)
        {
            current[b] = std::log (energies[m * bandCount + b] + eps);
            sum += std::max (0.0, current[b] - previous[b]);
        }
        onset[m] = static_cast<float> (sum / static_cast<double> (bandCount));
        std::swap (previous, current);
    }
    return onset;
}

// Normalises the onset envelope and, with enough kicks and snares, sharpens it with a small bump
// at every drum hit.
// Whether the band energies hold something that may be music: not silence, not dither near the
// noise floor (the loudest frames below -60 dBFS), and not steady noise: within 10 dB from frame to
// frame and as flat as white or pink noise in most frames (music is flat only in its noise bursts,
// which come and go).
bool soundsLikeMusic (const std::vector<float>& energies, size_t frames, size_t bandCount)
{
    const auto& table = bands();
    // A full-scale sine gives a band energy of about (1024 x 0.5 / 2)^2 / 2 = 32768 in its band.
    constexpr double kFloor = 32768.0 * 1.0e-6;
    std::vector<float> loudness (frames, 0.0f), flatness (frames, 0.0f);
    for (size_t m = 0; m < frames; ++m)
    {
        double total = 0.0, logSum = 0.0, perBinSum = 0.0;
        int counted = 0;
        for (size_t b = 0; b < bandCount; ++b)
        {
            const double e = energies[m * bandCount + b];
            total += e;
            if (table[b].centreHz < 100.0)
                continue;
            const double perBin = e / (table[b].hiBin - table[b].loBin) + 1.0e-30;
            logSum += std::log (perBin);
            perBinSum += perBin;
            ++counted;
        }
        loudness[m] = static_cast<float> (total);
        flatness[m] = counted > 0 ? static_cast<float> (std::exp (logSum / counted) / (perBinSum / counted)) : 0.0f;
    }
    const double loud = percentile (loudness, 0.99);
    if (loud < kFloor)
        return false;
    const bool steady = percentile (loudness, 0.1) >= 0.1 * percentile (loudness, 0.9);
    return ! steady || percentile (flatness, 0.25) < kNoiseFlatness;
}

// Where the music rises out of the silence, dither or noise a signal opens with, in frames: the first frame
// ten times (10 dB) louder than the opening, when the opening is as quiet as the quietest hundredth of the
// signal, give or take 6 dB (a noise floor); 0 when the signal opens louder (with music) or never rises.
size_t musicStart (const std::vector<float>& energies, size_t frames, size_t bandCount)
{
    if (frames == 0)
        return 0;
    std::vector<float> loudness (frames, 0.0f);
    for (size_t m = 0; m < frames; ++m)
        for (size_t b = 0; b < bandCount; ++b)
            loudness[m] += energies[m * bandCount + b];
    const double quiet = percentile (loudness, 0.01);
    const auto opening = std::max_element (loudness.begin(), loudness.begin() + static_cast<std::ptrdiff_t> (std::min (frames, kOpeningFrames)));
    if (*opening > kNoiseSpread * quiet)
        return 0;
    // A signal that never rises out of its opening (a pad held at one level) is music from its start.
    const double gate = kNoiseGate * *opening;
    const auto rise = std::find_if (loudness.begin(), loudness.end(), [gate] (float v) { return v > gate; });
    return rise == loudness.end() ? 0 : static_cast<size_t> (rise - loudness.begin());
}

// Whether the hits found come from a drum kit: a kit's hats, cymbals and snares are noise bursts that
// add above 5 kHz at least a tenth of what they add to the middle bands, and whose energy reaches on up to
// 11 kHz (as much again above 8 kHz as from 5 to 7 kHz), where the hammers, plucks, bows and breath of
// pitched instruments leave little above 5 kHz and less still towards the top.
// Where a distorted guitar chugs with every kick, it swells the middle bands at the very hit far beyond
// what a snare adds above 5 kHz. There a burst is heard instead by its noise alone: what it adds above
// 8 kHz against the song's loud middle level (its 90th percentile), of which the snares and hats over the
// chugs add 2.5 to 13 hundredths and most attacks of pieces without drums, a hammered dulcimer's among
// them, less than one; still a third as much above 8 kHz as from 5 to 7 (the guitar's fizz keeps about a
// fiftieth up there, the band-limited kits of small soundfonts about 0.4); spread over the top bands; and
// dying within a tenth of a second, where the harmonics of a harpsichord, a music box or a distorted lead,
// which reach as high, ring on or sit in one band. A shamisen's slap on its skin still passes for a snare.
// The kits of small soundfonts and brushed or soft snares under a band bring little or nothing above
// 5 kHz (a snare there adds a hundredth of what the band's chords add to the middle). Their hits are
// heard instead by not ringing on: the same count and share of hits keep most of their sound in the
// percussive part, where the attacks of pianos, guitars, strings and accordions go on as partials in the
// harmonic part (of 80 renders of pieces without drums, none had more than four such hits), and are loud
// at 1.5-5 kHz against the whole song, where a bass line's plucks are not. byBursts says whether the noise
// bursts alone make the kit.
// Some kits are dark: open hats and tambourines that bring above 8 kHz a tenth or a fifth of what they
// bring at 5-7 kHz, under guitars loud in the middle bands. Such a burst still shows as the top rising at
// least 0.4 of what the middle rises at it and dying away within a tenth of a second, where the attacks
// of pitched instruments that reach that high bring far more to the middle. And a soft kit under a band
// may show each hit by one sign or another (a bright burst, a dark one, a hit that does not ring on), too
// few of any one kind to make the kit: the hits showing any of them make it too. Of 432 renders of bands
// without drums and of single pitched instruments, the dark bursts made a kit of one and the signs
// together of one more (a hard-attacked bass under a band); neither makes a kit by bursts, so both are
// checked against the notes later.
// A soft kit (brushed or low-velocity snares and hats) under a band's chords shows none of these at most of
// its hits: its top rises by a hundredth of what the chords' attacks bring to the middle, and the chords
// ringing on fill the harmonic part over it. Its hits still bring noise that reaches above 8 kHz at a
// five-thousandth of the song's loud level and more, die away, and leave the crack and middle bands mostly
// percussive (at least 0.4 of them, where a strum or a plucked chord keeps less): such a soft burst is a
// sign as well.
bool kitHeard (const std::vector<float>& percussive, const std::vector<float>& harmonic, size_t frames, size_t bandCount, const std::vector<DrumHit>& hits,
               bool& byBursts)
{
    static const auto airBands = bandsBetween (8000.0, 11025.0), brightBands = bandsBetween (5000.0, 7000.0);
    const auto width = static_cast<int> (bandCount);
    const auto mid = groupCurve (percussive, frames, width, midBands());
    const auto top = groupCurve (percussive, frames, width, topBands());
    const auto air = groupCurve (percussive, frames, width, airBands);
    const auto bright = groupCurve (percussive, frames, width, brightBands);
    const auto peak = [frames] (const std::vector<float>& c, size_t f)
    {
        double largest = 0.0;
        for (size_t i = f; i < std::min (frames, f + 3); ++i)
            largest = std::max (largest, static_cast<double> (c[i]));
        return largest;
    };
    // What a hit adds over the frames just before it: in a mix, held chords keep the middle bands
    // loud under every hat, and only what rises at the hit is the hit's own.
    const auto rise = [&peak] (const std::vector<float>& c, size_t f)
    {
        const double before = f >= 4 ? std::min (c[f - 4], c[f - 3]) : 0.0;
        return std::max (0.0, peak (c, f) - before);
    };
    std::vector<std::vector<float>> topEach;
    for (int b : topBands())
        topEach.push_back (groupCurve (percussive, frames, width, { b }));
    // No one top band holds more than half of what the hit adds above 5 kHz: a single harmonic sits in
    // one of them, noise in all five (white noise puts a quarter in the widest).
    const auto spread = [&] (size_t f)
    {
        double most = 0.0, sum = 0.0;
        for (const auto& c : topEach)
        {
            const double r = rise (c, f);
            most = std::max (most, r);
            sum += r;
        }
        return sum > 0.0 && most <= 0.5 * sum;
    };
    // The top falls to a quarter of its peak 35 to 116 ms after the hit (3 to 10 frames), before the
    // next sixteenth at 130 bpm; a harpsichord's stays above a third.
    const auto topDiesAway = [&] (size_t f)
    {
        if (f + 3 >= frames)
            return false;
        double lowest = top[f + 3];
        for (size_t i = f + 3; i < std::min (frames, f + 11); ++i)
            lowest = std::min (lowest, static_cast<double> (top[i]));
        return lowest <= 0.25 * peak (top, f);
    };
    const double loudMid = percentile (mid, 0.9);
    const auto crack = groupCurve (percussive, frames, width, crackBands());
    const auto crackRinging = groupCurve (harmonic, frames, width, crackBands());
    const auto midRinging = groupCurve (harmonic, frames, width, midBands());
    // The percussive part's share of a band group's sound over the frames from a hit.
    const auto percussiveShare = [frames] (const std::vector<float>& struck, const std::vector<float>& ringing, size_t f)
    {
        double a = 0.0, b = 0.0;
        for (size_t i = f; i < std::min (frames, f + kUnringingFrames); ++i)
        {
            a += struck[i];
            b += ringing[i];
        }
        return a / (a + b + 1.0e-20);
    };
    std::vector<float> loudness (frames, 0.0f);
    for (size_t m = 0; m < frames; ++m)
        for (size_t b = 0; b < bandCount; ++b)
            loudness[m] += percussive[m * bandCount + b] + harmonic[m * bandCount + b];
    const double loudLevel = percentile (loudness, 0.9);
    size_t bursts = 0, drumlike = 0;
    for (const auto& h : hits)
    {
        const auto f = static_cast<size_t> (std::lround (h.time * kFramesPerSecond));
        if (f >= frames)
            continue;
        const double t = rise (top, f), air8k = peak (air, f), bright5k = peak (bright, f);
        const bool overItsOwn = t >= 0.1 * rise (mid, f) && air8k >= 0.5 * bright5k;
        const bool overTheSong = rise (air, f) >= 0.015 * loudMid && air8k * 3.0 >= bright5k && spread (f) && topDiesAway (f);
        const bool burst = t > 0.0 && (overItsOwn || overTheSong);
        const bool dark = t > 0.0 && t >= kDarkBurstTopShare * rise (mid, f) && air8k >= kDarkBurstAir * bright5k && topDiesAway (f);
        const bool unringingHit = percussiveShare (crack, crackRinging, f) >= kUnringingCrackShare
                                  && percussiveShare (mid, midRinging, f) >= kUnringingMidShare && peak (crack, f) >= kUnringingCrackLevel * loudLevel;
        bursts += burst ? 1 : 0;
        const bool softBurst = t > 0.0 && t >= kSoftTopShare * rise (mid, f) && rise (air, f) >= kSoftAirLevel * loudLevel && air8k * 3.0 >= bright5k
                               && topDiesAway (f) && percussiveShare (crack, crackRinging, f) >= kSoftUnringingShare
                               && percussiveShare (mid, midRinging, f) >= kSoftUnringingShare;
        drumlike += burst || dark || unringingHit || softBurst ? 1 : 0;
    }
    // The hits showing any sign count toward the kit: enough dark bursts, or enough hits that do not ring
    // on, are enough of them.
    const auto enough = [&hits] (size_t count) { return count >= kMinKitBursts && count * 10 >= hits.size(); };
    byBursts = enough (bursts);
    return byBursts || enough (drumlike);
}

void shapeEnvelope (std::vector<float>& envelope, const std::vector<DrumHit>& hits)
{
    float largest = 0.0f;
    for (auto v : envelope)
        largest = std::max (largest, v);
    if (largest > 0.0f)
        for (auto& v : envelope)
            v /= largest;

    const auto strongHits = std::count_if (hits.begin(), hits.end(), [] (const DrumHit& h) { return h.note != 42; });
    if (strongHits <= 7)
        return;
    for (auto& v : envelope)
        v *= 0.5f;
    const auto frames = static_cast<int64_t> (envelope.size());
    for (const auto& hit : hits)
    {
        const auto f = static_cast<int64_t> (std::llround (hit.time * kFramesPerSecond));
        const double w = hit.note == 42 ? 0.25 : 1.0;
        const std::array<double, 5> shape { w * std::exp (-2.0), w * std::exp (-0.5), w, w * std::exp (-0.5), w * std::exp (-2.0) };
        for (int64_t d = -2; d <= 2; ++d)
            if (f + d >= 0 && f + d < frames)
                envelope[static_cast<size_t> (f + d)] += static_cast<float> (shape[static_cast<size_t> (d + 2)]);
    }
}

} // namespace

const std::vector<Band>& bands()
{
    static const std::vector<Band> out = []
    {
        std::vector<Band> table;
        int previousHi = 1;
        for (int i = 1; i <= 40; ++i)
        {
            const double lower = 30.0 * std::pow (367.5, (i - 1) / 40.0);
            const double upper = 30.0 * std::pow (367.5, i / 40.0);
            Band band;
            band.loBin = std::max (static_cast<int> (std::round (lower / kBinHz)), previousHi);
            band.hiBin = std::min (std::max (static_cast<int> (std::round (upper / kBinHz)), band.loBin + 1), kBins);
            if (band.loBin >= band.hiBin)
                continue;
            band.centreHz = (band.loBin + band.hiBin - 1) / 2.0 * kBinHz;
            previousHi = band.hiBin;
            table.push_back (band);
        }
        return table;
    }();
    return out;
}

std::vector<int> bandsBetween (double loHz, double hiHz)
{
    std::vector<int> out;
    const auto& table = bands();
    for (size_t b = 0; b < table.size(); ++b)
        if (table[b].centreHz >= loHz && table[b].centreHz < hiHz)
            out.push_back (static_cast<int> (b));
    return out;
}

const std::vector<int>& kickBands()  { static const auto g = bandsBetween (30.0, 130.0);     return g; }
const std::vector<int>& midBands()   { static const auto g = bandsBetween (150.0, 1500.0);   return g; }
const std::vector<int>& chordGroup() { static const auto g = bandsBetween (100.0, 2000.0);   return g; }
const std::vector<int>& crackBands() { static const auto g = bandsBetween (1500.0, 5000.0);  return g; }
const std::vector<int>& topBands()   { static const auto g = bandsBetween (5000.0, 11025.0); return g; }
const std::vector<int>& upperBands() { static const auto g = bandsBetween (150.0, 11025.0);  return g; }

double airyHitShare (const std::vector<float>& samples, const std::vector<DrumHit>& hits)
{
    static const std::array<std::vector<int>, 2> groups { bandsBetween (8000.0, 11025.0), crackBands() };
    std::array<double, kWindow> re {}, im {};
    // The energies from 8 to 11 kHz and at 1.5-5 kHz of the frame centred on a sample.
    const auto airAndCrack = [&] (int64_t centre)
    {
        windowFrom (samples, centre - kWindow / 2, re, true);
        im.fill (0.0);
        fft1024().run (re.data(), im.data());
        std::array<double, 2> energies {};
        for (size_t g = 0; g < groups.size(); ++g)
            for (int b : groups[g])
                for (int k = bands()[static_cast<size_t> (b)].loBin; k < bands()[static_cast<size_t> (b)].hiBin; ++k)
                    energies[g] += re[static_cast<size_t> (k)] * re[static_cast<size_t> (k)] + im[static_cast<size_t> (k)] * im[static_cast<size_t> (k)];
        return energies;
    };
    size_t airy = 0;
    for (const auto& h : hits)
    {
        const auto centre = static_cast<int64_t> (std::llround (h.time * kSampleRate));
        const auto before = airAndCrack (centre - kBeforeAHitFrames * kHop);
        const auto at = airAndCrack (centre), next = airAndCrack (centre + kHop);
        const auto rise = [&] (size_t g) { return std::max (0.0, std::max (at[g], next[g]) - before[g]); };
        airy += rise (1) > 0.0 && rise (0) >= kAirOverCrack * rise (1);
    }
    return hits.empty() ? 0.0 : static_cast<double> (airy) / static_cast<double> (hits.size());
}

std::vector<float> groupCurve (const std::vector<float>& matrix, size_t frames, int bandCount,
                               const std::vector<int>& group)
{
    std::vector<float> curve (frames, 0.0f);
    const auto width = static_cast<size_t> (bandCount);
    for (size_t m = 0; m < frames; ++m)
    {
        double sum = 0.0;
        for (int b : group)
            if (b < bandCount)
                sum += matrix[m * width + static_cast<size_t> (b)];
        curve[m] = static_cast<float> (sum);
    }
    return curve;
}

size_t frameCount (size_t samples)
{
    return samples / kHop + 1;
}

double percentile (const std::vector<float>& values, double q)
{
    if (values.empty())
        return 0.0;
    const size_t step = std::max<size_t> (1, values.size() / 20000);
    std::vector<double> picked;
    picked.reserve (values.size() / step + 1);
    for (size_t i = 0; i < values.size(); i += step)
        picked.push_back (values[i]);
    std::sort (picked.begin(), picked.end());
    const auto k = picked.size();
    const auto index = std::min (k - 1, static_cast<size_t> (std::floor (static_cast<double> (k - 1) * q)));
    return picked[index];
}

std::vector<float> riseCurve (const std::vector<float>& curve)
{
    std::vector<float> out (curve.size(), 0.0f);
    if (curve.size() < 3)
        return out;
    const double eps = percentile (curve, 0.99) * 1.0e-4 + 1.0e-20;
    std::vector<double> logs (curve.size());
    for (size_t i = 0; i < curve.size(); ++i)
        logs[i] = std::log (curve[i] + eps);
    for (size_t i = 2; i < curve.size(); ++i)
        out[i] = static_cast<float> (std::max (0.0, logs[i] - logs[i - 2]));
    return out;
}

Analysis analyseSignal (const std::vector<float>& samples)
{
    Analysis a;
    analyseSignal (samples, {}, a);
    return a;
}

bool analyseSignal (const std::vector<float>& samples, const std::function<bool()>& shouldStop, Analysis& a)
{
    // Every step asks this; once it has said yes it stays so, and the analysis ends at the next step.
    bool stopped = false;
    const std::function<bool()> stop = [&] { return stopped = stopped || (shouldStop && shouldStop()); };

    const size_t frames = frameCount (samples.size());
    const auto bandCount = bands().size();
    const auto width = static_cast<int> (bandCount);

    // The onsets are found with a few frames of the silence before the signal in front: a hit or a
    // note in the first frames rises from it as it would after a rest, and is heard.
    const size_t padded = frames + kLeadFrames;
    auto energies = bandEnergies (samples, padded, kLeadFrames, stop);
    std::vector<float> percussive, harmonic;
    if (stopped || ! splitHarmonicPercussive (energies, padded, bandCount, percussive, harmonic, stop))
        return false;

    // The steps without a long loop of their own take up to about 30 ms for 12 minutes on one core.
    a.envelope = onsetEnvelope (energies, padded, bandCount, stop);
    if (stopped || stop())
        return false;
    std::vector<DrumHit> unnamed;
    a.drumHits = detectDrums (percussive, energies, padded, width, &unnamed);
    a.lowRise = riseCurve (groupCurve (percussive, padded, width, kickBands()));
    a.midRise = riseCurve (groupCurve (percussive, padded, width, midBands()));
    const auto lead = static_cast<std::ptrdiff_t> (kLeadFrames);
    for (auto* curve : { &a.envelope, &a.lowRise, &a.midRise })
        curve->erase (curve->begin(), curve->begin() + lead);
    for (auto* matrix : { &energies, &percussive, &harmonic })
        matrix->erase (matrix->begin(), matrix->begin() + lead * width);
    if (stop())
        return false;
    a.music = soundsLikeMusic (energies, frames, bandCount);
    a.musicFromSec = std::max (0.0, static_cast<double> (musicStart (energies, frames, bandCount)) / kFramesPerSecond - kRiseAllowance);
    for (auto* hits : { &a.drumHits, &unnamed })
    {
        for (auto& hit : *hits)
            hit.time = std::max (0.0, hit.time - static_cast<double> (kLeadFrames) / kFramesPerSecond);
        if (! a.music)
            hits->clear();
        hits->erase (std::remove_if (hits->begin(), hits->end(), [&a] (const DrumHit& hit) { return hit.time < a.musicFromSec; }), hits->end());
    }
    // A kit is heard, and the beat felt, by all its struck rises, those above 5 kHz that sound like no hat
    // too.
    auto struck = a.drumHits;
    struck.insert (struck.end(), unnamed.begin(), unnamed.end());
    a.kit = kitHeard (percussive, harmonic, frames, bandCount, struck, a.kitByBursts);
    if (stop())
        return false;
    shapeEnvelope (a.envelope, a.kit ? struck : std::vector<DrumHit> {});

    a.durationSec = static_cast<double> (samples.size()) / kSampleRate;
    a.frames = static_cast<int> (frames);

    const auto& chord = chordGroup();
    a.chordBandCount = static_cast<int> (chord.size());
    a.chordBands.resize (frames * chord.size());
    for (size_t m = 0; m < frames; ++m)
    {
        if (stopAt (m, stop))
            return false;
        for (size_t i = 0; i < chord.size(); ++i)
            a.chordBands[m * chord.size() + i] =
                static_cast<float> (std::log1p (1.0e4 * harmonic[m * bandCount + static_cast<size_t> (chord[i])]));
    }

    a.tuningCents = estimateTuning (samples, stop);
    return ! stopped;
}

std::vector<float> combinedEnvelope (const std::vector<const Analysis*>& analyses)
{
    size_t longest = 0;
    for (const auto* a : analyses)
        longest = std::max (longest, a->envelope.size());
    std::vector<float> out (longest, 0.0f);
    for (const auto* a : analyses)
    {
        float largest = 0.0f;
        for (auto v : a->envelope)
            largest = std::max (largest, v);
        if (largest <= 0.0f)
            continue;
        for (size_t i = 0; i < a->envelope.size(); ++i)
            out[i] += a->envelope[i] / largest;
    }
    return out;
}

} // namespace quorbel::listen::detail
