// Our own generator: the library's draws follow this exact 15-bit sequence on every platform and C library.
#include "mk_random.h"

#include <ctime>

namespace {
uint32_t g_state = 1;
bool g_seeded = false;
}  // namespace

void mk_srand(uint32_t seed) { g_state = seed; }

int mk_rand() {
  g_state = g_state * 214013u + 2531011u;
  return static_cast<int>((g_state >> 16) & 0x7FFFu);
}

void mk_random_seed_once() {
  if (g_seeded) return;
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  mk_srand(static_cast<uint32_t>(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec));
  g_seeded = true;
}

bool mk_random_seeded() { return g_seeded; }

void mk_random_forget_seed() { g_seeded = false; }

uint8_t mk_random_byte() {
  int r;
  do {
    r = mk_rand();
  } while (r > 32511);
  return static_cast<uint8_t>(r & 0xFF);
}
