// The board emulator's board port: any bytes as what a client sends, in two pieces, to a board in the mode the first
// byte picks (2 boot loader, otherwise the application).
#include "boardemu/inprocess.h"

#include <cstddef>
#include <cstdint>
#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  bemu::Options options;
  options.mode = data[0] % 2 == 0 ? 2 : 3;
  options.controlOff = true;
  options.udpOff = true;
  bemu::InProcessBoard board(options);
  const size_t half = (size - 1) / 2;
  board.boardBytes(data + 1, half);
  board.boardBytes(data + 1 + half, size - 1 - half);
  return 0;
}
