/*
 * Keeps each song as a folder under a library root and turns those folders back into list rows,
 * takes and lists of audio files. New content is built under a ".part" name beside its
 * destination, synced, and only then renamed into place. "row.json" marks a folder as a listed
 * song: list, copyRecording and remove require it, and tidy rebuilds it when a save was cut short
 * after the song file. Ids pass isId before they become folders. The functions share no state in
 * memory and meet only through these files, so the order of writes, syncs and renames is the
 * contract between them.
 */
#include "SongStore.h"

#include "ChartBookmark.h"
#include "ChartProject.h"
#include "JsonText.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace SongStore
{

namespace
{

// The index of a character is its value as a base-36 digit; isIdCharacter accepts exactly this
// set.
const char* const kDigits = "0123456789abcdefghijklmnopqrstuvwxyz";

bool isIdCharacter (juce::juce_wchar c) noexcept { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); }

// One write may take fewer bytes than asked, so this loops, moving data forward by what was
// accepted. An interrupted call is retried. A result of 0 counts as failure, otherwise the loop
// could spin without progress.
bool writeAll (int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        const auto written = ::write (fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= (size_t) written;
    }
    return true;
}

// The -1 on failure can never equal a byte count, so a caller comparing sizes treats an unreadable
// size as a mismatch.
juce::int64 sizeOf (int fd)
{
    struct stat info {};
    return ::fstat (fd, &info) == 0 ? (juce::int64) info.st_size : -1;
}

// A rename lives in the parent folder's own data, so syncing the file alone may not preserve its
// new name through a power cut. This is best effort: the content is already in place, and a
// failure here is not reported.
void syncFolder (const juce::File& folder)
{
    const int fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
    {
        ::fsync (fd);
        ::close (fd);
    }
}

// The member names must match those takeFromVar reads. The returned var holds its own reference,
// so the object outlives the local pointer.
juce::var recordingToVar (const ChartTake::Recording& r)
{
    juce::DynamicObject::Ptr o = new juce::DynamicObject();
    o->setProperty ("path", r.path);
    o->setProperty ("bookmark", r.bookmark);
    o->setProperty ("name", r.name);
    return juce::var (o.get());
}

} // namespace

juce::File root()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Halvane Multimedia")
        .getChildFile ("QUORBEL")
        .getChildFile ("Songs");
}

juce::String newId()
{
    return newId (juce::Time::currentTimeMillis());
}

// The time part comes from the caller's clock value; the random suffix keeps apart songs made in
// the same millisecond.
juce::String newId (juce::int64 millisSince1970)
{
    juce::Random random;
    random.setSeedRandomly();
    juce::String suffix;
    for (int i = 0; i < 5; ++i)
        suffix += juce::String::charToString (kDigits[random.nextInt (36)]);

    // A negative time would give a negative remainder below and index in front of kDigits.
    auto value = juce::jmax<juce::int64> (0, millisSince1970);
    juce::String time;
    // Digits come out lowest first and are put in front. The test follows the first digit, so 0
    // still gives "0". For 1296: digit 0 leaves 36, digit 0 leaves 1, digit 1 ends it, giving
    // "100".
    for (;;)
    {
        time = juce::String::charToString (kDigits[value % 36]) + time;
        const bool more = value >= 36;
        value /= 36;
        if (! more)
            break;
    }

    return "song-" + time + "-" + suffix;
}

// Accepts only what newId can produce in form, since the text goes on to be used as a folder name.
bool isId (const juce::String& text)
{
    if (! text.startsWith ("song-"))
        return false;

    // For "song-zz-ab12c" the rest is "zz-ab12c", the dash is at 2, the time "zz" and the suffix
    // "ab12c". Without a dash the index is -1, which the test below refuses along with an empty
    // time.
    const auto rest = text.substring (5);
    const int dash = rest.indexOfChar ('-');
    const auto time = rest.substring (0, dash);
    const auto random = rest.substring (dash + 1);

    // Base 36 of a 64-bit millisecond count has at most 13 digits and no leading zero.
    if (dash < 1 || time.length() > 13 || (time.length() > 1 && time[0] == '0') || random.length() != 5)
        return false;

    // This keeps separators, dots and capitals out, so an id cannot climb out of the library as a
    // path. A second dash ends up in the suffix and is refused there.
    for (auto p = time.getCharPointer(); ! p.isEmpty();)
        if (! isIdCharacter (p.getAndAdvance()))
            return false;
    for (auto p = random.getCharPointer(); ! p.isEmpty();)
        if (! isIdCharacter (p.getAndAdvance()))
            return false;
    return true;
}

juce::File folderOf (const juce::String& id, const juce::File& libraryRoot)
{
    if (! isId (id) || libraryRoot == juce::File())
        return {};

    // What stands there already must be a real folder: a symbolic link would lead writes elsewhere.
    const auto folder = libraryRoot.getChildFile (id);
    // lstat looks at the link itself, where stat would report the folder it points to. When
    // nothing has the name lstat fails and the path is returned, so a caller can create the
    // folder.
    struct stat info;
    if (::lstat (folder.getFullPathName().toRawUTF8(), &info) == 0 && ! S_ISDIR (info.st_mode))
        return {};
    return folder;
}

bool writeBytes (const juce::File& target, const void* data, size_t size, juce::String* failure)
{
    const auto fail = [failure] (const juce::String& reason)
    {
        if (failure != nullptr)
            *failure = reason;
        return false;
    };
    // Must be called straight after the failing call, before another one can change errno.
    const auto failWithErrno = [&fail] { return fail (std::strerror (errno)); };

    if (target == juce::File())
        return fail ("no file was named");
    if (target.isDirectory())
        return fail ("it is a folder");

    // The part file is a sibling so that it lies in the target's folder: rename cannot move a file
    // between file systems.
    const auto part = target.getSiblingFile (target.getFileName() + ".part");
    const auto partPath = part.getFullPathName();

    // A left-over from an earlier write is replaced; O_EXCL and O_NOFOLLOW make sure the bytes go into
    // a new plain file of ours and nowhere else.
    if (::unlink (partPath.toRawUTF8()) != 0 && errno != ENOENT)
        return failWithErrno();

    const int fd = ::open (partPath.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return failWithErrno();

    // The sync comes before the rename, so the target's name is not given to bytes that may not
    // have reached the disk.
    bool written = writeAll (fd, static_cast<const char*> (data), size) && ::fsync (fd) == 0;
    // The reason is saved now because close and unlink below may overwrite errno.
    juce::String reason = written ? juce::String() : juce::String (std::strerror (errno));
    if (written && sizeOf (fd) != (juce::int64) size)
    {
        written = false;
        reason = "the file came out short";
    }
    // Some file systems report a write error only on close. An earlier failure keeps its own
    // reason, but the descriptor is closed either way.
    if (::close (fd) != 0 && written)
    {
        written = false;
        reason = std::strerror (errno);
    }

    if (! written)
    {
        ::unlink (partPath.toRawUTF8());
        return fail (reason);
    }

    // The rename replaces the target in one step; when it fails the written bytes stay in ".part".
    if (::rename (partPath.toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        return failWithErrno();

    syncFolder (target.getParentDirectory());
    return true;
}

// Carriage returns are dropped wherever they stand, so "a\r\nb" is written as "a\nb". The byte
// count leaves out the terminating zero, which therefore does not reach the file.
bool writeText (const juce::File& target, const juce::String& text)
{
    const auto bytes = text.removeCharacters ("\r");
    return writeBytes (target, bytes.toRawUTF8(), bytes.getNumBytesAsUTF8());
}

bool copyFile (const juce::File& source, const juce::File& target, const std::atomic<bool>* stop)
{
    const int in = ::open (source.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;

    const auto targetPath = target.getFullPathName();
    // When this open fails the target is not removed: it may be an existing file that O_EXCL
    // refused, and it is not ours to delete.
    const int out = ::open (targetPath.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (out < 0)
    {
        ::close (in);
        return false;
    }

    std::vector<char> buffer (1 << 20);
    juce::int64 copied = 0;
    bool ok = true;

    while (ok)
    {
        // The flag is looked at once per buffer, so a stop takes effect after at most one more
        // read and write of up to 1 MiB.
        if (stop != nullptr && stop->load())
        {
            ok = false;
            break;
        }

        const auto got = ::read (in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        // Zero is the end of the source and leaves ok true; a negative result is a read error.
        if (got <= 0)
        {
            ok = got == 0;
            break;
        }

        ok = writeAll (out, buffer.data(), (size_t) got);
        copied += got;
    }

    // The source may have changed while it was read: the copy counts only when it holds every byte
    // the source holds now.
    ok = ok && ::fsync (out) == 0 && sizeOf (out) == copied && sizeOf (in) == copied;
    // close stands first so that it runs even when ok is already false.
    ok = ::close (out) == 0 && ok;
    ::close (in);

    if (! ok)
        ::unlink (targetPath.toRawUTF8());

    return ok;
}

// Fills "recording.part" completely before the existing "recording" is touched, so a copy that
// fails or is stopped midway costs only the new folder.
bool copyRecording (const juce::File& songFolder, const juce::Array<juce::File>& files, const std::atomic<bool>* stop)
{
    if (songFolder == juce::File() || ! songFolder.isDirectory())
        return false;

    const auto part = songFolder.getChildFile ("recording.part");
    // Removes what an interrupted copy left, since copyFile refuses targets that exist. The false
    // means symbolic links are not followed while deleting.
    part.deleteRecursively (false);

    if (! part.createDirectory().wasOk())
        return false;

    for (int i = 0; i < files.size(); ++i)
    {
        // The number keeps apart files of the same name from different folders, and recordingFiles
        // sorts by it. The padding matters for that sort: "02 " comes before "10 ", while "2 "
        // would come after it.
        const auto name = juce::String (i + 1).paddedLeft ('0', 2) + " " + files[i].getFileName();

        if (! copyFile (files[i], part.getChildFile (name), stop))
        {
            part.deleteRecursively (false);
            return false;
        }
    }

    syncFolder (part);

    // A song deleted from the library meanwhile gets no recording.
    const auto recording = songFolder.getChildFile ("recording");
    // The order matters: without "row.json" the old recording is not touched, and the old folder
    // must be gone before the rename, which does not replace a folder that still has entries.
    if (! songFolder.getChildFile ("row.json").existsAsFile()
        || ! recording.deleteRecursively (false)
        || ::rename (part.getFullPathName().toRawUTF8(), recording.getFullPathName().toRawUTF8()) != 0)
    {
        part.deleteRecursively (false);
        return false;
    }

    syncFolder (songFolder);
    return true;
}

namespace
{

// The folders directly under the root that may be songs: real folders named by an id. A symbolic link
// could lead a later save or delete anywhere. A song's id is its folder's name, so no two rows share one.
juce::Array<juce::File> songFolders (const juce::File& libraryRoot)
{
    juce::Array<juce::File> folders;
    if (libraryRoot == juce::File() || ! libraryRoot.isDirectory())
        return folders;

    for (const auto& folder : libraryRoot.findChildFiles (juce::File::findDirectories, false, "*"))
    {
        struct stat info;
        if (isId (folder.getFileName()) && ::lstat (folder.getFullPathName().toRawUTF8(), &info) == 0
            && S_ISDIR (info.st_mode))
            folders.add (folder);
    }
    return folders;
}

// When anything in it last changed: for a folder the latest of the folder and everything inside it.
juce::int64 lastChanged (const juce::File& item)
{
    // A folder's own time changes when entries are added, removed or renamed, but not when a file
    // inside is written to, so the contents are looked at too.
    auto latest = item.getLastModificationTime().toMilliseconds();
    if (item.isDirectory())
        for (const auto& entry : juce::RangedDirectoryIterator (item, true, "*", juce::File::findFilesAndDirectories,
                                                                juce::File::FollowSymlinks::no))
            latest = std::max (latest, entry.getModificationTime().toMilliseconds());
    return latest;
}

// The names whose ".part" forms tidy removes. The last one is a folder, the others are files.
const char* const kSongFiles[] = { "song.quorbel", "take.json", "row.json", "recording" };

} // namespace

juce::Array<Row> list (const juce::File& libraryRoot)
{
    juce::Array<Row> rows;

    for (const auto& folder : songFolders (libraryRoot))
    {
        // The folder name has already passed isId and is the authority for the id; the "id" inside
        // the row only has to agree, and may be absent.
        const auto name = folder.getFileName();

        juce::var value;
        if (! JsonText::readJson (folder.getChildFile ("row.json"), kMaxRowBytes, value)
            || value.getDynamicObject() == nullptr || ! JsonText::opensAsFile (folder.getChildFile ("song.quorbel")))
            continue;

        // A row whose own id names another folder was copied or forged: it is skipped, never merged.
        auto* object = value.getDynamicObject();
        if (object->hasProperty ("id") && value["id"].toString() != name)
            continue;

        Row row;
        row.id = name;
        // Only a missing title becomes "UNTITLED"; a title stored as empty text stays empty.
        row.title = object->hasProperty ("title") ? value["title"].toString() : juce::String ("UNTITLED");
        row.info = value["info"].toString();
        row.created = ChartProject::largeNumber (value["created"], 0);
        row.saved = ChartProject::largeNumber (value["saved"], 0);
        row.audio = ChartProject::truthOf (value["audio"]);
        row.midiPath = value["midiPath"].toString();
        row.folder = folder;
        rows.add (row);
    }

    sortRows (rows);
    return rows;
}

// Handles each song folder in two steps: one without "row.json" is first restored to the list,
// removed or left alone, and a folder that is then listed has its old ".part" items cleared.
void tidy (const juce::File& libraryRoot, juce::int64 cutoff, const RowOf& rowOf)
{
    // Strictly earlier than the cutoff: an item changed exactly at that time still counts as in
    // use.
    const auto settled = [cutoff] (const juce::File& item) { return lastChanged (item) < cutoff; };

    for (const auto& folder : songFolders (libraryRoot))
    {
        if (! folder.getChildFile ("row.json").exists())
        {
            if (! settled (folder))
                continue;

            // A song file whose write ended, before its rename, is the song file.
            const auto songFile = folder.getChildFile ("song.quorbel");
            const auto written = songFile.getSiblingFile ("song.quorbel.part");
            ChartProject::Project project;
            juce::String message;
            if (! ChartProject::fromFile (songFile, project, message))
            {
                if (! ChartProject::fromFile (written, project, message))
                {
                    // A song file or a recording that does not read now may read later: only a folder
                    // with neither is removed.
                    if (! songFile.exists() && ! folder.getChildFile ("recording").exists())
                        folder.deleteRecursively (false);
                    continue;
                }
                if (::rename (written.getFullPathName().toRawUTF8(), songFile.getFullPathName().toRawUTF8()) != 0)
                    continue;
            }

            // A missing or unusable "take.json" gives the default take, so the song is still
            // restored, without audio.
            const auto take = readTake (folder.getChildFile ("take.json"));
            auto row = rowOf (project, take);
            row.id = folder.getFileName();
            // A rename keeps the file's modification time, so this is when the song was written
            // even if it was just moved out of ".part".
            row.created = row.saved = songFile.getLastModificationTime().toMilliseconds();
            row.audio = take.hasGrid();
            // If the row cannot be written, the folder stays unlisted with its parts in place, and
            // a later call can try again.
            if (! writeText (folder.getChildFile ("row.json"), rowToJson (row)))
                continue;
        }

        // Each part is judged by its own age, because a listed song may be in the middle of a
        // save.
        for (const auto* name : kSongFiles)
            if (const auto part = folder.getChildFile (juce::String (name) + ".part"); part.exists() && settled (part))
                part.deleteRecursively (false);
    }
}

// The id decides between equal times, so the list order does not depend on the order in which the
// file system returns folders.
void sortRows (juce::Array<Row>& rows)
{
    std::stable_sort (rows.begin(), rows.end(), [] (const Row& a, const Row& b)
    {
        if (a.created != b.created)
            return a.created > b.created;
        return a.id.compare (b.id) > 0;
    });
}

// Prefers the folder the row was read from and falls back to its id. Either way the folder must
// pass the same checks, because the delete takes everything inside.
bool remove (const Row& row, const juce::File& libraryRoot)
{
    const auto folder = row.folder != juce::File() ? row.folder : folderOf (row.id, libraryRoot);

    if (folder == juce::File() || libraryRoot == juce::File() || folder.getParentDirectory() != libraryRoot
        || folder == libraryRoot || ! folder.isDirectory() || ! folder.getChildFile ("row.json").existsAsFile())
        return false;

    return folder.deleteRecursively (false);
}

juce::String rowToJson (const Row& row)
{
    juce::DynamicObject::Ptr o = new juce::DynamicObject();
    o->setProperty ("id", row.id);
    o->setProperty ("title", row.title);
    o->setProperty ("info", row.info);
    o->setProperty ("created", row.created);
    o->setProperty ("saved", row.saved);
    o->setProperty ("audio", row.audio);
    if (row.midiPath.isNotEmpty())
        o->setProperty ("midiPath", row.midiPath);
    // The numbers in a row are integers, so the limit on decimals does not affect them.
    return JsonText::write (juce::var (o.get()), JsonText::Spacing::multiLine, 15);
}

juce::String takeToJson (const ChartTake& take)
{
    juce::Array<juce::var> times, recordings;
    for (const auto t : take.times)
        times.add (t);
    for (const auto& r : take.recordings)
        recordings.add (recordingToVar (r));

    juce::DynamicObject::Ptr o = new juce::DynamicObject();
    o->setProperty ("times", times);
    o->setProperty ("barOne", take.barOne);
    o->setProperty ("quarters", take.quarters);
    o->setProperty ("recordings", recordings);
    // Exact decimals bring back the same doubles. Rounding could make two close beat times equal,
    // and takeFromVar would then drop the whole take for not rising.
    return JsonText::write (juce::var (o.get()), JsonText::Spacing::singleLine, JsonText::kExactDecimals);
}

namespace
{

// All or nothing on the grid: bad side values are brought into range, but a take without a rising
// grid becomes the default take, recordings included.
ChartTake takeFromVar (const juce::var& value)
{
    if (value.getDynamicObject() == nullptr)
        return {};

    ChartTake take;
    if (auto* times = value["times"].getArray())
        for (const auto& t : *times)
            take.times.push_back (ChartProject::boundedNumber (t, 0.0));

    const int v = ChartProject::wholeNumber (value["barOne"], 0);
    // At least 1, so that n - 1 is a valid lower limit even without times; the count is capped
    // before the cast so it cannot wrap. With 4 times, a barOne of 9 becomes 3 and -2 becomes 0.
    const int n = juce::jmax (1, (int) juce::jmin<size_t> (take.times.size(), (size_t) std::numeric_limits<int>::max()));
    take.barOne = v < 0 ? 0 : juce::jmin (v, n - 1);

    take.quarters = ChartProject::boundedNumber (value["quarters"], 1.0);
    // Written as a negation so that a NaN, which fails every comparison, is replaced as well.
    if (! (take.quarters > 0.0))
        take.quarters = 1.0;

    if (auto* recordings = value["recordings"].getArray())
        for (const auto& r : *recordings)
            take.recordings.add ({ r["path"].toString(), r["bookmark"].toString(), r["name"].toString() });

    return take.hasGrid() && ChartTake::isRising (take.times) ? take : ChartTake();
}

} // namespace

ChartTake takeFromJson (const juce::String& text)
{
    juce::var value;
    return JsonText::parse (text, value) ? takeFromVar (value) : ChartTake();
}

// A file that is missing, too large or malformed gives the default take, so callers tell "no take"
// by hasGrid rather than by an error.
ChartTake readTake (const juce::File& takeFile)
{
    juce::var value;
    return JsonText::readJson (takeFile, kMaxTakeBytes, value) ? takeFromVar (value) : ChartTake();
}

juce::Array<juce::File> recordingFiles (const juce::String& id, const ChartTake& take, const juce::File& libraryRoot)
{
    if (const auto folder = folderOf (id, libraryRoot); folder != juce::File())
    {
        juce::Array<juce::File> copies;
        // Only regular files: the player would wait for ever on a FIFO.
        for (const auto& f : folder.getChildFile ("recording").findChildFiles (juce::File::findFiles, false, "*"))
            if (! f.getFileName().startsWithChar ('.') && JsonText::opensAsFile (f))
                copies.add (f);

        // The folder listing comes in no promised order. The number prefixes from copyRecording
        // make this sort restore the take's order.
        std::sort (copies.begin(), copies.end(), [] (const juce::File& a, const juce::File& b)
        {
            return a.getFullPathName().compare (b.getFullPathName()) < 0;
        });

        // A different count means the copies do not belong to this take as a whole, so none are
        // used and the original files are looked up instead.
        if (copies.size() == take.recordings.size())
            return copies;
    }

    juce::Array<juce::File> files;
    for (const auto& r : take.recordings)
    {
        // A relative path would depend on the working directory, so it is passed over and the
        // bookmark is tried.
        auto file = juce::File::isAbsolutePath (r.path) ? juce::File (r.path) : juce::File();
        if (! JsonText::opensAsFile (file))
            file = ChartBookmark::resolve (r.bookmark);
        // One missing file empties the whole result: a shorter list would pair later files with
        // the wrong recordings.
        if (! JsonText::opensAsFile (file))
            return {};
        files.add (file);
    }
    return files;
}

} // namespace SongStore
