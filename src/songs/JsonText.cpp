#include "JsonText.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <unordered_map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace JsonText
{

namespace
{

void writeString (juce::MemoryOutputStream& out, const juce::String& s)
{
    out << '"';

    for (auto p = s.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        switch (c)
        {
            case '"':  out << "\\\""; break;
            case '\\': out << "\\\\"; break;
            case '\b': out << "\\b"; break;
            case '\f': out << "\\f"; break;
            case '\n': out << "\\n"; break;
            case '\r': out << "\\r"; break;
            case '\t': out << "\\t"; break;
            default:
                if (c < 32 || c == 127)
                    out << "\\u" << juce::String::toHexString ((int) c).paddedLeft ('0', 4);
                else if (c < 127)
                    out << (char) c;
                else
                    out << juce::String::charToString (c);  // written as UTF-8
                break;
        }
    }

    out << '"';
}

// The shortest text that reads back as the same double. The framework's reader keeps 18 digits,
// leading zeros after the point included, so a fixed form with more than 17 digits is written in
// scientific notation instead (whose shortest digits never exceed 17).
juce::String exactDoubleText (double d)
{
    // Below the smallest normal double the framework's reader gives 0, and so does ours.
    if (std::abs (d) < std::numeric_limits<double>::min())
        return "0.0";

    char buffer[64];
    auto r = std::to_chars (buffer, buffer + sizeof (buffer), d);
    std::string text (buffer, r.ptr);

    if (text.find ('e') == std::string::npos)
    {
        const auto digits = std::count_if (text.begin(), text.end(), [] (char c) { return c >= '0' && c <= '9'; });
        const bool leadingZero = text.rfind ("0.", 0) == 0 || text.rfind ("-0.", 0) == 0;
        if (digits - (leadingZero ? 1 : 0) > 17)
        {
            r = std::to_chars (buffer, buffer + sizeof (buffer), d, std::chars_format::scientific);
            text.assign (buffer, r.ptr);
        }
        else if (text.find ('.') == std::string::npos)
        {
            text += ".0";
        }
    }

    return juce::String (text);
}

juce::String doubleText (double d, int maxDecimalPlaces)
{
    if (! std::isfinite (d))
        return "null";

    char buffer[400];
    std::to_chars_result r;

    if (maxDecimalPlaces == kExactDecimals)
        return exactDoubleText (d);

    // Fixed notation while every integer digit is exact; beyond that the shortest exact form.
    if (std::abs (d) < 1.0e15)
        r = std::to_chars (buffer, buffer + sizeof (buffer), d, std::chars_format::fixed,
                           juce::jlimit (1, 17, maxDecimalPlaces));
    else
        r = std::to_chars (buffer, buffer + sizeof (buffer), d);

    std::string text (buffer, r.ptr);

    if (const auto dot = text.find ('.'); dot != std::string::npos && text.find ('e') == std::string::npos)
    {
        auto end = text.size();
        while (end > dot + 2 && text[end - 1] == '0')
            --end;
        text.resize (end);
    }
    else if (text.find ('e') == std::string::npos)
    {
        text += ".0";
    }

    return juce::String (text);
}

void writeIndent (juce::MemoryOutputStream& out, int spaces)
{
    out.writeRepeatedByte (' ', (size_t) spaces);
}

constexpr int kIndentSize = 2;

// The items of an array or the members of an object between their brackets, laid out by the spacing.
// An empty array stays "[]" in every layout, an empty object breaks its line like a full one.
template <typename WriteItem>
void writeList (juce::MemoryOutputStream& out, char open, char close, int count, bool breakWhenEmpty,
                Spacing spacing, int indent, WriteItem&& writeItem)
{
    const bool multiLine = spacing == Spacing::multiLine && (count > 0 || breakWhenEmpty);
    out << open;

    if (multiLine)
        out << '\n';

    for (int i = 0; i < count; ++i)
    {
        if (multiLine)
            writeIndent (out, indent + kIndentSize);

        writeItem (i);

        if (i < count - 1)
            out << (spacing == Spacing::none ? "," : spacing == Spacing::singleLine ? ", " : ",\n");
        else if (multiLine)
            out << '\n';
    }

    if (multiLine)
        writeIndent (out, indent);

    out << close;
}

void writeValue (juce::MemoryOutputStream& out, const juce::var& v, Spacing spacing, int decimals, int indent,
                 int depth)
{
    if (depth > kMaxDepth)
    {
        out << "null";
    }
    else if (v.isString())
    {
        writeString (out, v.toString());
    }
    else if (v.isBool())
    {
        out << ((bool) v ? "true" : "false");
    }
    else if (v.isInt() || v.isInt64())
    {
        out << juce::String ((juce::int64) v);
    }
    else if (v.isDouble())
    {
        out << doubleText ((double) v, decimals);
    }
    else if (auto* array = v.getArray())
    {
        writeList (out, '[', ']', array->size(), false, spacing, indent, [&] (int i)
        {
            writeValue (out, array->getReference (i), spacing, decimals, indent + kIndentSize, depth + 1);
        });
    }
    else if (auto* object = v.getDynamicObject())
    {
        const auto& properties = object->getProperties();
        writeList (out, '{', '}', properties.size(), true, spacing, indent, [&] (int i)
        {
            writeString (out, properties.getName (i).toString());
            out << (spacing == Spacing::none ? ":" : ": ");
            writeValue (out, *properties.getVarPointerAt (i), spacing, decimals, indent + kIndentSize, depth + 1);
        });
    }
    else if (auto* items = dynamic_cast<const ItemsOnWrite*> (v.getObject()))
    {
        writeList (out, '[', ']', items->count, false, spacing, indent, [&] (int i)
        {
            writeValue (out, items->makeItem (i), spacing, decimals, indent + kIndentSize, depth + 1);
        });
    }
    else
    {
        out << "null";
    }
}

bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }

// Where the exponent digits of a number in s[begin, end) lie, and whether they are too many for the
// framework's reader: more than four once leading zeros are left out. Only then are first and last set.
bool overlongExponent (const char* s, size_t begin, size_t end, size_t& first, size_t& last)
{
    size_t i = begin;
    if (i < end && (s[i] == '-' || s[i] == '+'))
        ++i;
    while (i < end && (isDigit (s[i]) || s[i] == '.'))
        ++i;
    if (i >= end || (s[i] != 'e' && s[i] != 'E'))
        return false;
    if (++i < end && (s[i] == '-' || s[i] == '+'))
        ++i;

    first = i;
    size_t significant = 0;
    for (; i < end && isDigit (s[i]); ++i)
        if (significant > 0 || s[i] != '0')
            ++significant;
    last = i;
    return significant > 4;
}

double readDoubleValue (const char* text)
{
    auto p = juce::CharPointer_UTF8 (text);
    const double d = juce::CharacterFunctions::readDoubleValue (p);
    return std::abs (d) < std::numeric_limits<double>::min() ? 0.0 : d;
}

// The framework's decimal reader on s[begin, end), with an exponent of more than four digits read as
// four nines (its exponent would overflow an int); the same doubles the framework's parser gives,
// except that a result below the smallest normal double, which no text of ours holds, is 0.
double readDouble (const char* s, size_t begin, size_t end)
{
    size_t first = 0, last = 0;
    if (overlongExponent (s, begin, end, first, last))
    {
        const auto bounded = std::string (s + begin, first - begin) + "9999" + std::string (s + last, end - last);
        return readDoubleValue (bounded.c_str());
    }

    // The reader stops at the first character that is not part of the number, which the text after
    // it may lack: it reads a copy that ends in a zero.
    char small[64];
    std::string large;
    char* copy = small;
    if (end - begin >= sizeof (small))
    {
        large.assign (s + begin, end - begin);
        copy = large.data();
    }
    else
    {
        std::memcpy (small, s + begin, end - begin);
        small[end - begin] = 0;
    }

    return readDoubleValue (copy);
}

// A JSON reader that gives the framework's values for the framework's grammar (single- as well as
// double-quoted strings, its escapes, "-" followed by white space before a number, text after the
// top value ignored), but bounded: nesting deeper than kMaxDepth is refused instead of recursing on,
// and the text ends at its size or its first zero byte, whatever comes after.
class Reader
{
public:
    Reader (const char* text, size_t size, size_t maxValueBytes) : p (text), end (text + size), budget (maxValueBytes) {}

    bool document (juce::var& result)
    {
        skipSpace();
        if (p == end)
        {
            result = juce::var();
            return true;
        }
        if (*p != '{' && *p != '[')
            return false;
        return value (result, 0);
    }

private:

    // What the framework's values take on the heap, counted on the large side (allocator overhead
    // included): an object or array holder; the block of eight slots (a var, or a name and a var) its
    // first item or member allocates, and each later slot as its list grows by half again into a new
    // block while the old one is still held; a string's holder beside its bytes; a member name new to
    // this reader, which the framework pools.
    static constexpr size_t kHolderBytes = 64, kBlockBytes = 16, kFirstSlots = 8;
    static constexpr size_t kArraySlotBytes = sizeof (juce::var), kMemberSlotBytes = sizeof (juce::NamedValueSet::NamedValue);
    static constexpr size_t kStringBytes = 56, kNameBytes = 96;

    const char* p;
    const char* const end;
    size_t budget;
    std::string scratch;
    std::unordered_map<std::string, juce::Identifier> keys;

    void skipSpace() noexcept
    {
        while (p < end && (*p == ' ' || (*p >= 9 && *p <= 13)))
            ++p;
    }

    bool match (char c) noexcept
    {
        if (p < end && *p == c)
        {
            ++p;
            return true;
        }
        return false;
    }

    // False once the values read would take more than the budget.
    bool spend (size_t bytes) noexcept
    {
        if (bytes > budget)
            return false;
        budget -= bytes;
        return true;
    }

    // What the count-th item (from 1) of a list whose slots take bytesEach adds.
    static size_t slotBytes (int count, size_t bytesEach) noexcept
    {
        if (count == 1)
            return kBlockBytes + kFirstSlots * bytesEach;
        return count > (int) kFirstSlots ? bytesEach * 5 / 2 : 0;
    }

    bool matchWord (const char* word) noexcept
    {
        for (; *word != 0; ++word)
            if (! match (*word))
                return false;
        return true;
    }

    bool value (juce::var& result, int depth)
    {
        skipSpace();
        if (p == end)
            return false;

        switch (*p++)
        {
            case '{':  return object (result, depth + 1);
            case '[':  return array (result, depth + 1);
            case '"':  return stringValue ('"', result);
            case '\'': return stringValue ('\'', result);
            case '-':  skipSpace(); return number (true, result);
            case 't':  result = true;  return matchWord ("rue");
            case 'f':  result = false; return matchWord ("alse");
            case 'n':  result = juce::var(); return matchWord ("ull");
            default:   --p; return number (false, result);
        }
    }

    bool object (juce::var& result, int depth)
    {
        if (depth > kMaxDepth || ! spend (kHolderBytes))
            return false;

        juce::DynamicObject::Ptr object = new juce::DynamicObject();

        for (int count = 1;; ++count)
        {
            skipSpace();
            if (match ('}'))
                break;
            if (! match ('"') || ! characters ('"') || scratch.empty() || ! spend (slotBytes (count, kMemberSlotBytes)))
                return false;
            juce::Identifier name;
            if (! key (name))
                return false;

            skipSpace();
            juce::var member;
            if (! match (':') || ! value (member, depth))
                return false;
            object->setProperty (name, std::move (member));

            skipSpace();
            if (match (','))
                continue;
            if (! match ('}'))
                return false;
            break;
        }

        result = juce::var (object.get());
        return true;
    }

    bool array (juce::var& result, int depth)
    {
        if (depth > kMaxDepth || ! spend (kHolderBytes))
            return false;

        result = juce::Array<juce::var>();
        auto& items = *result.getArray();

        for (int count = 1;; ++count)
        {
            skipSpace();
            if (match (']'))
                break;
            if (! spend (slotBytes (count, kArraySlotBytes)))
                return false;

            juce::var item;
            if (! value (item, depth))
                return false;
            items.add (std::move (item));

            skipSpace();
            if (match (','))
                continue;
            if (! match (']'))
                return false;
            break;
        }

        return true;
    }

    bool stringValue (char quote, juce::var& result)
    {
        if (! characters (quote) || ! spend (scratch.empty() ? 0 : kStringBytes + scratch.size()))
            return false;
        result = juce::String::fromUTF8 (scratch.data(), (int) scratch.size());
        return true;
    }

    // The member name just read. Every name becomes a pooled identifier, whose lookup takes a lock and
    // whose first making inserts into the framework's sorted pool, so each name is looked up once; a text
    // of more distinct names than kMaxNames is refused (each new name costs a move of the whole pool).
    bool key (juce::Identifier& name)
    {
        if (const auto known = keys.find (scratch); known != keys.end())
        {
            name = known->second;
            return true;
        }

        if (keys.size() >= kMaxNames || ! spend (kNameBytes + 2 * scratch.size()))
            return false;
        name = juce::Identifier (juce::String::fromUTF8 (scratch.data(), (int) scratch.size()));
        keys.emplace (scratch, name);
        return true;
    }

    static int hexValue (char c) noexcept
    {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    bool hex4 (juce::juce_wchar& c) noexcept
    {
        c = 0;
        for (int i = 0; i < 4; ++i)
        {
            const int digit = p < end ? hexValue (*p) : -1;
            if (digit < 0)
                return false;
            c = (c << 4) | (juce::juce_wchar) digit;
            ++p;
        }
        return true;
    }

    void appendChar (juce::juce_wchar c)
    {
        char bytes[8];
        const auto size = juce::CharPointer_UTF8::getBytesRequiredFor (c);
        juce::CharPointer_UTF8 (bytes).write (c);
        scratch.append (bytes, size);
    }

    // The text up to the closing quote into scratch; the quote has been passed when this returns true.
    // Characters stand for themselves except after a backslash; a zero character (also as an escape)
    // ends the text.
    bool characters (char quote)
    {
        scratch.clear();

        for (;;)
        {
            const char* run = p;
            while (p < end && *p != quote && *p != '\\')
                ++p;
            scratch.append (run, (size_t) (p - run));

            if (p == end)
                return false;
            if (*p++ == quote)
                break;
            if (p == end)
                return false;

            const char c = *p++;
            switch (c)
            {
                case 'a': scratch += '\a'; break;
                case 'b': scratch += '\b'; break;
                case 'f': scratch += '\f'; break;
                case 'n': scratch += '\n'; break;
                case 'r': scratch += '\r'; break;
                case 't': scratch += '\t'; break;
                case 'u':
                {
                    juce::juce_wchar u = 0;
                    if (! hex4 (u) || u == 0)
                        return false;

                    // A surrogate pair is one character; a lone surrogate is no character at all.
                    if (u >= 0xd800 && u <= 0xdbff)
                    {
                        const char* const back = p;
                        juce::juce_wchar low = 0;
                        if (match ('\\') && match ('u') && hex4 (low) && low >= 0xdc00 && low <= 0xdfff)
                            u = 0x10000 + ((u - 0xd800) << 10) + (low - 0xdc00);
                        else
                        {
                            p = back;
                            u = 0xfffd;
                        }
                    }
                    else if (u >= 0xdc00 && u <= 0xdfff)
                    {
                        u = 0xfffd;
                    }

                    appendChar (u);
                    break;
                }
                default:
                    // Any other escaped character stands for itself, a multi-byte one included.
                    scratch += c;
                    break;
            }
        }

        return true;
    }

    // A number after its sign: digits, then a fraction and an exponent as the framework reads them.
    // An integer is an int when its magnitude is below 2^31, else a 64-bit int; one whose integer part
    // has more than 18 digits reads as null (too long for a 64-bit integer in general).
    bool number (bool negative, juce::var& result)
    {
        const char* const start = p;
        while (p < end && isDigit (*p))
            ++p;
        const auto integerDigits = (size_t) (p - start);
        if (integerDigits == 0)
            return false;

        bool isDouble = false;
        if (match ('.'))
        {
            isDouble = true;
            while (p < end && isDigit (*p))
                ++p;
        }
        if (p < end && (*p == 'e' || *p == 'E'))
        {
            const char* const e = p++;
            if (p < end && (*p == '+' || *p == '-'))
                ++p;
            const char* const digits = p;
            while (p < end && isDigit (*p))
                ++p;
            if (p == digits)
                p = e;   // "1e" is 1 followed by an "e" that the caller will not accept
            else
                isDouble = true;
        }

        if (integerDigits > 18)
        {
            result = juce::var();
            return true;
        }

        if (isDouble)
        {
            const double d = readDouble (start, 0, (size_t) (p - start));
            result = negative ? -d : d;
            return true;
        }

        juce::int64 magnitude = 0;
        for (auto q = start; q < p; ++q)
            magnitude = magnitude * 10 + (*q - '0');

        const auto value = negative ? -magnitude : magnitude;
        if ((magnitude >> 31) != 0)
            result = value;
        else
            result = (int) value;
        return true;
    }
};

} // namespace

juce::String write (const juce::var& value, Spacing spacing, int maxDecimalPlaces)
{
    juce::MemoryOutputStream out;
    writeValue (out, value, spacing, maxDecimalPlaces, 0, 0);
    return out.toUTF8();
}

bool parse (const void* data, size_t size, juce::var& result, size_t maxValueBytes)
{
    const auto* text = static_cast<const char*> (data);
    if (const auto* zero = static_cast<const char*> (std::memchr (text, 0, size)))
        size = (size_t) (zero - text);

    // UTF-8 text, the form every file of ours has, is read where it lies; anything else is decoded first.
    const bool bom = size >= 3 && std::memcmp (text, "\xef\xbb\xbf", 3) == 0;
    if (bom || size >= (size_t) std::numeric_limits<int>::max() || ! juce::CharPointer_UTF8::isValidString (text, (int) size))
    {
        // The decoded copy (up to three bytes a byte, beside the bytes) is held while the values are
        // read, so it counts against the same budget.
        if (size > maxValueBytes / 4)
            return false;
        const auto decoded = textOf (text, size);
        const auto held = decoded.getNumBytesAsUTF8();
        return held <= maxValueBytes && parse (decoded, result, maxValueBytes - held);
    }

    juce::var value;
    if (! Reader (text, size, maxValueBytes).document (value))
        return false;
    result = std::move (value);
    return true;
}

bool parse (const juce::String& text, juce::var& result, size_t maxValueBytes)
{
    return parse (text.toRawUTF8(), text.getNumBytesAsUTF8(), result, maxValueBytes);
}

double leadingNumber (const juce::String& text)
{
    const char* const s = text.toRawUTF8();
    const size_t size = text.getNumBytesAsUTF8();
    size_t begin = 0;
    while (begin < size && juce::CharacterFunctions::isWhitespace (s[begin]))
        ++begin;
    return readDouble (s, begin, size);
}

namespace
{

// A descriptor of a regular file opened for reading, or -1. A FIFO would block the open (and a device
// or a FIFO may never end), so anything else is refused before it is opened, and once more after, in
// case the name was swapped meanwhile; the open itself never waits.
int openRegularFile (const juce::File& file, struct stat& info)
{
    const auto path = file.getFullPathName();
    if (path.isEmpty() || ::stat (path.toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return -1;

    const int fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;

    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (fd);
        return -1;
    }
    return fd;
}

} // namespace

bool opensAsFile (const juce::File& file)
{
    struct stat info;
    const int fd = openRegularFile (file, info);
    if (fd < 0)
        return false;
    ::close (fd);
    return true;
}

bool readBytes (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& bytes)
{
    bytes.reset();

    struct stat info;
    const int fd = openRegularFile (file, info);
    if (fd < 0)
        return false;

    // Read up to one byte more than allowed, which tells a file that is too large or has grown.
    const auto limit = (size_t) juce::jlimit<juce::int64> (0, std::numeric_limits<int>::max() - 1, maxBytes) + 1;
    bool ok = (juce::int64) info.st_size <= maxBytes;
    size_t size = 0;

    if (ok)
    {
        bytes.setSize (juce::jmin (limit, (size_t) info.st_size + 1));

        while (size < limit)
        {
            if (size == bytes.getSize())
                bytes.setSize (juce::jmin (limit, size * 2));

            const auto got = ::read (fd, static_cast<char*> (bytes.getData()) + size, bytes.getSize() - size);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
            {
                ok = got == 0;
                break;
            }
            size += (size_t) got;
        }
    }

    ::close (fd);
    ok = ok && (juce::int64) size <= maxBytes;
    bytes.setSize (ok ? size : 0);
    return ok;
}

bool readJson (const juce::File& file, juce::int64 maxBytes, juce::var& result)
{
    juce::MemoryBlock bytes;
    return readBytes (file, maxBytes, bytes) && parse (bytes.getData(), bytes.getSize(), result);
}

juce::String textOf (const void* data, size_t size)
{
    if (size == 0 || size > (size_t) std::numeric_limits<int>::max() - 4)
        return {};

    // Zero bytes after the end stop the decoder where a truncated UTF-8 sequence would read on.
    juce::MemoryBlock padded (data, size);
    padded.append ("\0\0\0\0", 4);
    return juce::String::createStringFromData (padded.getData(), (int) size);
}

} // namespace JsonText
