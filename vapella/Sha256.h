#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vapella
{

// SHA-256 (FIPS 180-4). The seeded layouts hash short inputs on the audio thread, so this
// works on the stack and never allocates.
std::array<std::uint8_t, 32> sha256 (const std::uint8_t* bytes, std::size_t length);

} // namespace vapella
