/*
 * Checks that parse accepts the framework's binary XML blob or plain XML text and gives an invalid
 * document for anything else, and that readCells, reading text written by cellsToText, keeps each
 * cell's shape and paint index within range.
 */
#include "velmor/engine/processor/PluginStateDocument.h"

#include "velmor/engine/PatternTexts.h"

#include <gtest/gtest.h>

namespace
{

TEST (PluginStateDocument, ParsesTheBlobAndPlainTextAndNothingElse)
{
    juce::MemoryBlock blob;
    // copyXmlToBinary adds the framework's binary header, so parse must read that form as well as
    // plain text.
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("PluginState"), blob);
    EXPECT_TRUE (PluginStateDocument::parse (blob.getData(), (int) blob.getSize()).hasType ("PluginState"));

    for (const std::string text : { "<?xml version=\"1.0\"?><PluginState version=\"1.4.0\"/>", "<PluginState/>" })
        EXPECT_TRUE (PluginStateDocument::parse (text.data(), (int) text.size()).hasType ("PluginState")) << text;

    for (const std::string text : { "", "VC2!", "not a document" })
        EXPECT_FALSE (PluginStateDocument::parse (text.data(), (int) text.size()).isValid()) << "[" << text << "]";
}

TEST (PluginStateDocument, StoredCellsAreLimitedToTheirShapesAndPalette)
{
    SequencerCell cell;
    // Out-of-range values must come back within range: shape 9 is expected back as Sine and paint
    // index 40 as 31.
    cell.shape = cell.shapeCopy = (CellShape) 9;
    cell.paintIndex = 40;
    cell.x2 = 0.5;
    SequencerCell low = cell;
    low.shape = low.shapeCopy = (CellShape) 0;
    low.paintIndex = -2;

    // With a palette of 32, index 40 comes back as 31 and -2 as 0, while x2 passes through
    // unchanged.
    const auto cells = PluginStateDocument::readCells (cellsToText ({ cell, low }), 32);
    ASSERT_EQ (cells.size(), 2u);
    EXPECT_EQ (cells[0].shape, CellShape::Sine);
    EXPECT_EQ (cells[0].shapeCopy, CellShape::Sine);
    EXPECT_EQ (cells[0].paintIndex, 31);
    EXPECT_EQ (cells[0].x2, 0.5);
    EXPECT_EQ (cells[1].shape, CellShape::Empty);
    EXPECT_EQ (cells[1].paintIndex, 0);
}

} // namespace
