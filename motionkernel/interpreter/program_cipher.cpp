// Writing enciphered program files: every line becomes a record of a 16-byte header block and its
// normalised text in 16-byte blocks, each block AES-128 on its own.
#include <cstdio>
#include <cstring>
#include <string>

#include "compiler.h"
#include "gcode.h"
#include "mk_file.h"
#include "mk_random.h"
#include "program.h"

namespace {

constexpr size_t kMaxStoredText = 250;

bool ends_with(const char* name, const char* ext) {
  const size_t n = std::strlen(name);
  return n >= 4 && std::strcmp(name + n - 4, ext) == 0;
}

void put_le32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// One record: header (kind 1, record number, length) and the text blocks.
bool write_record(FILE* out, const Aes128KeySchedule* ks, uint32_t number, const char* text, size_t length) {
  uint8_t block[16] = {};
  block[0] = 1;
  put_le32(block + 8, number);
  put_le32(block + 12, static_cast<uint32_t>(length));
  if (!aes128_encrypt_block(ks, block, block) || std::fwrite(block, 1, 16, out) != 16) return false;
  if (length == 0) return true;
  uint8_t data[kLineBuffer] = {};
  std::memcpy(data, text, length);
  const size_t rounded = (length + 15) & ~size_t{15};
  return aes128_encrypt_blocks(ks, data, rounded) && std::fwrite(data, 1, rounded, out) == rounded;
}

}  // namespace

int program_encrypt_file(InterpreterState* st, const char* source, const uint8_t* key, const char* destination) {
  if (!st || !source || !destination || !destination[0]) return -1;
  if (!key) {
    if (!ends_with(destination, ".ngx") && !ends_with(destination, ".ngy")) return -1;
    key = st->settings.program_key;
  }
  FILE* in = std::fopen(source, "r");
  if (!in) return -1;
  // Written beside the destination and renamed over it only when every line went through.
  Aes128KeySchedule ks{};
  if (!aes128_expand_key(key, &ks)) {
    std::fclose(in);
    return -1;
  }
  const bool ok = mk_write_replacing(destination, [&ks, in](FILE* out) {
    mk_random_seed_once();
    uint32_t records = 0;
    char piece[kLineBuffer];
    while (std::fgets(piece, sizeof(piece), in)) {
      int r;
      do {
        r = mk_rand();
      } while (r >= 32765);
      size_t n = std::strlen(piece);
      while (n > 0 && (piece[n - 1] == '\n' || piece[n - 1] == '\r')) piece[--n] = '\0';
      if (gcode_normalize_line(piece) != 0) return false;
      const size_t length = std::strlen(piece);
      if (length > kMaxStoredText) return false;
      char text[kLineBuffer];
      const size_t blanks = static_cast<size_t>(r % 5);
      std::memset(text, ' ', blanks);
      std::memcpy(text + blanks, piece, length);
      if (!write_record(out, &ks, ++records, text, blanks + length)) return false;
    }
    return std::ferror(in) == 0;
  });
  std::fclose(in);
  aes128_clear(&ks);
  return ok ? 0 : -1;
}
