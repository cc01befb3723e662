// The numbered G-code parameters (#100 .. #499 and #4000 .. #7999): values, states, the work coordinate systems,
// G92 offsets and the interpreter's modal state, with their library file and the interpreter's parameter file.
//
// Numbers with a definition (vxNGCParametersTypes) take units and description from it. nspUnits holds 20 under G20
// (inches) and 21 under G21 (millimetres); nspActiveWCS is the active work coordinate system 1 .. 9 (G54 .. G59.3)
// and never leaves that range; the coordinate system n axis a (1 .. 6 = X .. C) is NGCWorkCoordinateParameter(n, a);
// G92: nspG92State and the offsets from nspG92OffsetX on. Other numbers read neutral values and ignore writes. No
// lock: the machine's instance lives on the main thread, the compile pipeline works on a Clone.
#pragma once

#include "vxCNCTypes.h"
#include "vxIMemento.h"
#include "vxNGCParametersTypes.h"
#include "vxNGCSystemParameters.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

enum TNGCParameterState : uint8_t { npstUndefined, npstDefined };

struct TNGCParameter {
  TNGCParameterState State = npstUndefined;
  double Value = 0;                  // may be NaN
  TUnitsDataType Units = udtpDummy;  // for a number without a definition
  QString Description;               // for a number without a definition

  void Init() { *this = TNGCParameter(); }
  // Equal states, units and descriptions (case-sensitive); values both NaN or within
  // max(1e-12, 1e-12 * the smaller magnitude) of each other.
  bool IsEqualTo(const TNGCParameter& NGCParameter) const;
};

using TNGCParameterDynArray = std::vector<TNGCParameter>;

class TNGCParameters {
 public:
  static constexpr int32_t ParametersCount = 8000;

  // Builds the definition table (in the current language), then SetDefaults.
  TNGCParameters();
  ~TNGCParameters();
  TNGCParameters(const TNGCParameters&) = delete;
  TNGCParameters& operator=(const TNGCParameters&) = delete;

  // 100 .. 499 and 4000 .. 7999.
  static bool IsValidID(int32_t ID) { return (ID >= 100 && ID <= 499) || (ID >= 4000 && ID <= 7999); }

  const QString& BackupPath() const { return FBackupPath; }
  void SetBackupPath(const QString& Value) { FBackupPath = Value; }
  int32_t Count() const { return ParametersCount; }
  // unmdINCH while nspUnits is 20, else unmdMM.
  TUnitsMode UnitsMode() const;
  const TNGCParametersInfo& ParametersInfo() const { return FInfo; }

  // Every entry cleared; defined numbers npstDefined, mandatory ones with their default; nspActiveWCS = 1.
  void SetDefaults();
  // BackupPath and the values: a defined number becomes npstDefined with the source's value; others copy state,
  // value, units and description.
  void Assign(const TNGCParameters& Source);
  std::unique_ptr<TNGCParameters> Clone() const;
  bool IsEqualTo(const TNGCParameters& NGCParameters) const;
  bool IsMandatory(int32_t Index) const;
  bool IsReadOnly(int32_t Index) const;

  // 0 for an invalid number.
  double GetValue(int32_t ID) const;
  // Stores the value and marks it defined. nspActiveWCS takes only values whose whole part is 1 .. 9 (stored as that whole
  // number, state unchanged); anything else for it is ignored.
  void SetValue(int32_t ID, double Value);
  TNGCParameterState GetState(int32_t ID) const;
  // npstDefined sets the state only; npstUndefined clears the whole entry.
  void SetState(int32_t ID, TNGCParameterState Value);
  // The definition's units, else the stored ones; udtpDummy for an invalid number.
  TUnitsDataType GetUnits(int32_t ID) const;
  void SetUnits(int32_t ID, TUnitsDataType Value);
  // The definition's description, else the stored one; empty for an invalid number.
  QString GetDescription(int32_t ID) const;
  void SetDescription(int32_t ID, const QString& Value);

  // Number of an axis (1 .. 6) in the active work coordinate system:
  // NGCWorkCoordinateParameter(round(nspActiveWCS), AxisNumber). Raises the silent abort (EAbort) for another axis
  // or a system outside 1 .. 9.
  int32_t GetCoordSystemIndex(int32_t AxisNumber) const;
  double GetCoordSystem(int32_t AxisNumber) const { return GetValue(GetCoordSystemIndex(AxisNumber)); }
  // nspG92OffsetX + AxisNumber - 1 for 1 .. 6; raises the silent abort otherwise.
  int32_t GetG92OffsetIndex(int32_t AxisNumber) const;
  double GetG92Offset(int32_t AxisNumber) const { return GetValue(GetG92OffsetIndex(AxisNumber)); }
  // "G54" .. "G59.3" for 1 .. 9, empty otherwise.
  static QString GetWCSName(int32_t Index);

  // ---- Values the machine can hold ----
  // The positions and offsets that a compile hands to the board as stream lengths (vxNGCValueLimits): the G28.1 and
  // G30.1 positions, the G92 offsets and the nine work coordinate systems.
  static bool IsMachineLength(int32_t ID);
  // Whether parameter ID may hold Value: for a machine length NaN (no value) or a length that fits a stream word; any
  // value for the other numbers.
  static bool MachineHolds(int32_t ID, double Value);
  // The machine lengths whose value the machine cannot hold, in number order; empty when all fit.
  std::vector<int32_t> UnholdableNumbers() const;
  // The same, one text each naming the number, its description and the value. A file written before such values were
  // refused may hold them: they load as they stand, and a compile that hands one to the board fails until it is set
  // again.
  QStringList UnholdableValues() const;

  // ---- Files ----
  // The library file (root "ngc_parameters_root"), written plain, and its backup copy; false when the main file
  // fails.
  bool SaveToFile(const QString& FileName) const;
  // The library file, or its backup copy (the file is then rewritten from it); false, with the defaults, when both
  // fail. Every refusal is logged with the file and the reason.
  bool LoadFromFile(const QString& FileName);
  // Appends the element "ngc_parameters" (version 3): one "parameter" per defined valid number.
  bool SaveToMemento(const IMementoPtr& Memento) const;
  // Memento itself when named "ngc_parameters", else its first such child (versions 1 .. 3); false, with the
  // defaults, on any missing or unreadable value.
  bool LoadFromMemento(const IMementoPtr& Memento);

  // ---- The interpreter's parameter file ("%d %.6f", CR LF) ----
  // Defined or mandatory numbers, NaN left out, lengths, feeds and the G104 acceleration limits (nspMaxAcceleration,
  // nspMaxDeceleration) in inches under G20; nspG92State written (as 1) only when a G92 offset is not 0 — this sets
  // nspG92State in the object too.
  bool ExportValuesToFile(const QString& FileName);
  // Reads the interpreter's rewritten file into 4000 .. 5999 and 7000 .. 7999 (not nspActiveWCS), converting lengths,
  // feeds and the G104 acceleration limits from inches unless nspUnits is then 21. False on any unreadable line or
  // on a machine length the machine cannot hold that could before (MachineHolds), after clearing the non-mandatory
  // numbers of those ranges.
  bool ImportValuesFromFile(const QString& FileName);
  // Takes over what a program run changed: every parameter whose value in After differs from Before gets After's
  // value here; the others keep theirs, so that a change made here while the program ran is kept.
  void TakeChanges(const TNGCParameters& Before, const TNGCParameters& After);

 private:
  TNGCParameter* Entry(int32_t ID);
  const TNGCParameter* Entry(int32_t ID) const;
  bool ReadMemento(const IMementoPtr& Memento, QString& Error);
  bool ReadFile(const QString& FileName, QString& Error);
  bool WriteFile(const QString& FileName) const;
  void ClearImportedRanges();
  void LimitActiveWCS();
  bool ReadValuesFile(const QString& FileName, QString& Error);

  QString FBackupPath;
  TNGCParametersInfo FInfo;
  TNGCParameterDynArray FParameters;  // indexed by number, 0 .. 8000
};
