#include "support/AllocationCounter.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>
#include <memory>

namespace
{
// Seen from outside, so that the optimiser keeps the allocations it could otherwise drop.
void* volatile seen = nullptr;
} // namespace

// Each way the code under test allocates is seen once; freeing is not counted.
TEST (AllocationCounter, SeesOperatorNewAndTheCAllocationFunctions)
{
    allocation_test::ScopedAllocationCounter counter;
    auto object = std::make_unique<int> (1);
    seen = object.get();
    juce::HeapBlock<float> framework (16);
    seen = framework.get();
    framework.realloc (4096);
    seen = framework.get();
    juce::HeapBlock<float> cleared (16, true);
    seen = cleared.get();
    EXPECT_EQ (counter.count(), 4u);
}
