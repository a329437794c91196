#include "NoteNetwork.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Every band pass, the low pass and every convolution runs as rows of multiply-adds over contiguous
// memory (strided reads are split into phases first), computed in blocks that the compiler keeps in
// vector registers (GCC's and Clang's vector types; this file is built with -O3 in every build type).

namespace quorbel::listen::detail
{
namespace
{
constexpr int kTaps = 256;             // every front-end kernel, band pass and low pass
constexpr int kBinsPerOctave = 36;     // three per semitone
constexpr int kOctaves = 9;
constexpr int kDroppedBins = 15;       // the lowest bins of the lowest octave
constexpr int kBins = kOctaves * kBinsPerOctave - kDroppedBins;  // 309
constexpr int kStackBins = 264;        // bins kept in the harmonic stack
constexpr int kHarmonics = 8;
constexpr int kHarmonicShift[kHarmonics] = {-36, 0, 36, 57, 72, 84, 93, 101};  // 36 x log2 h

// Offsets (in floats) of the tensors the network uses within the weight file.
struct Tensor
{
    std::size_t offset, count;
};
constexpr Tensor kContourWeights{158, 200}, kContourBias{358, 1};
constexpr Tensor kNoteFeatureWeights{365, 1568}, kNoteFeatureBias{1933, 32};
constexpr Tensor kNoteWeights{1965, 672}, kNoteBias{2637, 1};
constexpr Tensor kLowPass{143049, 256};
constexpr Tensor kCqtReal{152541, 9216}, kCqtImaginary{161783, 9216};
constexpr Tensor kBinScale{171012, 309};
constexpr Tensor kOnsetWeights{171365, 297}, kOnsetBias{171662, 1};
constexpr Tensor kHarmonicWeights{171668, 7488}, kHarmonicBias{179156, 8};
constexpr Tensor kNormScale{179164, 1};
constexpr Tensor kOnsetFeatureWeights{179165, 6400}, kOnsetFeatureBias{185565, 32};
constexpr Tensor kNormOffset{185597, 1};

std::vector<float> take(const float* weights, Tensor t)
{
    return {weights + t.offset, weights + t.offset + t.count};
}

NoteNetwork::Kernel kernel(const float* weights, int frames, int bins, int inputs, int outputs, int stride,
                           Tensor w, Tensor b)
{
    NoteNetwork::Kernel k;
    k.frames = frames;
    k.bins = bins;
    k.inputs = inputs;
    k.outputs = outputs;
    k.stride = stride;
    k.weights = take(weights, w);
    k.bias = take(weights, b);
    return k;
}

enum class Activation { Relu, Sigmoid };

// The row functions are built twice, for any x86-64 and for processors with AVX2 and FMA, and the
// program picks one when it loads; the helpers they call are inlined into each. Not under
// ThreadSanitizer, whose runtime is not up yet when the choice is made (the program would crash).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__SANITIZE_THREAD__)
#define QUORBEL_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define QUORBEL_VECTOR_CLONES
#endif
#define QUORBEL_INLINE inline __attribute__((always_inline))

// Eight floats that the compiler keeps in one vector register (two on processors without AVX), so that
// a block of outputs stays in registers over all taps.
typedef float Lanes __attribute__((vector_size(32)));
constexpr int kLanes = 8;

// K x 8 values of M output rows at once, kept in registers over all n taps (each input read serves
// all M): out[m][j] += the sum over i < n of w[m][i] * p[offset[i] + j].
template <int K, int M>
QUORBEL_INLINE void block(float* const* out, int at, const float* p, const int* offset, const float* const* w, int n)
{
    Lanes acc[std::size_t(M)][std::size_t(K)];
    for (int m = 0; m < M; ++m)
        for (int k = 0; k < K; ++k)
            std::memcpy(&acc[m][k], out[m] + at + k * kLanes, sizeof acc[m][k]);
    p += at;
    for (int i = 0; i < n; ++i)
    {
        const float* s = p + offset[i];
        float c[std::size_t(M)];
        for (int m = 0; m < M; ++m)
            c[m] = w[m][i];
        for (int k = 0; k < K; ++k)
        {
            Lanes v;
            std::memcpy(&v, s + k * kLanes, sizeof v);
            for (int m = 0; m < M; ++m)
                acc[m][k] += c[m] * v;
        }
    }
    for (int m = 0; m < M; ++m)
        for (int k = 0; k < K; ++k)
            std::memcpy(out[m] + at + k * kLanes, &acc[m][k], sizeof acc[m][k]);
}

// Output rows of count values: one row in blocks of 88 (eleven chains of multiply-adds keep the
// processor busy; the convolutions' rows are 88 or 264 long) and one of 72, two rows in blocks of 48
// and 40; then blocks of 8 and single values.
template <int M>
QUORBEL_INLINE void rows(float* const* out, const float* p, const int* offset, const float* const* w, int n, int count)
{
    int b = 0;
    for (; b + 88 <= count; b += 88)
    {
        if constexpr (M == 1)
            block<11, 1>(out, b, p, offset, w, n);
        else
        {
            block<6, M>(out, b, p, offset, w, n);
            block<5, M>(out, b + 48, p, offset, w, n);
        }
    }
    if constexpr (M == 1)
        if (b + 72 <= count)  // the front end's rows of 36 real and 36 imaginary values
        {
            block<9, 1>(out, b, p, offset, w, n);
            b += 72;
        }
    for (; b + kLanes <= count; b += kLanes)
        block<1, M>(out, b, p, offset, w, n);
    for (; b < count; ++b)
        for (int m = 0; m < M; ++m)
            for (int i = 0; i < n; ++i)
                out[m][b] += w[m][i] * p[b + offset[i]];
}

QUORBEL_VECTOR_CLONES
void convolveRow(float* out, const float* p, const int* offset, const float* w, int n, int count)
{
    rows<1>(&out, p, offset, &w, n, count);
}

QUORBEL_VECTOR_CLONES
void convolveRowPair(float* const* out, const float* p, const int* offset, const float* const* w, int n, int count)
{
    rows<2>(out, p, offset, w, n, count);
}

bool abandoned(const std::atomic<bool>* abandon)
{
    return abandon != nullptr && abandon->load(std::memory_order_relaxed);
}

struct Work
{
    std::vector<float> phases, weightColumn;
    std::vector<int> offsets;
};

// A 2-D convolution over planes of rows (frames) x cols (bins), one plane per input, with TensorFlow's
// 'same' zero padding, a stride along the bins only, the bias and the activation. Writes
// k.outputs planes of rows x ceil(cols / stride). False, with out incomplete, once abandon is set.
bool convolve(const NoteNetwork::Kernel& k, const float* in, int rows, int cols, Activation act, float* out,
              Work& work, const std::atomic<bool>* abandon)
{
    const int s = k.stride;
    const int outCols = (cols + s - 1) / s;
    const int padLeft = std::max((outCols - 1) * s + k.bins - cols, 0) / 2;
    const int padTop = (k.frames - 1) / 2;
    const int paddedRows = rows + k.frames - 1;
    const int phaseCols = outCols + (k.bins - 1) / s + 1;

    // phase r of input c, padded row y, column j: padded column s * j + r.
    const int phaseSize = paddedRows * phaseCols;
    work.phases.assign(std::size_t(s * k.inputs * phaseSize), 0.0f);
    float* phases = work.phases.data();
    for (int r = 0; r < s; ++r)
        for (int c = 0; c < k.inputs; ++c)
            for (int y = 0; y < paddedRows; ++y)
            {
                const int row = y - padTop;
                if (row < 0 || row >= rows)
                    continue;
                const float* src = in + (c * rows + row) * cols;
                float* dst = phases + (r * k.inputs + c) * phaseSize + y * phaseCols;
                for (int j = 0; j < phaseCols; ++j)
                {
                    const int col = s * j + r - padLeft;
                    if (col >= 0 && col < cols)
                        dst[j] = src[col];
                }
            }

    // Each tap (frame, bin, input) as an offset from the output's own position in the phases.
    const int taps = k.frames * k.bins * k.inputs;
    work.offsets.resize(std::size_t(taps));
    int* offsets = work.offsets.data();
    for (int dy = 0; dy < k.frames; ++dy)
        for (int dx = 0; dx < k.bins; ++dx)
            for (int c = 0; c < k.inputs; ++c)
                offsets[(dy * k.bins + dx) * k.inputs + c] = ((dx % s) * k.inputs + c) * phaseSize + dy * phaseCols + dx / s;

    // Weights per output, then the outputs two at a time (and the last one alone when their count is odd).
    work.weightColumn.resize(std::size_t(taps * k.outputs));
    float* column = work.weightColumn.data();
    const float* weights = k.weights.data();
    for (int o = 0; o < k.outputs; ++o)
        for (int t = 0; t < taps; ++t)
            column[o * taps + t] = weights[t * k.outputs + o];
    for (int o = 0; o < k.outputs;)
    {
        if (abandoned(abandon))
            return false;
        const int pair = k.outputs - o >= 2 ? 2 : 1;
        for (int t = 0; t < rows; ++t)
        {
            float* row[2] = {out + (o * rows + t) * outCols, out + ((o + pair - 1) * rows + t) * outCols};
            const float* w[2] = {column + o * taps, column + (o + pair - 1) * taps};
            for (int m = 0; m < pair; ++m)
                std::fill(row[m], row[m] + outCols, k.bias.data()[o + m]);
            if (pair == 2)
                convolveRowPair(row, phases + t * phaseCols, offsets, w, taps, outCols);
            else
                convolveRow(row[0], phases + t * phaseCols, offsets, w[0], taps, outCols);
            for (int m = 0; m < pair; ++m)
                for (int b = 0; b < outCols; ++b)
                    row[m][b] = act == Activation::Relu ? std::max(row[m][b], 0.0f) : 1.0f / (1.0f + std::exp(-row[m][b]));
        }
        o += pair;
    }
    return true;
}

struct Scratch
{
    std::vector<float> signal, next, padded, phases, magnitude, stack, harmonic, contour, noteFeatures, onsetInput;
    std::vector<int> cqtOffsets, lowPassOffsets;
    Work work;
};

Scratch& scratch()
{
    thread_local Scratch s;
    return s;
}

// TensorFlow's REFLECT padding: the edge sample is not repeated.
int reflect(int i, int n)
{
    if (i < 0)
        return -i;
    if (i >= n)
        return 2 * (n - 1) - i;
    return i;
}
} // namespace

NoteNetwork::NoteNetwork(const float* w)
    : lowPass(take(w, kLowPass)), binScale(take(w, kBinScale)), normScale(w[kNormScale.offset]),
      normOffset(w[kNormOffset.offset]),
      harmonics(kernel(w, 3, 39, kHarmonics, 8, 1, kHarmonicWeights, kHarmonicBias)),
      contour(kernel(w, 5, 5, 8, 1, 1, kContourWeights, kContourBias)),
      noteFeatures(kernel(w, 7, 7, 1, 32, 3, kNoteFeatureWeights, kNoteFeatureBias)),
      notes(kernel(w, 7, 3, 32, 1, 1, kNoteWeights, kNoteBias)),
      onsetFeatures(kernel(w, 5, 5, kHarmonics, 32, 3, kOnsetFeatureWeights, kOnsetFeatureBias)),
      onsets(kernel(w, 3, 3, 33, 1, 1, kOnsetWeights, kOnsetBias))
{
    // Real and imaginary kernels side by side per tap, so one pass over the taps gives both.
    cqtKernels.resize(kTaps * 2 * kBinsPerOctave);
    const float* re = w + kCqtReal.offset;
    const float* im = w + kCqtImaginary.offset;
    float* k = cqtKernels.data();
    for (int j = 0; j < kTaps; ++j)
        for (int b = 0; b < kBinsPerOctave; ++b)
        {
            k[j * 2 * kBinsPerOctave + b] = re[j * kBinsPerOctave + b];
            k[j * 2 * kBinsPerOctave + kBinsPerOctave + b] = im[j * kBinsPerOctave + b];
        }
}

bool NoteNetwork::run(const float* input, float* notesOut, float* onsetsOut, const std::atomic<bool>* abandon) const
{
    Scratch& m = scratch();
    constexpr int F = kModelFrames;
    constexpr int W = 2 * kBinsPerOctave;
    const float* scale = binScale.data();

    // Constant-Q front end, top octave first; every lower octave runs on the signal low-passed and
    // halved once more, at half the hop, so that each octave gives the same frames.
    m.magnitude.assign(F * kBins, 0.0f);
    float* magnitude = m.magnitude.data();
    m.signal.assign(input, input + kModelSamples);
    m.cqtOffsets.resize(kTaps);
    for (int j = 0; j < kTaps; ++j)
        m.cqtOffsets.data()[j] = j * W;
    for (int octave = 0; octave < kOctaves; ++octave)
    {
        const int n = int(m.signal.size());
        const float* signal = m.signal.data();
        const int hop = kTaps >> octave;
        m.padded.resize(std::size_t(n + kTaps));
        float* padded = m.padded.data();
        for (int i = 0; i < n + kTaps; ++i)
            padded[i] = signal[reflect(i - kTaps / 2, n)];
        for (int t = 0; t < F; ++t)
        {
            float acc[W] = {};
            convolveRow(acc, cqtKernels.data(), m.cqtOffsets.data(), padded + t * hop, kTaps, W);
            for (int b = 0; b < kBinsPerOctave; ++b)
            {
                const int bin = (kOctaves - 1 - octave) * kBinsPerOctave + b - kDroppedBins;
                if (bin < 0)
                    continue;
                const float re = acc[b] * scale[bin], im = acc[kBinsPerOctave + b] * scale[bin];
                magnitude[t * kBins + bin] = std::sqrt(re * re + im * im);
            }
        }
        if (octave + 1 == kOctaves)
            break;
        if (abandoned(abandon))
            return false;

        // Zero padding of 127 on both sides, the 256-tap low pass and every second output; the
        // padded signal is split into its even and odd samples so the taps read contiguous runs.
        const int outCount = (n - 2) / 2 + 1;
        const int phaseCount = (n + kTaps - 2) / 2 + 1;
        m.phases.assign(std::size_t(2 * phaseCount), 0.0f);
        for (int i = 0; i < n; ++i)
        {
            const int p = i + kTaps / 2 - 1;
            m.phases.data()[(p % 2) * phaseCount + p / 2] = signal[i];
        }
        m.lowPassOffsets.resize(kTaps);
        for (int j = 0; j < kTaps; ++j)
            m.lowPassOffsets.data()[j] = (j % 2) * phaseCount + j / 2;
        m.next.assign(std::size_t(outCount), 0.0f);
        convolveRow(m.next.data(), m.phases.data(), m.lowPassOffsets.data(), lowPass.data(), kTaps, outCount);
        m.signal.swap(m.next);
    }

    // Log magnitude normalised per window to 0..1 (a flat window gives 0), then the batch norm.
    float lo = INFINITY, hi = -INFINITY;
    for (float& v : m.magnitude)
    {
        v = std::log(v * v + 1e-10f) * 4.34294462f;
        lo = std::min(lo, v);
    }
    for (float& v : m.magnitude)
    {
        v -= lo;
        hi = std::max(hi, v);
    }
    for (float& v : m.magnitude)
        v = (hi > 0.0f ? v / hi : 0.0f) * normScale + normOffset;

    // Harmonic stack: per harmonic, the bins shifted by its interval, zero where the shift runs out.
    constexpr int plane = F * kStackBins;
    m.stack.assign(kHarmonics * plane, 0.0f);
    float* stack = m.stack.data();
    for (int h = 0; h < kHarmonics; ++h)
        for (int t = 0; t < F; ++t)
            for (int b = 0; b < kStackBins; ++b)
            {
                const int src = b + kHarmonicShift[h];
                if (src >= 0 && src < kBins)
                    stack[h * plane + t * kStackBins + b] = magnitude[t * kBins + src];
            }

    m.harmonic.resize(8 * plane);
    m.contour.resize(plane);
    constexpr int keyPlane = F * kModelKeys;
    m.noteFeatures.resize(32 * keyPlane);
    if (!convolve(harmonics, stack, F, kStackBins, Activation::Relu, m.harmonic.data(), m.work, abandon)
        || !convolve(contour, m.harmonic.data(), F, kStackBins, Activation::Sigmoid, m.contour.data(), m.work, abandon)
        || !convolve(noteFeatures, m.contour.data(), F, kStackBins, Activation::Relu, m.noteFeatures.data(), m.work,
                     abandon))
        return false;

    // The onset head reads the note activations as its first channel.
    m.onsetInput.resize(33 * keyPlane);
    float* onsetInput = m.onsetInput.data();
    if (!convolve(notes, m.noteFeatures.data(), F, kModelKeys, Activation::Sigmoid, onsetInput, m.work, abandon)
        || !convolve(onsetFeatures, stack, F, kStackBins, Activation::Relu, onsetInput + keyPlane, m.work, abandon))
        return false;
    std::copy(onsetInput, onsetInput + keyPlane, notesOut);
    return convolve(onsets, onsetInput, F, kModelKeys, Activation::Sigmoid, onsetsOut, m.work, abandon);
}
} // namespace quorbel::listen::detail
