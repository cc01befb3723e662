// The board settings against the board emulator: both sides compute the settings checksum independently.
#include "EmulatedBoardTest.h"
#include "vxControllerSettings.h"

#include <gtest/gtest.h>

#include <random>

namespace {
class ControllerSettingsBoard : public EmulatedBoardTest {};
}  // namespace

TEST_F(ControllerSettingsBoard, DefaultsAreAlignedAndAChangeIsNot) {
  Connect();
  TControllerSettings s;
  EXPECT_EQ(s.CheckSymbolsState(&Target), symsAligned);
  s.SetValueByName(u"XPulse", 401);
  EXPECT_EQ(s.CheckSymbolsState(&Target), symsNotAligned);
  Target.Disconnect();
  EXPECT_EQ(s.CheckSymbolsState(&Target), symsNotAvailable);
}

TEST_F(ControllerSettingsBoard, RandomSettingsFileGivesTheBoardTheSameChecksum) {
  TControllerSettings s;
  std::mt19937 rnd(3);
  std::uniform_int_distribution<int32_t> i32(-2000000000, 2000000000);
  // Values within each item's board size: the board keeps an item with its own width.
  for (int i = 0; i < s.Count(); ++i) {
    const int32_t v = i32(rnd);
    switch (s.GetInfo(i)->Size.toLatin1()) {
      case 'B': s.SetValue(i, int8_t(v)); break;
      case 'W': s.SetValue(i, int16_t(v)); break;
      case 'F': s.SetValue(i, v & 1); break;
      default: s.SetValue(i, v); break;
    }
  }
  for (const char16_t* n : {u"AAxisOriginMode", u"BAxisOriginMode", u"CAxisOriginMode"})
    s.SetValueByName(QStringView(n), 0);
  for (int i = 0; i < s.AUXParametersCount(); ++i) s.SetAUXParameters(i, int16_t(i32(rnd)));
  for (int i = 0; i < s.PLCParametersCount(); ++i) s.SetPLCParameters(i, i32(rnd) / 1024.0);
  for (int i = 0; i < s.RTCPParametersCount(); ++i) s.SetRTCPParameters(i, -i32(rnd) / 3000.0);
  for (int i = 0; i < s.AdvancedParametersCount(); ++i) s.SetAdvancedParameters(i, i32(rnd) * 1e4);
  for (int i = 0; i < s.ScanLaserLinearizationPsCount(); ++i) {
    s.SetScanLaserLinearizationPs(i, i32(rnd));
    s.SetScanLaserLinearizationMs(i, int16_t(i32(rnd)));
  }
  const QString file = Dir.filePath(QStringLiteral("settings.xml"));
  ASSERT_TRUE(s.SaveToFile(file));
  // The file keeps 15 significant digits of a double: compare with what it holds.
  TControllerSettings written;
  ASSERT_TRUE(written.LoadFromFile(file));
  Connect({QStringLiteral("--settings=") + file});
  EXPECT_EQ(written.CheckSymbolsState(&Target), symsAligned);
}
