#include "tarnel/engine/ShifterGuard.h"

// Second-order sections (b0, b1, b2, a1, a2 with a0 = 1): the dip, a peaking section at
// 0.00102 of the rate (q 12, -0.605 dB, unity gain at 0 Hz and Nyquist), then the elliptic
// low-pass of order 4 (0.01 dB ripple to 0.45 of the rate, 60 dB stop band), the pair of poles
// nearer the unit circle last.
std::array<ShifterGuard::Section, 3> ShifterGuard::designedSections() noexcept
{
    return { Section { 0.99998140164141, -1.9994060964959073, 0.9994657567060986, -1.9994060964959073, 0.9994471583475086 },
             Section { 0.7428025281565488, 1.4850025350879261, 0.7428025281565488, 1.5671508753780328, 0.6260328337737411 },
             Section { 1.0, 1.995368164614183, 0.9999999999999997, 1.8368812417021645, 0.8842774086689682 } };
}
