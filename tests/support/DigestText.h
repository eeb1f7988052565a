#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

// A SHA-256 digest as the 64 lower-case hex digits it is usually written in.
inline std::string digestText (const std::array<std::uint8_t, 32>& digest)
{
    std::string text;

    for (auto byte : digest)
    {
        char pair[3];
        std::snprintf (pair, sizeof (pair), "%02x", byte);
        text += pair;
    }

    return text;
}
