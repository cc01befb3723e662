// Alarm and warning texts (untranslated: the tests run without a catalogue).
#include "vxAlarmsWarningsTexts.h"
#include "vxMessagesManager.h"

#include <gtest/gtest.h>

namespace {

// One row for the two tables below. The same code can stand in both with different texts, because
// alarms and warnings are numbered separately: 3 is a limit switch alarm but a custom warning.
struct TTextCase {
  // What the two values mean depends on the code: Info2 is a program line for 53 or 82, a
  // sub-index for 222, and does not appear in the text for 62.
  int32_t Code, Info1, Info2;
  const char* Expected;
};

}  // namespace

TEST(AlarmTexts, Table) {
  // For 82 the high half of Info1 picks the group and the low half the detail: 0x00030002 is
  // detail 2 of group 3, while the unlisted detail 0x19 falls back to the group's text with the
  // raw value in hex. The drive rows fit blocks of 20 codes per axis: 222 = 200 + 1 * 20 + 2 is Y,
  // 368 = 200 + 8 * 20 + 8 is W. Fault codes print as unsigned hex, so -2 becomes FFFFFFFE.
  const TTextCase cases[] = {
      {1, 0, 0, "Corrupted data"},
      {3, 0, 0, "Limit swtich"},
      {5, 0, 0, "Limit switch axis Y"},
      {9, 0, 0, "Limit switch axis C"},
      {52, 1, 0, "Torch collision detected with PROBE"},
      {52, 0, 0, "Torch collision"},
      {53, 2, 14, "Torch probing failed: signal was not tripped ( line 14 )"},
      {53, 7, 14, "Torch probing failed ( line 14 )"},
      {61, 0, 33, "Unsupported instruction ( line 33 )"},
      {62, 0, 33, "Invalid protocol version"},
      {82, 0x00030002, 120, "INTP Error: Y-axis not grouped ( line 120 )"},
      {82, 0x0003000B, 1, "INTP Error: X-axis requested movement exceeds limits ( line 1 )"},
      {82, 0x00030018, 1, "INTP Error: Trajectory planning ( line 1 )"},
      {82, 0x00030019, 1, "INTP Error [0x00030019]: Requested command not accepted ( line 1 )"},
      {82, 0x00010000, 5, "INTP Error [0x00010000]: Data out of range ( line 5 )"},
      {82, 0x0007FF00, 5, "INTP Error [0x0007FF00]: Axis emergency ( line 5 )"},
      {82, 0x0A000000 | 0x00090000, 5, "INTP Error [0x0A090000]: Internal error ( line 5 )"},
      {82, -1, 5, "INTP Error [0xFFFFFFFF]: Internal error ( line 5 )"},
      {85, 3, 2, "Probing failed: PROBE signal tripped in the wrong way ( line 2 )"},
      {90, 9, 8, "Target W position out of bounds ( line 8 )"},
      {90, 12, 8, "Target 12 position out of bounds ( line 8 )"},
      {95, 3, -4, "Error updating kinematics parameters: Code=3, Par=-4"},
      {104, 0, 0, "The A axis driver is not ready"},
      {163, 1, 122, "Error during homing: Gantry 2 not enabled."},
      {163, 1, 7, "Error during homing: ID=1, Code=7"},
      {172, 6, 9, "Unable to reset drive alarm: Phase=6"},
      {201, 0, 0, "Invalid drive X configuration data"},
      {222, 0x1000, 2, "Error in W/R parameters during the drive Y configuration: SDO=4096, SDOSub=2"},
      {210, 0xBEEF, 0, "Drive X manufacturer fault code: ID=0, Code=BEEF"},
      {390, -2, 0, "Drive S manufacturer fault code: ID=0, Code=FFFFFFFE"},
      {209, 0, 0, "CNC internal error !"},
      {211, 0, 0, "CNC internal error !"},
      {368, 0, 0,
       "The drive W has exceeded the programmed threshold between the current position and the commanded one"},
      {403, 0, 0, "Custom Alarm 4 - [ From Digital Input ]"},
      {415, 0, 0, "Custom Alarm 8 - [ From Modbus Register ]"},
      {451, 0, 0, "Spindle lubricant reservoir empty"},
      {0, 0, 0, "CNC internal error !"},
      {-3, 0, 0, "CNC internal error !"},
  };
  // EXPECT lets the remaining rows run after a mismatch.
  for (const TTextCase& c : cases)
    EXPECT_EQ(GetAlarmText(c.Code, c.Info1, c.Info2), QString::fromUtf8(c.Expected)) << c.Code;
}

TEST(WarningTexts, Table) {
  // The code is padded to four digits but never cut, so 12345 keeps all five. An unlisted code
  // such as 99 still gives a generic warning, whereas unknown alarms report an internal error.
  const TTextCase cases[] = {
      {3, 0, 0, "[W0003] Custom Warning 3 - [ From Digital Input ]"},
      {12, 0, 0, "[W0012] Custom Warning 3 - [ From Modbus Register ]"},
      {22, 3, 10, "[W0022] Axis lubrication pump feedback pulses not reached [ 3 of 10 ]"},
      {42, 0, 0, "[W0042] Torch collision"},
      {43, 1, 6, "[W0043] Torch probing failed: signal already tripped ( line 6 )"},
      {99, 0, 0, "[W0099] Custom Warning"},
      {12345, 0, 0, "[W12345] Custom Warning"},
  };
  for (const TTextCase& c : cases)
    EXPECT_EQ(GetWarningText(c.Code, c.Info1, c.Info2), QString::fromUtf8(c.Expected)) << c.Code;
}

TEST(AlarmTexts, CustomTextsComeFromTheMessagesOfTheLanguage) {
  TMessagesManager messages;
  messages.SetValue(QStringLiteral("it"), QStringLiteral("CustomInputAlarm04"), QStringLiteral("Porta aperta"));
  messages.SetValue(QStringLiteral("en"), QStringLiteral("CustomModbusWarning03"), QStringLiteral("Low pressure"));
  // The source keeps the address of messages, which must outlive it. Texts stored under "it" are
  // found for the locale "it_IT".
  const TAlarmTextsSource italian{&messages, QStringLiteral("it_IT")};
  const TAlarmTextsSource english{&messages, QStringLiteral("en_GB")};
  EXPECT_EQ(GetAlarmText(403, 0, 0, italian), QStringLiteral("Porta aperta"));
  // A text that exists only in another language is not borrowed; the built-in one is used.
  EXPECT_EQ(GetAlarmText(403, 0, 0, english), QStringLiteral("Custom Alarm 4 - [ From Digital Input ]"));
  // A custom text replaces only the wording, and the code prefix stays.
  EXPECT_EQ(GetWarningText(12, 0, 0, english), QStringLiteral("[W0012] Low pressure"));
  EXPECT_EQ(GetWarningText(12, 0, 0, italian), QStringLiteral("[W0012] Custom Warning 3 - [ From Modbus Register ]"));
}

TEST(AlarmTexts, AxisNamesAndLineSuffix) {
  EXPECT_EQ(GetAxisNameFromID(1), QStringLiteral("X"));
  EXPECT_EQ(GetAxisNameFromID(9), QStringLiteral("W"));
  // An ID without an axis name comes back as its number, as in the "Target 12" row above.
  EXPECT_EQ(GetAxisNameFromID(0), QStringLiteral("0"));
  // The percent sign passes through untouched, and a negative line is still appended.
  EXPECT_EQ(AppendLineInfo(QStringLiteral("50% done"), -1), QStringLiteral("50% done ( line -1 )"));
}
