// Board settings model: table loading, item and array access, checksum and assignment between versions.
#include "vxControllerSettings.h"

#include "vxAxisLetters.h"
#include "vxControllerSettingsData.h"
#include "vxControllerSettingsLog.h"
#include "vxExceptionUtils.h"
#include "vxSysUtils.h"
#include "vxUnitsUtils.h"

#include <array>
#include <cmath>
#include <exception>

namespace {

// An index outside the array reads as 0. Array lengths come from the layout of the loaded version,
// so an index that is valid in one version may be outside in another.
template <typename T>
T ArrayGet(const std::vector<T>& A, int Index) {
  return Index >= 0 && Index < int(A.size()) ? A[size_t(Index)] : T(0);
}

// A write outside the array is dropped without a report, and the array never grows.
template <typename T>
void ArraySet(std::vector<T>& A, int Index, T Value) {
  if (Index >= 0 && Index < int(A.size())) A[size_t(Index)] = Value;
}

// DP is held as text; an empty or non-numeric one counts as no decimals.
int Decimals(const TControllerSettingsInfo& Info) {
  bool ok = false;
  const int dp = Info.DP.toInt(&ok);
  return ok ? dp : 0;
}

// A double enters the checksum as two words: its integer part (saturated to 32 bits) and its fraction in
// hundred-thousandths, both truncated toward zero; NaN and infinities as two zeros.
void CRC32AddDouble(uint32_t& Crc, double Value) {
  // Two words are added here too, so a value takes the same number of words in the checksum
  // whatever it is.
  if (!std::isfinite(Value)) {
    CRC32AddCardinal(Crc, 0);
    CRC32AddCardinal(Crc, 0);
    return;
  }
  // The limits are tested before the cast because converting a double outside the int32 range is
  // undefined in C++. As a worked case, -2.75 adds 0xFFFFFFFE for -2 and then 0xFFFEDB08 for
  // -75000.
  uint32_t integerWord;
  if (Value > 2147483647.0)
    integerWord = 0x7FFFFFFFu;
  else if (Value < -2147483648.0)
    integerWord = 0x80000000u;
  else
    integerWord = uint32_t(int32_t(std::trunc(Value)));
  // The fraction is that of the value itself, so it stays below 100000 in magnitude also when the integer word
  // is saturated.
  const double fraction = (Value - std::trunc(Value)) * 100000.0;
  CRC32AddCardinal(Crc, integerWord);
  CRC32AddCardinal(Crc, uint32_t(int32_t(std::trunc(fraction))));
}

}  // namespace

TControllerSettings::TControllerSettings() { LoadTable(kControllerSettingsVersionCurrent); }

TControllerSettings::~TControllerSettings() = default;

// The new object starts at the current version and Assign keeps the target's version, so the clone
// of an older object is a converted one. The rules of Assign apply as well, such as the rotary
// origin modes being set to 0.
std::unique_ptr<TControllerSettings> TControllerSettings::Clone() const {
  auto clone = std::make_unique<TControllerSettings>();
  clone->Assign(*this);
  return clone;
}

void TControllerSettings::LoadTable(int Version) {
  const TControllerSettingsTable* table = GetControllerSettingsTable(Version);
  // An unknown version leaves the object exactly as it was, with its former table and values.
  if (!table) return;
  FVersion = Version;
  FTable = table;
  // The rows are copied, so changing a value here does not touch the shared table. Their order
  // must stay that of the table, because NameHash gives positions in it.
  FInfos = table->Infos;
  const TControllerSettingsLayout& l = table->Layout;
  // Arrays get the length set by the layout and start at zero; former contents are lost.
  FAdvancedParameters.assign(size_t(l.Advanced), 0.0);
  FAUXParameters.assign(size_t(l.AUX), 0);
  FPLCParameters.assign(size_t(l.PLC), 0.0);
  FRTCPParameters.assign(size_t(l.RTCP), 0.0);
  FScanLaserLinearizationPs.assign(size_t(l.ScanLaserLinearizationPs), 0);
  FScanLaserLinearizationMs.assign(size_t(l.ScanLaserLinearizationMs), 0);
  FRTCPParametersModeInfos = table->RTCPModeInfos;
}

// Keeps the version and drops all changed values, arrays included.
void TControllerSettings::LoadDefaults() { LoadTable(FVersion); }

void TControllerSettings::Assign(const TControllerSettings& Source) {
  if (&Source == this) {
    // Assigning an object to itself still applies the rules of a same-version copy.
    TControllerSettings copy;
    // The copy needs this object's version first, so that both steps below take the same-version
    // path. A direct AssignUnchecked(*this) would reload the table and wipe the values before
    // reading them.
    copy.LoadTable(FVersion);
    copy.AssignUnchecked(*this);
    AssignUnchecked(copy);
    return;
  }
  AssignUnchecked(Source);
}

void TControllerSettings::AssignUnchecked(const TControllerSettings& Source) {
  // Copied ahead of everything that can return early or throw in the block below, so the path is
  // taken over even when the settings are not.
  FBackupPath = Source.FBackupPath;
  try {
    // Starts from defaults, so whatever the source does not supply has a defined value.
    LoadTable(FVersion);
    // Settings of a newer version are not read at all; this object is left with the defaults of
    // its own version.
    if (Source.FVersion > FVersion) return;
    if (Source.FVersion == FVersion) {
      // The same version means the same row order, so values go over by position. Only Value is
      // copied; names, limits and units stay those of the table.
      for (size_t i = 0; i < FInfos.size() && i < Source.FInfos.size(); ++i) FInfos[i].Value = Source.FInfos[i].Value;
      FAdvancedParameters = Source.FAdvancedParameters;
      FAUXParameters = Source.FAUXParameters;
      FPLCParameters = Source.FPLCParameters;
      FRTCPParameters = Source.FRTCPParameters;
      FScanLaserLinearizationPs = Source.FScanLaserLinearizationPs;
      FScanLaserLinearizationMs = Source.FScanLaserLinearizationMs;
    } else {
      const size_t n = std::min(FInfos.size(), Source.FInfos.size());
      for (size_t i = 0; i < n; ++i) {
        const TControllerSettingsInfo& s = Source.FInfos[i];
        // Between versions a setting may change position, so the name decides. Rows without a name
        // can't be matched and are skipped.
        if (!s.Name.isEmpty()) SetValueByName(QStringView(s.Name), s.Value);
      }
      // Runs after the named values are in place. The parameter arrays are still all zero at this
      // point, since the loop above fills only FInfos.
      ConvertFrom(Source);
    }
    // The origin mode of a rotary axis is chosen again on every machine start.
    SetValueByName(u"AAxisOriginMode", 0);
    SetValueByName(u"BAxisOriginMode", 0);
    SetValueByName(u"CAxisOriginMode", 0);
  } catch (...) {
    LogCaughtException(lcControllerSettings, Q_FUNC_INFO);
    // A failure halfway would leave a mix of old and new values, so the defaults are loaded again
    // and the exception goes no further.
    LoadTable(FVersion);
  }
}

// The order of the groups is part of the result: moving a loop changes the checksum of unchanged
// settings. Version, names and backup path do not enter it.
uint32_t TControllerSettings::CRC32() const {
  uint32_t crc = 0;
  CRC32Init(crc);
  for (const TControllerSettingsInfo& info : FInfos) CRC32AddCardinal(crc, uint32_t(info.Value));
  // Widening keeps the sign, so -1 enters as 0xFFFFFFFF.
  for (int16_t v : FAUXParameters) CRC32AddCardinal(crc, uint32_t(int32_t(v)));
  for (double v : FPLCParameters) CRC32AddDouble(crc, v);
  for (double v : FRTCPParameters) CRC32AddDouble(crc, v);
  for (double v : FAdvancedParameters) CRC32AddDouble(crc, v);
  // Points enter as pairs, and the length of the Ps array sets their number. A missing Ms partner
  // counts as 0 through ArrayGet.
  for (size_t i = 0; i < FScanLaserLinearizationPs.size(); ++i) {
    CRC32AddCardinal(crc, uint32_t(FScanLaserLinearizationPs[i]));
    CRC32AddCardinal(crc, uint32_t(int32_t(ArrayGet(FScanLaserLinearizationMs, int(i)))));
  }
  CRC32Final(crc);
  return crc;
}

const QString& AxisTypeSettingName(int Index) {
  // Built once on first use and kept until the program ends, so the returned reference stays
  // valid. Index 3 gives "AAxisType"; an index out of range gets the extra empty string.
  static const std::array<QString, kMachineAxisCount + 1> names = [] {
    std::array<QString, kMachineAxisCount + 1> n;
    for (int i = 0; i < kMachineAxisCount; ++i) n[size_t(i)] = AxisLetterText(i) + QStringLiteral("AxisType");
    return n;  // the last one stays empty
  }();
  return names[size_t(Index >= 0 && Index < kMachineAxisCount ? Index : kMachineAxisCount)];
}

// Without a table the result is -1, which the index-based methods treat as out of range.
int TControllerSettings::GetIndex(QStringView Name) const { return FTable ? FTable->NameHash.Find(Name) : -1; }

// The pointer leads into FInfos, so don't keep it across LoadTable or an assignment, which replace
// the rows.
PControllerSettingsInfo TControllerSettings::GetInfo(int Index) const {
  return Index >= 0 && Index < Count() ? &FInfos[size_t(Index)] : nullptr;
}

// An unknown index reads as 0, which can't be told from a stored 0; use GetInfo or GetIndex where
// that matters.
int32_t TControllerSettings::GetValue(int Index) const {
  return Index >= 0 && Index < Count() ? FInfos[size_t(Index)].Value : 0;
}

// Stores the number as given, without comparing it with Min and Max. Those limits are used only on
// the way through SetValueAsText.
void TControllerSettings::SetValue(int Index, int32_t Value) {
  if (Index >= 0 && Index < Count()) FInfos[size_t(Index)].Value = Value;
}

int32_t TControllerSettings::GetValueByName(QStringView Name) const { return GetValue(GetIndex(Name)); }

void TControllerSettings::SetValueByName(QStringView Name, int32_t Value) { SetValue(GetIndex(Name), Value); }

QString TControllerSettings::GetValueAsText(int Index, TUnitsMode UnitsMode) const {
  const TControllerSettingsInfo* info = GetInfo(Index);
  if (!info) return QString();
  // Value is a plain integer, so the decimals and units of its row go along to place the point and
  // choose the unit.
  return FormatScaledUnitsValueEx(UnitsMode, info->Value, Decimals(*info), info->Units);
}

QString TControllerSettings::GetValueAsTextByName(const QString& Name, TUnitsMode UnitsMode) const {
  return GetValueAsText(GetIndex(Name), UnitsMode);
}

bool TControllerSettings::SetValueAsText(int Index, TUnitsMode UnitsMode, const QString& Value) {
  if (Index < 0 || Index >= Count()) return false;
  TControllerSettingsInfo& info = FInfos[size_t(Index)];
  int64_t parsed = 0;
  // On any failure the method returns before the assignment, so the old value is kept.
  if (!ParseScaledUnitsValueEx(UnitsMode, Value, info.Size, info.Min, info.Max, Decimals(info), info.Units, parsed))
    return false;
  // The parser delivers 64 bits. Without this test 3000000000 would be narrowed to -1294967296.
  if (parsed < INT32_MIN || parsed > INT32_MAX) return false;
  info.Value = int32_t(parsed);
  return true;
}

bool TControllerSettings::SetValueAsTextByName(const QString& Name, TUnitsMode UnitsMode, const QString& Value) {
  return SetValueAsText(GetIndex(Name), UnitsMode, Value);
}

// This and the accessors below share the bounds rules of ArrayGet and ArraySet; setters compare no
// limits and do not say whether the value was stored.
double TControllerSettings::GetAdvancedParameters(int Index) const { return ArrayGet(FAdvancedParameters, Index); }
void TControllerSettings::SetAdvancedParameters(int Index, double Value) {
  ArraySet(FAdvancedParameters, Index, Value);
}
int16_t TControllerSettings::GetAUXParameters(int Index) const { return ArrayGet(FAUXParameters, Index); }
void TControllerSettings::SetAUXParameters(int Index, int16_t Value) { ArraySet(FAUXParameters, Index, Value); }
double TControllerSettings::GetPLCParameters(int Index) const { return ArrayGet(FPLCParameters, Index); }
void TControllerSettings::SetPLCParameters(int Index, double Value) { ArraySet(FPLCParameters, Index, Value); }
double TControllerSettings::GetRTCPParameters(int Index) const { return ArrayGet(FRTCPParameters, Index); }
void TControllerSettings::SetRTCPParameters(int Index, double Value) { ArraySet(FRTCPParameters, Index, Value); }
int32_t TControllerSettings::GetScanLaserLinearizationPs(int Index) const {
  return ArrayGet(FScanLaserLinearizationPs, Index);
}
void TControllerSettings::SetScanLaserLinearizationPs(int Index, int32_t Value) {
  ArraySet(FScanLaserLinearizationPs, Index, Value);
}
int16_t TControllerSettings::GetScanLaserLinearizationMs(int Index) const {
  return ArrayGet(FScanLaserLinearizationMs, Index);
}
void TControllerSettings::SetScanLaserLinearizationMs(int Index, int16_t Value) {
  ArraySet(FScanLaserLinearizationMs, Index, Value);
}
