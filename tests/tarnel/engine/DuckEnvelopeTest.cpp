#include "tarnel/engine/DuckEnvelope.h"

#include <gtest/gtest.h>
#include <cmath>

namespace
{

TEST (DuckEnvelope, AttackHoldAndReleaseCoverEightyPercentInTheirTimes)
{
    // 48 kHz: an attack of 5 ms is 240 samples, so the coefficient is 0.2^(1/240) and 240 steps
    // towards 1 reach 1 - 0.2 = 0.8. A hold of 100 ms keeps the level for 4800 samples after
    // the last rising one; a release of 10 ms (480 samples) then falls to 0.2 of it.
    DuckEnvelope envelope;
    envelope.setTimes (48000.0, 0.001f, 5.0f, 100.0f, 10.0f);
    for (int i = 0; i < 240; ++i)
        envelope.process (0.5f);
    EXPECT_NEAR (envelope.getLevel(), 0.8f, 1e-4f);

    for (int i = 0; i < 48000; ++i)
        envelope.process (0.5f);
    const float held = envelope.getLevel();
    EXPECT_NEAR (held, 1.0f, 1e-5f);
    for (int i = 0; i < 4800; ++i)
        ASSERT_EQ (envelope.process (0.0f), held) << i;
    for (int i = 0; i < 480; ++i)
        envelope.process (0.0f);
    EXPECT_NEAR (envelope.getLevel(), 0.2f * held, 1e-4f);
}

TEST (DuckEnvelope, OnlyInputAboveTheThresholdRaisesIt)
{
    DuckEnvelope envelope;
    envelope.setTimes (48000.0, 0.25f, 1.0f, 0.0f, 100.0f);
    for (int i = 0; i < 1000; ++i)
        envelope.process (0.25f);
    EXPECT_EQ (envelope.getLevel(), 0.0f);
    envelope.process (0.26f);
    EXPECT_GT (envelope.getLevel(), 0.0f);
    envelope.reset();
    EXPECT_EQ (envelope.getLevel(), 0.0f);
}

} // namespace
