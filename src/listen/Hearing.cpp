// Hearing: the slow half of listening. Every input is checked and analysed, and every one that is not
// a drum kit goes through the note model; the result holds all that assembly needs, so the user's later
// choices only assemble again.

#include "Analysis.h"
#include "Listen.h"
#include "NoteModel.h"
#include "NoteTranscription.h"
#include "Parts.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorbel::listen
{
namespace
{
// The note model costs about eight times what analysis does per sample; progress weighs them so.
constexpr double kNoteModelWeight = 8.0;

std::shared_ptr<Heard> fail(std::string* error, const std::string& sentence)
{
    if (error != nullptr)
        *error = sentence;
    return nullptr;
}

// An input's kind as hearing decides it: the caller's, or guessed from the name when several files
// come together (a single file is a full mix).
Kind decidedKind(const Input& input, std::size_t inputCount)
{
    if (input.kind != Kind::Auto)
        return input.kind;
    return inputCount >= 2 ? guessKind(input.name) : Kind::Full;
}

std::string wholeMinutes(double seconds)
{
    const double minutes = std::floor(seconds / 60.0);
    if (!(minutes >= 0.0))
        return "0";
    return std::to_string((long long) std::min(minutes, 1e15));
}
} // namespace

std::shared_ptr<Heard> hear(const std::vector<Input>& inputs, const HearOptions& options,
                            std::function<void(float)> progress, std::function<bool()> shouldStop,
                            std::string* error)
{
    if (inputs.empty())
        return fail(error, "Nothing to hear.");

    double total = 0.0;
    for (const Input& in : inputs)
    {
        const double n = double(in.samples.size());
        total += decidedKind(in, inputs.size()) == Kind::Drums ? n : n * (1.0 + kNoteModelWeight);
    }
    total = std::max(total, 1.0);
    double done = 0.0;
    auto report = [&](double amount) {
        if (progress)
            progress(float(std::min(1.0, amount / total)));
    };
    auto stopRequested = [&] { return shouldStop && shouldStop(); };

    auto heard = std::make_shared<Heard>();
    for (const Input& in : inputs)
    {
        if (in.samples.empty())
            return fail(error, "Could not read " + in.name + " as audio.");
        if (double(in.samples.size()) / detail::kSampleRate > options.maxSeconds)
            return fail(error, in.name + " is over " + wholeMinutes(options.maxSeconds) + " minutes. Trim it and try again.");
        HeardFile file;
        file.name = in.name;
        file.kind = decidedKind(in, inputs.size());
        if (stopRequested() || !detail::analyseSignal(in.samples, shouldStop, file.analysis))
            return fail(error, "cancelled");
        // A drums file keeps every hit it was given as; any other file only the hits of a kit that sounds.
        if (file.kind != Kind::Drums && !file.analysis.kit)
            file.analysis.drumHits.clear();
        done += double(in.samples.size());
        report(done);
        heard->files.push_back(std::move(file));
    }

    if (std::none_of(heard->files.begin(), heard->files.end(), [](const HeardFile& f) { return f.analysis.music; }))
        return fail(error, inputs.size() == 1 ? "No music was heard in " + inputs.front().name + "."
                                              : std::string("No music was heard in these files."));

    std::unique_ptr<detail::NoteModel> model;
    for (std::size_t i = 0; i < inputs.size(); ++i)
    {
        HeardFile& file = heard->files[i];
        if (file.kind == Kind::Drums)
            continue;
        if (!file.analysis.music)
        {
            // Silence or noise beside other files: no notes to find in it, and nothing to hear again.
            file.hasNotes = true;
            done += kNoteModelWeight * double(inputs[i].samples.size());
            continue;
        }
        if (model == nullptr)
        {
            std::string sentence;
            model = detail::openNoteModel(options.modelPath, &sentence);
            if (model == nullptr)
                return fail(error, sentence.empty() ? "The note model could not be opened." : sentence);
        }
        if (stopRequested())
            return fail(error, "cancelled");

        const std::vector<float>& samples = inputs[i].samples;
        const int cents = file.analysis.tuningCents;
        std::vector<float> retuned;
        if (std::abs(cents) > 4)
        {
            retuned = detail::retune(samples, cents, &file.retuneRatio, shouldStop);
            if (retuned.empty())  // only when stopped: the samples are not empty
                return fail(error, "cancelled");
        }
        const std::vector<float>& signal = retuned.empty() ? samples : retuned;

        const double weight = kNoteModelWeight * double(samples.size());
        std::string sentence;
        const bool ok = detail::runNoteModel(
            *model, signal, file.grids, [&](float fraction) { report(done + fraction * weight); }, shouldStop,
            &sentence);
        if (!ok)
            return fail(error, sentence);
        if (stopRequested())  // asked for while the last window ran: the notes would take tens of ms more
            return fail(error, "cancelled");
        file.hasNotes = true;
        detail::transcribeHeardNotes(file);
        // A kit whose hits are a bass line's or one instrument's attacks is no kit.
        if (file.analysis.kit
            && ((!file.analysis.kitByBursts && detail::hitsRideOnNotes(file.analysis.drumHits, file.notes, file.retuneRatio))
                || detail::hitsAreOneInstrument(file.analysis.drumHits, file.notes, file.retuneRatio, samples)))
        {
            file.analysis.kit = false;
            file.analysis.drumHits.clear();
        }
        done += weight;
    }

    report(total);
    return heard;
}
} // namespace quorbel::listen
