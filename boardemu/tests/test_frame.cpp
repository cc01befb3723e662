// Frame layer: checksum vectors, chains and the receiver state machine.
#include "frame.h"
#include "emu_client.h"

#include <gtest/gtest.h>

using bemutest::unhex;

namespace {

struct Vector {
  const char* payload;
  const char* frame;
};

// Worked examples of the protocol description and further frames computed by the same rule.
const Vector kVectors[] = {
    {"5443", "AA 02 54 43 1A"},                    // request "TC"
    {"00", "AA 01 00 AC"},                         // continuation request
    {"52000300AA", "AA 05 52 00 03 00 AA AA 2D"},  // "R" with data 00 03 00 AA
    {"7463", "AA 02 74 63 9B"},                    // answer "tc"
    {"4953", "AA 02 49 53 6E"},                    // "IS"
    {"5541", "AA 02 55 41 0E"},                    // "UA"
    {"4942", "AA 02 49 42 E5"},                    // "IB"
    {"59520000", "AA 04 59 52 00 00 AA"},          // "YR" 0000: a checksum 0xAA stays single
    {"696255", "AA 03 69 62 55 BE"},               // "ib" board type 0x55
    {"", "AA 00 AA"},                              // empty acknowledgement
    {"77", "AA 01 77 8A"},                         // write echo
    {"4D463030", "AA 04 4D 46 30 30 23"},          // "MF" 3030
    {"6D66303031", "AA 05 6D 66 30 30 31 F2"},     // answer mf 303031
    {"7200000003", "AA 05 72 00 00 00 03 3F"},     // "r" with the long 3
};

TEST(Frame, VectorsEncodeAndParseByteForByte) {
  for (const auto& v : kVectors) {
    bemu::Bytes payload = unhex(v.payload), frame = unhex(v.frame);
    EXPECT_EQ(bemu::encodeFrame(payload), frame) << v.payload;
    EXPECT_EQ(bemutest::makeFrame(payload), frame) << v.payload;
    bemu::FrameParser p;
    int frames = 0;
    for (size_t i = 0; i < frame.size(); ++i) {
      auto ev = p.feed(frame[i]);
      if (ev == bemu::FrameParser::Event::Frame) {
        ++frames;
        EXPECT_EQ(i, frame.size() - 1);
        EXPECT_TRUE(p.frame().checksumOk);
        EXPECT_EQ(p.frame().payload, payload);
        EXPECT_EQ(p.frame().raw, frame);
      }
    }
    EXPECT_EQ(frames, 1) << v.payload;
  }
}

TEST(Frame, LengthOf170IsEscaped) {
  bemu::Bytes payload(170, 0x11);
  auto f = bemu::encodeFrame(payload);
  ASSERT_GE(f.size(), 3u);
  EXPECT_EQ(f[0], 0xAA);
  EXPECT_EQ(f[1], 0xAA);
  EXPECT_EQ(f[2], 0xAA);
  EXPECT_EQ(f.size(), 1u + 2u + 170u + 1u);
  bemu::FrameParser p;
  bemu::FrameParser::Event ev{};
  for (uint8_t b : f) ev = p.feed(b);
  ASSERT_EQ(ev, bemu::FrameParser::Event::Frame);
  EXPECT_EQ(p.frame().payload, payload);
  EXPECT_TRUE(p.frame().checksumOk);
}

TEST(Frame, ChainsCutAt200WithPartLengthByte) {
  struct Case {
    size_t size;
    std::vector<uint8_t> lengths;
  } cases[] = {
      {1, {1}}, {200, {0xC8}}, {201, {0xFF, 1}}, {400, {0xFF, 0xC8}}, {1201, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1}}};
  for (const auto& c : cases) {
    bemu::Bytes payload(c.size);
    for (size_t i = 0; i < c.size; ++i) payload[i] = static_cast<uint8_t>(i * 7);
    auto frames = bemu::splitPayload(payload);
    ASSERT_EQ(frames.size(), c.lengths.size()) << c.size;
    bemu::Bytes joined;
    for (size_t i = 0; i < frames.size(); ++i) {
      EXPECT_EQ(frames[i][1], c.lengths[i]) << c.size << " frame " << i;
      bemu::FrameParser p;
      bemu::FrameParser::Event ev{};
      for (uint8_t b : frames[i]) ev = p.feed(b);
      ASSERT_EQ(ev, bemu::FrameParser::Event::Frame);
      EXPECT_TRUE(p.frame().checksumOk);
      EXPECT_EQ(p.frame().part, i + 1 < frames.size());
      joined.insert(joined.end(), p.frame().payload.begin(), p.frame().payload.end());
    }
    EXPECT_EQ(joined, payload);
  }
}

TEST(Frame, ReceiverSkipsJunkAndFlagsBadFrames) {
  bemu::FrameParser p;
  auto feedAll = [&](const bemu::Bytes& b) {
    std::vector<bemu::FrameParser::Event> evs;
    for (uint8_t x : b)
      if (auto ev = p.feed(x); ev != bemu::FrameParser::Event::None) evs.push_back(ev);
    return evs;
  };
  // junk before the start byte
  auto evs = feedAll(unhex("01 02 03 AA 02 54 43 1A"));
  ASSERT_EQ(evs.size(), 1u);
  EXPECT_TRUE(p.frame().checksumOk);
  EXPECT_EQ(p.skippedBytes(), 3u);
  // wrong checksum
  evs = feedAll(unhex("AA 02 54 43 1B"));
  ASSERT_EQ(evs.size(), 1u);
  EXPECT_FALSE(p.frame().checksumOk);
  // a length byte of 201 is a frame error; the receiver finds the next frame
  evs = feedAll(unhex("AA C9 01 02 03 AA 02 54 43 1A"));
  ASSERT_EQ(evs.size(), 2u);
  EXPECT_EQ(evs[0], bemu::FrameParser::Event::LengthError);
  EXPECT_EQ(p.badLength(), 0xC9);
  EXPECT_EQ(evs[1], bemu::FrameParser::Event::Frame);
  EXPECT_EQ(p.frame().payload, unhex("5443"));
}

// A single 0xAA inside the payload does not restart the frame: the receiver takes it as an
// escape that the next byte ends, stores that byte as payload, and the checksum covers the
// bytes as they travelled (the single 0xAA included).
TEST(Frame, UndoubledStartByteInsideThePayloadIsAnEscape) {
  bemu::Bytes raw = unhex("AA 03 41 AA 42 43");
  raw.push_back(bemu::frameChecksum(raw));
  bemu::FrameParser p;
  std::vector<bemu::FrameParser::Event> evs;
  for (uint8_t b : raw)
    if (auto ev = p.feed(b); ev != bemu::FrameParser::Event::None) evs.push_back(ev);
  ASSERT_EQ(evs.size(), 1u);
  EXPECT_EQ(evs[0], bemu::FrameParser::Event::Frame);
  EXPECT_EQ(p.frame().payload, unhex("414243"));
  EXPECT_TRUE(p.frame().checksumOk);
  EXPECT_EQ(p.frame().raw, raw);
}

TEST(Frame, ForcedLengthAndChecksumForFaults) {
  bemu::Bytes payload = unhex("7463");
  auto f = bemu::encodeFrame(payload.data(), payload.size(), false, uint8_t(0xFF), true);
  EXPECT_EQ(f[1], 0xFF);
  EXPECT_NE(f.back(), bemu::frameChecksum(bemu::Bytes(f.begin(), f.end() - 1)));
}

}  // namespace
