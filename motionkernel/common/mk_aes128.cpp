/*
 * Encrypts and decrypts 16-byte blocks with AES-128 in ECB mode through OpenSSL's EVP interface.
 * Expanding a key stores one ready context per direction in the schedule, and the block calls
 * reuse the matching one. Clearing frees both, after which block calls return false until a key is
 * expanded again.
 */
#include "mk_aes128.h"

#include <openssl/evp.h>

#include <climits>

namespace {

EVP_CIPHER_CTX* make_context(const uint8_t key[16], bool encrypt) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  if (!ctx) return nullptr;
  if (EVP_CipherInit_ex(ctx, EVP_aes_128_ecb(), nullptr, key, nullptr, encrypt ? 1 : 0) != 1 ||
      EVP_CIPHER_CTX_set_padding(ctx, 0) != 1) {
    EVP_CIPHER_CTX_free(ctx);
    return nullptr;
  }
  return ctx;
}

// ECB without padding turns n whole blocks into n blocks at once; no final step holds anything back.
bool run(EVP_CIPHER_CTX* ctx, const uint8_t* in, uint8_t* out, size_t length) {
  // Rounds down to whole blocks: 40 becomes 32, and the last 8 bytes are neither read nor written.
  length &= ~size_t{15};
  if (!ctx || length > static_cast<size_t>(INT_MAX)) return false;
  if (length == 0) return true;
  int written = 0;
  return EVP_CipherUpdate(ctx, out, &written, in, static_cast<int>(length)) == 1 &&
         static_cast<size_t>(written) == length;
}

}  // namespace

bool aes128_expand_key(const uint8_t key[16], Aes128KeySchedule* schedule) {
  // Frees contexts of an earlier key, so both pointers must be null or live on entry.
  aes128_clear(schedule);
  schedule->encrypt = make_context(key, true);
  schedule->decrypt = make_context(key, false);
  if (schedule->encrypt && schedule->decrypt) return true;
  // One direction may have succeeded; a failed expansion leaves both null.
  aes128_clear(schedule);
  return false;
}

bool aes128_encrypt_block(const Aes128KeySchedule* schedule, const uint8_t in[16], uint8_t out[16]) {
  return run(schedule->encrypt, in, out, 16);
}

bool aes128_decrypt_block(const Aes128KeySchedule* schedule, const uint8_t in[16], uint8_t out[16]) {
  return run(schedule->decrypt, in, out, 16);
}

bool aes128_encrypt_blocks(const Aes128KeySchedule* schedule, uint8_t* data, size_t length) {
  return run(schedule->encrypt, data, data, length);
}

bool aes128_decrypt_blocks(const Aes128KeySchedule* schedule, uint8_t* data, size_t length) {
  return run(schedule->decrypt, data, data, length);
}

void aes128_clear(Aes128KeySchedule* schedule) {
  EVP_CIPHER_CTX_free(schedule->encrypt);  // wipes the key material as it frees
  EVP_CIPHER_CTX_free(schedule->decrypt);
  // Null pointers make a repeated clear harmless.
  schedule->encrypt = schedule->decrypt = nullptr;
}
