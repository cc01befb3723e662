// What the board answers to one request, and what the transport does with the answer.
#pragma once

#include "bytes.h"

#include <optional>
#include <string>
#include <vector>

namespace bemu {

struct Reply {
  Bytes payload;
  bool silent = false;
  std::string command;  // for the record
  std::string symbol;   // R and W: the symbol the request addressed (for the record)
  bool refused = false;
  // transport faults
  int delayMs = 0;
  int slowBytesMs = 0;
  bool badChecksum = false;
  std::optional<uint8_t> lengthByte;
  int missingBytes = 0;
  Bytes junkBefore, trailing;
  bool secondFrame = false;
  bool dropBefore = false, dropMidFrame = false;
  bool noContinuationWait = false;
  int chainBreakAfter = -1;
  // after the answer has gone out
  bool rebootAfter = false;
  int rebootMode = 2;
  std::vector<std::string> firedFaults;

  // A refusal: '?' and a reason, for example "?r:index".
  Reply& refuse(const std::string& text) {
    payload.assign(text.begin(), text.end());
    refused = true;
    return *this;
  }
};

}  // namespace bemu
