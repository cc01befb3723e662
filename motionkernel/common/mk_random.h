#pragma once
// The library's pseudo-random generator: a linear congruential generator whose draws lie in
// 0 .. kMkRandMax (15 bits), seeded once per load from the local time of day. Callers that
// need bytes or small ranges redraw above a limit that fits this range.
#include <cstdint>

constexpr int kMkRandMax = 32767;

void mk_srand(uint32_t seed);
int mk_rand();  // 0 .. kMkRandMax

// Seeds with hours * 3600 + minutes * 60 + seconds of the local time, once per load:
// later calls do nothing until mk_random_forget_seed().
void mk_random_seed_once();
bool mk_random_seeded();
void mk_random_forget_seed();

// One random byte: draws above 32511 are discarded and drawn again, the low 8 bits of the
// accepted draw form the byte (every byte value equally likely).
uint8_t mk_random_byte();
