// Frame encoding, checksum and the byte-by-byte frame reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vxTCPBin01.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Joins command letters and raw data into one unframed payload: Payload("R", {0x00, 0x03}) gives
// 0x52 0x00 0x03. No start byte, doubling or checksum is added here, so the expected frames below
// stay independent of this helper.
Bytes Payload(const std::string& Letters, const Bytes& Data = {}) {
  Bytes p(Letters.begin(), Letters.end());
  p.insert(p.end(), Data.begin(), Data.end());
  return p;
}

struct FrameCase {
  const char* Name;
  Bytes PayloadBytes;
  Bytes Frame;
};

// The checksum weighs successive bytes by 1, 2, 4, 8 and so on, then adds up the bytes of the sum.
// For the TC request that is 0xAA + 2*0x02 + 4*0x54 + 8*0x43 = 0x416, and 0x16 + 0x04 = 0x1A. A
// checksum that happens to be 0xAA travels single, unlike a payload byte of that value.
TEST(FrameCodec, WorkedExamplesByteForByte) {
  const std::vector<FrameCase> cases = {
      {"TC request", Payload("TC"), {0xAA, 0x02, 0x54, 0x43, 0x1A}},
      {"continuation", {0x00}, {0xAA, 0x01, 0x00, 0xAC}},
      {"R with 0xAA", Payload("R", {0x00, 0x03, 0x00, 0xAA}), {0xAA, 0x05, 0x52, 0x00, 0x03, 0x00, 0xAA, 0xAA, 0x2D}},
      {"tc answer", Payload("tc"), {0xAA, 0x02, 0x74, 0x63, 0x9B}},
      {"IS request", Payload("IS"), {0xAA, 0x02, 0x49, 0x53, 0x6E}},
      {"YR, checksum 0xAA single", Payload("YR", {0x00, 0x00}), {0xAA, 0x04, 0x59, 0x52, 0x00, 0x00, 0xAA}},
      {"empty payload", {}, {0xAA, 0x00, 0xAA}},
      {"w echo", Payload("w"), {0xAA, 0x01, 0x77, 0x8A}},
      {"MF 3030", Payload("MF", {0x30, 0x30}), {0xAA, 0x04, 0x4D, 0x46, 0x30, 0x30, 0x23}},
      {"r long 3", Payload("r", {0, 0, 0, 3}), {0xAA, 0x05, 0x72, 0x00, 0x00, 0x00, 0x03, 0x3F}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeFrame(c.PayloadBytes, false), c.Frame) << c.Name;
    // The reader takes the same bytes back to the same payload.
    TFrameReceiver rx;
    // The loop below keeps the result of the last byte fed, so the check after it asks that the
    // frame completes on exactly its final byte.
    TFrameReceiver::TResult r = TFrameReceiver::frNeedMore;
    for (uint8_t b : c.Frame) r = rx.Feed(b);
    EXPECT_EQ(r, TFrameReceiver::frComplete) << c.Name;
    EXPECT_EQ(rx.Payload(), c.PayloadBytes) << c.Name;
    EXPECT_EQ(rx.Raw(), c.Frame) << c.Name;
  }
}

TEST(FrameCodec, LengthByteForms) {
  // A length of 0xAA is doubled; a full packet with more to follow carries 0xFF; a last
  // packet of exactly 200 bytes carries 0xC8.
  const Bytes p170(170, 0x01);
  const Bytes f170 = EncodeFrame(p170, false);
  ASSERT_GE(f170.size(), 3u);
  EXPECT_EQ(f170[0], 0xAA);
  EXPECT_EQ(f170[1], 0xAA);
  EXPECT_EQ(f170[2], 0xAA);
  // Start byte, doubled length, 170 payload bytes that need no doubling, and the checksum: 174
  // bytes.
  EXPECT_EQ(f170.size(), 1u + 2u + 170u + 1u);

  const Bytes p200(200, 0x11);
  EXPECT_EQ(EncodeFrame(p200, true)[1], 0xFF);
  EXPECT_EQ(EncodeFrame(p200, false)[1], 0xC8);
  // The request for more matters at a full packet; 199 bytes keep their plain length even with the
  // flag set.
  EXPECT_EQ(EncodeFrame(Bytes(199, 0x11), true)[1], 199);

  EXPECT_THROW(EncodeFrame(Bytes(201, 0), false), std::length_error);

  // Doubled payload bytes count in the checksum as they travel.
  const Bytes allAA(200, 0xAA);
  const Bytes f = EncodeFrame(allAA, true);
  // The 200 payload bytes double to 400, while the length byte 0xFF stays single.
  EXPECT_EQ(f.size(), 1u + 1u + 400u + 1u);
  EXPECT_EQ(f.back(), CalcChecksum(f.data(), f.size() - 1));
  TFrameReceiver rx;
  TFrameReceiver::TResult r = TFrameReceiver::frNeedMore;
  for (uint8_t b : f) r = rx.Feed(b);
  EXPECT_EQ(r, TFrameReceiver::frComplete);
  EXPECT_TRUE(rx.IsPart());
  EXPECT_EQ(rx.Payload(), allAA);
}

TEST(FrameCodec, ChecksumWrapsAndFoldsFourBytes) {
  // 0xFF at weight 128 eight times over: S = 8 * 0xFF * 255 = 0x7F008 -> 0x08 + 0xF0 + 0x07.
  Bytes b;
  // The weights repeat after eight bytes, so indexes 7, 15, up to 63 share one weight.
  for (int i = 0; i < 64; ++i) b.push_back(static_cast<uint8_t>(i % 8 == 7 ? 0xFF : 0x00));
  EXPECT_EQ(CalcChecksum(b), static_cast<uint8_t>(0x08 + 0xF0 + 0x07));
  EXPECT_EQ(CalcChecksum(Bytes{}), 0);
}

// Feeds bytes until the reader reports something other than frNeedMore, and leaves the rest
// unread. Input that runs out first, or is empty, yields frNeedMore.
TFrameReceiver::TResult FeedAll(TFrameReceiver& Rx, const Bytes& bytes) {
  TFrameReceiver::TResult r = TFrameReceiver::frNeedMore;
  for (uint8_t b : bytes) {
    r = Rx.Feed(b);
    if (r != TFrameReceiver::frNeedMore) break;
  }
  return r;
}

TEST(FrameReceiver, UntrustedInput) {
  const Bytes tc = {0xAA, 0x02, 0x74, 0x63, 0x9B};
  struct Case {
    const char* Name;
    Bytes Input;
    TFrameReceiver::TResult Expected;
  };
  auto cat = [](Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // In the cut-frame row the reader sees AA AA 02: the second 0xAA could be half of a doubled
  // length, but the 02 after it shows that it was a start byte, and 02 becomes the new length.
  const std::vector<Case> cases = {
      {"junk before the start byte", cat({0x01, 0x02, 0x55}, tc), TFrameReceiver::frComplete},
      {"stray 0xAA before the frame", cat({0x10, 0xAA}, tc), TFrameReceiver::frComplete},
      // A lone 0xAA inside a frame starts the next frame, also where it stands for the length.
      {"stray start and length before the frame", cat({0xAA, 0x05, 0x11}, tc), TFrameReceiver::frComplete},
      {"cut frame at its length byte", cat({0xAA}, tc), TFrameReceiver::frComplete},
      {"bad checksum", {0xAA, 0x02, 0x74, 0x63, 0x9C}, TFrameReceiver::frChecksumError},
      {"length 201", {0xAA, 201, 0x00}, TFrameReceiver::frFrameError},
      {"length 254", {0xAA, 254}, TFrameReceiver::frFrameError},
      {"incomplete frame", {0xAA, 0x05, 0x72, 0x00}, TFrameReceiver::frNeedMore},
  };
  for (const auto& c : cases) {
    TFrameReceiver rx;
    EXPECT_EQ(FeedAll(rx, c.Input), c.Expected) << c.Name;
    // The payload is compared just for completed frames; the bytes before the good frame must
    // leave no trace in it.
    if (c.Expected == TFrameReceiver::frComplete) {
      EXPECT_EQ(rx.Payload(), (Bytes{0x74, 0x63})) << c.Name;
    }
  }
}

}  // namespace
