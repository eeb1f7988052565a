#pragma once

// The smallest prime >= n, from a process-wide table of the primes below 100001 (built once,
// thread-safely, and read-only afterwards): 2 for n <= 2, and n itself from 99991 upwards.
int nextPrime (int n);
