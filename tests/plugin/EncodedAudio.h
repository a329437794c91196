#pragma once

// Audio files of the types FFmpeg reads for the app, encoded by the tests with FFmpeg's own encoders
// and containers from samples made in code: AAC in m4a, mp4 and ADTS (.aac), ALAC in caf, and files of
// offered types whose encoding the framework's readers do not take (Opus in Ogg, mu-law in WAV).

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

#include <juce_core/juce_core.h>

#include <cmath>
#include <vector>

namespace encodedaudio
{
struct Type
{
    const char* extension;  // of the file written
    const char* container;  // FFmpeg's name of the container
    const char* codec;      // FFmpeg's name of the encoder
};

inline const Type kTypes[] = {
    { "m4a", "ipod", "aac" },
    { "aac", "adts", "aac" },
    { "mp4", "mp4", "aac" },
    { "caf", "caf", "alac" },
};

// Opus takes 48 kHz only.
inline const Type kOpusInOgg { "ogg", "ogg", "libopus" };
inline const Type kMuLawInWav { "wav", "wav", "pcm_mulaw" };

// Writes the channels of samples (all of one length) at rate in the type given; indexFirst puts an
// m4a's or mp4's index before its data, as files made for streaming have it. False when FFmpeg fails.
inline bool write (const juce::File& file, const std::vector<std::vector<float>>& channels, int rate, const Type& type,
                   bool indexFirst = false)
{
    const auto path = file.getFullPathName().toStdString();
    file.deleteFile();
    AVFormatContext* out = nullptr;
    if (avformat_alloc_output_context2 (&out, nullptr, type.container, path.c_str()) < 0)
        return false;
    const auto* codec = avcodec_find_encoder_by_name (type.codec);
    auto* stream = avformat_new_stream (out, nullptr);
    auto* encoder = codec != nullptr ? avcodec_alloc_context3 (codec) : nullptr;
    auto* frame = av_frame_alloc();
    auto* packet = av_packet_alloc();
    AVDictionary* options = nullptr;
    bool ok = stream != nullptr && encoder != nullptr && frame != nullptr && packet != nullptr;

    // Sends a frame (null: the end) and writes the packets it gives.
    const auto encode = [&] (AVFrame* f)
    {
        if (avcodec_send_frame (encoder, f) < 0)
            return false;
        while (avcodec_receive_packet (encoder, packet) == 0)
        {
            av_packet_rescale_ts (packet, encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (av_interleaved_write_frame (out, packet) < 0)
                return false;
        }
        return true;
    };

    if (ok)
    {
        encoder->sample_rate = rate;
        av_channel_layout_default (&encoder->ch_layout, (int) channels.size());
        // Float or 16 bits, planar or interleaved: whichever the encoder takes.
        encoder->sample_fmt = AV_SAMPLE_FMT_NONE;
        for (auto* f = codec->sample_fmts; f != nullptr && *f != AV_SAMPLE_FMT_NONE; ++f)
            if (av_get_packed_sample_fmt (*f) == AV_SAMPLE_FMT_FLT || av_get_packed_sample_fmt (*f) == AV_SAMPLE_FMT_S16)
                encoder->sample_fmt = *f;
        encoder->bit_rate = 128000;
        encoder->time_base = { 1, rate };
        if ((out->oformat->flags & AVFMT_GLOBALHEADER) != 0)
            encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (indexFirst)
            av_dict_set (&options, "movflags", "+faststart", 0);
        ok = avcodec_open2 (encoder, codec, nullptr) >= 0 && avcodec_parameters_from_context (stream->codecpar, encoder) >= 0;
        stream->time_base = encoder->time_base;
        ok = ok && avio_open (&out->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header (out, &options) >= 0;
    }

    const auto length = (int) channels[0].size();
    // An encoder of any frame size (PCM's is 0) takes blocks of 1,024.
    const int block = encoder != nullptr && encoder->frame_size > 0 ? encoder->frame_size : 1024;
    const bool planar = encoder != nullptr && av_sample_fmt_is_planar (encoder->sample_fmt) != 0;
    const bool floats = encoder != nullptr && av_get_packed_sample_fmt (encoder->sample_fmt) == AV_SAMPLE_FMT_FLT;
    for (int at = 0; ok && at < length; at += block)
    {
        av_frame_unref (frame);
        frame->nb_samples = std::min (block, length - at);
        frame->format = encoder->sample_fmt;
        frame->sample_rate = rate;
        frame->pts = at;
        ok = av_channel_layout_copy (&frame->ch_layout, &encoder->ch_layout) >= 0 && av_frame_get_buffer (frame, 0) >= 0;
        for (size_t c = 0; ok && c < channels.size(); ++c)
            for (int i = 0; i < frame->nb_samples; ++i)
            {
                const float v = channels[c][(size_t) (at + i)];
                auto* plane = frame->data[planar ? c : 0];
                const auto index = planar ? (size_t) i : (size_t) i * channels.size() + c;
                if (floats)
                    reinterpret_cast<float*> (plane)[index] = v;
                else
                    reinterpret_cast<int16_t*> (plane)[index] = (int16_t) std::lround (juce::jlimit (-1.0f, 1.0f, v) * 32767.0f);
            }
        ok = ok && encode (frame);
    }
    ok = ok && encode (nullptr) && av_write_trailer (out) >= 0;

    av_dict_free (&options);
    av_packet_free (&packet);
    av_frame_free (&frame);
    avcodec_free_context (&encoder);
    if (out->pb != nullptr)
        avio_closep (&out->pb);
    avformat_free_context (out);
    return ok;
}
} // namespace encodedaudio
