/*
 * Turns a set of weights, read from a file or compiled into the program, into a NoteModel that
 * runs the note network on the CPU. openNoteModel picks the source; both sources end as 32-bit
 * words whose bits are reread as floats for NoteNetwork. The compiled-in network is built once and
 * shared by the models opened on it, while a weight file is read again on each opening. Failures
 * come back as a null pointer and a sentence.
 */
#include "NoteModel.h"

#include "Listen.h"
#include "NoteNetwork.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace quorbel::listen::detail
{
// Made by the build from the weight file (NoteModelWeights.cmake): its words, none when the build had
// no weights, and the path where the build looked for them.
extern const std::uint32_t kNoteModelWeightWords[];
extern const std::size_t kNoteModelWeightWordCount;
extern const char* const kNoteModelSource;

namespace
{
constexpr const char* kWeightFileName = "group1-shard1of1.bin";

class CpuNoteModel final : public NoteModel
{
public:
    explicit CpuNoteModel(std::shared_ptr<const NoteNetwork> n) : network(std::move(n)) {}

    bool predict(const float* input, float* notes, float* onsets, std::string* error,
                 const std::atomic<bool>* abandon) override
    {
        // run gives false only when it sees abandon set, so "cancelled" is the one failure to
        // report; the outputs are then not complete.
        if (network->run(input, notes, onsets, abandon))
            return true;
        if (error != nullptr)
            *error = "cancelled";
        return false;
    }

    // Holds because run is const and keeps its working buffers per thread.
    bool concurrent() const override { return true; }

private:
    std::shared_ptr<const NoteNetwork> network;
};

std::vector<float> wordsToFloats(const std::uint32_t* words, std::size_t count)
{
    std::vector<float> floats(count);
    std::memcpy(floats.data(), words, count * sizeof(float));
    return floats;
}

// The network of the weights compiled into the program, made once.
std::shared_ptr<const NoteNetwork> storedNetwork()
{
    // The first call builds it, and the language makes simultaneous first calls wait. NoteNetwork
    // reads at fixed offsets without a length, so the caller must have checked the word count.
    static const std::shared_ptr<const NoteNetwork> network = [] {
        const auto floats = wordsToFloats(kNoteModelWeightWords, kNoteModelWeightWordCount);
        return std::make_shared<const NoteNetwork>(floats.data());
    }();
    return network;
}

// Returns false so that it can stand in a return statement; callers that return a pointer follow
// it with a comma and nullptr.
bool fail(std::string* error, std::string sentence)
{
    if (error != nullptr)
        *error = std::move(sentence);
    return false;
}

std::shared_ptr<const NoteNetwork> networkFromFile(const std::string& modelPath, std::string* error)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path file = modelPath;
    if (fs::is_directory(file, ec))
        file /= kWeightFileName;
    if (!fs::is_regular_file(file, ec))
        return fail(error, "The note model is missing (" + modelPath + ")."), nullptr;

    const std::size_t expected = kNoteNetworkWeightCount * 4;
    const auto size = fs::file_size(file, ec);
    if (ec || size != expected)
        return fail(error, "Could not open the note model: " + file.string() + " holds " + std::to_string(size)
                               + " bytes, not " + std::to_string(expected) + "."),
               nullptr;
    std::vector<unsigned char> bytes(expected);
    std::ifstream in(file, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(expected)))
        return fail(error, "Could not open the note model: " + file.string() + " could not be read."), nullptr;

    std::vector<std::uint32_t> words(kNoteNetworkWeightCount);
    // Bytes 00 00 80 3F give the word 0x3F800000, which is 1.0f.
    for (std::size_t i = 0; i < words.size(); ++i)  // the file is little-endian whatever the machine
        words[i] = std::uint32_t(bytes[4 * i]) | std::uint32_t(bytes[4 * i + 1]) << 8
                   | std::uint32_t(bytes[4 * i + 2]) << 16 | std::uint32_t(bytes[4 * i + 3]) << 24;
    const auto floats = wordsToFloats(words.data(), words.size());
    // The floats may go after this, as the network copies the weights it needs.
    return std::make_shared<const NoteNetwork>(floats.data());
}
} // namespace

std::unique_ptr<NoteModel> openNoteModel(const std::string& modelPath, std::string* error)
{
    std::shared_ptr<const NoteNetwork> network;
    // A given path that fails does not fall back on the compiled-in weights.
    if (!modelPath.empty())
        network = networkFromFile(modelPath, error);
    else if (kNoteModelWeightWordCount != kNoteNetworkWeightCount)
        fail(error, std::string("The note model is missing (") + kNoteModelSource + ").");
    else
        network = storedNetwork();
    if (network == nullptr)
        return nullptr;
    return std::make_unique<CpuNoteModel>(std::move(network));
}
} // namespace quorbel::listen::detail

namespace quorbel::listen
{
bool noteModelAvailable(std::string* why)
{
    // Opening builds the stored network if need be, and it stays for later callers.
    return detail::openNoteModel({}, why) != nullptr;
}
} // namespace quorbel::listen
