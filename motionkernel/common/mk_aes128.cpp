#include "mk_aes128.h"

#include <cstring>

namespace {

constexpr uint8_t kSbox[256] = {
    0x63, 0x7c, 0x77, 0x7b, 0xf2, 0x6b, 0x6f, 0xc5, 0x30, 0x01, 0x67, 0x2b, 0xfe, 0xd7, 0xab, 0x76, 0xca, 0x82, 0xc9,
    0x7d, 0xfa, 0x59, 0x47, 0xf0, 0xad, 0xd4, 0xa2, 0xaf, 0x9c, 0xa4, 0x72, 0xc0, 0xb7, 0xfd, 0x93, 0x26, 0x36, 0x3f,
    0xf7, 0xcc, 0x34, 0xa5, 0xe5, 0xf1, 0x71, 0xd8, 0x31, 0x15, 0x04, 0xc7, 0x23, 0xc3, 0x18, 0x96, 0x05, 0x9a, 0x07,
    0x12, 0x80, 0xe2, 0xeb, 0x27, 0xb2, 0x75, 0x09, 0x83, 0x2c, 0x1a, 0x1b, 0x6e, 0x5a, 0xa0, 0x52, 0x3b, 0xd6, 0xb3,
    0x29, 0xe3, 0x2f, 0x84, 0x53, 0xd1, 0x00, 0xed, 0x20, 0xfc, 0xb1, 0x5b, 0x6a, 0xcb, 0xbe, 0x39, 0x4a, 0x4c, 0x58,
    0xcf, 0xd0, 0xef, 0xaa, 0xfb, 0x43, 0x4d, 0x33, 0x85, 0x45, 0xf9, 0x02, 0x7f, 0x50, 0x3c, 0x9f, 0xa8, 0x51, 0xa3,
    0x40, 0x8f, 0x92, 0x9d, 0x38, 0xf5, 0xbc, 0xb6, 0xda, 0x21, 0x10, 0xff, 0xf3, 0xd2, 0xcd, 0x0c, 0x13, 0xec, 0x5f,
    0x97, 0x44, 0x17, 0xc4, 0xa7, 0x7e, 0x3d, 0x64, 0x5d, 0x19, 0x73, 0x60, 0x81, 0x4f, 0xdc, 0x22, 0x2a, 0x90, 0x88,
    0x46, 0xee, 0xb8, 0x14, 0xde, 0x5e, 0x0b, 0xdb, 0xe0, 0x32, 0x3a, 0x0a, 0x49, 0x06, 0x24, 0x5c, 0xc2, 0xd3, 0xac,
    0x62, 0x91, 0x95, 0xe4, 0x79, 0xe7, 0xc8, 0x37, 0x6d, 0x8d, 0xd5, 0x4e, 0xa9, 0x6c, 0x56, 0xf4, 0xea, 0x65, 0x7a,
    0xae, 0x08, 0xba, 0x78, 0x25, 0x2e, 0x1c, 0xa6, 0xb4, 0xc6, 0xe8, 0xdd, 0x74, 0x1f, 0x4b, 0xbd, 0x8b, 0x8a, 0x70,
    0x3e, 0xb5, 0x66, 0x48, 0x03, 0xf6, 0x0e, 0x61, 0x35, 0x57, 0xb9, 0x86, 0xc1, 0x1d, 0x9e, 0xe1, 0xf8, 0x98, 0x11,
    0x69, 0xd9, 0x8e, 0x94, 0x9b, 0x1e, 0x87, 0xe9, 0xce, 0x55, 0x28, 0xdf, 0x8c, 0xa1, 0x89, 0x0d, 0xbf, 0xe6, 0x42,
    0x68, 0x41, 0x99, 0x2d, 0x0f, 0xb0, 0x54, 0xbb, 0x16};

struct InverseSbox {
  uint8_t v[256];
  constexpr InverseSbox() : v() {
    for (int i = 0; i < 256; ++i) v[kSbox[i]] = static_cast<uint8_t>(i);
  }
};
constexpr InverseSbox kInvSbox;

inline uint8_t xtime(uint8_t x) { return static_cast<uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1b : 0)); }
// Products in GF(2^8) with the constants of MixColumns and its inverse, one table each.
struct MulTables {
  uint8_t m2[256], m3[256], m9[256], m11[256], m13[256], m14[256];
  constexpr MulTables() : m2(), m3(), m9(), m11(), m13(), m14() {
    for (int i = 0; i < 256; ++i) {
      const auto x = static_cast<uint8_t>(i);
      const uint8_t x2 = static_cast<uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1b : 0));
      const uint8_t x4 = static_cast<uint8_t>((x2 << 1) ^ ((x2 & 0x80) ? 0x1b : 0));
      const uint8_t x8 = static_cast<uint8_t>((x4 << 1) ^ ((x4 & 0x80) ? 0x1b : 0));
      m2[i] = x2;
      m3[i] = static_cast<uint8_t>(x2 ^ x);
      m9[i] = static_cast<uint8_t>(x8 ^ x);
      m11[i] = static_cast<uint8_t>(x8 ^ x2 ^ x);
      m13[i] = static_cast<uint8_t>(x8 ^ x4 ^ x);
      m14[i] = static_cast<uint8_t>(x8 ^ x4 ^ x2);
    }
  }
};
constexpr MulTables kMul;

// State is kept column-major as in the standard: s[r + 4c].
void add_round_key(uint8_t s[16], const uint32_t* w) {
  for (int c = 0; c < 4; ++c) {
    s[4 * c + 0] ^= static_cast<uint8_t>(w[c] >> 24);
    s[4 * c + 1] ^= static_cast<uint8_t>(w[c] >> 16);
    s[4 * c + 2] ^= static_cast<uint8_t>(w[c] >> 8);
    s[4 * c + 3] ^= static_cast<uint8_t>(w[c]);
  }
}

void shift_rows(uint8_t s[16], bool inverse) {
  // source index of every byte (r + 4c takes row r from column c + r, or c - r for the inverse)
  static constexpr uint8_t kForward[16] = {0, 5, 10, 15, 4, 9, 14, 3, 8, 13, 2, 7, 12, 1, 6, 11};
  static constexpr uint8_t kInverse[16] = {0, 13, 10, 7, 4, 1, 14, 11, 8, 5, 2, 15, 12, 9, 6, 3};
  const uint8_t* from = inverse ? kInverse : kForward;
  uint8_t t[16];
  for (int i = 0; i < 16; ++i) t[i] = s[from[i]];
  std::memcpy(s, t, 16);
}

void mix_columns(uint8_t s[16], bool inverse) {
  const MulTables& m = kMul;
  for (int c = 0; c < 4; ++c) {
    uint8_t* col = s + 4 * c;
    const uint8_t a0 = col[0], a1 = col[1], a2 = col[2], a3 = col[3];
    if (!inverse) {
      col[0] = static_cast<uint8_t>(m.m2[a0] ^ m.m3[a1] ^ a2 ^ a3);
      col[1] = static_cast<uint8_t>(a0 ^ m.m2[a1] ^ m.m3[a2] ^ a3);
      col[2] = static_cast<uint8_t>(a0 ^ a1 ^ m.m2[a2] ^ m.m3[a3]);
      col[3] = static_cast<uint8_t>(m.m3[a0] ^ a1 ^ a2 ^ m.m2[a3]);
    } else {
      col[0] = static_cast<uint8_t>(m.m14[a0] ^ m.m11[a1] ^ m.m13[a2] ^ m.m9[a3]);
      col[1] = static_cast<uint8_t>(m.m9[a0] ^ m.m14[a1] ^ m.m11[a2] ^ m.m13[a3]);
      col[2] = static_cast<uint8_t>(m.m13[a0] ^ m.m9[a1] ^ m.m14[a2] ^ m.m11[a3]);
      col[3] = static_cast<uint8_t>(m.m11[a0] ^ m.m13[a1] ^ m.m9[a2] ^ m.m14[a3]);
    }
  }
}

inline uint32_t sub_word(uint32_t w) {
  return (static_cast<uint32_t>(kSbox[w >> 24]) << 24) | (static_cast<uint32_t>(kSbox[(w >> 16) & 0xff]) << 16) |
         (static_cast<uint32_t>(kSbox[(w >> 8) & 0xff]) << 8) | kSbox[w & 0xff];
}

}  // namespace

void aes128_expand_key(const uint8_t key[16], Aes128KeySchedule* schedule) {
  uint32_t* w = schedule->words;
  for (int i = 0; i < 4; ++i)
    w[i] = (static_cast<uint32_t>(key[4 * i]) << 24) | (static_cast<uint32_t>(key[4 * i + 1]) << 16) |
           (static_cast<uint32_t>(key[4 * i + 2]) << 8) | key[4 * i + 3];
  uint8_t rcon = 1;
  for (int i = 4; i < 44; ++i) {
    uint32_t t = w[i - 1];
    if (i % 4 == 0) {
      t = sub_word((t << 8) | (t >> 24)) ^ (static_cast<uint32_t>(rcon) << 24);
      rcon = xtime(rcon);
    }
    w[i] = w[i - 4] ^ t;
  }
}

void aes128_encrypt_block(const Aes128KeySchedule* schedule, const uint8_t in[16], uint8_t out[16]) {
  uint8_t s[16];
  std::memcpy(s, in, 16);
  add_round_key(s, schedule->words);
  for (int round = 1; round <= 10; ++round) {
    for (auto& b : s) b = kSbox[b];
    shift_rows(s, false);
    if (round != 10) mix_columns(s, false);
    add_round_key(s, schedule->words + 4 * round);
  }
  std::memcpy(out, s, 16);
}

void aes128_decrypt_block(const Aes128KeySchedule* schedule, const uint8_t in[16], uint8_t out[16]) {
  uint8_t s[16];
  std::memcpy(s, in, 16);
  add_round_key(s, schedule->words + 40);
  for (int round = 9; round >= 0; --round) {
    shift_rows(s, true);
    for (auto& b : s) b = kInvSbox.v[b];
    add_round_key(s, schedule->words + 4 * round);
    if (round != 0) mix_columns(s, true);
  }
  std::memcpy(out, s, 16);
}

void aes128_encrypt_blocks(const Aes128KeySchedule* schedule, uint8_t* data, size_t length) {
  for (size_t i = 0; i + 16 <= length; i += 16) aes128_encrypt_block(schedule, data + i, data + i);
}

void aes128_decrypt_blocks(const Aes128KeySchedule* schedule, uint8_t* data, size_t length) {
  for (size_t i = 0; i + 16 <= length; i += 16) aes128_decrypt_block(schedule, data + i, data + i);
}

void aes128_clear(Aes128KeySchedule* schedule) {
  volatile uint32_t* w = schedule->words;
  for (int i = 0; i < 44; ++i) w[i] = 0;
}
