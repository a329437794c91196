/*
 * These tests drive the song library on disk through its public calls: making and checking ids,
 * writing texts, listing and deleting song folders, turning rows and takes into JSON and back,
 * finding audio, and tidying after broken saves. They work in temporary folders that are passed in
 * as the library root, except the first, which points HOME at one. A typical test lays out folders
 * by hand, calls SongStore, and then checks both the returned value and what is left on disk. File
 * names in the layouts matter: a listed song needs a "row.json" and a "song.quorbel" inside a
 * folder named by its id.
 */
#include "ChartBookmark.h"
#include "ChartProject.h"
#include "SongStore.h"
#include "SongsTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <filesystem>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using songs_test::TempFolder;
using songs_test::TinyDisk;

namespace
{

// Reads the raw bytes, so a comparison sees line endings just as they are on disk. The result of
// loading is not checked: a file that can't be read shows up as empty text.
juce::String textOf (const juce::File& f)
{
    juce::MemoryBlock b;
    f.loadFileAsData (b);
    return b.toString();
}

// A song folder under root with the given "row.json" text (none when null) and, optionally, a song file.
juce::File songFolder (const juce::File& root, const juce::String& name, const char* rowText, bool withSong = true)
{
    const auto folder = root.getChildFile (name);
    folder.createDirectory();
    if (rowText != nullptr)
        folder.getChildFile ("row.json").replaceWithText (rowText);
    // An empty object is enough as a song file, since listing is expected to accept it without a
    // usable song inside.
    if (withSong)
        folder.getChildFile ("song.quorbel").replaceWithText ("{}");
    return folder;
}

} // namespace

TEST (SongStore, RootIsInTheUsersApplicationDataFolder)
{
    TempFolder home;
    const auto* previous = std::getenv ("HOME");
    // The value is copied because getenv returns a pointer into the environment, which the setenv
    // below may overwrite. The pointer itself is used later only to tell "unset" from "set".
    const std::string saved = previous != nullptr ? previous : "";
    ::setenv ("HOME", home.folder.getFullPathName().toRawUTF8(), 1);

    const auto root = SongStore::root();
    EXPECT_EQ (root, home.folder.getChildFile (".config/Halvane Multimedia/QUORBEL/Songs"));
    // Asking for the root must not create it, and listing a root that does not exist gives no
    // rows. The checks here are EXPECT, not ASSERT, because an ASSERT would return early and leave
    // HOME changed for whatever runs next in this process.
    EXPECT_FALSE (root.exists());
    EXPECT_TRUE (SongStore::list().isEmpty());

    if (previous != nullptr)
        ::setenv ("HOME", saved.c_str(), 1);
    else
        ::unsetenv ("HOME");
}

TEST (SongStore, IdsAndTheirFolders)
{
    struct Case { juce::int64 millis; const char* time; };
    // The time part is the milliseconds in base 36 with lower-case letters: 35 is "z", 36 is "10",
    // and 999 = 27 * 36 + 27 is "rr". A negative time counts as 0.
    for (const auto& c : { Case { 0, "0" }, Case { 35, "z" }, Case { 36, "10" }, Case { 999, "rr" }, Case { -5, "0" } })
    {
        const auto id = SongStore::newId (c.millis);
        EXPECT_TRUE (id.startsWith (juce::String ("song-") + c.time + "-")) << id;
        // "song-" is 5 characters, then come the time, a hyphen and a tail of 5, so 999 gives 5 +
        // 2 + 1 + 5 = 13.
        EXPECT_EQ (id.length(), 5 + (int) strlen (c.time) + 1 + 5);
        EXPECT_TRUE (id.getLastCharacters (5).containsOnly ("0123456789abcdefghijklmnopqrstuvwxyz"));
        EXPECT_TRUE (SongStore::isId (id));
    }

    const auto now = SongStore::newId();
    // The present time takes 8 base 36 digits, so the length is 5 + 8 + 1 + 5 = 19. That holds
    // from 36^7 ms (in 1972) until 36^8 = 2821109907456 ms (in 2059).
    EXPECT_EQ (now.length(), 19);
    EXPECT_TRUE (SongStore::isId (now));
    // The time is the same in both calls, so only the tail keeps two songs made in one millisecond
    // apart.
    EXPECT_NE (SongStore::newId (1000).getLastCharacters (5), SongStore::newId (1000).getLastCharacters (5));

    // Near misses, each breaking one part of the form: no time, a tail of 4 or 6, a leading zero,
    // upper case, a 14-digit time, or characters that would change the path. The single "0" from
    // newId (0) is still valid, while "0a" is not.
    for (const auto* bad : { "", ".", "..", "song-", "song--abcde", "song-abc-1234", "song-abc-123456", "song-0a-12345",
                             "song-ABC-12345", "song-abc-12/45", "../song-abc-12345", "song-abc-12345/..", "Song-abc-12345",
                             "song-abc-1234 ", "song-12345678901234-abcde", "song-ab.c-12345" })
        EXPECT_FALSE (SongStore::isId (bad)) << bad;
    EXPECT_TRUE (SongStore::isId ("song-lq2x1abc-0az9q"));

    TempFolder temp;
    // The folder is named without having to exist, as nothing has been created under temp.
    EXPECT_EQ (SongStore::folderOf ("song-lq2x1abc-0az9q", temp.folder), temp / "song-lq2x1abc-0az9q");
    // An id must never lead out of the root: "." would be the root itself, ".." its parent, and
    // JUCE's getChildFile takes an absolute path such as "/etc" as it stands. The answer is the
    // null File, which callers have to check for.
    for (const auto* bad : { "", ".", "..", "../x", "/etc" })
        EXPECT_EQ (SongStore::folderOf (bad, temp.folder), juce::File()) << bad;
}

TEST (SongStore, WriteTextReplacesTheTargetInOneStep)
{
    TempFolder temp;
    const auto target = temp / "song.quorbel";
    const auto part = temp / "song.quorbel.part";

    // CR LF is written as LF, whatever the text came with.
    ASSERT_TRUE (SongStore::writeText (target, juce::String::fromUTF8 ("a\r\nb\xc3\xa9\r\n")));
    EXPECT_EQ (textOf (target), juce::String::fromUTF8 ("a\nb\xc3\xa9\n"));
    // Six bytes: "a", LF, "b", two for the accented letter in UTF-8, LF.
    EXPECT_EQ (target.getSize(), 6);
    EXPECT_FALSE (part.exists());

    // A left-over ".part" is replaced, and a link planted under that name is not written through.
    const auto elsewhere = temp / "elsewhere.txt";
    ASSERT_TRUE (elsewhere.replaceWithText ("keep"));
    // JUCE makes the link at the argument, pointing to the file it is called on: here
    // "song.quorbel.part" leads to elsewhere.txt. Opening that name for writing would overwrite
    // "keep", so the old entry has to go before the new text is written.
    ASSERT_TRUE (elsewhere.createSymbolicLink (part, true));
    ASSERT_TRUE (SongStore::writeText (target, "second"));
    EXPECT_EQ (textOf (target), "second");
    EXPECT_EQ (textOf (elsewhere), "keep");
    EXPECT_FALSE (part.exists());

    // Three targets that can't be written: a folder, a file whose parent folder is missing
    // (writeText does not create it), and the null File. Each must give false.
    EXPECT_FALSE (SongStore::writeText (temp.folder, "x"));
    EXPECT_FALSE (SongStore::writeText ((temp / "missing").getChildFile ("song.quorbel"), "x"));
    EXPECT_FALSE (SongStore::writeText (juce::File(), "x"));
}

TEST (SongStore, AFullDiskKeepsThePreviousFile)
{
    TempFolder temp;
    // Declared after temp, so it is destroyed first: the disk is unmounted before temp deletes the
    // folder it is mounted on.
    TinyDisk disk (temp / "disk", "64k");
    if (! disk.mounted)
        GTEST_SKIP() << "needs root to mount a tiny file system";

    const auto target = disk.folder.getChildFile ("song.quorbel");
    const juce::String previous = "{\"magic\":\"quorbel\",\"song\":{}}";
    ASSERT_TRUE (SongStore::writeText (target, previous));

    // 200000 bytes can't fit on a disk of 64 * 1024 = 65536. The write has to fail before the
    // target is replaced, and the partial file has to go, or it would keep the disk full.
    EXPECT_FALSE (SongStore::writeText (target, juce::String::repeatedString ("x", 200000)));
    EXPECT_EQ (textOf (target), previous);
    EXPECT_FALSE (disk.folder.getChildFile ("song.quorbel.part").exists());

    // Fill the disk to the last block: even a small text fails cleanly.
    juce::FileOutputStream filler (disk.folder.getChildFile ("filler"));
    const juce::String block = juce::String::repeatedString ("f", 1024);
    // 200 blocks of 1024 bytes are more than three times the disk, so the loop normally ends at
    // the first write that fails. The flush in each round sends the block on to the disk instead
    // of leaving it in the stream's buffer.
    for (int i = 0; i < 200 && filler.write (block.toRawUTF8(), 1024); ++i)
        filler.flush();
    // Only 58 bytes, yet there is no room for a second file beside the target.
    EXPECT_FALSE (SongStore::writeText (target, previous + previous));
    EXPECT_EQ (textOf (target), previous);
}

TEST (SongStore, ListsUsableRowsNewestFirstAndLeavesDamagedFoldersAlone)
{
    TempFolder temp;
    const auto root = temp / "Songs";
    EXPECT_TRUE (SongStore::list (root).isEmpty());
    root.createDirectory();

    // A complete row. The next three are incomplete or odd but still usable: numbers given as
    // strings, no id, and times far outside the 64-bit range.
    songFolder (root, "song-1-aaaaa", "{\"id\":\"song-1-aaaaa\",\"title\":\"One\",\"info\":\"4/4\",\"created\":100,\"saved\":200,\"audio\":true}");
    songFolder (root, "song-2-bbbbb", "{\"id\":\"song-2-bbbbb\",\"title\":\"\",\"created\":\"300\",\"audio\":\"0\"}");
    songFolder (root, "song-3-ccccc", "{\"created\":300}");
    songFolder (root, "song-c-lllll", "{\"id\":\"song-c-lllll\",\"created\":1e300,\"saved\":-1e300}");

    // A hundred thousand open brackets: a reader that recursed once per bracket could run out of
    // stack. The string is a named variable because the list below keeps a pointer into it.
    const juce::String deep = juce::String::repeatedString ("[", 100000);
    const std::vector<std::pair<const char*, const char*>> damaged {
        { "song-4-ddddd", "[1,2]" }, { "song-5-eeeee", "42" }, { "song-6-fffff", "{oops" }, { "song-7-ggggg", deep.toRawUTF8() },
        { "song-8-hhhhh", "{\"id\":\"\"}" }, { "song-9-iiiii", "{\"id\":\"..\"}" }, { "junk", "{\"title\":\"x\"}" },
        { "song-b-kkkkk", "{\"id\":\"../../etc\"}" }, { "song-d-mmmmm", nullptr },
    };
    // A null text leaves the folder without a "row.json", which also makes it unusable.
    for (const auto& [name, text] : damaged)
        songFolder (root, name, text);
    // The row is fine here, but there is no song file, so this folder must not be listed either.
    songFolder (root, "song-a-jjjjj", "{\"id\":\"song-a-jjjjj\"}", false);

    const auto rows = SongStore::list (root);
    ASSERT_EQ (rows.size(), 4);
    // Newest first means 300, 300, 100, 0. At the tie the greater id wins, so song-3 comes before
    // song-2. This row had no id, and the folder's name stands in for it.
    EXPECT_EQ (rows[0].id, "song-3-ccccc");
    EXPECT_EQ (rows[0].title, "UNTITLED");
    EXPECT_EQ (rows[0].folder, root.getChildFile ("song-3-ccccc"));
    EXPECT_EQ (rows[1].id, "song-2-bbbbb");
    // An empty title is kept as it is; only a missing one becomes "UNTITLED", as in the row
    // before.
    EXPECT_EQ (rows[1].title, "");
    EXPECT_EQ (rows[1].created, 300);
    // The string "0" reads as false, just as the string "300" above reads as a number.
    EXPECT_FALSE (rows[1].audio);
    EXPECT_EQ (rows[2].id, "song-1-aaaaa");
    EXPECT_EQ (rows[2].info, "4/4");
    EXPECT_EQ (rows[2].saved, 200);
    EXPECT_TRUE (rows[2].audio);
    EXPECT_EQ (rows[3].id, "song-c-lllll");
    // 1e300 and -1e300 fit no 64-bit integer and become 0 instead of being clamped to the largest
    // or smallest value, so a broken time sorts last, not first.
    EXPECT_EQ (rows[3].created, 0);
    EXPECT_EQ (rows[3].saved, 0);

    // Listing only reads: a folder it can't use may still hold a user's work and must stay.
    for (const auto& [name, text] : damaged)
        EXPECT_TRUE (root.getChildFile (name).isDirectory()) << name;
    EXPECT_TRUE (root.getChildFile ("song-a-jjjjj").isDirectory());

    // Equal created and equal ids keep their order.
    juce::Array<SongStore::Row> same;
    same.add ({ "song-1-aaaaa", "first", {}, 5, 0, false, {}, {} });
    same.add ({ "song-1-aaaaa", "second", {}, 5, 0, false, {}, {} });
    same.add ({ "song-1-bbbbb", "third", {}, 5, 0, false, {}, {} });
    SongStore::sortRows (same);
    // All three have the same created time, so the greater id goes first. The other two match in
    // id as well and must stay in the order they were added, which calls for a stable sort.
    EXPECT_EQ (same[0].title, "third");
    EXPECT_EQ (same[1].title, "first");
    EXPECT_EQ (same[2].title, "second");
}

TEST (SongStore, ListsOnlyRealSongFoldersUnderTheirOwnNames)
{
    TempFolder temp;
    const auto root = temp / "Songs";
    root.createDirectory();
    // Opening a FIFO for reading normally blocks until something opens it for writing, so a
    // listing that opened one would hang this test instead of failing it.
    const auto fifo = [] (const juce::File& f) { return ::mkfifo (f.getFullPathName().toRawUTF8(), 0600) == 0; };

    songFolder (root, "song-1-aaaaa", "{\"id\":\"song-1-aaaaa\",\"created\":1}");
    songFolder (root, "song-2-bbbbb", "{\"created\":2}");

    // A second folder whose row holds the first one's id, and a row.json that names another folder.
    songFolder (root, "song-3-ccccc", "{\"id\":\"song-1-aaaaa\",\"created\":3}");

    // Song folders elsewhere, linked into the library.
    const auto outside = songFolder (temp.folder, "song-4-ddddd", "{\"id\":\"song-4-ddddd\"}");
    // One link has the same name as the folder it leads to, the other a different one. Even the
    // first, where row id and folder name agree, must not be listed.
    ASSERT_TRUE (outside.createSymbolicLink (root.getChildFile ("song-4-ddddd"), true));
    ASSERT_TRUE (outside.createSymbolicLink (root.getChildFile ("song-5-eeeee"), true));

    // FIFOs where the row or the song file should be: nothing may wait on them.
    const auto fifoRow = songFolder (root, "song-6-fffff", nullptr);
    ASSERT_TRUE (fifo (fifoRow.getChildFile ("row.json")));
    // Made without a song file, so that the FIFO can take that name.
    const auto fifoSong = songFolder (root, "song-7-ggggg", "{}", false);
    ASSERT_TRUE (fifo (fifoSong.getChildFile ("song.quorbel")));
    // Here the FIFO stands in place of the whole song folder.
    ASSERT_TRUE (fifo (root.getChildFile ("song-8-hhhhh")));

    const auto rows = SongStore::list (root);
    // Only song-1 and song-2 remain. Song-3 is dropped because its row claims song-1's id: were it
    // listed, two rows would share an id and deleting or saving one could hit the other's folder.
    ASSERT_EQ (rows.size(), 2);
    EXPECT_EQ (rows[0].id, "song-2-bbbbb");
    EXPECT_EQ (rows[0].folder, root.getChildFile ("song-2-bbbbb"));
    EXPECT_EQ (rows[1].id, "song-1-aaaaa");
    EXPECT_EQ (rows[1].folder, root.getChildFile ("song-1-aaaaa"));

    // Every id names its own folder; a linked one names none, so nothing is written through it.
    for (const auto& row : rows)
        EXPECT_EQ (SongStore::folderOf (row.id, root), row.folder);
    EXPECT_EQ (SongStore::folderOf ("song-4-ddddd", root), juce::File());
    // Something that exists under the id but is not a folder also gives the null File.
    EXPECT_EQ (SongStore::folderOf ("song-8-hhhhh", root), juce::File());
    // A free name does give a folder, which is what a new song needs for its first save.
    EXPECT_EQ (SongStore::folderOf ("song-9-iiiii", root), root.getChildFile ("song-9-iiiii"));
}

TEST (SongStore, DeletesOnlyASongsOwnFolder)
{
    TempFolder temp;
    const auto root = temp / "Songs";
    root.createDirectory();
    const auto outside = songFolder (temp.folder, "song-e-nnnnn", "{}");
    ASSERT_TRUE (outside.createSymbolicLink (root.getChildFile ("song-e-nnnnn"), true));
    songFolder (root, "song-1-aaaaa", "{}");
    const auto bare = songFolder (root, "song-2-bbbbb", nullptr);

    // The linked folder is not listed.
    auto rows = SongStore::list (root);
    // Only song-1-aaaaa counts: song-2-bbbbb has no row file.
    ASSERT_EQ (rows.size(), 1);

    // Refused: rows that name nothing, the root, its parent, a folder elsewhere or one without a row file.
    const auto refused = [&] (const juce::String& id, const juce::File& folder)
    {
        // The seventh value is the folder the row claims to come from. These calls pair ids and
        // folders that don't belong together, and the lambda is true when remove declines.
        return ! SongStore::remove ({ id, {}, {}, 0, 0, false, folder, {} }, root);
    };
    EXPECT_TRUE (refused ("", {}));
    EXPECT_TRUE (refused ("..", {}));
    EXPECT_TRUE (refused (".", {}));
    // The id is valid in this and the next two checks, but the folder is not the one the id names.
    // Going by the folder alone would delete the whole library, or more.
    EXPECT_TRUE (refused ("song-1-aaaaa", root));
    EXPECT_TRUE (refused ("song-1-aaaaa", temp.folder));
    EXPECT_TRUE (refused ("song-1-aaaaa", outside));
    // Id and folder agree here, so the missing "row.json" alone is the reason to refuse.
    EXPECT_TRUE (refused ("song-2-bbbbb", bare));
    // A folder inside the song's own folder is refused too: the match has to be exact.
    EXPECT_TRUE (refused ("song-1-aaaaa", root.getChildFile ("song-1-aaaaa").getChildFile ("recording")));
    EXPECT_TRUE (root.getChildFile ("song-1-aaaaa").isDirectory());
    EXPECT_TRUE (bare.isDirectory());

    // A row deletes the folder it was read from; a linked folder is no song folder and stays, as does
    // what it links to.
    for (const auto& row : rows)
        EXPECT_TRUE (SongStore::remove (row, root)) << row.id;
    // With no folder in the row the id alone decides, and this id names a link, so nothing is
    // deleted.
    EXPECT_FALSE (SongStore::remove ({ "song-e-nnnnn", {}, {}, 0, 0, false, {}, {} }, root));
    EXPECT_FALSE (root.getChildFile ("song-1-aaaaa").exists());
    EXPECT_TRUE (root.getChildFile ("song-e-nnnnn").isSymbolicLink());
    EXPECT_TRUE (outside.getChildFile ("row.json").existsAsFile());
    EXPECT_TRUE (root.isDirectory());

    // A row not read from disk deletes its id's folder.
    songFolder (root, "song-3-ccccc", "{}");
    EXPECT_TRUE (SongStore::remove ({ "song-3-ccccc", {}, {}, 0, 0, false, {}, {} }, root));
    EXPECT_FALSE (root.getChildFile ("song-3-ccccc").exists());
}

TEST (SongStore, RowAndTakeTexts)
{
    const SongStore::Row row { "song-1-aaaaa", "T \"x\"", juce::String::fromUTF8 ("4/4 \xc2\xb7 120 BPM"), 1700000000000LL,
                               1700000000001LL, true, {}, {} };
    // The exact text is part of the check: two-space indents, times as plain integers beyond 32
    // bits, quotes escaped, and other characters left as UTF-8. An empty midiPath is left out
    // altogether.
    EXPECT_EQ (SongStore::rowToJson (row),
               juce::String::fromUTF8 ("{\n  \"id\": \"song-1-aaaaa\",\n  \"title\": \"T \\\"x\\\"\",\n"
                                       "  \"info\": \"4/4 \xc2\xb7 120 BPM\",\n  \"created\": 1700000000000,\n"
                                       "  \"saved\": 1700000000001,\n  \"audio\": true\n}"));

    TempFolder temp;
    const auto folder = songFolder (temp.folder, "song-1-aaaaa", nullptr);
    // The full path of a row: to JSON, to disk through writeText, and back through list, with temp
    // itself as the root.
    ASSERT_TRUE (SongStore::writeText (folder.getChildFile ("row.json"), SongStore::rowToJson (row)));
    const auto listed = SongStore::list (temp.folder);
    ASSERT_EQ (listed.size(), 1);
    EXPECT_EQ (listed[0].title, row.title);
    EXPECT_EQ (listed[0].info, row.info);
    EXPECT_EQ (listed[0].created, row.created);
    EXPECT_EQ (listed[0].saved, row.saved);
    EXPECT_EQ (listed[0].midiPath, "");

    // The MIDI file a song was read from goes last, only when there is one.
    auto fromMidi = row;
    fromMidi.midiPath = "/music/set/song.mid";
    EXPECT_TRUE (SongStore::rowToJson (fromMidi).endsWith ("\"audio\": true,\n  \"midiPath\": \"/music/set/song.mid\"\n}"));
    ASSERT_TRUE (SongStore::writeText (folder.getChildFile ("row.json"), SongStore::rowToJson (fromMidi)));
    EXPECT_EQ (SongStore::list (temp.folder)[0].midiPath, "/music/set/song.mid");

    ChartTake take;
    take.times = { 1.0 / 3.0, 10.0, 10.5 };
    take.barOne = 1;
    take.quarters = 1.5;
    take.recordings.add ({ "/a/mix.wav", "", "mix.wav" });
    const auto text = SongStore::takeToJson (take);
    // Doubles are written with as many digits as they need to read back the same, and whole ones
    // keep ".0".
    EXPECT_EQ (text, "{\"times\": [0.3333333333333333, 10.0, 10.5], \"barOne\": 1, \"quarters\": 1.5, "
                     "\"recordings\": [{\"path\": \"/a/mix.wav\", \"bookmark\": \"\", \"name\": \"mix.wav\"}]}");
    EXPECT_EQ (SongStore::takeToJson (SongStore::takeFromJson (text)), text);

    // Beat times read back as the very doubles written, also where 15 decimals would lose the last
    // bits and where the framework's reader would drop the 18th digit of a fixed form.
    ChartTake exact;
    // (in rising order, as a beat grid stands).
    exact.times = { -0.0012345678901234567, 0.0, std::numeric_limits<double>::min(), 1.0e-7 / 3.0, 2.0 / 3.0 * 1.0e-3, 0.1 + 0.2,
                    1.0 / 3.0, 86399.99999999999, 123456.78901234567 };
    const auto exactText = SongStore::takeToJson (exact);
    // The vectors are compared with ==, so a difference in the last bit fails. Numbers such as 0.1
    // + 0.2, which is 0.30000000000000004, need 17 digits. The times have to rise, or takeFromJson
    // would drop the whole grid.
    EXPECT_EQ (SongStore::takeFromJson (exactText).times, exact.times) << exactText;
}

TEST (SongStore, ReadsTakesForgivingly)
{
    // Three good beat times surround the member under test, because without a grid the other
    // members are ignored.
    const auto take = [] (const juce::String& members) { return SongStore::takeFromJson ("{\"times\":[1,2,3]," + members + "}"); };
    // barOne is an index into the times: with three of them, 7 is clamped to 2 and -3 to 0. A
    // number beyond the integer range gives 0, not the last index.
    EXPECT_EQ (take ("\"barOne\":7").barOne, 2);
    EXPECT_EQ (take ("\"barOne\":-3").barOne, 0);
    EXPECT_EQ (take ("\"barOne\":1e300").barOne, 0);
    // Quarters must be finite and above zero, or else 1.0 is used. Numbers in strings count, and
    // 1e999 overflows to infinity.
    EXPECT_EQ (take ("\"quarters\":0").quarters, 1.0);
    EXPECT_EQ (take ("\"quarters\":\"-1\"").quarters, 1.0);
    EXPECT_EQ (take ("\"quarters\":\"1.5\"").quarters, 1.5);
    EXPECT_EQ (take ("\"quarters\":1e999").quarters, 1.0);

    const auto recordings = take ("\"recordings\":[{\"path\":\"/a.wav\",\"name\":\"a.wav\"},{}]").recordings;
    // An entry without members still counts as a recording with empty fields; it is not skipped.
    ASSERT_EQ (recordings.size(), 2);
    EXPECT_EQ (recordings[0].path, "/a.wav");
    EXPECT_EQ (recordings[0].bookmark, "");
    EXPECT_EQ (recordings[1].name, "");

    // Without a beat grid the default take stands, recordings and all. Beat times read as numbers only
    // when finite and rising: equal or falling times would make infinite or NaN beats.
    for (const auto* text : { "{\"times\":[1],\"barOne\":0,\"quarters\":2,\"recordings\":[{\"path\":\"/a\"}]}", "[[1,2]]",
                              "{\"times\":\"1,2\"}", "nonsense", "{\"times\":[1,\"1e999\",5e20,\"2\"]}",
                              "{\"times\":[1,1,2],\"recordings\":[{\"path\":\"/a\"}]}", "{\"times\":[3,2,1]}" })
    {
        // The first text has a single time, which spans no interval, so its quarters of 2 and its
        // recording are dropped as well.
        const auto t = SongStore::takeFromJson (text);
        EXPECT_TRUE (t.times.empty());
        EXPECT_EQ (t.quarters, 1.0);
        EXPECT_TRUE (t.recordings.isEmpty());
    }

    TempFolder temp;
    EXPECT_TRUE (SongStore::readTake (temp / "take.json").times.empty());
    const auto file = temp / "take.json";
    ASSERT_TRUE (file.replaceWithText ("{\"times\":[1,2]}"));
    EXPECT_EQ (SongStore::readTake (file).times.size(), 2u);
    // resize_file pads the file with zeros to one byte over the limit. Such a file must give the
    // default take, just like a missing one.
    std::filesystem::resize_file (file.getFullPathName().toStdString(), SongStore::kMaxTakeBytes + 1);
    EXPECT_TRUE (SongStore::readTake (file).times.empty());
}

TEST (SongStore, FindsARecordingsAudio)
{
    TempFolder temp;
    const auto id = juce::String ("song-1-aaaaa");
    const auto recording = temp.folder.getChildFile (id).getChildFile ("recording");
    ASSERT_TRUE (recording.createDirectory());
    // The names are created out of order to show that the result is sorted by name, and the hidden
    // file must not be counted as audio.
    for (const auto* name : { "02 drums.wav", "01 mix.wav", ".hidden" })
        recording.getChildFile (name).replaceWithText ("audio");

    const auto mix = temp / "mix.wav";
    const auto drums = temp / "drums.wav";
    mix.replaceWithText ("mix audio");
    drums.replaceWithText ("drum audio");

    ChartTake take;
    take.times = { 0.0, 0.5 };
    // The bookmark has to be made now, while the file exists, so that it can find the file after
    // the move below.
    take.recordings.add ({ mix.getFullPathName(), ChartBookmark::make (mix), "mix.wav" });
    take.recordings.add ({ drums.getFullPathName(), ChartBookmark::make (drums), "drums.wav" });

    // Two recordings and two copies: the copies in the song's own folder come before the
    // originals.
    EXPECT_EQ (SongStore::recordingFiles (id, take, temp.folder),
               (juce::Array<juce::File> { recording.getChildFile ("01 mix.wav"), recording.getChildFile ("02 drums.wav") }));

    // With a copy missing, each recording is found by its path or else its bookmark.
    ASSERT_TRUE (recording.getChildFile ("02 drums.wav").deleteFile());
    const auto movedDrums = temp / "drums (old).wav";
    ASSERT_TRUE (drums.moveFileTo (movedDrums));
    // The copy "01 mix.wav" still exists, yet it is not mixed with originals: once a copy is
    // missing, the originals are used for all recordings. The drums file has moved, so its path
    // fails and the bookmark finds it.
    EXPECT_EQ (SongStore::recordingFiles (id, take, temp.folder), (juce::Array<juce::File> { mix, movedDrums }));
    // An id that names no folder simply has no copies, so the originals are used.
    EXPECT_EQ (SongStore::recordingFiles ("..", take, temp.folder), (juce::Array<juce::File> { mix, movedDrums }));

    // A FIFO is no audio file, neither as a copy nor at a recording's path.
    ASSERT_EQ (::mkfifo (recording.getChildFile ("02 drums.wav").getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_EQ (SongStore::recordingFiles (id, take, temp.folder), (juce::Array<juce::File> { mix, movedDrums }));
    ASSERT_TRUE (mix.deleteFile());
    ASSERT_EQ (::mkfifo (mix.getFullPathName().toRawUTF8(), 0600), 0);
    // The drums could still be found by bookmark, but the result is all or nothing: a part of the
    // recordings would no longer line up with the take's list.
    EXPECT_TRUE (SongStore::recordingFiles (id, take, temp.folder).isEmpty());
}

namespace
{

// A song file's text: a song of one note, titled.
juce::String songFileText (const juce::String& title)
{
    ChartProject::Project project;
    OstrelChart::SongPart keys;
    keys.notes.add ({ 60, 100, 0.0, 1.0 });
    project.song.tracks.add (keys);
    project.meta.title = title;
    return ChartProject::toJson (project, "1.9.1");
}

// Every file and folder under the item, and the item, last changed at that time.
void lastChangedAt (const juce::File& item, juce::int64 millis)
{
    // The iterator gives what is below the item but not the item itself, hence the separate call
    // after the loop.
    for (const auto& entry : juce::RangedDirectoryIterator (item, true, "*", juce::File::findFilesAndDirectories))
        entry.getFile().setLastModificationTime (juce::Time (millis));
    item.setLastModificationTime (juce::Time (millis));
}

} // namespace

TEST (SongStore, TidiesWhatCutShortSavesLeftAndNeverAListedSong)
{
    const juce::String row = R"({ "title": "Kept" })";
    const auto full = songFileText ("Whole");
    // Half of the JSON text lacks its closing brackets, so it can't be read as a song, just like a
    // file from an interrupted write.
    const auto cut = full.substring (0, full.length() / 2);

    struct Case
    {
        const char* what;
        const char* id;
        // Whether everything in the folder is dated before the cutoff.
        bool old;
        std::vector<std::pair<const char*, juce::String>> files;   // a path ending in "/" is a folder
        // Whether the folder survives tidying, and whether list then has a row with this id.
        bool folderStays, listed;
        std::vector<const char*> left;                             // what the folder holds afterwards
    };
    // Two things decide each outcome: age and what can be read. Leftovers newer than the cutoff
    // may belong to a save still running and stay. Old ones are deleted, unless a complete
    // "song.quorbel.part" is the only copy of the song: then it becomes the song file and a row is
    // made. An old song folder with nothing readable goes entirely, while a folder not named by an
    // id is left alone.
    const Case cases[] = {
        { "a listed song with old leftovers", "song-1-aaaaa", true,
          { { "row.json", row }, { "song.quorbel", full }, { "song.quorbel.part", cut }, { "take.json.part", "{" },
            { "row.json.part", "{" }, { "recording/01 mix.wav", "RIFF" }, { "recording.part/01 mix.wav", "RI" } },
          true, true, { "recording", "row.json", "song.quorbel" } },
        { "a listed song saving now", "song-2-bbbbb", false,
          { { "row.json", row }, { "song.quorbel", full }, { "song.quorbel.part", cut }, { "recording.part/01 mix.wav", "RI" } },
          true, true, { "recording.part", "row.json", "song.quorbel", "song.quorbel.part" } },
        { "a first save cut short after its song file", "song-3-ccccc", true,
          { { "song.quorbel", full }, { "take.json", R"({ "times": [0, 0.5, 1] })" }, { "row.json.part", "{" } },
          true, true, { "row.json", "song.quorbel", "take.json" } },
        { "a first save cut short before its song file's rename", "song-4-ddddd", true,
          { { "song.quorbel.part", full } },
          true, true, { "row.json", "song.quorbel" } },
        { "a first save cut short inside its song file", "song-5-eeeee", true,
          { { "song.quorbel.part", cut } },
          false, false, {} },
        { "an empty song folder", "song-6-fffff", true, { { "recording.part/", {} } }, false, false, {} },
        { "a first save under way", "song-7-ggggg", false, { { "song.quorbel.part", cut } },
          true, false, { "song.quorbel.part" } },
        { "a folder that is no song's", "Notes", true, { { "todo.txt", "x" } }, true, false, { "todo.txt" } },
    };

    TempFolder temp;
    const auto root = temp.folder;
    const auto now = juce::Time::currentTimeMillis();
    // The cutoff is an hour ago. Old cases are dated a minute before it, so 61 minutes back; the
    // others keep the time of their creation just now.
    const auto cutoff = now - 60 * 60 * 1000;
    for (const auto& c : cases)
    {
        const auto folder = root.getChildFile (c.id);
        folder.createDirectory();
        for (const auto& [path, text] : c.files)
        {
            const auto file = folder.getChildFile (path);
            if (juce::String (path).endsWith ("/"))
                file.createDirectory();
            else
            {
                file.getParentDirectory().createDirectory();
                file.replaceWithText (text);
            }
        }
        // Must come after the files are written, since adding entries would give the folder a new
        // time again.
        if (c.old)
            lastChangedAt (folder, cutoff - 60 * 1000);
    }
    // Taken before tidy runs, because the row made for this song must carry the time of its song
    // file.
    const auto written = root.getChildFile ("song-3-ccccc").getChildFile ("song.quorbel").getLastModificationTime();

    // tidy calls this for a song that has no row, to describe it from its song file and take. Only
    // title and info are filled in here; the checks below expect tidy to see to id, times and
    // audio.
    SongStore::tidy (root, cutoff, [] (const ChartProject::Project& project, const ChartTake& take)
    {
        SongStore::Row made;
        // Upper case marks the titles that came through this function: "Whole" becomes "WHOLE",
        // while the "Kept" of an existing row must stay as it is.
        made.title = project.meta.title.toUpperCase();
        made.info = take.hasGrid() ? "RECORDING" : "MIDI";
        return made;
    });

    const auto rows = SongStore::list (root);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto folder = root.getChildFile (c.id);
        EXPECT_EQ (folder.isDirectory(), c.folderStays);
        EXPECT_EQ (std::any_of (rows.begin(), rows.end(), [&] (const SongStore::Row& r) { return r.id == c.id; }), c.listed);
        juce::StringArray left;
        for (const auto& item : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            left.add (item.getFileName());
        // The order in which a folder lists its entries is not fixed, so the names are sorted; the
        // expected ones are written in that same order. A deleted folder gives an empty list.
        left.sort (false);
        juce::StringArray expected;
        for (const auto* name : c.left)
            expected.add (name);
        EXPECT_EQ (left, expected);
    }

    // A song read back is listed with what its song file says, from when it was written.
    ASSERT_EQ (rows.size(), 4);
    for (const auto& r : rows)
    {
        if (r.id == "song-3-ccccc")
        {
            EXPECT_EQ (r.title, "WHOLE");
            EXPECT_EQ (r.info, "RECORDING");
            EXPECT_EQ (r.created, written.toMilliseconds());
            EXPECT_EQ (r.saved, written.toMilliseconds());
            EXPECT_TRUE (r.audio);
        }
        if (r.id == "song-1-aaaaa")
        {
            EXPECT_EQ (r.title, "Kept");
        }
    }
}
