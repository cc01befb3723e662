// Small byte helpers shared by the emulator: big-endian fields, hexadecimal text, clocks.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bemu {

using Bytes = std::vector<uint8_t>;

// Appends the low `width` bytes, highest first. Bytes above them are dropped without a sign:
// 0x12345 with width 2 gives 23 45.
inline void putBE(Bytes& out, uint64_t value, int width) {
  for (int i = width - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The caller must make sure `width` bytes can be read at `p`. Beyond 8 bytes the earliest ones are
// shifted out of the result.
inline uint64_t getBE(const uint8_t* p, int width) {
  uint64_t v = 0;
  for (int i = 0; i < width; ++i) v = (v << 8) | p[i];
  return v;
}

inline void putText(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

inline std::string toHex(const uint8_t* p, size_t n) {
  static const char* digits = "0123456789ABCDEF";
  std::string s;
  s.reserve(n * 2);
  for (size_t i = 0; i < n; ++i) {
    s.push_back(digits[p[i] >> 4]);
    s.push_back(digits[p[i] & 15]);
  }
  return s;
}
inline std::string toHex(const Bytes& b) { return toHex(b.data(), b.size()); }

// Parses pairs of hexadecimal digits (either case, blanks ignored); false on anything else.
inline bool fromHex(std::string_view text, Bytes& out) {
  out.clear();
  // The high digit waiting for its partner, -1 when there is none. Blanks leave it alone, so "1 2"
  // still gives 0x12.
  int hi = -1;
  for (char c : text) {
    int v;
    if (c >= '0' && c <= '9')
      v = c - '0';
    else if (c >= 'a' && c <= 'f')
      v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      v = c - 'A' + 10;
    else if (c == ' ' || c == ':' || c == '-')
      continue;
    else
      return false;
    if (hi < 0)
      hi = v;
    else {
      out.push_back(static_cast<uint8_t>(hi * 16 + v));
      hi = -1;
    }
  }
  // An odd number of digits leaves one waiting and fails. Empty text succeeds with no bytes.
  return hi < 0;
}

// Sign extension of the low `bits` bits of a value.
inline int64_t signExtend(uint64_t v, int bits) {
  if (bits >= 64) return static_cast<int64_t>(v);
  uint64_t m = uint64_t(1) << (bits - 1);
  v &= (uint64_t(1) << bits) - 1;
  // Flipping the sign bit and subtracting it extends the sign: for 8 bits, 0xFF becomes 0x7F -
  // 0x80 = -1, while 0x7F becomes 0xFF - 0x80 = 127.
  return static_cast<int64_t>((v ^ m) - m);
}

// Monotonic milliseconds.
inline int64_t monoMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
inline int64_t monoUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace bemu
