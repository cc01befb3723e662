#include "digest.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace bemu {

namespace {
struct CrcTable {
  uint32_t t[256];
  CrcTable() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
      t[i] = c;
    }
  }
};
const CrcTable& table() {
  static const CrcTable tab;
  return tab;
}
}  // namespace

void Crc32::add(const uint8_t* p, size_t n) {
  const auto& t = table().t;
  uint32_t c = state_;
  for (size_t i = 0; i < n; ++i) c = t[(c ^ p[i]) & 0xFF] ^ (c >> 8);
  state_ = c;
}

void Crc32::addWord(uint32_t w) {
  uint8_t b[4] = {uint8_t(w >> 24), uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w)};
  add(b, 4);
}

uint32_t crc32Of(std::string_view s) {
  Crc32 c;
  c.addText(s);
  return c.value();
}

std::array<uint8_t, 16> md5Of(const uint8_t* p, size_t n) {
  std::array<uint8_t, 16> out{};
  unsigned int len = 0;
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  if (!ctx) throw std::runtime_error("MD5 context");
  bool ok = EVP_DigestInit_ex(ctx, EVP_md5(), nullptr) == 1 && EVP_DigestUpdate(ctx, p, n) == 1 &&
            EVP_DigestFinal_ex(ctx, out.data(), &len) == 1 && len == 16;
  EVP_MD_CTX_free(ctx);
  if (!ok) throw std::runtime_error("MD5 digest");
  return out;
}

}  // namespace bemu
