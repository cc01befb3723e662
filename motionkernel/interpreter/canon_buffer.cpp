// The stream buffer, program-block padding, the user text lists and the stream file.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "canon.h"
#include "mk_file.h"

namespace {

// Holds one growing array of 32-bit command words for the whole process, plus two lists of user
// texts that commands refer to by number. canon_buffer_create must come first, because appending
// without a buffer reports an error. Words then go in through canon_append_word or
// canon_append_words, canon_pad_to_block rounds the stream up to whole blocks, and
// canon_buffer_write_file stores it. A reset empties the words but keeps the texts, which
// canon_release_buffers frees along with the buffer.
CanonCmdBuffer* g_buffer = nullptr;
uint64_t g_word_limit = kCanonBufferDefaultLimit;

struct UserTextList {
  char** items;
  uint32_t count;
  uint32_t capacity;
};

UserTextList g_messages{};
UserTextList g_media_paths{};
uint64_t g_text_bytes = 0;  // shared by both lists: text length + 9 per text

void free_list(UserTextList* list) {
  for (uint32_t i = 0; i < list->count; ++i) std::free(list->items[i]);
  std::free(list->items);
  *list = UserTextList{};
}

// Copies the text and returns its 1-based number, so 0 is free to mean failure. A null text is
// stored as an empty one. The text "abc" costs 12 bytes of the limit that both lists share.
uint32_t store_text(UserTextList* list, const char* text) {
  if (!text) text = "";
  size_t length = std::strlen(text);
  if (g_text_bytes + length + 9 > kUserTextByteLimit) return 0;
  if (list->count == list->capacity) {
    uint32_t grown = list->capacity ? list->capacity * 2 : 16;
    // The result goes to a local first, so a failed realloc leaves the old list and its count
    // usable.
    auto* items = static_cast<char**>(std::realloc(list->items, sizeof(char*) * grown));
    if (!items) return 0;
    list->items = items;
    list->capacity = grown;
  }
  char* copy = static_cast<char*>(std::malloc(length + 1));
  if (!copy) return 0;
  std::memcpy(copy, text, length + 1);
  list->items[list->count++] = copy;
  g_text_bytes += length + 9;
  return list->count;
}

const char* list_item(const UserTextList* list, uint32_t n) {
  if (n == 0 || n > list->count) return nullptr;
  return list->items[n - 1];
}

}  // namespace

CanonCmdBuffer* canon_buffer() { return g_buffer; }

// The old words are freed before the new block is requested, so a failure leaves an empty buffer
// with capacity 0, which canon_append_word can still grow. The limit given here lasts until the
// next reset or canon_buffer_set_limit.
int canon_buffer_reset_with(uint64_t initial_words, uint64_t max_words) {
  if (!g_buffer) return 1;
  std::free(g_buffer->words);
  g_buffer->words = nullptr;
  g_buffer->count = 0;
  g_buffer->capacity = 0;
  g_buffer->max_capacity = max_words;
  if (initial_words > max_words) initial_words = max_words;
  g_buffer->words = static_cast<uint32_t*>(std::malloc(initial_words * sizeof(uint32_t)));
  if (!g_buffer->words) return 1;
  g_buffer->capacity = initial_words;
  return 0;
}

int canon_buffer_reset() { return canon_buffer_reset_with(kCanonBufferInitialWords, g_word_limit); }

// Zero selects the default. Words already stored above a lower limit stay, but further appends
// fail.
void canon_buffer_set_limit(uint64_t words) {
  g_word_limit = words ? words : kCanonBufferDefaultLimit;
  if (g_buffer) g_buffer->max_capacity = g_word_limit;
}

int canon_buffer_create() {
  if (!g_buffer) {
    g_buffer = static_cast<CanonCmdBuffer*>(std::calloc(1, sizeof(CanonCmdBuffer)));
    if (!g_buffer) return 1;
  }
  return canon_buffer_reset();
}

void canon_release_buffers() {
  if (g_buffer) {
    std::free(g_buffer->words);
    std::free(g_buffer);
    g_buffer = nullptr;
  }
  free_list(&g_messages);
  free_list(&g_media_paths);
  g_text_bytes = 0;
}

bool canon_append_word(CanonState* cs, uint32_t word) {
  if (!g_buffer) {
    canon_report_error(cs, CANON_ERROR_BUFFER_FULL);
    return false;
  }
  if (g_buffer->count >= g_buffer->max_capacity) {  // a limit set below the words already allocated
    canon_report_error(cs, CANON_ERROR_BUFFER_FULL);
    return false;
  }
  if (g_buffer->count == g_buffer->capacity) {
    // Capacity doubles up to the limit: with a limit of 1500, a full buffer of 1024 words grows to
    // 1500, not 2048.
    uint64_t grown = g_buffer->capacity ? g_buffer->capacity * 2 : 1024;
    if (grown > g_buffer->max_capacity) grown = g_buffer->max_capacity;
    uint32_t* words = nullptr;
    if (grown > g_buffer->capacity)
      words = static_cast<uint32_t*>(std::realloc(g_buffer->words, grown * sizeof(uint32_t)));
    if (!words) {
      canon_report_error(cs, CANON_ERROR_BUFFER_FULL);
      return false;
    }
    g_buffer->words = words;
    g_buffer->capacity = grown;
  }
  g_buffer->words[g_buffer->count++] = word;
  return true;
}

bool canon_append_words(CanonState* cs, const uint32_t* words, uint32_t n) {
  // Room for all of them: one copy instead of a grow check per word.
  if (g_buffer && g_buffer->count + n <= g_buffer->capacity && g_buffer->count + n <= g_buffer->max_capacity) {
    std::memcpy(g_buffer->words + g_buffer->count, words, n * sizeof(uint32_t));
    g_buffer->count += n;
    return true;
  }
  bool stored = true;
  // The append stands before "&& stored" so that it still runs after an earlier failure. Words
  // that fit stay in the stream even when the result is false.
  for (uint32_t i = 0; i < n; ++i) stored = canon_append_word(cs, words[i]) && stored;
  return stored;
}

void canon_pad_to_block(CanonState* cs, uint32_t n) {
  if (n > 0) {
    cs->message_buffer[0] = '\0';
    cs->trace_buffer[0] = '\0';
    for (uint32_t i = 0; i < n; ++i) canon_append_word(cs, 0);
  }
  const uint32_t bs = cs->settings.block_size;
  if (bs == 0 || !g_buffer) return;  // no program blocks to align to
  const uint64_t offset = g_buffer->count;
  const uint64_t r = offset % bs;
  // With 130 words and a block size of 128, r is 2, so 126 zeros bring the count to 256. A count
  // already on a block boundary gets no filling.
  if (r != 0) {
    const uint64_t fill = bs - r;
    for (uint64_t i = 0; i < fill; ++i) canon_append_word(cs, 0);
    canon_message_printf(cs,
                         "Debug: Canon buffer filled to align program blocks: initial offset = %u; filled long cnt = "
                         "%u; final offset %u\n",
                         static_cast<unsigned>(offset), static_cast<unsigned>(fill),
                         static_cast<unsigned>(g_buffer->count));
  } else {
    canon_message_printf(cs, "Debug: no need to fill Canon buffer to align program blocks. Final offset %u",
                         static_cast<unsigned>(offset));
  }
}

int canon_buffer_write_file(const char* path) {
  if (!path || !*path) return 1;
  const bool ok = mk_write_replacing(path, [](FILE* f) {
    if (!g_buffer) return true;
    // Words leave as little-endian whatever the host order.
    uint8_t chunk[4096];
    uint64_t i = 0;
    // Each pass packs up to 1024 words into the chunk, and the inner loop advances i. The word
    // 0x12345678 leaves as 78 56 34 12. Without a buffer the file is written empty and counts as
    // success.
    while (i < g_buffer->count) {
      size_t n = 0;
      for (; n + 4 <= sizeof(chunk) && i < g_buffer->count; ++i, n += 4) {
        uint32_t w = g_buffer->words[i];
        chunk[n] = static_cast<uint8_t>(w);
        chunk[n + 1] = static_cast<uint8_t>(w >> 8);
        chunk[n + 2] = static_cast<uint8_t>(w >> 16);
        chunk[n + 3] = static_cast<uint8_t>(w >> 24);
      }
      if (std::fwrite(chunk, 1, n, f) != n) return false;
    }
    return true;
  });
  return ok ? 0 : 1;
}

uint32_t canon_store_user_message(const char* text) { return store_text(&g_messages, text); }
uint32_t canon_store_user_media_path(const char* text) { return store_text(&g_media_paths, text); }
const char* canon_user_message(uint32_t n) { return list_item(&g_messages, n); }
const char* canon_user_media_path(uint32_t n) { return list_item(&g_media_paths, n); }
