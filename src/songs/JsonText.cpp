#include "JsonText.h"

#include <charconv>
#include <cmath>
#include <string>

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

juce::String doubleText (double d, int maxDecimalPlaces)
{
    if (! std::isfinite (d))
        return "null";

    char buffer[400];
    std::to_chars_result r;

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

} // namespace

juce::String write (const juce::var& value, Spacing spacing, int maxDecimalPlaces)
{
    juce::MemoryOutputStream out;
    writeValue (out, value, spacing, maxDecimalPlaces, 0, 0);
    return out.toUTF8();
}

bool parse (const juce::String& text, juce::var& result)
{
    // One pass over the bytes outside strings: nesting depth, and number tokens whose integer part has
    // more digits than a 64-bit integer holds, which are replaced by null.
    const char* const s = text.toRawUTF8();
    const size_t size = text.getNumBytesAsUTF8();
    std::string rewritten;
    size_t copiedUpTo = 0;
    int depth = 0;
    bool inString = false;

    for (size_t i = 0; i < size; ++i)
    {
        const char c = s[i];

        if (inString)
        {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }

        if (c == '"')
        {
            inString = true;
        }
        else if (c == '[' || c == '{')
        {
            if (++depth > kMaxDepth)
                return false;
        }
        else if (c == ']' || c == '}')
        {
            --depth;
        }
        else if (c == '-' || isDigit (c))
        {
            const size_t start = i;
            size_t digitsStart = c == '-' ? i + 1 : i;
            size_t end = digitsStart;
            while (end < size && isDigit (s[end]))
                ++end;
            const size_t integerDigits = end - digitsStart;
            while (end < size && (isDigit (s[end]) || s[end] == '.' || s[end] == 'e' || s[end] == 'E'
                                  || s[end] == '+' || s[end] == '-'))
                ++end;

            size_t first = 0, last = 0;
            if (integerDigits > 18)
            {
                rewritten.append (s + copiedUpTo, start - copiedUpTo);
                rewritten += "null";
                copiedUpTo = end;
            }
            else if (overlongExponent (s, digitsStart, end, first, last))
            {
                rewritten.append (s + copiedUpTo, first - copiedUpTo);
                rewritten += "9999";
                copiedUpTo = last;
            }

            i = end - 1;
        }
    }

    if (copiedUpTo == 0)
        return juce::JSON::parse (text, result).wasOk();

    rewritten.append (s + copiedUpTo, size - copiedUpTo);
    return juce::JSON::parse (juce::String::fromUTF8 (rewritten.data(), (int) rewritten.size()), result).wasOk();
}

double leadingNumber (const juce::String& text)
{
    const char* const s = text.toRawUTF8();
    const size_t size = text.getNumBytesAsUTF8();
    size_t begin = 0;
    while (begin < size && juce::CharacterFunctions::isWhitespace (s[begin]))
        ++begin;

    size_t first = 0, last = 0;
    if (! overlongExponent (s, begin, size, first, last))
        return text.getDoubleValue();

    const auto bounded = std::string (s + begin, first - begin) + "9999";
    return juce::String (bounded.c_str()).getDoubleValue();
}

bool readBytes (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& bytes)
{
    bytes.reset();

    if (! file.existsAsFile())
        return false;

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return false;

    // One byte more than allowed tells a file that is too large (or grows, or never ends).
    const auto limit = (ssize_t) juce::jmin<juce::int64> (maxBytes + 1, std::numeric_limits<int>::max());
    in.readIntoMemoryBlock (bytes, limit);
    return (juce::int64) bytes.getSize() <= maxBytes;
}

bool readFile (const juce::File& file, juce::int64 maxBytes, juce::String& text)
{
    juce::MemoryBlock bytes;
    if (! readBytes (file, maxBytes, bytes))
        return false;

    text = textOf (bytes.getData(), bytes.getSize());
    return true;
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
