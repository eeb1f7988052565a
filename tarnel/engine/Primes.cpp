/*
 * Answers nextPrime from a sorted table of primes that a sieve of Eratosthenes over 0 to 100000
 * builds once, in a function-local static.
 */
#include "tarnel/engine/Primes.h"

#include <algorithm>
#include <vector>

namespace
{
constexpr int sieveLimit = 100001;
constexpr int largestPrime = 99991;

const std::vector<int>& primeTable()
{
    static const std::vector<int> primes = []
    {
        std::vector<bool> composite ((size_t) sieveLimit, false);
        std::vector<int> found;
        for (int i = 2; i < sieveLimit; ++i)
        {
            if (composite[(size_t) i])
                continue;
            found.push_back (i);
            // Crossing out starts at i squared; the 64-bit product cannot overflow near the limit.
            for (long long j = (long long) i * i; j < sieveLimit; j += i)
                composite[(size_t) j] = true;
        }
        return found;
    }();
    return primes;
}

// Built while the module loads, before any audio thread can ask for it.
const std::vector<int>& tableBuiltAtLoad = primeTable();
} // namespace

int nextPrime (int n)
{
    if (n <= 2)
        return 2;
    // 99991 is the largest table entry, so lower_bound finds an element for every smaller n.
    if (n >= largestPrime)
        return n;
    const auto& primes = primeTable();
    return *std::lower_bound (primes.begin(), primes.end(), n);
}
