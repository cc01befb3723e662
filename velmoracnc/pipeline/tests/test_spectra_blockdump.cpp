// Spectrum colours and the diagnostic line of an interpolator block.
#include <gtest/gtest.h>

#include "PipelineTestSupport.h"
#include "vxInterpolatorBlockTypes.h"
#include "vxSpectraLibrary.h"

namespace {

// Packs red into the lowest byte and blue into the third: Rgb(255, 255, 0) is 255 + 255 * 256 =
// 65535.
uint32_t Rgb(int r, int g, int b) { return static_cast<uint32_t>(r + g * 256 + b * 65536); }

}  // namespace

TEST(Spectra, WavelengthsAndPositions) {
  struct Case {
    double Wavelength;
    uint32_t Color;
  };
  const Case cases[] = {{380, Rgb(97, 0, 97)},
                        {379.9, 0},
                        {440, Rgb(0, 0, 255)},
                        {510, Rgb(0, 255, 0)},
                        {580, Rgb(255, 255, 0)},
                        {645, Rgb(255, 0, 0)},
                        {700, Rgb(255, 0, 0)},
                        {780, Rgb(97, 0, 0)},
                        {780.5, Rgb(96, 0, 0)},
                        {781, 0},
                        {600, 48895}};
  // The bare 48895 for 600 is 255 + 190 * 256, so red 255 and green 190. A straight fade from 580
  // to 645 would give a green of about 176, so this row pins the curve.
  for (const Case& c : cases) EXPECT_EQ(WavelengthToColor(c.Wavelength), c.Color) << c.Wavelength;
  EXPECT_EQ(SpectrumPositionToColor(0), WavelengthToColor(380));
  // Position 0.5 lies midway between 380 and 780, at 580, hence yellow. Positions outside 0 to 1
  // give 0 and are not clamped to the ends.
  EXPECT_EQ(SpectrumPositionToColor(0.5), Rgb(255, 255, 0));
  EXPECT_EQ(SpectrumPositionToColor(1), Rgb(97, 0, 0));
  EXPECT_EQ(SpectrumPositionToColor(-0.01), 0u);
  EXPECT_EQ(SpectrumPositionToColor(1.01), 0u);
}

TEST(BlockDump, LinesByteForByte) {
  TFakeCNCManager manager;
  TScopedCNCManager installed(manager);
  manager.SkipLog();
  // The arguments are tag, line, block type and id. The type is printed as a name, while line and
  // id are padded to four digits and longer numbers such as 12345 stay whole.
  LogInterpolatorBlock(QStringLiteral("GTP"), 12, 6, 35);
  LogInterpolatorBlock(QStringLiteral("CTI"), 12345, 45, 7);
  LogInterpolatorBlock(QStringLiteral("CTI"), 1, 31, 2);
  LogInterpolatorBlock(QStringLiteral("CTI"), 1, 13, 2);
  LogInterpolatorBlock(QStringLiteral("GTP"), 0, 64, 0);
  LogInterpolatorBlock(QStringLiteral("GTP"), 0, 71, 0);
  LogInterpolatorBlock(QStringLiteral("GTP"), 0, 4, 0);
  const QStringList expected = {
      QStringLiteral(" \u00B7 [GTP] Block 0012:0035 [MB] VELMORA_CNC_STRAIGHT_FEED"),
      QStringLiteral(" \u00B7 [CTI] Block 12345:0007      VELMORA_CNC_SET_FEED_RATE"),
      QStringLiteral(" \u00B7 [CTI] Block 0001:0002 [MB] VELMORA_CNC_SET_MOTION_DYNAMICS"),
      QStringLiteral(" \u00B7 [CTI] Block 0001:0002      VELMORA_CNC_STRAIGHT_PROBE"),
      QStringLiteral(" \u00B7 [GTP] Block 0000:0000      Unknown Block Type 64 )"),
      QStringLiteral(" \u00B7 [GTP] Block 0000:0000      Unknown Block Type 71 )"),
      QStringLiteral(" \u00B7 [GTP] Block 0000:0000      Unknown Block Type 4 )"),
  };
  EXPECT_EQ(manager.TakeLogLines(), expected);
}

TEST(BlockDump, MotionBlocksAreTheMaskedTypes) {
  std::vector<int32_t> motion;
  // Runs from below zero to past 64, so that a type whose bit would wrap onto a low one in a mask,
  // such as 33 onto 1 in 32 bits, must come out as no motion.
  for (int32_t t = -2; t <= 80; ++t)
    if (IsMotionBlock(t)) motion.push_back(t);
  EXPECT_EQ(motion, (std::vector<int32_t>{1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 31}));
}
