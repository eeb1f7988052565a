/*
 * Builds a product's per-user settings options and reopens an ApplicationProperties store with
 * them. The file object is replaced only when its path has changed.
 */
#include "common/plugin/SettingsFile.h"

namespace
{

juce::File getConfigHome()
{
    const auto xdg = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    // An empty or relative XDG_CONFIG_HOME is ignored in favour of ~/.config.
    if (xdg.isNotEmpty() && juce::File::isAbsolutePath (xdg))
        return juce::File (xdg);
    return juce::File ("~/.config");
}

} // namespace

juce::PropertiesFile::Options makeSettingsOptions (const juce::String& productName)
{
    constexpr int settingsSaveDelayMs = 3000;
    juce::PropertiesFile::Options options;
    options.applicationName = productName;
    options.filenameSuffix = ".settings";
    // This stays empty on other platforms, leaving placement to the framework; Linux and BSD set a
    // full path below.
    options.folderName = {};
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = settingsSaveDelayMs;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
   #if JUCE_LINUX || JUCE_BSD
    // The counterpart of the roaming application-data folder.
    options.folderName = getConfigHome().getChildFile (productName).getFullPathName();
   #endif
    return options;
}

juce::PropertiesFile* reopenSettingsFile (juce::ApplicationProperties& settings, const juce::String& productName)
{
    const auto options = makeSettingsOptions (productName);
    settings.setStorageParameters (options);
    auto* file = settings.getUserSettings();
    if (file == nullptr)
        return nullptr;

    // A changed path makes the cached object stale; closing the files lets getUserSettings build
    // one at the new path, and pointers to the old object become invalid.
    if (file->getFile() != options.getDefaultFile())
    {
        settings.closeFiles();
        return settings.getUserSettings();
    }

    // This instance's pending changes are written before re-reading, so reload does not drop them.
    file->saveIfNeeded();
    file->reload();
    return file;
}
