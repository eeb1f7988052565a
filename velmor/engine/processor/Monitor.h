#pragma once

// The one signal the output carries instead of the mix while monitoring: the audio trigger's
// detection input or one of the envelope followers' filtered inputs.
enum class Monitor
{
    none,
    audioTrigger,
    reverbFollower,
    sendFollower
};
