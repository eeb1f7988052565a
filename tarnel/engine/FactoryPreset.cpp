/*
 * Builds the fixed factory preset table, 26 entries in all, each pairing a menu name and category
 * with an embedded state document and its byte count. The table lives in a function-local static,
 * so it is constructed on the first call and every later call returns a reference to that same
 * array. Callers find an entry by its position in the array.
 */
#include "tarnel/engine/FactoryPreset.h"

#include "TarnelBinaryData.h"

// A function-local static is initialised only once, even when several threads make the first call
// together, and the returned reference stays valid for the rest of the program. Because the
// array's length is numFactoryPresets, listing more entries than that fails to compile. Listing
// fewer would leave the remaining entries with an empty name, a null document and size 0.
const std::array<FactoryPreset, numFactoryPresets>& getFactoryPresets()
{
    // The same order, names and categories as the generator's table.
    static const std::array<FactoryPreset, numFactoryPresets> presets { {
        FactoryPreset { "-- Init --", "", TarnelBinaryData::Preset00_xml, TarnelBinaryData::Preset00_xmlSize },
        FactoryPreset { "16 Zone", "Basic", TarnelBinaryData::Preset01_xml, TarnelBinaryData::Preset01_xmlSize },
        FactoryPreset { "Dual Darker", "Basic", TarnelBinaryData::Preset02_xml, TarnelBinaryData::Preset02_xmlSize },
        FactoryPreset { "Dub Like", "Basic", TarnelBinaryData::Preset03_xml, TarnelBinaryData::Preset03_xmlSize },
        FactoryPreset { "Ping-Mid-Pong", "Basic", TarnelBinaryData::Preset04_xml, TarnelBinaryData::Preset04_xmlSize },
        FactoryPreset { "Quarters", "Basic", TarnelBinaryData::Preset05_xml, TarnelBinaryData::Preset05_xmlSize },
        FactoryPreset { "Smeared", "Basic", TarnelBinaryData::Preset06_xml, TarnelBinaryData::Preset06_xmlSize },
        FactoryPreset { "Smooth Vibes", "Basic", TarnelBinaryData::Preset07_xml, TarnelBinaryData::Preset07_xmlSize },
        FactoryPreset { "Swing Quarters", "Basic", TarnelBinaryData::Preset08_xml, TarnelBinaryData::Preset08_xmlSize },
        FactoryPreset { "Taped", "Basic", TarnelBinaryData::Preset09_xml, TarnelBinaryData::Preset09_xmlSize },
        FactoryPreset { "Tape Loop", "Basic", TarnelBinaryData::Preset10_xml, TarnelBinaryData::Preset10_xmlSize },
        FactoryPreset { "Wider", "Basic", TarnelBinaryData::Preset11_xml, TarnelBinaryData::Preset11_xmlSize },
        FactoryPreset { "Slight Groove", "Drums", TarnelBinaryData::Preset12_xml, TarnelBinaryData::Preset12_xmlSize },
        FactoryPreset { "More Groove", "Drums", TarnelBinaryData::Preset13_xml, TarnelBinaryData::Preset13_xmlSize },
        FactoryPreset { "Phatter", "Drums", TarnelBinaryData::Preset14_xml, TarnelBinaryData::Preset14_xmlSize },
        FactoryPreset { "Punchy Echo", "Drums", TarnelBinaryData::Preset15_xml, TarnelBinaryData::Preset15_xmlSize },
        FactoryPreset { "Shimmer Echo", "Drums", TarnelBinaryData::Preset16_xml, TarnelBinaryData::Preset16_xmlSize },
        FactoryPreset { "Rush Beat", "Drums", TarnelBinaryData::Preset17_xml, TarnelBinaryData::Preset17_xmlSize },
        FactoryPreset { "Snare Dub", "Drums", TarnelBinaryData::Preset18_xml, TarnelBinaryData::Preset18_xmlSize },
        FactoryPreset { "Harmonizer", "FX", TarnelBinaryData::Preset19_xml, TarnelBinaryData::Preset19_xmlSize },
        FactoryPreset { "Deharmonizer", "FX", TarnelBinaryData::Preset20_xml, TarnelBinaryData::Preset20_xmlSize },
        FactoryPreset { "Diffused", "FX", TarnelBinaryData::Preset21_xml, TarnelBinaryData::Preset21_xmlSize },
        FactoryPreset { "Duct Tape", "FX", TarnelBinaryData::Preset22_xml, TarnelBinaryData::Preset22_xmlSize },
        FactoryPreset { "Metallizer", "FX", TarnelBinaryData::Preset23_xml, TarnelBinaryData::Preset23_xmlSize },
        FactoryPreset { "Short Verb", "FX", TarnelBinaryData::Preset24_xml, TarnelBinaryData::Preset24_xmlSize },
        FactoryPreset { "Octaver", "FX", TarnelBinaryData::Preset25_xml, TarnelBinaryData::Preset25_xmlSize },
    } };
    // Entry 0 alone has an empty category; the others fall into Basic (11), Drums (7) and FX (7),
    // and each group is kept together in the list.
    return presets;
}
