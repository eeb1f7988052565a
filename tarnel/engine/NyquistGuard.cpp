#include "tarnel/engine/NyquistGuard.h"

// Elliptic, order 4: 0.01 dB ripple to 0.45 of the rate, 60 dB stop band, as second-order
// sections (b0, b1, b2, a1, a2 with a0 = 1), the pair of poles nearer the unit circle last.
std::array<NyquistGuard::Section, 2> NyquistGuard::designedSections() noexcept
{
    return { Section { 0.7428025281565488, 1.4850025350879261, 0.7428025281565488, 1.5671508753780328, 0.6260328337737411 },
             Section { 1.0, 1.995368164614183, 0.9999999999999997, 1.8368812417021645, 0.8842774086689682 } };
}
