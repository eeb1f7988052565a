#include "support/AllocationCounter.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>
#include <cstdlib>
#include <memory>

// Each way the code under test allocates is seen once; freeing is not counted.
TEST (AllocationCounter, SeesOperatorNewAndTheCAllocationFunctions)
{
    allocation_test::ScopedAllocationCounter counter;
    auto object = std::make_unique<int> (1);
    juce::HeapBlock<float> framework (16);
    framework.realloc (4096);
    juce::HeapBlock<float> cleared (16, true);
    EXPECT_EQ (counter.count(), 4u);
}
