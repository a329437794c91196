/*
 * Turns a stream of samples into hits: push cleans and resamples the input, analyse stores it in a
 * ring, and each completed frame runs through frameStep. That writes the frame's levels, spectrum
 * and novelty into rings indexed by frame number, then calls calibrate, testOnset and resolve in
 * that order, so a newly measured click already counts in the same frame's tests. Onsets are
 * tested 47 frames late because the threshold looks at novelty on both sides. Accepted onsets wait
 * in pending until resolve; finish tests most of the remaining frames against a shortened
 * look-ahead.
 */
#include "BeatBoxListener.h"

#include "FFT.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace beatbox
{
namespace
{
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double dB (double x) { return x * kLn10 / 10.0; }

// When frame f is tested the newest frame is f + 46, so the median's forward reach and the
// three-frame peaks are already in the rings.
constexpr int kTestDelay = 47;        // frames an onset test runs behind the newest frame
constexpr int kMedianReach = 43;      // frames on each side of the threshold's median
constexpr int kShortestGap = 10;      // frames between two onsets
constexpr int kZeroRun = 64;          // exact zeros that make a frame a drop-out
constexpr double kClickSearch = 0.3;  // seconds after a scheduled click to look for it
constexpr int kTemplateFrames = 15;

// Bins of the allowed set whose frequency lies in [lo, hi).
std::vector<int> binsIn (const std::vector<double>& binHz, const std::vector<bool>& allowed, double lo, double hi)
{
    std::vector<int> bins;
    for (int k = 0; k < Listener::kBins; ++k)
        if (allowed[static_cast<size_t> (k)] && binHz[static_cast<size_t> (k)] >= lo && binHz[static_cast<size_t> (k)] < hi)
            bins.push_back (k);
    return bins;
}
} // namespace

Listener::Listener (double rate, bool tableMode)
    : sourceRate (rate), table (tableMode), window (kFrameLength), binHz (kBins), allowed (kBins),
      level (kHistory, 0.0), novelty (kHistory, 0.0), floorCurve (kHistory, 0.0), clickEnergy (kHistory, 0.0),
      clickRise (kHistory, 0.0), gap (kHistory, 0.0), spectra (kSpectra, std::vector<double> (kBins, 0.0)),
      samples (kSampleRing, 0.0f), peakLevel (-kInf), re (kFrameLength), im (kFrameLength), power (kBins),
      masked (kBins), medianWork (2 * kMedianReach + 1), chunk (Resampler::kLargestChunk)
{
    if (sourceRate != kRate)
        resampler = std::make_unique<Resampler> (sourceRate);
    // Reserves for the largest chunk's output, so that push need not allocate: a 22050 Hz source
    // gives 4096 * 2 + 64 = 8256.
    resampled.reserve (static_cast<size_t> (Resampler::kLargestChunk * std::max (1.0, kRate / sourceRate) + 64));

    for (int i = 0; i < kFrameLength; ++i)
        window[static_cast<size_t> (i)] = 0.5 - 0.5 * std::cos (2.0 * M_PI * i / (kFrameLength - 1));
    for (int k = 0; k < kBins; ++k)
    {
        const double hz = k * kRate / kFrameLength;
        binHz[static_cast<size_t> (k)] = hz;
        // Bins are about 43.07 Hz apart, so this keeps bins 1 to 13 and 56 to 371. The click's
        // tones, bins 21 to 25 and 38 to 41, fall in the gap.
        allowed[static_cast<size_t> (k)] = hz >= 40.0 && hz <= 16000.0 && (hz <= 600.0 || hz >= 2400.0);
        if ((hz >= 900.0 && hz <= 1100.0) || (hz >= 1600.0 && hz <= 1800.0))
            clickBins.push_back (k);
    }
    clickPrev.assign (clickBins.size(), 0.0);

    constexpr double top = 16000.0000001;   // nothing at 16 kHz is lost
    onsetBands = { binsIn (binHz, allowed, 40, 300), binsIn (binHz, allowed, 300, 5000), binsIn (binHz, allowed, 5000, top) };
    // The mask leaves the 800 to 2000 Hz band without bins, ends the 300 to 800 band at 600 Hz and
    // starts the 2000 to 5000 band at 2400 Hz.
    featureBands = { binsIn (binHz, allowed, 40, 120),    binsIn (binHz, allowed, 120, 300),
                     binsIn (binHz, allowed, 300, 800),   binsIn (binHz, allowed, 800, 2000),
                     binsIn (binHz, allowed, 2000, 5000), binsIn (binHz, allowed, 5000, top) };
    for (auto& ring : bandLevel)
        ring.assign (kHistory, 0.0);
    // Minus infinity marks a kind of click not yet heard; clearOfClick tests for it.
    for (auto& kind : clickBandPeak)
        kind.fill (-kInf);
}

void Listener::push (const float* data, int n, std::vector<Hit>& out)
{
    for (int done = 0; done < n; done += Resampler::kLargestChunk)
    {
        const int count = std::min (Resampler::kLargestChunk, n - done);
        for (int i = 0; i < count; ++i)
        {
            const float x = data[done + i];
            // Replaced before the resampler and the FFT can spread it over neighbouring samples
            // and bins. These zeros also count towards a drop-out run.
            chunk[static_cast<size_t> (i)] = std::isfinite (x) ? x : 0.0f;
        }
        if (resampler == nullptr)
        {
            for (int i = 0; i < count; ++i)
                analyse (chunk[static_cast<size_t> (i)], out);
            continue;
        }
        resampled.clear();
        resampler->write (chunk.data(), count, resampled);
        for (const float x : resampled)
            analyse (x, out);
    }
}

void Listener::analyse (float sample, std::vector<Hit>& out)
{
    samples[slot (samplesIn, kSampleRing)] = sample;
    ++samplesIn;
    // Frame 0 is complete at 1024 samples, frame 1 at 1280. The sample is stored first because
    // frameStep reads it back from the ring.
    if (samplesIn == framesDone * kHop + kFrameLength)
        frameStep (framesDone, out);
}

// zero and perBeat are in analysed samples, and perBeat must be above 0 because beatNear divides
// by it. The gate has no effect until two clicks have given an offset.
void Listener::openGate (double zero, double perBeat, int perBar)
{
    gateOn = true;
    clickZero = zero;
    samplesPerBeat = perBeat;
    beatsPerBar = std::max (1, perBar);
}

void Listener::frameStep (int64_t f, std::vector<Hit>& out)
{
    // The run must be unbroken: 64 zeros scattered through the frame do not make a drop-out.
    int run = 0, longestRun = 0;
    for (int i = 0; i < kFrameLength; ++i)
    {
        const double x = samples[slot (f * kHop + i, kSampleRing)];
        run = x == 0.0 ? run + 1 : 0;
        longestRun = std::max (longestRun, run);
        re[static_cast<size_t> (i)] = x * window[static_cast<size_t> (i)];
        im[static_cast<size_t> (i)] = 0.0;
    }
    quorbel::listen::detail::fft1024().run (re.data(), im.data());
    for (size_t k = 0; k < static_cast<size_t> (kBins); ++k)
        power[k] = re[k] * re[k] + im[k] * im[k];

    const size_t at = slot (f, kHistory);

    // The click's tones, normalised by the loudest click-bin power seen before this frame.
    const double clickNorm = 1000.0 / (clickPeakPower + 1e-12);
    double rise = 0.0, clickSum = 0.0;
    // Both frames are scaled by the same clickNorm, so a new peak does not itself look like a
    // rise. That is why clickPrev keeps raw power.
    for (size_t i = 0; i < clickBins.size(); ++i)
    {
        const double x = power[static_cast<size_t> (clickBins[i])];
        clickPeakPower = std::max (clickPeakPower, x);
        const double a = std::log1p (clickNorm * x), p = std::log1p (clickNorm * clickPrev[i]);
        if (f > 0 && a - p > 0.0)
            rise += a - p;
        clickSum += x;
        clickPrev[i] = x;
    }
    clickEnergy[at] = std::log (clickSum + 1e-12);
    clickRise[at] = rise;

    auto& s = spectra[slot (f, kSpectra)];
    double total = 0.0, top = 0.0;
    for (size_t k = 0; k < static_cast<size_t> (kBins); ++k)
    {
        s[k] = allowed[k] ? power[k] : 0.0;
        total += s[k];
        top = std::max (top, s[k]);
    }
    level[at] = std::log (total + 1e-12);
    for (size_t b = 0; b < 3; ++b)
    {
        double sum = 0.0;
        for (const int k : onsetBands[b])
            sum += s[static_cast<size_t> (k)];
        bandLevel[b][at] = std::log (sum + 1e-12);
    }

    // Both running peaks fall by 0.5 dB a second, so an early loud hit does not set the scale for
    // good.
    const double d1 = (kLn10 / 20.0) / kFramesPerSecond;
    peakPower = std::max (1e-10, std::max (peakPower * std::exp (-d1), top));
    peakLevel = std::max (peakLevel - d1, level[at]);

    gap[at] = longestRun >= kZeroRun ? 1.0 : 0.0;
    // Drop-outs leave the floor alone; digital silence would otherwise pull it far below the
    // room's noise.
    if (gap[at] == 0.0)
    {
        if (! floorSet)
        {
            floorPower = top;
            floorLevel = level[at];
            floorSet = true;
        }
        else
        {
            // The floor drops at once to a quieter frame but climbs by only 3 dB a second, so a
            // hit barely lifts it.
            const double d2 = (0.3 * kLn10) / kFramesPerSecond;
            floorPower = std::min (floorPower * std::exp (d2), top);
            floorLevel = std::min (floorLevel + d2, level[at]);
        }
    }

    double flux = 0.0;
    if (f > 0)
    {
        // The reference is the running peak or 30 dB above the floor, whichever is higher, which
        // keeps noise in a quiet room from giving large flux. A bin at the reference scores
        // ln(1001), about 6.9; one 30 dB lower scores 0.69.
        const double ref = std::max (floorSet ? 1000.0 * floorPower : 0.0, peakPower) + 1e-12;
        const double norm = 1000.0 / ref;
        const auto& before = spectra[slot (f - 1, kSpectra)];
        for (size_t k = 0; k < static_cast<size_t> (kBins); ++k)
            if (allowed[k])
                flux += std::max (0.0, std::log1p (norm * s[k]) - std::log1p (norm * before[k]));
    }
    novelty[at] = flux;
    // Kept per frame so that the delayed test compares an onset with the floor of its own time.
    floorCurve[at] = floorSet ? floorLevel : -kInf;
    noveltySum += flux;
    ++noveltyCount;
    framesDone = f + 1;

    calibrate (f);

    while (nextTest <= framesDone - kTestDelay)
        testOnset (nextTest++, framesDone);
    resolve (out, false);
}

// Measures scheduled clicks from the front of the queue, so they must be queued in time order: one
// whose window is still open holds back those behind it.
void Listener::calibrate (int64_t f)
{
    // The frame before must be good too, since the rise out of a drop-out would pass for a click.
    const auto usable = [this] (int64_t k)
    { return k >= 0 && ringAt (gap, k) == 0.0 && ringAt (gap, k - 1) == 0.0; };

    while (! clicks.empty())
    {
        const Click c = clicks.front();
        if (static_cast<double> (f - 2) * kHop <= c.time + kClickSearch * kRate)
            return;

        // For a click at 44100, p is 172 and e is 224: frames 166 to 224 are searched once frame
        // 226 is in, and 162 to 165 give the level before it.
        const auto p = static_cast<int64_t> (std::floor (c.time / kHop));
        const int64_t e = std::min (static_cast<int64_t> (std::ceil (kClickSearch * kFramesPerSecond + c.time / kHop)), f - 2);
        // Drops a click whose earlier frames have left the ring.
        if (p < f - (kHistory - 11) || p - 6 > e)
        {
            clicks.pop_front();
            continue;
        }

        double base = kInf;
        for (int64_t k = p - 10; k <= p - 7; ++k)
            if (usable (k))
                base = std::min (base, ringAt (clickEnergy, k));

        double hi = -kInf, lo = kInf, bestRise = -kInf;
        int64_t best = -1;
        for (int64_t k = p - 6; k <= e; ++k)
        {
            if (! usable (k))
                continue;
            hi = std::max (hi, ringAt (clickEnergy, k));
            lo = std::min (lo, ringAt (clickEnergy, k));
            if (ringAt (clickRise, k) > bestRise)
            {
                bestRise = ringAt (clickRise, k);
                best = k;
            }
        }
        // The click must stand 15 dB above the quietest frame before it, or above the quietest in
        // the window if none before was usable. Otherwise it teaches nothing.
        if (best < 0 || ! (hi > (base == kInf ? lo : base) + dB (15.0)))
        {
            clicks.pop_front();
            continue;
        }
        // A click found late in its window needs spectra not analysed yet: wait for them rather than
        // read frames from a lap of the ring ago.
        if (best + kTemplateFrames - 1 > f)
            return;
        clicks.pop_front();

        // Counted from the frame's first sample, as in beatNear, so the frame's own length cancels
        // out. Frame 180 for a click at 44100 gives 1980 samples, 0.045 s; early frames give a
        // negative offset.
        clickOffsets.push_back ((static_cast<double> (best) * kHop - c.time) / kRate);
        const int kind = c.accent ? 0 : 1;
        for (int b = 0; b < 3; ++b)
            for (int64_t k = best; k <= best + 3; ++k)
                clickBandPeak[static_cast<size_t> (kind)][static_cast<size_t> (b)] =
                    std::max (clickBandPeak[static_cast<size_t> (kind)][static_cast<size_t> (b)], ringAt (bandLevel[static_cast<size_t> (b)], k));
        auto& t = clickTemplate[static_cast<size_t> (kind)];
        if (! t.has_value())
            t = Template { std::vector<double> (kBins, 0.0), 0 };
        for (int64_t k = best; k < best + kTemplateFrames; ++k)
        {
            const auto& s = spectra[slot (k, kSpectra)];
            for (size_t i = 0; i < static_cast<size_t> (kBins); ++i)
                t->sum[i] += s[i];
        }
        // Counts clicks, not frames: each adds 15 spectra to the sum.
        ++t->count;

        if (clickOffsets.size() >= 2)
        {
            auto sorted = clickOffsets;
            std::sort (sorted.begin(), sorted.end());
            // With an even count this is the upper of the two middle values: 0.04 and 0.05 give
            // 0.05.
            clickOffset = sorted[sorted.size() / 2];
        }
    }
}

// Looks two frames ahead because an attack late in the first window reaches its full level only as
// later windows take it in.
double Listener::bandPeak (int band, int64_t frame) const
{
    const auto& ring = bandLevel[static_cast<size_t> (band)];
    return std::max ({ ringAt (ring, frame), ringAt (ring, frame + 1), ringAt (ring, frame + 2) });
}

// The loudest of the band's older levels, 3 to 17 frames back, each lowered by 0.08 a frame of age.
double Listener::bandPrior (int band, int64_t frame) const
{
    const auto& ring = bandLevel[static_cast<size_t> (band)];
    double prior = -kInf;
    for (int k = 3; k <= 17; ++k)
        prior = std::max (prior, ringAt (ring, frame - k) - 0.08 * k);
    return prior;
}

// Runs a chain of tests and stops at the first failure. Only an accepted onset changes lastOnset,
// so a rejected candidate does not block the next one.
void Listener::testOnset (int64_t f, int64_t frames)
{
    const double v = ringAt (novelty, f);

    // Normally 86 frames, f - 43 to f + 42, cut short at the stream's start and at the newest
    // frame.
    const int64_t from = std::max (frames - (kHistory - 1), std::max<int64_t> (0, f - kMedianReach));
    const int64_t to = std::min (f + kMedianReach, frames);
    size_t count = 0;
    for (int64_t k = from; k < to; ++k)
        medianWork[count++] = ringAt (novelty, k);
    double median = 0.0;
    if (count > 0)
    {
        // For an even count the other middle value is the largest of the lower part: 1, 5, 2, 8
        // gives 5 and 2, so 3.5.
        const auto middle = medianWork.begin() + static_cast<std::ptrdiff_t> (count / 2);
        std::nth_element (medianWork.begin(), middle, medianWork.begin() + static_cast<std::ptrdiff_t> (count));
        median = *middle;
        if (count % 2 == 0)
            median = 0.5 * (median + *std::max_element (medianWork.begin(), middle));
    }
    const double mean = noveltySum / static_cast<double> (std::max<int64_t> (1, noveltyCount));
    // With a median of 2 and a mean of 1 the novelty must exceed 3.4. In pure silence 0 is not
    // above 0, so nothing passes.
    if (! (v > 1.5 * median + 0.4 * mean))
        return;
    // Equal neighbours both pass here; once the first is accepted, the shortest gap rejects the
    // second.
    if (v < ringAt (novelty, f - 1) || v < ringAt (novelty, f + 1))
        return;

    const double lv = std::max ({ ringAt (level, f), ringAt (level, f + 1), ringAt (level, f + 2) });
    // peakLevel already includes the frames after f, so a much louder hit just behind can rule
    // this one out.
    if (lv < peakLevel - dB (45.0))
        return;
    if (f - lastOnset < kShortestGap)
        return;
    if (lv < ringAt (floorCurve, f) + dB (15.0))
        return;

    std::array<double, 3> rise {};
    for (int b = 0; b < 3; ++b)
        rise[static_cast<size_t> (b)] = bandPeak (b, f) - ringAt (bandLevel[static_cast<size_t> (b)], f - 3);
    // Picks the band that rose most since three frames earlier; a tie goes to the lower band. That
    // band must then beat its decayed past by 0.3, about 1.3 dB.
    const int band = rise[high] > rise[low] && rise[high] > rise[mid] ? high : rise[mid] > rise[low] ? mid : low;
    if (bandPeak (band, f) - bandPrior (band, f) < 0.3)
        return;

    const int near = nearClick (f);
    if (near != 0 && ! clearOfClick (f, near))
        return;

    lastOnset = f;
    pending.push_back (measure (f));
}

std::optional<int64_t> Listener::beatNear (int64_t f) const
{
    if (! gateOn || ! clickOffset.has_value())
        return std::nullopt;
    // The distance is taken in samples, not in beats, so that exactly 1024 samples counts as near.
    const double position = static_cast<double> (f) * kHop - clickZero - *clickOffset * kRate;
    // Rounds to the nearest beat, also before zero. With 22050 samples a beat, zero at 0 and an
    // offset of 0.045 s, frame 180 lies at 44095.5, 4.5 samples from beat 2.
    const double n = std::floor (position / samplesPerBeat + 0.5);
    if (std::abs (position - n * samplesPerBeat) > 4.0 * kHop)
        return std::nullopt;
    return static_cast<int64_t> (n);
}

// Returns 0 away from a beat, 1 at the first beat of a bar and 2 at another beat.
int Listener::nearClick (int64_t f) const
{
    const auto beat = beatNear (f);
    if (! beat.has_value())
        return 0;
    // The remainder of a negative beat is negative, hence the second step: in four, beat -1
    // becomes 3 and beat -4 becomes 0.
    return ((*beat % beatsPerBar) + beatsPerBar) % beatsPerBar == 0 ? 1 : 2;
}

bool Listener::clearOfClick (int64_t f, int kind) const
{
    const auto* reference = &clickBandPeak[static_cast<size_t> (kind == 1 ? 0 : 1)];
    // If this kind of click was not heard in the count-in, the other kind stands in for it.
    if (std::none_of (reference->begin(), reference->end(), [] (double x) { return std::isfinite (x); }))
        reference = &clickBandPeak[static_cast<size_t> (kind == 1 ? 1 : 0)];
    for (int b = 0; b < 3; ++b)
    {
        const double peak = bandPeak (b, f);
        // One band is enough: a kick may tower over the click in the low band alone. 6 dB is about
        // four times the click's power.
        if (peak >= (*reference)[static_cast<size_t> (b)] + dB (6.0) && peak - bandPrior (b, f) >= 0.3)
            return true;
    }
    return false;
}

void Listener::finish (std::vector<Hit>& out)
{
    // Frame framesDone - 5 still has the two later frames its peaks need. Testing starts at frame
    // 17, so a take of under 22 frames yields no onset here.
    while (nextTest <= framesDone - 5)
        testOnset (nextTest++, framesDone);
    resolve (out, true);
}

} // namespace beatbox
