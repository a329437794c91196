/*
 * Walks a UTF-8 buffer once, front to back, and builds a value tree by recursive descent. read
 * makes a Reader, whose document finds the root tag and hands over to element, which gathers
 * attributes through name, quoted and setProperty and then calls itself for each child. They share
 * the cursor p, which only moves forward, and end bounds it, so the text needs no terminating
 * zero. A failed parsing step returns false up to read, which then leaves the caller's tree as it
 * was.
 */
#include "StateXml.h"

#include <cstring>
#include <string>

namespace StateXml
{

namespace
{

class Reader
{
public:
    Reader (const char* text, size_t size, int depthLimit) : p (text), end (text + size), maxDepth (depthLimit) {}

    bool document (juce::ValueTree& result)
    {
        if (end - p >= 3 && std::memcmp (p, "\xef\xbb\xbf", 3) == 0)
            p += 3;

        // skipMarkup also returns true at the end of the input and before plain text, so the test
        // for "<" refuses an empty buffer or text ahead of the root. What follows the root element
        // is not looked at.
        if (! skipMarkup() || ! startsWith ("<"))
            return false;
        ++p;
        // The root is level 1: with a limit of 1 a childless root is read, but one child element
        // fails the whole text.
        return element (result, 1);
    }

private:
    const char* p;
    const char* const end;
    const int maxDepth;
    // The decoded bytes of the attribute value being read: quoted clears it, and both quoted and
    // entity append to it.
    std::string scratch;

    bool startsWith (const char* prefix) const noexcept
    {
        const auto length = std::strlen (prefix);
        return (size_t) (end - p) >= length && std::memcmp (p, prefix, length) == 0;
    }

    bool skipPast (const char* terminator) noexcept
    {
        const auto length = std::strlen (terminator);
        for (; p + length <= end; ++p)
        {
            if (std::memcmp (p, terminator, length) == 0)
            {
                p += length;
                return true;
            }
        }
        p = end;
        return false;
    }

    // Makes no bounds check: the caller must know that length bytes remain.
    bool startsWithIgnoringCase (const char* lowerCase, size_t length) const noexcept
    {
        for (size_t i = 0; i < length; ++i)
            if ((p[i] >= 'A' && p[i] <= 'Z' ? (char) (p[i] - 'A' + 'a') : p[i]) != lowerCase[i])
                return false;
        return true;
    }

    static bool isSpace (char c) noexcept { return c == ' ' || (c >= 9 && c <= 13); }

    void skipSpace() noexcept
    {
        while (p < end && isSpace (*p))
            ++p;
    }

    // White space, comments and processing instructions; false at a document type declaration or an
    // unclosed comment or instruction.
    bool skipMarkup()
    {
        for (;;)
        {
            skipSpace();
            if (startsWith ("<!--"))
            {
                p += 4;
                if (! skipPast ("-->"))
                    return false;
            }
            else if (startsWith ("<?"))
            {
                p += 2;
                if (! skipPast ("?>"))
                    return false;
            }
            else
            {
                // CDATA is let through because element passes over it itself.
                return ! startsWith ("<!") || startsWith ("<![CDATA[");
            }
        }
    }

    static bool isNameChar (char c) noexcept
    {
        // Bytes from 0x80 up are parts of multi-byte UTF-8 characters; without the cast they would
        // be negative where char is signed.
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == '_' || c == '-' || c == ':' || c == '.' || (unsigned char) c >= 0x80;
    }

    juce::String name()
    {
        const char* const start = p;
        while (p < end && isNameChar (*p))
            ++p;
        return juce::String::fromUTF8 (start, (int) (p - start));
    }

    // One character reference or predefined entity, after its "&".
    bool entity()
    {
        static constexpr std::pair<const char*, char> named[] = {
            { "amp;", '&' }, { "quot;", '"' }, { "apos;", '\'' }, { "lt;", '<' }, { "gt;", '>' },
        };
        // The names carry their ";", so "&ampx;" matches none and is refused at the "#" test
        // below, while "&AMP;" gives "&".
        for (const auto& [text, c] : named)
        {
            const auto length = std::strlen (text);
            if ((size_t) (end - p) >= length && startsWithIgnoringCase (text, length))
            {
                p += length;
                scratch += c;
                return true;
            }
        }

        if (p == end || *p != '#')
            return false;
        ++p;

        const bool hex = p < end && (*p == 'x' || *p == 'X');
        if (hex)
            ++p;

        juce::uint32 code = 0;
        int digits = 0;
        for (; p < end && *p != ';'; ++p)
        {
            const int digit = hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) *p)
                                  : (*p >= '0' && *p <= '9' ? *p - '0' : -1);
            // Eight digits, leading zeros included, keep code within 32 bits: at most 0xffffffff
            // in hex and 99999999 in decimal.
            if (digit < 0 || ++digits > 8)
                return false;
            code = code * (hex ? 16u : 10u) + (juce::uint32) digit;
        }

        // Reaching the end means that the ";" is missing. Surrogate halves and values above
        // 0x10ffff have no valid UTF-8 form.
        if (p == end || digits == 0 || code == 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;
        ++p;

        char bytes[8];
        const auto size = juce::CharPointer_UTF8::getBytesRequiredFor ((juce::juce_wchar) code);
        juce::CharPointer_UTF8 (bytes).write ((juce::juce_wchar) code);
        scratch.append (bytes, size);
        return true;
    }

    bool quoted (juce::String& value)
    {
        // The caller has checked that p is on a quote. For "a&lt;b" the loop appends the run a,
        // entity adds <, and the run b ends at the closing quote; the other kind of quote is plain
        // text.
        const char quote = *p++;
        scratch.clear();

        for (;;)
        {
            const char* const run = p;
            while (p < end && *p != quote && *p != '&')
                ++p;
            scratch.append (run, (size_t) (p - run));

            if (p == end)
                return false;
            if (*p++ == quote)
                break;
            if (! entity())
                return false;
        }

        value = juce::String::fromUTF8 (scratch.data(), (int) scratch.size());
        return true;
    }

    static void setProperty (juce::ValueTree& tree, const juce::String& attribute, const juce::String& value)
    {
        // As the framework makes properties of attributes: "base64:" names hold binary data, and of
        // two attributes with one name the first counts.
        juce::var v (value);
        auto property = attribute;
        if (attribute.startsWith ("base64:"))
        {
            juce::MemoryBlock data;
            // If decoding fails, v keeps the text, which is still stored under the shortened name.
            if (data.fromBase64Encoding (value))
                v = juce::var (data);
            property = attribute.substring (7);
        }

        // A bare "base64:" leaves no name and is dropped; "base64:x" and "x" compete for one
        // property.
        if (property.isNotEmpty() && ! tree.hasProperty (property))
            tree.setProperty (property, v, nullptr);
    }

    // An element after its "<", with its children, up to and including its end.
    bool element (juce::ValueTree& result, int depth)
    {
        if (depth > maxDepth)
            return false;

        skipSpace();
        const auto type = name();
        if (type.isEmpty())
            return false;

        juce::ValueTree tree (type);

        for (;;)
        {
            skipSpace();
            if (startsWith ("/>"))
            {
                p += 2;
                result = tree;
                return true;
            }
            if (startsWith (">"))
            {
                ++p;
                break;
            }

            const auto attribute = name();
            skipSpace();
            if (attribute.isEmpty() || p == end || *p++ != '=')
                return false;
            skipSpace();

            juce::String value;
            if (p == end || (*p != '"' && *p != '\'') || ! quoted (value))
                return false;
            setProperty (tree, attribute, value);
        }

        // Children up to the closing tag, which ends at its first ">" whatever it names.
        for (;;)
        {
            // After a comment skipMarkup can stop at text, as in "<!-- c -->text"; the last test
            // below then comes back here to pass over it.
            while (p < end && *p != '<')
                ++p;
            if (! skipMarkup() || p == end)
                return false;

            if (startsWith ("</"))
            {
                if (! skipPast (">"))
                    return false;
                result = tree;
                return true;
            }

            // Tested before the child case, and skipped whole, so that a "<b>" inside it is not
            // read as an element.
            if (startsWith ("<![CDATA["))
            {
                p += 9;
                if (! skipPast ("]]>"))
                    return false;
                continue;
            }

            if (! startsWith ("<"))
                continue;   // text, passed over

            ++p;
            juce::ValueTree child;
            if (! element (child, depth + 1))
                return false;
            tree.appendChild (child, nullptr);
        }
    }
};

} // namespace

bool read (const char* utf8, size_t size, int maxDepth, juce::ValueTree& result)
{
    juce::ValueTree tree;
    if (! Reader (utf8, size, maxDepth).document (tree))
        return false;
    result = tree;
    return true;
}

} // namespace StateXml
