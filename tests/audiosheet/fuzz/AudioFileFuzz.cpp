// libFuzzer target: the audio opener and decoders on arbitrary bytes. The first byte picks one of the
// thirteen offered extensions, the rest is the file. Every input ends in samples or a sentence; a
// decode runs at most a second before it is asked to stop.

#include "AudioDecoding.h"
#include "ChartListen.h"

#include <juce_core/juce_core.h>

extern "C"
{
#include <libavutil/log.h>
}

#include <unistd.h>

extern "C" int LLVMFuzzerInitialize (int*, char***);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

// The decoder's remarks on every damaged input would bury the fuzzer's own output.
extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    av_log_set_level (AV_LOG_QUIET);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const auto extensions = juce::StringArray::fromTokens (
        juce::String (ChartListen::kAudioPatterns).removeCharacters ("*"), ";", "");
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("quorbel-audio-fuzz-" + juce::String (getpid()))
                          .withFileExtension (extensions[data[0] % extensions.size()]);
    file.replaceWithData (data + 1, size - 1);

    const double started = juce::Time::getMillisecondCounterHiRes();
    const auto decoded = decodeAudio (file, [started] { return juce::Time::getMillisecondCounterHiRes() - started > 1000.0; });
    file.deleteFile();

    if (decoded.error.isEmpty() == decoded.samples.empty())
        __builtin_trap();
    if (decoded.error.isEmpty() && decoded.peaks.size() != (size_t) std::ceil ((double) decoded.samples.size() / 220.5))
        __builtin_trap();
    return 0;
}
