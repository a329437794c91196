/*
 * Turns a downloaded feed body into a Feed, and turns version text into numbers that can be
 * ordered. parse settles the JSON first, then the type of each field, then the values, and hands
 * over a result only when every step passes. isVersion is the strict gate parse uses; versionScore
 * is lenient and gives a number for whatever text it gets.
 */
#include "UpdateFeed.h"

#include "JsonText.h"

namespace UpdateFeed
{
namespace
{

bool isDigit (juce::juce_wchar c) { return c >= '0' && c <= '9'; }

bool isHexDigest (const juce::String& text)
{
    return text.length() == 64 && text.containsOnly ("0123456789abcdefABCDEF");
}

// The leading decimal number of a token, held to 0-999 however many digits follow.
juce::int64 leadingPart (const juce::String& token)
{
    juce::int64 value = 0;
    // Clamping at each digit, not at the end, keeps a long run of digits from overflowing: "12345"
    // goes 1, 12, 123, 999, 999.
    for (auto p = token.getCharPointer(); isDigit (*p); ++p)
        value = std::min<juce::int64> (999, value * 10 + (*p - '0'));
    return value;
}

} // namespace

bool isVersion (const juce::String& text)
{
    juce::StringArray parts;
    // Empty tokens are kept, so "1..2" and "1." each yield an empty part, which the loop below
    // refuses.
    parts.addTokens (text, ".", "");
    if (parts.isEmpty() || parts.size() > 4)
        return false;

    for (auto& part : parts)
        if (part.isEmpty() || part.length() > 3 || ! part.containsOnly ("0123456789"))
            return false;

    return true;
}

juce::int64 versionScore (const juce::String& text)
{
    juce::StringArray tokens;
    tokens.addTokens (text.trim(), ".", "");
    if (tokens.isEmpty())
        return 0;

    juce::int64 score = 0;
    // "1.9.2" gives 1, 1009, 1009002 and "1.10" gives 1010000, so 1.10 ranks above 1.9.2 although
    // it sorts lower as text.
    for (int i = 0; i < 3; ++i)
        score = score * 1000 + (i < tokens.size() ? leadingPart (tokens[i]) : 0);
    return score;
}

bool parse (const char* body, size_t size, const std::function<bool (const juce::String&)>& allowsUrl, Feed& feed)
{
    juce::var root;
    if (! JsonText::parse (JsonText::textOf (body, size), root) || ! root.isObject())
        return false;

    const auto& version = root["version"];
    const auto& url = root["url"];
    const auto& notes = root["notes"];
    const auto& sha256 = root["sha256"];
    const auto& bytes = root["size"];

    if (! version.isString() || ! url.isString() || ! sha256.isString())
        return false;
    if (! (notes.isString() || notes.isVoid()))
        return false;
    if (! (bytes.isInt() || bytes.isInt64()))
        return false;

    // Filled aside, so a refusal further down leaves the caller's feed untouched.
    Feed read;
    read.version = version.toString();
    read.url = url.toString();
    read.notes = notes.toString();
    read.sha256 = sha256.toString().toLowerCase();
    read.size = (juce::int64) bytes;

    if (! isVersion (read.version) || ! isHexDigest (read.sha256) || ! allowsUrl (read.url))
        return false;
    if (read.size < 1 || read.size > kMaxPackageBytes)
        return false;

    feed = read;
    return true;
}

} // namespace UpdateFeed
