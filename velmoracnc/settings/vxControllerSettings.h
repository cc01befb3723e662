// Board settings: the versioned table of the motion board's settings items and its six parameter arrays.
//
// Live objects always hold table version 14. Objects of older versions exist only as temporary sources inside the
// file and board readers, which fill them and assign them to a live object; Assign converts older contents forward.
// The object has no lock of its own: one thread at a time, other threads work on a Clone.
#pragma once

#include "vxControllerSettingsTypes.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <memory>
#include <vector>

#include "vxIMemento.h"

struct TControllerSettingsTable;
class TTargetKyron;

// The name of the board setting "<letter>AxisType" of axis Index (0 = X .. 8 = W), made once: the window's 1 ms refresh
// asks for the axis types on every tick. Empty outside 0 .. 8.
const QString& AxisTypeSettingName(int Index);

class TControllerSettings {
 public:
  TControllerSettings();  // version 14 with its defaults
  ~TControllerSettings();
  TControllerSettings(const TControllerSettings&) = delete;
  TControllerSettings& operator=(const TControllerSettings&) = delete;

  // A new object (version 14) to which this one is assigned; the caller owns it.
  std::unique_ptr<TControllerSettings> Clone() const;
  // Copies Source into this object, converting an older table version forward. A newer Source leaves the defaults.
  void Assign(const TControllerSettings& Source);
  // Every item back to its table default, every array to zeros.
  void LoadDefaults();

  int32_t Version() const { return FVersion; }
  const QString& BackupPath() const { return FBackupPath; }
  void SetBackupPath(const QString& Value) { FBackupPath = Value; }
  int Count() const { return int(FInfos.size()); }
  // CRC-32 of every value, compared with the board's own checksum of its settings.
  uint32_t CRC32() const;

  int AdvancedParametersCount() const { return int(FAdvancedParameters.size()); }
  int AUXParametersCount() const { return int(FAUXParameters.size()); }
  int PLCParametersCount() const { return int(FPLCParameters.size()); }
  int RTCPParametersCount() const { return int(FRTCPParameters.size()); }
  int ScanLaserLinearizationPsCount() const { return int(FScanLaserLinearizationPs.size()); }
  int ScanLaserLinearizationMsCount() const { return int(FScanLaserLinearizationMs.size()); }
  const TRTCPParameterModeInfos& RTCPParametersModeInfos() const { return FRTCPParametersModeInfos; }

  // ---- Items ----
  int GetIndex(QStringView Name) const;  // exact name, letter case included; -1 when not in the table
  int GetIndex(const QString& Name) const { return GetIndex(QStringView(Name)); }
  PControllerSettingsInfo GetInfo(int Index) const;  // nullptr outside 0..Count-1
  int32_t GetValue(int Index) const;                 // 0 outside the table
  void SetValue(int Index, int32_t Value);           // no range check; ignored outside the table
  int32_t GetValueByName(QStringView Name) const;
  int32_t GetValueByName(const QString& Name) const { return GetValueByName(QStringView(Name)); }
  void SetValueByName(QStringView Name, int32_t Value);
  void SetValueByName(const QString& Name, int32_t Value) { SetValueByName(QStringView(Name), Value); }
  // Display text of a value in millimetre or inch mode; empty outside the table.
  QString GetValueAsText(int Index, TUnitsMode UnitsMode) const;
  QString GetValueAsTextByName(const QString& Name, TUnitsMode UnitsMode) const;
  // Parses a display text into the value (range checked against the item's limits); false, value unchanged, when
  // the index is outside the table or the text is rejected.
  bool SetValueAsText(int Index, TUnitsMode UnitsMode, const QString& Value);
  bool SetValueAsTextByName(const QString& Name, TUnitsMode UnitsMode, const QString& Value);

  // ---- Parameter arrays (indexes from 0; a getter outside reads 0, a setter outside is ignored) ----
  double GetAdvancedParameters(int Index) const;
  void SetAdvancedParameters(int Index, double Value);
  int16_t GetAUXParameters(int Index) const;
  void SetAUXParameters(int Index, int16_t Value);
  double GetPLCParameters(int Index) const;
  void SetPLCParameters(int Index, double Value);
  double GetRTCPParameters(int Index) const;
  void SetRTCPParameters(int Index, double Value);
  int32_t GetScanLaserLinearizationPs(int Index) const;
  void SetScanLaserLinearizationPs(int Index, int32_t Value);
  int16_t GetScanLaserLinearizationMs(int Index) const;
  void SetScanLaserLinearizationMs(int Index, int16_t Value);

  // ---- Board ----
  // Compares CRC32 with the board's checksum of its settings ("SYS_DATA.CrcData"); a failed read (or no board)
  // gives symsNotAvailable. Shows nothing.
  TSymbolsState CheckSymbolsState(TTargetKyron* TargetKyron) const;
  // Reads the board's whole set through the SYS_DATA.Command handshake (table of the board's interface level,
  // converted forward) and assigns it. False when the board's level is above Version, on a time-out or a board
  // error; the object then keeps its values. Unless SilentMode, a failure first shows the load error box.
  bool LoadFromTarget(TTargetKyron* TargetKyron, bool SilentMode);
  // Writes every item and array to a board of the same interface level and waits until the board has taken the set
  // over. False (after the write error box) on any failure; the board then keeps its previous set.
  bool SaveToTarget(TTargetKyron* TargetKyron) const;

  // ---- Persistence (settings.xml and the element embedded in other documents) ----
  // Appends a "controller_settings" element to Memento; false on any failure (what was written stays).
  bool SaveToMemento(const IMementoPtr& Memento) const;
  // Reads Memento when it is a "controller_settings" element, else its child of that name, converting an older
  // table version. On any failure the object keeps its defaults and the result is false.
  bool LoadFromMemento(const IMementoPtr& Memento);
  // Writes the file, then its copy in BackupPath (whose failure is ignored). Each is replaced safely.
  bool SaveToFile(const QString& FileName) const;
  // Reads the file, falling back to the backup copy; a good main file refreshes the backup, a good backup repairs
  // the main file. False, with the defaults, when neither reads.
  bool LoadFromFile(const QString& FileName);

 private:
  void LoadTable(int Version);
  void AssignUnchecked(const TControllerSettings& Source);
  void ConvertFrom(const TControllerSettings& Source);  // values of an older Source, after the copy by name
  bool LoadOneFile(const QString& FileName);
  bool WriteOneFile(const QString& FileName) const;

  std::vector<double> FAdvancedParameters;
  std::vector<int16_t> FAUXParameters;
  QString FBackupPath;
  TControllerSettingsInfos FInfos;
  const TControllerSettingsTable* FTable = nullptr;  // shared, read-only: name hash and layout of FVersion
  std::vector<double> FPLCParameters;
  std::vector<double> FRTCPParameters;
  TRTCPParameterModeInfos FRTCPParametersModeInfos;
  std::vector<int16_t> FScanLaserLinearizationMs;
  std::vector<int32_t> FScanLaserLinearizationPs;
  int32_t FVersion = 0;

  friend class TControllerSettingsTestAccess;
};
