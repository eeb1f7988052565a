#pragma once

#include <atomic>
#include <cstdint>

// Pseudo-random integers 0..32767, the same on every platform (rand() is only 0..32767 on
// some). A linear congruential step on an atomic state, so instances may draw from any thread.
class Random15
{
public:
    static constexpr int maxValue = 32767;

    explicit Random15 (uint32_t seedValue = 1) : state (seedValue) {}

    void seed (uint32_t seedValue) { state.store (seedValue, std::memory_order_relaxed); }

    int next()
    {
        auto current = state.load (std::memory_order_relaxed);
        uint32_t advanced;
        do
            advanced = current * 214013u + 2531011u;
        while (! state.compare_exchange_weak (current, advanced, std::memory_order_relaxed));
        return (int) ((advanced >> 16) & (uint32_t) maxValue);
    }

    // A value in 0..1, both ends included.
    double nextUnit() { return next() / (double) maxValue; }

    // The generator that pattern and sequencer randomisation share across the process.
    static Random15& shared()
    {
        static Random15 instance;
        return instance;
    }

private:
    std::atomic<uint32_t> state;
};
