#pragma once

// Where the exchange of the heard convolution engine for the standby one stands. The audio
// side asks for a reload (idle to loading), the reload job reports the standby engine loaded
// (loading to ready), the audio side primes it and fades over to it (ready to crossfading)
// and swaps the two when the fade ends (crossfading to idle).
enum class EngineSwap
{
    idle,
    loading,
    ready,
    crossfading
};
