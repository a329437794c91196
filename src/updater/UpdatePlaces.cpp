/*
 * Finds the user's download folder, names packages and remembers one skipped version in the
 * settings file. Nothing is cached: the folder is looked up on each call, and skippedVersion and
 * skipVersion each open the settings anew through settingsOptions, so both must keep using those
 * options to meet at the same file.
 */
#include "UpdatePlaces.h"

namespace UpdatePlaces
{
namespace
{

constexpr const char* kSkippedKey = "skippedUpdate";

// The value of a "NAME=\"value\"" line of user-dirs.dirs as a folder, or none when it is not of the
// forms the file's format allows.
juce::File folderOfValue (const juce::String& line, const juce::File& home)
{
    const auto value = line.fromFirstOccurrenceOf ("=", false, false).trim();
    // The length test matters for a lone quote mark, which both starts and ends with one.
    if (value.length() < 2 || ! value.startsWithChar ('"') || ! value.endsWithChar ('"'))
        return {};

    const auto path = value.substring (1, value.length() - 1);
    // Cutting six characters takes the slash too: "$HOME/Files" leaves "Files". With the slash
    // kept, getChildFile would take it as an absolute path.
    if (path.startsWith ("$HOME/"))
        return home.getChildFile (path.substring (6));
    if (path.startsWithChar ('/'))
        return juce::File (path);
    return {};
}

} // namespace

juce::File downloadsFolder()
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    juce::StringArray lines;
    home.getChildFile (".config/user-dirs.dirs").readLines (lines);

    // A matching line with an unusable value does not end the search; a later one may still supply
    // the folder.
    for (auto& line : lines)
        if (line.trimStart().startsWith ("XDG_DOWNLOAD_DIR="))
            if (auto folder = folderOfValue (line.trimStart(), home); folder != juce::File())
                return folder;

    return home.getChildFile ("Downloads");
}

juce::String packageName (const juce::String& version)
{
    return "QUORBEL-" + version + QUORBEL_UPDATE_PACKAGE_EXTENSION;
}

juce::PropertiesFile::Options settingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "quorbel";
    options.filenameSuffix = "settings";
    // Without ".config" the framework would put the folder straight into the home folder.
    options.folderName = ".config/Halvane Multimedia";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

juce::String skippedVersion()
{
    return juce::PropertiesFile (settingsOptions()).getValue (kSkippedKey);
}

bool skipVersion (const juce::String& version)
{
    juce::PropertiesFile settings (settingsOptions());
    settings.setValue (kSkippedKey, version);
    // skippedVersion opens a second PropertiesFile, so the comparison is with what reached the
    // disk and not with the value still held in settings.
    return settings.saveIfNeeded() && skippedVersion() == version;
}

} // namespace UpdatePlaces
