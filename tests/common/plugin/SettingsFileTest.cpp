/*
 * Checks where the settings store puts its default file and that its other options stay fixed. An
 * absolute XDG_CONFIG_HOME is followed; an unset, empty or relative one falls back to ~/.config.
 * Either way the file sits under a folder and a file named after the application.
 */
#include "common/plugin/SettingsFile.h"

#include "tests/common/ScopedEnvironment.h"

#include <gtest/gtest.h>

namespace
{

using testsupport::ScopedEnvironment;

TEST (SettingsFile, FollowsXdgConfigHome)
{
    {
        ScopedEnvironment env ("XDG_CONFIG_HOME", "/tmp/house-config");
        EXPECT_EQ (makeSettingsOptions ("Velmor").getDefaultFile().getFullPathName(), "/tmp/house-config/Velmor/Velmor.settings");
        EXPECT_EQ (makeSettingsOptions ("Tarnel").getDefaultFile().getFullPathName(), "/tmp/house-config/Tarnel/Tarnel.settings");
    }
    for (const char* value : { (const char*) nullptr, "", "relative/folder" })
    {
        ScopedEnvironment env ("XDG_CONFIG_HOME", value);
        // Compared as juce::File so that the ~ is expanded the same way on both sides; the
        // streamed text names the failing case.
        EXPECT_EQ (makeSettingsOptions ("Velmor").getDefaultFile(), juce::File ("~/.config/Velmor/Velmor.settings"))
            << (value == nullptr ? "unset" : value);
    }
}

TEST (SettingsFile, KeepsTheStoreBehaviour)
{
    const auto options = makeSettingsOptions ("Velmor");
    EXPECT_EQ (options.applicationName, "Velmor");
    EXPECT_EQ (options.filenameSuffix, ".settings");
    EXPECT_EQ (options.millisecondsBeforeSaving, 3000);
    EXPECT_EQ (options.storageFormat, juce::PropertiesFile::storeAsXML);
    EXPECT_FALSE (options.ignoreCaseOfKeyNames);
    EXPECT_FALSE (options.commonToAllUsers);
}

} // namespace
