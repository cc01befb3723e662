#pragma once
// AES-128 block cipher (FIPS-197): key schedule of 44 words, one 16-byte block at a time.
#include <cstddef>
#include <cstdint>

struct Aes128KeySchedule {
  uint32_t words[44];
};

void aes128_expand_key(const uint8_t key[16], Aes128KeySchedule* schedule);
void aes128_encrypt_block(const Aes128KeySchedule* schedule, const uint8_t in[16], uint8_t out[16]);
void aes128_decrypt_block(const Aes128KeySchedule* schedule, const uint8_t in[16], uint8_t out[16]);

// Every whole 16-byte block of data, each on its own, in place (length rounded down to 16).
void aes128_encrypt_blocks(const Aes128KeySchedule* schedule, uint8_t* data, size_t length);
void aes128_decrypt_blocks(const Aes128KeySchedule* schedule, uint8_t* data, size_t length);

// Overwrites the schedule with zeros (when a file closes).
void aes128_clear(Aes128KeySchedule* schedule);
