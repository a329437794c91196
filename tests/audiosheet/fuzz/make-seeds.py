#!/usr/bin/env python3
"""Writes the audio fuzz target's seed inputs into seeds/: for every format a short real file, the same
file cut after its header and halfway, and one whose header claims far more than it holds. The first
byte of each input picks the extension the target offers (its index in the list of audio patterns).
Needs sox (and its FLAC and Ogg Vorbis writers) and ffmpeg (AAC in m4a, mp4 and ADTS, ALAC in caf)."""

import os
import struct
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SEEDS = os.path.join(HERE, "seeds")
FIXTURES = os.path.join(HERE, "..", "fixtures")
EXTENSIONS = ["wav", "wave", "aif", "aiff", "aifc", "mp3", "m4a", "aac", "mp4", "caf", "flac", "ogg", "oga"]


def made(ext, extra=()):
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "tone." + ext)
        subprocess.run(["sox", "-n", "-r", "8000", "-c", "1", *extra, path, "synth", "0.05", "sine", "440"],
                       check=True)
        with open(path, "rb") as f:
            return f.read()


def encoded(ext, codec, extra=()):
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "tone." + ext)
        subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000:duration=0.3",
                        "-c:a", codec, *extra, path], check=True)
        with open(path, "rb") as f:
            return f.read()


def lying_mov(data):
    # The track's duration (mdhd, version 0) and its count of sample sizes (stsz).
    b = bytearray(data)
    mdhd = data.index(b"mdhd") + 4
    b[mdhd + 16:mdhd + 20] = struct.pack(">I", 0x7FFFFFF0)
    stsz = data.index(b"stsz") + 4
    b[stsz + 8:stsz + 12] = struct.pack(">I", 0x7FFFFFF0)
    return bytes(b)


def lying_adts(data):
    # The first frame's 13-bit length, its largest.
    b = bytearray(data)
    b[3] |= 0x03
    b[4] = 0xFF
    b[5] |= 0xE0
    return bytes(b)


def lying_caf(data):
    # The packet table's counts of packets and of frames.
    b = bytearray(data)
    pakt = data.index(b"pakt") + 12
    b[pakt:pakt + 16] = struct.pack(">qq", 0x7FFFFFF0, 719 * 384000)
    return bytes(b)


def lying_wav(data):
    at = data.index(b"data") + 4
    return data[:at] + struct.pack("<I", 0x7ffffff0) + data[at + 4:]


def lying_aiff(data):
    comm = data.index(b"COMM") + 8
    frames = comm + 2
    data = data[:frames] + struct.pack(">I", 0x7ffffff0) + data[frames + 4:]
    ssnd = data.index(b"SSND") + 4
    return data[:ssnd] + struct.pack(">I", 0x7ffffff0) + data[ssnd + 4:]


def lying_flac(data):
    # The stream information's 36-bit frame count starts in the low four bits of byte 21.
    frames = 719 * 384000
    b = bytearray(data)
    b[21] = (b[21] & 0xF0) | ((frames >> 32) & 0x0F)
    b[22:26] = struct.pack(">I", frames & 0xFFFFFFFF)
    return bytes(b)


def lying_ogg(data):
    # The last page's granule position (bytes 6-13 of its header), its checksum left as it was.
    last = data.rindex(b"OggS")
    return data[:last + 6] + struct.pack("<q", 719 * 384000) + data[last + 14:]


def write(name, ext, data):
    with open(os.path.join(SEEDS, name), "wb") as f:
        f.write(bytes([EXTENSIONS.index(ext)]) + data)


def main():
    os.makedirs(SEEDS, exist_ok=True)
    files = {
        "wav": (made("wav", ["-b", "16"]), lying_wav, 44),
        "aiff": (made("aiff", ["-b", "16"]), lying_aiff, 54),
        "flac": (made("flac", ["-b", "16"]), lying_flac, 42),
        "ogg": (made("ogg"), lying_ogg, 58),
    }
    # A WAV named as every other offered extension: files are opened by content.
    for ext in EXTENSIONS:
        if ext not in files and ext != "mp3":
            write("wav-named." + ext, ext, files["wav"][0])
    # The index of the m4a comes first, as in files made for streaming, so that a cut file keeps it.
    m4a = encoded("m4a", "aac", ["-movflags", "+faststart"])
    mp4 = encoded("mp4", "aac")
    adts = encoded("aac", "aac")
    caf = encoded("caf", "alac")
    files.update({
        "m4a": (m4a, lying_mov, m4a.index(b"mdat") + 4),
        "mp4": (mp4, lying_mov, mp4.index(b"mdat") + 4),
        "aac": (adts, lying_adts, 7),
        "caf": (caf, lying_caf, caf.index(b"data") + 12),
    })
    for name in ("intensity-stereo-a.mp3", "intensity-stereo-b.mp3"):
        with open(os.path.join(FIXTURES, name), "rb") as f:
            data = f.read()
        write(name, "mp3", data)
        write("cut-" + name, "mp3", data[:len(data) // 2])
    for ext, (data, lying, header) in files.items():
        write("whole." + ext, ext, data)
        write("header-only." + ext, ext, data[:header + 4])
        write("half." + ext, ext, data[:len(data) // 2])
        write("lying." + ext, ext, lying(data))
        write("lying-half." + ext, ext, lying(data)[:len(data) // 2])


if __name__ == "__main__":
    main()
