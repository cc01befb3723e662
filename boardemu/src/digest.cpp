/*
 * Computes CRC-32 values incrementally and MD5 digests in one call.
 */
#include "digest.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <stdexcept>

namespace bemu {

void Crc32::add(const uint8_t* p, size_t n) { state_ = static_cast<uint32_t>(crc32_z(state_, p, n)); }

// 0x12345678 enters as bytes 12 34 56 78, independent of the host's byte order.
void Crc32::addWord(uint32_t w) {
  uint8_t b[4] = {uint8_t(w >> 24), uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w)};
  add(b, 4);
}

uint32_t crc32Of(std::string_view s) {
  Crc32 c;
  c.addText(s);
  return c.value();
}

uint32_t crc32Of(const Bytes& b) {
  Crc32 c;
  c.add(b);
  return c.value();
}

std::array<uint8_t, 16> md5Of(const uint8_t* p, size_t n) {
  std::array<uint8_t, 16> out{};
  unsigned int len = 0;
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  if (!ctx) throw std::runtime_error("MD5 context");
  // A failed step skips those after it; the context is freed before the throw, so it does not
  // leak.
  bool ok = EVP_DigestInit_ex(ctx, EVP_md5(), nullptr) == 1 && EVP_DigestUpdate(ctx, p, n) == 1 &&
            EVP_DigestFinal_ex(ctx, out.data(), &len) == 1 && len == 16;
  EVP_MD_CTX_free(ctx);
  if (!ok) throw std::runtime_error("MD5 digest");
  return out;
}

}  // namespace bemu
