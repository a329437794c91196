#include "FFmpegReader.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <cmath>
#include <cstring>
#include <limits>

namespace audioopening
{
namespace
{
// The containers FFmpeg may try: those of m4a and mp4 (mov), aac (ADTS) and caf, and those of the
// types the framework reads, for the files of those types it refuses by their content.
constexpr const char* kContainers = "mov,aac,caf,wav,aiff,ogg,flac,mp3";
constexpr int kIoBufferBytes = 65536;
constexpr int kMostChannels = 64;

int readFile (void* opaque, uint8_t* buffer, int size)
{
    const int got = static_cast<juce::FileInputStream*> (opaque)->read (buffer, size);
    return got > 0 ? got : AVERROR_EOF;
}

int64_t seekFile (void* opaque, int64_t offset, int whence)
{
    auto& in = *static_cast<juce::FileInputStream*> (opaque);
    int64_t from = 0;
    switch (whence & ~AVSEEK_FORCE)
    {
        case AVSEEK_SIZE: return in.getTotalLength();
        case SEEK_SET: break;
        case SEEK_CUR: from = in.getPosition(); break;
        case SEEK_END: from = in.getTotalLength(); break;
        default: return AVERROR (EINVAL);
    }
    int64_t to = 0;
    if (__builtin_add_overflow (from, offset, &to) || to < 0 || ! in.setPosition (to))
        return AVERROR (EINVAL);
    return to;
}

// No container may make FFmpeg open anything else: a playlist's entries, a reference to outside data.
int refuseToOpen (AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**)
{
    return AVERROR (EPERM);
}

// One pass through the file: its container, read through a stream of the reader's own, and the
// decoder of its first audio stream (every other stream is discarded unread).
struct Session
{
    explicit Session (const juce::File& file) : in (file) {}

    ~Session()
    {
        av_frame_free (&frame);
        av_packet_free (&packet);
        avcodec_free_context (&codec);
        avformat_close_input (&format);
        if (io != nullptr)
            av_freep (&io->buffer);
        avio_context_free (&io);
    }

    // The stream's next decoded frame, in frame; false at the end of the data. A packet the decoder
    // cannot decode is left out, as players do, and the data goes on.
    bool nextFrame()
    {
        for (;;)
        {
            const int got = avcodec_receive_frame (codec, frame);
            if (got == 0)
                return true;
            if (got == AVERROR_EOF || flushed)
                return false;
            if (av_read_frame (format, packet) < 0)
            {
                flushed = true;
                avcodec_send_packet (codec, nullptr);
                continue;
            }
            if (packet->stream_index == stream->index)
                avcodec_send_packet (codec, packet);
            av_packet_unref (packet);
        }
    }

    juce::FileInputStream in;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVStream* stream = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    bool flushed = false;   // the decoder was told the data has ended

    JUCE_DECLARE_NON_COPYABLE (Session)
};

std::unique_ptr<Session> openSession (const juce::File& file)
{
    auto s = std::make_unique<Session> (file);
    if (! s->in.openedOk())
        return {};

    auto* buffer = static_cast<unsigned char*> (av_malloc (kIoBufferBytes));
    if (buffer == nullptr)
        return {};
    s->io = avio_alloc_context (buffer, kIoBufferBytes, 0, &s->in, readFile, nullptr, seekFile);
    if (s->io == nullptr)
    {
        av_free (buffer);
        return {};
    }

    s->format = avformat_alloc_context();
    if (s->format == nullptr)
        return {};
    s->format->pb = s->io;
    s->format->flags |= AVFMT_FLAG_CUSTOM_IO;
    s->format->io_open = refuseToOpen;
    AVDictionary* options = nullptr;
    av_dict_set (&options, "format_whitelist", kContainers, 0);
    const int opened = avformat_open_input (&s->format, "", nullptr, &options);
    av_dict_free (&options);
    if (opened < 0)
        return {};   // the container's context is freed and null

    for (unsigned i = 0; i < s->format->nb_streams; ++i)
    {
        auto* stream = s->format->streams[i];
        if (s->stream == nullptr && stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            s->stream = stream;
        else
            stream->discard = AVDISCARD_ALL;
    }
    if (s->stream == nullptr)
        return {};

    const auto* decoder = avcodec_find_decoder (s->stream->codecpar->codec_id);
    if (decoder == nullptr || decoder->type != AVMEDIA_TYPE_AUDIO)
        return {};
    s->codec = avcodec_alloc_context3 (decoder);
    s->packet = av_packet_alloc();
    s->frame = av_frame_alloc();
    if (s->codec == nullptr || s->packet == nullptr || s->frame == nullptr
        || avcodec_parameters_to_context (s->codec, s->stream->codecpar) < 0)
        return {};
    s->codec->pkt_timebase = s->stream->time_base;
    // Decoding threads of its own would outlive nothing here and only cost a reader thread's time.
    s->codec->thread_count = 1;
    if (avcodec_open2 (s->codec, decoder, nullptr) < 0)
        return {};
    return s;
}

class FFmpegReader final : public juce::AudioFormatReader
{
public:
    FFmpegReader (const juce::File& f, std::unique_ptr<Session> first)
        : juce::AudioFormatReader (nullptr, juce::String ("FFmpeg ") + first->format->iformat->name),
          file (f),
          session (std::move (first))
    {
    }

    ~FFmpegReader() override
    {
        swr_free (&converter);
        av_channel_layout_uninit (&converterInput);
        av_channel_layout_uninit (&layout);
    }

    // Decodes the first frame, which sets the channels and the rate, and finds the length. False when
    // the file gives no frame the reader can take.
    bool start()
    {
        if (! session->nextFrame())
            return false;
        const auto& frame = *session->frame;
        if (frame.ch_layout.nb_channels < 1 || frame.ch_layout.nb_channels > kMostChannels || frame.sample_rate <= 0)
            return false;

        sampleRate = frame.sample_rate;
        numChannels = (unsigned int) frame.ch_layout.nb_channels;
        bitsPerSample = 32;
        usesFloatingPointData = true;
        if (av_channel_layout_copy (&layout, &frame.ch_layout) < 0 || ! take (frame, 0))
            return false;
        firstPts = frame.best_effort_timestamp;
        lengthInSamples = declaredLength();
        return lengthInSamples > 0;
    }

    bool readSamples (int* const* dest, int numDest, int offset, juce::int64 start, int count) override
    {
        clearSamplesBeyondAvailableLength (dest, numDest, offset, start, count, lengthInSamples);
        bool sought = false;
        while (count > 0)
        {
            const auto end = decodedStart + decodedCount;
            if (start >= decodedStart && start < end)
            {
                const int n = (int) std::min<juce::int64> (count, end - start);
                for (int c = 0; c < numDest; ++c)
                    if (dest[c] != nullptr)
                        std::memcpy (reinterpret_cast<float*> (dest[c]) + offset,
                                     decoded.getReadPointer (c, (int) (start - decodedStart)), (size_t) n * sizeof (float));
                offset += n;
                start += n;
                count -= n;
            }
            else if (start < decodedStart || (! sought && start - end > (juce::int64) sampleRate))
            {
                // Behind, or more than a second ahead: a seek (at most one a read, so that a file that
                // cannot seek decodes on from where the seek left it).
                seekNear (start);
                sought = true;
            }
            else if (! decodeNext())
            {
                break;
            }
        }
        for (int c = 0; c < numDest && count > 0; ++c)
            if (dest[c] != nullptr)
                juce::FloatVectorOperations::clear (reinterpret_cast<float*> (dest[c]) + offset, count);
        return true;
    }

private:
    // The frame's samples as the reader's, from frame at on. False for a frame the reader cannot take:
    // another rate, or channels that cannot be mixed to the first frame's.
    bool take (const AVFrame& frame, juce::int64 at)
    {
        if (frame.sample_rate != (int) sampleRate || frame.nb_samples <= 0)
            return false;

        if (converter == nullptr || converterFormat != frame.format
            || av_channel_layout_compare (&converterInput, &frame.ch_layout) != 0)
        {
            swr_free (&converter);
            av_channel_layout_uninit (&converterInput);
            // This FFmpeg's declaration takes the layouts as changeable; it only reads them.
            if (swr_alloc_set_opts2 (&converter, &layout, AV_SAMPLE_FMT_FLTP, frame.sample_rate,
                                     const_cast<AVChannelLayout*> (&frame.ch_layout),
                                     (AVSampleFormat) frame.format, frame.sample_rate, 0, nullptr) < 0
                || swr_init (converter) < 0 || av_channel_layout_copy (&converterInput, &frame.ch_layout) < 0)
            {
                swr_free (&converter);
                return false;
            }
            converterFormat = frame.format;
        }

        if (decoded.getNumSamples() < frame.nb_samples)
            decoded.setSize ((int) numChannels, frame.nb_samples, false, false, true);
        uint8_t* planes[kMostChannels] = {};
        for (int c = 0; c < (int) numChannels; ++c)
            planes[c] = reinterpret_cast<uint8_t*> (decoded.getWritePointer (c));

        decodedStart = at;
        decodedCount = 0;
        const int made = swr_convert (converter, planes, frame.nb_samples, const_cast<const uint8_t**> (frame.extended_data),
                                      frame.nb_samples);
        if (made < 0)
            return false;

        // A decoder fed crafted packets may give values that are not numbers; they play as silence.
        for (int c = 0; c < (int) numChannels; ++c)
            for (auto* s = decoded.getWritePointer (c), *e = s + made; s < e; ++s)
                if (! std::isfinite (*s))
                    *s = 0.0f;
        decodedCount = made;
        largestFrame = std::max (largestFrame, made);
        return true;
    }

    // The next frame after the decoded one; false once the data has ended.
    bool decodeNext()
    {
        if (ended)
            return false;
        const auto at = decodedStart + decodedCount;
        if (session != nullptr && session->nextFrame() && take (*session->frame, at))
            return true;

        // A container declares its length in whole frames at most: data that ends more than a frame
        // before it is cut.
        ended = true;
        decodedStart = at;
        decodedCount = 0;
        if (at < lengthInSamples - largestFrame)
            lengthInSamples = at;
        return false;
    }

    // Decoding again from the first frame.
    void restart()
    {
        session = openSession (file);
        ended = ! (session != nullptr && session->nextFrame() && take (*session->frame, 0));
        if (ended)
            decodedStart = decodedCount = 0;
    }

    // The frame of a timestamp of the stream, counted from the first frame's; false when it has none.
    bool frameOf (int64_t pts, juce::int64& frame) const
    {
        int64_t ticks = 0;
        if (pts == AV_NOPTS_VALUE || __builtin_sub_overflow (pts, firstPts, &ticks))
            return false;
        frame = av_rescale_q (ticks, session->stream->time_base, { 1, (int) sampleRate });
        return true;
    }

    // Decoded frames from a little before target on (a decoder needs a frame or two after a seek
    // before its output is whole), or from the start when the container cannot seek there.
    void seekNear (juce::int64 target)
    {
        const auto lead = std::max<juce::int64> ((juce::int64) sampleRate / 10, 2 * (juce::int64) largestFrame);
        if (session != nullptr && target > lead && firstPts != AV_NOPTS_VALUE)
        {
            auto* stream = session->stream;
            int64_t ts = 0;
            juce::int64 at = 0;
            if (! __builtin_add_overflow (firstPts, av_rescale_q (target - lead, { 1, (int) sampleRate }, stream->time_base), &ts)
                && av_seek_frame (session->format, stream->index, ts, AVSEEK_FLAG_BACKWARD) >= 0)
            {
                avcodec_flush_buffers (session->codec);
                session->flushed = false;
                ended = false;
                if (session->nextFrame() && frameOf (session->frame->best_effort_timestamp, at) && at >= 0 && at <= target
                    && take (*session->frame, at))
                    return;
            }
        }
        restart();
    }

    // The length the container declares, or else the sum of its packets' durations.
    juce::int64 declaredLength() const
    {
        const AVRational frames { 1, (int) sampleRate };
        const auto* stream = session->stream;
        if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
            if (const auto declared = av_rescale_q (stream->duration, stream->time_base, frames); declared > 0)
                return declared;

        // Nothing declared (ADTS, some MP3): the packets are counted in a pass of their own, a packet
        // without a duration as long as the first frame.
        auto pass = openSession (file);
        if (pass == nullptr)
            return 0;
        const auto* counted = pass->stream;
        const auto firstFrame = av_rescale_q (decodedCount, frames, counted->time_base);
        int64_t total = 0;
        while (av_read_frame (pass->format, pass->packet) >= 0)
        {
            const bool ours = pass->packet->stream_index == counted->index;
            const auto duration = pass->packet->duration > 0 ? pass->packet->duration : firstFrame;
            av_packet_unref (pass->packet);
            if (ours && __builtin_add_overflow (total, duration, &total))
                return std::numeric_limits<juce::int64>::max();
        }
        return av_rescale_q (total, counted->time_base, frames);
    }

    const juce::File file;
    std::unique_ptr<Session> session;
    SwrContext* converter = nullptr;
    AVChannelLayout layout {};           // the reader's channels: the first frame's
    AVChannelLayout converterInput {};   // the channels the converter takes
    int converterFormat = -1;
    juce::AudioBuffer<float> decoded;    // the last decoded frame
    juce::int64 decodedStart = 0;        // the frame of the file it starts at
    int decodedCount = 0;
    int largestFrame = 0;
    int64_t firstPts = AV_NOPTS_VALUE;
    bool ended = false;                  // the data has ended after the decoded frame
};
} // namespace

std::unique_ptr<juce::AudioFormatReader> openWithFFmpeg (const juce::File& file)
{
    auto session = openSession (file);
    if (session == nullptr)
        return {};
    auto reader = std::make_unique<FFmpegReader> (file, std::move (session));
    if (! reader->start())
        return {};
    return reader;
}
} // namespace audioopening
