#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <regex>

namespace
{

// The mangled names in the module's dynamic symbol table that the module itself defines.
juce::StringArray exportedSymbols (const juce::String& module)
{
    juce::ChildProcess nm;
    if (! nm.start (juce::StringArray { NM_EXECUTABLE, "--dynamic", "--defined-only", "--format=posix", module },
                    juce::ChildProcess::wantStdOut))
        return {};
    juce::StringArray names;
    for (const auto& line : juce::StringArray::fromLines (nm.readAllProcessOutput()))
        if (line.isNotEmpty())
            names.add (line.upToFirstOccurrenceOf (" ", false, false));
    return names;
}

// Two of our plug-ins in one host process must never bind to each other's classes or
// embedded data: a module exports its three entry points, the linker's own markers, and
// the standard library's template code (the same in every module), nothing of ours.
TEST (ModuleExports, NothingOfOursBesidesTheEntryPoints)
{
    const char* modules[] = {
#ifdef VELMOR_MODULE
        VELMOR_MODULE,
#endif
#ifdef TARNEL_MODULE
        TARNEL_MODULE,
#endif
#ifdef VAPELLA_MODULE
        VAPELLA_MODULE,
#endif
    };
    // std:: and __gnu_cxx:: names, plain or as typeinfo, vtable, guard or local static.
    const std::regex standardLibrary ("_Z(T[ISV]|Z|GVZ)?N?K?(St|9__gnu_cxx).*");
    const juce::StringArray entryPoints { "GetPluginFactory", "ModuleEntry", "ModuleExit" };
    const juce::StringArray linkerMarkers { "__bss_start", "_edata", "_end" };

    for (const auto* module : modules)
    {
        const auto symbols = exportedSymbols (module);
        for (const auto& entryPoint : entryPoints)
            EXPECT_TRUE (symbols.contains (entryPoint)) << module << " lacks " << entryPoint;
        for (const auto& symbol : symbols)
            EXPECT_TRUE (entryPoints.contains (symbol) || linkerMarkers.contains (symbol)
                         || std::regex_match (symbol.toStdString(), standardLibrary))
                << module << " exports " << symbol;
    }
}

} // namespace
