// Reader of the canonical command stream: splits the words into header, id and arguments and
// works out the length of each command from its code and the stream version. The stream is
// outside input: every length is checked against the array and against the reader's buffers.
#include <cstring>

#include "canon_codes.h"
#include "interp_run.h"

namespace {

// Words of the command being parsed: the staged words of a cut command, then the array.
struct Words {
  const CanonStreamReader* r;
  uint64_t base;       // index in the array of the word after the staged ones
  uint64_t available;  // staged words plus array words from `base`
  uint32_t at(uint64_t i) const {
    if (i < r->staged_count) return r->staged[i];
    return r->words[base + (i - r->staged_count)];
  }
};

enum Parse { kComplete, kNeedMore, kBad };

// Works out the command at the start of `w`: its leading words and argument count.
Parse parse(const CanonStreamReader* r, const Words& w, uint32_t* version, int* lead, int64_t* count) {
  const uint32_t code = w.at(0) & 0xFFu;
  if (code > kCanonLastCode) return kBad;
  uint32_t v = r->stream_version;
  if (code == INIT_CANON) {
    // The version is the low byte of the fourth word; the rest of the read already uses it.
    if (w.available < 4) return kNeedMore;
    v = w.at(3) & 0xFFu;
  }
  *version = v;
  *lead = (v >= kCanonIdWordVersion && code != CANON_CMD_PADDING) ? 2 : 1;
  int64_t n = kCanonArguments.fixed(code, v);
  if (n == kCanonSelfCounted) {
    // Self-counted codes read their length from the third or fourth word of the command.
    const uint64_t pos = canon_length_word_index(code);
    if (w.available <= pos) return kNeedMore;
    n = canon_self_counted_arguments(code, static_cast<int32_t>(w.at(pos)));
  }
  if (n < 0 || n > kCanonPendingWords) return kBad;
  *count = n;
  return kComplete;
}

int bad_stream(CanonStreamReader* r) {
  r->argument_count = -1;
  r->code = kCanonBadCode;
  r->staged_count = 0;
  r->pending = 0;
  return kReadBad;
}

}  // namespace

void canon_reader_reset(CanonStreamReader* r) {
  const bool owned = r->owned;
  const uint32_t* words = r->words;
  std::memset(r, 0, sizeof(*r));
  r->stream_version = 2;
  // the owner frees an owned array; the flag travels with the pointer until then
  r->words = words;
  r->owned = owned;
}

void canon_reader_attach(CanonStreamReader* r, const uint32_t* words, uint32_t count) {
  r->words = words;
  r->word_count = count;
  r->position = 0;
  if (r->argument_count == -1) {
    // A reader stuck on a bad stream starts afresh with the new array.
    r->argument_count = 0;
    r->staged_count = 0;
    r->pending = 0;
    r->id_missing = 0;
    r->missing_words = 0;
  }
}

int canon_reader_next(CanonStreamReader* r, CanonCmdView* view) {
  if (r->position == r->word_count) return kReadEnd;
  if (r->position > r->word_count || r->argument_count == -1) return kReadStuck;
  if (r->pending && r->position != 0) return kReadStuck;  // a cut command continues only at an array start

  Words w{r, r->position, static_cast<uint64_t>(r->staged_count) + (r->word_count - r->position)};
  uint32_t version = r->stream_version;
  int lead = 1;
  int64_t count = 0;
  const Parse p = parse(r, w, &version, &lead, &count);
  if (p == kBad) return bad_stream(r);
  const uint32_t header = w.at(0);
  const uint32_t code = header & 0xFFu;
  const uint64_t total = static_cast<uint64_t>(lead) + static_cast<uint64_t>(count);

  if (p == kNeedMore || w.available < total) {
    // Cut command: keep its words until the next array brings the rest.
    const uint64_t from_array = r->word_count - r->position;
    for (uint64_t i = 0; i < from_array; ++i) r->staged[r->staged_count++] = r->words[r->position + i];
    r->command_start = r->position;
    r->position = r->word_count;
    r->code = code;
    r->pending = 1;
    const bool has_id = version >= kCanonIdWordVersion && code != CANON_CMD_PADDING;
    r->id_missing = has_id && r->staged_count < 2;
    if (p == kComplete) {
      const uint64_t args_present = r->staged_count > static_cast<uint32_t>(lead) ? r->staged_count - lead : 0;
      r->missing_words = static_cast<uint32_t>(count - static_cast<int64_t>(args_present)) + (r->id_missing ? 1 : 0);
    }
    if (has_id && !r->id_missing) {
      r->line = static_cast<int32_t>(header >> 8);
      r->id = r->staged[1];
    }
    return kReadEnd;
  }

  // Complete command.
  r->stream_version = static_cast<uint8_t>(version);
  r->code = code;
  if (version >= kCanonIdWordVersion) {
    r->line = static_cast<int32_t>(header >> 8);
    if (code != CANON_CMD_PADDING) r->id = w.at(1);
  }
  r->argument_count = static_cast<int32_t>(count);
  if (r->staged_count == 0) {
    r->command_start = r->position;
    r->arguments = reinterpret_cast<const int32_t*>(r->words + r->position + lead);
    r->position = static_cast<uint32_t>(r->position + total);
  } else {
    for (int64_t i = 0; i < count; ++i) r->pending_words[i] = static_cast<int32_t>(w.at(lead + i));
    r->arguments = r->pending_words;
    r->position = static_cast<uint32_t>(total - r->staged_count);
    r->command_start = 0;
    r->staged_count = 0;
    r->pending = 0;
    r->id_missing = 0;
    r->missing_words = 0;
  }
  view->code = static_cast<int32_t>(code);
  view->line = r->line;
  view->id = r->id;
  view->argument_count = r->argument_count;
  view->arguments = r->arguments;
  return kReadCommand;
}
