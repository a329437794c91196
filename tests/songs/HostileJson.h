#pragma once

// Hostile JSON texts for every reader that takes JSON from outside: nesting hidden from a scan that
// knows only one quote kind or stops at a zero byte, escapes, zero bytes, very deep nesting and very
// long numbers. Each comes with whether it reads as JSON this system takes (an object or array nested
// at most 128 deep), whether that is an object, and whether it is a song file.

#include <string>
#include <vector>

namespace songs_test
{

struct HostileJson
{
    const char* name;
    std::string bytes;
    bool parses;
    bool isObject;
    bool isSongFile = false;
};

inline std::vector<HostileJson> hostileJson()
{
    const std::string deepArrays (100000, '[');
    std::string deepObjects;
    for (int i = 0; i < 100000; ++i)
        deepObjects += "{\"a\":";
    const std::string nines (25, '9');
    using namespace std::string_literals;

    return {
        { "double quote inside single quotes", "['\"'," + deepArrays, false, false },
        { "single quote inside double quotes", "[\"'\"," + deepArrays, false, false },
        { "escaped quote inside single quotes", "{\"a\":'\\'" + deepArrays + "'," + deepArrays, false, false },
        { "escaped quote inside double quotes", "[\"\\\"" + deepArrays + "\"," + deepArrays, false, false },
        { "escaped backslash before the quote", "[\"\\\\\"," + deepArrays, false, false },
        { "brackets inside a closed single-quoted string", "['\"" + deepArrays + "']", true, false },
        { "deep arrays", deepArrays, false, false },
        { "deep objects", deepObjects, false, false },
        { "deep arrays closed", deepArrays + std::string (100000, ']'), false, false },
        { "129 levels", std::string (129, '[') + std::string (129, ']'), false, false },
        { "128 levels", std::string (128, '[') + std::string (128, ']'), true, false },
        { "minus, zero byte, long integer", "[-\0"s + nines + "]", false, false },
        { "zero byte before nesting", "[1,\0"s + deepArrays, false, false },
        { "zero byte inside a string", "{\"a\":\"x\0"s + deepArrays, false, false },
        { "zero byte after the value", "{\"a\":1}\0"s + deepArrays, true, true },
        { "escaped zero character", "{\"a\":\"\\u0000\"}", false, false },
        { "short unicode escape", "[\"\\u12\"]", false, false },
        { "lone surrogates", "[\"\\ud800\\udc00\\udfff\\ud83d\"]", true, false },
        { "long integer", "[" + std::string (100000, '9') + "]", true, false },
        { "long negative integer", "[-" + nines + "]", true, false },
        { "long fraction", "[0." + std::string (100000, '0') + "1]", true, false },
        { "long exponent", "[1e" + std::string (100000, '9') + ",-1E-" + nines + "]", true, false },
        { "minus alone", "[-]", false, false },
        { "minus and space", "[- 5]", true, false },
        { "single-quoted key", "{'magic':'quorbel'}", false, false },
        { "empty key", "{\"\":1}", false, false },
        { "unclosed string", "{\"magic\":\"quorbel", false, false },
        { "unclosed object", "{\"magic\":\"quorbel\",", false, false },
        { "text after the value", "{\"magic\":\"quorbel\",\"song\":{\"title\":'x'}} trailing ]]]]", true, true, true },
        { "invalid UTF-8", "{\"magic\":\"\xff\xfe\xc0\"}", true, true },
        { "not JSON", "quorbel", false, false },
        { "empty", "", false, false },
    };
}

} // namespace songs_test
