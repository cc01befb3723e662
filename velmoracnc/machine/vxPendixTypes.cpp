/*
 * Decodes an accessory report in two steps: the bytes are first fitted into a fixed-size block,
 * then split into bits, counters and analog values.
 */
#include "vxPendixTypes.h"

#include <algorithm>

TPendixInputDataRaw PendixRawFromReport(const uint8_t* Data, size_t Size) {
  TPendixInputDataRaw raw{};
  // A short report leaves the remaining bytes 0, and a longer one is cut off.
  if (Data != nullptr) std::copy_n(Data, std::min(Size, kPendixReportSize), raw.begin());
  return raw;
}

TPendixInputData PendixInputDataFromRaw(const QString& SerialNumber, const TPendixInputDataRaw& Raw) {
  TPendixInputData d;
  d.SerialNumber = SerialNumber;
  // Bits of bytes 0..3, in the order of the report's layout: encoder phases in the low nibble of bytes 0 and 2,
  // buttons elsewhere.
  bool* const bits[32] = {&d.E1A, &d.E1B, &d.E2A, &d.E2B, &d.D01, &d.D02, &d.D03, &d.D04,   // byte 0
                          &d.D05, &d.D06, &d.D07, &d.D08, &d.D09, &d.D10, &d.D11, &d.D12,   // byte 1
                          &d.E3A, &d.E3B, &d.E4A, &d.E4B, &d.D13, &d.D14, &d.D15, &d.D16,   // byte 2
                          &d.D17, &d.D18, &d.D19, &d.D20, &d.D21, &d.D22, &d.D23, &d.D24};  // byte 3
  // Lowest bit first: i = 13 is bit 5 of byte 1, which is D10.
  for (size_t i = 0; i < 32; ++i) *bits[i] = ((Raw[i / 8] >> (i % 8)) & 1u) != 0;
  // High byte first: 0x12, 0x34 gives 0x1234.
  auto word = [&Raw](size_t At) { return static_cast<uint16_t>(Raw[At] << 8 | Raw[At + 1]); };
  uint16_t* const counters[4] = {&d.ENC1, &d.ENC2, &d.ENC3, &d.ENC4};
  for (size_t i = 0; i < 4; ++i) *counters[i] = word(4 + 2 * i);
  int16_t* const analog[8] = {&d.A1, &d.A2, &d.A3, &d.A4, &d.A5, &d.A6, &d.A7, &d.A8};
  // Bytes 12 to 27, after the counters in 4 to 11. The cast makes them signed: 0xFFFE becomes -2.
  for (size_t i = 0; i < 8; ++i) *analog[i] = static_cast<int16_t>(word(12 + 2 * i));
  return d;
}
