/*
 * Turns a file into a text token and back into a file, by identity first and by path second. The
 * token holds a fixed head line, three decimal numbers from stat and the full path, all wrapped in
 * Base64. Going back, the text is checked step by step, and the first failure gives an empty File.
 * The stored path is tried first; if it no longer leads to the same identity, a breadth-first walk
 * near it compares regular files by those numbers. No state is kept between calls.
 */
#include "ChartBookmark.h"

#include <dirent.h>
#include <sys/stat.h>

#include <deque>

namespace ChartBookmark
{

namespace
{

// Compared byte for byte when a bookmark is read, so changing this text makes every bookmark
// already stored resolve to no file.
const char* const kTokenHead = "QUORBEL-BOOKMARK 1\n";

// A token is a few hundred bytes; anything much longer is not one of ours.
constexpr int kMaxBookmarkLength = 16384;

// The search near the old place looks at no more directory entries than this, down to this depth.
constexpr int kSearchBudget = 20000;
constexpr int kSearchDepth = 3;

struct Identity
{
    juce::uint64 device = 0;
    juce::uint64 inode = 0;
    juce::uint64 size = 0;
};

// Both stat and lstat results pass through here, so stored and live values get the same casts and
// compare equal.
Identity identityFrom (const struct stat& info) noexcept
{
    return { (juce::uint64) info.st_dev, (juce::uint64) info.st_ino, (juce::uint64) info.st_size };
}

// The identity of the regular file at a path, following links.
bool identityOf (const char* path, Identity& id)
{
    struct stat info {};
    if (::stat (path, &info) != 0 || ! S_ISREG (info.st_mode))
        return false;

    id = identityFrom (info);
    return true;
}

// Size is compared as well because a file system may give a deleted file's inode to a new file. A
// file whose length has changed therefore no longer matches.
bool sameFile (const Identity& a, const Identity& b) noexcept
{
    return a.device == b.device && a.inode == b.inode && a.size == b.size;
}

bool readUnsigned (const juce::String& text, juce::uint64& value)
{
    if (text.isEmpty() || text.length() > 20 || ! text.containsOnly ("0123456789"))
        return false;

    value = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto digit = (juce::uint64) (p.getAndAdvance() - '0');
        // Tests before multiplying, so the value cannot wrap. With 1844674407370955161 read so
        // far, a final 5 gives exactly the 64-bit maximum and passes, while a final 6 is refused.
        if (value > (std::numeric_limits<juce::uint64>::max() - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    return true;
}

juce::File search (const juce::File& base, const Identity& wanted)
{
    struct Folder { juce::String path; int depth; };
    std::deque<Folder> folders { { base.getFullPathName(), 0 } };
    int budget = kSearchBudget;

    while (! folders.empty() && budget > 0)
    {
        // A copy, since pop_front destroys the element and its path and depth are still needed
        // below.
        const auto folder = folders.front();
        folders.pop_front();

        DIR* dir = ::opendir (folder.path.toRawUTF8());
        if (dir == nullptr)
            continue;

        while (budget > 0)
        {
            const dirent* entry = ::readdir (dir);
            if (entry == nullptr)
                break;

            // Every entry counts, "." and ".." included, and the one budget is shared by all
            // folders.
            --budget;
            const juce::String name = juce::String::fromUTF8 (entry->d_name);
            if (name == "." || name == "..")
                continue;

            const auto path = juce::File::addTrailingSeparator (folder.path) + name;
            struct stat info {};
            // lstat does not follow links, so a symbolic link is neither file nor folder here and
            // cannot lead the walk in a circle. Entries on another device cannot match and are not
            // entered.
            if (::lstat (path.toRawUTF8(), &info) != 0 || (juce::uint64) info.st_dev != wanted.device)
                continue;

            if (S_ISREG (info.st_mode))
            {
                if (sameFile (identityFrom (info), wanted))
                {
                    ::closedir (dir);
                    return juce::File (path);
                }
            }
            else if (S_ISDIR (info.st_mode) && folder.depth < kSearchDepth)
            {
                // Queued at the back, so nearer folders are read first. The base has depth 0, and
                // folders of depth 3 are read but their subfolders are not.
                folders.push_back ({ path, folder.depth + 1 });
            }
        }

        ::closedir (dir);
    }

    return {};
}

} // namespace

juce::String make (const juce::File& file)
{
    const auto path = file.getFullPathName();
    Identity id;
    if (path.isEmpty() || ! identityOf (path.toRawUTF8(), id))
        return {};

    const auto token = juce::String (kTokenHead) + juce::String (id.device) + "\n" + juce::String (id.inode) + "\n"
                       + juce::String (id.size) + "\n" + path;
    return juce::Base64::toBase64 (token.toRawUTF8(), token.getNumBytesAsUTF8());
}

juce::File resolve (const juce::String& bookmark)
{
    if (bookmark.isEmpty() || bookmark.length() > kMaxBookmarkLength)
        return {};

    juce::MemoryOutputStream decoded;
    if (! juce::Base64::convertFromBase64 (decoded, bookmark))
        return {};

    const auto head = juce::String (kTokenHead);
    const auto size = decoded.getDataSize();
    // The size is tested first so that memcmp stays inside the decoded bytes; a token with nothing
    // after the head is refused too.
    if (size <= (size_t) head.length() || memcmp (decoded.getData(), head.toRawUTF8(), (size_t) head.length()) != 0)
        return {};

    const auto* bytes = static_cast<const char*> (decoded.getData());
    if (! juce::CharPointer_UTF8::isValidString (bytes, (int) size))
        return {};

    // Device, inode and size on a line each; the path is the rest, whatever characters it holds.
    auto rest = juce::String::fromUTF8 (bytes + head.length(), (int) size - head.length());
    juce::String fields[3];
    for (auto& field : fields)
    {
        if (! rest.containsChar ('\n'))
            return {};
        field = rest.upToFirstOccurrenceOf ("\n", false, false);
        rest = rest.fromFirstOccurrenceOf ("\n", false, false);
    }

    Identity wanted;
    if (! readUnsigned (fields[0], wanted.device) || ! readUnsigned (fields[1], wanted.inode)
        || ! readUnsigned (fields[2], wanted.size) || ! juce::File::isAbsolutePath (rest))
        return {};

    const juce::File old (rest);
    Identity now;
    if (identityOf (old.getFullPathName().toRawUTF8(), now) && sameFile (now, wanted))
        return old;

    // Moved: look near the old place, from the folder above the old folder (or the nearest one that
    // still exists).
    auto base = old.getParentDirectory().getParentDirectory();
    // For /m/a/b/x.mid the base is /m/a; if that is gone, /m is tried, then /.
    for (int up = 0; up < 2 && ! base.isDirectory(); ++up)
        base = base.getParentDirectory();

    return base.isDirectory() ? search (base, wanted) : juce::File();
}

} // namespace ChartBookmark
