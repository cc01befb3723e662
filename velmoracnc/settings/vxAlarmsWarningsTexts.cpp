/*
 * Turns a numeric code and its two info values into the translated text of an alarm or a warning.
 * Both lookups search a table of fixed texts first, then go through code ranges and single codes,
 * where the offset within the range or the info values choose the wording. English messages are
 * translated before numbers are put in, so the lookup key of a translation stays a constant
 * string. Custom codes ask the message source passed by the caller and build a text when it has
 * none. The only data kept between calls are constant tables.
 */
#include "vxAlarmsWarningsTexts.h"

#include "vxAxisLetters.h"
#include "vxFormatArgs.h"
#include "vxGNUGetTextUtils.h"
#include "vxMessagesManager.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace {

// Shared fallback for alarm codes and drive sub-codes that have no text. It is stored untranslated
// and goes through _() where it is returned, so the language current at that moment applies.
constexpr const char* kInternalError = "CNC internal error !";

// Index counts from 0, so callers subtract the first code or id of their range before calling.
QString AxisLetter(int index) { return AxisLetterText(index); }

// ---- Alarms of one fixed text ----

enum class TArgs : uint8_t {
  None,   // the text as it is
  Infos,  // "%d" placeholders take Info1, then Info2
};

// One row maps a code to its text and says how the info values are used. Args and Line are
// independent, but both can consume Info2: a row with Infos and Line together would show Info2
// twice, and no row does that.
struct TFixedText {
  int32_t Code;
  const char* Text;
  TArgs Args;
  bool Line;  // the text ends with the line of Info2
};

// GetAlarmText searches this table before its code ranges, so a row added here takes precedence
// over a range holding the same code. The gaps are deliberate places for those ranges: 4 to 9 and
// 101 to 106 name an axis, and 52, 53, 82, 85, 90 and 163 need more than a fixed text.
constexpr TFixedText kFixedAlarms[] = {
    {1, "Corrupted data", TArgs::None, false},
    {2, "Stop for emergency", TArgs::None, false},
    {3, "Limit swtich", TArgs::None, false},
    {10, "Stop for safety state", TArgs::None, false},
    {41, "Spindle not ready", TArgs::None, false},
    {42, "Error during spindle enabling", TArgs::None, false},
    {43, "Error during spindle speed changing", TArgs::None, false},
    {44, "Error during spindle range changing", TArgs::None, false},
    {45, "Error for an invalid active spindle range", TArgs::None, false},
    {51, "Torch Arc Ok Missing", TArgs::None, false},
    {61, "Unsupported instruction", TArgs::None, true},
    {62, "Invalid protocol version", TArgs::None, false},
    {63, "Invalid protocol release", TArgs::None, false},
    {64, "Spindle speed not in range between 1 and 500000 RPM", TArgs::None, true},
    {65, "Tool number not in range between 1 and 9999", TArgs::None, true},
    {66, "Selected an unsupported measure unit (only mm)", TArgs::None, true},
    {67, "THC not possible", TArgs::None, true},
    {68, "Wrong feed reference type", TArgs::None, true},
    {69, "Plane selection is wrong", TArgs::None, true},
    {70, "Output enabling out of range", TArgs::None, true},
    {71, "Output disabling out of range", TArgs::None, true},
    {72, "Input or level out of range", TArgs::None, true},
    {73, "Motion control mode not supported", TArgs::None, true},
    {74, "Tool length stack overflow", TArgs::None, true},
    {75, "Override feed mode not supported", TArgs::None, true},
    {76, "Override spindle speed mode not supported", TArgs::None, true},
    {81, "M-Code execution error", TArgs::None, true},
    {83, "Start program/interpolation error", TArgs::None, true},
    {84, "Wait input timeout", TArgs::None, true},
    {86, "Homing failed", TArgs::None, true},
    {87, "Risk of Z-Axis collision due to movement to a position lower than that captured after M18", TArgs::None,
     true},
    {88, "Spindle command refused", TArgs::None, true},
    {89, "Plasma torch disabled", TArgs::None, true},
    {91, "A plasma tool was required but the plasma function is not enabled", TArgs::None, true},
    {92, "The maximum time to execute the STOP command in the interpolator has expired", TArgs::None, true},
    {93, "The maximum time for executing the spindle orientation command has expired", TArgs::None, true},
    {94, "Spindle orientation failed", TArgs::None, true},
    {95, "Error updating kinematics parameters: Code=%d, Par=%d", TArgs::Infos, false},
    {100, "The axes drivers are not ready", TArgs::None, false},
    {107, "The Spindle driver is not ready", TArgs::None, false},
    {108, "Missing Mist validation input", TArgs::None, false},
    {109, "Missing Flood validation input", TArgs::None, false},
    {161, "Error updating parameters: Code=%d, Par=%d", TArgs::Infos, false},
    {162, "Error PC disconnected", TArgs::None, false},
    {164, "Error during retract", TArgs::None, false},
    {171, "Error init fieldbus: Phase=%d AxisID=%d", TArgs::Infos, false},
    {172, "Unable to reset drive alarm: Phase=%d", TArgs::Infos, false},
    {173, "Unable to reach idle state: Phase=%d, AxisID=%d", TArgs::Infos, false},
    {174, "Unable to reach run state: Phase=%d, AxisID=%d", TArgs::Infos, false},
    {175, "Unable to reach safety state: Phase=%d, AxisID=%d", TArgs::Infos, false},
    {176, "Error gantry monitoring: D1=%d, D2=%d", TArgs::Infos, false},
    {177, "Invalid retentive data: D1=%d, D2=%d", TArgs::Infos, false},
    {178, "Main power is OFF: D1=%d, D2=%d", TArgs::Infos, false},
    {179, "Periodic interrupt missed: D1=%d, D2=%d", TArgs::Infos, false},
    {180, "File storage not formatted: D1=%d, D2=%d", TArgs::Infos, false},
    {181, "EtherCAT configuration do not match: D1=%d, D2=%d", TArgs::Infos, false},
    {191, "EtherCAT one or more slaves are disconnected", TArgs::None, false},
    {192, "EtherCAT one or more slaves are exit from operational", TArgs::None, false},
    {193, "EtherCAT network error", TArgs::None, false},
    {194, "EtherCAT communication is not working", TArgs::None, false},
    {441, "Axis lubricant reservoir empty", TArgs::None, false},
    {451, "Spindle lubricant reservoir empty", TArgs::None, false},
};

// Warning codes are numbered apart from alarm codes: 41 is the torch arc here but the spindle in
// the alarm table. Keep the codes out of 1 to 8 and 10 to 17, or a row would hide a custom
// warning.
constexpr TFixedText kFixedWarnings[] = {
    {21, "Axis lubricant reservoir close to be empty", TArgs::None, false},
    {22, "Axis lubrication pump feedback pulses not reached [ %d of %d ]", TArgs::Infos, false},
    {31, "Spindle lubricant reservoir close to be empty", TArgs::None, false},
    {32, "Spindle lubrication pump feedback pulses not reached [ %d of %d ]", TArgs::Infos, false},
    {41, "Torch Arc Ok Missing", TArgs::None, false},
};

// Linear search that takes the array by reference, so N follows the table and needs no separate
// count. The result points into the constant table and stays valid; nullptr means the code has no
// row.
template <size_t N>
const TFixedText* FindFixed(const TFixedText (&table)[N], int32_t code) {
  // With duplicate codes the first row wins.
  const auto it =
      std::find_if(std::begin(table), std::end(table), [code](const TFixedText& r) { return r.Code == code; });
  return it == std::end(table) ? nullptr : it;
}

QString FixedText(const TFixedText& row, int32_t info1, int32_t info2) {
  // Translation comes before Format because the catalogue is searched with the placeholders still
  // in the string. A translation must therefore keep the same placeholders in the same order.
  QString text = _(row.Text);
  if (row.Args == TArgs::Infos) text = Format(text, {info1, info2});
  // The line is appended after formatting, so the text itself is not run through Format as a
  // pattern again.
  return row.Line ? AppendLineInfo(text, info2) : text;
}

// ---- Texts chosen by Info1 ----

// Texts for Info1 = 1, 2, 3 and for any other value.
struct TByInfo1 {
  // Position 0 belongs to Info1 = 1, so the index is Info1 - 1.
  std::array<const char*, 3> ByValue;
  const char* Other;
};

// Used by alarm 53 and warning 43, so a change of wording shows in both.
constexpr TByInfo1 kTorchProbing{
    {"Torch probing failed: signal already tripped", "Torch probing failed: signal was not tripped",
     "Torch probing failed: signal tripped wrongly"},
    "Torch probing failed"};
constexpr TByInfo1 kProbing{
    {"Probing failed: PROBE signal is already tripped", "Probing failed: PROBE signal was not tripped",
     "Probing failed: PROBE signal tripped in the wrong way"},
    "Probing failed"};

// Info1 = 2 picks ByValue[1], for kProbing "Probing failed: PROBE signal was not tripped". Info1 =
// 0, 4 or a negative value picks Other, so the array is never indexed outside its three entries.
QString ByInfo1(const TByInfo1& texts, int32_t info1) {
  return _(info1 >= 1 && info1 <= 3 ? texts.ByValue[static_cast<size_t>(info1 - 1)] : texts.Other);
}

// Shared by alarm 52 and warning 42. Info1 acts as a flag here: any value except 0 names PROBE as
// the detector.
QString TorchCollision(int32_t info1) {
  return info1 != 0 ? _("Torch collision detected with PROBE") : _("Torch collision");
}

// ---- Homing (163), by Info2 ----

struct THomingText {
  int32_t Info2;
  const char* Text;
};

// These texts already name the gantry, so Info1 is not shown with them.
constexpr THomingText kHomingTexts[] = {
    {120, "Error during homing: Gantry 1 not enabled"},  {121, "Error during homing: Gantry 1 not configured"},
    {122, "Error during homing: Gantry 2 not enabled."}, {123, "Error during homing: Gantry 2 not configured"},
    {124, "Error during homing: Gantry1 misalignment"},  {125, "Error during homing: Gantry2 misalignment"},
};

QString HomingText(int32_t info1, int32_t info2) {
  for (const THomingText& h : kHomingTexts)
    if (h.Info2 == info2) return _(h.Text);
  // An Info2 without a row still reaches the operator as a number: Info1 = 3 and Info2 = 7 give
  // "Error during homing: ID=3, Code=7".
  return Format(_("Error during homing: ID=%d, Code=%d"), {info1, info2});
}

// ---- Interpolator errors (82) ----

// Class 3 texts by sub-code 1 .. 24; "%s" = the axis letter of sub-codes 1 .. 6 and 11 .. 16.
QString InterpolatorRefusal(int32_t subCode) {
  // The axis is encoded in the sub-code. Here 1 stands for index 0 (X); in the next range 11 does,
  // so sub-code 12 reports the Y axis.
  if (subCode >= 1 && subCode <= 6) return Format(_("%s-axis not grouped"), {AxisLetter(subCode - 1)});
  if (subCode >= 11 && subCode <= 16)
    return Format(_("%s-axis requested movement exceeds limits"), {AxisLetter(subCode - 11)});
  struct TRow {
    int32_t SubCode;
    const char* Text;
  };
  // Holds the sub-codes between and after the two axis ranges, 7 to 10 and 17 to 24. The ranges
  // are tested first, so a row numbered 1 to 6 or 11 to 16 would never be reached.
  static constexpr TRow kRows[] = {
      {7, "No axis grouped"},   {8, "Buffer is full"},          {9, "No move block lim"},
      {10, "Radius too short"}, {17, "Movement angle is null"}, {18, "Movement is null"},
      {19, "Invalid buffer"},   {20, "Only one axis grouped"},  {21, "Received a movement block after end of program"},
      {22, "Radius tolerance"}, {23, "Invalid circle plane"},   {24, "Trajectory planning"},
  };
  for (const TRow& r : kRows)
    if (r.SubCode == subCode) return _(r.Text);
  // An empty result tells InterpolatorText that the sub-code is unknown and that it has to supply
  // a general text.
  return QString();
}

QString InterpolatorText(int32_t info1, int32_t info2) {
  // Info1 packs two numbers: bits 16 to 23 hold the error class and bits 0 to 7 the sub-code.
  // 0x0003000C gives class 3 and sub-code 12. The masks also drop the sign bits that a right shift
  // of a negative value brings in.
  const int32_t errorClass = (info1 >> 16) & 0xFF;
  const int32_t subCode = info1 & 0xFF;
  // The raw Info1 goes in front of texts that don't identify the sub-code, so the full value can
  // still be read from the message.
  const QString prefix = Format(QStringLiteral("[0x%.8x]: "), {info1});
  // Indexed by error class. The entries for 0 and 3 are nullptr and must not be read: class 3 has
  // its own branch, and the range test below starts at 1.
  static constexpr std::array<const char*, 8> kClassTexts{
      nullptr,      "Data out of range",    "Data not accepted",    nullptr,
      "QDO failed", "Code already running", "Interpolation active", "Axis emergency"};
  QString text;
  if (errorClass == 3) {
    text = InterpolatorRefusal(subCode);
    if (text.isEmpty()) text = prefix + _("Requested command not accepted");
  } else if (errorClass >= 1 && errorClass < static_cast<int32_t>(kClassTexts.size())) {
    text = prefix + _(kClassTexts[static_cast<size_t>(errorClass)]);
  } else {
    // Reached by class 0 and by classes 8 and above.
    text = prefix + _("Internal error");
  }
  const QString head = _("INTP Error");
  // A text that starts with the hexadecimal prefix already has a colon, so only a blank joins it
  // to the head. 0x00020005 gives "INTP Error [0x00020005]: Data not accepted", while 0x0003000C
  // gives "INTP Error: Y-axis requested movement exceeds limits".
  const QString full =
      text.contains(QLatin1String("[0x")) ? head + QLatin1Char(' ') + text : head + QStringLiteral(": ") + text;
  return AppendLineInfo(full, info2);
}

// ---- Drives ----

constexpr const char* kDriveLetters = "XYZABCUVWS";  // S: the spindle
// Drive alarms take one block of codes per drive, in the order of kDriveLetters: 201 starts X, 221
// starts Y and 381 starts S. The count below must not exceed the number of letters, because the
// drive number indexes that string.
constexpr int32_t kFirstDriveCode = 201;
constexpr int32_t kDriveCodeStride = 20;
constexpr int32_t kDriveCount = 10;
// The last sub-code of a block that is handled as a drive alarm; offsets 10 to 19 are not.
constexpr int32_t kManufacturerFaultSubCode = 9;

// ---- Custom alarms and warnings ----

QString CustomMessage(const TAlarmTextsSource& source, const QString& key) {
  // An empty string stands for "no custom text" and makes CustomText build one.
  if (!source.Messages) return QString();
  const QString language = source.Language.isEmpty() ? DefaultInstance().GetCurrentLocaleName() : source.Language;
  return source.Messages->GetValue(language, key);
}

// The custom text of Key, or "<Kind> <n> - [ <Origin> ]".
QString CustomText(const TAlarmTextsSource& source, const char* keyPrefix, int n, const char* kind,
                   const char* origin) {
  // The number is padded to two digits, so input 3 is looked up as "CustomInputAlarm03". The
  // stored keys must use the same form.
  const QString key = QLatin1String(keyPrefix) + QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
  const QString value = CustomMessage(source, key);
  // Blanks alone count as no text, but a real text is returned untrimmed, as it was entered.
  // Without one, input alarm 3 reads "Custom Alarm 3 - [ From Digital Input ]".
  if (!value.trimmed().isEmpty()) return value;
  return _(kind) + QLatin1Char(' ') + QString::number(n) + QStringLiteral(" - [ ") + _(origin) + QStringLiteral(" ]");
}

constexpr const char* kCustomAlarm = "Custom Alarm";
constexpr const char* kCustomWarning = "Custom Warning";
constexpr const char* kFromInput = "From Digital Input";
constexpr const char* kFromModbus = "From Modbus Register";

}  // namespace

QString AppendLineInfo(const QString& Text, int32_t Line) {
  // Text goes in as an argument and not as the pattern, so a percent sign inside it is not taken
  // for a placeholder.
  return Format(QStringLiteral("%s "), {Text}) + Format(_("( line %d )"), {Line});
}

QString GetAxisNameFromID(int32_t AxisID) {
  // Ids count from 1 and letter indexes from 0: id 4 gives index 3, which is A. Id 0 or 12 comes
  // back as its own number.
  if (AxisID >= 1 && AxisID <= 9) return AxisLetter(AxisID - 1);
  return QString::number(AxisID);
}

QString GetDriveAlarmText(const QString& Drive, int32_t SubCode, int32_t Info1, int32_t Info2) {
  // The position in the array is the sub-code, so the order must not change. One argument list
  // serves all eight patterns, though only sub-code 1 has placeholders for Info1 and Info2.
  static constexpr std::array<const char*, 8> kTexts{
      "Invalid drive %s configuration data",
      "Error in W/R parameters during the drive %s configuration: SDO=%d, SDOSub=%d",
      "The drive %s is not in enabled state during motion",
      "The drive %s is in fault state",
      "Timeout of the drive %s during a command execution",
      "Loading of drive %s absolute encoder value",
      "The absolute encoder zero of the drive %s and desired zero are too far",
      "The drive %s has exceeded the programmed threshold between the current position and the commanded one",
  };
  if (SubCode >= 0 && SubCode < static_cast<int32_t>(kTexts.size()))
    return Format(_(kTexts[static_cast<size_t>(SubCode)]), {Drive, Info1, Info2});
  if (SubCode == kManufacturerFaultSubCode)
    return Format(_("Drive %s manufacturer fault code: ID=%d, Code=%x"),
                  {Drive, SubCode - kManufacturerFaultSubCode, Info1});
  return _(kInternalError);
}

QString GetAlarmText(int32_t Code, int32_t Info1, int32_t Info2, const TAlarmTextsSource& Source) {
  // The fixed table must be asked first; what follows relies on it only for codes without a row.
  if (const TFixedText* row = FindFixed(kFixedAlarms, Code)) return FixedText(*row, Info1, Info2);
  // Code 6 gives index 2 and names the Z axis. The driver range below works the same way from 101.
  if (Code >= 4 && Code <= 9) return Format(_("Limit switch axis %s"), {AxisLetter(Code - 4)});
  if (Code >= 101 && Code <= 106) return Format(_("The %s axis driver is not ready"), {AxisLetter(Code - 101)});
  switch (Code) {
    case 52: return TorchCollision(Info1);
    case 53: return AppendLineInfo(ByInfo1(kTorchProbing, Info1), Info2);
    case 82: return InterpolatorText(Info1, Info2);
    case 85: return AppendLineInfo(ByInfo1(kProbing, Info1), Info2);
    case 90: return AppendLineInfo(Format(_("Target %s position out of bounds"), {GetAxisNameFromID(Info1)}), Info2);
    case 163: return HomingText(Info1, Info2);
    default: break;
  }
  // Code 243 is 42 past the start: 42 / 20 = 2 selects Z and 42 % 20 = 2 selects "not in enabled
  // state during motion".
  if (Code >= kFirstDriveCode && Code < kFirstDriveCode + kDriveCount * kDriveCodeStride) {
    const int32_t drive = (Code - kFirstDriveCode) / kDriveCodeStride;
    const int32_t subCode = (Code - kFirstDriveCode) % kDriveCodeStride;
    // Offsets above 9 fall through instead of returning. This matters for code 400, the last one
    // of the drive range (drive 9, offset 19), which is the first custom input alarm below.
    if (subCode <= kManufacturerFaultSubCode)
      return GetDriveAlarmText(QString(QLatin1Char(kDriveLetters[drive])), subCode, Info1, Info2);
  }
  // Subtracting 399 numbers the eight inputs from 1, so 402 is input 3. The Modbus range does the
  // same with 407.
  if (Code >= 400 && Code <= 407) return CustomText(Source, "CustomInputAlarm", Code - 399, kCustomAlarm, kFromInput);
  if (Code >= 408 && Code <= 415) return CustomText(Source, "CustomModbusAlarm", Code - 407, kCustomAlarm, kFromModbus);
  return _(kInternalError);
}

QString GetWarningText(int32_t Code, int32_t Info1, int32_t Info2, const TAlarmTextsSource& Source) {
  QString text;
  // The branches only fill text; the prefix is added once at the end, so each kind of warning gets
  // it.
  if (const TFixedText* row = FindFixed(kFixedWarnings, Code)) {
    text = FixedText(*row, Info1, Info2);
  } else if (Code >= 1 && Code <= 8) {
    text = CustomText(Source, "CustomInputWarning", Code, kCustomWarning, kFromInput);
  } else if (Code >= 10 && Code <= 17) {
    text = CustomText(Source, "CustomModbusWarning", Code - 9, kCustomWarning, kFromModbus);
  } else if (Code == 42) {
    text = TorchCollision(Info1);
  } else if (Code == 43) {
    text = AppendLineInfo(ByInfo1(kTorchProbing, Info1), Info2);
  }
  // Catches codes that no branch handles, such as 9 or 50, and a text made of blanks alone.
  if (text.trimmed().isEmpty()) text = _(kCustomWarning);
  // The code is padded to four digits, so 7 appears as "[W0007]".
  return Format(QStringLiteral("[W%.4d] %s"), {Code, text});
}
