#pragma once
// AES-128 of the enciphered program files through OpenSSL: the file format fixes every 16-byte
// block enciphered on its own with the same key (ECB, no padding), so that is the mode used.
#include <cstddef>
#include <cstdint>

struct evp_cipher_ctx_st;

// One key ready for both directions. A zeroed schedule holds no key; aes128_clear releases it.
// Not copyable by value once a key is set (it owns the two cipher contexts).
struct Aes128KeySchedule {
  evp_cipher_ctx_st* encrypt;
  evp_cipher_ctx_st* decrypt;
};

// Sets the key (releasing any former one). false when the cipher contexts cannot be made.
bool aes128_expand_key(const uint8_t key[16], Aes128KeySchedule* schedule);
// One 16-byte block; in and out may be the same. false without a key or when the cipher fails.
bool aes128_encrypt_block(const Aes128KeySchedule* schedule, const uint8_t in[16], uint8_t out[16]);
bool aes128_decrypt_block(const Aes128KeySchedule* schedule, const uint8_t in[16], uint8_t out[16]);

// Every whole 16-byte block of data, each on its own, in place (length rounded down to 16).
bool aes128_encrypt_blocks(const Aes128KeySchedule* schedule, uint8_t* data, size_t length);
bool aes128_decrypt_blocks(const Aes128KeySchedule* schedule, uint8_t* data, size_t length);

// Releases the key (when a file closes); the schedule is zeroed again.
void aes128_clear(Aes128KeySchedule* schedule);
