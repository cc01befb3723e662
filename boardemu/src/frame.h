// Board frames: start byte 0xAA, length byte, payload with every 0xAA doubled, weighted checksum.
#pragma once

#include "bytes.h"

#include <optional>

namespace bemu {

constexpr uint8_t kStart = 0xAA;
constexpr size_t kPacket = 200;        // largest payload of one frame
constexpr uint8_t kPartLength = 0xFF;  // a full packet with more frames to follow

// Checksum over the bytes as they travel (start byte .. last payload byte, doubled bytes included).
uint8_t frameChecksum(const uint8_t* raw, size_t n);
inline uint8_t frameChecksum(const Bytes& raw) { return frameChecksum(raw.data(), raw.size()); }

// One frame. `part` writes the length byte 0xFF (only for a payload of exactly 200 bytes).
// `lengthOverride` puts another length byte on the wire (fault injection); `badChecksum`
// flips the checksum.
Bytes encodeFrame(const uint8_t* payload, size_t n, bool part, std::optional<uint8_t> lengthOverride = {},
                  bool badChecksum = false);
inline Bytes encodeFrame(const Bytes& payload, bool part = false) {
  return encodeFrame(payload.data(), payload.size(), part);
}

// Cuts an answer payload into the frames of a chain: 200-byte frames with the length byte 0xFF
// while more follow, the last one with its own length (1..200).
std::vector<Bytes> splitPayload(const Bytes& payload);

struct ParsedFrame {
  Bytes payload;
  Bytes raw;          // as received, start byte to checksum
  bool part = false;  // length byte 0xFF
  bool checksumOk = false;
};

// Receiver state machine for one direction of the link.
class FrameParser {
 public:
  enum class Event { None, Frame, LengthError };

  Event feed(uint8_t b);
  const ParsedFrame& frame() const { return frame_; }
  bool inFrame() const { return state_ != State::Start; }
  uint8_t badLength() const { return badLength_; }
  size_t skippedBytes() const { return skipped_; }
  void reset();

 private:
  enum class State { Start, Length, Data, Checksum };
  State state_ = State::Start;
  bool escape_ = false;
  size_t expected_ = 0;
  uint8_t badLength_ = 0;
  size_t skipped_ = 0;
  ParsedFrame frame_;
};

}  // namespace bemu
