// Every plug-in against a host that sends what hosts and their users send: values that are
// not numbers, values outside 0..1, texts that are not values, in-between toggle values and
// damaged states. Each built bundle is tested alike.
#include "HostRunner.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

struct Product
{
    const char* name;
    const char* bundle;
    // Settings the careless run starts from.
    juce::StringArray startingParameters;
};

const Product products[] = {
#ifdef VELMOR_BUNDLE
    { "Velmor", VELMOR_BUNDLE, {} },
#endif
#ifdef VAPELLA_BUNDLE
    { "Vapella", VAPELLA_BUNDLE, {} },
#endif
#ifdef TARNEL_BUNDLE
    // Unlinked: with "link" on, the engine copies a time sent to one side to the other on the
    // message thread's next tick, which may land while the other side is being probed.
    { "Tarnel", TARNEL_BUNDLE, { "--param", "link=0" } },
#endif
};

class CarelessHost : public ::testing::TestWithParam<Product>
{
protected:
    juce::String bundle() const { return GetParam().bundle; }
};

// The two parameters the framework adds of its own; the plug-ins' parameters are ours.
bool isFrameworkParameter (const juce::var& parameter)
{
    const auto name = parameter["name"].toString();
    return name == "Bypass" || name == "Program";
}

bool isNumber (const juce::var& v)
{
    return v.isDouble() || v.isInt() || v.isInt64();
}

// A value the parameter can hold: within 0..1, and one of its steps when it is discrete.
bool isLegal (const juce::var& value, const juce::var& parameter)
{
    if (! isNumber (value))
        return false; // JSON carries a value that is not finite as null
    const auto v = (double) value;
    if (v < 0.0 || v > 1.0)
        return false;
    if (! (bool) parameter["discrete"])
        return true;
    const auto steps = (double) (int) parameter["steps"] - 1.0;
    return std::abs (v * steps - std::round (v * steps)) < 1.0e-4;
}

// Values our parameters ignore: not finite, or typed texts that are no value. (The others
// are clamped to 0..1 on their way in; what the plug-in then makes of an end value is its own
// business, so they are only held to a legal value.)
const juce::StringArray ignoredValues { "NaN", "typed nan", "typed inf", "typed empty", "typed abc" };

TEST_P (CarelessHost, EveryParameterTakesCarelessValuesAndTheOutputStaysFinite)
{
    // A few blocks per case: enough for a value that is not finite to reach the output.
    juce::StringArray arguments { "careless", bundle(), "--signal", "noise", "--seconds", "0.03" };
    arguments.addArray (GetParam().startingParameters);
    const auto result = e2e::runHost (arguments);
    ASSERT_EQ (result.exitCode, 0) << result.output;
    const auto* cases = result.json["cases"].getArray();
    ASSERT_NE (cases, nullptr) << result.output;
    ASSERT_GT (cases->size(), 0);

    for (const auto& c : *cases)
    {
        const auto what = c["name"].toString() + " <- " + c["value"].toString();
        SCOPED_TRACE (what);
        EXPECT_TRUE ((bool) c["finite"]);
        // The host reads back what the plug-in holds: the framework's edit controller caches
        // the value the host sent, so the host resyncs it through a state restore first.
        ASSERT_TRUE (isLegal (c["after"], c)) << c["after"].toString();

        // The framework's own Bypass and Program follow its rules; ours keep their value.
        if (! isFrameworkParameter (c) && ignoredValues.contains (c["value"].toString()))
            EXPECT_NEAR ((double) c["after"], (double) c["before"], 1.0e-5);
    }
}

TEST_P (CarelessHost, AStateRestoresExactlyAfterInBetweenValuesOnEveryStepParameter)
{
    const auto info = e2e::runHost ({ "info", bundle() });
    ASSERT_EQ (info.exitCode, 0) << info.output;

    // 0.44 is no legal value of a toggle, nor of most choices and whole numbers.
    juce::StringArray arguments { "restore", bundle(), "--signal", "noise", "--seconds", "0.03" };
    for (const auto& parameter : *info.json["parameters"].getArray())
    {
        const auto steps = (int) parameter["steps"];
        if ((bool) parameter["automatable"] && ! isFrameworkParameter (parameter) && steps > 1 && steps < 0x7fffffff)
            arguments.addArray ({ "--param", parameter["id"].toString() + "=0.44" });
    }

    const auto result = e2e::runHost (arguments);
    ASSERT_EQ (result.exitCode, 0) << result.output;
    EXPECT_TRUE ((bool) result.json["identical"]) << result.output;
    for (const auto& parameter : *result.json["parameters"].getArray())
        EXPECT_EQ ((double) parameter["restored"], (double) parameter["saved"]) << parameter["key"].toString();
}

TEST_P (CarelessHost, ADeeplyNestedStateChangesNothing)
{
    const auto folder = e2e::scratchFolder (juce::String ("careless-nested-") + GetParam().name);

    // 60,000 nested elements in the framework's binary form, as the host's project stores
    // the plug-in's state: the parser of a reader without a depth limit overflows its stack.
    juce::String nested;
    nested << juce::String::repeatedString ("<a>", 60000) << juce::String::repeatedString ("</a>", 60000);
    juce::MemoryOutputStream blob;
    blob.write ("VC2!", 4);
    blob.writeInt ((int) nested.getNumBytesAsUTF8());
    blob << nested;

    const auto damaged = folder.getChildFile ("nested.state");
    ASSERT_TRUE (e2e::writeHostState (damaged, blob.getMemoryBlock()));

    const auto untouched = folder.getChildFile ("untouched.state"), restored = folder.getChildFile ("restored.state");
    auto result = e2e::runHost ({ "render", bundle(), "--seconds", "0.1", "--state-out", untouched.getFullPathName() });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    result = e2e::runHost ({ "render", bundle(), "--seconds", "0.1", "--state-in", damaged.getFullPathName(),
                             "--state-out", restored.getFullPathName() });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    EXPECT_TRUE ((bool) result.json["finite"]);

    juce::MemoryBlock before, after;
    ASSERT_TRUE (untouched.loadFileAsData (before));
    ASSERT_TRUE (restored.loadFileAsData (after));
    EXPECT_TRUE (before == after);
}

INSTANTIATE_TEST_SUITE_P (Products, CarelessHost, ::testing::ValuesIn (products),
                          [] (const ::testing::TestParamInfo<Product>& info) { return std::string (info.param.name); });

} // namespace
