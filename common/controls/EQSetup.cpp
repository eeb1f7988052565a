/*
 * Builds an EQ band's popup menu from entries, chooses which item list a band's menu uses, and
 * finds menu items by id. It also forms a band's parameter ids and binds one band's five
 * parameters by those ids, throwing std::invalid_argument when any of them is missing.
 */
#include "common/controls/EQSetup.h"

#include "common/controls/PopupMenuAt.h"

#include <stdexcept>

void showEQMenu (const std::vector<EQMenuEntry>& entries, juce::Component& target, juce::Point<int> screenPoint,
                 std::function<void (int menuID)> onResult)
{
    juce::PopupMenu menu;
    for (const auto& entry : entries)
        menu.addItem (entry.id, entry.text, true, entry.ticked);
    showPopupMenuAt (std::move (menu), target, screenPoint, std::move (onResult));
}

const std::vector<EQMenuItem>& EQMenu::itemsFor (int band) const
{
    if (band == 0)
        return firstBand;
    // Band 0 uses firstBand, band numBands - 1 uses lastBand, and every band between uses
    // middleBands; with four bands, bands 1 and 2 share one list.
    return band == EQSetup::numBands - 1 ? lastBand : middleBands;
}

const EQMenuItem* EQMenu::find (int id) const
{
    // Lists are searched first, middle, last, so an id present in several lists resolves to the
    // first match found.
    for (const auto* items : { &firstBand, &middleBands, &lastBand })
        for (const auto& item : *items)
            if (item.id == id)
                return &item;
    return nullptr;
}

juce::String EQSetup::bandParameterID (int band, const char* suffix) const
{
    // band is zero-based and the number in the id is one-based: band 0 with suffix "_q" gives
    // prefix + "eq_band1_q".
    return prefix + "eq_band" + juce::String (band + 1) + suffix;
}

namespace
{
juce::RangedAudioParameter& requireParameter (const EQSetup& setup, int band, const char* suffix)
{
    const auto id = setup.bandParameterID (band, suffix);
    if (auto* parameter = setup.parameters.getParameter (id))
        return *parameter;
    throw std::invalid_argument ("no parameter " + id.toStdString());
}
} // namespace

// The references bind in member order, and the first missing id throws, so no partly bound object
// exists.
EQBandParameters::EQBandParameters (const EQSetup& setup, int band)
    : frequency (requireParameter (setup, band, "_freq")),
      q (requireParameter (setup, band, "_q")),
      gain (requireParameter (setup, band, "_gain")),
      mode (requireParameter (setup, band, "_mode")),
      bypass (requireParameter (setup, band, "_bypass"))
{
}
