/*
 * Checks that SongStore's byte writes, file copies and recording copies either put the whole
 * content in place or leave what was there before. Each test sets up files in its own temporary
 * folder, makes the call, then compares names and bytes and looks for leftovers such as ".part"
 * entries. The setup helpers write through the framework directly, so they do not depend on the
 * functions being tested. The failures tried are bad targets, missing sources, a stop request, a
 * deleted song and a full disk.
 */
#include "SongStore.h"
#include "SongsTestSupport.h"

#include <gtest/gtest.h>

using songs_test::TempFolder;
using songs_test::TinyDisk;

namespace
{

juce::MemoryBlock bytesOf (const juce::File& f)
{
    juce::MemoryBlock b;
    f.loadFileAsData (b);
    return b;
}

// The same size gives the same bytes every time, so a test can rebuild the expected content later.
// The i / 251 term keeps the bytes from repeating every 256: byte 0 is 0 and byte 256 is 1, so a
// shifted block shows up in a comparison.
juce::MemoryBlock pattern (size_t size)
{
    juce::MemoryBlock b (size);
    for (size_t i = 0; i < size; ++i)
        b[i] = (char) ((i * 7 + i / 251) & 0xff);
    return b;
}

juce::File fileWith (const juce::File& f, const juce::MemoryBlock& bytes)
{
    f.getParentDirectory().createDirectory();
    f.replaceWithData (bytes.getData(), bytes.getSize());
    return f;
}

// Lists folders as well as files, so a stray work folder would show too. Sorting makes the result
// independent of the order the disk returns; an empty folder gives an empty list.
juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        names.add (f.getFileName());
    names.sort (false);
    return names;
}

// A library song folder: one that holds "row.json".
juce::File songFolder (const juce::File& root)
{
    const auto folder = root.getChildFile (SongStore::newId());
    folder.createDirectory();
    folder.getChildFile ("row.json").replaceWithText ("{}");
    return folder;
}

} // namespace

TEST (CheckedWrites, BytesGoInUnchanged)
{
    TempFolder temp;
    const auto target = temp / "page.png";
    const auto bytes = pattern (70001);   // carriage returns and zero bytes among them

    ASSERT_TRUE (SongStore::writeBytes (target, bytes.getData(), bytes.getSize()));
    EXPECT_EQ (bytesOf (target), bytes);
    EXPECT_FALSE ((temp / "page.png.part").exists());

    // Writing zero bytes is a real write: it has to empty the 70001-byte file, not be skipped.
    ASSERT_TRUE (SongStore::writeBytes (target, "", 0));
    EXPECT_EQ (target.getSize(), 0);
    // The target here is an existing folder, which cannot be replaced by a file.
    EXPECT_FALSE (SongStore::writeBytes (temp.folder, "x", 1));
}

TEST (CheckedWrites, CopiesAFileOrLeavesNothing)
{
    TempFolder temp;
    // 2 MiB and 13 bytes, an odd size, so copying in even-sized blocks ends with a short one.
    const auto source = fileWith (temp / "mix.wav", pattern ((1 << 20) * 2 + 13));
    const auto copy = temp / "copy.wav";

    ASSERT_TRUE (SongStore::copyFile (source, copy));
    EXPECT_EQ (bytesOf (copy), bytesOf (source));

    // An existing target is never written over, a missing source copies nothing, and a stop request
    // leaves no half copy.
    EXPECT_FALSE (SongStore::copyFile (source, copy));
    EXPECT_EQ (bytesOf (copy), bytesOf (source));
    EXPECT_FALSE (SongStore::copyFile (temp / "gone.wav", temp / "other.wav"));
    EXPECT_FALSE ((temp / "other.wav").exists());

    // Already set before the call, so this covers a request that is there from the start, not one
    // that arrives midway.
    std::atomic<bool> stop { true };
    EXPECT_FALSE (SongStore::copyFile (source, temp / "stopped.wav", &stop));
    EXPECT_FALSE ((temp / "stopped.wav").exists());
}

TEST (CheckedWrites, RecordingCopiesAreNumberedAndReplaceTheOldOnes)
{
    TempFolder temp;
    const auto mix = fileWith ((temp / "in").getChildFile ("mix.wav"), pattern (5000));
    const auto drums = fileWith ((temp / "in").getChildFile ("drums.wav"), pattern (3000));
    const auto folder = songFolder (temp / "Songs");
    // An earlier recording with the same "01" prefix. The exact list of names below fails if the
    // new copies are merged with it instead of replacing it.
    fileWith (folder.getChildFile ("recording").getChildFile ("01 old.wav"), pattern (10));

    ASSERT_TRUE (SongStore::copyRecording (folder, juce::Array<juce::File> { mix, drums }));
    const auto recording = folder.getChildFile ("recording");
    // The numbers follow the order of the array, not the alphabet: mix comes before drums.
    EXPECT_EQ (namesIn (recording), juce::StringArray ({ "01 mix.wav", "02 drums.wav" }));
    EXPECT_EQ (bytesOf (recording.getChildFile ("02 drums.wav")), bytesOf (drums));
    EXPECT_FALSE (folder.getChildFile ("recording.part").exists());

    // One file that cannot be read: the earlier copies stay as they were.
    EXPECT_FALSE (SongStore::copyRecording (folder, juce::Array<juce::File> { drums, (temp / "in").getChildFile ("gone.wav") }));
    // The readable file came first in the refused call, so a half-applied change would show up as
    // "01 drums.wav".
    EXPECT_EQ (namesIn (recording), juce::StringArray ({ "01 mix.wav", "02 drums.wav" }));
    EXPECT_FALSE (folder.getChildFile ("recording.part").exists());
}

TEST (CheckedWrites, ASongDeletedMeanwhileGetsNoRecording)
{
    TempFolder temp;
    const auto mix = fileWith (temp / "mix.wav", pattern (5000));
    const auto folder = songFolder (temp / "Songs");
    // The folder itself stays, but without its row it no longer counts as a library song.
    folder.getChildFile ("row.json").deleteFile();

    EXPECT_FALSE (SongStore::copyRecording (folder, juce::Array<juce::File> { mix }));
    // An empty list shows that neither "recording" nor a work folder was made.
    EXPECT_EQ (namesIn (folder), juce::StringArray());

    EXPECT_FALSE (SongStore::copyRecording ((temp / "Songs").getChildFile ("missing"), juce::Array<juce::File> { mix }));
    // The copy must not create the song folder in order to put a recording in it.
    EXPECT_FALSE (((temp / "Songs").getChildFile ("missing")).exists());
}

TEST (CheckedWrites, AFullDiskKeepsWhatWasThere)
{
    TempFolder temp;
    // Declared after temp, so it is destroyed first, while the folder that holds its mount point
    // is still there.
    TinyDisk disk (temp / "disk", "256k");
    if (! disk.mounted)
        GTEST_SKIP() << "needs root to mount a tiny file system";

    const auto picture = disk.folder.getChildFile ("page.png");
    const auto small = pattern (1000);
    ASSERT_TRUE (SongStore::writeBytes (picture, small.getData(), small.getSize()));

    // 400 KiB can never fit on the 256k disk, while the 1000 bytes before it did, so the failure
    // comes in replacing a good file.
    const auto large = pattern (400 * 1024);
    EXPECT_FALSE (SongStore::writeBytes (picture, large.getData(), large.getSize()));
    EXPECT_EQ (bytesOf (picture), small);

    const auto folder = songFolder (disk.folder);
    const auto old = fileWith (folder.getChildFile ("recording").getChildFile ("01 old.wav"), pattern (2000));
    // The source lies outside the small disk and is itself larger than it, so reading works and
    // only the writing runs out of room.
    const auto mix = fileWith (temp / "mix.wav", pattern (300 * 1024));

    EXPECT_FALSE (SongStore::copyFile (mix, disk.folder.getChildFile ("mix.wav")));
    EXPECT_FALSE (disk.folder.getChildFile ("mix.wav").exists());

    EXPECT_FALSE (SongStore::copyRecording (folder, juce::Array<juce::File> { mix }));
    EXPECT_EQ (namesIn (folder.getChildFile ("recording")), juce::StringArray ({ "01 old.wav" }));
    EXPECT_EQ (bytesOf (old), pattern (2000));
    EXPECT_FALSE (folder.getChildFile ("recording.part").exists());
}
