/*
 * Turns payloads into wire frames and received bytes back into payloads. splitPayload cuts an
 * answer into packets and has encodeFrame write each one, while FrameParser rebuilds a frame byte
 * by byte. Both directions take the checksum over the raw bytes gathered so far, doubled ones
 * included, so the two sides must collect them alike.
 */
#include "frame.h"

namespace bemu {

// Byte i is weighted by 2^(i % 8), then the four bytes of the sum are added and cut to 8 bits. AA
// 01 05 gives 170 + 2 + 20 = 192, so 0xC0.
uint8_t frameChecksum(const uint8_t* raw, size_t n) {
  uint32_t sum = 0;
  for (size_t i = 0; i < n; ++i) sum += uint32_t(raw[i]) << (i % 8);
  return static_cast<uint8_t>((sum & 0xFF) + ((sum >> 8) & 0xFF) + ((sum >> 16) & 0xFF) + (sum >> 24));
}

Bytes encodeFrame(const uint8_t* payload, size_t n, bool part, std::optional<uint8_t> lengthOverride,
                  bool badChecksum) {
  Bytes raw;
  raw.reserve(n * 2 + 4);
  raw.push_back(kStart);
  uint8_t len = (part && n == kPacket) ? kPartLength : static_cast<uint8_t>(n);
  if (lengthOverride) len = *lengthOverride;
  raw.push_back(len);
  // A payload of 170 bytes has the length byte 0xAA, which is doubled like payload bytes.
  if (len == kStart) raw.push_back(kStart);
  for (size_t i = 0; i < n; ++i) {
    raw.push_back(payload[i]);
    if (payload[i] == kStart) raw.push_back(kStart);
  }
  uint8_t cs = frameChecksum(raw);
  raw.push_back(badChecksum ? static_cast<uint8_t>(cs ^ 0x5A) : cs);
  return raw;
}

std::vector<Bytes> splitPayload(const Bytes& payload) {
  std::vector<Bytes> frames;
  frames.reserve(payload.size() / kPacket + 1);
  // The loop runs once even for an empty payload, giving one frame of length 0. 450 bytes give
  // 200, 200 and 50.
  size_t pos = 0;
  do {
    size_t n = std::min(kPacket, payload.size() - pos);
    bool more = pos + n < payload.size();
    frames.push_back(encodeFrame(payload.data() + pos, n, more));
    pos += n;
  } while (pos < payload.size());
  return frames;
}

// frame_ and badLength_ stay untouched, so the caller can still read them after the event.
void FrameParser::reset() {
  state_ = State::Start;
  escape_ = false;
  expected_ = 0;
}

FrameParser::Event FrameParser::feed(uint8_t b) {
  switch (state_) {
    case State::Start:
      if (b != kStart) {
        ++skipped_;
        return Event::None;
      }
      // The buffers keep their room from the last frame: no allocation per byte of every request.
      frame_.raw.clear();
      frame_.payload.clear();
      frame_.part = false;
      frame_.checksumOk = false;
      frame_.raw.push_back(b);
      escape_ = false;
      state_ = State::Length;
      return Event::None;
    case State::Length:
      frame_.raw.push_back(b);
      if (b == kStart && !escape_) {
        escape_ = true;
        return Event::None;
      }
      escape_ = false;
      if (b == kPartLength) {
        frame_.part = true;
        expected_ = kPacket;
      } else if (b > kPacket) {
        badLength_ = b;
        reset();
        return Event::LengthError;
      } else {
        expected_ = b;
      }
      state_ = expected_ == 0 ? State::Checksum : State::Data;
      return Event::None;
    case State::Data:
      frame_.raw.push_back(b);
      if (b == kStart && !escape_) {
        escape_ = true;
        return Event::None;
      }
      escape_ = false;
      frame_.payload.push_back(b);
      if (frame_.payload.size() == expected_) state_ = State::Checksum;
      return Event::None;
    case State::Checksum: {
      uint8_t cs = frameChecksum(frame_.raw);
      frame_.raw.push_back(b);
      frame_.checksumOk = cs == b;
      reset();
      return Event::Frame;
    }
  }
  return Event::None;
}

}  // namespace bemu
