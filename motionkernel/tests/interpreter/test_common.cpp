// Hash, random numbers, block cipher and bounded texts.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "mk_aes128.h"
#include "mk_hash.h"
#include "mk_random.h"
#include "mk_text.h"
#include "named_params.h"

namespace {

// Pins small shared helpers to exact results: a 32-bit hash and a seeded random sequence against
// fixed numbers, a block cipher against known vectors in both directions, and text copying against
// a tiny buffer. The tests do not depend on one another. The cipher vectors are written as hex
// strings and decoded by a helper, and the random test reseeds the generator before it draws.
TEST(Murmur3, ReferenceValues) {
  struct Case {
    // Strings built with an explicit length keep embedded zero bytes, so the four-zero case is
    // hashed as 4 bytes and not as an empty text.
    std::string data;
    uint32_t seed;
    uint32_t hash;
  } cases[] = {
      {"", 0, 0},
      {"", 1, 0x514E28B7},
      {"", 0xFFFFFFFF, 0x81F16F39},
      {std::string("\xff\xff\xff\xff", 4), 0, 0x76293B50},
      {std::string("\x21\x43\x65\x87", 4), 0, 0xF55B516B},
      {std::string("\x21\x43\x65\x87", 4), 0x5082EDEE, 0x2362F9DE},
      {std::string("\x21\x43\x65", 3), 0, 0x7E4A8634},
      {std::string("\x21\x43", 2), 0, 0xA0F7B07A},
      {std::string("\x21", 1), 0, 0x72661CF4},
      {std::string("\0\0\0\0", 4), 0, 0x2362F9DE},
      {"Hello, world!", 1234, 0xFAF6CDB3},
      {"The quick brown fox jumps over the lazy dog", 0, 0x2E4FF723},
  };
  for (const auto& c : cases) EXPECT_EQ(murmur3_32(c.data.data(), c.data.size(), c.seed), c.hash) << c.data;
  EXPECT_EQ(named_param_hash("depth"), murmur3_32("depth", 5, 104729));
}

TEST(Random, RangeFitsFifteenBitsAndBytesCoverEveryValue) {
  mk_srand(1);
  const int first[5] = {41, 18467, 6334, 26500, 19169};
  for (int v : first) EXPECT_EQ(mk_rand(), v);
  int highest = 0;
  for (int i = 0; i < 100000; ++i) {
    int r = mk_rand();
    ASSERT_GE(r, 0);
    ASSERT_LE(r, kMkRandMax);
    highest = std::max(highest, r);
  }
  // 0 to 32511 is 32512 numbers, exactly 127 for each of the 256 byte values.
  EXPECT_GT(highest, 32500) << "the redraw limit of 32511 lies inside the range";
  std::set<int> bytes;
  for (int i = 0; i < 20000; ++i) bytes.insert(mk_random_byte());
  EXPECT_EQ(bytes.size(), 256u);
  EXPECT_TRUE(mk_random_seeded()) << "seeded once when the library loaded";
}

// Decodes two digits at a time, so "0a1" gives the single byte 0x0a and the odd digit is dropped.
std::vector<uint8_t> hex(const char* text) {
  std::vector<uint8_t> out;
  for (size_t i = 0; text[i] && text[i + 1]; i += 2)
    out.push_back(static_cast<uint8_t>(std::stoi(std::string(text + i, 2), nullptr, 16)));
  return out;
}

TEST(Aes128, WithoutAKeyNothingIsEnciphered) {
  Aes128KeySchedule ks{};
  uint8_t block[16] = {};
  EXPECT_FALSE(aes128_encrypt_block(&ks, block, block));
  EXPECT_FALSE(aes128_decrypt_blocks(&ks, block, sizeof(block)));
}

TEST(Aes128, PublishedVectorsBothWays) {
  struct Case {
    const char* key;
    const char* plain;
    const char* cipher;
  } cases[] = {
      {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {"2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734", "3925841d02dc09fbdc118597196a0b32"},
  };
  for (const auto& c : cases) {
    Aes128KeySchedule ks{};
    ASSERT_TRUE(aes128_expand_key(hex(c.key).data(), &ks));
    auto plain = hex(c.plain);
    uint8_t out[16];
    EXPECT_TRUE(aes128_encrypt_block(&ks, plain.data(), out));
    EXPECT_EQ(std::vector<uint8_t>(out, out + 16), hex(c.cipher));
    // Source and destination are the same buffer, so this also covers decrypting in place.
    EXPECT_TRUE(aes128_decrypt_block(&ks, out, out));
    EXPECT_EQ(std::vector<uint8_t>(out, out + 16), plain);
    aes128_clear(&ks);
  }
}

TEST(Text, EveryBufferIsBoundedAndTerminated) {
  char small[8];
  EXPECT_EQ(mk_copy_text(small, sizeof(small), "a long text"), 7u);
  EXPECT_STREQ(small, "a long ");
  EXPECT_EQ(mk_copy_text(small, sizeof(small), nullptr), 0u);
  EXPECT_STREQ(small, "");
  // The full text "12345-xyz" has 9 characters; the result counts the 7 stored, where snprintf
  // would return 9.
  EXPECT_EQ(mk_format(small, sizeof(small), "%d-%s", 12345, "xyz"), 7u);
  EXPECT_STREQ(small, "12345-x");
}

}  // namespace
