#pragma once

#include <atomic>
#include <cstddef>
#include <vector>

namespace quorbel::listen::detail
{
/** The note network's window: samples in at 22050 Hz, frames and piano keys out. */
constexpr int kModelSamples = 43844;
constexpr int kModelFrames = 172;
constexpr int kModelKeys = 88;

/** Floats in the network's weight file (little-endian float32 tensors in the graph's manifest order). */
constexpr std::size_t kNoteNetworkWeightCount = 185598;

/** The note network computed on the CPU: constant-Q front end, log normalisation, harmonic stacking and
    the contour, note and onset heads. Holds its weights re-laid for the loops below; run may be called
    from several threads at once (each thread keeps its own working memory). */
class NoteNetwork
{
public:
    /** weights: kNoteNetworkWeightCount floats, as the weight file holds them. */
    explicit NoteNetwork(const float* weights);

    /** One window of kModelSamples samples in; kModelFrames x kModelKeys note and onset activations out,
        frame by frame. abandon, when given, is read after each octave of the front end and each pair of a
        layer's outputs (about every 10 ms on one core): false, with the outputs incomplete, once it is set. */
    bool run(const float* input, float* notes, float* onsets, const std::atomic<bool>* abandon = nullptr) const;

    /** A convolution's weights: frames x bins x inputs x outputs (TensorFlow's HWIO order), a bias per
        output and the stride along the bins. */
    struct Kernel
    {
        int frames = 0, bins = 0, inputs = 0, outputs = 0, stride = 1;
        std::vector<float> weights, bias;
    };

private:
    std::vector<float> cqtKernels;  // 256 taps x (36 real, 36 imaginary)
    std::vector<float> lowPass;     // 256 taps
    std::vector<float> binScale;    // 309 bins
    float normScale = 1, normOffset = 0;
    Kernel harmonics, contour, noteFeatures, notes, onsetFeatures, onsets;
};
} // namespace quorbel::listen::detail
