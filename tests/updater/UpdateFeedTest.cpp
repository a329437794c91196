// Version rules and feed documents, as tables.

#include "UpdateFeed.h"

#include <gtest/gtest.h>

namespace
{

TEST (UpdateFeed, OnlyShortDottedNumbersAreVersions)
{
    const struct
    {
        const char* text;
        bool valid;
    } cases[] = {
        { "1.9.2", true },
        { "2", true },
        { "1.10.0.7", true },
        { "999.999.999.999", true },
        { "0.0.1", true },
        { "", false },
        { "1.", false },
        { ".1", false },
        { "1..2", false },
        { "1.2.3.4.5", false },
        { "1000.0", false },
        { "1.0100", false },
        { "v1.9", false },
        { " 1.9.2", false },
        { "1.9.2 ", false },
        { "1.9.2-beta", false },
        { "+1.2", false },
        { "9.9.9$(touch${IFS}pwned)", false },
        { "1.9.2/../../x", false },
        { "1.9.2;rm -rf ~", false },
    };

    // EXPECT_EQ lets the loop go on after a mismatch, so one run reports every wrong row, each
    // named by its text.
    for (const auto& c : cases)
        EXPECT_EQ (UpdateFeed::isVersion (c.text), c.valid) << c.text;
}

// A score is major * 1000000 + minor * 1000 + patch, so "1.9.2" gives 1000000 + 9000 + 2 =
// 1009002. Missing parts count as 0 and a fourth part is ignored. Scoring doesn't validate: text
// that isVersion refuses can still score, as "3.x.4" does with its middle part as 0.
TEST (UpdateFeed, ScoresKeepTheOrderOfVersions)
{
    const struct
    {
        const char* text;
        juce::int64 score;
    } cases[] = {
        { "1.9.1", 1009001 },
        { "1.10", 1010000 },
        { "2", 2000000 },
        { " 1.9.2 ", 1009002 },
        { "1.9.1.7", 1009001 },
        { "v2.0", 0 },
        { "", 0 },
        { "3.x.4", 3000004 },
        { "9.9.9$(touch${IFS}pwned)", 9009009 },
        // Parts beyond three digits are held at 999: no wrap-around, no carry into the next part.
        { "99999999999", 999000000 },
        { "2147483648", 999000000 },
        { "2148.0.0", 999000000 },
        { "1.1000.0", 1999000 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (UpdateFeed::versionScore (c.text), c.score) << c.text;

    // Compared as text, "1.10.0" would sort before "1.9.1"; the scores are 1010000 and 1009001.
    EXPECT_GT (UpdateFeed::versionScore ("1.10.0"), UpdateFeed::versionScore ("1.9.1"));
    // Unclamped, 1.1000.0 would reach 2000000 and tie with 2.0.0; held at 999, its minor part
    // gives 1999000.
    EXPECT_LT (UpdateFeed::versionScore ("1.1000.0"), UpdateFeed::versionScore ("2.0.0"));
}

juce::String feedText (const juce::String& members)
{
    return "{" + members + "}";
}

// 64 lower-case hex digits. The digest rows below are made from it by changing case, dropping a
// digit or putting a "g" first.
const juce::String kGoodSha = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

// The value goes in as raw JSON, so strings bring their own escaped quotes. The last member of an
// object needs comma = false, or the document would fail for its syntax instead of the fault under
// test.
juce::String member (const char* key, const juce::String& jsonValue, bool comma = true)
{
    // Starting from a juce::String makes the + signs join text; two plain char pointers can't be
    // added.
    return juce::String ("\"") + key + "\": " + jsonValue + (comma ? ", " : "");
}

TEST (UpdateFeed, FeedsNeedEveryMemberInItsForm)
{
    const auto version = member ("version", "\"1.9.2\"");
    const auto url = member ("url", "\"https://updates.test/QUORBEL-1.9.2.tar.gz\"");
    const auto notes = member ("notes", "\"Faster charts.\"");
    const auto sha = member ("sha256", "\"" + kGoodSha + "\"");
    const auto size = member ("size", "4096", false);

    // Most refused rows spoil one member of the complete document, so the refusal points at that
    // member. The "no size" row also strips the comma after the digest to stay well-formed. Sizes
    // pass up to 2147483648 and fail one above it. The deeply nested rows must come back as a
    // plain false, however many levels are opened.
    const struct
    {
        juce::String body;
        bool valid;
        const char* why;
    } cases[] = {
        { feedText (version + url + notes + sha + size), true, "complete" },
        { feedText (version + url + sha + size), true, "notes may be missing" },
        { feedText (version + url + notes + member ("sha256", "\"" + kGoodSha.toUpperCase() + "\"") + size), true, "upper-case digest" },
        { feedText (version + url + notes + sha + member ("size", "2147483648", false)), true, "largest size" },
        { feedText (version + url + member ("notes", "7") + sha + size), false, "notes not a string" },
        { feedText (version + url + notes + size.replace (", ", "")), false, "no digest" },
        { feedText (version + url + notes + member ("sha256", "\"" + kGoodSha.dropLastCharacters (1) + "\"") + size), false, "63 digits" },
        { feedText (version + url + notes + member ("sha256", "\"" + kGoodSha.replaceSection (0, 1, "g") + "\"") + size), false, "not hex" },
        { feedText (version + url + notes + sha.replace (", ", "")), false, "no size" },
        { feedText (version + url + notes + sha + member ("size", "0", false)), false, "size 0" },
        { feedText (version + url + notes + sha + member ("size", "-1", false)), false, "negative size" },
        { feedText (version + url + notes + sha + member ("size", "\"4096\"", false)), false, "size as text" },
        { feedText (version + url + notes + sha + member ("size", "4096.5", false)), false, "fractional size" },
        { feedText (version + url + notes + sha + member ("size", "2147483649", false)), false, "size over the limit" },
        { feedText (version + url + notes + sha + member ("size", "99999999999999999999", false)), false, "size too long" },
        { feedText (member ("version", "\"2.0\"") + member ("url", "\"\"") + notes + sha + size), false, "empty url" },
        { feedText (version + member ("url", "\"https://elsewhere.test/x\"") + notes + sha + size), false, "url off the origin" },
        { feedText (version + member ("url", "\"file:///etc/passwd\"") + notes + sha + size), false, "file url" },
        { feedText (member ("version", "\"9.9.9$(touch${IFS}pwned)\"") + url + notes + sha + size), false, "shell in the version" },
        { feedText (member ("version", "2") + url + notes + sha + size), false, "version as a number" },
        { feedText (url + notes + sha + size), false, "no version" },
        { "[\"1.9.2\"]", false, "an array" },
        { "\"1.9.2\"", false, "a string" },
        { "not json", false, "not json" },
        { "", false, "empty" },
        { juce::String::repeatedString ("[", 16000), false, "deep nesting" },
        { juce::String::repeatedString ("{\"a\":", 5000), false, "deep objects" },
    };

    // The closing slash ends the host name, so a longer host that merely begins with updates.test
    // doesn't match.
    const auto onOrigin = [] (const juce::String& address) { return address.startsWith ("https://updates.test/"); };

    for (const auto& c : cases)
    {
        UpdateFeed::Feed feed;
        // Named so that the buffer outlives the call: parse gets a bare pointer and a length.
        const auto bytes = c.body.toStdString();
        EXPECT_EQ (UpdateFeed::parse (bytes.data(), bytes.size(), onOrigin, feed), c.valid) << c.why;
    }

    UpdateFeed::Feed feed;
    const auto complete = feedText (version + url + notes + member ("sha256", "\"" + kGoodSha.toUpperCase() + "\"") + size).toStdString();
    // The members mean nothing after a failed parse, so this one stops the test.
    ASSERT_TRUE (UpdateFeed::parse (complete.data(), complete.size(), onOrigin, feed));
    EXPECT_EQ (feed.version, "1.9.2");
    EXPECT_EQ (feed.url, "https://updates.test/QUORBEL-1.9.2.tar.gz");
    EXPECT_EQ (feed.notes, "Faster charts.");
    // The document held the digest in upper case; parse hands it on in lower case.
    EXPECT_EQ (feed.sha256, kGoodSha);
    EXPECT_EQ (feed.size, 4096);
}

} // namespace
