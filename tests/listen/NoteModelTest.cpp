#include "Listen.h"
#include "NoteModel.h"
#include "NoteNetwork.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

using namespace quorbel::listen;
using namespace quorbel::listen::detail;

namespace
{
// The window tools/note-model/golden.js gives the package's own model, computed the same way: a chord
// from 0.3 s, a melody note from 1.1 s and a little deterministic noise (double arithmetic as in
// JavaScript, each sample rounded to float).
std::vector<float> goldenWindow(const std::string& kind)
{
    std::vector<float> samples(kModelSamples, 0.0f);
    if (kind == "silence")
        return samples;
    float* x = samples.data();
    const double pi = 3.141592653589793;
    const double chord[] = {261.6256, 329.6276, 391.9954};
    double seed = 12345;
    for (int i = 0; i < kModelSamples; ++i)
    {
        const double t = i / 22050.0;
        double v = 0;
        if (t >= 0.3)
        {
            const double env = std::exp(-(t - 0.3) * 1.5);
            for (double f : chord)
                v += 0.2 * env * std::sin(2 * pi * f * (t - 0.3));
        }
        if (t >= 1.1)
            v += 0.3 * std::exp(-(t - 1.1) * 2.0) * std::sin(2 * pi * 587.3295 * (t - 1.1));
        seed = std::fmod(seed * 1103515245 + 12345, 2147483648.0);
        v += 0.01 * (seed / 2147483648.0 - 0.5);
        x[i] = float(v);
    }
    return samples;
}

struct Activations
{
    std::vector<float> notes = std::vector<float>(kModelFrames * kModelKeys);
    std::vector<float> onsets = std::vector<float>(kModelFrames * kModelKeys);
};

Activations predict(NoteModel& model, const std::vector<float>& window, const std::atomic<bool>* abandon = nullptr)
{
    Activations a;
    std::string error;
    EXPECT_TRUE(model.predict(window.data(), a.notes.data(), a.onsets.data(), &error, abandon)) << error;
    return a;
}

std::unique_ptr<NoteModel> storedModel()
{
    std::string why;
    auto model = openNoteModel({}, &why);
    EXPECT_EQ(model != nullptr, noteModelAvailable(nullptr));
    return model;
}
} // namespace

// A build without the weights skips the model's tests; on CI (CI set, as CI services and .ci/run set
// it) missing or wrong weights fail the run instead.
TEST(NoteModel, IsBuiltInWhereCiRuns)
{
    const char* ci = std::getenv("CI");
    if (ci == nullptr || *ci == 0)
        GTEST_SKIP() << "not on CI";
    std::string why;
    EXPECT_TRUE(noteModelAvailable(&why)) << why << " (scripts/setup fetches the weights)";
}

// The reference activations come from the package's own model run in TensorFlow.js on the same windows.
TEST(NoteModel, MatchesTheReferenceModel)
{
    auto model = storedModel();
    if (model == nullptr)
        GTEST_SKIP() << "built without the note model's weights (scripts/setup fetches them)";

    std::ifstream in(std::string(QUORBEL_LISTEN_FIXTURES) + "/note-model-golden.txt");
    ASSERT_TRUE(in.good());
    std::map<std::string, Activations> byKind;
    std::string line;
    int rows = 0;
    while (std::getline(in, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string kind;
        int frame = 0;
        fields >> kind >> frame;
        if (byKind.count(kind) == 0)
            byKind[kind] = predict(*model, goldenWindow(kind));
        const Activations& a = byKind[kind];
        for (int i = 0; i < 2 * kModelKeys; ++i)
        {
            double expected = 0;
            ASSERT_TRUE(fields >> expected) << line.substr(0, 40);
            const int key = i % kModelKeys;
            const float actual = (i < kModelKeys ? a.notes : a.onsets).data()[frame * kModelKeys + key];
            ASSERT_NEAR(actual, expected, 1e-3) << kind << " frame " << frame << (i < kModelKeys ? " note " : " onset ")
                                                << key;
        }
        ++rows;
    }
    EXPECT_EQ(rows, 33);
}

TEST(NoteModel, AnAbandonedWindowEndsUnfinishedAndAnUnsetFlagChangesNothing)
{
    auto model = storedModel();
    if (model == nullptr)
        GTEST_SKIP() << "built without the note model's weights (scripts/setup fetches them)";

    const auto window = goldenWindow("music");
    std::atomic<bool> abandon{false};
    const Activations plain = predict(*model, window);
    const Activations watched = predict(*model, window, &abandon);
    EXPECT_EQ(watched.notes, plain.notes);  // bit for bit
    EXPECT_EQ(watched.onsets, plain.onsets);

    abandon = true;
    Activations a;
    std::string error;
    EXPECT_FALSE(model->predict(window.data(), a.notes.data(), a.onsets.data(), &error, &abandon));
    EXPECT_EQ(error, "cancelled");
}

TEST(NoteModel, IsIdentifiedByItsWeightFile)
{
    std::string why;
    if (noteModelAvailable(&why))
        EXPECT_STREQ(kNoteModelHash, "b142a95737a52e1e");  // the weight file's SHA-256, pinned by scripts/setup
    else
    {
        // A build without the weights says where it looked for them.
        EXPECT_STREQ(kNoteModelHash, "");
        EXPECT_EQ(why, std::string("The note model is missing (") + QUORBEL_NOTE_MODEL_WEIGHTS + ").");
    }
}

TEST(NoteModel, OpensAWeightFileByPath)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("quorbel-note-model-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    std::string error;

    EXPECT_EQ(openNoteModel((folder / "none").string(), &error), nullptr);
    EXPECT_EQ(error, "The note model is missing (" + (folder / "none").string() + ").");

    std::ofstream(folder / "group1-shard1of1.bin", std::ios::binary) << "short";
    EXPECT_EQ(openNoteModel(folder.string(), &error), nullptr);
    EXPECT_EQ(error, "Could not open the note model: " + (folder / "group1-shard1of1.bin").string()
                         + " holds 5 bytes, not 742392.");

    auto stored = storedModel();
    if (stored != nullptr)
    {
        // The same weights from the file give the same activations as the ones compiled in.
        fs::copy_file(QUORBEL_NOTE_MODEL_WEIGHTS, folder / "group1-shard1of1.bin", fs::copy_options::overwrite_existing);
        auto fromFile = openNoteModel(folder.string(), &error);
        ASSERT_NE(fromFile, nullptr) << error;
        const auto window = goldenWindow("music");
        EXPECT_EQ(predict(*fromFile, window).onsets, predict(*stored, window).onsets);
    }
    fs::remove_all(folder);
}
