// Checksums the board computes: CRC-32 (zlib's, the standard reflected 0xEDB88320 one) and MD5
// digests (OpenSSL).
#pragma once

#include "bytes.h"

#include <array>
#include <cstdint>

namespace bemu {

class Crc32 {
 public:
  void add(const uint8_t* p, size_t n);
  void add(const Bytes& b) { add(b.data(), b.size()); }
  void addText(std::string_view s) { add(reinterpret_cast<const uint8_t*>(s.data()), s.size()); }
  // One 32-bit word, most significant byte first.
  void addWord(uint32_t w);
  uint32_t value() const { return state_; }

 private:
  uint32_t state_ = 0;  // zlib's running value: already complemented
};

uint32_t crc32Of(std::string_view s);
uint32_t crc32Of(const Bytes& b);

std::array<uint8_t, 16> md5Of(const uint8_t* p, size_t n);
inline std::array<uint8_t, 16> md5Of(const Bytes& b) { return md5Of(b.data(), b.size()); }

}  // namespace bemu
