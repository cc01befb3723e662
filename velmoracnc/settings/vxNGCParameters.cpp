/*
 * Keeps the numbered parameters in one array indexed by number and moves them to and from the
 * parameters library file. The definition table FInfo decides, number by number, whether units and
 * description come from the definition or from the stored entry. Reading starts from SetDefaults
 * and returns to it on failure, so values from a half-read file do not remain. LoadFromFile leaves
 * the order of main file and backup copy to LoadLibraryWithBackup and supplies the steps as
 * callbacks. The active coordinate system is kept within its range both in SetValue and after a
 * read, because the axis lookups compute parameter numbers from it.
 */
#include "vxNGCParameters.h"

#include "vxExceptionUtils.h"
#include "vxFileUtils.h"
#include "vxMachineDataFiles.h"
#include "vxNGCValueLimits.h"

#include <QLoggingCategory>

#include <algorithm>
#include <array>
#include <cmath>

Q_LOGGING_CATEGORY(lcNGCParameters, "vx.settings.parameters")

using namespace vxMachineData;

namespace {

// These names are shared by SaveToMemento and ReadMemento; changing one makes files already
// written unreadable.
const QString kParamsRootName = QStringLiteral("ngc_parameters_root");
const QString kParamsElementName = QStringLiteral("ngc_parameters");
const QString kParamsParameter = QStringLiteral("parameter");
const QString kParamsId = QStringLiteral("id");
const QString kParamsValue = QStringLiteral("value");
const QString kParamsUnits = QStringLiteral("units");
const QString kParamsDescription = QStringLiteral("description");
// Written into each saved element and also the highest version that ReadMemento accepts.
constexpr int32_t kParamsFormatVersion = 3;

constexpr int32_t kParamsAxisCount = kNGCParameterAxes;
constexpr int32_t kWCSCount = kNGCWorkCoordinateSystems;

// Ordered by system number, with system n at index n - 1, so system 7 is "G59.1".
const std::array<const char*, kWCSCount> kWCSNames{"G54", "G55", "G56", "G57", "G58", "G59", "G59.1", "G59.2", "G59.3"};

// First number (axis X) of each family of machine lengths, in number order: G28.1, G30.1, G92 and the nine work
// coordinate systems.
constexpr std::array<int32_t, 3 + kNGCWorkCoordinateSystems> kMachineLengthFamilies = [] {
  // The first three slots are fixed and system n goes to slot 2 + n: system 1 to slot 3, system 9
  // to slot 11, the last of the twelve. UnholdableNumbers reports in this order, so the entries
  // must stay ascending.
  std::array<int32_t, 3 + kNGCWorkCoordinateSystems> first{nspG28PositionX, nspG30PositionX, nspG92OffsetX};
  for (int32_t system = 1; system <= kNGCWorkCoordinateSystems; ++system)
    first[static_cast<size_t>(2 + system)] = NGCWorkCoordinateParameter(system, 1);
  return first;
}();

// Numbers that the older reader (versions 1 and 2) still knew; the newer one reads every valid number.
bool ReaderAKeeps(int32_t id) { return (id >= 100 && id <= 499) || (id >= 4000 && id <= 6999); }

}  // namespace

bool TNGCParameter::IsEqualTo(const TNGCParameter& NGCParameter) const {
  if (State != NGCParameter.State || Units != NGCParameter.Units || Description != NGCParameter.Description)
    return false;
  const double a = Value, b = NGCParameter.Value;
  // NaN compares unequal even to itself, so it is settled before the numeric tests; two unset
  // values count as equal.
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  if (a == b) return true;
  // Absolute near zero, relative for larger numbers: for 1000 and 1000.0000000005 the tolerance is
  // 1e-9 and the difference 5e-10, so they are equal.
  const double tolerance = std::max(1e-12, 1e-12 * std::min(std::fabs(a), std::fabs(b)));
  return std::fabs(a - b) <= tolerance;
}

// ---------------------------------------------------------------------------------------------------------------------
// TNGCParameters

TNGCParameters::TNGCParameters() {
  // The definitions must exist before SetDefaults, which walks them to decide which entries are
  // defined and which values they get.
  FInfo.AddSystemDefinitions();
  SetDefaults();
}

TNGCParameters::~TNGCParameters() = default;

TNGCParameter* TNGCParameters::Entry(int32_t ID) {
  // The array also has slots for numbers outside the two valid ranges, such as 500 to 3999. Access
  // by number goes through this test, so callers get null for those and need no bounds check of
  // their own. The pointer is good only until SetDefaults or Assign refills the array.
  return IsValidID(ID) ? &FParameters[static_cast<size_t>(ID)] : nullptr;
}

const TNGCParameter* TNGCParameters::Entry(int32_t ID) const {
  return IsValidID(ID) ? &FParameters[static_cast<size_t>(ID)] : nullptr;
}

// Anything other than exactly 20, NaN included, counts as millimetres.
TUnitsMode TNGCParameters::UnitsMode() const { return GetValue(nspUnits) == 20 ? unmdINCH : unmdMM; }

void TNGCParameters::SetDefaults() {
  // One more than the count, so that the number 8000 is itself a valid index.
  FParameters.assign(static_cast<size_t>(ParametersCount) + 1, TNGCParameter());
  // The definitions visited, not every number looked up: a few hundred of them against eight thousand numbers.
  FInfo.ForEach([this](int32_t id, const TNGCParameterInfo& info) {
    if (id < 0 || id > ParametersCount) return;
    TNGCParameter& p = FParameters[static_cast<size_t>(id)];
    p.State = npstDefined;
    p.Units = info.Units;  // as Assign and the readers store them, so that an object equals its clone
    // A defined number that is not mandatory still becomes npstDefined, but keeps the value 0 from
    // the cleared entry.
    if (info.IsMandatory) p.Value = info.DefaultValue;
  });
  // Set after the definitions, so that no default from the table can replace it; 0 would be no
  // coordinate system.
  FParameters[nspActiveWCS].Value = 1;
}

void TNGCParameters::Assign(const TNGCParameters& Source) {
  // Needed for correctness, not just speed: the assign below would wipe the source's values before
  // they were copied.
  if (&Source == this) return;
  FBackupPath = Source.FBackupPath;
  FParameters.assign(Source.FParameters.size(), TNGCParameter());
  for (size_t id = 0; id < FParameters.size(); ++id) {
    if (!IsValidID(static_cast<int32_t>(id))) continue;
    const TNGCParameter& s = Source.FParameters[id];
    TNGCParameter& p = FParameters[id];
    // The definition looked up is this object's own. Only the value is taken from the source; the
    // state is forced to defined and the stored description stays empty, since GetDescription
    // answers from the definition.
    if (const TNGCParameterInfo* info = FInfo.Find(static_cast<int32_t>(id))) {
      p.State = npstDefined;
      p.Value = s.Value;
      p.Units = info->Units;
    } else {
      p = s;
    }
  }
}

void TNGCParameters::TakeChanges(const TNGCParameters& Before, const TNGCParameters& After) {
  const size_t n = std::min({FParameters.size(), Before.FParameters.size(), After.FParameters.size()});
  for (size_t id = 0; id < n; ++id) {
    if (!IsValidID(static_cast<int32_t>(id))) continue;
    const TNGCParameter& a = After.FParameters[id];
    // Example: Before holds 5 and this object was meanwhile set to 6. If After holds 7, the entry
    // becomes 7; if After still holds 5, the 6 stays. A change of state, units or description
    // alone also counts, and the whole entry is then copied.
    if (a.IsEqualTo(Before.FParameters[id])) continue;
    FParameters[id] = a;
  }
}

std::unique_ptr<TNGCParameters> TNGCParameters::Clone() const {
  // The new object builds its own definition table in the constructor; Assign then brings over the
  // values and the backup path.
  auto copy = std::make_unique<TNGCParameters>();
  copy->Assign(*this);
  return copy;
}

bool TNGCParameters::IsMachineLength(int32_t ID) {
  // Each family is a run of consecutive numbers, one per axis, so its first number is enough to
  // test membership.
  return std::any_of(kMachineLengthFamilies.begin(), kMachineLengthFamilies.end(),
                     [ID](int32_t First) { return ID >= First && ID < First + kNGCParameterAxes; });
}

bool TNGCParameters::MachineHolds(int32_t ID, double Value) {
  // NaN is let through before the stream test, which therefore sees only real numbers.
  return !IsMachineLength(ID) || std::isnan(Value) || FitsNGCStreamLength(Value);
}

std::vector<int32_t> TNGCParameters::UnholdableNumbers() const {
  std::vector<int32_t> found;
  for (const int32_t first : kMachineLengthFamilies)
    for (int32_t id = first; id < first + kNGCParameterAxes; ++id)
      if (!MachineHolds(id, GetValue(id))) found.push_back(id);
  return found;
}

// Seventeen significant digits are enough to identify a double exactly, so the text shows the very
// value that was tested, not a rounded one that might look acceptable.
QStringList TNGCParameters::UnholdableValues() const {
  QStringList found;
  for (const int32_t id : UnholdableNumbers())
    found << QStringLiteral("parameter %1 (%2) = %3").arg(id).arg(GetDescription(id)).arg(GetValue(id), 0, 'g', 17);
  return found;
}

bool TNGCParameters::IsEqualTo(const TNGCParameters& NGCParameters) const {
  // Only the parameters are compared; a different backup path does not make two objects unequal.
  if (FParameters.size() != NGCParameters.FParameters.size()) return false;
  for (size_t i = 0; i < FParameters.size(); ++i)
    if (!FParameters[i].IsEqualTo(NGCParameters.FParameters[i])) return false;
  return true;
}

bool TNGCParameters::IsMandatory(int32_t Index) const {
  const TNGCParameterInfo* info = FInfo.Find(Index);
  return info && info->IsMandatory;
}

// Reports the flag only. SetValue does not consult it, so code that must respect read-only numbers
// has to ask here first.
bool TNGCParameters::IsReadOnly(int32_t Index) const {
  const TNGCParameterInfo* info = FInfo.Find(Index);
  return info && info->IsReadOnly;
}

double TNGCParameters::GetValue(int32_t ID) const {
  const TNGCParameter* p = Entry(ID);
  // The 0 for an invalid number looks like a stored 0; GetState tells them apart when the stored
  // one is defined.
  return p ? p->Value : 0.0;
}

void TNGCParameters::SetValue(int32_t ID, double Value) {
  TNGCParameter* p = Entry(ID);
  if (!p) return;
  if (ID == nspActiveWCS) {
    // The fraction is cut off, not rounded: 3.9 selects system 3 and 9.7 system 9, while 0.5
    // becomes 0 and is ignored, leaving the previous system active.
    const double system = std::trunc(Value);
    if (system >= 1 && system <= kWCSCount) p->Value = system;  // NaN fails both tests
    return;
  }
  p->Value = Value;
  p->State = npstDefined;
}

TNGCParameterState TNGCParameters::GetState(int32_t ID) const {
  const TNGCParameter* p = Entry(ID);
  return p ? p->State : npstUndefined;
}

void TNGCParameters::SetState(int32_t ID, TNGCParameterState Value) {
  TNGCParameter* p = Entry(ID);
  if (!p) return;
  if (Value == npstUndefined) {
    // Init discards value and description along with the state and leaves the units at udtpDummy,
    // so a number with a definition gets its units back on the next line, as SetDefaults stores
    // them.
    p->Init();
    if (const TNGCParameterInfo* info = FInfo.Find(ID)) p->Units = info->Units;
  } else {
    p->State = Value;
  }
}

TUnitsDataType TNGCParameters::GetUnits(int32_t ID) const {
  const TNGCParameter* p = Entry(ID);
  // Validity is tested before the definition, so an invalid number answers udtpDummy whatever the
  // table holds.
  if (!p) return udtpDummy;
  const TNGCParameterInfo* info = FInfo.Find(ID);
  return info ? info->Units : p->Units;
}

void TNGCParameters::SetUnits(int32_t ID, TUnitsDataType Value) {
  // For a number with a definition GetUnits keeps answering from the definition; the stored units
  // still take part in IsEqualTo.
  if (TNGCParameter* p = Entry(ID)) p->Units = Value;
}

QString TNGCParameters::GetDescription(int32_t ID) const {
  const TNGCParameter* p = Entry(ID);
  if (!p) return QString();
  const TNGCParameterInfo* info = FInfo.Find(ID);
  return info ? info->Description : p->Description;
}

void TNGCParameters::SetDescription(int32_t ID, const QString& Value) {
  if (TNGCParameter* p = Entry(ID)) p->Description = Value;
}

int32_t TNGCParameters::GetCoordSystemIndex(int32_t AxisNumber) const {
  if (AxisNumber < 1 || AxisNumber > kParamsAxisCount)
    RaiseAbortWithReason(lcNGCParameters, QStringLiteral("parameters: no work coordinate of axis %1").arg(AxisNumber));
  const double system = std::nearbyint(GetValue(nspActiveWCS));
  // Written as a negated range test so that NaN, which fails both comparisons, is rejected too.
  // The cast to an integer below relies on this.
  if (!(system >= 1 && system <= kWCSCount))
    RaiseAbortWithReason(
        lcNGCParameters,
        QStringLiteral("parameters: active work coordinate system %1 outside 1 .. %2").arg(system).arg(kWCSCount));
  return NGCWorkCoordinateParameter(static_cast<int32_t>(system), AxisNumber);
}

int32_t TNGCParameters::GetG92OffsetIndex(int32_t AxisNumber) const {
  if (AxisNumber < 1 || AxisNumber > kParamsAxisCount)
    RaiseAbortWithReason(lcNGCParameters, QStringLiteral("parameters: no G92 offset of axis %1").arg(AxisNumber));
  // Axes count from 1, so axis 3 (Z) is nspG92OffsetX + 2.
  return nspG92OffsetX + AxisNumber - 1;
}

QString TNGCParameters::GetWCSName(int32_t Index) {
  if (Index < 1 || Index > kWCSCount) return QString();
  return QLatin1String(kWCSNames[static_cast<size_t>(Index - 1)]);
}

void TNGCParameters::LimitActiveWCS() {
  // Works on the stored value directly and forces it into range, where SetValue would ignore a bad
  // one: 12 becomes 9, 0.4 becomes 1 and 2.8 becomes 2.
  double& v = FParameters[nspActiveWCS].Value;
  v = std::trunc(v);
  if (!(v >= 1)) v = 1;  // NaN included: the first system
  if (v > kWCSCount) v = kWCSCount;
}

// ---------------------------------------------------------------------------------------------------------------------
// Memento and library file

bool TNGCParameters::SaveToMemento(const IMementoPtr& Memento) const {
  if (!Memento) return false;
  try {
    const IMementoPtr element = Memento->CreateChild(kParamsElementName);
    if (!element) return false;
    element->PutInteger(QStringLiteral("version"), kParamsFormatVersion);
    for (int32_t id = 0; id <= ParametersCount; ++id) {
      const TNGCParameter* p = Entry(id);
      // Undefined numbers are left out of the element; on reading they keep what SetDefaults gave
      // them.
      if (!p || p->State != npstDefined) continue;
      const IMementoPtr e = element->CreateChild(kParamsParameter);
      if (!e) return false;
      e->PutInteger(kParamsId, id);
      e->PutDouble(kParamsValue, p->Value);
      // Units and description are stored only for numbers without a definition. ReadMemento makes
      // the same distinction, so the two must change together.
      if (FInfo.Find(id)) continue;
      e->PutInteger(kParamsUnits, p->Units);
      e->PutString(kParamsDescription, p->Description);
    }
    return true;
  } catch (...) {
    LogCaughtException(lcNGCParameters, Q_FUNC_INFO);
  }
  return false;
}

bool TNGCParameters::LoadFromMemento(const IMementoPtr& Memento) {
  QString error;
  // ReadMemento has already put the defaults back when it fails; only the report is left to do
  // here.
  if (ReadMemento(Memento, error)) return true;
  qCWarning(lcNGCParameters).noquote() << "Parameters library element not loaded:" << error;
  return false;
}

bool TNGCParameters::ReadMemento(const IMementoPtr& Memento, QString& Error) {
  // Numbers that the element does not mention keep these defaults, and values from an earlier load
  // cannot mix with the new ones.
  SetDefaults();
  try {
    const IMementoPtr element = RequireElement(Memento, kParamsElementName);
    const QString place = ElementPlace(kParamsElementName, 0);
    const int32_t version = RequireVersion(*element, place);
    if (version < 1 || version > kParamsFormatVersion)
      Refuse(QStringLiteral("%1: version %2 is not one of 1 to %3").arg(place).arg(version).arg(kParamsFormatVersion));
    // Elements of versions 1 and 2 are read without units, and with fewer numbers accepted.
    const bool readerA = version <= 2;
    const IMementoArray parameters = element->GetChildren(kParamsParameter);
    // An element without parameters counts as a failed read, which makes LoadFromFile turn to the
    // backup copy instead of accepting bare defaults.
    if (parameters.empty()) Refuse(QStringLiteral("%1: no element 'parameter'").arg(place));
    for (size_t n = 0; n < parameters.size(); ++n) {
      const IMemento& e = *parameters[n];
      const TElementPlace where(kParamsParameter, static_cast<int>(n));
      const int32_t id = RequireInteger(e, where, kParamsId);
      // Skipped before the value is read, so an unreadable value under an ignored number does not
      // refuse the file. Number 7100, for example, is skipped in a version 2 element but read in
      // version 3.
      if (!IsValidID(id) || (readerA && !ReaderAKeeps(id))) continue;
      TNGCParameter& p = FParameters[static_cast<size_t>(id)];
      p.State = npstDefined;
      // Stored without going through SetValue, so the active coordinate system may be out of range
      // until LimitActiveWCS runs after the loop. If a number occurs twice, the later element
      // wins.
      p.Value = RequireDouble(e, where, kParamsValue);
      if (const TNGCParameterInfo* info = FInfo.Find(id)) {
        p.Units = info->Units;
        continue;
      }
      if (readerA) {
        p.Units = udtpDummy;
      } else {
        const int32_t units = RequireInteger(e, where, kParamsUnits);
        // The range is checked before the cast, so that no value outside the enumeration is stored
        // as a unit.
        if (units < udtpSpace || units > udtpDummy)
          Refuse(QStringLiteral("%1: attribute 'units' = %2 is not a kind of unit").arg(where.Text()).arg(units));
        p.Units = static_cast<TUnitsDataType>(units);
      }
      p.Description = RequireString(e, where, kParamsDescription);
    }
    LimitActiveWCS();
    return true;
  } catch (...) {
    Error = CaughtReason(lcNGCParameters, Q_FUNC_INFO);
  }
  // A refusal can come after some entries were already filled, so they are all cleared again.
  SetDefaults();
  return false;
}

bool TNGCParameters::WriteFile(const QString& FileName) const {
  // Writes one file and nothing else. SaveToFile uses it for the main file and for the backup
  // copy, and LoadFromFile for refreshing the copy.
  return WriteLibraryFile(FileName, kParamsRootName, [this](const IMementoPtr& root) { return SaveToMemento(root); });
}

bool TNGCParameters::SaveToFile(const QString& FileName) const {
  if (!WriteFile(FileName)) {
    qCWarning(lcNGCParameters).noquote() << "Parameters library file" << FileName << "not written";
    return false;
  }
  const QString backup = GetBackupFileName(FBackupPath, FileName);
  if (backup.isEmpty()) return true;
  // The backup is what a start falls back on: it is never replaced by a file that does not load again.
  TNGCParameters written;
  QString error;
  // Read with ReadFile, not LoadFromFile: the latter could fall back on a backup and save again,
  // which would hide the failure this test looks for.
  if (!written.ReadFile(FileName, error)) {
    qCWarning(lcNGCParameters).noquote() << "Parameters library file" << FileName << "does not load again (" << error
                                         << "); the backup copy is kept";
    // Still a success, because the result speaks for the main file, and that was written.
    return true;
  }
  if (!WriteFile(backup))
    qCWarning(lcNGCParameters).noquote() << "Parameters library backup copy" << backup << "not written";
  return true;
}

bool TNGCParameters::ReadFile(const QString& FileName, QString& Error) {
  // ReadMemento starts from the defaults itself; a file that does not read leaves them too.
  try {
    // ReadMemento catches its own exceptions, so the handler below is mainly for a file that
    // cannot be opened or has the wrong root.
    const IMementoPtr root = ReadLibraryRoot(FileName, kParamsRootName, kParamsElementName);
    return ReadMemento(root, Error);
  } catch (...) {
    Error = CaughtReason(lcNGCParameters, Q_FUNC_INFO);
  }
  SetDefaults();
  return false;
}

bool TNGCParameters::LoadFromFile(const QString& FileName) {
  SetDefaults();
  // The two writers differ on purpose. After a good read of the main file only the copy is
  // refreshed, with WriteFile; after a load from the backup, SaveToFile rewrites the main file,
  // checks that it loads, and then renews the copy.
  const TLibraryFileOps ops{
      [this](const QString& f, QString& e) { return ReadFile(f, e); },
      [this](const QString& f) { return WriteFile(f); },
      [this](const QString& f) { return SaveToFile(f); },
      [this] { SetDefaults(); },
  };
  // The callbacks hold this object by pointer and are used only during this call.
  return LoadLibraryWithBackup(FileName, FBackupPath, ops, lcNGCParameters(), "Parameters library");
}
