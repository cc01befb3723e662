// The board emulator's control channel: any bytes as request lines (one JSON object a line); every line must get a
// reply line, and the emulator must keep answering.
#include "boardemu/inprocess.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bemu::Options options;
  options.udpOff = true;
  bemu::InProcessBoard board(options);
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    if (board.controlLine(line).empty()) __builtin_trap();
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  if (board.controlLine(R"({"cmd":"status"})").find("\"ok\":true") == std::string::npos) __builtin_trap();
  return 0;
}
