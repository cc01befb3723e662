#pragma once
// Shared helpers of the canon-layer tests: a canon state bound to recording callbacks, and a
// reader that splits the stream into commands.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "canon.h"

struct StreamCommand {
  uint32_t code;
  uint32_t line;
  uint32_t id;
  std::vector<int32_t> args;
  uint64_t offset;  // word offset of the header
};

// Argument words of the command whose arguments start at `rest` (`available` words), read from
// the library's own table; -1 when a self-counted command is cut before its length word.
inline int canon_arg_count(uint32_t code, const uint32_t* rest, uint64_t available) {
  const int fixed = kCanonArguments.fixed(code, kCanonStreamVersion);
  if (fixed != kCanonSelfCounted || code > kCanonLastCode) return fixed;
  const uint64_t at = canon_length_word_index(code) - 2;  // header and id come before `rest`
  if (available <= at) return -1;
  return static_cast<int>(canon_self_counted_arguments(code, static_cast<int32_t>(rest[at])));
}

// Splits words into commands; padding words are counted in `padding`.
inline std::vector<StreamCommand> decode_stream(const uint32_t* w, uint64_t n, uint64_t* padding = nullptr) {
  std::vector<StreamCommand> out;
  uint64_t pad = 0;
  for (uint64_t i = 0; i < n;) {
    if (w[i] == 0) {
      ++pad;
      ++i;
      continue;
    }
    StreamCommand c{w[i] & 0xFF, w[i] >> 8, i + 1 < n ? w[i + 1] : 0, {}, i};
    int args = canon_arg_count(c.code, w + i + 2, n - i - 2);
    EXPECT_GE(args, 0);
    EXPECT_LE(i + 2 + args, n) << "command cut at offset " << i;
    for (int a = 0; a < args && i + 2 + a < n; ++a) c.args.push_back(static_cast<int32_t>(w[i + 2 + a]));
    out.push_back(c);
    i += 2 + args;
  }
  if (padding) *padding = pad;
  return out;
}

inline std::vector<uint32_t> buffer_words() {
  CanonCmdBuffer* b = canon_buffer();
  if (!b) return {};
  return std::vector<uint32_t>(b->words, b->words + b->count);
}

inline std::vector<StreamCommand> buffer_commands(uint64_t* padding = nullptr) {
  auto w = buffer_words();
  return decode_stream(w.data(), w.size(), padding);
}

inline std::vector<uint32_t> codes_of(const std::vector<StreamCommand>& cmds) {
  std::vector<uint32_t> codes;
  for (const auto& c : cmds) codes.push_back(c.code);
  return codes;
}

// A canon state of its own with a tool table, recording its texts, errors and runtime-data calls.
class CanonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(canon_buffer_create(), 0);
    cs = canon_state_create();
    ASSERT_NE(cs, nullptr);
    tools.assign(kToolTableSize, ToolTableEntry{});
    for (auto& t : tools) t.tool_type = -1;
    cs->user = this;
    cs->message = [](void* user, const char* text) {
      static_cast<CanonTest*>(user)->texts.emplace_back(text);
      return 0;
    };
    cs->error_callback = [](void* user, int32_t code) { static_cast<CanonTest*>(user)->errors.push_back(code); };
    cs->runtime_data_callback = [](void* user, uint32_t code, const double* values) {
      auto* self = static_cast<CanonTest*>(user);
      self->data_calls.push_back({code, values != nullptr});
    };
  }
  void TearDown() override {
    canon_state_destroy(cs);
    canon_release_buffers();
  }
  void bind_tools(int32_t pockets) {
    cs->tool_table = tools.data();
    cs->settings.max_tools = pockets;
  }
  bool traced(const std::string& needle) const {
    for (const auto& t : texts)
      if (t.find(needle) != std::string::npos) return true;
    return false;
  }

  CanonState* cs = nullptr;
  std::vector<ToolTableEntry> tools;
  std::vector<std::string> texts;
  std::vector<int32_t> errors;
  std::vector<std::pair<uint32_t, bool>> data_calls;
};
